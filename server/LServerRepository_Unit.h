#pragma once
// The server's storage: customers, the management side's invoices, the set of invoices the
// accounting side follows, and the payments recorded against them, in one SQLite database
// reached through Qt Sql. Every change runs in its own transaction and is committed before
// the call returns. Amounts are counts of cents; texts are UTF-8 bytes (notes are kept as
// the exact bytes received). One repository owns one connection; use it from one thread.
#include <QDate>
#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/LServerFormat_Unit.h"

class QSqlQuery;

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
    ServerFormat::TInvoiceStatus Status() const
    {
        return ServerFormat::StatusOf(Invoice.AmountCents, PaidCents);
    }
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

enum class TChangeResult {
    Applied,   // committed
    Unchanged, // nothing to do (already so, or nothing matched)
    Refused,   // the records it names do not allow it; nothing changed
    Failed     // the database failed; rolled back
};

class TServerRepository final {
public:
    TServerRepository();
    ~TServerRepository();
    TServerRepository(const TServerRepository&) = delete;
    TServerRepository& operator=(const TServerRepository&) = delete;

    // Opens (creating when needed) the database file at Path, or an in-memory database for
    // ":memory:", and makes sure the schema exists. False (logged) when it cannot.
    bool Open(const QString& Path);
    void Close();
    bool IsOpen() const;
    bool IsEmpty();

    // Customers that follow at least one invoice, by code.
    std::vector<TCustomerBalance> CustomerBalances();
    // Nothing when the customer is unknown or follows no invoice.
    std::optional<TCustomerBalance> CustomerBalance(const std::string& Code);
    std::optional<TCustomer> FindCustomer(const std::string& Code);
    // Followed invoices of a customer, the latest first.
    std::vector<TInvoiceStanding> FollowedInvoices(const std::string& Code);
    std::optional<TInvoiceStanding> FindInvoice(const std::string& Number);
    // Payments of an invoice by index.
    std::vector<TPayment> Payments(const std::string& Number);
    // Followed invoices whose due date lies in [From, To], the earliest due first.
    std::vector<TInvoiceStanding> FollowedInvoicesDueBetween(const QDate& From, const QDate& To);

    TChangeResult SetCustomerNote(const std::string& Code, const std::string& Note);
    // Refused for an invoice unknown to the management side.
    TChangeResult FollowInvoice(const std::string& Number);
    TChangeResult UnfollowInvoice(const std::string& Number);
    // Refused unless the invoice is followed. NewIndex receives the payment's index.
    TChangeResult AddPayment(const std::string& Number, const QDate& Date, std::int64_t AmountCents,
                             const std::string& Note, int* NewIndex = nullptr);
    TChangeResult DeletePayment(const std::string& Number, int Index);

    // Adds a whole data set in one transaction (demo data, test fixtures).
    bool Import(const TDataSet& Data);

    // Every record as text, in a fixed order: tests and the fuzzer compare it before and
    // after a request to prove that nothing changed.
    std::string Dump();

private:
    QSqlQuery& Prepared(const char* Sql);
    bool Exec(QSqlQuery& Query, const char* What);
    bool ExecPlain(const QString& Sql);
    bool CreateSchema();
    bool Begin();
    TChangeResult Commit(const char* What);
    void Rollback();
    std::vector<TCustomerBalance> ReadBalances(QSqlQuery& Query);
    std::vector<TInvoiceStanding> ReadStandings(QSqlQuery& Query);

    QString fConnectionName;
    bool fOpen = false;
    std::map<std::string, std::unique_ptr<QSqlQuery>> fPrepared;
};
