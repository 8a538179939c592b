#include "server/LSqlTransaction_Unit.h"

#include <QSqlQuery>

#include "server/LServerLog_Unit.h"

namespace {

// SQLite: the write lock is taken at BEGIN. A deferred transaction that reads first and
// writes later cannot take the lock once another connection has committed since its read
// (SQLITE_BUSY_SNAPSHOT, which no busy wait resolves); taken at BEGIN, the busy timeout
// queues the changes of every connection on the file instead.
bool IsSQLite(const QSqlDatabase& Db) { return Db.driverName() == QStringLiteral("QSQLITE"); }

bool Run(QSqlDatabase& Db, const char* Sql, QSqlError* Error)
{
    QSqlQuery Query(Db);
    if (Query.exec(QString::fromLatin1(Sql)))
        return true;
    *Error = Query.lastError();
    return false;
}

} // namespace

TSqlTransaction::TSqlTransaction(const QSqlDatabase& Db) : fDb(Db)
{
    if (!fDb.isOpen()) {
        fError = fDb.lastError();
    } else if (IsSQLite(fDb)) {
        fActive = Run(fDb, "BEGIN IMMEDIATE", &fError);
    } else {
        fActive = fDb.transaction();
        if (!fActive)
            fError = fDb.lastError();
    }
    if (!fActive)
        ServerLog::Error("TSqlTransaction: cannot begin a transaction", fError.text().toStdString());
}

TSqlTransaction::~TSqlTransaction() { Rollback(); }

bool TSqlTransaction::Commit(const char* What)
{
    if (!fActive)
        return false;
    const bool Ok = IsSQLite(fDb) ? Run(fDb, "COMMIT", &fError) : fDb.commit();
    if (!Ok) {
        if (!IsSQLite(fDb))
            fError = fDb.lastError();
        ServerLog::Error("TSqlTransaction.", What, "commit failed:", fError.text().toStdString());
        Rollback();
        return false;
    }
    fActive = false;
    return true;
}

void TSqlTransaction::Rollback()
{
    if (!fActive)
        return;
    fActive = false;
    if (IsSQLite(fDb)) {
        QSqlError Ignored;
        Run(fDb, "ROLLBACK", &Ignored);
    } else {
        fDb.rollback();
    }
}
