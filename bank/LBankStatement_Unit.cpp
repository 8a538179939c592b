/*
 * Turns the bytes of a bank statement into checked values and gives each booking a key that can be
 * found again in a text. The parsing functions return an empty optional rather than a partial
 * value, which leaves the message to the caller. AssignKeys needs account, date, direction, amount
 * and bank reference filled in beforehand, and all lines of a file in one call, because it ranks
 * repeated bookings within the vector it receives. KeysInText looks for the shape AssignKeys
 * writes, so the two must change together.
 */
#include "bank/LBankStatement_Unit.h"

#include <cstdio>

#include "bank/LBankPattern_Unit.h"

namespace Bank {

TReadResult Failure(int Line, const std::string& What)
{
    // fLines stays empty, and Ok() only looks at fError, so What must not be empty when Line is 0
    // and no prefix is added.
    TReadResult Result;
    Result.fError = Line > 0 ? "Ligne " + std::to_string(Line) + " : " + What : What;
    return Result;
}

namespace {

// FNV-1a, 64 bits: the same on every platform, enough to tell a statement's lines apart.
std::uint64_t Hash(std::string_view Text)
{
    std::uint64_t Value = 1469598103934665603ULL;
    for (unsigned char C : Text) {
        Value ^= C;
        Value *= 1099511628211ULL;
    }
    return Value;
}

} // namespace

void AssignKeys(std::vector<TBankLine>& Lines)
{
    std::vector<std::pair<std::string, int>> Seen;
    for (TBankLine& Line : Lines) {
        // The separator keeps neighbouring fields apart, so "AB" + "C" and "A" + "BC" differ. The
        // minus sign carries the direction, since the amount itself is positive. Changing a field,
        // its format or the order changes the keys, and those already recorded in notes no longer
        // match.
        std::string Canonical = Line.fAccount + '\x1f' + Wire::DateText(Line.fBookingDate) + '\x1f' +
                                (Line.fCredit ? "" : "-") + Wire::CentsText(Line.fAmountCents) + '\x1f' +
                                Line.fBankReference;
        int Rank = 1;
        for (auto& [Text, Count] : Seen)
            if (Text == Canonical) {
                Rank = ++Count;
                break;
            }
        // The first booking hashes its bare text, so its key is the same whether or not repeats
        // follow. A third identical one finds Count at 2, takes rank 3 and hashes the text with a
        // separator and "3" added.
        if (Rank == 1)
            Seen.emplace_back(Canonical, 1);
        else
            Canonical += '\x1f' + std::to_string(Rank);
        // Sixteen digits and the closing zero byte. Padding with zeros keeps the length fixed, so
        // the first 12 digits, the top 48 bits, can be taken without a check.
        char Digits[17];
        std::snprintf(Digits, sizeof Digits, "%016llx", static_cast<unsigned long long>(Hash(Canonical)));
        Line.fKey = "REL:" + std::string(Digits, 12);
    }
}

std::vector<std::string> KeysInText(std::string_view Text)
{
    // The lookahead refuses a longer run: "REL:" followed by 13 hexadecimal digits gives no key
    // instead of a shortened one. Capital digits do not match, as AssignKeys writes small ones.
    static const TPattern Key(R"(REL:[0-9a-f]{12}(?![0-9a-f]))");
    return Key.FindAll(Text);
}

std::string Trim(std::string_view Text)
{
    const auto Blank = [](char C) { return C == ' ' || C == '\t' || C == '\r' || C == '\n'; };
    while (!Text.empty() && Blank(Text.front()))
        Text.remove_prefix(1);
    while (!Text.empty() && Blank(Text.back()))
        Text.remove_suffix(1);
    return std::string(Text);
}

std::string Windows1252ToUtf8(std::string_view Bytes)
{
    // 0x80 to 0x9F; 0 marks the bytes the code page leaves unassigned.
    static const char16_t High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    std::string Out;
    Out.reserve(Bytes.size() + Bytes.size() / 8);
    for (unsigned char C : Bytes) {
        unsigned Code = C;
        // Only this range differs from Unicode; from 0xA0 up the byte is already the code point.
        if (C >= 0x80 && C < 0xA0)
            Code = High[C - 0x80] ? High[C - 0x80] : 0xFFFD;
        if (Code < 0x80) {
            Out += static_cast<char>(Code);
        } else if (Code < 0x800) {
            // Two bytes: 0xE9 gives C3 A9. The branch below makes three: 0x80 maps to 0x20AC and
            // gives E2 82 AC. No table entry, nor 0xFFFD, needs a fourth.
            Out += static_cast<char>(0xC0 | (Code >> 6));
            Out += static_cast<char>(0x80 | (Code & 0x3F));
        } else {
            Out += static_cast<char>(0xE0 | (Code >> 12));
            Out += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
            Out += static_cast<char>(0x80 | (Code & 0x3F));
        }
    }
    return Out;
}

int FirstBadUtf8Line(std::string_view Bytes)
{
    int Line = 1;
    for (size_t I = 0; I < Bytes.size();) {
        const unsigned char C = static_cast<unsigned char>(Bytes[I]);
        if (C == '\n')
            ++Line;
        size_t Length = 1;
        // Min is the smallest code point that needs this length. It catches overlong forms: C0 80
        // decodes to 0, below 0x80, and is refused.
        unsigned Min = 0;
        unsigned Code = C;
        if (C >= 0x80) {
            if ((C & 0xE0) == 0xC0) {
                Length = 2, Min = 0x80, Code = C & 0x1F;
            } else if ((C & 0xF0) == 0xE0) {
                Length = 3, Min = 0x800, Code = C & 0x0F;
            } else if ((C & 0xF8) == 0xF0) {
                Length = 4, Min = 0x10000, Code = C & 0x07;
            } else {
                return Line;
            }
            // A sequence cut off by the end of the text counts as broken; this test must come
            // before the loop reads the continuation bytes.
            if (I + Length > Bytes.size())
                return Line;
            for (size_t K = 1; K < Length; ++K) {
                const unsigned char Next = static_cast<unsigned char>(Bytes[I + K]);
                if ((Next & 0xC0) != 0x80)
                    return Line;
                Code = (Code << 6) | (Next & 0x3F);
            }
            if (Code < Min || Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF))
                return Line;
        }
        I += Length;
    }
    return 0;
}

std::optional<std::int64_t> ParseBankAmount(std::string_view Text, char DecimalMark)
{
    std::string Plain;
    std::string Rest = Trim(Text);
    for (size_t I = 0; I < Rest.size(); ++I) {
        const char C = Rest[I];
        if (C == ' ')
            continue;
        // No-break space (C2 A0) and narrow no-break space (E2 80 AF) group thousands too.
        if (Rest.compare(I, 2, "\xC2\xA0") == 0) {
            ++I;
            continue;
        }
        if (Rest.compare(I, 3, "\xE2\x80\xAF") == 0) {
            I += 2;
            continue;
        }
        if (C == DecimalMark)
            Plain += ',';
        else if (C >= '0' && C <= '9')
            Plain += C;
        else if ((C == '-' || C == '+') && Plain.empty())
            Plain += C;
        else
            return std::nullopt;
    }
    if (!Plain.empty() && Plain[0] == '+')
        Plain.erase(0, 1);
    // A bare decimal mark at the end ("12,") is how some banks write whole amounts.
    if (!Plain.empty() && Plain.back() == ',')
        Plain.pop_back();
    // Tested after the sign and the final mark are removed, so "+", "," and "-," give nothing as
    // well. "1 234,56" with a comma as mark arrives at the next line as "1234,56".
    if (Plain.empty() || Plain == "-")
        return std::nullopt;
    return Wire::CentsOfExact(Plain);
}

std::optional<Wire::TDate> ParseBankDate(std::string_view Text, std::string_view Format)
{
    const std::string Value = Trim(Text);
    // -1 means not read yet, so a format that lacks the day, the month or the year gives no date.
    int Day = -1, Month = -1, Year = -1;
    size_t At = 0;
    const auto Number = [&](size_t Width, int& Into) {
        if (At + Width > Value.size())
            return false;
        int N = 0;
        for (size_t K = 0; K < Width; ++K) {
            const char C = Value[At + K];
            if (C < '0' || C > '9')
                return false;
            N = N * 10 + (C - '0');
        }
        At += Width;
        Into = N;
        return true;
    };
    for (size_t F = 0; F < Format.size();) {
        const std::string_view Rest = Format.substr(F);
        bool Ok = true;
        // "aaaa" must be tested before "aa", or a four-digit year would be read as two short ones.
        if (Rest.starts_with("aaaa")) {
            Ok = Number(4, Year), F += 4;
        } else if (Rest.starts_with("aa")) {
            Ok = Number(2, Year), F += 2;
            // Also runs when Number failed and Year is still -1, which does no harm because Ok
            // then ends the function. "26" gives 2026.
            Year += 2000;
        } else if (Rest.starts_with("jj")) {
            Ok = Number(2, Day), F += 2;
        } else if (Rest.starts_with("mm")) {
            Ok = Number(2, Month), F += 2;
        } else {
            Ok = At < Value.size() && Value[At] == Format[F];
            ++At, ++F;
        }
        if (!Ok)
            return std::nullopt;
    }
    // Characters left over after the format make the text invalid: "05/03/2026" read by "jj/mm/aa"
    // stops after "20" and is refused.
    if (At != Value.size() || Day < 0 || Month < 0 || Year < 0)
        return std::nullopt;
    Wire::TDate Date{Day, Month, Year};
    // The calendar check of the wire's dates.
    if (!Wire::ParseDate(Wire::DateText(Date)))
        return std::nullopt;
    return Date;
}

std::string Quoted(std::string_view Text)
{
    std::string Shown(Text.substr(0, 60));
    if (Text.size() > 60)
        Shown += "…";
    return "« " + Shown + " »";
}

} // namespace Bank
