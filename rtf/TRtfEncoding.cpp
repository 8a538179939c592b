/*
 * Converts between characters, code-page-1252 bytes and RTF escapes, and puts the page size into a
 * finished document. EscapeUtf8 leads the text path: NextUtf8 decodes one character at a time,
 * short escapes are written at once, and the rest goes through AppendUnicode to AppendUnicodeUnit
 * as UTF-16 units. Both directions of the code page use the same 32-entry table. No state is kept
 * between calls; the Append functions add to the caller's string.
 */
#include "rtf/TRtfEncoding.h"

namespace {

// Code page 1252 differs from Latin-1 only in 0x80..0x9F; 0 marks the bytes it leaves out.
constexpr char16_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

constexpr unsigned char kFallbackByte = '?';

} // namespace

namespace RtfEncoding {

std::string InsertPageSize(std::string_view Rtf)
{
    size_t Fourth = std::string_view::npos;
    for (int N = 0; N < 4; ++N) {
        Fourth = Rtf.find('\\', N == 0 ? 0 : Fourth + 1);
        if (Fourth == std::string_view::npos)
            break;
    }
    // In kDocumentHeader the fourth backslash is at index 23, so Cut is 24 and the result reads
    // \ansicpg1252\paperw11909\paperh16834\deff0.
    const size_t Cut = Fourth == std::string_view::npos ? 0 : Fourth + 1;
    std::string Out;
    Out.reserve(Rtf.size() + kA4PageSize.size());
    Out.append(Rtf.substr(0, Cut));
    Out.append(kA4PageSize);
    Out.append(Rtf.substr(Cut));
    return Out;
}

unsigned char ToCp1252(char32_t C)
{
    if (C == 0)
        return 0;
    if (C < 0x80 || (C >= 0xA0 && C <= 0xFF))
        return static_cast<unsigned char>(C);
    // The index gives the byte: U+2019 is entry 18, hence 0x92. The control characters U+0080 to
    // U+009F are not in the table and end at 0.
    for (int I = 0; I < 32; ++I)
        if (kCp1252High[I] != 0 && kCp1252High[I] == C)
            return static_cast<unsigned char>(0x80 + I);
    return 0;
}

char16_t FromCp1252(unsigned char Byte)
{
    if (Byte < 0x80 || Byte >= 0xA0)
        return Byte;
    const char16_t C = kCp1252High[Byte - 0x80];
    return C ? C : char16_t(0xFFFD);
}

void AppendUnicodeUnit(std::string& Out, char16_t Unit)
{
    static constexpr char Hex[] = "0123456789abcdef";
    // RTF takes N as a signed 16-bit number, so 0xD83D (55357) is written as -10179.
    const int Signed = Unit > 32767 ? int(Unit) - 65536 : int(Unit);
    // A lone surrogate has no byte either.
    const unsigned char Byte = Unit >= 0xD800 && Unit <= 0xDFFF ? 0 : ToCp1252(Unit);
    const unsigned char Fallback = Byte ? Byte : kFallbackByte;
    Out += "\\u";
    Out += std::to_string(Signed);
    Out += "\\'";
    Out += Hex[Fallback >> 4];
    Out += Hex[Fallback & 15];
}

void AppendUnicode(std::string& Out, char32_t Code)
{
    if (Code <= 0xFFFF) {
        AppendUnicodeUnit(Out, static_cast<char16_t>(Code));
        return;
    }
    // U+1F600 leaves V = 0xF600, which gives the pair 0xD83D, 0xDE00. Code must not exceed
    // 0x10FFFF, or the high half leaves the surrogate range; NextUtf8 keeps to that.
    const char32_t V = Code - 0x10000;
    AppendUnicodeUnit(Out, static_cast<char16_t>(0xD800 + (V >> 10)));
    AppendUnicodeUnit(Out, static_cast<char16_t>(0xDC00 + (V & 0x3FF)));
}

char32_t NextUtf8(std::string_view S, size_t& Pos)
{
    const auto Byte = [&S](size_t I) { return static_cast<unsigned char>(S[I]); };
    const unsigned char Lead = Byte(Pos);
    int Length = 0;
    char32_t Code = 0;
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
    // Only the lead byte is consumed, so each stray continuation byte then gives its own U+FFFD:
    // E2 82 at the end of the text yields two.
    if (Pos + size_t(Length) > S.size()) {
        ++Pos;
        return 0xFFFD;
    }
    for (int I = 1; I < Length; ++I) {
        const unsigned char Next = Byte(Pos + size_t(I));
        if ((Next & 0xC0) != 0x80) {
            ++Pos;
            return 0xFFFD;
        }
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        Code = (Code << 6) | (Next & 0x3F);
    }
    // Overlong forms, surrogates and values beyond Unicode are not characters.
    const char32_t Minimum = Length == 2 ? 0x80 : Length == 3 ? 0x800 : 0x10000;
    if (Code < Minimum || (Code >= 0xD800 && Code <= 0xDFFF) || Code > 0x10FFFF) {
        ++Pos;
        return 0xFFFD;
    }
    Pos += size_t(Length);
    return Code;
}

std::string EscapeUtf8(std::string_view Utf8)
{
    std::string Out;
    Out.reserve(Utf8.size() + Utf8.size() / 8);
    size_t Pos = 0;
    while (Pos < Utf8.size()) {
        const char32_t Code = NextUtf8(Utf8, Pos);
        // Tested before the printable range, which contains these three characters and would let
        // them through raw.
        if (NeedsBackslash(Code)) {
            Out += '\\';
            Out += char(Code);
        } else if (Code >= 0x20 && Code < 0x7F) {
            Out += char(Code);
        } else if (Code == '\t') {
            // The space ends the control word and is swallowed by the reader; without it, a tab
            // before "le" would read as \table.
            Out += "\\tab ";
        } else if (Code < 0x20 || Code == 0x7F) {
            Out += ' ';
        } else if (Code == 0x2028) {
            Out += "\\line ";
        } else if (Code == 0xA0) {
            Out += "\\~";
        } else {
            AppendUnicode(Out, Code);
        }
    }
    return Out;
}

} // namespace RtfEncoding
