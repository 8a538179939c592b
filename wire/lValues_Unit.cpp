/*
 * Cuts payload text into fields and converts amounts and dates between text and integers. The
 * splitting functions return views into the caller's characters, so that text must outlive the
 * results. Both parsers check the shape of the text before doing arithmetic on it and return
 * nothing for a text they refuse. No state is kept between calls.
 */
#include "wire/lValues_Unit.h"

namespace Wire {

namespace {

bool AllDigits(std::string_view S)
{
    for (char C : S)
        if (C < '0' || C > '9')
            return false;
    // An empty text fails, which is how CentsOfExact refuses ",50" and "12,".
    return !S.empty();
}

// Checks neither characters nor overflow: ParseDate calls it after AllDigits, on at most four
// digits.
int Number(std::string_view Digits)
{
    int Value = 0;
    for (char C : Digits)
        Value = Value * 10 + (C - '0');
    return Value;
}

bool IsLeap(int Year) { return (Year % 4 == 0 && Year % 100 != 0) || Year % 400 == 0; }

void TwoDigits(std::string& Out, int Value)
{
    Out += static_cast<char>('0' + Value / 10 % 10);
    Out += static_cast<char>('0' + Value % 10);
}

} // namespace

std::vector<std::string_view> SplitFields(std::string_view Text, char Sep)
{
    std::vector<std::string_view> Fields;
    size_t Start = 0;
    while (true) {
        const size_t End = Text.find(Sep, Start);
        if (End == std::string_view::npos) {
            // The remainder is a field even when empty: "a;b;" gives "a", "b" and "".
            Fields.push_back(Text.substr(Start));
            return Fields;
        }
        Fields.push_back(Text.substr(Start, End - Start));
        Start = End + 1;
    }
}

std::string_view FieldOf(std::string_view Text, size_t N, char Sep)
{
    size_t Start = 0;
    for (size_t I = 1; I < N; ++I) {
        const size_t End = Text.find(Sep, Start);
        if (End == std::string_view::npos)
            return {};
        Start = End + 1;
    }
    if (N == 0)
        return {};
    const size_t End = Text.find(Sep, Start);
    return Text.substr(Start, End == std::string_view::npos ? std::string_view::npos : End - Start);
}

std::optional<std::string_view> AfterNthSeparator(std::string_view Text, int N, char Sep)
{
    size_t Pos = 0;
    for (int I = 0; I < N; ++I) {
        const size_t Found = Text.find(Sep, Pos);
        if (Found == std::string_view::npos)
            return std::nullopt;
        // May equal the text's size, which substr accepts: "a;" with N = 1 gives an empty text,
        // while "a" gives nothing.
        Pos = Found + 1;
    }
    return Text.substr(Pos);
}

std::optional<std::int64_t> CentsOfExact(std::string_view Text)
{
    bool Negative = false;
    if (!Text.empty() && Text[0] == '-') {
        Negative = true;
        Text.remove_prefix(1);
    }
    // Only the first mark splits; a second one lands in Fraction and fails AllDigits, so
    // "1.234,50" is refused.
    const size_t Mark = Text.find_first_of(".,");
    const std::string_view Whole = Text.substr(0, Mark);
    const std::string_view Fraction = Mark == std::string_view::npos ? std::string_view() : Text.substr(Mark + 1);
    // The digit bound also keeps the 64-bit arithmetic below from overflowing.
    if (!AllDigits(Whole) || Whole.size() > kAmountWholeDigits)
        return std::nullopt;
    if (Mark != std::string_view::npos && (!AllDigits(Fraction) || Fraction.size() > 2))
        return std::nullopt;
    std::int64_t Cents = 0;
    for (char C : Whole)
        Cents = Cents * 10 + (C - '0');
    Cents *= 100;
    // The first decimal counts tens of cents: "12,5" gives 1250, "12,05" gives 1205.
    if (!Fraction.empty())
        Cents += (Fraction[0] - '0') * 10;
    if (Fraction.size() == 2)
        Cents += Fraction[1] - '0';
    return Negative ? -Cents : Cents;
}

std::string CentsText(std::int64_t Cents)
{
    // The sign is written separately because the whole part can be zero: -5 has magnitude 5 and
    // becomes "-0,05".
    const bool Negative = Cents < 0;
    // Through unsigned arithmetic so that the most negative value has a magnitude too.
    const std::uint64_t Magnitude =
        Negative ? std::uint64_t(0) - static_cast<std::uint64_t>(Cents) : static_cast<std::uint64_t>(Cents);
    std::string Text = Negative ? "-" : "";
    Text += std::to_string(Magnitude / 100);
    Text += ',';
    TwoDigits(Text, static_cast<int>(Magnitude % 100));
    return Text;
}

std::optional<TDate> ParseDate(std::string_view Text)
{
    if (Text.size() != 10 || Text[2] != '/' || Text[5] != '/')
        return std::nullopt;
    const std::string_view D = Text.substr(0, 2), M = Text.substr(3, 2), Y = Text.substr(6, 4);
    if (!AllDigits(D) || !AllDigits(M) || !AllDigits(Y))
        return std::nullopt;
    const TDate Date{Number(D), Number(M), Number(Y)};
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be in range before it indexes kDays.
    if (Date.Year < 1000 || Date.Month < 1 || Date.Month > 12 || Date.Day < 1)
        return std::nullopt;
    // For February 2000 this is 28 + 1 = 29; for 1900 it stays 28.
    const int Last = kDays[Date.Month - 1] + (Date.Month == 2 && IsLeap(Date.Year) ? 1 : 0);
    if (Date.Day > Last)
        return std::nullopt;
    return Date;
}

std::string DateText(const TDate& Date)
{
    std::string Out;
    TwoDigits(Out, Date.Day);
    Out += '/';
    TwoDigits(Out, Date.Month);
    Out += '/';
    // The year goes out as two halves, 2024 as "20" then "24"; nothing here checks the date.
    TwoDigits(Out, Date.Year / 100);
    TwoDigits(Out, Date.Year % 100);
    return Out;
}

} // namespace Wire
