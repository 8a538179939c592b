#pragma once
// The server's connection to its database: a SQLite file (or ":memory:") or a PostgreSQL
// database reached through Qt Sql, with its schema migrations, its prepared statements, the
// retry of changes that conflict with another server's, and the recovery of a lost
// connection. What differs between the engines comes from LServerSql_Unit.
//
// A lost connection (the database restarted, the backend ended or stalled) is found out,
// and opened again with a growing pause between tries; while it is away, reads and changes
// fail at once, and the log gets one line when it goes and one when it comes back. A read,
// or a change that committed nothing, is run once more on the new connection. A connection
// found lost during a read or change is only marked so: its prepared statements, which the
// request still holds, are freed when it is replaced, after the request. No statement
// holds the server longer than the statement bound: past it (a backend that no longer
// answers), the connection is cut from the server's side. One object owns one connection;
// use it from one thread.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QElapsedTimer>
#include <QString>

#include "server/LServerRecords_Unit.h"
#include "server/LServerSql_Unit.h"

class QSqlDatabase;
class QSqlError;
class QSqlQuery;
class TSqlTransaction;

struct TDatabaseSettings {
    int StatementTimeoutMs = 5000; // longest wait for one read or change
    int ConnectTimeoutS = 3;       // longest wait for a new connection
    // Whether this connection's outages are the server's: one line when the database goes
    // and one when it comes back. A helper connection (the customer table's) says less.
    bool ReportsOutage = true;
};

class TServerDatabase final {
public:
    TServerDatabase();
    ~TServerDatabase();
    TServerDatabase(const TServerDatabase&) = delete;
    TServerDatabase& operator=(const TServerDatabase&) = delete;

    // Tries of a change that conflicts with another server's change before it fails.
    static constexpr int MaxAttempts = 8;
    // Longest pause between two tries to reach a lost database, in milliseconds.
    static constexpr int MaxBackoffMs = 5000;

    // Target is a SQLite file (created when needed), ":memory:", or a PostgreSQL database as
    // postgresql://user@host:port/dbname, with its Password (empty: the driver's own
    // defaults). Applies the schema migrations this database lacks. False (logged) when it
    // cannot.
    bool Open(const QString& Target, const QString& Password = {}, const TDatabaseSettings& Settings = {});
    static bool IsPostgresTarget(const QString& Target);
    void Close();
    bool IsOpen() const { return fOpen; }
    TSqlEngine Engine() const { return fEngine; }

    // Whether the connection works, as far as the last statement showed.
    bool Reachable() const { return fReachable; }
    // How long the database has been unreachable, in milliseconds; 0 while it is reachable.
    std::int64_t UnreachableForMs() const;
    // Tries to reach a lost database again when its pause is over; the owner calls it from
    // a timer, so that the connection comes back without a request.
    void Maintain();

    // Runs a read (true when it got its answer). A read cut by a lost connection is run once
    // more on a new one.
    bool Read(const std::function<bool()>& Body);
    // Runs a change: Body begins its transaction with Begin() and ends with Commit(). Tried
    // again on a conflict with a concurrent change (at most MaxAttempts times), and once on
    // a new connection when the old one was lost before the commit was sent. Never Applied
    // unless committed.
    TChangeResult Change(const char* What, const std::function<TChangeResult()>& Body);
    std::unique_ptr<TSqlTransaction> Begin();
    TChangeResult Commit(TSqlTransaction& Transaction, const char* What);

    // The statement prepared once per connection.
    QSqlQuery& Prepared(TSqlStatement Statement);
    // Runs a prepared query; false (logged) on failure.
    bool Exec(QSqlQuery& Query, const char* What);
    bool ExecPlain(const std::string& Sql);
    // Whether Query stopped at its last row rather than on a failure (logged).
    bool ReadEnded(QSqlQuery& Query, const char* What);

    // Migration versions applied to the database, in order.
    std::vector<int> AppliedMigrations();

private:
    class TWatchdog;

    QSqlDatabase Connection() const;
    bool Connect();
    void Disconnect();
    bool Migrate();
    void NoteError(const QSqlError& Error);
    // Whether the connection is gone (PostgreSQL's own status); marks it lost when it is.
    bool CheckLost();
    void MarkLost();
    bool Reconnect();
    template <class T> T InUse(const std::function<T()>& Body);
    int SocketOfConnection() const;

    QString fTarget;
    QString fPassword;
    TDatabaseSettings fSettings;
    QString fConnectionName;
    bool fOpen = false;
    TSqlEngine fEngine = TSqlEngine::SQLite;
    bool fConflict = false;    // the last failure was a conflict with another change
    bool fLostByError = false; // an error said that the connection is gone
    bool fCommitSent = false;  // the change being run sent its commit
    bool fReachable = true;
    QElapsedTimer fClock;
    std::int64_t fLostAtMs = 0;
    std::int64_t fNextTryMs = 0;
    int fBackoffMs = 0;
    int fInUse = 0; // reads and changes running: the connection is not replaced under them
    std::unique_ptr<TWatchdog> fWatchdog;
    std::array<std::unique_ptr<QSqlQuery>, std::size_t(TSqlStatement::Count)> fPrepared;
};
