#include "server/LServerFormat_Unit.h"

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

// Two decimal digits of a date field as a number.
int TwoDigits(std::string_view S) { return (S[0] - '0') * 10 + (S[1] - '0'); }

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
    if (Whole.empty() || Whole.size() > 13 || !AllDigits(Whole))
        return std::nullopt;
    if (Mark != std::string_view::npos && (Fraction.empty() || !AllDigits(Fraction)))
        return std::nullopt;
    if (Whole.size() > 1 && Whole[0] == '0')
        return std::nullopt; // no leading zeros
    if (Whole == "0" && Negative && Mark == std::string_view::npos)
        return std::nullopt; // "-0" is not a number the client writes

    std::int64_t Cents = 0;
    for (char C : Whole)
        Cents = Cents * 10 + (C - '0');
    Cents *= 100;
    if (!Fraction.empty())
        Cents += (Fraction[0] - '0') * 10;
    if (Fraction.size() >= 2)
        Cents += Fraction[1] - '0';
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

std::optional<QDate> ParseDate(std::string_view S)
{
    if (S.size() != 10 || S[2] != '/' || S[5] != '/')
        return std::nullopt;
    if (!AllDigits(S.substr(0, 2)) || !AllDigits(S.substr(3, 2)) || !AllDigits(S.substr(6, 4)))
        return std::nullopt;
    const int Year = TwoDigits(S.substr(6, 2)) * 100 + TwoDigits(S.substr(8, 2));
    const QDate Date(Year, TwoDigits(S.substr(3, 2)), TwoDigits(S.substr(0, 2)));
    if (!Date.isValid() || Year < 1000)
        return std::nullopt;
    return Date;
}

std::string FormatDate(const QDate& Date)
{
    // By hand, the calendar asked once: this runs for every row of every table reply.
    int Year = 0;
    int Month = 0;
    int Day = 0;
    Date.getDate(&Year, &Month, &Day);
    if (!Date.isValid() || Year < 1 || Year > 9999)
        return Date.toString(QStringLiteral("dd/MM/yyyy")).toStdString();
    char Text[11];
    Text[0] = char('0' + Day / 10);
    Text[1] = char('0' + Day % 10);
    Text[2] = '/';
    Text[3] = char('0' + Month / 10);
    Text[4] = char('0' + Month % 10);
    Text[5] = '/';
    Text[6] = char('0' + Year / 1000);
    Text[7] = char('0' + Year / 100 % 10);
    Text[8] = char('0' + Year / 10 % 10);
    Text[9] = char('0' + Year % 10);
    return std::string(Text, 10);
}

std::string TableField(std::string_view S)
{
    std::string Out(S);
    for (char& C : Out)
        if (C == ';')
            C = ',';
    return Out;
}

TInvoiceStatus StatusOf(std::int64_t AmountCents, std::int64_t PaidCents)
{
    if (PaidCents > AmountCents)
        return TInvoiceStatus::Overpaid;
    if (PaidCents == AmountCents)
        return TInvoiceStatus::Paid;
    if (PaidCents > 0)
        return TInvoiceStatus::Partial;
    return TInvoiceStatus::Due;
}

const char* StatusText(TInvoiceStatus Status)
{
    switch (Status) {
    case TInvoiceStatus::Due: return "due";
    case TInvoiceStatus::Partial: return "partiel";
    case TInvoiceStatus::Paid: return "paye";
    case TInvoiceStatus::Overpaid: return "surpaye";
    }
    return "due";
}

} // namespace ServerFormat
