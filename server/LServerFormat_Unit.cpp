#include "server/LServerFormat_Unit.h"

#include <algorithm>
#include <cstdlib>

#include "wire/lValues_Unit.h"

namespace ServerFormat {

namespace {

bool IsDigit(char C) { return C >= '0' && C <= '9'; }

bool AllDigits(std::string_view S)
{
    for (char C : S)
        if (!IsDigit(C))
            return false;
    return true;
}

} // namespace

// The splitter and the canonical amount text are the wire's, shared with the client.
std::vector<std::string_view> SplitFields(std::string_view Text, char Sep) { return Wire::SplitFields(Text, Sep); }

std::optional<std::string_view> AfterNthSeparator(std::string_view Text, int N, char Sep)
{
    return Wire::AfterNthSeparator(Text, N, Sep);
}

bool IsClientCode(std::string_view S) { return S.size() == 4 && AllDigits(S); }

bool IsInvoiceNumber(std::string_view S)
{
    return S.size() == 7 && S[0] == 'F' && S[1] == 'A' && S[2] >= '1' && S[2] <= '9' && AllDigits(S.substr(2));
}

std::optional<std::int64_t> ParseAmount(std::string_view S)
{
    bool Negative = false;
    if (!S.empty() && S[0] == '-') {
        Negative = true;
        S.remove_prefix(1);
    }
    const std::size_t Mark = S.find_first_of(".,");
    const std::string_view Whole = S.substr(0, Mark);
    const std::string_view Fraction = Mark == std::string_view::npos ? std::string_view() : S.substr(Mark + 1);
    if (Whole.empty() || Whole.size() > Wire::kAmountWholeDigits || !AllDigits(Whole))
        return std::nullopt;
    if (Mark != std::string_view::npos && (Fraction.empty() || !AllDigits(Fraction)))
        return std::nullopt;
    if (Whole.size() > 1 && Whole[0] == '0')
        return std::nullopt; // no leading zeros
    if (Whole == "0" && Negative && Mark == std::string_view::npos)
        return std::nullopt; // "-0" is not a number the client writes

    // The cents of the whole part and two decimals are the wire's; a third decimal rounds
    // half away from zero (the documented protocol lets a client send more than two).
    const std::size_t Kept = Mark == std::string_view::npos ? S.size() : std::min(S.size(), Mark + 3);
    const std::optional<std::int64_t> Exact = Wire::CentsOfExact(S.substr(0, Kept));
    if (!Exact)
        return std::nullopt;
    std::int64_t Cents = *Exact;
    if (Fraction.size() >= 3 && Fraction[2] >= '5')
        ++Cents;
    return Negative ? -Cents : Cents;
}

std::string FormatAmount(std::int64_t Cents) { return Wire::CentsText(Cents); }

std::string FormatAmountGrouped(std::int64_t Cents)
{
    const std::string Plain = FormatAmount(Cents);
    const std::size_t Sign = Plain[0] == '-' ? 1 : 0;
    const std::size_t Comma = Plain.find(',');
    std::string Grouped = Plain.substr(0, Sign);
    for (std::size_t I = Sign; I < Comma; ++I) {
        if (I > Sign && (Comma - I) % 3 == 0)
            Grouped += "\xC2\xA0";
        Grouped += Plain[I];
    }
    Grouped += Plain.substr(Comma);
    return Grouped;
}

// The calendar checks and the text are the wire's: one date codec for the client, the
// server and the test peer.
std::optional<QDate> ParseDate(std::string_view S)
{
    const std::optional<Wire::TDate> Date = Wire::ParseDate(S);
    if (!Date)
        return std::nullopt;
    return QDate(Date->Year, Date->Month, Date->Day);
}

std::string FormatDate(const QDate& Date)
{
    // The calendar asked once: this runs for every row of every table reply.
    int Year = 0;
    int Month = 0;
    int Day = 0;
    Date.getDate(&Year, &Month, &Day);
    if (!Date.isValid() || Year < 1 || Year > 9999)
        return Date.toString(QStringLiteral("dd/MM/yyyy")).toStdString();
    return Wire::DateText({Day, Month, Year});
}

} // namespace ServerFormat
