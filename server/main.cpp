// corvane-server: the accounting and management peers of the Corvane client on two UDP
// ports, over one SQLite file or a PostgreSQL database that several servers may share. Prints one "ready" line on standard output once both
// ports listen; SIGTERM or SIGINT stop it cleanly.
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>

#include "server/LCustomerTable_Unit.h"
#include "server/LDemoData_Unit.h"
#include "server/LRequestDispatcher_Unit.h"
#include "server/LServerLog_Unit.h"
#include "server/LServerOptions_Unit.h"
#include "server/LServerRepository_Unit.h"
#include "server/LServerUdp_Unit.h"

namespace {

int SignalPipe[2] = {-1, -1};

// Only async-signal-safe work here: the event loop reads the byte and quits.
void OnSignal(int Signal)
{
    const char Byte = static_cast<char>(Signal);
    [[maybe_unused]] const ssize_t Ignored = ::write(SignalPipe[1], &Byte, 1);
}

bool InstallSignalHandlers()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, SignalPipe) != 0)
        return false;
    struct sigaction Action = {};
    Action.sa_handler = OnSignal;
    sigemptyset(&Action.sa_mask);
    Action.sa_flags = SA_RESTART;
    return ::sigaction(SIGTERM, &Action, nullptr) == 0 && ::sigaction(SIGINT, &Action, nullptr) == 0;
}

// Qt's own messages (driver warnings and the like) go to the log too, stamped like the rest.
void QtMessageToLog(QtMsgType Type, const QMessageLogContext&, const QString& Text)
{
    if (Type == QtDebugMsg || Type == QtInfoMsg)
        ServerLog::Info("Qt:", Text.toStdString());
    else
        ServerLog::Warning("Qt:", Text.toStdString());
}

std::string Endpoint(const QHostAddress& Address, quint16 Port)
{
    return Address.toString().toStdString() + ":" + std::to_string(Port);
}

} // namespace

int main(int argc, char** argv)
{
    // Everything the server creates (its folder, the database and its -wal and -shm, the
    // log) is its user's alone: the ledger names every customer.
    ::umask(077);
    QCoreApplication App(argc, argv);
    TServerOptions Options;
    QString Error;
    bool Help = false;
    if (!ParseServerOptions(App.arguments(), &Options, &Error, &Help)) {
        std::fprintf(Help ? stdout : stderr, "%s\n", Error.toLocal8Bit().constData());
        return Help ? 0 : 2;
    }
    // As PostgreSQL does: a fault in a server that any host may reach must not hand over
    // the machine.
    if (::geteuid() == 0 && !Options.AllowRoot) {
        std::fprintf(stderr, "corvane-server: refusing to run as root; start it as an unprivileged user (or give "
                             "--allow-root)\n");
        return 2;
    }
    ServerLog::SetLevel(Options.LogLevel);
    if (!Options.LogFile.isEmpty()) {
        std::string Why;
        if (!ServerLog::OpenFile(QFile::encodeName(Options.LogFile).toStdString(), Options.LogMaxBytes, &Why,
                                 int(Options.LogFiles))) {
            std::fprintf(stderr, "corvane-server: cannot open the log file %s\n", Why.c_str());
            return 2;
        }
    }
    qInstallMessageHandler(QtMessageToLog);
    if (!InstallSignalHandlers()) {
        std::fprintf(stderr, "corvane-server: cannot install the signal handlers\n");
        return 1;
    }

    const bool Postgres = TServerRepository::IsPostgresTarget(Options.DatabasePath);
    const QFileInfo DbFile(Options.DatabasePath);
    QString Password;
    if (!ReadDatabasePassword(Options, &Password, &Error)) {
        std::fprintf(stderr, "corvane-server: %s\n", Error.toLocal8Bit().constData());
        return 2;
    }
    if (!Postgres && !DbFile.absoluteDir().exists() && !QDir().mkpath(DbFile.absolutePath())) {
        ServerLog::Error("corvane-server: cannot create the folder", DbFile.absolutePath().toStdString());
        return 1;
    }
    TServerRepository Repository;
    TDatabaseSettings Settings;
    Settings.StatementTimeoutMs = Options.StatementTimeoutMs;
    if (!Repository.Open(Options.DatabasePath, Password, Settings))
        return 1;
    if (Options.Demo && Repository.IsEmpty()) {
        TDemoOptions Demo;
        Demo.Customers = Options.DemoCustomers;
        Demo.Seed = Options.DemoSeed;
        const TDataSet Data = MakeDemoData(Demo);
        if (!Repository.Import(Data)) {
            // Another server sharing the database may have filled it at the same moment.
            if (Repository.IsEmpty())
                return 1;
            ServerLog::Info("demo data already made by another server");
        } else {
            ServerLog::Info("demo data created:", int(Data.Customers.size()), "customers,", int(Data.Invoices.size()),
                            "invoices,", int(Data.Payments.size()), "payments");
        }
    }

    TRequestDispatcher Dispatcher(Repository);
    // The customer table is read on a connection of its own, off the sockets' thread (a
    // database in memory is this connection's alone: read here).
    if (Options.DatabasePath != QStringLiteral(":memory:")) {
        Dispatcher.SetTableBuilder(std::make_unique<TBackgroundTableBuilder>(
            Postgres ? Options.DatabasePath : DbFile.absoluteFilePath(), Password, Settings));
        Dispatcher.PrepareTable();
    }
    TKeySettings Keys;
    Keys.Enabled = Options.ChangeKeys;
    Keys.RetentionDays = Options.ChangeKeyDays;
    Dispatcher.SetKeys(Keys);
    Dispatcher.SetAging(Options.Aging);
    TServerUdp Server(Dispatcher);
    Server.SetSharedPort(Options.SharedPort);
    const TAllowList Allowed(Options.Allowed);
    ServerLog::Info("allowed networks (--allow):", Allowed.Text());
    Server.SetAllowList(Allowed);
    TReplyBudget Budget;
    Budget.BytesPerSecond = Options.ReplyRate;
    Budget.BurstBytes = Options.ReplyBurst;
    Server.SetReplyBudget(Budget);
    Server.SetAddressProof(Options.AddressProof);
    Server.SetUnprovenRate(Options.UnprovenRate);
    if (!Server.Listen(TServerSide::Compta, Options.ComptaAddress, Options.ComptaPort) ||
        !Server.Listen(TServerSide::Gestion, Options.GestionAddress, Options.GestionPort))
        return 1;

    // A lost database is tried again without waiting for a request; past the outage limit
    // the server exits with an error, so that its supervisor restarts it (and says so).
    QTimer Watch;
    Watch.setInterval(250);
    QObject::connect(&Watch, &QTimer::timeout, &App, [&] {
        Repository.Database().Maintain();
        const std::int64_t Away = Repository.Database().UnreachableForMs();
        if (Options.DatabaseOutageLimitS > 0 && Away > std::int64_t(Options.DatabaseOutageLimitS) * 1000) {
            ServerLog::Error("base de données injoignable depuis", static_cast<long long>(Away / 1000),
                             "s: arrêt du serveur (--db-outage-limit)");
            App.exit(3);
        }
    });
    Watch.start();

    QSocketNotifier Stop(SignalPipe[0], QSocketNotifier::Read);
    QObject::connect(&Stop, &QSocketNotifier::activated, &App, [&App] {
        char Byte = 0;
        [[maybe_unused]] const ssize_t Ignored = ::read(SignalPipe[0], &Byte, 1);
        App.quit();
    });

    const std::string Ready =
        "corvane-server ready: compta " + Endpoint(Options.ComptaAddress, Server.Port(TServerSide::Compta)) +
        ", gestion " + Endpoint(Options.GestionAddress, Server.Port(TServerSide::Gestion)) + ", database " +
        (Postgres ? ShownDatabase(Options.DatabasePath) : DbFile.absoluteFilePath()).toStdString();
    // Standard output carries the line for whoever waits on the start; the log keeps it too.
    std::printf("%s\n", Ready.c_str());
    std::fflush(stdout);
    ServerLog::Info(Ready);

    const int Code = App.exec();
    Repository.Close();
    Server.FlushLog();
    ServerLog::Info("corvane-server stopped:", static_cast<long long>(Server.Served()), "requests served,",
                    static_cast<long long>(Server.Ignored()), "ignored,", static_cast<long long>(Server.Refused()),
                    "refused (not an allowed network),", static_cast<long long>(Server.OverBudget()),
                    "replies past the budget");
    return Code;
}
