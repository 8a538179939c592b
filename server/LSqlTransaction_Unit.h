#pragma once
// One database transaction, rolled back when it goes out of scope uncommitted: every early
// return of a change undoes what the change did, without a rollback written at each one.
#include <QSqlDatabase>
#include <QSqlError>

class TSqlTransaction final {
public:
    // Begins on Db; Active() is false (logged) when it cannot.
    explicit TSqlTransaction(const QSqlDatabase& Db);
    ~TSqlTransaction();
    TSqlTransaction(const TSqlTransaction&) = delete;
    TSqlTransaction& operator=(const TSqlTransaction&) = delete;

    bool Active() const { return fActive; }
    // False (logged, rolled back) when the commit fails; Error() then says why.
    bool Commit(const char* What);
    void Rollback();
    const QSqlError& Error() const { return fError; }

private:
    QSqlDatabase fDb;
    bool fActive = false;
    QSqlError fError;
};
