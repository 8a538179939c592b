/*
 * Runs the server's reads and changes over one SQLite or PostgreSQL connection and decides which
 * failures deserve another run. Open connects, migrates the schema and, for PostgreSQL, starts a
 * watchdog thread. Read and Change then run the caller's Body with that watchdog armed; inside it,
 * Prepared, Exec and Commit leave the kind of failure in fConflict and fLostByError, and CheckLost
 * turns a loss into fReachable = false. Afterwards Read and Change use these flags to choose
 * between returning and running Body again, and Maintain replaces a lost connection once fInUse is
 * back to zero.
 */
#include "server/LServerDatabase_Unit.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include <QDateTime>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>

#include "server/LDatabaseUrl_Unit.h"
#include "server/LServerLog_Unit.h"
#include "server/LSqlTransaction_Unit.h"

namespace {

// Qt keeps connections by name for the whole process, and adding a name already in use replaces
// the earlier connection. The counter gives each Connect a fresh name, and it is atomic because
// objects on different threads may connect at once.
std::atomic<int> ConnectionCounter{0};

// libpq's own status and socket, looked up in the copy that Qt's driver loaded: the server
// needs no libpq of its own to build.
struct TLibpq {
    using TStatus = int (*)(const void*);
    using TSocket = int (*)(const void*);
    // Both pointers stay null when the library or the symbol is not found. CheckLost then relies
    // on error codes and the watchdog, and SocketOfConnection returns -1.
    TStatus Status = nullptr;
    TSocket Socket = nullptr;
    // The lookup runs once, at the first call, and its outcome is kept even when it found nothing.
    // Callers therefore test fOpen first, so that the driver has already loaded its library.
    static const TLibpq& Get()
    {
        static const TLibpq Loaded = [] {
            TLibpq L;
            // RTLD_NOLOAD gives a handle only when the library is already in the process, so no
            // second copy is brought in. The handle is not closed, which keeps the looked-up
            // functions valid.
            if (void* Handle = ::dlopen("libpq.so.5", RTLD_NOW | RTLD_NOLOAD)) {
                L.Status = reinterpret_cast<TStatus>(::dlsym(Handle, "PQstatus"));
                L.Socket = reinterpret_cast<TSocket>(::dlsym(Handle, "PQsocket"));
            }
            return L;
        }();
        return Loaded;
    }
};
constexpr int ConnectionBad = 1; // libpq's CONNECTION_BAD

// A server that could read its database but not change it would say "ready" and then fail
// every change: each of its files that exists must be writable, by its mode as well as by
// this process (root passes the second test whatever the mode). SQLite makes its -wal and
// -shm with the database's mode and leaves them: a read-only one stays read-only after the
// database itself is mended. Files readable by others lose that (they hold every customer).
bool CheckFiles(const QString& Path)
{
    const std::string Base = Path.toStdString();
    for (const char* Suffix : {"", "-wal", "-shm"}) {
        const std::string File = Base + Suffix;
        struct stat Info = {};
        // A file that does not exist is no failure: SQLite creates the database and its companions
        // when needed, which the folder test below covers.
        if (::stat(File.c_str(), &Info) != 0)
            continue;
        // Four octal digits and the final zero fit: a regular file's 0100444 is masked to 0444 and
        // shown as "0444".
        char Mode[8];
        std::snprintf(Mode, sizeof Mode, "%04o", unsigned(Info.st_mode & 07777));
        if (!(Info.st_mode & S_IWUSR) || ::access(File.c_str(), W_OK) != 0) {
            ServerLog::Error("TServerDatabase.Open: the database file", File, "is read-only (mode", Mode, "owner",
                             int(Info.st_uid), "); the server must be able to write it");
            return false;
        }
        // Keeps the owner's and the special bits and clears the rest, so 0644 becomes 0600. Only a
        // file owned by this process's user is changed.
        if ((Info.st_mode & 077) && Info.st_uid == ::geteuid())
            ::chmod(File.c_str(), Info.st_mode & 07700);
    }
    const std::string Folder = QFileInfo(Path).absolutePath().toStdString();
    // Creating -wal, -shm or the database itself needs write and search permission on the folder,
    // whatever the files' own modes are.
    if (::access(Folder.c_str(), W_OK | X_OK) != 0) {
        ServerLog::Error("TServerDatabase.Open: cannot create files in the database's folder", Folder,
                         std::strerror(errno));
        return false;
    }
    return true;
}

// Whether something accepts TCP connections at Host:Port within TimeoutMs: a cheap test
// before the driver's own connection, which would hold the server for its whole time-out
// while the database is away.
bool Answers(const std::string& Host, int Port, int TimeoutMs)
{
    // The address family stays unspecified, so IPv4 and IPv6 addresses are both tried. The port is
    // passed as digits, so no service name is looked up.
    addrinfo Hints = {};
    Hints.ai_socktype = SOCK_STREAM;
    Hints.ai_flags = AI_NUMERICSERV;
    addrinfo* Found = nullptr;
    if (::getaddrinfo(Host.c_str(), std::to_string(Port).c_str(), &Hints, &Found) != 0)
        return false;
    bool Ok = false;
    // Stops at the first address that accepts. TimeoutMs applies to each address in turn: with 300
    // ms, two addresses that stay silent take 600 ms.
    for (addrinfo* A = Found; A && !Ok; A = A->ai_next) {
        // Non-blocking, so that connect returns at once and poll sets the length of the wait.
        const int Fd = ::socket(A->ai_family, A->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, A->ai_protocol);
        if (Fd < 0)
            continue;
        if (::connect(Fd, A->ai_addr, A->ai_addrlen) == 0) {
            Ok = true;
        } else if (errno == EINPROGRESS) {
            pollfd Wait = {Fd, POLLOUT, 0};
            int Error = 0;
            socklen_t Length = sizeof Error;
            // A refused connection also makes the socket writable, so poll alone proves nothing:
            // SO_ERROR must be 0 as well. A time-out makes poll return 0 and leaves Ok false.
            Ok = ::poll(&Wait, 1, TimeoutMs) == 1 && ::getsockopt(Fd, SOL_SOCKET, SO_ERROR, &Error, &Length) == 0 &&
                 Error == 0;
        }
        ::close(Fd);
    }
    ::freeaddrinfo(Found);
    return Ok;
}

} // namespace

// Cuts the connection's socket when a read or change outlasts its bound: the server's own
// bound, which holds even when the database's side cannot act (a backend stopped, a network
// that swallows packets). Armed and disarmed by the connection's thread; the cut happens on
// its own thread, while the other waits in the driver.
class TServerDatabase::TWatchdog final {
public:
    TWatchdog() : fThread([this] { Run(); }) { }
    ~TWatchdog()
    {
        {
            // The flag is set under the mutex so that Run cannot miss it between its test and its
            // wait. The join then guarantees that the thread no longer uses the members when they
            // are destroyed.
            std::lock_guard<std::mutex> Lock(fMutex);
            fStop = true;
        }
        fWake.notify_all();
        fThread.join();
    }
    TWatchdog(const TWatchdog&) = delete;
    TWatchdog& operator=(const TWatchdog&) = delete;

    // Starts the countdown for one read or change, replacing any earlier deadline. The wake-up
    // makes Run leave its current wait and take up the new deadline. A negative socket leaves
    // everything as it was.
    void Arm(int Socket, int Ms)
    {
        if (Socket < 0)
            return;
        {
            std::lock_guard<std::mutex> Lock(fMutex);
            fSocket = Socket;
            fDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(Ms);
            fArmed = true;
        }
        fWake.notify_all();
    }
    // After this returns the socket is not touched any more: it may be closed.
    void Disarm()
    {
        // Run holds the same mutex while it cuts the socket, so this waits for a cut in progress.
        // Without that, the descriptor could be closed and its number reused before the shutdown.
        // No wake-up is needed: Run finds fArmed false when its wait ends.
        std::lock_guard<std::mutex> Lock(fMutex);
        fArmed = false;
    }
    // Reports a cut and forgets it, so that one cut is not taken for the loss of the next
    // connection too.
    bool Fired()
    {
        std::lock_guard<std::mutex> Lock(fMutex);
        const bool Was = fFired;
        fFired = false;
        return Was;
    }

private:
    // Sleeps without limit while disarmed and until the deadline while armed; the mutex is
    // released during both waits. The socket is shut down rather than closed: that wakes the
    // driver waiting on it, while the descriptor remains the driver's to close.
    void Run()
    {
        std::unique_lock<std::mutex> Lock(fMutex);
        while (!fStop) {
            if (!fArmed) {
                fWake.wait(Lock);
                continue;
            }
            // The deadline is compared again because it may have moved while this thread was
            // waking. Armed for 6000 ms, disarmed, then armed at 5999 until 11999: the time-out at
            // 6000 finds fArmed true but the new deadline not reached, and waits again.
            if (fWake.wait_until(Lock, fDeadline) == std::cv_status::timeout && fArmed &&
                std::chrono::steady_clock::now() >= fDeadline) {
                ::shutdown(fSocket, SHUT_RDWR);
                // Disarmed at once, so that the same socket is not cut again on the next turn of
                // the loop.
                fArmed = false;
                fFired = true;
            }
        }
    }

    std::mutex fMutex;
    std::condition_variable fWake;
    bool fStop = false;
    bool fArmed = false;
    bool fFired = false;
    int fSocket = -1;
    std::chrono::steady_clock::time_point fDeadline;
    // Declared last because members are initialised in order of declaration: Run uses the mutex
    // and the flags as soon as the thread starts.
    std::thread fThread;
};

// The clock runs from here on without a restart, so fLostAtMs, fNextTryMs and later readings can
// be compared.
TServerDatabase::TServerDatabase() { fClock.start(); }

TServerDatabase::~TServerDatabase() { Close(); }

bool TServerDatabase::IsPostgresTarget(const QString& Target) { return DatabaseUrl::IsPostgres(Target.toStdString()); }

bool TServerDatabase::Open(const QString& Target, const QString& Password, const TDatabaseSettings& Settings)
{
    // Opening again starts from a clean state: the old connection, its prepared statements and its
    // watchdog are gone before the new target is stored.
    Close();
    fTarget = Target;
    fPassword = Password;
    fSettings = Settings;
    fEngine = IsPostgresTarget(Target) ? TSqlEngine::PostgreSQL : TSqlEngine::SQLite;
    if (fEngine == TSqlEngine::SQLite && Target != QStringLiteral(":memory:") && !CheckFiles(Target))
        return false;
    if (fEngine == TSqlEngine::PostgreSQL && !QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL"))) {
        ServerLog::Error("TServerDatabase.Open: Qt's PostgreSQL driver is missing (Debian: libqt6sql6-psql)");
        return false;
    }
    // Connect may fail after it has registered its connection name or opened the database; Close
    // undoes either.
    if (!Connect() || !Migrate()) {
        Close();
        return false;
    }
    // Taking the write lock proves that changes can be written, -wal and -shm included.
    if (fEngine == TSqlEngine::SQLite && !(ExecPlain("BEGIN IMMEDIATE") && ExecPlain("ROLLBACK"))) {
        ServerLog::Error("TServerDatabase.Open: the database cannot be written", Target.toStdString());
        Close();
        return false;
    }
    // Started last, so a failed Open leaves no thread behind. The thread then outlives
    // reconnections, until Close.
    if (fEngine == TSqlEngine::PostgreSQL)
        fWatchdog = std::make_unique<TWatchdog>();
    return true;
}

// Registers a new named connection, opens it and runs the engine's session steps. On failure it
// leaves the name or the open connection in place, and both callers clean up: Open through Close,
// Reconnect through Disconnect.
bool TServerDatabase::Connect()
{
    fConnectionName = QStringLiteral("corvane-server-%1").arg(++ConnectionCounter);
    std::string Shown = fTarget.toStdString();
    {
        QSqlDatabase Db = QSqlDatabase::addDatabase(QString::fromLatin1(ServerSql::Driver(fEngine)), fConnectionName);
        if (fEngine == TSqlEngine::PostgreSQL) {
            TDatabaseUrl Url;
            std::string Why;
            // Parsed at each connection, as only the whole target is kept. Text that is no valid
            // database address fails before the driver is asked.
            if (!DatabaseUrl::Parse(fTarget.toStdString(), &Url, &Why)) {
                ServerLog::Error("TServerDatabase.Open:", Why);
                return false;
            }
            // Only these parts are ever shown.
            Shown = Url.Shown();
            Db.setHostName(QString::fromStdString(Url.Host));
            Db.setPort(Url.Port);
            Db.setDatabaseName(QString::fromStdString(Url.Name));
            Db.setUserName(QString::fromStdString(Url.User));
            if (!fPassword.isEmpty())
                Db.setPassword(fPassword);
            Db.setConnectOptions(QString::fromStdString(
                ServerSql::ConnectOptions(fSettings.ConnectTimeoutS, fSettings.StatementTimeoutMs)));
        } else {
            Db.setDatabaseName(fTarget);
        }
        if (!Db.open()) {
            // Once per outage: the state change is logged by the caller.
            if (fReachable)
                ServerLog::Error("TServerDatabase.Open: cannot open", Shown, Db.lastError().text().toStdString());
            return false;
        }
    }
    fOpen = true;
    const bool File = fEngine == TSqlEngine::SQLite && fTarget != QStringLiteral(":memory:");
    // A step fails when its statement fails or, where Expect is set, when the first value it
    // returns differs. Case does not matter: an expected "WAL" accepts the answer "wal". This runs
    // at each reconnection too, as session settings end with the session.
    for (const TSqlSessionStep& Step : ServerSql::SessionSetup(fEngine, File, fSettings.StatementTimeoutMs)) {
        QSqlQuery Query(Connection());
        const bool Ok = Query.exec(QString::fromStdString(Step.Statement)) &&
                        (Step.Expect.empty() ||
                         (Query.next() && Query.value(0).toString().compare(QString::fromStdString(Step.Expect),
                                                                            Qt::CaseInsensitive) == 0));
        if (!Ok) {
            ServerLog::Error("TServerDatabase.Open:", Step.Statement, "failed on", Shown,
                             Query.lastError().text().toStdString());
            return false;
        }
    }
    return true;
}

// Releases the connection from the inside out: watchdog, prepared statements, database, name. It
// may be called again without effect, as an empty name means there is nothing to remove.
void TServerDatabase::Disconnect()
{
    if (fWatchdog)
        fWatchdog->Disarm();
    // The queries belong to the old connection. They must go before removeDatabase, and an empty
    // slot makes Prepared build its query anew on the next connection.
    for (std::unique_ptr<QSqlQuery>& Query : fPrepared)
        Query.reset();
    if (fConnectionName.isEmpty())
        return;
    {
        // The false keeps Qt from opening the connection just to close it. The inner block ends
        // the handle's life before removeDatabase, which requires that no handle is left.
        QSqlDatabase Db = QSqlDatabase::database(fConnectionName, false);
        if (Db.isOpen())
            Db.close();
    }
    QSqlDatabase::removeDatabase(fConnectionName);
    fConnectionName.clear();
    fOpen = false;
}

void TServerDatabase::Close()
{
    Disconnect();
    fWatchdog.reset();
    // A closed database does not count as lost: otherwise Maintain would open it again, since
    // fTarget is kept. Reads and changes are still refused because fOpen is false.
    fReachable = true;
}

QSqlDatabase TServerDatabase::Connection() const { return QSqlDatabase::database(fConnectionName, false); }

std::int64_t TServerDatabase::UnreachableForMs() const { return fReachable ? 0 : fClock.elapsed() - fLostAtMs; }

int TServerDatabase::SocketOfConnection() const
{
    // The order matters: libpq is looked up only once a PostgreSQL connection is open and its
    // driver loaded.
    if (fEngine != TSqlEngine::PostgreSQL || !fOpen || !TLibpq::Get().Socket)
        return -1;
    // The driver's handle holds a pointer to libpq's connection, so the variant's data is the
    // address of that pointer and is read through once.
    const QVariant Handle = Connection().driver()->handle();
    const void* Conn = Handle.isValid() ? *static_cast<void* const*>(Handle.constData()) : nullptr;
    return Conn ? TLibpq::Get().Socket(Conn) : -1;
}

bool TServerDatabase::CheckLost()
{
    // A loss already found gives true again, so Change still learns of one that Exec noticed and
    // marked inside Body.
    if (!fReachable)
        return true;
    if (fEngine != TSqlEngine::PostgreSQL || !fOpen)
        return false;
    // The watchdog's cut and the error codes come first, because libpq may still report a good
    // status before it has noticed a dead socket. Both signs are used up here, so they cannot
    // condemn the next connection.
    bool Lost = (fWatchdog && fWatchdog->Fired()) || fLostByError;
    fLostByError = false;
    if (!Lost && TLibpq::Get().Status) {
        const QVariant Handle = Connection().driver()->handle();
        const void* Conn = Handle.isValid() ? *static_cast<void* const*>(Handle.constData()) : nullptr;
        Lost = Conn && TLibpq::Get().Status(Conn) == ConnectionBad;
    }
    if (Lost)
        MarkLost();
    return Lost;
}

void TServerDatabase::MarkLost()
{
    if (!fReachable)
        return;
    fReachable = false;
    fLostAtMs = fClock.elapsed();
    // The first try is due at once, so Read and Change can go on over a new connection without a
    // pause.
    fNextTryMs = fLostAtMs;
    fBackoffMs = 0;
    if (fSettings.ReportsOutage)
        ServerLog::Error("base de données injoignable: connexion perdue, nouvelles tentatives en cours");
    else
        ServerLog::Warning("TServerDatabase: a helper connection was lost, opened again when next used");
    // The lost connection stays as it is (its statements fail at once) until it is replaced
    // between requests: the request that found it out still holds its prepared statements.
    if (fWatchdog)
        fWatchdog->Disarm();
}

// Replaces the lost connection and must not run while a Body holds prepared statements. The schema
// is not migrated again, as Open has done that. On failure fReachable stays false and the next try
// is put off.
bool TServerDatabase::Reconnect()
{
    Disconnect();
    bool Up = true;
    if (fEngine == TSqlEngine::PostgreSQL) {
        TDatabaseUrl Url;
        std::string Why;
        // The 300 ms probe keeps an absent database from costing the full connection time-out at
        // each try.
        Up = DatabaseUrl::Parse(fTarget.toStdString(), &Url, &Why) && Answers(Url.Host, Url.Port, 300);
    }
    if (Up && Connect()) {
        const std::int64_t Away = fClock.elapsed() - fLostAtMs;
        fReachable = true;
        fBackoffMs = 0;
        if (fSettings.ReportsOutage)
            ServerLog::Info("base de données de nouveau joignable après", static_cast<long long>(Away), "ms");
        return true;
    }
    Disconnect();
    // The pause doubles from 250 ms up to the limit: 250, 500, 1000, 2000, 4000, then 5000 instead
    // of 8000.
    fBackoffMs = std::min(MaxBackoffMs, fBackoffMs == 0 ? 250 : fBackoffMs * 2);
    fNextTryMs = fClock.elapsed() + fBackoffMs;
    return false;
}

void TServerDatabase::Maintain()
{
    // Never under a read or change: it frees the statements they hold.
    if (fInUse == 0 && !fReachable && !fTarget.isEmpty() && fClock.elapsed() >= fNextTryMs)
        Reconnect();
}

// Counts a read or change as running while Body runs.
template <class T> T TServerDatabase::InUse(const std::function<T()>& Body)
{
    // The destructor lowers the count even when Body throws; a count left above zero would stop
    // Maintain from ever reconnecting. It is a count rather than a flag so that a nested call does
    // not clear it for the outer one.
    struct TScope {
        int& Count;
        explicit TScope(int& C) : Count(C) { ++Count; }
        ~TScope() { --Count; }
        TScope(const TScope&) = delete;
        TScope& operator=(const TScope&) = delete;
    } Scope(fInUse);
    fLostByError = false;
    // The bound covers the whole Body, not each statement: with the default of 5000 it is 6000 ms.
    // The extra second gives the database's own statement time-out the chance to end the statement
    // first, which keeps the connection.
    if (fWatchdog)
        fWatchdog->Arm(SocketOfConnection(), fSettings.StatementTimeoutMs + 1000);
    const T Result = Body();
    if (fWatchdog)
        fWatchdog->Disarm();
    return Result;
}

// Body may run twice, so it must start its results afresh each time. A failure on a working
// connection is returned at once; after a loss, Maintain tries to reconnect before the second run,
// and if it cannot, the read fails without waiting.
bool TServerDatabase::Read(const std::function<bool()>& Body)
{
    for (int Try = 0; Try < 2; ++Try) {
        Maintain();
        if (!fReachable || !fOpen)
            return false;
        const bool Ok = InUse<bool>(Body);
        if (Ok || !CheckLost())
            return Ok;
    }
    return false;
}

// Body may run several times, so anything it changes outside its transaction must bear repeating.
// Any result but Failed ends the loop. A lost connection allows one more run and does not use up
// an attempt; a conflict allows up to MaxAttempts runs.
TChangeResult TServerDatabase::Change(const char* What, const std::function<TChangeResult()>& Body)
{
    bool Reopened = false;
    for (int Attempt = 1;;) {
        Maintain();
        if (!fReachable || !fOpen)
            return TChangeResult::Failed;
        // Cleared for each run: a conflict or a commit from the previous run must not decide about
        // this one.
        fConflict = false;
        fCommitSent = false;
        const TChangeResult Result = InUse<TChangeResult>(Body);
        if (Result != TChangeResult::Failed)
            return Result;
        if (CheckLost()) {
            // Whether a commit sent on a lost connection was applied cannot be known: the
            // change is not tried again (the client checks and sends it again if missing).
            if (fCommitSent || Reopened)
                return Result;
            Reopened = true;
            ServerLog::Warning("TServerDatabase.", What, ": connection lost before the commit, tried once more");
            continue;
        }
        // A commit refused for a conflict is tried again too, as fCommitSent matters only when the
        // connection is lost. Other failures would just repeat themselves and are returned.
        if (!fConflict || Attempt == MaxAttempts)
            return Result;
        ServerLog::Warning("TServerDatabase.", What, ": conflict with a concurrent change, try", Attempt + 1);
        // A short pause, longer at each try, lets the other change commit first.
        QThread::msleep(2UL * static_cast<unsigned long>(Attempt));
        ++Attempt;
    }
}

// The transaction is returned even when it could not start, so the caller must test Active()
// before using it. The error is noted here so that Change can recognise a conflict or a loss at
// this point.
std::unique_ptr<TSqlTransaction> TServerDatabase::Begin()
{
    auto Transaction = std::make_unique<TSqlTransaction>(Connection());
    if (!Transaction->Active())
        NoteError(Transaction->Error());
    return Transaction;
}

TChangeResult TServerDatabase::Commit(TSqlTransaction& Transaction, const char* What)
{
    // Set before the commit is sent: if the connection drops during the call, the change may
    // already be applied, and running it again could apply it twice.
    fCommitSent = true;
    if (Transaction.Commit(What))
        return TChangeResult::Applied;
    NoteError(Transaction.Error());
    return TChangeResult::Failed;
}

// Each statement has one query object, shared by its users: running it again replaces the previous
// values and rows. The reference is valid until Disconnect empties the slot.
QSqlQuery& TServerDatabase::Prepared(TSqlStatement Statement)
{
    std::unique_ptr<QSqlQuery>& Slot = fPrepared[std::size_t(Statement)];
    if (Slot)
        return *Slot;
    Slot = std::make_unique<QSqlQuery>(Connection());
    Slot->setForwardOnly(true);
    const std::string Sql = ServerSql::Text(fEngine, Statement);
    // While the database is away the slot gets an unprepared query, which Exec refuses to run;
    // Disconnect discards it before the next connection.
    if (fReachable && !Slot->prepare(QString::fromStdString(Sql))) {
        NoteError(Slot->lastError());
        if (!CheckLost())
            ServerLog::Error("TServerDatabase: cannot prepare", Sql, Slot->lastError().text().toStdString());
    }
    return *Slot;
}

// The flags add up, so a later error in the same run does not hide the conflict or loss that came
// first.
void TServerDatabase::NoteError(const QSqlError& Error)
{
    const std::string Code = Error.nativeErrorCode().toStdString();
    fConflict = fConflict || ServerSql::IsConflict(fEngine, Code);
    fLostByError = fLostByError || ServerSql::IsConnectionLoss(fEngine, Code);
}

bool TServerDatabase::Exec(QSqlQuery& Query, const char* What)
{
    if (!fOpen || !fReachable)
        return false;
    if (!Query.exec()) {
        NoteError(Query.lastError());
        if (!CheckLost())
            ServerLog::Error("TServerDatabase.", What, "failed:", Query.lastError().text().toStdString());
        // Ends the failed execution so that the shared query can be used again. After a success it
        // stays active, as the caller has rows to read.
        Query.finish();
        return false;
    }
    return true;
}

bool TServerDatabase::ExecPlain(const std::string& Sql)
{
    if (!fOpen || !fReachable)
        return false;
    QSqlQuery Query(Connection());
    if (!Query.exec(QString::fromStdString(Sql))) {
        NoteError(Query.lastError());
        if (!CheckLost())
            ServerLog::Error("TServerDatabase: SQL failed", Sql, Query.lastError().text().toStdString());
        return false;
    }
    return true;
}

bool TServerDatabase::ReadEnded(QSqlQuery& Query, const char* What)
{
    // next() is false at the end of the rows and on a failure alike (an overflowing sum, a
    // lost connection): only the error tells them apart.
    if (Query.lastError().type() == QSqlError::NoError)
        return true;
    NoteError(Query.lastError());
    if (!CheckLost())
        ServerLog::Error("TServerDatabase.", What, "failed while reading:", Query.lastError().text().toStdString());
    return false;
}

bool TServerDatabase::Migrate()
{
    const std::vector<TSqlMigration>& Known = ServerSql::Migrations(fEngine);
    // One transaction covers all the steps: the schema changes and their records last only if the
    // Commit at the end succeeds.
    TSqlTransaction Transaction(Connection());
    if (!Transaction.Active())
        return false;
    for (const std::string& Statement : ServerSql::MigrationPrologue(fEngine))
        if (!ExecPlain(Statement))
            return false;
    const std::vector<int> Applied = AppliedMigrations();
    // The list is sorted, so its last entry is the highest version. With versions up to 3 applied
    // and 2 the newest known here, the database is refused rather than used with a schema this
    // server does not know.
    if (!Applied.empty() && Applied.back() > Known.back().Version) {
        ServerLog::Error("TServerDatabase.Open: database made by a newer server, schema version", Applied.back());
        return false;
    }
    for (const TSqlMigration& Migration : Known) {
        // Each version is looked up by itself, so a gap is filled: with 1 and 3 applied, 2 is
        // still run.
        if (std::find(Applied.begin(), Applied.end(), Migration.Version) != Applied.end())
            continue;
        for (const std::string& Statement : Migration.Statements)
            if (!ExecPlain(Statement))
                return false;
        QSqlQuery Record(Connection());
        Record.prepare(QStringLiteral("INSERT INTO SchemaMigrations (Version, AppliedAt) VALUES (?, ?)"));
        Record.bindValue(0, Migration.Version);
        Record.bindValue(1, QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
        if (!Record.exec()) {
            ServerLog::Error("TServerDatabase.Open: cannot record migration", Migration.Version,
                             Record.lastError().text().toStdString());
            return false;
        }
        ServerLog::Info("database schema migrated to version", Migration.Version);
    }
    return Transaction.Commit("Migrate");
}

// Gives an empty list when no migration is recorded and also when the query fails. Migrate relies
// on the ascending order and runs the prologue statements before calling this.
std::vector<int> TServerDatabase::AppliedMigrations()
{
    std::vector<int> Versions;
    QSqlQuery Query(Connection());
    Query.setForwardOnly(true);
    if (!Query.exec(QStringLiteral("SELECT Version FROM SchemaMigrations ORDER BY Version")))
        return Versions;
    while (Query.next())
        Versions.push_back(Query.value(0).toInt());
    return Versions;
}
