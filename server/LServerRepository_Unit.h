#pragma once
// The server's storage: customers, the management side's invoices, the set of invoices the
// accounting side follows, and the payments recorded against them, in a SQLite file (the
// default) or a PostgreSQL database that several servers may share, reached through Qt Sql.
// Every change runs in its own transaction and is committed before the call returns; one
// that conflicts with a change of another server is tried again, never reported as done.
// Amounts are counts of cents; texts are UTF-8 bytes (notes are kept as the exact bytes
// received). One repository owns one connection; use it from one thread.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QDate>
#include <QString>

#include "server/LServerFormat_Unit.h"
#include "server/LServerSql_Unit.h"

class QSqlDatabase;
class QSqlError;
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

class TServerRepository final {
public:
    TServerRepository();
    ~TServerRepository();
    TServerRepository(const TServerRepository&) = delete;
    TServerRepository& operator=(const TServerRepository&) = delete;

    // Tries of a change that conflicts with another server's change before it fails.
    static constexpr int MaxAttempts = 8;

    // Target is a SQLite file (created when needed), ":memory:", or a PostgreSQL database as
    // postgresql://user@host:port/dbname, with its Password (empty: the driver's own
    // defaults, PGPASSWORD or ~/.pgpass). Applies the schema migrations this database lacks.
    // False (logged) when it cannot.
    bool Open(const QString& Target, const QString& Password = {});
    // Whether Target names a PostgreSQL database.
    static bool IsPostgresTarget(const QString& Target);
    void Close();
    bool IsOpen() const;
    bool IsEmpty();

    // Sum of the absolute amounts of every invoice and every payment, in cents, that a
    // change may not take past: every total the server computes (per invoice, customer,
    // area or the whole ledger, and their differences) then fits in 64 bits, with room for
    // payments recorded at the same time by other processes between check and commit.
    static constexpr std::int64_t MaxLedgerCents = 4'000'000'000'000'000'000;

    // Customers that follow at least one invoice, by code.
    TRows<TCustomerBalance> CustomerBalances();
    // No row when the customer is unknown or follows no invoice.
    TLookup<TCustomerBalance> CustomerBalance(const std::string& Code);
    TLookup<TCustomer> FindCustomer(const std::string& Code);
    // Followed invoices of a customer, the latest first; their CustomerName is left empty
    // (the caller knows the customer).
    TRows<TInvoiceStanding> FollowedInvoices(const std::string& Code);
    TLookup<TInvoiceStanding> FindInvoice(const std::string& Number);
    // Payments of an invoice by index.
    TRows<TPayment> Payments(const std::string& Number);
    // Followed invoices whose due date lies in [From, To], the earliest due first.
    TRows<TInvoiceStanding> FollowedInvoicesDueBetween(const QDate& From, const QDate& To);

    TChangeResult SetCustomerNote(const std::string& Code, const std::string& Note);
    // Refused for an invoice unknown to the management side.
    TChangeResult FollowInvoice(const std::string& Number);
    TChangeResult UnfollowInvoice(const std::string& Number);
    // Refused unless the invoice is followed, and when it would take the ledger past
    // MaxLedgerCents. NewIndex receives the payment's index.
    TChangeResult AddPayment(const std::string& Number, const QDate& Date, std::int64_t AmountCents,
                             const std::string& Note, int* NewIndex = nullptr);
    TChangeResult DeletePayment(const std::string& Number, int Index);

    // Adds a whole data set in one transaction (demo data, test fixtures).
    bool Import(const TDataSet& Data);

    TSqlEngine Engine() const { return fEngine; }
    // Migration versions applied to the database, in order.
    std::vector<int> AppliedMigrations();

    // Every record as text, in a fixed order: tests and the fuzzer compare it before and
    // after a request to prove that nothing changed.
    std::string Dump();

private:
    QSqlDatabase Database() const;
    QSqlQuery& Prepared(TSqlStatement Statement);
    bool Exec(QSqlQuery& Query, const char* What);
    bool ExecPlain(const std::string& Sql);
    bool OpenSQLite(const QString& Path);
    bool OpenPostgres(const QString& Url, const QString& Password);
    bool Migrate();
    // Whether Error is a conflict with a concurrent change that a new try may get past.
    bool IsConflict(const QSqlError& Error) const;
    void NoteError(const QSqlError& Error);
    TChangeResult Committed(class TSqlTransaction& Transaction, const char* What);
    template <class F> TChangeResult Retrying(const char* What, F&& Change);
    TChangeResult TryAddPayment(const std::string& Number, const QDate& Date, std::int64_t AmountCents,
                                const std::string& Note, int* NewIndex);
    TRows<TCustomerBalance> ReadBalances(QSqlQuery& Query, const char* What);
    TRows<TInvoiceStanding> ReadStandings(QSqlQuery& Query, const char* What);
    bool ReadEnded(QSqlQuery& Query, const char* What);

    QString fConnectionName;
    bool fOpen = false;
    TSqlEngine fEngine = TSqlEngine::SQLite;
    bool fConflict = false; // the last failure was a conflict with another change
    std::array<std::unique_ptr<QSqlQuery>, std::size_t(TSqlStatement::Count)> fPrepared;
};
