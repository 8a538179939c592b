/*
 * Turns a QTextDocument into an RTF string. A walk over the frame tree writes blocks and tables
 * into fOut and numbers the fonts and colours it meets; the lists of these must come first in RTF,
 * so the head is built last and put in front. Words are appended without a space, and
 * fNeedDelimiter carries from call to call whether text that follows needs one, so code that
 * appends to fOut directly has to keep that flag right. Formats are written as departures from
 * \pard and \plain, and the format of a text fragment stays inside its own group.
 */
#include "richtext/TRtfWriter.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include "richtext/TRtfModel.h"
#include "rtf/TRtfEncoding.h"

namespace {

using RtfModel::PixelsToTwips;

// Text width shared by the columns whose width the document leaves open.
constexpr int OpenTableWidth = 9000;

// One object serves one document and one call of Write: output, fonts and colours are added to and
// not reset. fDoc is a reference, so the document must outlive the object.
class TWriter final {
public:
    explicit TWriter(const QTextDocument& Doc) : fDoc(Doc) { }
    std::string Write();

private:
    void WriteFrame(const QTextFrame* Frame);
    void WriteBlock(const QTextBlock& Block, bool InTable);
    void WriteTable(const QTextTable* Table);
    void WriteCell(const QTextTableCell& Cell);
    void WriteFlattened(const QTextTable* Table);
    void WriteCharProps(const QTextCharFormat& F);
    void WriteBlockProps(const QTextBlockFormat& F);

    void Word(const char* Name);
    void Word(const char* Name, long long Param);
    void Text(QStringView Text, std::string& Out);
    int Font(const QTextCharFormat& F);
    int Color(const QColor& C);
    int HalfPoints(const QTextCharFormat& F) const;

    const QTextDocument& fDoc;
    std::string fOut;
    // True right after a control word, when a letter, digit, minus or space coming next would be
    // read as part of the word or swallowed by it.
    bool fNeedDelimiter = false;
    std::vector<QString> fFonts;
    std::map<QString, int> fFontIndex;
    std::vector<QColor> fColors;
    std::map<QRgb, int> fColorIndex;
};

std::string TWriter::Write()
{
    const QString Default = RtfModel::CleanFontName(fDoc.defaultFont().family());
    // The default font must go in first: it gets number 0, which Font also returns for text that
    // names no family.
    fFonts.push_back(Default);
    fFontIndex.emplace(Default, 0);
    fOut.reserve(static_cast<size_t>(fDoc.characterCount()) * 2 + 1024);
    WriteFrame(fDoc.rootFrame());

    std::string Head = std::string(RtfEncoding::kDocumentHeader) + "{\\fonttbl";
    for (size_t I = 0; I < fFonts.size(); ++I) {
        Head += "{\\f" + std::to_string(I) + "\\fnil\\fcharset0 ";
        // The literal above already ends \fcharset0 with a space; a flag left over from the body
        // would add a second one to the name.
        fNeedDelimiter = false;
        Text(fFonts[I], Head);
        Head += ";}";
    }
    // The lone semicolon is entry 0, the automatic colour, so fColors[0] is colour 1, which agrees
    // with the numbers that Color gave out.
    Head += "}{\\colortbl;";
    for (const QColor& C : fColors)
        Head += "\\red" + std::to_string(C.red()) + "\\green" + std::to_string(C.green()) + "\\blue" +
                std::to_string(C.blue()) + ';';
    Head += "}\r\n";
    return Head + fOut + "}";
}

void TWriter::Word(const char* Name)
{
    fOut += '\\';
    fOut += Name;
    fNeedDelimiter = true;
}

void TWriter::Word(const char* Name, long long Param)
{
    Word(Name);
    fOut += std::to_string(Param);
}

void TWriter::Text(QStringView Text, std::string& Out)
{
    auto Control = [&](const char* W) {
        Out += W;
        fNeedDelimiter = true;
    };
    for (const QChar Q : Text) {
        const char16_t C = Q.unicode();
        if (C >= 0x20 && C < 0x7F) {
            if (RtfEncoding::NeedsBackslash(C)) {
                Out += '\\';
                Out += static_cast<char>(C);
                fNeedDelimiter = false;
                continue;
            }
            // A tab followed by 5 must become "\tab 5", as "\tab5" would give the word a
            // parameter. A real space is doubled, because the first one is eaten as the end of the
            // word. Other punctuation ends the word by itself.
            if (fNeedDelimiter && (Q.isLetterOrNumber() || C == ' ' || C == '-'))
                Out += ' ';
            Out += static_cast<char>(C);
            fNeedDelimiter = false;
            continue;
        }
        switch (C) {
        case '\t': Control("\\tab"); continue;
        case 0x2028: Control("\\line"); continue;
        case 0x00A0:
            Out += "\\~";
            fNeedDelimiter = false;
            continue;
        case 0x00AD:
            Out += "\\-";
            fNeedDelimiter = false;
            continue;
        case 0x2011:
            Out += "\\_";
            fNeedDelimiter = false;
            continue;
        case 0xFFFC: continue; // an image or object: not written
        default: break;
        }
        if (C < 0x20)
            continue;
        // The fallback is a hex escape, which also ends the \u word.
        RtfEncoding::AppendUnicodeUnit(Out, C);
        fNeedDelimiter = false;
    }
}

int TWriter::Font(const QTextCharFormat& F)
{
    const QStringList Families = F.fontFamilies().toStringList();
    if (Families.isEmpty())
        return 0;
    // As the reader will keep it, so that two names stay two fonts.
    const QString Family = RtfModel::CleanFontName(Families.front());
    if (Family.isEmpty())
        return 0;
    // With just the default font stored, a new family gets number 1 and lands in fFonts[1]; a
    // known family keeps its number and nothing is added.
    const auto [It, Added] = fFontIndex.emplace(Family, static_cast<int>(fFonts.size()));
    if (Added)
        fFonts.push_back(Family);
    return It->second;
}

int TWriter::Color(const QColor& C)
{
    const auto [It, Added] = fColorIndex.emplace(C.rgb(), static_cast<int>(fColors.size()) + 1);
    if (Added)
        fColors.push_back(C);
    return It->second;
}

// RTF counts in half-points. Pixel sizes become points at 96 dpi: 16 px * 0.75 = 12 pt, returned
// as 24. A size that is not positive, such as the -1 Qt reports for a default font set in pixels,
// falls back to 12 points.
int TWriter::HalfPoints(const QTextCharFormat& F) const
{
    qreal Points = 0;
    if (F.hasProperty(QTextFormat::FontPointSize))
        Points = F.fontPointSize();
    else if (F.hasProperty(QTextFormat::FontPixelSize))
        Points = F.intProperty(QTextFormat::FontPixelSize) * 0.75;
    else
        Points = fDoc.defaultFont().pointSizeF();
    if (Points <= 0)
        Points = 12;
    if (F.hasProperty(QTextFormat::FontSizeAdjustment)) {
        // Relative sizes as HTML headings give them, scaled as Qt draws them.
        static const qreal Scale[] = {0.7, 0.8, 1.0, 1.2, 1.5, 2.0, 2.4};
        // Adjustments -2 to 4 select entries 0 to 6: an adjustment of 3 gives index 5, so 12 pt *
        // 2.0 = 24 pt and the result is 48.
        Points *= Scale[std::clamp(F.intProperty(QTextFormat::FontSizeAdjustment) + 2, 0, 6)];
    }
    return std::clamp(static_cast<int>(std::lround(Points * 2)), 1, 3000);
}

// Relies on a \plain before it and writes just the departures from that state; 24 half-points is
// the size \plain sets, so it is left out. The caller limits how far the words reach, by a group
// or by the next \plain.
void TWriter::WriteCharProps(const QTextCharFormat& F)
{
    if (const int N = Font(F))
        Word("f", N);
    if (const int Size = HalfPoints(F); Size != 24)
        Word("fs", Size);
    if (F.fontWeight() >= QFont::DemiBold)
        Word("b");
    if (F.fontItalic())
        Word("i");
    if (F.fontUnderline())
        Word("ul");
    if (F.fontStrikeOut())
        Word("strike");
    if (F.fontCapitalization() == QFont::AllUppercase)
        Word("caps");
    else if (F.fontCapitalization() == QFont::SmallCaps)
        Word("scaps");
    if (F.verticalAlignment() == QTextCharFormat::AlignSuperScript)
        Word("super");
    else if (F.verticalAlignment() == QTextCharFormat::AlignSubScript)
        Word("sub");
    if (F.hasProperty(QTextFormat::ForegroundBrush) && F.foreground().style() != Qt::NoBrush)
        Word("cf", Color(F.foreground().color()));
    if (F.hasProperty(QTextFormat::BackgroundBrush) && F.background().style() != Qt::NoBrush)
        Word("chcbpat", Color(F.background().color()));
}

void TWriter::WriteBlockProps(const QTextBlockFormat& F)
{
    const Qt::Alignment A = F.alignment() & Qt::AlignHorizontal_Mask;
    if (A & Qt::AlignHCenter)
        Word("qc");
    else if (A & Qt::AlignJustify)
        Word("qj");
    else if (A & (Qt::AlignRight | Qt::AlignTrailing))
        Word("qr");
    // The indent level is folded into the left margin: level 2 at a width of 40 pixels adds 80
    // pixels.
    const qreal Left = F.leftMargin() + F.indent() * fDoc.indentWidth();
    if (const int L = PixelsToTwips(Left))
        Word("li", L);
    if (const int R = PixelsToTwips(F.rightMargin()))
        Word("ri", R);
    if (const int I = PixelsToTwips(F.textIndent()))
        Word("fi", I);
    if (const int B = PixelsToTwips(F.topMargin()); B > 0)
        Word("sb", B);
    if (const int A2 = PixelsToTwips(F.bottomMargin()); A2 > 0)
        Word("sa", A2);
    if (F.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)
        Word("pagebb");
    // The kind word acts on the next \tx, so it has to come before it; a left tab needs none.
    for (const QTextOption::Tab& T : F.tabPositions()) {
        if (T.type == QTextOption::RightTab)
            Word("tqr");
        else if (T.type == QTextOption::CenterTab)
            Word("tqc");
        else if (T.type == QTextOption::DelimiterTab)
            Word("tqdec");
        Word("tx", PixelsToTwips(T.position));
    }
}

// \pard and \plain come first, since paragraph and character settings otherwise carry over from
// the block before. The paragraph is left open: WriteFrame ends it with \par, a cell with \par or
// \cell.
void TWriter::WriteBlock(const QTextBlock& Block, bool InTable)
{
    Word("pard");
    Word("plain");
    if (InTable)
        Word("intbl");
    WriteBlockProps(Block.blockFormat());
    if (Block.length() <= 1) {
        // Empty: its mark's format still sets the line's height.
        WriteCharProps(Block.charFormat());
        return;
    }
    for (auto It = Block.begin(); !It.atEnd(); ++It) {
        const QTextFragment Fragment = It.fragment();
        if (!Fragment.isValid())
            continue;
        // The group keeps one fragment's format from reaching the next. A brace also ends the word
        // before it, so no space is due.
        fOut += '{';
        fNeedDelimiter = false;
        WriteCharProps(Fragment.charFormat());
        Text(Fragment.text(), fOut);
        fOut += '}';
        fNeedDelimiter = false;
    }
}

void TWriter::WriteFrame(const QTextFrame* Frame)
{
    for (auto It = Frame->begin(); !It.atEnd(); ++It) {
        if (const QTextFrame* Child = It.currentFrame()) {
            if (const auto* Table = qobject_cast<const QTextTable*>(Child))
                WriteTable(Table);
            else
                WriteFrame(Child);
            continue;
        }
        const QTextBlock Block = It.currentBlock();
        auto Next = It;
        ++Next;
        if (Block.length() <= 1 && !Next.atEnd() && Next.currentFrame())
            continue; // the empty block before a table: not drawn, not written
        WriteBlock(Block, false);
        Word("par");
        fOut += "\r\n";
        fNeedDelimiter = false;
    }
}

void TWriter::WriteTable(const QTextTable* Table)
{
    const int Rows = Table->rows();
    const int Cols = Table->columns();
    const QTextTableFormat Format = Table->format();

    // Right edge of each column, from the width constraints.
    const QList<QTextLength> Constraints = Format.columnWidthConstraints();
    std::vector<int> Widths(static_cast<size_t>(Cols), 0);
    int Known = 0, Open = 0;
    for (int C = 0; C < Cols; ++C) {
        const QTextLength L = C < Constraints.size() ? Constraints[C] : QTextLength();
        if (L.type() == QTextLength::FixedLength)
            Widths[static_cast<size_t>(C)] = std::clamp(PixelsToTwips(L.rawValue()), 0, RtfModel::MaxColumnWidth);
        else if (L.type() == QTextLength::PercentageLength)
            Widths[static_cast<size_t>(C)] =
                static_cast<int>(std::clamp(L.rawValue(), 0.0, 100.0) * OpenTableWidth / 100);
        else
            ++Open;
        Known += Widths[static_cast<size_t>(C)];
    }
    // Open columns share what is left: with one column at 50% and two open ones, Known is 4500 and
    // both get (9000 - 4500) / 2 = 2250. The share does not fall below 360, even when Known
    // exceeds the total.
    for (int& W : Widths) {
        if (W <= 0)
            W = Open ? std::max(360, (OpenTableWidth - Known) / Open) : 360;
        W = std::min(W, RtfModel::MaxColumnWidth);
    }
    std::vector<int> Edges(Widths.size());
    int Edge = 0;
    // \cellx wants right edges, not widths: 4500, 2250, 2250 become 4500, 6750, 9000.
    for (size_t C = 0; C < Widths.size(); ++C)
        Edges[C] = Edge += Widths[C];

    const int Gap = PixelsToTwips(Format.cellPadding());
    const Qt::Alignment Align = Format.alignment() & Qt::AlignHorizontal_Mask;
    const bool TableBorder = Format.border() > 0 && Format.borderStyle() != QTextFrameFormat::BorderStyle_None;

    // RTF describes a table row by row: first a definition with one \cellx per cell, then the
    // contents with one \cell each. Cells keeps the two halves in step.
    for (int R = 0; R < Rows; ++R) {
        Word("trowd");
        Word("trgaph", Gap);
        Word("trleft", 0);
        if (Align & Qt::AlignHCenter)
            Word("trqc");
        else if (Align & (Qt::AlignRight | Qt::AlignTrailing))
            Word("trqr");
        std::vector<QTextTableCell> Cells;
        for (int C = 0; C < Cols; ++C) {
            // cellAt returns the same cell for each place it spans. A place covered from the left
            // is skipped, but one covered from above is kept, since it needs its own \clvmrg and
            // \cellx.
            const QTextTableCell Cell = Table->cellAt(R, C);
            if (!Cell.isValid() || Cell.column() != C)
                continue;
            Cells.push_back(Cell);
            const QTextTableCellFormat F = Cell.format().toTableCellFormat();
            if (Cell.row() != R)
                Word("clvmrg");
            else if (Cell.rowSpan() > 1)
                Word("clvmgf");
            if (F.verticalAlignment() == QTextCharFormat::AlignMiddle)
                Word("clvertalc");
            else if (F.verticalAlignment() == QTextCharFormat::AlignBottom)
                Word("clvertalb");
            struct TSide {
                const char* Name;
                QTextFormat::Property Width, Style, Brush;
            };
            static const TSide Sides[] = {
                {"clbrdrt", QTextFormat::TableCellTopBorder, QTextFormat::TableCellTopBorderStyle,
                 QTextFormat::TableCellTopBorderBrush},
                {"clbrdrl", QTextFormat::TableCellLeftBorder, QTextFormat::TableCellLeftBorderStyle,
                 QTextFormat::TableCellLeftBorderBrush},
                {"clbrdrb", QTextFormat::TableCellBottomBorder, QTextFormat::TableCellBottomBorderStyle,
                 QTextFormat::TableCellBottomBorderBrush},
                {"clbrdrr", QTextFormat::TableCellRightBorder, QTextFormat::TableCellRightBorderStyle,
                 QTextFormat::TableCellRightBorderBrush},
            };
            for (const TSide& S : Sides) {
                // The cell's own property wins over the table's. Without either, the width is 0 or
                // the style is none, and the side gets no words.
                const qreal Width =
                    F.hasProperty(S.Width) ? F.doubleProperty(S.Width) : (TableBorder ? Format.border() : 0);
                const int Style =
                    F.hasProperty(S.Style) ? F.intProperty(S.Style) : (TableBorder ? int(Format.borderStyle()) : 0);
                if (Width <= 0 || Style == QTextFrameFormat::BorderStyle_None)
                    continue;
                Word(S.Name);
                Word("brdrs");
                Word("brdrw", std::clamp(PixelsToTwips(Width), 1, 255));
                const QBrush Brush = F.hasProperty(S.Brush) ? F.brushProperty(S.Brush) : Format.borderBrush();
                if (Brush.style() != Qt::NoBrush && Brush.color() != QColor(Qt::black))
                    Word("brdrcf", Color(Brush.color()));
            }
            if (F.background().style() != Qt::NoBrush)
                Word("clcbpat", Color(F.background().color()));
            // Must come last, because \cellx ends the cell's definition. A cell over columns 0 and
            // 1 takes Edges[1], the right edge of its last column.
            Word("cellx", Edges[static_cast<size_t>(std::min(C + Cell.columnSpan(), Cols) - 1)]);
        }
        fOut += "\r\n";
        fNeedDelimiter = false;
        for (const QTextTableCell& Cell : Cells) {
            // The text of a cell continued from above was written with its first row; here an
            // empty paragraph and \cell keep the contents matched to the \cellx words.
            if (Cell.row() != R) {
                Word("pard");
                Word("intbl");
            } else {
                WriteCell(Cell);
            }
            Word("cell");
            fOut += "\r\n";
            fNeedDelimiter = false;
        }
        Word("row");
        fOut += "\r\n";
        fNeedDelimiter = false;
    }
    // Drops \intbl, which would otherwise still hold for what follows the last row.
    Word("pard");
}

void TWriter::WriteCell(const QTextTableCell& Cell)
{
    bool First = true;
    for (auto It = Cell.begin(); !It.atEnd(); ++It) {
        // \par goes between paragraphs and not after the last one, which \cell ends; one more
        // would add an empty paragraph to the cell.
        if (!First) {
            Word("par");
            fNeedDelimiter = false;
        }
        First = false;
        if (const auto* Nested = qobject_cast<const QTextTable*>(It.currentFrame()))
            WriteFlattened(Nested);
        else if (It.currentFrame())
            Word("pard"); // another kind of frame: nothing to write
        else
            WriteBlock(It.currentBlock(), true);
    }
}

// A table inside a cell becomes one paragraph per row, its cells separated by tabs.
void TWriter::WriteFlattened(const QTextTable* Table)
{
    for (int R = 0; R < Table->rows(); ++R) {
        if (R > 0)
            Word("par");
        Word("pard");
        Word("plain");
        Word("intbl");
        for (int C = 0; C < Table->columns(); ++C) {
            const QTextTableCell Cell = Table->cellAt(R, C);
            if (!Cell.isValid() || Cell.column() != C || Cell.row() != R)
                continue;
            if (C > 0)
                Word("tab");
            // The selection yields plain text, so formats inside the nested table are not kept.
            // Its paragraph separators become spaces, because a row has to stay one paragraph.
            QTextCursor Range = Cell.firstCursorPosition();
            Range.setPosition(Cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
            QString Plain = Range.selectedText();
            Plain.replace(QChar::ParagraphSeparator, QLatin1Char(' '));
            fOut += '{';
            fNeedDelimiter = false;
            Text(Plain, fOut);
            fOut += '}';
            fNeedDelimiter = false;
        }
    }
}

} // namespace

std::string WriteRtf(const QTextDocument& Doc)
{
    TWriter Writer(Doc);
    return Writer.Write();
}
