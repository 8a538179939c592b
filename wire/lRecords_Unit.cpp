/*
 * Converts between ';'-separated payloads and the invoice and payment rows they carry, and settles
 * the comparisons that depend on that text form. Records cuts a flat payload into groups of fixed
 * width, from which the row readers build structures owning their strings; RowText and
 * PaymentPayload go the other way. Lists matches a payment request against a row read back,
 * allowing for what the table form does to amounts and notes. The statement key functions map a
 * country and town to a statement and test membership.
 */
#include "wire/lRecords_Unit.h"

#include <algorithm>
#include <array>

#include "wire/lValues_Unit.h"

namespace Wire {

namespace {

constexpr std::string_view kCameroon = "CAMEROUN";
// The towns of Cameroon with a statement of their own; the others share one.
constexpr std::array<std::string_view, 2> kOwnStatementTowns = {"DOUALA", "YAOUNDE"};
constexpr std::string_view kElsewhereInCameroon = "EXTERIEUR";

constexpr std::array<std::string_view, 4> kStatusWords = {"due", "partiel", "paye", "surpaye"};

// Fields must not be empty, since the last ';' is removed unconditionally. Empty fields keep their
// place: "a", "", "b" gives "a;;b".
std::string Joined(std::initializer_list<std::string_view> Fields)
{
    std::string Out;
    for (std::string_view Field : Fields) {
        Out += Field;
        Out += ';';
    }
    Out.pop_back();
    return Out;
}

} // namespace

// The enumerator's value is the index, so the order of kStatusWords must follow TInvoiceStatus;
// StatusOfWord relies on the same order.
std::string_view StatusWord(TInvoiceStatus Status) { return kStatusWords[static_cast<size_t>(Status)]; }

std::optional<TInvoiceStatus> StatusOfWord(std::string_view Word)
{
    for (size_t I = 0; I < kStatusWords.size(); ++I)
        if (kStatusWords[I] == Word)
            return static_cast<TInvoiceStatus>(I);
    return std::nullopt;
}

// Equality is tested before the sign of the payment, so an invoice of 0 with nothing paid is Paid,
// not Due. With 10000 due, 4000 paid is Partial and 10001 is Overpaid.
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

// A ';' inside a text would shift the fields after it in a flat table, so it becomes a comma. The
// change cannot be undone.
std::string TableField(std::string_view Text)
{
    std::string Out(Text);
    for (char& C : Out)
        if (C == ';')
            C = ',';
    return Out;
}

std::vector<std::vector<std::string_view>> Records(std::string_view Payload, size_t Width)
{
    std::vector<std::vector<std::string_view>> Out;
    if (Payload.empty() || Width == 0)
        return Out;
    const std::vector<std::string_view> Fields = SplitFields(Payload);
    // Only full records are kept: 12 fields at width 5 give two records, and the last two fields
    // are dropped.
    for (size_t I = 0; I + Width <= Fields.size(); I += Width)
        Out.emplace_back(Fields.begin() + static_cast<std::ptrdiff_t>(I),
                         Fields.begin() + static_cast<std::ptrdiff_t>(I + Width));
    return Out;
}

// An empty Table means no record yet, hence no leading ';' that would read as an empty first
// field.
void AppendRecord(std::string& Table, std::string_view Record)
{
    if (!Table.empty())
        Table += ';';
    Table += Record;
}

std::string RowText(const TInvoiceRow& Row)
{
    return Joined({Row.Customer, Row.Number, Row.Date, Row.Amount, Row.Status});
}

std::vector<TInvoiceRow> InvoiceRows(std::string_view Payload)
{
    std::vector<TInvoiceRow> Out;
    for (const auto& F : Records(Payload, kInvoiceRowFields))
        Out.push_back({std::string(F[0]), std::string(F[1]), std::string(F[2]), std::string(F[3]), std::string(F[4])});
    return Out;
}

std::string RowText(const TPaymentRow& Row) { return Joined({Row.Invoice, Row.Index, Row.Date, Row.Amount, Row.Note}); }

std::vector<TPaymentRow> PaymentRows(std::string_view Payload)
{
    std::vector<TPaymentRow> Out;
    for (const auto& F : Records(Payload, kPaymentRowFields))
        Out.push_back({std::string(F[0]), std::string(F[1]), std::string(F[2]), std::string(F[3]), std::string(F[4])});
    return Out;
}

std::string PaymentPayload(const TPaymentRequest& Payment)
{
    return Joined({Payment.Invoice, Payment.Date, Payment.Amount, Payment.Note});
}

TPaymentRequest PaymentOf(std::string_view Payload)
{
    TPaymentRequest Out;
    Out.Invoice = FieldOf(Payload, 1);
    Out.Date = FieldOf(Payload, 2);
    Out.Amount = FieldOf(Payload, 3);
    // The note is the remainder after the third ';', not a fourth field, so a note holding ';'
    // survives. Complete tells an empty note from a payload cut short before it.
    const std::optional<std::string_view> Note = AfterNthSeparator(Payload, 3);
    Out.Note = Note.value_or(std::string_view());
    Out.Complete = Note.has_value();
    return Out;
}

bool SameAmount(std::string_view A, std::string_view B)
{
    const std::optional<std::int64_t> X = CentsOfExact(A);
    const std::optional<std::int64_t> Y = CentsOfExact(B);
    // Amounts are compared in cents when both parse, so two spellings of one value match;
    // otherwise the texts must be identical.
    return X && Y ? *X == *Y : A == B;
}

// The request's note goes through TableField first, because "a;b" can only be listed as "a,b". The
// row's index plays no part, so two identical payments both match.
bool Lists(const TPaymentRow& Row, const TPaymentRequest& Payment)
{
    return Row.Invoice == Payment.Invoice && Row.Date == Payment.Date && SameAmount(Row.Amount, Payment.Amount) &&
           Row.Note == TableField(Payment.Note);
}

// CAMEROUN with DOUALA gives "CAMEROUN-DOUALA", any other town there "CAMEROUN-EXTERIEUR";
// elsewhere the country alone is the key. Comparisons are exact, including case.
std::string StatementKey(std::string_view Country, std::string_view City)
{
    if (Country != kCameroon)
        return std::string(Country);
    for (std::string_view Town : kOwnStatementTowns)
        if (City == Town)
            return std::string(kCameroon) + '-' + std::string(City);
    return std::string(kCameroon) + '-' + std::string(kElsewhereInCameroon);
}

bool MatchesStatementKey(std::string_view Key, std::string_view Country, std::string_view City)
{
    if (Key.starts_with(std::string(kCameroon) + '-')) {
        const std::string_view Tail = Key.substr(kCameroon.size() + 1);
        const bool CameroonKey =
            Tail == kElsewhereInCameroon ||
            std::find(kOwnStatementTowns.begin(), kOwnStatementTowns.end(), Tail) != kOwnStatementTowns.end();
        if (CameroonKey)
            return Country == kCameroon && StatementKey(Country, City) == Key;
    }
    // Also taken by a bare "CAMEROUN", which matches the country whatever the town, and by a key
    // with an unknown suffix, which is compared as a country name.
    return Country == Key;
}

} // namespace Wire
