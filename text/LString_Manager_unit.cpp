// Fields, searching, cutting, decimal marks, reals, dates and INI lines. The comparisons
// live in LCompareValues.cpp, the validators in LValidators.cpp and the type checks in
// LTypeChecks.cpp.
#include "text/LString_Manager_unit.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "base/ltrace_unit.h"

// Splits, searches and converts byte strings, showing bad input as position 0, an empty string or
// 0.0. Positions from FindPos go straight into SubString, whose clipping absorbs out-of-range
// bounds; the date reader and the INI name and key readers are built on that pair. Reals pass from
// DecimalMarksToSystem through IsReal to ConvertReal, and FloatToText writes them back. The
// object's one data member, the decimal separator, steers that route in both directions, so it
// must be set before reals are read or written.
constinit TStringManager StringManager;

// The tables live at file scope in LTypeChecks.cpp, so destroying any instance closes them for
// every other one; the next lookup opens them again.
TStringManager::~TStringManager() { FreeLookupTables(); }

// ---------------------------------------------------------------------------------------
// Fields

int TStringManager::CountFields(const std::string& S, char Sep) const
{
    // An empty text has no field at all, whereas a trailing separator opens a last, empty field:
    // "a;b;" counts 3. FieldsToStringList splits by the same rule, so both agree on the count.
    if (S.empty())
        return 0;
    return 1 + static_cast<int>(std::count(S.begin(), S.end(), Sep));
}

std::string TStringManager::GetField(const std::string& S, int N, char Sep) const
{
    if (N < 1)
        return {};
    // Skip N - 1 separators, then take everything up to the next one.
    size_t Start = 0;
    // For field 2 of "a;b;c" one separator is skipped, Start becomes 2 and the next separator is
    // at 3, which gives "b". Running out of separators means the field does not exist and yields
    // an empty string, just like a field that is there but empty.
    for (int Field = 1; Field < N; ++Field) {
        const size_t P = S.find(Sep, Start);
        if (P == std::string::npos)
            return {};
        Start = P + 1;
    }
    const size_t End = S.find(Sep, Start);
    return S.substr(Start, End == std::string::npos ? std::string::npos : End - Start);
}

void TStringManager::FieldsToStringList(const std::string& S, char Sep, std::vector<std::string>* List) const
{
    if (!List) {
        Messenger.Error("TStringManager.FieldsToStringList:CREE LE STRINGLIST ABRUTI !! ");
        return;
    }
    // Cleared before the empty test, so an empty text leaves an empty list and not the previous
    // content.
    List->clear();
    if (S.empty())
        return;
    size_t Start = 0;
    for (;;) {
        const size_t P = S.find(Sep, Start);
        if (P == std::string::npos) {
            List->push_back(S.substr(Start));
            return;
        }
        List->push_back(S.substr(Start, P - Start));
        Start = P + 1;
    }
}

// ---------------------------------------------------------------------------------------
// Searching

int TStringManager::FindPos(const std::string& Sub, const std::string& S) const
{
    // An empty Sub counts as not found, although std::string::find would report it at the start.
    if (Sub.empty() || S.empty())
        return 0;
    const size_t P = S.find(Sub);
    return P == std::string::npos ? 0 : static_cast<int>(P) + 1;
}

int TStringManager::FindNthPos(const std::string& Sub, const std::string& S, int N) const
{
    if (N < 1 || Sub.empty())
        return 0;
    // Matches may overlap: the next search starts one byte after the previous match.
    size_t From = 0;
    for (int Count = 1;; ++Count) {
        const size_t P = S.find(Sub, From);
        if (P == std::string::npos)
            return 0;
        if (Count == N)
            return static_cast<int>(P) + 1;
        // Looking for "aa" in "aaa" with N = 2 therefore returns 2; stepping by the length of Sub
        // would find one match.
        From = P + 1;
    }
}

bool TStringManager::BeginsWith(const std::string& S, const std::string& Prefix) const
{
    // An empty prefix gives false, unlike the usual convention that every text starts with it.
    // GetIniLineType has to test for an empty line separately because of this.
    if (S.empty() || Prefix.empty() || S.size() < Prefix.size())
        return false;
    return S.compare(0, Prefix.size(), Prefix) == 0;
}

bool TStringManager::EndsWith(const std::string& S, const std::string& Suffix) const
{
    // The size test also keeps the unsigned subtraction below from wrapping round when Suffix is
    // longer than S.
    if (S.empty() || Suffix.empty() || S.size() < Suffix.size())
        return false;
    return S.compare(S.size() - Suffix.size(), Suffix.size(), Suffix) == 0;
}

// The order of bytes is reversed, not that of characters, so a multi-byte sequence does not come
// out as the same character.
std::string TStringManager::ReverseString(const std::string& S) const { return std::string(S.rbegin(), S.rend()); }

// ---------------------------------------------------------------------------------------
// Cutting and replacing

std::string TStringManager::SubString(const std::string& S, int From, int To) const
{
    if (S.empty() || To < From)
        return {};
    // Bounds outside the text are pulled in, not refused: for "abcd", 0..2 gives "ab" and 3..9
    // gives "cd". Callers rely on this when they compute a bound from a FindPos result of 0.
    const int64_t First = std::max<int64_t>(From, 1);
    const int64_t Last = std::min<int64_t>(To, static_cast<int64_t>(S.size()));
    if (First > Last)
        return {};
    return S.substr(static_cast<size_t>(First - 1), static_cast<size_t>(Last - First + 1));
}

std::string TStringManager::ReplaceAll(const std::string& S, const std::string& Old, const std::string& New) const
{
    // An empty Old would match at From without moving it forward, and the loop would not end.
    if (Old.empty())
        return S;
    std::string Result;
    Result.reserve(S.size());
    size_t From = 0;
    for (;;) {
        const size_t P = S.find(Old, From);
        if (P == std::string::npos)
            break;
        Result.append(S, From, P - From);
        Result += New;
        // The search resumes after the replaced text in S and does not look into Result, so New
        // may contain Old without being replaced again.
        From = P + Old.size();
    }
    Result.append(S, From, std::string::npos);
    return Result;
}

std::string TStringManager::ExpandLineBreaks(const std::string& S) const { return ReplaceAll(S, "\\n", "\r\n"); }

std::string TStringManager::TrimChar(const std::string& S, char C) const
{
    // Both ends are trimmed and inner occurrences stay. A text made up entirely of C stops here,
    // so the search from the end is sure to find something.
    const size_t First = S.find_first_not_of(C);
    if (First == std::string::npos)
        return {};
    const size_t Last = S.find_last_not_of(C);
    return S.substr(First, Last - First + 1);
}

std::string TStringManager::KeepChars(const std::string& S, const std::string& Allowed) const
{
    // One flag per byte value makes the filter a single pass. The unsigned char casts matter:
    // where char is signed, a byte above 127 would give a negative index.
    std::array<bool, 256> Keep{};
    for (const char C : Allowed)
        Keep[static_cast<unsigned char>(C)] = true;
    std::string Result;
    Result.reserve(S.size());
    for (const char C : S)
        if (Keep[static_cast<unsigned char>(C)])
            Result += C;
    return Result;
}

// ---------------------------------------------------------------------------------------
// Decimal marks and reals

std::string TStringManager::PointsToCommas(const std::string& S) const
{
    std::string Result = S;
    std::replace(Result.begin(), Result.end(), '.', ',');
    return Result;
}

std::string TStringManager::CommasToPoints(const std::string& S) const
{
    std::string Result = S;
    std::replace(Result.begin(), Result.end(), ',', '.');
    return Result;
}

namespace {

// TooLarge is kept apart from Unreadable because the callers differ: MyStrToFloat refuses both,
// while RealForCompare accepts the infinity.
enum class TRealRead {
    Read,
    TooLarge,
    Unreadable
};

// Text to double the way the user's settings read it: Sep is the only decimal mark
// understood. The text has already passed IsReal. TooLarge leaves Value at ±infinity.
TRealRead ConvertReal(const std::string& S, char Sep, double& Value)
{
    std::string Text = S;
    for (char& C : Text) {
        if (C == Sep)
            C = '.';
        else if (C == '.' || C == ',')
            return TRealRead::Unreadable;
    }
    const char* First = Text.data();
    const char* Last = Text.data() + Text.size();
    // from_chars knows "." alone as decimal mark, whatever the locale, hence the substitution
    // above. The fixed format takes no exponent, and the End == Last test below rejects trailing
    // characters.
    const auto [End, Error] = std::from_chars(First, Last, Value, std::chars_format::fixed);
    if (Error == std::errc::result_out_of_range) {
        // IsReal allows no leading zero: an integer part other than "0" means too large;
        // otherwise the value is below the smallest double and reads as 0.
        const bool Negative = Text[0] == '-';
        const size_t Digits = Negative ? 1 : 0;
        const bool Huge = Text[Digits] != '0';
        // from_chars leaves Value untouched when the number is out of range, so the result is
        // built here. A 1 followed by 400 zeros gives infinity; "0." followed by 400 zeros and a 1
        // gives 0.
        Value = Huge ? std::numeric_limits<double>::infinity() : 0.0;
        if (Negative)
            Value = -Value;
        return Huge ? TRealRead::TooLarge : TRealRead::Read;
    }
    return Error == std::errc() && End == Last ? TRealRead::Read : TRealRead::Unreadable;
}

} // namespace

// With a separator other than comma or point the text stays as it is, and ConvertReal then refuses
// either of those marks.
std::string TStringManager::DecimalMarksToSystem(const std::string& S) const
{
    if (fDecimalSeparator == ',')
        return PointsToCommas(S);
    if (fDecimalSeparator == '.')
        return CommasToPoints(S);
    return S;
}

// IsReal has to come first: ConvertReal reads the first character without a length check. Since a
// failure also returns 0.0, a caller that must tell it from a real zero should validate
// beforehand.
double TStringManager::MyStrToFloat(const std::string& S) const
{
    const std::string Text = DecimalMarksToSystem(S);
    double Value = 0.0;
    // A number beyond the range of a double is as unusable as any other unreadable text.
    if (IsReal(Text) && ConvertReal(Text, fDecimalSeparator, Value) == TRealRead::Read)
        return Value;
    Messenger.Error("TStringManager.MyStrToFloat : " + Text + " is not a real");
    return 0.0;
}

double TStringManager::RealForCompare(const std::string& S) const
{
    double Value = 0.0;
    // Too large a value falls through to the return below with its infinity, and no message is
    // sent, which a sort over many values would otherwise repeat.
    if (ConvertReal(DecimalMarksToSystem(S), fDecimalSeparator, Value) == TRealRead::Unreadable)
        return 0.0;
    return Value;
}

std::string TStringManager::FloatToText(double X) const
{
    if (std::isnan(X))
        return "NAN";
    if (std::isinf(X))
        return X < 0 ? "-INF" : "INF";
    // Negative zero also compares equal to 0.0, so it is written without a sign.
    if (X == 0.0)
        return "0";

    // 15 significant digits, then the shortest of fixed or scientific writing as the
    // platform's general format does: fixed from 0.00001 up to 15 digits before the mark.
    char Buffer[64];
    // One digit before the point plus 14 after it makes 15. The sum 0.1 + 0.2 comes out as
    // 3.00000000000000e-01 and ends as "0.3" when the separator is a point.
    const auto Out = std::to_chars(Buffer, Buffer + sizeof Buffer, X, std::chars_format::scientific, 14);
    const std::string Sci(Buffer, Out.ptr);
    const size_t EPos = Sci.find('e');
    const bool Negative = Sci[0] == '-';
    std::string Digits;
    for (size_t I = Negative ? 1 : 0; I < EPos; ++I)
        if (Sci[I] != '.')
            Digits += Sci[I];
    while (Digits.size() > 1 && Digits.back() == '0')
        Digits.pop_back();
    // The exponent comes from the rounded text, so a carry is already included: 999999999999999.9
    // rounds to 1.00000000000000e+15 and is written "1E15".
    const int Exponent = std::atoi(Sci.c_str() + EPos + 1);

    std::string Result = Negative ? "-" : "";
    if (Exponent >= 15 || Exponent < -5) {
        Result += Digits[0];
        if (Digits.size() > 1) {
            Result += fDecimalSeparator;
            Result.append(Digits, 1, std::string::npos);
        }
        Result += 'E';
        Result += std::to_string(Exponent);
    } else if (Exponent >= 0) {
        // 1234.5 has Digits "12345" and Exponent 3, so four digits go before the mark. 1200 has
        // just "12", and the zeros stripped earlier are put back.
        const size_t IntDigits = static_cast<size_t>(Exponent) + 1;
        if (Digits.size() <= IntDigits) {
            Result += Digits;
            Result.append(IntDigits - Digits.size(), '0');
        } else {
            Result.append(Digits, 0, IntDigits);
            Result += fDecimalSeparator;
            Result.append(Digits, IntDigits, std::string::npos);
        }
    } else {
        Result += '0';
        Result += fDecimalSeparator;
        // 0.00012 has Digits "12" and Exponent -4, so three zeros go between the mark and the
        // digits.
        Result.append(static_cast<size_t>(-Exponent - 1), '0');
        Result += Digits;
    }
    return Result;
}

// Text that is not a real, or has few enough decimals, comes back with its marks turned into Sep
// but otherwise unchanged; ctAmount in CheckType depends on that. A rounded result is written by
// FloatToText instead, with the system separator and no trailing zeros: 1.999 at two decimals
// becomes "2".
std::string TStringManager::LimitDecimals(const std::string& S, char Sep, int Decimals) const
{
    std::string Text = S;
    if (Sep == ',')
        Text = PointsToCommas(Text);
    else if (Sep == '.')
        Text = CommasToPoints(Text);
    if (!IsReal(Text) || CountFields(Text, Sep) <= 1)
        return Text;
    // The size is cast to a signed type so that a negative Decimals is not compared as a huge
    // unsigned number.
    if (static_cast<int64_t>(GetField(Text, 2, Sep).size()) <= Decimals)
        return Text;
    const double Scale = std::pow(10.0, Decimals);
    // nearbyint under the default rounding mode sends halfway cases to the even neighbour.
    const double X = std::nearbyint(MyStrToFloat(Text) * Scale) / Scale;
    return FloatToText(X);
}

// ---------------------------------------------------------------------------------------
// Dates

namespace {

// Days from 01/01/1970 to the given day of the proleptic Gregorian calendar.
constexpr int64_t DaysFromCivil(int64_t Y, int64_t M, int64_t D)
{
    // Years are counted from March, so January and February belong to the year before and a leap
    // day falls at the very end.
    Y -= M <= 2 ? 1 : 0;
    const int64_t Era = (Y >= 0 ? Y : Y - 399) / 400;
    const int64_t YearOfEra = Y - Era * 400;
    // March is month 0 and February month 11; the integer formula gives the days before each
    // month. For 01/01/1970 it gives 306, DayOfEra is 135080, and with Era 4 the total is 0.
    const int64_t DayOfYear = (153 * (M > 2 ? M - 3 : M + 9) + 2) / 5 + D - 1;
    const int64_t DayOfEra = YearOfEra * 365 + YearOfEra / 4 - YearOfEra / 100 + DayOfYear;
    return Era * 146097 + DayOfEra - 719468;
}

// Evaluates to -25569, so MyStrToDate returns 25569 for 01/01/1970.
constexpr int64_t DateOrigin = DaysFromCivil(1899, 12, 30);

// M must be 1 to 12, as it indexes the table; MyStrToDate tests the month before it calls this.
// 2000 is a leap year, 1900 is not.
int DaysInMonth(int64_t Y, int64_t M)
{
    static constexpr int Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool Leap = (Y % 4 == 0 && Y % 100 != 0) || Y % 400 == 0;
    return M == 2 && Leap ? 29 : Days[M - 1];
}

// Meant for text that passed IsDigits; the date reader passes at most four characters, so overflow
// cannot occur.
int64_t DigitsValue(const std::string& S)
{
    int64_t Value = 0;
    std::from_chars(S.data(), S.data() + S.size(), Value);
    return Value;
}

} // namespace

double TStringManager::MyStrToDate(const std::string& S, const std::string& Format) const
{
    // With "jj/mm/aaaa" the marks stand at 7, 4 and 1, so "25/12/2020" is cut into "2020", "12"
    // and "25" and gives 44190.
    const int P = FindPos("aaaa", Format);
    const int Q = FindPos("mm", Format);
    const int R = FindPos("jj", Format);
    const std::string Y = SubString(S, P, P + 3);
    const std::string M = SubString(S, Q, Q + 1);
    const std::string D = SubString(S, R, R + 1);
    if (IsDigits(Y) && IsDigits(M) && IsDigits(D)) {
        const int64_t Year = DigitsValue(Y);
        const int64_t Month = DigitsValue(M);
        const int64_t Day = DigitsValue(D);
        // The calendar check stands where the platform's date encoding would raise: a
        // sort must never meet an exception, so such a date is reported like any other.
        if (Year >= 1 && Year <= 9999 && Month >= 1 && Month <= 12 && Day >= 1 && Day <= DaysInMonth(Year, Month))
            return static_cast<double>(DaysFromCivil(Year, Month, Day) - DateOrigin);
    }
    Messenger.Error("erreur encodage date : ", S);
    // 30/12/1899 is also day 0, so the value alone does not tell a failure from that date.
    return 0.0;
}

// ---------------------------------------------------------------------------------------
// INI lines

std::string TStringManager::GetIniLineType(const std::string& Line) const
{
    // The order of the tests decides mixed lines: "[a=b]" is a section and ";a=b" a comment,
    // though both contain "=". A blank line counts as a comment.
    const std::string T = TrimChar(Line, ' ');
    if (BeginsWith(T, "[") && EndsWith(T, "]"))
        return "section";
    if (BeginsWith(T, "'") || BeginsWith(T, ";") || T.empty())
        return "comment";
    if (Line.find('=') != std::string::npos)
        return "keyvalue";
    return "error";
}

std::string TStringManager::GetIniSectionName(const std::string& Line) const
{
    // "[Main]" gives positions 2 to 5. Without a "]" the upper bound is -1, and SubString returns
    // an empty name.
    return SubString(Line, FindPos("[", Line) + 1, FindPos("]", Line) - 1);
}

std::string TStringManager::GetIniKey(const std::string& Line) const
{
    // Without "=" the upper bound is -1 and the key is empty. Spaces around the key are kept.
    return SubString(Line, 1, FindPos("=", Line) - 1);
}

std::string TStringManager::GetIniValue(const std::string& Line) const { return GetField(Line, 2, '='); }
