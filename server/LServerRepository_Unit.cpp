/*
 * Carries out the reads and changes of the customer, invoice and payment storage as prepared
 * statements on one database object, turning rows into records and back. A read goes through a
 * body that can be run again from the start on a new connection, and gives either its whole result
 * or a failure. A change begins a transaction, looks up the pending change key, runs its
 * statements, then stores the key, bumps the shared change count and commits, in that order. The
 * key pointer and the last committed count are the state that changes share beyond the database
 * itself, and both are updated only on the way out.
 */
#include "server/LServerRepository_Unit.h"

#include <algorithm>
#include <functional>
#include <memory>

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include "server/LServerLog_Unit.h"
#include "server/LSqlTransaction_Unit.h"
#include "wire/lProtocol_Unit.h"

namespace {

QString IsoDate(const QDate& Date) { return Date.toString(Qt::ISODate); }
// Dates are stored as yyyy-MM-dd; read straight from the digits, as this runs for every row.
QDate FromIso(const QVariant& Value)
{
    const QString Text = Value.toString();
    if (Text.size() != 10 || Text[4] != QLatin1Char('-') || Text[7] != QLatin1Char('-'))
        return QDate::fromString(Text, Qt::ISODate);
    int Digits[8] = {};
    int N = 0;
    // Skipping the two dashes leaves eight positions, so N cannot run past Digits.
    for (qsizetype I = 0; I < 10; ++I) {
        if (I == 4 || I == 7)
            continue;
        const char16_t C = Text[I].unicode();
        if (C < u'0' || C > u'9')
            return {};
        Digits[N++] = C - u'0';
    }
    // QDate checks the ranges itself: a month of 13 gives an invalid date, not a shifted one.
    return QDate(Digits[0] * 1000 + Digits[1] * 100 + Digits[2] * 10 + Digits[3], Digits[4] * 10 + Digits[5],
                 Digits[6] * 10 + Digits[7]);
}

// The length is passed on, so a zero byte inside the text does not end it. Bytes that are not
// valid UTF-8 come out as replacement characters, which is why notes go through Blob instead.
QString Utf8(const std::string& Text) { return QString::fromUtf8(Text.data(), qsizetype(Text.size())); }
std::string Bytes(const QVariant& Value)
{
    // Texts come as QString and notes as QByteArray: each read without a type conversion.
    if (Value.metaType().id() == QMetaType::QString)
        return Value.toString().toStdString();
    // Numbers take this way too and come out as their decimal text, which Dump relies on. A null
    // value gives an empty string.
    const QByteArray Data = Value.toByteArray();
    return std::string(Data.constData(), std::size_t(Data.size()));
}
QByteArray Blob(const std::string& Text) { return QByteArray(Text.data(), qsizetype(Text.size())); }

// Resets a prepared query when the reading is done, so that no read transaction stays open.
class TFinish final {
public:
    // Made right after Prepared and before the first bindValue, so that every return that follows,
    // failures included, resets the query. The query belongs to the database object and is used
    // again by the next call; the guard only borrows it.
    explicit TFinish(QSqlQuery& Query) : fQuery(Query) { }
    ~TFinish() { fQuery.finish(); }
    TFinish(const TFinish&) = delete;
    TFinish& operator=(const TFinish&) = delete;

private:
    QSqlQuery& fQuery;
};

// Runs Body as one read: once more on a new connection when the old one was lost during it.
template <class T> TRows<T> ReadRows(TServerDatabase& Db, const std::function<TRows<T>()>& Body)
{
    // Starts as a failure, so that a read whose Body could not be run is not taken for an empty
    // list. A second run overwrites what the first one left.
    TRows<T> Out;
    Db.Read([&] {
        Out = Body();
        return Out.has_value();
    });
    return Out;
}

template <class T> TLookup<T> ReadLookup(TServerDatabase& Db, const std::function<TLookup<T>()>& Body)
{
    // Failed is set from the start for the same reason: without it, a Body that was not run would
    // look like "not found".
    TLookup<T> Out{true, std::nullopt};
    Db.Read([&] {
        Out = Body();
        return !Out.Failed;
    });
    return Out;
}

// The one row of Statement for Key, read as one read: RowOf makes its record from the query
// placed on it. No row when none matched; Failed when the database could not answer (on any
// row, the end included), which callers must never take for "not found".
template <class T, class TRowOf>
TLookup<T> ReadOne(TServerDatabase& Db, TSqlStatement Statement, const char* What, const std::string& Key,
                   const TRowOf& RowOf)
{
    return ReadLookup<T>(Db, [&]() -> TLookup<T> {
        // Asked for inside the body, not before it: after a reconnection the second run needs the
        // statement of the new connection.
        QSqlQuery& Query = Db.Prepared(Statement);
        TFinish Done(Query);
        Query.bindValue(0, Utf8(Key));
        if (!Db.Exec(Query, What))
            return {true, std::nullopt};
        std::optional<T> Row;
        // Reads on after the first row, which is the one kept, because next() gives false both at
        // the end and on an error. Only when it has done so can ReadEnded tell the two apart.
        while (Query.next())
            if (!Row)
                Row = RowOf(Query);
        if (!Db.ReadEnded(Query, What))
            return {true, std::nullopt};
        return {false, std::move(Row)};
    });
}

// Shared by the list and the single lookup, so both statements must give these seven columns in
// this order. The customer's Note is not among them and stays empty; FindCustomer is the read that
// fills it.
TCustomerBalance BalanceOf(const QSqlQuery& Query)
{
    TCustomerBalance Row;
    Row.Customer.Code = Bytes(Query.value(0));
    Row.Customer.Name = Bytes(Query.value(1));
    Row.Customer.City = Bytes(Query.value(2));
    Row.Customer.Country = Bytes(Query.value(3));
    Row.FollowedCount = Query.value(4).toInt();
    Row.InvoicedCents = Query.value(5).toLongLong();
    Row.PaidCents = Query.value(6).toLongLong();
    return Row;
}

// Shared by FindInvoice and FollowedInvoicesDueBetween, whose statements must both give these
// eight columns in this order. Remaining amount and status are not read: the record works them out
// from AmountCents and PaidCents.
TInvoiceStanding StandingOf(const QSqlQuery& Query)
{
    TInvoiceStanding Row;
    Row.Invoice.Number = Bytes(Query.value(0));
    Row.Invoice.Date = FromIso(Query.value(1));
    Row.Invoice.CustomerCode = Bytes(Query.value(2));
    Row.Invoice.AmountCents = Query.value(3).toLongLong();
    Row.Invoice.TermsDays = Query.value(4).toInt();
    Row.CustomerName = Bytes(Query.value(5));
    Row.Followed = Query.value(6).toBool();
    Row.PaidCents = Query.value(7).toLongLong();
    return Row;
}

} // namespace

TServerRepository::TServerRepository() = default;

TServerRepository::~TServerRepository() { Close(); }

bool TServerRepository::Open(const QString& Target, const QString& Password, const TDatabaseSettings& Settings)
{
    return fDb.Open(Target, Password, Settings);
}

void TServerRepository::Close() { fDb.Close(); }

bool TServerRepository::IsEmpty()
{
    bool Empty = true;
    fDb.Read([&] {
        QSqlQuery& Query = fDb.Prepared(TSqlStatement::IsEmpty);
        TFinish Done(Query);
        // The statement is expected to give one row whatever the tables hold, so a missing row
        // counts as a failed read, not as an empty database.
        if (!fDb.Exec(Query, "IsEmpty") || !Query.next())
            return false;
        // The value says whether there is something stored, hence the negation: 1 gives false.
        Empty = !Query.value(0).toBool();
        return true;
    });
    return Empty;
}

// Expects a query that has been executed and not yet stepped. The caller keeps the guard that
// resets it. Rows gathered before an error are dropped, as a shortened list would give wrong
// totals without a sign of it.
TRows<TCustomerBalance> TServerRepository::ReadBalances(QSqlQuery& Query, const char* What)
{
    std::vector<TCustomerBalance> Rows;
    while (Query.next())
        Rows.push_back(BalanceOf(Query));
    if (!fDb.ReadEnded(Query, What))
        return std::nullopt;
    return Rows;
}

TRows<TCustomerBalance> TServerRepository::CustomerBalances()
{
    // The rows are gathered in a vector local to each run, so a second run after a lost connection
    // does not list customers twice.
    return ReadRows<TCustomerBalance>(fDb, [&]() -> TRows<TCustomerBalance> {
        QSqlQuery& Query = fDb.Prepared(TSqlStatement::CustomerBalances);
        TFinish Done(Query);
        if (!fDb.Exec(Query, "CustomerBalances"))
            return std::nullopt;
        return ReadBalances(Query, "CustomerBalances");
    });
}

TLookup<TCustomerBalance> TServerRepository::CustomerBalance(const std::string& Code)
{
    return ReadOne<TCustomerBalance>(fDb, TSqlStatement::CustomerBalance, "CustomerBalance", Code, BalanceOf);
}

TLookup<TCustomer> TServerRepository::FindCustomer(const std::string& Code)
{
    return ReadOne<TCustomer>(fDb, TSqlStatement::FindCustomer, "FindCustomer", Code, [](const QSqlQuery& Query) {
        TCustomer Customer;
        Customer.Code = Bytes(Query.value(0));
        Customer.Name = Bytes(Query.value(1));
        Customer.City = Bytes(Query.value(2));
        Customer.Country = Bytes(Query.value(3));
        Customer.Note = Bytes(Query.value(4));
        return Customer;
    });
}

// Same contract as ReadBalances, for statements with the full set of columns, customer name and
// followed flag included.
TRows<TInvoiceStanding> TServerRepository::ReadStandings(QSqlQuery& Query, const char* What)
{
    std::vector<TInvoiceStanding> Rows;
    while (Query.next())
        Rows.push_back(StandingOf(Query));
    if (!fDb.ReadEnded(Query, What))
        return std::nullopt;
    return Rows;
}

TRows<TInvoiceStanding> TServerRepository::ReadFollowed(QSqlQuery& Query, const char* What, const std::string* Code)
{
    // With a Code the columns are number 0, date 1, amount 2, terms 3, paid 4. Without one the
    // customer's code sits at 2 and moves the last three to 3, 4 and 5. A statement whose columns
    // change must keep to one of these two layouts.
    const int Shift = Code ? 0 : 1;
    std::vector<TInvoiceStanding> Rows;
    while (Query.next()) {
        TInvoiceStanding Row;
        Row.Invoice.Number = Bytes(Query.value(0));
        Row.Invoice.Date = FromIso(Query.value(1));
        Row.Invoice.CustomerCode = Code ? *Code : Bytes(Query.value(2));
        Row.Invoice.AmountCents = Query.value(2 + Shift).toLongLong();
        Row.Invoice.TermsDays = Query.value(3 + Shift).toInt();
        // Set here because the statements have no column for it: they give followed invoices only.
        Row.Followed = true;
        Row.PaidCents = Query.value(4 + Shift).toLongLong();
        Rows.push_back(std::move(Row));
    }
    if (!fDb.ReadEnded(Query, What))
        return std::nullopt;
    return Rows;
}

TRows<TInvoiceStanding> TServerRepository::FollowedInvoices(const std::string& Code)
{
    return ReadRows<TInvoiceStanding>(fDb, [&]() -> TRows<TInvoiceStanding> {
        QSqlQuery& Query = fDb.Prepared(TSqlStatement::FollowedInvoices);
        TFinish Done(Query);
        Query.bindValue(0, Utf8(Code));
        if (!fDb.Exec(Query, "FollowedInvoices"))
            return std::nullopt;
        // Passing Code must go with a statement that leaves the customer's column out; the two
        // choices belong together.
        return ReadFollowed(Query, "FollowedInvoices", &Code);
    });
}

TLookup<TInvoiceStanding> TServerRepository::FindInvoice(const std::string& Number)
{
    return ReadOne<TInvoiceStanding>(fDb, TSqlStatement::FindInvoice, "FindInvoice", Number, StandingOf);
}

TRows<TInvoiceStanding> TServerRepository::FollowedInvoicesDueBetween(const QDate& From, const QDate& To)
{
    return ReadRows<TInvoiceStanding>(fDb, [&]() -> TRows<TInvoiceStanding> {
        QSqlQuery& Query = fDb.Prepared(TSqlStatement::FollowedInvoicesDueBetween);
        TFinish Done(Query);
        // Bound in the same yyyy-MM-dd form in which dates are stored. The bounds apply to the due
        // date: an invoice of 2024-01-31 with 30 days is due on 2024-03-01, so it is found by a
        // range holding that day, not by one that ends in February.
        Query.bindValue(0, IsoDate(From));
        Query.bindValue(1, IsoDate(To));
        if (!fDb.Exec(Query, "FollowedInvoicesDueBetween"))
            return std::nullopt;
        return ReadStandings(Query, "FollowedInvoicesDueBetween");
    });
}

TRows<TInvoiceStanding> TServerRepository::OutstandingInvoices()
{
    return ReadRows<TInvoiceStanding>(fDb, [&]() -> TRows<TInvoiceStanding> {
        QSqlQuery& Query = fDb.Prepared(TSqlStatement::OutstandingInvoices);
        TFinish Done(Query);
        if (!fDb.Exec(Query, "OutstandingInvoices"))
            return std::nullopt;
        // The null Code says that rows of several customers are mixed, so each row brings its own
        // customer code.
        return ReadFollowed(Query, "OutstandingInvoices", nullptr);
    });
}

TRows<TPayment> TServerRepository::Payments(const std::string& Number)
{
    return ReadRows<TPayment>(fDb, [&]() -> TRows<TPayment> {
        QSqlQuery& Query = fDb.Prepared(TSqlStatement::Payments);
        TFinish Done(Query);
        Query.bindValue(0, Utf8(Number));
        if (!fDb.Exec(Query, "Payments"))
            return std::nullopt;
        // An invoice without payments, or an unknown one, gives an empty list, which is a valid
        // answer and differs from the nothing given on failure.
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
        if (!fDb.ReadEnded(Query, "Payments"))
            return std::nullopt;
        return Rows;
    });
}

// Values are bound by position, so they must stand in the order of the statement's placeholders.
// NoRow lets the caller say what touching no row means: Refused when the record had to exist,
// Unchanged when the wish is already met.
TChangeResult TServerRepository::OneStatementChange(const char* What, TSqlStatement Statement,
                                                    const std::vector<QVariant>& Values, TChangeResult NoRow)
{
    return fDb.Change(What, [&] {
        // A change may be tried again after a conflict, so each attempt begins its own
        // transaction. It is declared before the query guards and thus destroyed after them: on
        // every return the statements are reset before the transaction goes.
        const std::unique_ptr<TSqlTransaction> Transaction = fDb.Begin();
        if (!Transaction->Active())
            return TChangeResult::Failed;
        bool KeyFailed = false;
        // Comes before the statement, so that a request sent twice with one key is applied once.
        // The result is Unchanged, and Replayed in the key tells this apart from a change that had
        // nothing to do.
        if (KeyAlreadyStored(&KeyFailed))
            return TChangeResult::Unchanged;
        if (KeyFailed)
            return TChangeResult::Failed;
        {
            QSqlQuery& Query = fDb.Prepared(Statement);
            TFinish Done(Query);
            for (std::size_t I = 0; I < Values.size(); ++I)
                Query.bindValue(int(I), Values[I]);
            if (!fDb.Exec(Query, What))
                return TChangeResult::Failed;
            // Leaves without a commit, so neither the key nor the change count is written; the
            // caller stores such an outcome with RecordChangeKey. The number is read while the
            // query is still active, before Done resets it.
            if (Query.numRowsAffected() == 0)
                return NoRow;
        }
        return CommitChange(*Transaction, What);
    });
}

bool TServerRepository::KeyAlreadyStored(bool* Failed)
{
    // Without a key there is nothing to look up. Failed is left as it was here, so callers must
    // set it to false beforehand.
    if (!fKey)
        return false;
    QSqlQuery& Query = fDb.Prepared(TSqlStatement::FindChangeKey);
    TFinish Done(Query);
    Query.bindValue(0, Utf8(fKey->Key));
    if (!fDb.Exec(Query, "FindChangeKey")) {
        *Failed = true;
        return false;
    }
    // No row means a new key only if the read ended well. Taking an error for "new" could apply
    // the same change twice.
    if (!Query.next()) {
        *Failed = !fDb.ReadEnded(Query, "FindChangeKey");
        return false;
    }
    fKey->Stored = true;
    fKey->Replayed = true;
    fKey->Outcome = Bytes(Query.value(0));
    return true;
}

TChangeResult TServerRepository::CommitChange(TSqlTransaction& Transaction, const char* What, const std::string& Detail)
{
    std::string Outcome;
    if (fKey) {
        // For a payment with index 7 the text is "OK;7", and plain "OK" for a change without
        // Detail. It is written before the commit, so it becomes visible only together with the
        // change.
        Outcome = Protocol::OutcomeText({true, Detail});
        QSqlQuery& Insert = fDb.Prepared(TSqlStatement::InsertChangeKey);
        TFinish Done(Insert);
        Insert.bindValue(0, Utf8(fKey->Key));
        Insert.bindValue(1, Utf8(Outcome));
        // The cast picks one of QVariant's constructors: std::int64_t may be a long, for which it
        // has none of its own.
        Insert.bindValue(2, qlonglong(fKey->Now));
        if (!fDb.Exec(Insert, What))
            return TChangeResult::Failed;
    }
    // Last before the commit: the count's row stays locked for the shortest time.
    std::int64_t Count = 0;
    if (!BumpChangeCount(What, &Count))
        return TChangeResult::Failed;
    const TChangeResult Result = fDb.Commit(Transaction, What);
    // Neither the count nor the key's fields are touched before the commit has succeeded. An
    // attempt that is rolled back and tried again thus leaves no count or outcome behind that the
    // database does not hold.
    if (Result == TChangeResult::Applied) {
        fLastChangeCount = Count;
        if (fKey) {
            fKey->Stored = true;
            fKey->Outcome = Outcome;
        }
    }
    return Result;
}

bool TServerRepository::BumpChangeCount(const char* What, std::int64_t* Count)
{
    {
        QSqlQuery& Bump = fDb.Prepared(TSqlStatement::BumpChangeCount);
        TFinish Done(Bump);
        if (!fDb.Exec(Bump, What))
            return false;
    }
    // Read inside the same transaction, so it gives this change's own bump and not one that
    // another server commits afterwards.
    QSqlQuery& Read = fDb.Prepared(TSqlStatement::ChangeCount);
    TFinish Done(Read);
    if (!fDb.Exec(Read, What) || !Read.next())
        return false;
    *Count = Read.value(0).toLongLong();
    return true;
}

TLookup<std::int64_t> TServerRepository::ChangeCount()
{
    return ReadLookup<std::int64_t>(fDb, [&]() -> TLookup<std::int64_t> {
        QSqlQuery& Query = fDb.Prepared(TSqlStatement::ChangeCount);
        TFinish Done(Query);
        if (!fDb.Exec(Query, "ChangeCount"))
            return {true, std::nullopt};
        // The count's row is expected to exist, so its absence is a failure, not a count of zero.
        if (!Query.next())
            return {true, std::nullopt};
        return {false, Query.value(0).toLongLong()};
    });
}

TLookup<std::string> TServerRepository::FindChangeKey(const std::string& Key)
{
    return ReadOne<std::string>(fDb, TSqlStatement::FindChangeKey, "FindChangeKey", Key,
                                [](const QSqlQuery& Query) { return Bytes(Query.value(0)); });
}

// Works in two steps: an insert that does nothing when the key is there, then a read of what is
// stored. If "OK;7" was stored first, a later call with another outcome still gives "OK;7". The
// change count is not bumped, as no record changes.
TLookup<std::string> TServerRepository::RecordChangeKey(const std::string& Key, const std::string& Outcome,
                                                        std::int64_t Now)
{
    const TChangeResult Stored = fDb.Change("RecordChangeKey", [&] {
        const std::unique_ptr<TSqlTransaction> Transaction = fDb.Begin();
        if (!Transaction->Active())
            return TChangeResult::Failed;
        {
            QSqlQuery& Insert = fDb.Prepared(TSqlStatement::InsertChangeKeyIfNew);
            TFinish Done(Insert);
            Insert.bindValue(0, Utf8(Key));
            Insert.bindValue(1, Utf8(Outcome));
            Insert.bindValue(2, qlonglong(Now));
            if (!fDb.Exec(Insert, "RecordChangeKey"))
                return TChangeResult::Failed;
        }
        return fDb.Commit(*Transaction, "RecordChangeKey");
    });
    if (Stored != TChangeResult::Applied)
        return {true, std::nullopt};
    // The first outcome stands, whichever server stored it.
    return FindChangeKey(Key);
}

int TServerRepository::PruneChangeKeys(std::int64_t Before, int Limit)
{
    // Stays -1 until a commit succeeds, so that a failure differs from 0, which means that no key
    // was old enough.
    int Pruned = -1;
    fDb.Change("PruneChangeKeys", [&] {
        const std::unique_ptr<TSqlTransaction> Transaction = fDb.Begin();
        if (!Transaction->Active())
            return TChangeResult::Failed;
        int Rows = 0;
        {
            QSqlQuery& Delete = fDb.Prepared(TSqlStatement::PruneChangeKeys);
            TFinish Done(Delete);
            Delete.bindValue(0, qlonglong(Before));
            Delete.bindValue(1, Limit);
            if (!fDb.Exec(Delete, "PruneChangeKeys"))
                return TChangeResult::Failed;
            // Taken before Done resets the query, and handed to Pruned only after the commit: rows
            // deleted by an attempt that is rolled back are not counted.
            Rows = Delete.numRowsAffected();
        }
        const TChangeResult Result = fDb.Commit(*Transaction, "PruneChangeKeys");
        if (Result == TChangeResult::Applied)
            Pruned = Rows;
        return Result;
    });
    return Pruned;
}

TChangeResult TServerRepository::SetCustomerNote(const std::string& Code, const std::string& Note)
{
    // The note comes first and the code second, as the statement's placeholders want them.
    // Touching no row means that the customer is unknown, hence Refused.
    return OneStatementChange("SetCustomerNote", TSqlStatement::SetCustomerNote, {Blob(Note), Utf8(Code)},
                              TChangeResult::Refused);
}

TChangeResult TServerRepository::FollowInvoice(const std::string& Number)
{
    // This lookup runs outside the transaction and serves to tell an unknown invoice from one
    // already followed, which the row count of the statement could not do. Its early returns come
    // before the key is looked up, so Replayed is not set by them.
    const TLookup<TInvoiceStanding> Invoice = FindInvoice(Number);
    if (Invoice.Failed)
        return TChangeResult::Failed;
    if (!Invoice.Row)
        return TChangeResult::Refused;
    if (Invoice.Row->Followed)
        return TChangeResult::Unchanged;
    // No row: another server followed it in the meantime.
    return OneStatementChange("FollowInvoice", TSqlStatement::FollowInvoice, {Utf8(Number)}, TChangeResult::Unchanged);
}

TChangeResult TServerRepository::UnfollowInvoice(const std::string& Number)
{
    return OneStatementChange("UnfollowInvoice", TSqlStatement::UnfollowInvoice, {Utf8(Number)},
                              TChangeResult::Unchanged);
}

TChangeResult TServerRepository::DeletePayment(const std::string& Number, int Index)
{
    return OneStatementChange("DeletePayment", TSqlStatement::DeletePayment, {Utf8(Number), Index},
                              TChangeResult::Unchanged);
}

TChangeResult TServerRepository::AddPayment(const std::string& Number, const QDate& Date, std::int64_t AmountCents,
                                            const std::string& Note, int* NewIndex)
{
    // An invalid date would turn into an empty text in IsoDate, so it is refused before a
    // transaction is begun.
    if (!Date.isValid())
        return TChangeResult::Refused;
    return fDb.Change("AddPayment", [&] { return TryAddPayment(Number, Date, AmountCents, Note, NewIndex); });
}

// One attempt at a payment, run again by AddPayment's Change on a conflict. The checks come before
// the index is drawn, and each statement has its own block so that it is reset before the next one
// runs.
TChangeResult TServerRepository::TryAddPayment(const std::string& Number, const QDate& Date, std::int64_t AmountCents,
                                               const std::string& Note, int* NewIndex)
{
    const std::unique_ptr<TSqlTransaction> Transaction = fDb.Begin();
    if (!Transaction->Active())
        return TChangeResult::Failed;
    bool KeyFailed = false;
    if (KeyAlreadyStored(&KeyFailed))
        return TChangeResult::Unchanged;
    if (KeyFailed)
        return TChangeResult::Failed;
    {
        QSqlQuery& Followed = fDb.Prepared(TSqlStatement::IsFollowed);
        TFinish Done(Followed);
        Followed.bindValue(0, Utf8(Number));
        if (!fDb.Exec(Followed, "AddPayment"))
            return TChangeResult::Failed;
        // No row after a read that ended well means that the invoice is not followed; an error
        // must not be reported as a refusal.
        if (!Followed.next())
            return fDb.ReadEnded(Followed, "AddPayment") ? TChangeResult::Refused : TChangeResult::Failed;
    }
    {
        QSqlQuery& Ledger = fDb.Prepared(TSqlStatement::LedgerTotals);
        TFinish Done(Ledger);
        if (!fDb.Exec(Ledger, "AddPayment") || !Ledger.next())
            return TChangeResult::Failed;
        bool PaidOk = false;
        bool InvoicedOk = false;
        const std::int64_t Paid = Ledger.value(0).toLongLong(&PaidOk);
        const std::int64_t Invoiced = Ledger.value(1).toLongLong(&InvoicedOk);
        // A total that does not convert to a 64-bit number would otherwise read as 0 and make the
        // ledger look empty.
        if (!PaidOk || !InvoicedOk)
            return TChangeResult::Failed;
        // Each total is cut to the bound before the subtraction, so the result lies no lower than
        // minus the bound and cannot overflow. With 1e18 paid and 2e18 invoiced, 1e18 is left, and
        // a payment of 1.5e18 is refused.
        const std::int64_t Room = MaxLedgerCents - std::min(MaxLedgerCents, Paid) - std::min(MaxLedgerCents, Invoiced);
        // Both signs are tested because the totals add up absolute amounts: a payment of -500
        // takes as much room as one of 500. The first two tests catch what the cut hides: with
        // 5e18 paid and nothing invoiced, Room is 0 and a payment of 0 would pass.
        if (Paid > MaxLedgerCents || Invoiced > MaxLedgerCents || AmountCents > Room || -AmountCents > Room) {
            ServerLog::Warning("TServerRepository.AddPayment: refused, the ledger would pass its bound of",
                               static_cast<long long>(MaxLedgerCents), "cents");
            return TChangeResult::Refused;
        }
    }
    {
        // The index comes from a counter kept per invoice, not from the highest payment present,
        // so deleting payment 3 does not give its number to the next one. A rollback takes the
        // step of the counter back too.
        QSqlQuery& Counter = fDb.Prepared(TSqlStatement::NextPaymentIndex);
        TFinish Done(Counter);
        Counter.bindValue(0, Utf8(Number));
        if (!fDb.Exec(Counter, "AddPayment"))
            return TChangeResult::Failed;
    }
    int Index = 0;
    {
        // Read back inside the transaction that moved the counter, so the number belongs to this
        // payment.
        QSqlQuery& Read = fDb.Prepared(TSqlStatement::LastPaymentIndex);
        TFinish Done(Read);
        Read.bindValue(0, Utf8(Number));
        if (!fDb.Exec(Read, "AddPayment") || !Read.next())
            return TChangeResult::Failed;
        Index = Read.value(0).toInt();
    }
    {
        QSqlQuery& Insert = fDb.Prepared(TSqlStatement::InsertPayment);
        TFinish Done(Insert);
        Insert.bindValue(0, Utf8(Number));
        Insert.bindValue(1, Index);
        Insert.bindValue(2, IsoDate(Date));
        Insert.bindValue(3, qlonglong(AmountCents));
        Insert.bindValue(4, Blob(Note));
        if (!fDb.Exec(Insert, "AddPayment"))
            return TChangeResult::Failed;
    }
    const TChangeResult Result = CommitChange(*Transaction, "AddPayment", std::to_string(Index));
    // Written only once the payment is committed. For a replayed key it stays untouched, and the
    // index is found in the key's Outcome.
    if (Result == TChangeResult::Applied && NewIndex)
        *NewIndex = Index;
    return Result;
}

bool TServerRepository::Import(const TDataSet& Data)
{
    // Begun directly and not through Change, so a conflict is not tried again here, and a pending
    // change key is neither looked up nor stored. Any return before the commit gives up the whole
    // set.
    const std::unique_ptr<TSqlTransaction> Transaction = fDb.Begin();
    if (!Transaction->Active())
        return false;
    QSqlQuery& Customer = fDb.Prepared(TSqlStatement::ImportCustomer);
    TFinish CustomersDone(Customer);
    for (const TCustomer& C : Data.Customers) {
        Customer.bindValue(0, Utf8(C.Code));
        Customer.bindValue(1, Utf8(C.Name));
        Customer.bindValue(2, Utf8(C.City));
        Customer.bindValue(3, Utf8(C.Country));
        Customer.bindValue(4, Blob(C.Note));
        if (!fDb.Exec(Customer, "Import"))
            return false;
    }
    QSqlQuery& Invoice = fDb.Prepared(TSqlStatement::ImportInvoice);
    TFinish InvoicesDone(Invoice);
    // Invoices come after the customers they name, and the followed numbers and payments after the
    // invoices. Keep this order, so that no row refers to one that is yet to be stored.
    for (const TInvoice& I : Data.Invoices) {
        Invoice.bindValue(0, Utf8(I.Number));
        Invoice.bindValue(1, IsoDate(I.Date));
        Invoice.bindValue(2, Utf8(I.CustomerCode));
        Invoice.bindValue(3, qlonglong(I.AmountCents));
        Invoice.bindValue(4, I.TermsDays);
        if (!fDb.Exec(Invoice, "Import"))
            return false;
    }
    QSqlQuery& Follow = fDb.Prepared(TSqlStatement::ImportFollowed);
    TFinish FollowedDone(Follow);
    for (const std::string& Number : Data.Followed) {
        Follow.bindValue(0, Utf8(Number));
        if (!fDb.Exec(Follow, "Import"))
            return false;
    }
    QSqlQuery& Payment = fDb.Prepared(TSqlStatement::ImportPayment);
    TFinish PaymentsDone(Payment);
    for (const TPayment& P : Data.Payments) {
        Payment.bindValue(0, Utf8(P.InvoiceNumber));
        // Payments keep the index given in the data set; no counter is drawn for them here.
        Payment.bindValue(1, P.Index);
        Payment.bindValue(2, IsoDate(P.Date));
        Payment.bindValue(3, qlonglong(P.AmountCents));
        Payment.bindValue(4, Blob(P.Note));
        if (!fDb.Exec(Payment, "Import"))
            return false;
    }
    // Takes no values and so works from what the database already holds, which is why it runs
    // after the last payment.
    QSqlQuery& Counters = fDb.Prepared(TSqlStatement::ImportCounters);
    TFinish CountersDone(Counters);
    if (!fDb.Exec(Counters, "Import"))
        return false;
    std::int64_t Count = 0;
    // Counts as one change however many rows were added, so that servers watching ChangeCount see
    // that the data moved.
    if (!BumpChangeCount("Import", &Count))
        return false;
    if (!Transaction->Commit("Import"))
        return false;
    // Runs after the commit. The results are not looked at, since the data is already stored and
    // the import has succeeded either way.
    for (const std::string& Statement : ServerSql::AfterBulkLoad(fDb.Engine()))
        fDb.ExecPlain(Statement);
    return true;
}

std::string TServerRepository::Dump()
{
    static const TSqlStatement Tables[] = {TSqlStatement::DumpCustomers, TSqlStatement::DumpInvoices,
                                           TSqlStatement::DumpFollowed, TSqlStatement::DumpPayments,
                                           TSqlStatement::DumpCounters};
    std::string Out;
    for (const TSqlStatement Table : Tables) {
        QSqlQuery& Query = fDb.Prepared(Table);
        TFinish Done(Query);
        // The mark makes a dump that broke off differ from a complete one, and keeps what was read
        // up to there.
        if (!fDb.Exec(Query, "Dump"))
            return Out + "(failed)";
        // The column count comes from the executed query, so a column added to a dump statement
        // shows up without a change here. A row with the values A and 5 becomes "A|5|" on its own
        // line, and "--" closes each table, an empty one included.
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
