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
    Count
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

} // namespace ServerSql
