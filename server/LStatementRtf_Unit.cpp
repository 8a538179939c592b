/*
 * Builds an RTF document by appending to one string. The constructor writes the font table, colour
 * table and margins, Paragraph, EmptyParagraph and Row add content in call order, and Finish
 * closes the group and hands the string over. Row marks a table as open, and the paragraph methods
 * and Finish close it through EndTable, so callers may mix rows and paragraphs freely.
 */
#include "server/LStatementRtf_Unit.h"

#include "rtf/TRtfEncoding.h"

namespace {

const char* AlignWord(TStatementRtf::TAlign Align)
{
    switch (Align) {
    case TStatementRtf::TAlign::Center: return "\\qc";
    case TStatementRtf::TAlign::Right: return "\\qr";
    case TStatementRtf::TAlign::Left: break;
    }
    return "\\ql";
}

} // namespace

TStatementRtf::TStatementRtf()
{
    // The colour entries must stay in the order of TColor: the empty entry before the first
    // semicolon is 0, so \cf2 picks 31, 56, 100.
    fOut = std::string(RtfEncoding::kDocumentHeader) +
           "{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}{\\f1\\fmodern\\fcharset0 Courier New;}}"
           "{\\colortbl;\\red0\\green0\\blue0;\\red31\\green56\\blue100;\\red217\\green217\\blue217;"
           "\\red221\\green235\\blue247;\\red192\\green0\\blue0;}"
           "\\margl1134\\margr1134\\margt1134\\margb1134\n";
}

void TStatementRtf::Paragraph(const std::string& Text, bool Bold, int HalfPoints, int Color, TAlign Align)
{
    EndTable();
    fOut += "\\pard\\plain";
    fOut += AlignWord(Align);
    fOut += "\\sa60{";
    if (Bold)
        fOut += "\\b";
    fOut += "\\fs" + std::to_string(HalfPoints);
    if (Color != clAuto)
        fOut += "\\cf" + std::to_string(Color);
    // The space ends the control word; without it a text starting with "12" would turn \fs20 into
    // \fs2012.
    fOut += ' ';
    fOut += RtfEncoding::EscapeUtf8(Text);
    fOut += "}\\par\n";
}

void TStatementRtf::EmptyParagraph()
{
    EndTable();
    fOut += "\\pard\\plain\\fs20\\par\n";
}

void TStatementRtf::Row(const std::vector<int>& Widths, const std::vector<TCell>& Cells, int HalfPoints)
{
    fInTable = true;
    fOut += "\\trowd\\trgaph" + std::to_string(kCellGap) + "\\trleft0";
    int Right = 0;
    for (std::size_t I = 0; I < Widths.size(); ++I) {
        fOut += "\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10"
                "\\clbrdrb\\brdrs\\brdrw10\\clbrdrr\\brdrs\\brdrw10";
        if (I < Cells.size() && Cells[I].Background != clAuto)
            fOut += "\\clcbpat" + std::to_string(Cells[I].Background);
        // \cellx takes the right edge of a cell, not its width: widths 1000 and 2000 give
        // \cellx1000 and \cellx3000.
        Right += Widths[I];
        fOut += "\\cellx" + std::to_string(Right);
    }
    fOut += '\n';
    // Widths sets the number of cells, to match the \cellx entries above; cells beyond it are
    // dropped.
    for (std::size_t I = 0; I < Widths.size(); ++I) {
        const TCell Empty;
        const TCell& Cell = I < Cells.size() ? Cells[I] : Empty;
        fOut += "\\pard\\plain\\intbl";
        fOut += AlignWord(Cell.Align);
        fOut += '{';
        if (Cell.Bold)
            fOut += "\\b";
        fOut += "\\fs" + std::to_string(HalfPoints) + ' ';
        fOut += RtfEncoding::EscapeUtf8(Cell.Text);
        fOut += "}\\cell\n";
    }
    fOut += "\\row\n";
}

void TStatementRtf::EndTable()
{
    if (!fInTable)
        return;
    fOut += "\\pard\n";
    fInTable = false;
}

std::string TStatementRtf::Finish()
{
    EndTable();
    fOut += '}';
    std::string Done = std::move(fOut);
    // A moved-from string has unspecified content, hence the clear. The header is gone too, so
    // another document needs a new writer.
    fOut.clear();
    return Done;
}
