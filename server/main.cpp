// corvane-server: the accounting and management peers of the Corvane client on two UDP
// ports, over one SQLite file or a PostgreSQL database that several servers may share. Prints one "ready" line on standard output once both
// ports listen; SIGTERM or SIGINT stop it cleanly.
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>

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
    QCoreApplication App(argc, argv);
    TServerOptions Options;
    QString Error;
    bool Help = false;
    if (!ParseServerOptions(App.arguments(), &Options, &Error, &Help)) {
        std::fprintf(Help ? stdout : stderr, "%s\n", Error.toLocal8Bit().constData());
        return Help ? 0 : 2;
    }
    ServerLog::SetLevel(Options.LogLevel);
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
    if (!Postgres)
        QDir().mkpath(DbFile.absolutePath());
    TServerRepository Repository;
    if (!Repository.Open(Options.DatabasePath, Password))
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
    TServerUdp Server(Dispatcher);
    Server.SetSharedPort(Options.SharedPort);
    if (!Server.Listen(TServerSide::Compta, Options.ComptaAddress, Options.ComptaPort) ||
        !Server.Listen(TServerSide::Gestion, Options.GestionAddress, Options.GestionPort))
        return 1;

    QSocketNotifier Stop(SignalPipe[0], QSocketNotifier::Read);
    QObject::connect(&Stop, &QSocketNotifier::activated, &App, [&App] {
        char Byte = 0;
        [[maybe_unused]] const ssize_t Ignored = ::read(SignalPipe[0], &Byte, 1);
        App.quit();
    });

    const std::string Ready = "corvane-server ready: compta " +
                              Endpoint(Options.ComptaAddress, Server.Port(TServerSide::Compta)) + ", gestion " +
                              Endpoint(Options.GestionAddress, Server.Port(TServerSide::Gestion)) + ", database " +
                              (Postgres ? Options.DatabasePath : DbFile.absoluteFilePath()).toStdString();
    // Standard output carries the line for whoever waits on the start; the log keeps it too.
    std::printf("%s\n", Ready.c_str());
    std::fflush(stdout);
    ServerLog::Info(Ready);

    const int Code = App.exec();
    Repository.Close();
    ServerLog::Info("corvane-server stopped:", static_cast<long long>(Server.Served()), "requests served,",
                    static_cast<long long>(Server.Ignored()), "ignored");
    return Code;
}
