#pragma once
// The figures of the "Tableau de bord" window, worked out from the tables the main window
// already holds, without Qt: what the customers owe in all, by country and by city, who is
// in credit, the largest debtors, and the aging of what remains due (from the server's
// ANTERIORITE read, or, from a server without it, from one customer's invoice table).
// Amounts are signed counts of cents; texts are UTF-8 bytes as the server sent them.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wire/lValues_Unit.h"

namespace Dashboard {

// One row of the customer table ("Client", "Societe", "Total Du", "Ville", "Pays").
struct TCustomerRow {
    std::string Code;
    std::string Name;
    std::string City;
    std::string Country;
    std::int64_t BalanceCents = 0; // what the customer owes; below zero it is in credit
};

struct TAreaTotal {
    std::string Label; // the country, or the city ("CITY (COUNTRY)" when two countries share its name)
    std::int64_t OwedCents = 0;
    int Customers = 0;
};

struct TFigures {
    int Customers = 0;
    std::int64_t OwedCents = 0;   // sum of the balances above zero
    int InCredit = 0;             // customers whose balance is below zero
    std::int64_t CreditCents = 0; // sum of those balances (below zero)
    // What is owed (balances above zero) per country and per city, the largest first.
    std::vector<TAreaTotal> ByCountry;
    std::vector<TAreaTotal> ByCity;
    // The customers that owe the most, the largest first (ties by code).
    std::vector<TCustomerRow> TopDebtors;
    // Rows whose amount could not be read, left out of every figure.
    int Unreadable = 0;
};

constexpr std::size_t kTopDebtors = 20;

// Reads the customer table's five cells of one row; nothing when the amount is not one.
std::optional<TCustomerRow> CustomerRow(std::string Code, std::string Name, std::string_view Balance, std::string City,
                                        std::string Country);

// A customer as the figures read it, its texts in a table that outlives the call (the
// figures are worked out without copying the table).
struct TCustomerView {
    std::string_view Code;
    std::string_view Name;
    std::string_view City;
    std::string_view Country;
    std::int64_t BalanceCents = 0;
};

TFigures ComputeFigures(const std::vector<TCustomerView>& Rows, std::size_t TopCount = kTopDebtors);
TFigures ComputeFigures(const std::vector<TCustomerRow>& Rows, std::size_t TopCount = kTopDebtors);

// What remains due by days past the due date: not yet due, 1-30, 31-60, 61-90, over 90.
constexpr std::size_t kBuckets = 5;
using TBuckets = std::array<std::int64_t, kBuckets>;

struct TAgingRow {
    std::string Code;
    TBuckets Buckets{};
    std::int64_t Total() const;
    // Something is past its due date.
    bool Late() const;
};

// The ANTERIORITE reply (six fields per customer); nothing when it is malformed.
std::optional<std::vector<TAgingRow>> ParseAgingTable(std::string_view Payload);

// One row of the invoice table ("Date", "Montant TTC", "Status").
struct TInvoiceRow {
    std::string Date;
    std::string Amount;
    std::string Status;
};

// The aging of one customer from its invoice table alone, for a server without the read.
// The table gives no due date nor what remains of a partly paid invoice: invoices are taken
// as due KnownTermsDays after their date; a "due" invoice owes its amount, a paid or
// overpaid one nothing; what the partly paid ones owe together is the customer's balance
// less its "due" invoices, shared among them in proportion to their amounts (exact with one
// such invoice and none overpaid; Estimated says when it is not).
constexpr int kAssumedTermsDays = 30;
struct TLocalAging {
    TAgingRow Row;
    bool Estimated = false;
    int Unreadable = 0; // invoice rows whose date or amount could not be read
};
TLocalAging AgingFromInvoices(const std::string& Code, const std::vector<TInvoiceRow>& Invoices,
                              std::int64_t BalanceCents, const Wire::TDate& Today);

// Days from From to To (negative when To comes first).
int DaysBetween(const Wire::TDate& From, const Wire::TDate& To);

} // namespace Dashboard
