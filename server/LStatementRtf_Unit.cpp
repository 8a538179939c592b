#include "server/LRtfWriter_Unit.h"

#include <cstdint>

namespace {

const char* AlignWord(TRtfWriter::TAlign Align)
{
    switch (Align) {
    case TRtfWriter::TAlign::Center: return "\\qc";
    case TRtfWriter::TAlign::Right: return "\\qr";
    case TRtfWriter::TAlign::Left: break;
    }
    return "\\ql";
}

// The windows-1252 byte of a code point, or '?' when it has none.
unsigned char Cp1252Byte(std::uint32_t Code)
{
    if (Code < 0x80 || (Code >= 0xA0 && Code <= 0xFF))
        return static_cast<unsigned char>(Code);
    static const std::uint16_t High[32] = {
        0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0, 0x017D, 0, 0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013,
        0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};
    for (int I = 0; I < 32; ++I)
        if (High[I] != 0 && High[I] == Code)
            return static_cast<unsigned char>(0x80 + I);
    return '?';
}

// Decodes one UTF-8 sequence at Pos; a malformed one yields U+FFFD and consumes one byte.
std::uint32_t NextCodePoint(const std::string& S, std::size_t& Pos)
{
    const auto Byte = [&S](std::size_t I) { return static_cast<unsigned char>(S[I]); };
    const unsigned char Lead = Byte(Pos);
    int Length = 0;
    std::uint32_t Code = 0;
    if (Lead < 0x80) {
        ++Pos;
        return Lead;
    } else if (Lead >= 0xC2 && Lead <= 0xDF) {
        Length = 2;
        Code = Lead & 0x1F;
    } else if (Lead >= 0xE0 && Lead <= 0xEF) {
        Length = 3;
        Code = Lead & 0x0F;
    } else if (Lead >= 0xF0 && Lead <= 0xF4) {
        Length = 4;
        Code = Lead & 0x07;
    } else {
        ++Pos;
        return 0xFFFD;
    }
    if (Pos + std::size_t(Length) > S.size()) {
        ++Pos;
        return 0xFFFD;
    }
    for (int I = 1; I < Length; ++I) {
        const unsigned char Next = Byte(Pos + std::size_t(I));
        if ((Next & 0xC0) != 0x80) {
            ++Pos;
            return 0xFFFD;
        }
        Code = (Code << 6) | (Next & 0x3F);
    }
    // Overlong forms, surrogates and values beyond Unicode are not characters.
    const std::uint32_t Minimum = Length == 2 ? 0x80 : Length == 3 ? 0x800 : 0x10000;
    if (Code < Minimum || (Code >= 0xD800 && Code <= 0xDFFF) || Code > 0x10FFFF) {
        ++Pos;
        return 0xFFFD;
    }
    Pos += std::size_t(Length);
    return Code;
}

void AppendUnicode(std::string& Out, std::uint32_t Unit, unsigned char Fallback)
{
    // \u takes a signed 16-bit value.
    const int Signed = Unit > 32767 ? int(Unit) - 65536 : int(Unit);
    static const char Hex[] = "0123456789abcdef";
    Out += "\\u";
    Out += std::to_string(Signed);
    Out += "\\'";
    Out += Hex[Fallback >> 4];
    Out += Hex[Fallback & 15];
}

} // namespace

TRtfWriter::TRtfWriter()
{
    fOut = "{\\rtf1\\ansi\\ansicpg1252\\deff0"
           "{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}{\\f1\\fmodern\\fcharset0 Courier New;}}"
           "{\\colortbl;\\red0\\green0\\blue0;\\red31\\green56\\blue100;\\red217\\green217\\blue217;"
           "\\red221\\green235\\blue247;\\red192\\green0\\blue0;}"
           "\\margl1134\\margr1134\\margt1134\\margb1134\n";
}

std::string TRtfWriter::EscapeText(const std::string& Utf8)
{
    std::string Out;
    Out.reserve(Utf8.size() + Utf8.size() / 8);
    std::size_t Pos = 0;
    while (Pos < Utf8.size()) {
        const std::uint32_t Code = NextCodePoint(Utf8, Pos);
        if (Code == '\\' || Code == '{' || Code == '}') {
            Out += '\\';
            Out += char(Code);
        } else if (Code >= 0x20 && Code < 0x7F) {
            Out += char(Code);
        } else if (Code == '\t') {
            Out += "\\tab ";
        } else if (Code < 0x20 || Code == 0x7F) {
            Out += ' '; // line breaks and control characters of a note read as a space
        } else if (Code == 0x2028) {
            Out += "\\line ";
        } else if (Code == 0xA0) {
            Out += "\\~";
        } else if (Code <= 0xFFFF) {
            AppendUnicode(Out, Code, Cp1252Byte(Code));
        } else {
            const std::uint32_t V = Code - 0x10000;
            AppendUnicode(Out, 0xD800 + (V >> 10), '?');
            AppendUnicode(Out, 0xDC00 + (V & 0x3FF), '?');
        }
    }
    return Out;
}

void TRtfWriter::Paragraph(const std::string& Text, bool Bold, int HalfPoints, int Color, TAlign Align)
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
    fOut += ' ';
    fOut += EscapeText(Text);
    fOut += "}\\par\n";
}

void TRtfWriter::EmptyParagraph()
{
    EndTable();
    fOut += "\\pard\\plain\\fs20\\par\n";
}

void TRtfWriter::Row(const std::vector<int>& Widths, const std::vector<TCell>& Cells, int HalfPoints)
{
    fInTable = true;
    fOut += "\\trowd\\trgaph108\\trleft0";
    int Right = 0;
    for (std::size_t I = 0; I < Widths.size(); ++I) {
        fOut += "\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10"
                "\\clbrdrb\\brdrs\\brdrw10\\clbrdrr\\brdrs\\brdrw10";
        if (I < Cells.size() && Cells[I].Background != clAuto)
            fOut += "\\clcbpat" + std::to_string(Cells[I].Background);
        Right += Widths[I];
        fOut += "\\cellx" + std::to_string(Right);
    }
    fOut += '\n';
    for (std::size_t I = 0; I < Widths.size(); ++I) {
        const TCell Empty;
        const TCell& Cell = I < Cells.size() ? Cells[I] : Empty;
        fOut += "\\pard\\plain\\intbl";
        fOut += AlignWord(Cell.Align);
        fOut += '{';
        if (Cell.Bold)
            fOut += "\\b";
        fOut += "\\fs" + std::to_string(HalfPoints) + ' ';
        fOut += EscapeText(Cell.Text);
        fOut += "}\\cell\n";
    }
    fOut += "\\row\n";
}

void TRtfWriter::EndTable()
{
    if (!fInTable)
        return;
    fOut += "\\pard\n";
    fInTable = false;
}

std::string TRtfWriter::Finish()
{
    EndTable();
    fOut += '}';
    std::string Done = std::move(fOut);
    fOut.clear();
    return Done;
}
