#include "server/LServerSql_Unit.h"

namespace ServerSql {

namespace {

bool IsPg(TSqlEngine Engine) { return Engine == TSqlEngine::PostgreSQL; }

// Totals per customer over its followed invoices, from the summary the triggers keep on
// each invoice (Followed, PaidCents): the invoices are summed by customer in one pass over
// their covering index, then each total meets its customer, instead of a sum of payments
// per invoice. Sums are cast back to 64-bit integers: PostgreSQL would widen them to
// numeric, and a sum that does not fit must fail, not round.
std::string BalancesSelect(const char* InvoiceFilter)
{
    return std::string("SELECT c.Code, c.Name, c.City, c.Country, t.Followed, t.Invoiced, t.Paid FROM"
                       " (SELECT i.CustomerCode, COUNT(*) AS Followed, CAST(SUM(i.AmountCents) AS BIGINT) AS Invoiced,"
                       " CAST(SUM(i.PaidCents) AS BIGINT) AS Paid FROM Invoices i WHERE i.Followed = 1") +
           InvoiceFilter + " GROUP BY i.CustomerCode) t JOIN Customers c ON c.Code = t.CustomerCode";
}

const char* const StandingSelect =
    "SELECT i.Number, i.InvoiceDate, i.CustomerCode, i.AmountCents, i.TermsDays, c.Name,"
    " f.Number IS NOT NULL,"
    " (SELECT CAST(COALESCE(SUM(p.AmountCents), 0) AS BIGINT) FROM Payments p WHERE p.InvoiceNumber = i.Number)"
    " FROM Invoices i JOIN Customers c ON c.Code = i.CustomerCode"
    " LEFT JOIN FollowedInvoices f ON f.Number = i.Number ";

// The due date of invoice i, and a bound parameter compared with it.
std::string DueDate(TSqlEngine Engine)
{
    return IsPg(Engine) ? "(CAST(i.InvoiceDate AS DATE) + i.TermsDays)"
                        : "date(i.InvoiceDate, '+' || i.TermsDays || ' days')";
}
std::string DateParameter(TSqlEngine Engine) { return IsPg(Engine) ? "CAST(? AS DATE)" : "?"; }

std::string Hex(TSqlEngine Engine, const char* Column)
{
    return IsPg(Engine) ? std::string("upper(encode(") + Column + ", 'hex'))" : std::string("hex(") + Column + ")";
}

} // namespace

std::string Text(TSqlEngine Engine, TSqlStatement Statement)
{
    switch (Statement) {
    case TSqlStatement::IsEmpty: return "SELECT EXISTS (SELECT 1 FROM Customers)";
    case TSqlStatement::CustomerBalances: return BalancesSelect("") + " ORDER BY c.Code";
    case TSqlStatement::CustomerBalance: return BalancesSelect(" AND i.CustomerCode = ?");
    case TSqlStatement::FindCustomer: return "SELECT Code, Name, City, Country, Note FROM Customers WHERE Code = ?";
    // The hottest read (GRILLEFACTURES): one range of one index holds every column it shows,
    // in the order of the invoice table, the customer being the one asked for.
    case TSqlStatement::FollowedInvoices:
        return "SELECT Number, InvoiceDate, AmountCents, TermsDays, PaidCents FROM Invoices"
               " WHERE CustomerCode = ? AND Followed = 1 ORDER BY InvoiceDate DESC, Number DESC";
    case TSqlStatement::FindInvoice: return std::string(StandingSelect) + "WHERE i.Number = ?";
    case TSqlStatement::FollowedInvoicesDueBetween:
        return std::string(StandingSelect) + "WHERE f.Number IS NOT NULL AND " + DueDate(Engine) + " BETWEEN " +
               DateParameter(Engine) + " AND " + DateParameter(Engine) + " ORDER BY " + DueDate(Engine) + ", i.Number";
    // The aging of every customer: the followed invoices with something left to pay, from the
    // summary kept on each invoice, grouped by customer.
    case TSqlStatement::OutstandingInvoices:
        return "SELECT Number, InvoiceDate, CustomerCode, AmountCents, TermsDays, PaidCents FROM Invoices"
               " WHERE Followed = 1 AND PaidCents < AmountCents ORDER BY CustomerCode, InvoiceDate, Number";
    case TSqlStatement::Payments:
        return "SELECT InvoiceNumber, PaymentIndex, PaymentDate, AmountCents, Note"
               " FROM Payments WHERE InvoiceNumber = ? ORDER BY PaymentIndex";
    case TSqlStatement::SetCustomerNote: return "UPDATE Customers SET Note = ? WHERE Code = ?";
    // Another server on the same database may follow it at the same moment: that is no error.
    case TSqlStatement::FollowInvoice: return "INSERT INTO FollowedInvoices (Number) VALUES (?) ON CONFLICT DO NOTHING";
    case TSqlStatement::UnfollowInvoice: return "DELETE FROM FollowedInvoices WHERE Number = ?";
    case TSqlStatement::IsFollowed: return "SELECT 1 FROM FollowedInvoices WHERE Number = ?";
    // Sums of absolute values: no partial sum overflows while the ledger stays within its
    // bound; one already past it fails to sum, and the change then fails too.
    case TSqlStatement::LedgerTotals:
        return "SELECT (SELECT CAST(COALESCE(SUM(ABS(AmountCents)), 0) AS BIGINT) FROM Payments),"
               " (SELECT CAST(COALESCE(SUM(ABS(AmountCents)), 0) AS BIGINT) FROM Invoices)";
    // The counter's row is locked until the commit, so that concurrent payments on one
    // invoice, from any server, take their indexes one after the other.
    case TSqlStatement::NextPaymentIndex:
        return "INSERT INTO PaymentCounters (InvoiceNumber, LastIndex) VALUES (?, 1)"
               " ON CONFLICT (InvoiceNumber) DO UPDATE SET LastIndex = PaymentCounters.LastIndex + 1";
    case TSqlStatement::LastPaymentIndex: return "SELECT LastIndex FROM PaymentCounters WHERE InvoiceNumber = ?";
    case TSqlStatement::InsertPayment:
    case TSqlStatement::ImportPayment:
        return "INSERT INTO Payments (InvoiceNumber, PaymentIndex, PaymentDate, AmountCents, Note) VALUES (?, ?, ?, ?, "
               "?)";
    case TSqlStatement::DeletePayment: return "DELETE FROM Payments WHERE InvoiceNumber = ? AND PaymentIndex = ?";
    case TSqlStatement::ImportCustomer:
        return "INSERT INTO Customers (Code, Name, City, Country, Note) VALUES (?, ?, ?, ?, ?)";
    case TSqlStatement::ImportInvoice:
        return "INSERT INTO Invoices (Number, InvoiceDate, CustomerCode, AmountCents, TermsDays) VALUES (?, ?, ?, ?, "
               "?)";
    case TSqlStatement::ImportFollowed:
        return "INSERT INTO FollowedInvoices (Number) VALUES (?) ON CONFLICT DO NOTHING";
    // "WHERE true" keeps SQLite from reading ON CONFLICT as part of the SELECT's join.
    case TSqlStatement::ImportCounters:
        return std::string("INSERT INTO PaymentCounters (InvoiceNumber, LastIndex)"
                           " SELECT InvoiceNumber, MAX(PaymentIndex) FROM Payments WHERE true GROUP BY InvoiceNumber"
                           " ON CONFLICT (InvoiceNumber) DO UPDATE SET LastIndex = ") +
               (IsPg(Engine) ? "GREATEST" : "max") + "(PaymentCounters.LastIndex, excluded.LastIndex)";
    case TSqlStatement::DumpCustomers:
        return "SELECT Code, Name, City, Country, " + Hex(Engine, "Note") + " FROM Customers ORDER BY Code";
    case TSqlStatement::DumpInvoices:
        return "SELECT Number, InvoiceDate, CustomerCode, AmountCents, TermsDays FROM Invoices ORDER BY Number";
    case TSqlStatement::DumpFollowed: return "SELECT Number FROM FollowedInvoices ORDER BY Number";
    case TSqlStatement::DumpPayments:
        return "SELECT InvoiceNumber, PaymentIndex, PaymentDate, AmountCents, " + Hex(Engine, "Note") +
               " FROM Payments ORDER BY InvoiceNumber, PaymentIndex";
    case TSqlStatement::DumpCounters:
        return "SELECT InvoiceNumber, LastIndex FROM PaymentCounters ORDER BY InvoiceNumber";
    case TSqlStatement::FindChangeKey: return "SELECT Outcome FROM ChangeKeys WHERE ChangeKey = ?";
    // Plain: a second server storing the same key at the same moment fails on the primary
    // key, and its change is rolled back and tried again (it then finds the key).
    case TSqlStatement::InsertChangeKey:
        return "INSERT INTO ChangeKeys (ChangeKey, Outcome, RecordedAt) VALUES (?, ?, ?)";
    case TSqlStatement::InsertChangeKeyIfNew:
        return "INSERT INTO ChangeKeys (ChangeKey, Outcome, RecordedAt) VALUES (?, ?, ?) ON CONFLICT DO NOTHING";
    case TSqlStatement::PruneChangeKeys:
        // A batch at a time, so that a backlog never holds the server for long.
        return "DELETE FROM ChangeKeys WHERE ChangeKey IN"
               " (SELECT ChangeKey FROM ChangeKeys WHERE RecordedAt < ? ORDER BY RecordedAt LIMIT ?)";
    case TSqlStatement::BumpChangeCount: return "UPDATE ChangeCount SET ChangeValue = ChangeValue + 1 WHERE Id = 1";
    case TSqlStatement::ChangeCount: return "SELECT ChangeValue FROM ChangeCount WHERE Id = 1";
    case TSqlStatement::Count: break;
    }
    return {};
}

namespace {

std::vector<std::string> InvoiceSummaryMigration(TSqlEngine Engine)
{
    const bool Pg = IsPg(Engine);
    std::vector<std::string> Out = {
        "ALTER TABLE Invoices ADD COLUMN Followed INTEGER NOT NULL DEFAULT 0",
        // A sum past 64 bits fails on PostgreSQL; SQLite would turn it into an inexact
        // real number, which the check refuses.
        Pg ? "ALTER TABLE Invoices ADD COLUMN PaidCents BIGINT NOT NULL DEFAULT 0"
           : "ALTER TABLE Invoices ADD COLUMN PaidCents INTEGER NOT NULL DEFAULT 0 CHECK (typeof(PaidCents) = "
             "'integer')",
        "UPDATE Invoices SET"
        " Followed = CASE WHEN EXISTS (SELECT 1 FROM FollowedInvoices f WHERE f.Number = Invoices.Number)"
        " THEN 1 ELSE 0 END,"
        " PaidCents = (SELECT CAST(COALESCE(SUM(p.AmountCents), 0) AS BIGINT) FROM Payments p"
        " WHERE p.InvoiceNumber = Invoices.Number)",
    };
    // What each change of a followed invoice or a payment does to the invoice's summary,
    // the same on both engines; only the trigger around it differs.
    const std::string Follow = " UPDATE Invoices SET Followed = 1 WHERE Number = NEW.Number;";
    const std::string Unfollow = " UPDATE Invoices SET Followed = 0 WHERE Number = OLD.Number;";
    const std::string AddPaid =
        " UPDATE Invoices SET PaidCents = PaidCents + NEW.AmountCents WHERE Number = NEW.InvoiceNumber;";
    const std::string RemovePaid =
        " UPDATE Invoices SET PaidCents = PaidCents - OLD.AmountCents WHERE Number = OLD.InvoiceNumber;";
    if (Pg) {
        Out.push_back("CREATE FUNCTION InvoiceFollowedChanged() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
                      " IF TG_OP = 'INSERT' THEN" +
                      Follow + " ELSE" + Unfollow + " END IF; RETURN NULL; END $$");
        Out.push_back("CREATE TRIGGER FollowedInvoicesChanged AFTER INSERT OR DELETE ON FollowedInvoices"
                      " FOR EACH ROW EXECUTE FUNCTION InvoiceFollowedChanged()");
        Out.push_back("CREATE FUNCTION InvoicePaidChanged() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
                      " IF TG_OP <> 'INSERT' THEN" +
                      RemovePaid + " END IF; IF TG_OP <> 'DELETE' THEN" + AddPaid + " END IF; RETURN NULL; END $$");
        Out.push_back("CREATE TRIGGER PaymentsChanged AFTER INSERT OR DELETE OR UPDATE OF InvoiceNumber, AmountCents"
                      " ON Payments FOR EACH ROW EXECUTE FUNCTION InvoicePaidChanged()");
    } else {
        Out.push_back("CREATE TRIGGER FollowedInvoiceAdded AFTER INSERT ON FollowedInvoices BEGIN" + Follow + " END");
        Out.push_back("CREATE TRIGGER FollowedInvoiceRemoved AFTER DELETE ON FollowedInvoices BEGIN" + Unfollow +
                      " END");
        Out.push_back("CREATE TRIGGER PaymentAdded AFTER INSERT ON Payments BEGIN" + AddPaid + " END");
        Out.push_back("CREATE TRIGGER PaymentRemoved AFTER DELETE ON Payments BEGIN" + RemovePaid + " END");
        Out.push_back("CREATE TRIGGER PaymentChanged AFTER UPDATE OF InvoiceNumber, AmountCents ON Payments BEGIN" +
                      RemovePaid + AddPaid + " END");
    }
    Out.push_back("CREATE INDEX FollowedInvoicesByCustomerDate ON Invoices"
                  " (CustomerCode, Followed, InvoiceDate DESC, Number DESC, AmountCents, TermsDays, PaidCents)");
    return Out;
}

} // namespace

const std::vector<TSqlMigration>& Migrations(TSqlEngine Engine)
{
    // Version 1 is the schema of the servers that counted one schema version: every
    // statement is "IF NOT EXISTS", so that such a database takes it as it stands.
    static const auto Make = [](TSqlEngine E) {
        const std::string Blob = IsPg(E) ? "BYTEA" : "BLOB";
        const std::string EmptyBlob = IsPg(E) ? "''::bytea" : "x''";
        const std::string Cents = IsPg(E) ? "BIGINT" : "INTEGER";
        return std::vector<TSqlMigration>{
            {1,
             {
                 // No length of the codes and numbers: the protocol checks them where it
                 // names one; a ledger past its ranges (a stress case) must still load.
                 // Databases made before keep their checks.
                 "CREATE TABLE IF NOT EXISTS Customers ("
                 " Code TEXT PRIMARY KEY,"
                 " Name TEXT NOT NULL, City TEXT NOT NULL, Country TEXT NOT NULL,"
                 " Note " +
                     Blob + " NOT NULL DEFAULT " + EmptyBlob + ")",
                 // The management side's invoices.
                 "CREATE TABLE IF NOT EXISTS Invoices ("
                 " Number TEXT PRIMARY KEY,"
                 " InvoiceDate TEXT NOT NULL,"
                 " CustomerCode TEXT NOT NULL REFERENCES Customers(Code),"
                 " AmountCents " +
                     Cents +
                     " NOT NULL,"
                     " TermsDays INTEGER NOT NULL DEFAULT 30)",
                 "CREATE INDEX IF NOT EXISTS InvoicesByCustomer ON Invoices(CustomerCode)",
                 // The invoices the accounting side follows.
                 "CREATE TABLE IF NOT EXISTS FollowedInvoices (Number TEXT PRIMARY KEY REFERENCES Invoices(Number))",
                 // Payments stay when an invoice stops being followed: following it again shows them.
                 "CREATE TABLE IF NOT EXISTS Payments ("
                 " InvoiceNumber TEXT NOT NULL REFERENCES Invoices(Number),"
                 " PaymentIndex INTEGER NOT NULL,"
                 " PaymentDate TEXT NOT NULL,"
                 " AmountCents " +
                     Cents +
                     " NOT NULL,"
                     " Note " +
                     Blob +
                     " NOT NULL,"
                     " PRIMARY KEY (InvoiceNumber, PaymentIndex))",
                 // Last index given per invoice, so that a deleted payment's index is never given again.
                 "CREATE TABLE IF NOT EXISTS PaymentCounters ("
                 " InvoiceNumber TEXT PRIMARY KEY REFERENCES Invoices(Number),"
                 " LastIndex INTEGER NOT NULL)",
             }},
            // A customer's invoices and an invoice's payment total straight from an index,
            // already in the order of the invoice table: no table row and no sort per
            // request.
            {2,
             {
                 "CREATE INDEX IF NOT EXISTS InvoicesByCustomerDate ON Invoices"
                 " (CustomerCode, InvoiceDate DESC, Number DESC, AmountCents, TermsDays)",
                 "DROP INDEX IF EXISTS InvoicesByCustomer",
                 "CREATE INDEX IF NOT EXISTS PaymentAmounts ON Payments (InvoiceNumber, AmountCents)",
             }},
            // Each invoice also carries whether it is followed and the sum of its payments,
            // kept by the database itself on every change of those tables, so that a
            // customer's followed invoices are read from one index range, without a lookup
            // per invoice.
            {3, InvoiceSummaryMigration(E)},
            // The keys of the changes that carried one, with the outcome answered and when
            // (seconds since 1970), so that a change repeated by the network or by its
            // client is answered the same and applied once.
            {4,
             {
                 "CREATE TABLE IF NOT EXISTS ChangeKeys (ChangeKey TEXT PRIMARY KEY, Outcome TEXT NOT NULL,"
                 " RecordedAt " +
                     Cents + " NOT NULL)",
                 "CREATE INDEX IF NOT EXISTS ChangeKeysByTime ON ChangeKeys (RecordedAt)",
             }},
            // One row counting the changes committed by every server on this database, so
            // that a server keeping a table it built can tell whether anything changed since.
            {5,
             {
                 "CREATE TABLE IF NOT EXISTS ChangeCount (Id INTEGER PRIMARY KEY CHECK (Id = 1), ChangeValue " + Cents +
                     " NOT NULL)",
                 "INSERT INTO ChangeCount (Id, ChangeValue) VALUES (1, 0) ON CONFLICT DO NOTHING",
             }},
            // Keys are compared without regard to case, stored in lower case: one key of
            // each spelling is kept, in lower case.
            {6,
             {
                 "DELETE FROM ChangeKeys WHERE ChangeKey NOT IN"
                 " (SELECT MAX(ChangeKey) FROM ChangeKeys GROUP BY lower(ChangeKey))",
                 "UPDATE ChangeKeys SET ChangeKey = lower(ChangeKey) WHERE ChangeKey <> lower(ChangeKey)",
             }},
        };
    };
    static const std::vector<TSqlMigration> SQLite = Make(TSqlEngine::SQLite);
    static const std::vector<TSqlMigration> Pg = Make(TSqlEngine::PostgreSQL);
    return IsPg(Engine) ? Pg : SQLite;
}

std::vector<std::string> MigrationPrologue(TSqlEngine Engine)
{
    std::vector<std::string> Out;
    // Any constant will do, as long as every server uses the same one.
    if (IsPg(Engine))
        Out.push_back("SELECT pg_advisory_xact_lock(7140014)");
    Out.push_back("CREATE TABLE IF NOT EXISTS SchemaMigrations (Version INTEGER PRIMARY KEY, AppliedAt TEXT NOT NULL)");
    return Out;
}

const char* Driver(TSqlEngine Engine) { return IsPg(Engine) ? "QPSQL" : "QSQLITE"; }

std::vector<TSqlSessionStep> SessionSetup(TSqlEngine Engine, bool File, int StatementTimeoutMs)
{
    if (IsPg(Engine))
        // Texts and dates travel as UTF-8 and ISO, whatever the server's own settings; no
        // statement holds the server longer than the bound.
        return {{"SET client_encoding = 'UTF8'", ""},
                {"SET DateStyle = 'ISO, YMD'", ""},
                {"SET statement_timeout = " + std::to_string(StatementTimeoutMs), ""}};
    std::vector<TSqlSessionStep> Steps = {{"PRAGMA foreign_keys = ON", ""}, {"PRAGMA busy_timeout = 5000", ""}};
    if (File) {
        // WAL lets readers go on while a change commits; FULL makes a commit survive a power
        // cut, not only a crash of the process. Keep the pages of a large customer base in
        // memory rather than re-reading them on every request (64 MiB of cache, reads through
        // a 256 MiB map).
        Steps.push_back({"PRAGMA journal_mode = WAL", "wal"});
        Steps.push_back({"PRAGMA synchronous = FULL", ""});
        Steps.push_back({"PRAGMA cache_size = -65536", ""});
        Steps.push_back({"PRAGMA mmap_size = 268435456", ""});
    }
    return Steps;
}

std::string ConnectOptions(int ConnectTimeoutS, int StatementTimeoutMs)
{
    return "connect_timeout=" + std::to_string(ConnectTimeoutS) +
           ";application_name=corvane-server;keepalives=1;keepalives_idle=5;keepalives_interval=2;"
           "keepalives_count=3;tcp_user_timeout=" +
           std::to_string(StatementTimeoutMs);
}

std::vector<std::string> AfterBulkLoad(TSqlEngine Engine)
{
    // PostgreSQL plans by its statistics: after a bulk load, gather them now rather than
    // when autovacuum comes by, or the first requests scan whole tables.
    if (IsPg(Engine))
        return {"ANALYZE"};
    return {};
}

bool IsConflict(TSqlEngine Engine, const std::string& Code)
{
    if (IsPg(Engine))
        // serialization failure, deadlock, unique violation, lock not available
        return Code == "40001" || Code == "40P01" || Code == "23505" || Code == "55P03";
    // SQLITE_BUSY, SQLITE_LOCKED
    return Code == "5" || Code == "6";
}

bool IsConnectionLoss(TSqlEngine Engine, const std::string& Code)
{
    if (!IsPg(Engine))
        return false;
    // connection exceptions; admin shutdown, crash shutdown, cannot connect now
    return Code.starts_with("08") || Code == "57P01" || Code == "57P02" || Code == "57P03";
}

} // namespace ServerSql
