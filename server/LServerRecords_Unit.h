#pragma once
// The records of the server's storage and what its reads and changes give back. Amounts are
// counts of cents; texts are UTF-8 bytes (notes are kept as the exact bytes received).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QDate>

#include "server/LServerFormat_Unit.h"

struct TCustomer {
    std::string Code;
    std::string Name;
    std::string City;
    std::string Country;
    std::string Note;
};

// A customer with the totals of its followed invoices.
struct TCustomerBalance {
    TCustomer Customer;
    int FollowedCount = 0;
    std::int64_t InvoicedCents = 0;
    std::int64_t PaidCents = 0;
    std::int64_t BalanceCents() const { return InvoicedCents - PaidCents; }
};

struct TInvoice {
    std::string Number;
    QDate Date;
    std::string CustomerCode;
    std::int64_t AmountCents = 0;
    int TermsDays = 30; // the invoice falls due this many days after its date
    QDate DueDate() const { return Date.addDays(TermsDays); }
};

// An invoice as the accounting side sees it.
struct TInvoiceStanding {
    TInvoice Invoice;
    std::string CustomerName;
    bool Followed = false;
    std::int64_t PaidCents = 0; // sum of its payments
    std::int64_t RemainingCents() const { return Invoice.AmountCents - PaidCents; }
    ServerFormat::TInvoiceStatus Status() const { return ServerFormat::StatusOf(Invoice.AmountCents, PaidCents); }
};

struct TPayment {
    std::string InvoiceNumber;
    int Index = 0; // per invoice, from 1, never reused
    QDate Date;
    std::int64_t AmountCents = 0;
    std::string Note;
};

// A whole set of records, as the demo generator makes it.
struct TDataSet {
    std::vector<TCustomer> Customers;
    std::vector<TInvoice> Invoices;
    std::vector<std::string> Followed; // invoice numbers
    std::vector<TPayment> Payments;
};

// A lookup's outcome. Failed (logged) means the database could not answer, which callers
// must never take for "not found".
template <class T> struct TLookup {
    bool Failed = false;
    std::optional<T> Row;
};

// What reads give for a list: nothing when the database failed (logged), never a list cut
// short.
template <class T> using TRows = std::optional<std::vector<T>>;

enum class TChangeResult {
    Applied,   // committed
    Unchanged, // nothing to do (already so, or nothing matched)
    Refused,   // the records it names do not allow it; nothing changed
    Failed     // the database failed; rolled back
};
