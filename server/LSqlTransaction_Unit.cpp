#include "server/LSqlTransaction_Unit.h"

#include "server/LServerLog_Unit.h"

TSqlTransaction::TSqlTransaction(QSqlDatabase Db) : fDb(std::move(Db))
{
    fActive = fDb.isOpen() && fDb.transaction();
    if (!fActive) {
        fError = fDb.lastError();
        ServerLog::Error("TSqlTransaction: cannot begin a transaction", fError.text().toStdString());
    }
}

TSqlTransaction::~TSqlTransaction() { Rollback(); }

bool TSqlTransaction::Commit(const char* What)
{
    if (!fActive)
        return false;
    if (!fDb.commit()) {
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
    fDb.rollback();
}
