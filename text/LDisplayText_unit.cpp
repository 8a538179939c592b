#include "text/LDisplayText_unit.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace {

using namespace std::string_view_literals;

// Base letters of U+00C0..U+00FF; '\0' keeps the character as it is (×, ÷, Þ, þ), '1'
// stands for "AE", '2' for "SS".
constexpr std::string_view kLatin1 = "AAAAAA1CEEEEIIII" // C0..CF
                                     "DNOOOOO\0OUUUUY\0"
                                     "2"                     // D0..DF
                                     "AAAAAA1CEEEEIIII"      // E0..EF
                                     "DNOOOOO\0OUUUUY\0Y"sv; // F0..FF

// Base letters of U+0100..U+017F, two by two (capital, small) for most of the block;
// '3' stands for "IJ", '4' for "OE", '\0' keeps the character ('n with apostrophe).
constexpr std::string_view kLatinExtA =
    "AAAAAACCCCCCCCDDDDEEEEEEEEEEGGGGGGGGHHHHIIIIIIIIII33JJKKK"                   // 0100..0138
    "LLLLLLLLLLNNNNNN\0NNOOOOOO44RRRRRRSSSSSSSSTTTTTTUUUUUUUUUUUUWWYYYZZZZZZS"sv; // 0139..017F

void AppendBase(std::string& Out, char Base)
{
    switch (Base) {
    case '1': Out += "AE"; break;
    case '2': Out += "SS"; break;
    case '3': Out += "IJ"; break;
    case '4': Out += "OE"; break;
    default: Out += Base; break;
    }
}

} // namespace

std::string FoldForSearch(std::string_view Text)
{
    static_assert(kLatin1.size() == 64, "one entry per character of U+00C0..U+00FF");
    static_assert(kLatinExtA.size() == 128, "one entry per character of U+0100..U+017F");
    std::string Out;
    Out.reserve(Text.size());
    for (size_t I = 0; I < Text.size(); ++I) {
        const auto B = static_cast<unsigned char>(Text[I]);
        if (B >= 'a' && B <= 'z') {
            Out += static_cast<char>(B - 'a' + 'A');
            continue;
        }
        // Two-byte sequences only: lead byte C3..CD and one continuation byte.
        const bool TwoBytes =
            B >= 0xC3 && B <= 0xCD && I + 1 < Text.size() && (static_cast<unsigned char>(Text[I + 1]) & 0xC0) == 0x80;
        if (!TwoBytes) {
            Out += static_cast<char>(B);
            continue;
        }
        const uint32_t Code = ((B & 0x1Fu) << 6) | (static_cast<unsigned char>(Text[I + 1]) & 0x3Fu);
        char Base = '\0';
        if (Code >= 0xC0 && Code <= 0xFF)
            Base = kLatin1[Code - 0xC0];
        else if (Code >= 0x100 && Code <= 0x17F)
            Base = kLatinExtA[Code - 0x100];
        else if (Code >= 0x300 && Code <= 0x36F) {
            ++I; // a combining accent: the letter before it already stands for both
            continue;
        }
        if (Base == '\0')
            Out.append(Text.substr(I, 2));
        else
            AppendBase(Out, Base);
        ++I;
    }
    return Out;
}

std::string GroupThousands(std::string_view Amount, std::string_view Separator)
{
    size_t Start = !Amount.empty() && Amount[0] == '-' ? 1 : 0;
    size_t End = Start;
    while (End < Amount.size() && Amount[End] >= '0' && Amount[End] <= '9')
        ++End;
    const size_t Digits = End - Start;
    if (Digits == 0)
        return std::string(Amount);
    if (End < Amount.size()) {
        // Only a decimal mark followed by at least one digit, and nothing else, may follow.
        if ((Amount[End] != ',' && Amount[End] != '.') || End + 1 == Amount.size())
            return std::string(Amount);
        for (size_t I = End + 1; I < Amount.size(); ++I)
            if (Amount[I] < '0' || Amount[I] > '9')
                return std::string(Amount);
    }
    std::string Out(Amount.substr(0, Start));
    for (size_t I = 0; I < Digits; ++I) {
        if (I > 0 && (Digits - I) % 3 == 0)
            Out += Separator;
        Out += Amount[Start + I];
    }
    Out += Amount.substr(End);
    return Out;
}

std::string FormatAmount(std::string_view Amount)
{
    // The digits without their grouping, then the same checks as GroupThousands.
    std::string Whole;
    std::string Decimals;
    size_t I = 0;
    const bool Negative = !Amount.empty() && Amount[0] == '-';
    if (Negative)
        ++I;
    size_t Group = 0;
    bool Grouped = false;
    for (; I < Amount.size() && Amount[I] != ',' && Amount[I] != '.'; ++I) {
        const char C = Amount[I];
        if (C >= '0' && C <= '9') {
            Whole += C;
            ++Group;
            continue;
        }
        size_t Blank = 0;
        if (C == ' ')
            Blank = 1;
        else if (Amount.substr(I, 2) == "\xC2\xA0")
            Blank = 2;
        else if (Amount.substr(I, 3) == "\xE2\x80\xAF")
            Blank = 3;
        // A blank only between digits, and after the first group every group is three long.
        if (Blank == 0 || Group == 0 || (Grouped && Group != 3) || (!Grouped && Group > 3))
            return std::string(Amount);
        Grouped = true;
        Group = 0;
        I += Blank - 1;
    }
    if (Whole.empty() || (Grouped && Group != 3))
        return std::string(Amount);
    if (I < Amount.size()) {
        Decimals = std::string(Amount.substr(I + 1));
        if (Decimals.empty() || Decimals.find_first_not_of("0123456789") != std::string::npos)
            return std::string(Amount);
    }
    // Two decimals, the third rounding half up; a carry runs into the whole part.
    const bool RoundUp = Decimals.size() > 2 && Decimals[2] >= '5';
    Decimals.resize(2, '0');
    std::string Digits = Whole + Decimals;
    if (RoundUp) {
        size_t P = Digits.size();
        while (P > 0 && Digits[P - 1] == '9')
            Digits[--P] = '0';
        if (P == 0)
            Digits.insert(Digits.begin(), '1');
        else
            ++Digits[P - 1];
    }
    // Leading zeros go, one stays before the comma.
    const size_t FirstSignificant = std::min(Digits.find_first_not_of('0'), Digits.size() - 3);
    Digits.erase(0, FirstSignificant);
    const bool Zero = Digits.find_first_not_of('0') == std::string::npos;
    const std::string Text = std::string(Negative && !Zero ? "-" : "") + Digits.substr(0, Digits.size() - 2) + "," +
                             Digits.substr(Digits.size() - 2);
    return GroupThousands(Text);
}

std::string FormatCents(std::int64_t Cents)
{
    // The magnitude as unsigned: the most negative count has no positive counterpart.
    const bool Negative = Cents < 0;
    const std::uint64_t Magnitude =
        Negative ? 0 - static_cast<std::uint64_t>(Cents) : static_cast<std::uint64_t>(Cents);
    const std::uint64_t Decimals = Magnitude % 100;
    const std::string Text = (Negative ? "-" : "") + std::to_string(Magnitude / 100) + "," +
                             (Decimals < 10 ? "0" : "") + std::to_string(Decimals);
    return FormatAmount(Text);
}
