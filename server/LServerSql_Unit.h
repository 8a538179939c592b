#pragma once
// Every SQL text of the server's storage, for each engine it runs on: the numbered schema
// migrations and the statements the repository prepares once per connection. What differs
// between SQLite and PostgreSQL is written here and nowhere else. Every outside value goes
// through a bound parameter ('?').
#include <string>
#include <vector>

enum class TSqlEngine {
    SQLite,
    PostgreSQL
};

enum class TSqlStatement {
    IsEmpty,
    CustomerBalances,
    CustomerBalance,
    FindCustomer,
    FollowedInvoices,
    FindInvoice,
    FollowedInvoicesDueBetween,
    OutstandingInvoices,
    Payments,
    SetCustomerNote,
    FollowInvoice,
    UnfollowInvoice,
    IsFollowed,
    LedgerTotals,
    NextPaymentIndex,
    LastPaymentIndex,
    InsertPayment,
    DeletePayment,
    ImportCustomer,
    ImportInvoice,
    ImportFollowed,
    ImportPayment,
    ImportCounters,
    DumpCustomers,
    DumpInvoices,
    DumpFollowed,
    DumpPayments,
    DumpCounters,
    FindChangeKey,
    InsertChangeKey,
    InsertChangeKeyIfNew,
    PruneChangeKeys,
    BumpChangeCount,
    ChangeCount,
    Count
};

// One statement run on every new connection; when Expect is set, the first value it gives
// must read so (case aside) or the connection is not used.
struct TSqlSessionStep {
    std::string Statement;
    std::string Expect;
};

struct TSqlMigration {
    int Version = 0;                     // from 1, applied in order, each once
    std::vector<std::string> Statements; // run in one transaction
};

namespace ServerSql {

std::string Text(TSqlEngine Engine, TSqlStatement Statement);

// The migrations known to this server, in order.
const std::vector<TSqlMigration>& Migrations(TSqlEngine Engine);

// Statements run before the migrations, in the same transaction: the table of applied
// versions, and on PostgreSQL a lock that makes servers starting together migrate one
// after the other.
std::vector<std::string> MigrationPrologue(TSqlEngine Engine);

// Qt's driver for the engine.
const char* Driver(TSqlEngine Engine);

// What runs on each new connection, before anything else. File: a SQLite file rather than
// a database in memory. StatementTimeoutMs bounds each statement where the engine can.
std::vector<TSqlSessionStep> SessionSetup(TSqlEngine Engine, bool File, int StatementTimeoutMs);

// libpq's connection options (';'-separated keywords): how long a connection may take and
// how a dead peer is found out (TCP keepalives, and unacknowledged data for at most
// StatementTimeoutMs).
std::string ConnectOptions(int ConnectTimeoutS, int StatementTimeoutMs);

// Run after a bulk load.
std::vector<std::string> AfterBulkLoad(TSqlEngine Engine);

// Whether a native error code is a conflict with a concurrent change that a new try may get
// past.
bool IsConflict(TSqlEngine Engine, const std::string& NativeCode);
// Whether a native error code says that the connection is gone (the backend ended, the
// database shutting down), even before the driver has seen the connection close.
bool IsConnectionLoss(TSqlEngine Engine, const std::string& NativeCode);

} // namespace ServerSql
