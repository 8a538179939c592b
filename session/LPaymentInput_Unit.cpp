/*
 * Turns typed amounts into cents and typed invoice numbers into their "FA" form. An amount is
 * trimmed, refused if it holds letters, split into digit groups and a fraction, checked for size,
 * then rebuilt without blanks for Wire::CentsOfExact. AmountCents is the same reading with every
 * failure folded into nullopt.
 */
#include "session/LPaymentInput_Unit.h"

#include <cctype>
#include <vector>

#include "text/LDisplayText_unit.h"
#include "wire/lValues_Unit.h"

namespace {

const std::string kNoBreakSpace = "\xC2\xA0";
const std::string kNarrowNoBreakSpace = "\xE2\x80\xAF";

bool IsDigit(char C) { return C >= '0' && C <= '9'; }

// Strips plain spaces only: a no-break space left at either end of an amount makes it malformed.
std::string Trimmed(const std::string& Text)
{
    size_t First = 0;
    size_t Last = Text.size();
    while (First < Last && Text[First] == ' ')
        ++First;
    while (Last > First && Text[Last - 1] == ' ')
        --Last;
    return Text.substr(First, Last - First);
}

// Length of the blank at Pos (0 when there is none).
size_t BlankAt(const std::string& Text, size_t Pos)
{
    if (Text[Pos] == ' ')
        return 1;
    for (const std::string* Blank : {&kNoBreakSpace, &kNarrowNoBreakSpace})
        if (Text.compare(Pos, Blank->size(), *Blank) == 0)
            return Blank->size();
    return 0;
}

} // namespace

TAmountInput ReadTypedAmount(const std::string& Typed)
{
    TAmountInput Result;
    const std::string Text = Trimmed(Typed);
    if (Text.empty())
        return Result;
    // The char is unsigned because isalpha is undefined for negative values, which the bytes of a
    // no-break space may be.
    for (unsigned char C : Text)
        if (std::isalpha(C)) {
            Result.Check = TAmountCheck::Letters;
            return Result;
        }
    // From here an early return means Malformed unless Check is set again.
    Result.Check = TAmountCheck::Malformed;
    size_t Pos = 0;
    std::string Sign;
    if (Text[Pos] == '-')
        Sign = Text[Pos++];
    // The whole part: groups of digits, those after a blank exactly three long.
    std::string Whole;
    std::vector<size_t> Groups;
    size_t Group = 0;
    while (Pos < Text.size() && Text[Pos] != ',' && Text[Pos] != '.') {
        if (IsDigit(Text[Pos])) {
            Whole += Text[Pos++];
            ++Group;
        } else if (const size_t Blank = BlankAt(Text, Pos); Blank > 0 && Group > 0) {
            // Reached only after at least one digit, so a leading blank or two blanks in a row are
            // refused.
            Groups.push_back(Group);
            Group = 0;
            Pos += Blank;
        } else {
            return Result;
        }
    }
    Groups.push_back(Group);
    // "1 000" gives groups {1, 3} and "1234" gives {4}, both accepted; "1234 567" gives {4, 3} and
    // ",50" gives {0}, both refused.
    if (Groups.front() == 0 || (Groups.size() > 1 && Groups.front() > 3))
        return Result;
    for (size_t I = 1; I < Groups.size(); ++I)
        if (Groups[I] != 3)
            return Result;
    std::string Fraction;
    if (Pos < Text.size()) {
        ++Pos;
        if (Pos == Text.size())
            return Result;
        for (; Pos < Text.size(); ++Pos) {
            if (!IsDigit(Text[Pos]))
                return Result;
            Fraction += Text[Pos];
        }
    }
    // Leading zeros must not count against the digit limit; one digit stays, so "000" becomes "0".
    while (Whole.size() > 1 && Whole[0] == '0')
        Whole.erase(0, 1);
    if (Whole.size() > Wire::kAmountWholeDigits) {
        Result.Check = TAmountCheck::TooLarge;
        return Result;
    }
    if (Fraction.size() > 2) {
        // "12.500" is also read as 12500 whole units; "1 000,500" is not, its blank already being
        // the thousands separator.
        Result.Check = TAmountCheck::TooManyDecimals;
        if (Fraction.size() == 3 && Groups.size() == 1)
            Result.ThousandsCents = Wire::CentsOfExact(Sign + Whole + Fraction);
        return Result;
    }
    // Either mark becomes a comma: "1 000.5" is passed on as "1000,5".
    const std::optional<int64_t> Cents = Wire::CentsOfExact(Sign + Whole + (Fraction.empty() ? "" : "," + Fraction));
    if (!Cents)
        return Result;
    Result.Check = TAmountCheck::Ok;
    Result.Cents = *Cents;
    return Result;
}

std::optional<int64_t> AmountCents(const std::string& Shown)
{
    const TAmountInput Input = ReadTypedAmount(Shown);
    if (Input.Check != TAmountCheck::Ok)
        return std::nullopt;
    return Input.Cents;
}

std::string InvoiceNumberOfTyped(const std::string& Typed)
{
    // Trimmed again once the prefix is cut, so "fa 12" gives "FA12".
    std::string Text = Trimmed(Typed);
    if (Text.size() >= 2 && (Text[0] == 'F' || Text[0] == 'f') && (Text[1] == 'A' || Text[1] == 'a'))
        Text = Trimmed(Text.substr(2));
    return "FA" + Text;
}
