/*
 * Turns customer balances and invoice rows into totals in whole cents for a dashboard. CustomerRow
 * lets a row through only when its balance reads as an amount. Both ComputeFigures overloads end
 * in the one that takes views, which goes over the rows once to build totals per country and per
 * city and a list of debtors, then puts them in order. An aging row comes either from
 * ParseAgingTable or from AgingFromInvoices, with the same five buckets. The functions keep no
 * state between calls, and their results own their text.
 */
#include "session/LDashboardFigures_Unit.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <unordered_map>
#include <utility>

#include "wire/lRecords_Unit.h"

namespace Dashboard {

namespace {

std::chrono::sys_days Days(const Wire::TDate& Date)
{
    return std::chrono::year_month_day{std::chrono::year{Date.Year}, std::chrono::month{unsigned(Date.Month)},
                                       std::chrono::day{unsigned(Date.Day)}};
}

// The upper bound of a bucket belongs to it: 30 days late gives bucket 1, 31 gives bucket 2, and
// 91 or more gives bucket 4. Zero or a negative count is not yet due.
std::size_t BucketOf(int DaysLate)
{
    return DaysLate <= 0 ? 0 : DaysLate <= 30 ? 1 : DaysLate <= 60 ? 2 : DaysLate <= 90 ? 3 : 4;
}

struct TPairHash {
    std::size_t operator()(const std::pair<std::string_view, std::string_view>& P) const
    {
        // Shifting the first hash into the mix makes the order of the pair count. A plain XOR
        // would give 0 for each city that bears its country's name, and all of those would
        // collide.
        const std::size_t A = std::hash<std::string_view>()(P.first);
        return A ^ (std::hash<std::string_view>()(P.second) + 0x9e3779b97f4a7c15ULL + (A << 6) + (A >> 2));
    }
};

// Equal amounts fall back on the label, so the order does not depend on how the hash maps happen
// to iterate.
bool Larger(const TAreaTotal& A, const TAreaTotal& B)
{
    return A.OwedCents != B.OwedCents ? A.OwedCents > B.OwedCents : A.Label < B.Label;
}

} // namespace

// Counts through calendar days, so month lengths and leap years are taken into account: 28/02/2024
// to 01/03/2024 gives 2.
int DaysBetween(const Wire::TDate& From, const Wire::TDate& To)
{
    return static_cast<int>((Days(To) - Days(From)).count());
}

std::optional<TCustomerRow> CustomerRow(std::string Code, std::string Name, std::string_view Balance, std::string City,
                                        std::string Country)
{
    const std::optional<std::int64_t> Cents = Wire::CentsOfExact(Balance);
    if (!Cents)
        return std::nullopt;
    return TCustomerRow{std::move(Code), std::move(Name), std::move(City), std::move(Country), *Cents};
}

TFigures ComputeFigures(const std::vector<TCustomerView>& Rows, std::size_t TopCount)
{
    TFigures F;
    // Keyed by views into the rows: a look-up per row, no text copied until the labels.
    std::unordered_map<std::string_view, TAreaTotal> Countries;
    // City, then country: the same town name in two countries stays two towns.
    std::unordered_map<std::pair<std::string_view, std::string_view>, TAreaTotal, TPairHash> Cities;
    // These point into Rows, which must stay unchanged until the top debtors have been copied out
    // below.
    std::vector<const TCustomerView*> Debtors;
    for (const TCustomerView& Row : Rows) {
        ++F.Customers;
        if (Row.BalanceCents < 0) {
            ++F.InCredit;
            F.CreditCents += Row.BalanceCents;
        }
        // A credit counts as nothing owed, so it never lowers the total of its area: balances of
        // 500 and -200 in one city give 500 owed by 2 customers.
        const std::int64_t Owed = std::max<std::int64_t>(Row.BalanceCents, 0);
        F.OwedCents += Owed;
        TAreaTotal& Country = Countries[Row.Country];
        Country.OwedCents += Owed;
        ++Country.Customers;
        TAreaTotal& City = Cities[{Row.City, Row.Country}];
        City.OwedCents += Owed;
        ++City.Customers;
        if (Owed > 0)
            Debtors.push_back(&Row);
    }
    F.ByCountry.reserve(Countries.size());
    for (auto& [Name, Total] : Countries) {
        Total.Label = std::string(Name);
        F.ByCountry.push_back(std::move(Total));
    }
    // The keys of Cities are distinct pairs, so this counts the countries that share a city name,
    // not the customers living there. It must be complete before the first label is written.
    std::unordered_map<std::string_view, int> CityNames;
    for (const auto& Entry : Cities)
        ++CityNames[Entry.first.first];
    F.ByCity.reserve(Cities.size());
    for (auto& [Key, Total] : Cities) {
        Total.Label = CityNames[Key.first] > 1 ? std::string(Key.first) + " (" + std::string(Key.second) + ")"
                                               : std::string(Key.first);
        F.ByCity.push_back(std::move(Total));
    }
    std::sort(F.ByCountry.begin(), F.ByCountry.end(), Larger);
    std::sort(F.ByCity.begin(), F.ByCity.end(), Larger);

    // Only the first TopCount are put in order.
    const std::size_t Top = std::min(TopCount, Debtors.size());
    std::partial_sort(Debtors.begin(), Debtors.begin() + std::ptrdiff_t(Top), Debtors.end(),
                      [](const TCustomerView* A, const TCustomerView* B) {
                          return A->BalanceCents != B->BalanceCents ? A->BalanceCents > B->BalanceCents
                                                                    : A->Code < B->Code;
                      });
    F.TopDebtors.reserve(Top);
    for (std::size_t I = 0; I < Top; ++I) {
        const TCustomerView& D = *Debtors[I];
        F.TopDebtors.push_back(TCustomerRow{std::string(D.Code), std::string(D.Name), std::string(D.City),
                                            std::string(D.Country), D.BalanceCents});
    }
    return F;
}

// The views borrow the text of Rows, which outlives the call; the figures returned hold their own
// copies.
TFigures ComputeFigures(const std::vector<TCustomerRow>& Rows, std::size_t TopCount)
{
    std::vector<TCustomerView> Views;
    Views.reserve(Rows.size());
    for (const TCustomerRow& Row : Rows)
        Views.push_back({Row.Code, Row.Name, Row.City, Row.Country, Row.BalanceCents});
    return ComputeFigures(Views, TopCount);
}

// The sum is signed, so a bucket below zero lowers it.
std::int64_t TAgingRow::Total() const
{
    std::int64_t Sum = 0;
    for (const std::int64_t Cents : Buckets)
        Sum += Cents;
    return Sum;
}

// Skips bucket 0, which is not yet due. A bucket below zero does not make the customer late.
bool TAgingRow::Late() const
{
    return std::any_of(Buckets.begin() + 1, Buckets.end(), [](std::int64_t Cents) { return Cents > 0; });
}

// An empty payload is a valid table without rows, unlike nullopt. One bad record, with an empty
// code or an amount that does not read, rejects the whole table, so a caller never sees part of
// it.
std::optional<std::vector<TAgingRow>> ParseAgingTable(std::string_view Payload)
{
    std::vector<TAgingRow> Rows;
    if (Payload.empty())
        return Rows;
    const std::vector<std::string_view> Fields = Wire::SplitFields(Payload);
    constexpr std::size_t kFields = 1 + kBuckets;
    // Each record takes a code and five amounts, so 12 fields make two customers and 13 are
    // refused.
    if (Fields.size() % kFields != 0)
        return std::nullopt;
    Rows.reserve(Fields.size() / kFields);
    for (std::size_t I = 0; I < Fields.size(); I += kFields) {
        TAgingRow Row;
        Row.Code = std::string(Fields[I]);
        if (Row.Code.empty())
            return std::nullopt;
        for (std::size_t B = 0; B < kBuckets; ++B) {
            const std::optional<std::int64_t> Cents = Wire::CentsOfExact(Fields[I + 1 + B]);
            if (!Cents)
                return std::nullopt;
            Row.Buckets[B] = *Cents;
        }
        Rows.push_back(std::move(Row));
    }
    return Rows;
}

TLocalAging AgingFromInvoices(const std::string& Code, const std::vector<TInvoiceRow>& Invoices,
                              std::int64_t BalanceCents, const Wire::TDate& Today)
{
    TLocalAging Out;
    Out.Row.Code = Code;
    struct TPartial {
        Wire::TDate Date;
        std::int64_t Amount;
        std::size_t Bucket;
    };
    std::vector<TPartial> Partials;
    std::int64_t DueAmounts = 0;
    bool Overpaid = false;
    for (const TInvoiceRow& Invoice : Invoices) {
        const std::optional<Wire::TDate> Date = Wire::ParseDate(Invoice.Date);
        const std::optional<std::int64_t> Amount = Wire::CentsOfExact(Invoice.Amount);
        if (!Date || !Amount) {
            ++Out.Unreadable;
            continue;
        }
        // An invoice dated 1 January and seen on 15 February is 45 days old, so 15 days late after
        // the 30 assumed: bucket 1.
        const std::size_t Bucket = BucketOf(DaysBetween(*Date, Today) - kAssumedTermsDays);
        const std::optional<Wire::TInvoiceStatus> Status = Wire::StatusOfWord(Invoice.Status);
        if (Status == Wire::TInvoiceStatus::Due) {
            Out.Row.Buckets[Bucket] += *Amount;
            DueAmounts += *Amount;
        } else if (Status == Wire::TInvoiceStatus::Partial) {
            // A partly paid invoice has to wait, since its share depends on the sum of all the due
            // ones and of all the partial ones.
            Partials.push_back({*Date, *Amount, Bucket});
        } else if (Status == Wire::TInvoiceStatus::Overpaid) {
            Overpaid = true;
        }
    }
    // What the partly paid invoices still owe together, shared in proportion to their amounts
    // (the last one taking what rounding leaves), oldest first.
    const std::int64_t Left = std::max<std::int64_t>(BalanceCents - DueAmounts, 0);
    std::int64_t PartialAmounts = 0;
    for (const TPartial& Partial : Partials)
        PartialAmounts += Partial.Amount;
    std::sort(Partials.begin(), Partials.end(),
              [](const TPartial& A, const TPartial& B) { return DaysBetween(A.Date, B.Date) > 0; });
    std::int64_t Given = 0;
    for (std::size_t I = 0; I < Partials.size(); ++I) {
        const TPartial& Partial = Partials[I];
        // The product is taken in floating point because cents times cents could overflow 64 bits,
        // and the cast drops the fraction. With 1000 left over three invoices of 1000 each, the
        // parts are 333, 333 and 334. A sum of zero or less takes the first branch, which avoids
        // dividing by it.
        std::int64_t Part =
            I + 1 == Partials.size() || PartialAmounts <= 0
                ? Left - Given
                : static_cast<std::int64_t>(static_cast<long double>(Left) * Partial.Amount / PartialAmounts);
        // No invoice can owe less than nothing or more than its own amount, whatever the balance
        // says.
        Part = std::clamp<std::int64_t>(Part, 0, std::max<std::int64_t>(Partial.Amount, 0));
        Out.Row.Buckets[Partial.Bucket] += Part;
        Given += Part;
    }
    Out.Estimated = Partials.size() > 1 || (!Partials.empty() && Overpaid);
    return Out;
}

} // namespace Dashboard
