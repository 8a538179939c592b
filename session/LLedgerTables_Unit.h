#pragma once
// TLedgerTables: what the accounting server's reads last said, typed, for every window at
// once: the customers with what each owes, a customer's followed invoices, an invoice's
// payments, what remains due on an invoice, whose an invoice is, and the aging where the
// server speaks it. Every reply updates the tables in place (a whole table replaces the
// rows it answers for; an update replaces, adds or removes one row), so that a figure read
// through them is the same in every window. No Qt; texts are UTF-8 bytes as the server sent
// them, amounts also as signed counts of cents where they read as amounts.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "session/LDashboardFigures_Unit.h"
#include "wire/lRecords_Unit.h"

struct TCustomerRecord {
    std::string Code;
    std::string Name;
    std::string Balance; // "Total Du" as sent
    std::string City;
    std::string Country;
    // What the customer owes (below zero: in credit); nothing when Balance is not an amount.
    std::optional<std::int64_t> BalanceCents;
};

// What the server says of an invoice (INFOCOMPTAFACTURE).
struct TInvoiceInfo {
    bool Followed = false;
    std::string Customer;
    std::string Date; // jj/mm/aaaa
};

class TLedgerTables final {
public:
    // GRILLECLIENTS: the whole table.
    void CustomersRead(std::string_view Payload);
    // UPDATEGRILLECLIENTS: one row ("code;del" removes it). Returns the code.
    std::string CustomerUpdated(std::string_view Payload);
    // GRILLEFACTURES of Customer (the whole list of its followed invoices).
    void InvoicesRead(const std::string& Customer, std::string_view Payload);
    // UPDATEGRILLEFACTURES: one invoice row ("customer;number;del" removes it). Returns the customer.
    std::string InvoiceUpdated(std::string_view Payload);
    // GRILLEPAIEMENTS of Invoice.
    void PaymentsRead(const std::string& Invoice, std::string_view Payload);
    // PAVEPAIEMENTS: "invoice;remaining".
    void RemainingRead(std::string_view Payload);
    // INFOCOMPTAFACTURE of Invoice.
    void InvoiceInfoRead(const std::string& Invoice, std::string_view Payload);
    // ANTERIORITE; false (and nothing kept) when malformed.
    bool AgingRead(std::string_view Payload);
    // A server that no longer speaks the aging read: its old figures go.
    void ForgetAging() { fAging.reset(); }

    bool CustomersLoaded() const { return fCustomersLoaded; }
    // In the order the server listed them, updates appended.
    const std::vector<TCustomerRecord>& Customers() const { return fCustomers; }
    const TCustomerRecord* Customer(const std::string& Code) const;
    // Nothing until the customer's invoice table has been read.
    const std::vector<Wire::TInvoiceRow>* InvoicesOf(const std::string& Code) const;
    const std::vector<Wire::TPaymentRow>* PaymentsOf(const std::string& Invoice) const;
    std::optional<std::int64_t> Remaining(const std::string& Invoice) const;
    std::optional<TInvoiceInfo> InvoiceInfo(const std::string& Invoice) const;
    // The customer an invoice belongs to, from any table read; empty when unknown.
    std::string CustomerOfInvoice(const std::string& Invoice) const;
    const std::optional<std::vector<Dashboard::TAgingRow>>& Aging() const { return fAging; }

    // True when the payments of Invoice read last list one with that date, amount and note.
    bool PaymentListed(const std::string& Invoice, const std::string& Date, std::int64_t Cents,
                       const std::string& Note) const;

private:
    void IndexCustomers();

    std::vector<TCustomerRecord> fCustomers;
    std::unordered_map<std::string, std::size_t> fCustomerIndex;
    bool fCustomersLoaded = false;
    std::map<std::string, std::vector<Wire::TInvoiceRow>> fInvoices;
    std::map<std::string, std::vector<Wire::TPaymentRow>> fPayments;
    std::map<std::string, std::int64_t> fRemaining;
    std::map<std::string, TInvoiceInfo> fInvoiceInfo;
    std::optional<std::vector<Dashboard::TAgingRow>> fAging;
};
