#include "server/LServerRepository_Unit.h"

#include <algorithm>
#include <atomic>

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <QUrl>
#include <QVariant>

#include "server/LServerLog_Unit.h"
#include "server/LSqlTransaction_Unit.h"

namespace {

std::atomic<int> ConnectionCounter{0};

QString IsoDate(const QDate& Date) { return Date.toString(Qt::ISODate); }
// Dates are stored as yyyy-MM-dd; read straight from the digits, as this runs for every row.
QDate FromIso(const QVariant& Value)
{
    const QString Text = Value.toString();
    if (Text.size() != 10 || Text[4] != QLatin1Char('-') || Text[7] != QLatin1Char('-'))
        return QDate::fromString(Text, Qt::ISODate);
    int Digits[8] = {};
    int N = 0;
    for (qsizetype I = 0; I < 10; ++I) {
        if (I == 4 || I == 7)
            continue;
        const char16_t C = Text[I].unicode();
        if (C < u'0' || C > u'9')
            return {};
        Digits[N++] = C - u'0';
    }
    return QDate(Digits[0] * 1000 + Digits[1] * 100 + Digits[2] * 10 + Digits[3], Digits[4] * 10 + Digits[5],
                 Digits[6] * 10 + Digits[7]);
}

QString Utf8(const std::string& Text) { return QString::fromUtf8(Text.data(), qsizetype(Text.size())); }
std::string Bytes(const QVariant& Value)
{
    // Texts come as QString and notes as QByteArray: each read without a type conversion.
    if (Value.metaType().id() == QMetaType::QString)
        return Value.toString().toStdString();
    const QByteArray Data = Value.toByteArray();
    return std::string(Data.constData(), std::size_t(Data.size()));
}
QByteArray Blob(const std::string& Text) { return QByteArray(Text.data(), qsizetype(Text.size())); }

// Resets a prepared query when the reading is done, so that no read transaction stays open.
class TFinish final {
public:
    explicit TFinish(QSqlQuery& Query) : fQuery(Query) { }
    ~TFinish() { fQuery.finish(); }
    TFinish(const TFinish&) = delete;
    TFinish& operator=(const TFinish&) = delete;

private:
    QSqlQuery& fQuery;
};

} // namespace

TServerRepository::TServerRepository() = default;

TServerRepository::~TServerRepository() { Close(); }

bool TServerRepository::IsPostgresTarget(const QString& Target)
{
    return Target.startsWith(QStringLiteral("postgresql://")) || Target.startsWith(QStringLiteral("postgres://"));
}

bool TServerRepository::Open(const QString& Target, const QString& Password)
{
    Close();
    fConnectionName = QStringLiteral("corvane-server-%1").arg(++ConnectionCounter);
    const bool Postgres = IsPostgresTarget(Target);
    fEngine = Postgres ? TSqlEngine::PostgreSQL : TSqlEngine::SQLite;
    const bool Ok = Postgres ? OpenPostgres(Target, Password) : OpenSQLite(Target);
    if (!Ok || !Migrate()) {
        Close();
        return false;
    }
    return true;
}

bool TServerRepository::OpenSQLite(const QString& Path)
{
    {
        QSqlDatabase Db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), fConnectionName);
        Db.setDatabaseName(Path);
        if (!Db.open()) {
            ServerLog::Error("TServerRepository.Open: cannot open", Path.toStdString(),
                             Db.lastError().text().toStdString());
            return false;
        }
    }
    fOpen = true;
    const bool InMemory = Path == QStringLiteral(":memory:");
    // WAL lets readers go on while a change commits; FULL makes a commit survive a power cut,
    // not only a crash of the process.
    bool Ok = ExecPlain("PRAGMA foreign_keys = ON") && ExecPlain("PRAGMA busy_timeout = 5000");
    if (Ok && !InMemory) {
        QSqlQuery Mode(Database());
        Ok = Mode.exec(QStringLiteral("PRAGMA journal_mode = WAL")) && Mode.next() &&
             Mode.value(0).toString().compare(QStringLiteral("wal"), Qt::CaseInsensitive) == 0;
        if (!Ok)
            ServerLog::Error("TServerRepository.Open: cannot switch to WAL", Path.toStdString());
        // Keep the pages of a large customer base in memory rather than re-reading them
        // on every request (64 MiB of cache, reads through a 256 MiB map).
        Ok = Ok && ExecPlain("PRAGMA synchronous = FULL") && ExecPlain("PRAGMA cache_size = -65536") &&
             ExecPlain("PRAGMA mmap_size = 268435456");
    }
    return Ok;
}

bool TServerRepository::OpenPostgres(const QString& Target, const QString& Password)
{
    const QUrl Url(Target, QUrl::StrictMode);
    const QString Name = Url.path().mid(1);
    // The URL is shown in the log: it must never hold the password.
    const std::string Shown = Url.toString(QUrl::RemovePassword).toStdString();
    if (!Url.isValid() || Url.host().isEmpty() || Name.isEmpty() || Name.contains(QLatin1Char('/')) || Url.hasQuery() ||
        Url.hasFragment()) {
        ServerLog::Error("TServerRepository.Open: expected postgresql://user@host:port/dbname, not", Shown);
        return false;
    }
    if (!Url.password().isEmpty()) {
        ServerLog::Error("TServerRepository.Open: the password may not be part of the database URL");
        return false;
    }
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL"))) {
        ServerLog::Error("TServerRepository.Open: Qt's PostgreSQL driver is missing (Debian: libqt6sql6-psql)");
        return false;
    }
    {
        QSqlDatabase Db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), fConnectionName);
        Db.setHostName(Url.host());
        Db.setPort(Url.port(5432));
        Db.setDatabaseName(Name);
        Db.setUserName(Url.userName());
        if (!Password.isEmpty())
            Db.setPassword(Password);
        Db.setConnectOptions(QStringLiteral("connect_timeout=10;application_name=corvane-server"));
        if (!Db.open()) {
            ServerLog::Error("TServerRepository.Open: cannot open", Shown, Db.lastError().text().toStdString());
            return false;
        }
    }
    fOpen = true;
    // Texts and dates travel as UTF-8 and ISO, whatever the server's own settings.
    return ExecPlain("SET client_encoding = 'UTF8'") && ExecPlain("SET DateStyle = 'ISO, YMD'");
}

void TServerRepository::Close()
{
    for (std::unique_ptr<QSqlQuery>& Query : fPrepared)
        Query.reset();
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

QSqlDatabase TServerRepository::Database() const { return QSqlDatabase::database(fConnectionName, false); }

bool TServerRepository::ExecPlain(const std::string& Sql)
{
    QSqlQuery Query(Database());
    if (!Query.exec(QString::fromStdString(Sql))) {
        NoteError(Query.lastError());
        ServerLog::Error("TServerRepository: SQL failed", Sql, Query.lastError().text().toStdString());
        return false;
    }
    return true;
}

bool TServerRepository::Migrate()
{
    const std::vector<TSqlMigration>& Known = ServerSql::Migrations(fEngine);
    TSqlTransaction Transaction(Database());
    if (!Transaction.Active())
        return false;
    for (const std::string& Statement : ServerSql::MigrationPrologue(fEngine))
        if (!ExecPlain(Statement))
            return false;
    std::vector<int> Applied = AppliedMigrations();
    if (!Applied.empty() && Applied.back() > Known.back().Version) {
        ServerLog::Error("TServerRepository.Open: database made by a newer server, schema version", Applied.back());
        return false;
    }
    for (const TSqlMigration& Migration : Known) {
        if (std::find(Applied.begin(), Applied.end(), Migration.Version) != Applied.end())
            continue;
        for (const std::string& Statement : Migration.Statements)
            if (!ExecPlain(Statement))
                return false;
        QSqlQuery Record(Database());
        Record.prepare(QStringLiteral("INSERT INTO SchemaMigrations (Version, AppliedAt) VALUES (?, ?)"));
        Record.bindValue(0, Migration.Version);
        Record.bindValue(1, QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
        if (!Record.exec()) {
            ServerLog::Error("TServerRepository.Open: cannot record migration", Migration.Version,
                             Record.lastError().text().toStdString());
            return false;
        }
        ServerLog::Info("database schema migrated to version", Migration.Version);
    }
    return Transaction.Commit("Migrate");
}

std::vector<int> TServerRepository::AppliedMigrations()
{
    std::vector<int> Versions;
    QSqlQuery Query(Database());
    Query.setForwardOnly(true);
    if (!Query.exec(QStringLiteral("SELECT Version FROM SchemaMigrations ORDER BY Version")))
        return Versions;
    while (Query.next())
        Versions.push_back(Query.value(0).toInt());
    return Versions;
}

QSqlQuery& TServerRepository::Prepared(TSqlStatement Statement)
{
    std::unique_ptr<QSqlQuery>& Slot = fPrepared[std::size_t(Statement)];
    if (Slot)
        return *Slot;
    Slot = std::make_unique<QSqlQuery>(Database());
    Slot->setForwardOnly(true);
    const std::string Sql = ServerSql::Text(fEngine, Statement);
    if (!Slot->prepare(QString::fromStdString(Sql)))
        ServerLog::Error("TServerRepository: cannot prepare", Sql, Slot->lastError().text().toStdString());
    return *Slot;
}

bool TServerRepository::IsConflict(const QSqlError& Error) const
{
    const QString Code = Error.nativeErrorCode();
    if (fEngine == TSqlEngine::PostgreSQL)
        // serialization failure, deadlock, unique violation, lock not available
        return Code == QStringLiteral("40001") || Code == QStringLiteral("40P01") || Code == QStringLiteral("23505") ||
               Code == QStringLiteral("55P03");
    // SQLITE_BUSY, SQLITE_LOCKED
    return Code == QStringLiteral("5") || Code == QStringLiteral("6");
}

void TServerRepository::NoteError(const QSqlError& Error) { fConflict = fConflict || IsConflict(Error); }

bool TServerRepository::Exec(QSqlQuery& Query, const char* What)
{
    if (!fOpen)
        return false;
    if (!Query.exec()) {
        NoteError(Query.lastError());
        ServerLog::Error("TServerRepository.", What, "failed:", Query.lastError().text().toStdString());
        Query.finish();
        return false;
    }
    return true;
}

TChangeResult TServerRepository::Committed(TSqlTransaction& Transaction, const char* What)
{
    if (Transaction.Commit(What))
        return TChangeResult::Applied;
    NoteError(Transaction.Error());
    return TChangeResult::Failed;
}

template <class F> TChangeResult TServerRepository::Retrying(const char* What, F&& Change)
{
    for (int Attempt = 1;; ++Attempt) {
        fConflict = false;
        const TChangeResult Result = Change();
        if (Result != TChangeResult::Failed || !fConflict || Attempt == MaxAttempts)
            return Result;
        ServerLog::Warning("TServerRepository.", What, ": conflict with a concurrent change, try", Attempt + 1);
        // A short pause, longer at each try, lets the other change commit first.
        QThread::msleep(static_cast<unsigned long>(Attempt * 2));
    }
}

bool TServerRepository::IsEmpty()
{
    QSqlQuery& Query = Prepared(TSqlStatement::IsEmpty);
    TFinish Done(Query);
    if (!Exec(Query, "IsEmpty") || !Query.next())
        return true;
    return !Query.value(0).toBool();
}

bool TServerRepository::ReadEnded(QSqlQuery& Query, const char* What)
{
    // next() is false at the end of the rows and on a failure alike (an overflowing sum, a
    // lost connection): only the error tells them apart.
    if (Query.lastError().type() == QSqlError::NoError)
        return true;
    ServerLog::Error("TServerRepository.", What, "failed while reading:", Query.lastError().text().toStdString());
    return false;
}

TRows<TCustomerBalance> TServerRepository::ReadBalances(QSqlQuery& Query, const char* What)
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
    if (!ReadEnded(Query, What))
        return std::nullopt;
    return Rows;
}

TRows<TCustomerBalance> TServerRepository::CustomerBalances()
{
    QSqlQuery& Query = Prepared(TSqlStatement::CustomerBalances);
    TFinish Done(Query);
    if (!Exec(Query, "CustomerBalances"))
        return std::nullopt;
    return ReadBalances(Query, "CustomerBalances");
}

TLookup<TCustomerBalance> TServerRepository::CustomerBalance(const std::string& Code)
{
    QSqlQuery& Query = Prepared(TSqlStatement::CustomerBalance);
    TFinish Done(Query);
    Query.bindValue(0, Utf8(Code));
    if (!Exec(Query, "CustomerBalance"))
        return {true, std::nullopt};
    TRows<TCustomerBalance> Rows = ReadBalances(Query, "CustomerBalance");
    if (!Rows)
        return {true, std::nullopt};
    if (Rows->empty())
        return {};
    return {false, std::move(Rows->front())};
}

TLookup<TCustomer> TServerRepository::FindCustomer(const std::string& Code)
{
    QSqlQuery& Query = Prepared(TSqlStatement::FindCustomer);
    TFinish Done(Query);
    Query.bindValue(0, Utf8(Code));
    if (!Exec(Query, "FindCustomer"))
        return {true, std::nullopt};
    if (!Query.next())
        return {!ReadEnded(Query, "FindCustomer"), std::nullopt};
    TCustomer Customer;
    Customer.Code = Bytes(Query.value(0));
    Customer.Name = Bytes(Query.value(1));
    Customer.City = Bytes(Query.value(2));
    Customer.Country = Bytes(Query.value(3));
    Customer.Note = Bytes(Query.value(4));
    return {false, std::move(Customer)};
}

TRows<TInvoiceStanding> TServerRepository::ReadStandings(QSqlQuery& Query, const char* What)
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
    if (!ReadEnded(Query, What))
        return std::nullopt;
    return Rows;
}

TRows<TInvoiceStanding> TServerRepository::FollowedInvoices(const std::string& Code)
{
    QSqlQuery& Query = Prepared(TSqlStatement::FollowedInvoices);
    TFinish Done(Query);
    Query.bindValue(0, Utf8(Code));
    if (!Exec(Query, "FollowedInvoices"))
        return std::nullopt;
    std::vector<TInvoiceStanding> Rows;
    while (Query.next()) {
        TInvoiceStanding Row;
        Row.Invoice.Number = Bytes(Query.value(0));
        Row.Invoice.Date = FromIso(Query.value(1));
        Row.Invoice.CustomerCode = Code;
        Row.Invoice.AmountCents = Query.value(2).toLongLong();
        Row.Invoice.TermsDays = Query.value(3).toInt();
        Row.Followed = true;
        Row.PaidCents = Query.value(4).toLongLong();
        Rows.push_back(std::move(Row));
    }
    if (!ReadEnded(Query, "FollowedInvoices"))
        return std::nullopt;
    return Rows;
}

TLookup<TInvoiceStanding> TServerRepository::FindInvoice(const std::string& Number)
{
    QSqlQuery& Query = Prepared(TSqlStatement::FindInvoice);
    TFinish Done(Query);
    Query.bindValue(0, Utf8(Number));
    if (!Exec(Query, "FindInvoice"))
        return {true, std::nullopt};
    TRows<TInvoiceStanding> Rows = ReadStandings(Query, "FindInvoice");
    if (!Rows)
        return {true, std::nullopt};
    if (Rows->empty())
        return {};
    return {false, std::move(Rows->front())};
}

TRows<TInvoiceStanding> TServerRepository::FollowedInvoicesDueBetween(const QDate& From, const QDate& To)
{
    QSqlQuery& Query = Prepared(TSqlStatement::FollowedInvoicesDueBetween);
    TFinish Done(Query);
    Query.bindValue(0, IsoDate(From));
    Query.bindValue(1, IsoDate(To));
    if (!Exec(Query, "FollowedInvoicesDueBetween"))
        return std::nullopt;
    return ReadStandings(Query, "FollowedInvoicesDueBetween");
}

TRows<TPayment> TServerRepository::Payments(const std::string& Number)
{
    QSqlQuery& Query = Prepared(TSqlStatement::Payments);
    TFinish Done(Query);
    Query.bindValue(0, Utf8(Number));
    if (!Exec(Query, "Payments"))
        return std::nullopt;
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
    if (!ReadEnded(Query, "Payments"))
        return std::nullopt;
    return Rows;
}

TChangeResult TServerRepository::SetCustomerNote(const std::string& Code, const std::string& Note)
{
    return Retrying("SetCustomerNote", [&] {
        TSqlTransaction Transaction(Database());
        if (!Transaction.Active())
            return TChangeResult::Failed;
        QSqlQuery& Query = Prepared(TSqlStatement::SetCustomerNote);
        TFinish Done(Query);
        Query.bindValue(0, Blob(Note));
        Query.bindValue(1, Utf8(Code));
        if (!Exec(Query, "SetCustomerNote"))
            return TChangeResult::Failed;
        if (Query.numRowsAffected() == 0)
            return TChangeResult::Refused;
        return Committed(Transaction, "SetCustomerNote");
    });
}

TChangeResult TServerRepository::FollowInvoice(const std::string& Number)
{
    const TLookup<TInvoiceStanding> Invoice = FindInvoice(Number);
    if (Invoice.Failed)
        return TChangeResult::Failed;
    if (!Invoice.Row)
        return TChangeResult::Refused;
    if (Invoice.Row->Followed)
        return TChangeResult::Unchanged;
    return Retrying("FollowInvoice", [&] {
        TSqlTransaction Transaction(Database());
        if (!Transaction.Active())
            return TChangeResult::Failed;
        QSqlQuery& Query = Prepared(TSqlStatement::FollowInvoice);
        TFinish Done(Query);
        Query.bindValue(0, Utf8(Number));
        if (!Exec(Query, "FollowInvoice"))
            return TChangeResult::Failed;
        // Another server followed it in the meantime.
        if (Query.numRowsAffected() == 0)
            return TChangeResult::Unchanged;
        return Committed(Transaction, "FollowInvoice");
    });
}

TChangeResult TServerRepository::UnfollowInvoice(const std::string& Number)
{
    return Retrying("UnfollowInvoice", [&] {
        TSqlTransaction Transaction(Database());
        if (!Transaction.Active())
            return TChangeResult::Failed;
        QSqlQuery& Query = Prepared(TSqlStatement::UnfollowInvoice);
        TFinish Done(Query);
        Query.bindValue(0, Utf8(Number));
        if (!Exec(Query, "UnfollowInvoice"))
            return TChangeResult::Failed;
        if (Query.numRowsAffected() == 0)
            return TChangeResult::Unchanged;
        return Committed(Transaction, "UnfollowInvoice");
    });
}

TChangeResult TServerRepository::AddPayment(const std::string& Number, const QDate& Date, std::int64_t AmountCents,
                                            const std::string& Note, int* NewIndex)
{
    if (!Date.isValid())
        return TChangeResult::Refused;
    return Retrying("AddPayment", [&] { return TryAddPayment(Number, Date, AmountCents, Note, NewIndex); });
}

TChangeResult TServerRepository::TryAddPayment(const std::string& Number, const QDate& Date, std::int64_t AmountCents,
                                               const std::string& Note, int* NewIndex)
{
    TSqlTransaction Transaction(Database());
    if (!Transaction.Active())
        return TChangeResult::Failed;
    {
        QSqlQuery& Followed = Prepared(TSqlStatement::IsFollowed);
        TFinish Done(Followed);
        Followed.bindValue(0, Utf8(Number));
        if (!Exec(Followed, "AddPayment"))
            return TChangeResult::Failed;
        if (!Followed.next())
            return ReadEnded(Followed, "AddPayment") ? TChangeResult::Refused : TChangeResult::Failed;
    }
    {
        QSqlQuery& Ledger = Prepared(TSqlStatement::LedgerTotals);
        TFinish Done(Ledger);
        if (!Exec(Ledger, "AddPayment") || !Ledger.next())
            return TChangeResult::Failed;
        bool PaidOk = false;
        bool InvoicedOk = false;
        const std::int64_t Paid = Ledger.value(0).toLongLong(&PaidOk);
        const std::int64_t Invoiced = Ledger.value(1).toLongLong(&InvoicedOk);
        if (!PaidOk || !InvoicedOk)
            return TChangeResult::Failed;
        const std::int64_t Room = MaxLedgerCents - std::min(MaxLedgerCents, Paid) - std::min(MaxLedgerCents, Invoiced);
        if (Paid > MaxLedgerCents || Invoiced > MaxLedgerCents || AmountCents > Room || -AmountCents > Room) {
            ServerLog::Warning("TServerRepository.AddPayment: refused, the ledger would pass its bound of",
                               static_cast<long long>(MaxLedgerCents), "cents");
            return TChangeResult::Refused;
        }
    }
    {
        QSqlQuery& Counter = Prepared(TSqlStatement::NextPaymentIndex);
        TFinish Done(Counter);
        Counter.bindValue(0, Utf8(Number));
        if (!Exec(Counter, "AddPayment"))
            return TChangeResult::Failed;
    }
    int Index = 0;
    {
        QSqlQuery& Read = Prepared(TSqlStatement::LastPaymentIndex);
        TFinish Done(Read);
        Read.bindValue(0, Utf8(Number));
        if (!Exec(Read, "AddPayment") || !Read.next())
            return TChangeResult::Failed;
        Index = Read.value(0).toInt();
    }
    {
        QSqlQuery& Insert = Prepared(TSqlStatement::InsertPayment);
        TFinish Done(Insert);
        Insert.bindValue(0, Utf8(Number));
        Insert.bindValue(1, Index);
        Insert.bindValue(2, IsoDate(Date));
        Insert.bindValue(3, qlonglong(AmountCents));
        Insert.bindValue(4, Blob(Note));
        if (!Exec(Insert, "AddPayment"))
            return TChangeResult::Failed;
    }
    const TChangeResult Result = Committed(Transaction, "AddPayment");
    if (Result == TChangeResult::Applied && NewIndex)
        *NewIndex = Index;
    return Result;
}

TChangeResult TServerRepository::DeletePayment(const std::string& Number, int Index)
{
    return Retrying("DeletePayment", [&] {
        TSqlTransaction Transaction(Database());
        if (!Transaction.Active())
            return TChangeResult::Failed;
        QSqlQuery& Query = Prepared(TSqlStatement::DeletePayment);
        TFinish Done(Query);
        Query.bindValue(0, Utf8(Number));
        Query.bindValue(1, Index);
        if (!Exec(Query, "DeletePayment"))
            return TChangeResult::Failed;
        if (Query.numRowsAffected() == 0)
            return TChangeResult::Unchanged;
        return Committed(Transaction, "DeletePayment");
    });
}

bool TServerRepository::Import(const TDataSet& Data)
{
    TSqlTransaction Transaction(Database());
    if (!Transaction.Active())
        return false;
    QSqlQuery& Customer = Prepared(TSqlStatement::ImportCustomer);
    TFinish CustomersDone(Customer);
    for (const TCustomer& C : Data.Customers) {
        Customer.bindValue(0, Utf8(C.Code));
        Customer.bindValue(1, Utf8(C.Name));
        Customer.bindValue(2, Utf8(C.City));
        Customer.bindValue(3, Utf8(C.Country));
        Customer.bindValue(4, Blob(C.Note));
        if (!Exec(Customer, "Import"))
            return false;
    }
    QSqlQuery& Invoice = Prepared(TSqlStatement::ImportInvoice);
    TFinish InvoicesDone(Invoice);
    for (const TInvoice& I : Data.Invoices) {
        Invoice.bindValue(0, Utf8(I.Number));
        Invoice.bindValue(1, IsoDate(I.Date));
        Invoice.bindValue(2, Utf8(I.CustomerCode));
        Invoice.bindValue(3, qlonglong(I.AmountCents));
        Invoice.bindValue(4, I.TermsDays);
        if (!Exec(Invoice, "Import"))
            return false;
    }
    QSqlQuery& Follow = Prepared(TSqlStatement::ImportFollowed);
    TFinish FollowedDone(Follow);
    for (const std::string& Number : Data.Followed) {
        Follow.bindValue(0, Utf8(Number));
        if (!Exec(Follow, "Import"))
            return false;
    }
    QSqlQuery& Payment = Prepared(TSqlStatement::ImportPayment);
    TFinish PaymentsDone(Payment);
    for (const TPayment& P : Data.Payments) {
        Payment.bindValue(0, Utf8(P.InvoiceNumber));
        Payment.bindValue(1, P.Index);
        Payment.bindValue(2, IsoDate(P.Date));
        Payment.bindValue(3, qlonglong(P.AmountCents));
        Payment.bindValue(4, Blob(P.Note));
        if (!Exec(Payment, "Import"))
            return false;
    }
    QSqlQuery& Counters = Prepared(TSqlStatement::ImportCounters);
    TFinish CountersDone(Counters);
    if (!Exec(Counters, "Import"))
        return false;
    if (!Transaction.Commit("Import"))
        return false;
    // PostgreSQL plans by its statistics: after a bulk load, gather them now rather than
    // when autovacuum comes by, or the first requests scan whole tables.
    if (fEngine == TSqlEngine::PostgreSQL)
        ExecPlain("ANALYZE");
    return true;
}

std::string TServerRepository::Dump()
{
    static const TSqlStatement Tables[] = {TSqlStatement::DumpCustomers, TSqlStatement::DumpInvoices,
                                           TSqlStatement::DumpFollowed, TSqlStatement::DumpPayments,
                                           TSqlStatement::DumpCounters};
    std::string Out;
    for (const TSqlStatement Table : Tables) {
        QSqlQuery& Query = Prepared(Table);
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
