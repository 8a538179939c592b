#include "server/LServerRepository_Unit.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>
#include <atomic>

#include "server/LServerLog_Unit.h"

namespace {

constexpr int SchemaVersion = 1;

std::atomic<int> ConnectionCounter{0};

QString IsoDate(const QDate& Date) { return Date.toString(Qt::ISODate); }
QDate FromIso(const QVariant& Value) { return QDate::fromString(Value.toString(), Qt::ISODate); }

QString Utf8(const std::string& Text) { return QString::fromUtf8(Text.data(), qsizetype(Text.size())); }
std::string Bytes(const QVariant& Value)
{
    const QByteArray Data = Value.toByteArray();
    return std::string(Data.constData(), std::size_t(Data.size()));
}
QByteArray Blob(const std::string& Text) { return QByteArray(Text.data(), qsizetype(Text.size())); }

// Resets a prepared query when the reading is done, so that no read transaction stays open.
class TFinish final {
public:
    explicit TFinish(QSqlQuery& Query) : fQuery(Query) {}
    ~TFinish() { fQuery.finish(); }
    TFinish(const TFinish&) = delete;
    TFinish& operator=(const TFinish&) = delete;

private:
    QSqlQuery& fQuery;
};

const char* const SchemaStatements[] = {
    "CREATE TABLE IF NOT EXISTS Customers ("
    " Code TEXT PRIMARY KEY CHECK (length(Code) = 4),"
    " Name TEXT NOT NULL, City TEXT NOT NULL, Country TEXT NOT NULL,"
    " Note BLOB NOT NULL DEFAULT x'')",
    // The management side's invoices.
    "CREATE TABLE IF NOT EXISTS Invoices ("
    " Number TEXT PRIMARY KEY CHECK (length(Number) = 7),"
    " InvoiceDate TEXT NOT NULL,"
    " CustomerCode TEXT NOT NULL REFERENCES Customers(Code),"
    " AmountCents INTEGER NOT NULL,"
    " TermsDays INTEGER NOT NULL DEFAULT 30)",
    "CREATE INDEX IF NOT EXISTS InvoicesByCustomer ON Invoices(CustomerCode)",
    // The invoices the accounting side follows.
    "CREATE TABLE IF NOT EXISTS FollowedInvoices ("
    " Number TEXT PRIMARY KEY REFERENCES Invoices(Number))",
    // Payments stay when an invoice stops being followed: following it again shows them.
    "CREATE TABLE IF NOT EXISTS Payments ("
    " InvoiceNumber TEXT NOT NULL REFERENCES Invoices(Number),"
    " PaymentIndex INTEGER NOT NULL,"
    " PaymentDate TEXT NOT NULL,"
    " AmountCents INTEGER NOT NULL,"
    " Note BLOB NOT NULL,"
    " PRIMARY KEY (InvoiceNumber, PaymentIndex))",
    // Last index given per invoice, so that a deleted payment's index is never given again.
    "CREATE TABLE IF NOT EXISTS PaymentCounters ("
    " InvoiceNumber TEXT PRIMARY KEY REFERENCES Invoices(Number),"
    " LastIndex INTEGER NOT NULL)",
};

// Totals per customer over its followed invoices.
#define BALANCES_SELECT                                                                          \
    "SELECT c.Code, c.Name, c.City, c.Country, COUNT(*), SUM(i.AmountCents),"                    \
    " SUM((SELECT COALESCE(SUM(p.AmountCents), 0) FROM Payments p"                               \
    "      WHERE p.InvoiceNumber = i.Number))"                                                   \
    " FROM FollowedInvoices f JOIN Invoices i ON i.Number = f.Number"                            \
    " JOIN Customers c ON c.Code = i.CustomerCode "

#define STANDING_SELECT                                                                          \
    "SELECT i.Number, i.InvoiceDate, i.CustomerCode, i.AmountCents, i.TermsDays, c.Name,"        \
    " f.Number IS NOT NULL,"                                                                     \
    " (SELECT COALESCE(SUM(p.AmountCents), 0) FROM Payments p WHERE p.InvoiceNumber = i.Number)" \
    " FROM Invoices i JOIN Customers c ON c.Code = i.CustomerCode"                               \
    " LEFT JOIN FollowedInvoices f ON f.Number = i.Number "

} // namespace

TServerRepository::TServerRepository() = default;

TServerRepository::~TServerRepository() { Close(); }

bool TServerRepository::Open(const QString& Path)
{
    Close();
    fConnectionName = QStringLiteral("corvane-server-%1").arg(++ConnectionCounter);
    {
        QSqlDatabase Db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), fConnectionName);
        Db.setDatabaseName(Path);
        if (!Db.open()) {
            ServerLog::Error("TServerRepository.Open: cannot open", Path.toStdString(),
                             Db.lastError().text().toStdString());
            Db = QSqlDatabase();
            QSqlDatabase::removeDatabase(fConnectionName);
            return false;
        }
    }
    fOpen = true;
    const bool InMemory = Path == QStringLiteral(":memory:");
    // WAL lets readers go on while a change commits; FULL makes a commit survive a power cut,
    // not only a crash of the process.
    bool Ok = ExecPlain(QStringLiteral("PRAGMA foreign_keys = ON")) &&
              ExecPlain(QStringLiteral("PRAGMA busy_timeout = 5000"));
    if (Ok && !InMemory) {
        QSqlQuery Mode(QSqlDatabase::database(fConnectionName, false));
        Ok = Mode.exec(QStringLiteral("PRAGMA journal_mode = WAL")) && Mode.next() &&
             Mode.value(0).toString().compare(QStringLiteral("wal"), Qt::CaseInsensitive) == 0;
        if (!Ok)
            ServerLog::Error("TServerRepository.Open: cannot switch to WAL", Path.toStdString());
        // Keep the pages of a large customer base in memory rather than re-reading them
        // on every request (64 MiB of cache, reads through a 256 MiB map).
        Ok = Ok && ExecPlain(QStringLiteral("PRAGMA synchronous = FULL")) &&
             ExecPlain(QStringLiteral("PRAGMA cache_size = -65536")) &&
             ExecPlain(QStringLiteral("PRAGMA mmap_size = 268435456"));
    }
    Ok = Ok && CreateSchema();
    if (!Ok) {
        Close();
        return false;
    }
    return true;
}

void TServerRepository::Close()
{
    fPrepared.clear();
    if (fConnectionName.isEmpty())
        return;
    {
        QSqlDatabase Db = QSqlDatabase::database(fConnectionName, false);
        if (Db.isOpen())
            Db.close();
    }
    QSqlDatabase::removeDatabase(fConnectionName);
    fConnectionName.clear();
    fOpen = false;
}

bool TServerRepository::IsOpen() const { return fOpen; }

bool TServerRepository::ExecPlain(const QString& Sql)
{
    QSqlQuery Query(QSqlDatabase::database(fConnectionName, false));
    if (!Query.exec(Sql)) {
        ServerLog::Error("TServerRepository: SQL failed", Sql.toStdString(),
                         Query.lastError().text().toStdString());
        return false;
    }
    return true;
}

bool TServerRepository::CreateSchema()
{
    QSqlQuery Version(QSqlDatabase::database(fConnectionName, false));
    if (!Version.exec(QStringLiteral("PRAGMA user_version")) || !Version.next())
        return false;
    const int Found = Version.value(0).toInt();
    Version.finish();
    if (Found > SchemaVersion) {
        ServerLog::Error("TServerRepository.Open: database made by a newer server, schema version",
                         Found);
        return false;
    }
    if (!Begin())
        return false;
    for (const char* Statement : SchemaStatements) {
        if (!ExecPlain(QString::fromLatin1(Statement))) {
            Rollback();
            return false;
        }
    }
    if (!ExecPlain(QStringLiteral("PRAGMA user_version = %1").arg(SchemaVersion))) {
        Rollback();
        return false;
    }
    return Commit("CreateSchema") == TChangeResult::Applied;
}

QSqlQuery& TServerRepository::Prepared(const char* Sql)
{
    auto Found = fPrepared.find(Sql);
    if (Found != fPrepared.end())
        return *Found->second;
    auto Query = std::make_unique<QSqlQuery>(QSqlDatabase::database(fConnectionName, false));
    Query->setForwardOnly(true);
    if (!Query->prepare(QString::fromLatin1(Sql)))
        ServerLog::Error("TServerRepository: cannot prepare", Sql, Query->lastError().text().toStdString());
    return *fPrepared.emplace(Sql, std::move(Query)).first->second;
}

bool TServerRepository::Exec(QSqlQuery& Query, const char* What)
{
    if (!fOpen)
        return false;
    if (!Query.exec()) {
        ServerLog::Error("TServerRepository.", What, "failed:", Query.lastError().text().toStdString());
        Query.finish();
        return false;
    }
    return true;
}

bool TServerRepository::Begin()
{
    if (!fOpen)
        return false;
    QSqlDatabase Db = QSqlDatabase::database(fConnectionName, false);
    if (!Db.transaction()) {
        ServerLog::Error("TServerRepository: cannot begin a transaction", Db.lastError().text().toStdString());
        return false;
    }
    return true;
}

TChangeResult TServerRepository::Commit(const char* What)
{
    QSqlDatabase Db = QSqlDatabase::database(fConnectionName, false);
    if (!Db.commit()) {
        ServerLog::Error("TServerRepository.", What, "commit failed:", Db.lastError().text().toStdString());
        Db.rollback();
        return TChangeResult::Failed;
    }
    return TChangeResult::Applied;
}

void TServerRepository::Rollback()
{
    QSqlDatabase Db = QSqlDatabase::database(fConnectionName, false);
    Db.rollback();
}

bool TServerRepository::IsEmpty()
{
    QSqlQuery& Query = Prepared("SELECT EXISTS (SELECT 1 FROM Customers)");
    TFinish Done(Query);
    if (!Exec(Query, "IsEmpty") || !Query.next())
        return true;
    return !Query.value(0).toBool();
}

std::vector<TCustomerBalance> TServerRepository::ReadBalances(QSqlQuery& Query)
{
    std::vector<TCustomerBalance> Rows;
    while (Query.next()) {
        TCustomerBalance Row;
        Row.Customer.Code = Bytes(Query.value(0));
        Row.Customer.Name = Bytes(Query.value(1));
        Row.Customer.City = Bytes(Query.value(2));
        Row.Customer.Country = Bytes(Query.value(3));
        Row.FollowedCount = Query.value(4).toInt();
        Row.InvoicedCents = Query.value(5).toLongLong();
        Row.PaidCents = Query.value(6).toLongLong();
        Rows.push_back(std::move(Row));
    }
    return Rows;
}

std::vector<TCustomerBalance> TServerRepository::CustomerBalances()
{
    QSqlQuery& Query = Prepared(BALANCES_SELECT "GROUP BY c.Code ORDER BY c.Code");
    TFinish Done(Query);
    if (!Exec(Query, "CustomerBalances"))
        return {};
    return ReadBalances(Query);
}

std::optional<TCustomerBalance> TServerRepository::CustomerBalance(const std::string& Code)
{
    QSqlQuery& Query = Prepared(BALANCES_SELECT "WHERE c.Code = ? GROUP BY c.Code");
    TFinish Done(Query);
    Query.bindValue(0, Utf8(Code));
    if (!Exec(Query, "CustomerBalance"))
        return std::nullopt;
    std::vector<TCustomerBalance> Rows = ReadBalances(Query);
    if (Rows.empty())
        return std::nullopt;
    return std::move(Rows.front());
}

std::optional<TCustomer> TServerRepository::FindCustomer(const std::string& Code)
{
    QSqlQuery& Query = Prepared("SELECT Code, Name, City, Country, Note FROM Customers WHERE Code = ?");
    TFinish Done(Query);
    Query.bindValue(0, Utf8(Code));
    if (!Exec(Query, "FindCustomer") || !Query.next())
        return std::nullopt;
    TCustomer Customer;
    Customer.Code = Bytes(Query.value(0));
    Customer.Name = Bytes(Query.value(1));
    Customer.City = Bytes(Query.value(2));
    Customer.Country = Bytes(Query.value(3));
    Customer.Note = Bytes(Query.value(4));
    return Customer;
}

std::vector<TInvoiceStanding> TServerRepository::ReadStandings(QSqlQuery& Query)
{
    std::vector<TInvoiceStanding> Rows;
    while (Query.next()) {
        TInvoiceStanding Row;
        Row.Invoice.Number = Bytes(Query.value(0));
        Row.Invoice.Date = FromIso(Query.value(1));
        Row.Invoice.CustomerCode = Bytes(Query.value(2));
        Row.Invoice.AmountCents = Query.value(3).toLongLong();
        Row.Invoice.TermsDays = Query.value(4).toInt();
        Row.CustomerName = Bytes(Query.value(5));
        Row.Followed = Query.value(6).toBool();
        Row.PaidCents = Query.value(7).toLongLong();
        Rows.push_back(std::move(Row));
    }
    return Rows;
}

std::vector<TInvoiceStanding> TServerRepository::FollowedInvoices(const std::string& Code)
{
    QSqlQuery& Query = Prepared(STANDING_SELECT
                                "WHERE i.CustomerCode = ? AND f.Number IS NOT NULL"
                                " ORDER BY i.InvoiceDate DESC, i.Number DESC");
    TFinish Done(Query);
    Query.bindValue(0, Utf8(Code));
    if (!Exec(Query, "FollowedInvoices"))
        return {};
    return ReadStandings(Query);
}

std::optional<TInvoiceStanding> TServerRepository::FindInvoice(const std::string& Number)
{
    QSqlQuery& Query = Prepared(STANDING_SELECT "WHERE i.Number = ?");
    TFinish Done(Query);
    Query.bindValue(0, Utf8(Number));
    if (!Exec(Query, "FindInvoice"))
        return std::nullopt;
    std::vector<TInvoiceStanding> Rows = ReadStandings(Query);
    if (Rows.empty())
        return std::nullopt;
    return std::move(Rows.front());
}

std::vector<TInvoiceStanding> TServerRepository::FollowedInvoicesDueBetween(const QDate& From, const QDate& To)
{
    QSqlQuery& Query = Prepared(STANDING_SELECT
                                "WHERE f.Number IS NOT NULL"
                                " AND date(i.InvoiceDate, '+' || i.TermsDays || ' days') BETWEEN ? AND ?"
                                " ORDER BY date(i.InvoiceDate, '+' || i.TermsDays || ' days'), i.Number");
    TFinish Done(Query);
    Query.bindValue(0, IsoDate(From));
    Query.bindValue(1, IsoDate(To));
    if (!Exec(Query, "FollowedInvoicesDueBetween"))
        return {};
    return ReadStandings(Query);
}

std::vector<TPayment> TServerRepository::Payments(const std::string& Number)
{
    QSqlQuery& Query = Prepared("SELECT InvoiceNumber, PaymentIndex, PaymentDate, AmountCents, Note"
                                " FROM Payments WHERE InvoiceNumber = ? ORDER BY PaymentIndex");
    TFinish Done(Query);
    Query.bindValue(0, Utf8(Number));
    if (!Exec(Query, "Payments"))
        return {};
    std::vector<TPayment> Rows;
    while (Query.next()) {
        TPayment Row;
        Row.InvoiceNumber = Bytes(Query.value(0));
        Row.Index = Query.value(1).toInt();
        Row.Date = FromIso(Query.value(2));
        Row.AmountCents = Query.value(3).toLongLong();
        Row.Note = Bytes(Query.value(4));
        Rows.push_back(std::move(Row));
    }
    return Rows;
}

TChangeResult TServerRepository::SetCustomerNote(const std::string& Code, const std::string& Note)
{
    if (!Begin())
        return TChangeResult::Failed;
    QSqlQuery& Query = Prepared("UPDATE Customers SET Note = ? WHERE Code = ?");
    Query.bindValue(0, Blob(Note));
    Query.bindValue(1, Utf8(Code));
    if (!Exec(Query, "SetCustomerNote")) {
        Rollback();
        return TChangeResult::Failed;
    }
    const int Affected = Query.numRowsAffected();
    Query.finish();
    if (Affected == 0) {
        Rollback();
        return TChangeResult::Refused;
    }
    return Commit("SetCustomerNote");
}

TChangeResult TServerRepository::FollowInvoice(const std::string& Number)
{
    const std::optional<TInvoiceStanding> Invoice = FindInvoice(Number);
    if (!Invoice)
        return TChangeResult::Refused;
    if (Invoice->Followed)
        return TChangeResult::Unchanged;
    if (!Begin())
        return TChangeResult::Failed;
    QSqlQuery& Query = Prepared("INSERT INTO FollowedInvoices (Number) VALUES (?)");
    Query.bindValue(0, Utf8(Number));
    if (!Exec(Query, "FollowInvoice")) {
        Rollback();
        return TChangeResult::Failed;
    }
    Query.finish();
    return Commit("FollowInvoice");
}

TChangeResult TServerRepository::UnfollowInvoice(const std::string& Number)
{
    if (!Begin())
        return TChangeResult::Failed;
    QSqlQuery& Query = Prepared("DELETE FROM FollowedInvoices WHERE Number = ?");
    Query.bindValue(0, Utf8(Number));
    if (!Exec(Query, "UnfollowInvoice")) {
        Rollback();
        return TChangeResult::Failed;
    }
    const int Affected = Query.numRowsAffected();
    Query.finish();
    if (Affected == 0) {
        Rollback();
        return TChangeResult::Unchanged;
    }
    return Commit("UnfollowInvoice");
}

TChangeResult TServerRepository::AddPayment(const std::string& Number, const QDate& Date,
                                            std::int64_t AmountCents, const std::string& Note, int* NewIndex)
{
    if (!Date.isValid())
        return TChangeResult::Refused;
    if (!Begin())
        return TChangeResult::Failed;
    auto Fail = [this] {
        Rollback();
        return TChangeResult::Failed;
    };
    {
        QSqlQuery& Followed = Prepared("SELECT 1 FROM FollowedInvoices WHERE Number = ?");
        TFinish Done(Followed);
        Followed.bindValue(0, Utf8(Number));
        if (!Exec(Followed, "AddPayment"))
            return Fail();
        if (!Followed.next()) {
            Rollback();
            return TChangeResult::Refused;
        }
    }
    QSqlQuery& Counter = Prepared("INSERT INTO PaymentCounters (InvoiceNumber, LastIndex) VALUES (?, 1)"
                                  " ON CONFLICT (InvoiceNumber) DO UPDATE SET LastIndex = LastIndex + 1");
    Counter.bindValue(0, Utf8(Number));
    if (!Exec(Counter, "AddPayment"))
        return Fail();
    Counter.finish();
    int Index = 0;
    {
        QSqlQuery& Read = Prepared("SELECT LastIndex FROM PaymentCounters WHERE InvoiceNumber = ?");
        TFinish Done(Read);
        Read.bindValue(0, Utf8(Number));
        if (!Exec(Read, "AddPayment") || !Read.next())
            return Fail();
        Index = Read.value(0).toInt();
    }
    QSqlQuery& Insert = Prepared("INSERT INTO Payments (InvoiceNumber, PaymentIndex, PaymentDate, AmountCents, Note)"
                                 " VALUES (?, ?, ?, ?, ?)");
    Insert.bindValue(0, Utf8(Number));
    Insert.bindValue(1, Index);
    Insert.bindValue(2, IsoDate(Date));
    Insert.bindValue(3, qlonglong(AmountCents));
    Insert.bindValue(4, Blob(Note));
    if (!Exec(Insert, "AddPayment"))
        return Fail();
    Insert.finish();
    const TChangeResult Result = Commit("AddPayment");
    if (Result == TChangeResult::Applied && NewIndex)
        *NewIndex = Index;
    return Result;
}

TChangeResult TServerRepository::DeletePayment(const std::string& Number, int Index)
{
    if (!Begin())
        return TChangeResult::Failed;
    QSqlQuery& Query = Prepared("DELETE FROM Payments WHERE InvoiceNumber = ? AND PaymentIndex = ?");
    Query.bindValue(0, Utf8(Number));
    Query.bindValue(1, Index);
    if (!Exec(Query, "DeletePayment")) {
        Rollback();
        return TChangeResult::Failed;
    }
    const int Affected = Query.numRowsAffected();
    Query.finish();
    if (Affected == 0) {
        Rollback();
        return TChangeResult::Unchanged;
    }
    return Commit("DeletePayment");
}

bool TServerRepository::Import(const TDataSet& Data)
{
    if (!Begin())
        return false;
    auto Fail = [this] {
        Rollback();
        return false;
    };
    QSqlQuery& Customer = Prepared("INSERT INTO Customers (Code, Name, City, Country, Note) VALUES (?, ?, ?, ?, ?)");
    for (const TCustomer& C : Data.Customers) {
        Customer.bindValue(0, Utf8(C.Code));
        Customer.bindValue(1, Utf8(C.Name));
        Customer.bindValue(2, Utf8(C.City));
        Customer.bindValue(3, Utf8(C.Country));
        Customer.bindValue(4, Blob(C.Note));
        if (!Exec(Customer, "Import"))
            return Fail();
    }
    Customer.finish();
    QSqlQuery& Invoice = Prepared("INSERT INTO Invoices (Number, InvoiceDate, CustomerCode, AmountCents, TermsDays)"
                                  " VALUES (?, ?, ?, ?, ?)");
    for (const TInvoice& I : Data.Invoices) {
        Invoice.bindValue(0, Utf8(I.Number));
        Invoice.bindValue(1, IsoDate(I.Date));
        Invoice.bindValue(2, Utf8(I.CustomerCode));
        Invoice.bindValue(3, qlonglong(I.AmountCents));
        Invoice.bindValue(4, I.TermsDays);
        if (!Exec(Invoice, "Import"))
            return Fail();
    }
    Invoice.finish();
    QSqlQuery& Follow = Prepared("INSERT OR IGNORE INTO FollowedInvoices (Number) VALUES (?)");
    for (const std::string& Number : Data.Followed) {
        Follow.bindValue(0, Utf8(Number));
        if (!Exec(Follow, "Import"))
            return Fail();
    }
    Follow.finish();
    QSqlQuery& Payment = Prepared("INSERT INTO Payments (InvoiceNumber, PaymentIndex, PaymentDate, AmountCents, Note)"
                                  " VALUES (?, ?, ?, ?, ?)");
    for (const TPayment& P : Data.Payments) {
        Payment.bindValue(0, Utf8(P.InvoiceNumber));
        Payment.bindValue(1, P.Index);
        Payment.bindValue(2, IsoDate(P.Date));
        Payment.bindValue(3, qlonglong(P.AmountCents));
        Payment.bindValue(4, Blob(P.Note));
        if (!Exec(Payment, "Import"))
            return Fail();
    }
    Payment.finish();
    if (!ExecPlain(QStringLiteral(
            "INSERT INTO PaymentCounters (InvoiceNumber, LastIndex)"
            " SELECT InvoiceNumber, MAX(PaymentIndex) FROM Payments WHERE true GROUP BY InvoiceNumber"
            " ON CONFLICT (InvoiceNumber) DO UPDATE SET LastIndex = max(LastIndex, excluded.LastIndex)")))
        return Fail();
    return Commit("Import") == TChangeResult::Applied;
}

std::string TServerRepository::Dump()
{
    static const char* const Tables[] = {
        "SELECT Code, Name, City, Country, hex(Note) FROM Customers ORDER BY Code",
        "SELECT Number, InvoiceDate, CustomerCode, AmountCents, TermsDays FROM Invoices ORDER BY Number",
        "SELECT Number FROM FollowedInvoices ORDER BY Number",
        ("SELECT InvoiceNumber, PaymentIndex, PaymentDate, AmountCents, hex(Note) FROM Payments"
         " ORDER BY InvoiceNumber, PaymentIndex"),
        "SELECT InvoiceNumber, LastIndex FROM PaymentCounters ORDER BY InvoiceNumber",
    };
    std::string Out;
    for (const char* Sql : Tables) {
        QSqlQuery& Query = Prepared(Sql);
        TFinish Done(Query);
        if (!Exec(Query, "Dump"))
            return Out + "(failed)";
        const int Columns = Query.record().count();
        while (Query.next()) {
            for (int C = 0; C < Columns; ++C) {
                Out += Bytes(Query.value(C));
                Out += '|';
            }
            Out += '\n';
        }
        Out += "--\n";
    }
    return Out;
}
