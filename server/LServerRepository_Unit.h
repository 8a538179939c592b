#pragma once
// The server's storage: customers, the management side's invoices, the set of invoices the
// accounting side follows, and the payments recorded against them, read and changed over
// one TServerDatabase (a SQLite file, or a PostgreSQL database that several servers may
// share). Every change runs in its own transaction and is committed before the call
// returns; one that conflicts with a change of another server is tried again, never
// reported as done. Use it from one thread.
#include <cstdint>
#include <string>
#include <vector>

#include <QDate>
#include <QString>

#include "server/LServerDatabase_Unit.h"
#include "server/LServerRecords_Unit.h"

class QSqlQuery;

class TServerRepository final {
public:
    TServerRepository();
    ~TServerRepository();
    TServerRepository(const TServerRepository&) = delete;
    TServerRepository& operator=(const TServerRepository&) = delete;

    static constexpr int MaxAttempts = TServerDatabase::MaxAttempts;

    // See TServerDatabase::Open.
    bool Open(const QString& Target, const QString& Password = {}, const TDatabaseSettings& Settings = {});
    static bool IsPostgresTarget(const QString& Target) { return TServerDatabase::IsPostgresTarget(Target); }
    void Close();
    bool IsOpen() const { return fDb.IsOpen(); }
    bool IsEmpty();
    TServerDatabase& Database() { return fDb; }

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
    // Followed invoices with something left to pay, by customer code then date; their
    // CustomerName is left empty.
    TRows<TInvoiceStanding> OutstandingInvoices();

    TChangeResult SetCustomerNote(const std::string& Code, const std::string& Note);
    // Refused for an invoice unknown to the management side.
    TChangeResult FollowInvoice(const std::string& Number);
    TChangeResult UnfollowInvoice(const std::string& Number);
    // Refused unless the invoice is followed, and when it would take the ledger past
    // MaxLedgerCents. NewIndex receives the payment's index.
    TChangeResult AddPayment(const std::string& Number, const QDate& Date, std::int64_t AmountCents,
                             const std::string& Note, int* NewIndex = nullptr);
    TChangeResult DeletePayment(const std::string& Number, int Index);

    // The key of a change that carries one (see wire/lProtocol_Unit.h). While one is set
    // (SetChangeKey), every change looks the key up inside its own transaction first: when
    // it is there, nothing is applied and Replayed and Outcome give what was stored. A
    // change that commits something stores the key with its outcome ("OK", ";<index>" after
    // it for a payment) in the same transaction, so that the change and its key are
    // committed together or not at all. Outcomes of changes that committed nothing
    // (refused, already so) are stored by the caller with RecordChangeKey.
    struct TChangeKey {
        std::string Key;
        std::int64_t Now = 0; // seconds since 1970
        bool Stored = false;  // the key is in the database with Outcome
        bool Replayed = false;
        std::string Outcome;
    };
    void SetChangeKey(TChangeKey* Key) { fKey = Key; }
    // The outcome stored under Key; no row when it is unknown.
    TLookup<std::string> FindChangeKey(const std::string& Key);
    // Stores Outcome under Key unless the key is there already; gives the outcome stored,
    // the first one.
    TLookup<std::string> RecordChangeKey(const std::string& Key, const std::string& Outcome, std::int64_t Now);
    // Drops the keys recorded before Before (seconds since 1970), the oldest first, at most
    // Limit of them: how many went, or -1 when the database failed.
    int PruneChangeKeys(std::int64_t Before, int Limit);

    // Changes committed to the database by every server sharing it: every change bumps it in
    // its own transaction. No row when the database could not say.
    TLookup<std::int64_t> ChangeCount();
    // The count the last change applied through this object committed (0 before any).
    std::int64_t LastChangeCount() const { return fLastChangeCount; }

    // Adds a whole data set in one transaction (demo data, test fixtures).
    bool Import(const TDataSet& Data);

    TSqlEngine Engine() const { return fDb.Engine(); }
    // Migration versions applied to the database, in order.
    std::vector<int> AppliedMigrations() { return fDb.AppliedMigrations(); }

    // Every record as text, in a fixed order: tests and the fuzzer compare it before and
    // after a request to prove that nothing changed.
    std::string Dump();

private:
    // The shape of most changes: one statement with its values; when it touches no row the
    // change is NoRow, else it is committed.
    TChangeResult OneStatementChange(const char* What, TSqlStatement Statement, const std::vector<QVariant>& Values,
                                     TChangeResult NoRow);
    TChangeResult TryAddPayment(const std::string& Number, const QDate& Date, std::int64_t AmountCents,
                                const std::string& Note, int* NewIndex);
    // Inside a change's transaction: true when the change's key is already stored (the
    // change is then not applied); Failed set when the database could not say.
    bool KeyAlreadyStored(bool* Failed);
    // Ends a change that applied something: stores its key (when it has one) with "OK" and
    // Detail, then commits.
    TChangeResult CommitChange(TSqlTransaction& Transaction, const char* What, const std::string& Detail = {});
    TRows<TCustomerBalance> ReadBalances(QSqlQuery& Query, const char* What);
    TRows<TInvoiceStanding> ReadStandings(QSqlQuery& Query, const char* What);
    // Followed invoices as (number, date, [customer,] amount, terms, paid): the customer's
    // column is left out when the query is for one customer, given as Code.
    TRows<TInvoiceStanding> ReadFollowed(QSqlQuery& Query, const char* What, const std::string* Code);

    // Inside a change's transaction: bumps the change count and reads what it became.
    bool BumpChangeCount(const char* What, std::int64_t* Count);

    TServerDatabase fDb;
    TChangeKey* fKey = nullptr;
    std::int64_t fLastChangeCount = 0;
};
