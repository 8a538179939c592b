// Server speed over loopback, beside its baseline in the same run: GRILLEFACTURES round
// trips (one request outstanding at a time) against a server holding 10,000 customers,
// and the same round trips against a bare UDP echo on the same kind of socket. Also, for
// reference, the dispatcher alone (no network) on the same database. When
// CORVANE_TEST_PG_URL names a PostgreSQL server (scripts/pg-test-instance.sh start), the
// same round trips against a server on PostgreSQL, and against two corvane-server
// processes sharing that database, the requests going to each in turn. The ratios are
// printed after the table, from the median of each round trip's five runs.
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <future>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QNetworkDatagram>
#include <QTemporaryDir>
#include <QThread>
#include <QUdpSocket>

#include <benchmark/benchmark.h>

#include "bench/support/BenchRatios.h"
#include "server/LDemoData_Unit.h"
#include "server/LRequestDispatcher_Unit.h"
#include "server/LServerLog_Unit.h"
#include "server/LServerRepository_Unit.h"
#include "server/LServerUdp_Unit.h"
#include "tests/server/PgTestDatabase.h"
#include "tests/server/ServerProcess.h"

namespace {

constexpr int Customers = 10000;

QString DatabasePath()
{
    static QTemporaryDir Dir;
    return Dir.filePath(QStringLiteral("bench.sqlite"));
}

// A thread with its own event loop running Setup's objects; Port() once they listen.
class TLoopThread final : public QThread {
public:
    using TSetup = std::function<std::function<void()>(std::promise<quint16>&)>;
    explicit TLoopThread(TSetup Setup) : fSetup(std::move(Setup)) { }
    quint16 Start()
    {
        std::future<quint16> Port = fPort.get_future();
        start();
        return Port.get();
    }
    ~TLoopThread() override
    {
        quit();
        wait();
    }

protected:
    void run() override
    {
        std::function<void()> Teardown = fSetup(fPort);
        exec();
        Teardown();
    }

private:
    TSetup fSetup;
    std::promise<quint16> fPort;
};

// The PostgreSQL database of this run, filled like the SQLite one; empty when there is none.
QString& PgUrl()
{
    static QString Url;
    return Url;
}

quint16 StartServerOn(const QString& Target)
{
    auto Thread = std::make_unique<TLoopThread>([Target](std::promise<quint16>& Port) -> std::function<void()> {
        auto Repository = std::make_shared<TServerRepository>();
        if (!Repository->Open(Target)) {
            Port.set_value(0);
            return [] {};
        }
        auto Dispatcher = std::make_shared<TRequestDispatcher>(*Repository);
        auto Server = std::make_shared<TServerUdp>(*Dispatcher);
        Server->Listen(TServerSide::Compta, QHostAddress(QHostAddress::LocalHost), 0);
        Port.set_value(Server->Port(TServerSide::Compta));
        return [Repository, Dispatcher, Server]() mutable {
            Server.reset();
            Dispatcher.reset();
            Repository->Close();
        };
    });
    const quint16 Port = Thread->Start();
    static std::vector<std::unique_ptr<TLoopThread>> Running;
    Running.push_back(std::move(Thread));
    return Port;
}

quint16 StartServer()
{
    static const quint16 Port = StartServerOn(DatabasePath());
    return Port;
}

quint16 StartPgServer()
{
    static const quint16 Port = PgUrl().isEmpty() ? 0 : StartServerOn(PgUrl());
    return Port;
}

TServerProcess PgServers[2];

// Two corvane-server processes on the PostgreSQL database; their accounting ports.
std::vector<quint16> StartPgProcesses()
{
    TServerProcess(&Servers)[2] = PgServers;
    static std::vector<quint16> Ports;
    if (Ports.empty() && !PgUrl().isEmpty()) {
        for (TServerProcess& Server : Servers) {
            if (!Server.Start(PgUrl(),
                              {QStringLiteral("--no-demo"), QStringLiteral("--log-level"), QStringLiteral("warning")},
                              QStringLiteral("/dev/null")))
                return {};
            Ports.push_back(Server.Compta);
        }
    }
    return Ports;
}

quint16 StartEcho()
{
    static TLoopThread Thread([](std::promise<quint16>& Port) -> std::function<void()> {
        auto Socket = std::make_shared<QUdpSocket>();
        Socket->bind(QHostAddress(QHostAddress::LocalHost), 0);
        QUdpSocket* Raw = Socket.get();
        QObject::connect(Raw, &QUdpSocket::readyRead, Raw, [Raw] {
            while (Raw->hasPendingDatagrams()) {
                const QNetworkDatagram D = Raw->receiveDatagram();
                Raw->writeDatagram(D.data(), D.senderAddress(), quint16(D.senderPort()));
            }
        });
        Port.set_value(Raw->localPort());
        return [Socket]() mutable { Socket.reset(); };
    });
    static const quint16 Port = Thread.Start();
    return Port;
}

// A blocking client socket connected to 127.0.0.1:Port; replies wait at most two seconds.
class TClient final {
public:
    explicit TClient(quint16 Port)
    {
        fFd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in To = {};
        To.sin_family = AF_INET;
        To.sin_port = htons(Port);
        To.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        timeval Wait = {2, 0};
        ::setsockopt(fFd, SOL_SOCKET, SO_RCVTIMEO, &Wait, sizeof Wait);
        ::connect(fFd, reinterpret_cast<sockaddr*>(&To), sizeof To);
    }
    ~TClient() { ::close(fFd); }
    TClient(const TClient&) = delete;
    TClient& operator=(const TClient&) = delete;

    // Bytes of the reply, or -1 when none came.
    long RoundTrip(const std::string& Datagram)
    {
        if (::send(fFd, Datagram.data(), Datagram.size(), 0) < 0)
            return -1;
        return ::recv(fFd, fBuffer, sizeof fBuffer, 0);
    }

private:
    int fFd = -1;
    char fBuffer[65536];
};

std::string Code(std::int64_t I)
{
    char Text[8];
    std::snprintf(Text, sizeof Text, "%04d", int(I % Customers));
    return Text;
}

// The same requests for all: GRILLEFACTURES of each customer in turn, to each port in turn.
void RoundTrips(benchmark::State& State, const std::vector<quint16>& Ports)
{
    if (Ports.empty() || std::find(Ports.begin(), Ports.end(), 0) != Ports.end()) {
        State.SkipWithError("no server (PostgreSQL figures need CORVANE_TEST_PG_URL)");
        return;
    }
    std::vector<std::unique_ptr<TClient>> Clients;
    for (const quint16 Port : Ports)
        Clients.push_back(std::make_unique<TClient>(Port));
    std::int64_t I = 0;
    std::int64_t Bytes = 0;
    for (auto _ : State) {
        TClient& Client = *Clients[std::size_t(I) % Clients.size()];
        const long Got = Client.RoundTrip("GRILLEFACTURES;" + Code(I++));
        if (Got < 0) {
            State.SkipWithError("no reply within 2 s");
            return;
        }
        Bytes += Got;
    }
    State.SetItemsProcessed(State.iterations());
    State.counters["reply_bytes"] = benchmark::Counter(double(Bytes) / double(State.iterations()));
}

void BM_EchoRoundTrip(benchmark::State& State) { RoundTrips(State, {StartEcho()}); }
BENCHMARK(BM_EchoRoundTrip)->UseRealTime()->MinTime(0.5)->Repetitions(5);

void BM_GrilleFacturesRoundTrip(benchmark::State& State) { RoundTrips(State, {StartServer()}); }
BENCHMARK(BM_GrilleFacturesRoundTrip)->UseRealTime()->MinTime(0.5)->Repetitions(5);

void BM_GrilleFacturesRoundTripPostgreSQL(benchmark::State& State) { RoundTrips(State, {StartPgServer()}); }
BENCHMARK(BM_GrilleFacturesRoundTripPostgreSQL)->UseRealTime()->MinTime(0.5)->Repetitions(5);

void BM_GrilleFacturesRoundTripTwoProcesses(benchmark::State& State) { RoundTrips(State, StartPgProcesses()); }
BENCHMARK(BM_GrilleFacturesRoundTripTwoProcesses)->UseRealTime()->MinTime(0.5)->Repetitions(5);

void BM_GrilleFacturesDispatchOnly(benchmark::State& State)
{
    TServerRepository Repository;
    if (!Repository.Open(DatabasePath())) {
        State.SkipWithError("no database");
        return;
    }
    TRequestDispatcher Dispatcher(Repository);
    std::int64_t I = 0;
    for (auto _ : State)
        benchmark::DoNotOptimize(Dispatcher.Handle(TServerSide::Compta, "GRILLEFACTURES", Code(I++)));
    State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_GrilleFacturesDispatchOnly)->UseRealTime()->MinTime(2.0);

// The whole customer table (GRILLECLIENTS) built by the dispatcher alone: while it is built
// the server answers no one else.
void BM_GrilleClientsDispatchOnly(benchmark::State& State)
{
    TServerRepository Repository;
    if (!Repository.Open(DatabasePath())) {
        State.SkipWithError("no database");
        return;
    }
    TRequestDispatcher Dispatcher(Repository);
    for (auto _ : State)
        benchmark::DoNotOptimize(Dispatcher.Handle(TServerSide::Compta, "GRILLECLIENTS", ""));
}
BENCHMARK(BM_GrilleClientsDispatchOnly)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication App(argc, argv);
    ServerLog::SetSink([](const std::string&) {});
    {
        TServerRepository Repository;
        TDemoOptions Options;
        Options.Customers = Customers;
        if (!Repository.Open(DatabasePath()) || !Repository.Import(MakeDemoData(Options))) {
            std::fprintf(stderr, "cannot build the %d-customer database\n", Customers);
            return 1;
        }
    }
    TPgTestDatabase PgDatabase;
    if (!TPgTestDatabase::BaseUrl().isEmpty()) {
        std::string Error;
        PgUrl() = PgDatabase.Create(&Error);
        TServerRepository Repository;
        TDemoOptions Options;
        Options.Customers = Customers;
        if (PgUrl().isEmpty() || !Repository.Open(PgUrl()) || !Repository.Import(MakeDemoData(Options))) {
            std::fprintf(stderr, "cannot build the %d-customer PostgreSQL database %s\n", Customers, Error.c_str());
            return 1;
        }
    }
    // The round trips run five times each, in an order shuffled across them, and count by
    // their medians: a virtual machine's passing slowdowns then weigh on neither side alone.
    std::vector<char*> Args(argv, argv + argc);
    char Interleave[] = "--benchmark_enable_random_interleaving=true";
    Args.insert(Args.begin() + 1, Interleave);
    int ArgCount = int(Args.size());
    const int Result = BenchSupport::RunBenchmarks(ArgCount, Args.data(), [](const BenchSupport::TRatioReporter& R) {
        if (const BenchSupport::TRunTimes* T = R.Find("BM_GrilleClientsDispatchOnly"))
            std::printf("GRILLECLIENTS of %d customers built in %.1f ms\n", Customers, T->Real * 1e3);
        for (const char* Name : {"BM_GrilleFacturesRoundTrip", "BM_EchoRoundTrip", "BM_GrilleFacturesDispatchOnly",
                                 "BM_GrilleFacturesRoundTripPostgreSQL", "BM_GrilleFacturesRoundTripTwoProcesses"})
            if (const BenchSupport::TRunTimes* T = R.Find(Name); T && T->Real > 0)
                std::printf("%-40s %.0f requests/s\n", Name, 1.0 / T->Real);
        // Rates, so the echo's time over the server's: the share of the bare round-trip rate.
        R.Ratio("GRILLEFACTURES rate / UDP echo rate, " + std::to_string(Customers) + " customers", "BM_EchoRoundTrip",
                "BM_GrilleFacturesRoundTrip", ">= 0.6 (real)");
        R.Ratio("GRILLEFACTURES rate on PostgreSQL / UDP echo rate", "BM_EchoRoundTrip",
                "BM_GrilleFacturesRoundTripPostgreSQL", "reported");
        R.Ratio("GRILLEFACTURES rate, two processes on PostgreSQL / UDP echo rate", "BM_EchoRoundTrip",
                "BM_GrilleFacturesRoundTripTwoProcesses", "reported");
    });
    for (TServerProcess& Server : PgServers) {
        if (Server.fProcess.state() != QProcess::NotRunning) {
            Server.fProcess.terminate();
            Server.fProcess.waitForFinished(10000);
        }
    }
    return Result;
}
