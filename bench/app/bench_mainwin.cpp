// Start-up of the main window: the time from creating the window to all three grids green,
// split into the wait for the first request and the cascade itself.
//  - Against the scripted peer (1,000, 10,000 and 100,000 customers, 50 invoices for the
//    first one and 10 payments for its newest invoice), in this thread: the cascade's wall
//    time is set beside the processor time spent in it and beside the same five
//    request/reply exchanges made by a bare UDP socket, in the same iteration. The peer
//    paces its replies as the server does (bursts of 128 kB a millisecond apart).
//  - Against the real server (corvane-server, its own process, on a database it fills with
//    generated data of 1,000, 10,000 and 100,000 customers, the last beyond the protocol's
//    codes as a stress case): what a user sees; the budgets are 100 ms at 10,000 customers
//    and 0.5 s at 100,000.
// The waits sleep until an event comes (no polling), so processor and wall time differ by
// what was waited for.
#include <arpa/inet.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>

#include <benchmark/benchmark.h>

#include "app/corvane_client_unit.h"
#include "bench/support/BenchRatios.h"
#include "bench/support/BenchScratch.h"
#include "grid/LMyStringGrid_Unit.h"
#include "tests/server/ServerProcess.h"
#include "tests/support/ScriptedPeer.h"
#include "wire/lFraming_Unit.h"

namespace fs = std::filesystem;
using namespace TestPeer;

namespace {

constexpr int kTimeoutMs = 20000;

// Runs the event loop until Done() holds, sleeping until each event comes. (The overload of
// processEvents with a time limit drops WaitForMoreEvents and spins.) A timer wakes the
// loop now and then so that the time limit is seen even when nothing else happens.
bool RunUntil(const std::function<bool()>& Done)
{
    QElapsedTimer Clock;
    Clock.start();
    QTimer Wake;
    Wake.start(100);
    while (!Done()) {
        if (Clock.elapsed() > kTimeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

double ThreadCpuMs()
{
    timespec T{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &T);
    return static_cast<double>(T.tv_sec) * 1e3 + static_cast<double>(T.tv_nsec) / 1e6;
}

bool AllGreen()
{
    return ClientsGrid && ClientsGrid->FixedCellColor == 0x8000 && FacturesGrid->FixedCellColor == 0x8000 &&
           PaiementsGrid->FixedCellColor == 0x8000;
}

// The five exchanges of the cascade, one after the other, over a plain socket.
double BareExchangeMs(TScriptedPeer& Peer, const std::string& NewestInvoice)
{
    QUdpSocket Socket;
    Socket.connectToHost(QHostAddress::LocalHost, Peer.Port(TServer::Compta));
    TFragmentReassembler Reassembler;
    std::string Answered;
    QObject::connect(&Socket, &QUdpSocket::readyRead, &Socket, [&] {
        while (Socket.hasPendingDatagrams()) {
            const QByteArray Bytes = Socket.receiveDatagram().data();
            std::string_view View(Bytes.constData(), static_cast<size_t>(Bytes.size()));
            TReassemblyResult R = Reassembler.Feed(View);
            if (R.Status == TReassemblyStatus::Complete)
                Answered = R.Id;
        }
    });
    const std::pair<std::string, std::string> Requests[] = {
        {"GRILLECLIENTS", ""},
        {"GETNOTECLIENT", "0001"},
        {"GRILLEFACTURES", "0001"},
        {"GRILLEPAIEMENTS", NewestInvoice},
        {"PAVEPAIEMENTS", NewestInvoice},
    };
    QElapsedTimer Clock;
    Clock.start();
    for (const auto& [Id, Payload] : Requests) {
        Answered.clear();
        const std::string Text = Id + ";" + Payload;
        Socket.write(Text.data(), static_cast<qint64>(Text.size()));
        if (!RunUntil([&] { return Answered == Id; }))
            return -1;
    }
    return static_cast<double>(Clock.nsecsElapsed()) / 1e6;
}

void BM_StartToAllGridsGreen(benchmark::State& State)
{
    TScriptedPeer Peer(TLedger::Generated(static_cast<int>(State.range(0)), 50, 10));
    Peer.PaceBurstBytes = 128 * 1024;
    Peer.WriteSettings();
    const std::string Newest = Peer.Ledger.Invoices.back().Number;
    QElapsedTimer Clock;
    qint64 FirstRequestNs = -1;
    double FirstRequestCpuMs = 0;
    Peer.OnDatagram = [&](TServer, const std::string& Text) {
        if (FirstRequestNs < 0 && Text == "GRILLECLIENTS;") {
            FirstRequestNs = Clock.nsecsElapsed();
            FirstRequestCpuMs = ThreadCpuMs();
        }
    };
    double FirstRequestMs = 0, CascadeMs = 0, CascadeCpuMs = 0, BareMs = 0;
    // Past a few datagrams the bare socket, read by nothing but this loop, loses fragments
    // of the peer's unpaced replies and waits out its time limit: it stands beside the
    // smallest table only.
    const bool Bare = State.range(0) <= 1000;
    for (auto _ : State) {
        if (Bare)
            BareMs += BareExchangeMs(Peer, Newest);
        FirstRequestNs = -1;
        Clock.start();
        auto Form = std::make_unique<TCorvane_Form>();
        if (!RunUntil(AllGreen)) {
            State.SkipWithError("the grids did not all turn green");
            break;
        }
        const qint64 TotalNs = Clock.nsecsElapsed();
        CascadeCpuMs += ThreadCpuMs() - FirstRequestCpuMs;
        State.SetIterationTime(static_cast<double>(TotalNs) / 1e9);
        FirstRequestMs += static_cast<double>(FirstRequestNs) / 1e6;
        CascadeMs += static_cast<double>(TotalNs - FirstRequestNs) / 1e6;
        Form.reset();
        Peer.ClearReceived();
    }
    const double N = static_cast<double>(State.iterations());
    // Until the first request leaves: building the window, then the channel's first pump tick.
    State.counters["first_request_ms"] = FirstRequestMs / N;
    // From the first request to all green, and the processor time this thread spent in it
    // (the window's loading and the peer's answers): equal when nothing waits in between.
    State.counters["cascade_ms"] = CascadeMs / N;
    State.counters["cascade_cpu_ms"] = CascadeCpuMs / N;
    State.counters["cascade_wall_over_cpu"] = CascadeCpuMs > 0 ? CascadeMs / CascadeCpuMs : 0;
    // The same five exchanges over a bare socket, without loading anything.
    if (Bare)
        State.counters["bare_exchange_ms"] = BareMs / N;
}
BENCHMARK(BM_StartToAllGridsGreen)
    ->Arg(1000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(7);

// A fragment of the customer table lost on the way (the third, of a reply the peer answers
// at once): the time from creating the window to all grids green, set beside a start without
// loss in the same iteration. Their difference is what the loss costs; the goal is one round
// trip while the server is answering, not a time-out and a pause.
void BM_LostFragmentToGreen(benchmark::State& State)
{
    TScriptedPeer Peer(TLedger::Generated(static_cast<int>(State.range(0)), 50, 10));
    Peer.PaceBurstBytes = 128 * 1024;
    Peer.WriteSettings();
    bool Lose = false;
    Peer.LoseDatagram = [&Lose](TServer, const std::string& Datagram) {
        if (!Lose || !Datagram.starts_with("partiel;3;"))
            return false;
        Lose = false;
        return true;
    };
    double CleanMs = 0, LostMs = 0;
    for (auto _ : State) {
        double Ms[2] = {0, 0};
        for (const bool WithLoss : {false, true}) {
            Lose = WithLoss;
            QElapsedTimer Clock;
            Clock.start();
            auto Form = std::make_unique<TCorvane_Form>();
            if (!RunUntil(AllGreen)) {
                State.SkipWithError("the grids did not all turn green");
                return;
            }
            Ms[WithLoss ? 1 : 0] = static_cast<double>(Clock.nsecsElapsed()) / 1e6;
            Form.reset();
            Peer.ClearReceived();
        }
        State.SetIterationTime(Ms[1] / 1e3);
        CleanMs += Ms[0];
        LostMs += Ms[1];
    }
    const double N = static_cast<double>(State.iterations());
    State.counters["clean_ms"] = CleanMs / N;
    State.counters["lost_ms"] = LostMs / N;
    State.counters["loss_cost_ms"] = (LostMs - CleanMs) / N;
    State.counters["lost_over_clean"] = CleanMs > 0 ? LostMs / CleanMs : 0;
}
BENCHMARK(BM_LostFragmentToGreen)->Arg(10'000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The real server on a database of its own, filled with generated customers on its first
// start. Its reply rate is raised for the benchmark: the default would hold back the replies
// of repeated starts from one address, which a user never makes.
void BM_StartToGreenOnTheServer(benchmark::State& State)
{
    const int Customers = static_cast<int>(State.range(0));
    const QString Database =
        QString::fromStdString((fs::current_path() / ("bench-" + std::to_string(Customers) + ".sqlite")).string());
    TServerProcess Server;
    // Another build's server (CORVANE_BENCH_SERVER), to set two builds side by side.
    if (!qEnvironmentVariableIsEmpty("CORVANE_BENCH_SERVER"))
        Server.Program = qEnvironmentVariable("CORVANE_BENCH_SERVER");
    if (!Server.Start(Database,
                      {QStringLiteral("--demo-customers"), QString::number(Customers), QStringLiteral("--reply-rate"),
                       QStringLiteral("1000000000"), QStringLiteral("--reply-burst"), QStringLiteral("1000000000")})) {
        State.SkipWithError("corvane-server did not start");
        return;
    }
    {
        std::ofstream Out("Data/Parametres.ini", std::ios::binary | std::ios::trunc);
        Out << "[general]\nComptaServerIP=127.0.0.1\nComptaServerPort=" << Server.Compta
            << "\nGestionServerIP=127.0.0.1\nGestionServerPort=" << Server.Gestion << "\n";
    }
    double FirstCpuMs = 0;
    // The first start meets a server that has just started and is still reading its
    // customer table; the later ones, a server that keeps it. Both are in the mean, and
    // shown apart.
    double FirstStartMs = 0, LaterStartsMs = 0;
    int Starts = 0;
    for (auto _ : State) {
        QElapsedTimer Clock;
        Clock.start();
        const double CpuBefore = ThreadCpuMs();
        auto Form = std::make_unique<TCorvane_Form>();
        if (!RunUntil(AllGreen)) {
            State.SkipWithError("the grids did not all turn green");
            break;
        }
        const double Ms = static_cast<double>(Clock.nsecsElapsed()) / 1e6;
        State.SetIterationTime(Ms / 1e3);
        (Starts++ == 0 ? FirstStartMs : LaterStartsMs) += Ms;
        FirstCpuMs += ThreadCpuMs() - CpuBefore;
        Form.reset();
    }
    State.counters["window_cpu_ms"] = FirstCpuMs / static_cast<double>(std::max<int64_t>(1, State.iterations()));
    State.counters["first_start_ms"] = FirstStartMs;
    State.counters["later_starts_ms"] = Starts > 1 ? LaterStartsMs / (Starts - 1) : 0;
    Server.fProcess.terminate();
    Server.fProcess.waitForFinished(5000);
}
BENCHMARK(BM_StartToGreenOnTheServer)
    ->Arg(1000)
    ->Arg(10'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(7);
// Its ledger takes the server a while to make: fewer starts.
BENCHMARK(BM_StartToGreenOnTheServer)->Arg(100'000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// A plain client socket on 127.0.0.1 for the second-client benchmark.
class TPlainClient final {
public:
    explicit TPlainClient(quint16 Port)
    {
        fFd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in To{};
        To.sin_family = AF_INET;
        To.sin_port = htons(Port);
        To.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fFd >= 0 && ::connect(fFd, reinterpret_cast<const sockaddr*>(&To), sizeof To) != 0) {
            ::close(fFd);
            fFd = -1;
        }
    }
    ~TPlainClient()
    {
        if (fFd >= 0)
            ::close(fFd);
    }
    TPlainClient(const TPlainClient&) = delete;
    TPlainClient& operator=(const TPlainClient&) = delete;

    bool Send(const std::string& Text) { return fFd >= 0 && ::send(fFd, Text.data(), Text.size(), 0) >= 0; }
    // True when a datagram arrives within TimeoutMs (it stays waiting).
    bool Arrives(int TimeoutMs)
    {
        pollfd Poll{fFd, POLLIN, 0};
        return fFd >= 0 && ::poll(&Poll, 1, TimeoutMs) == 1;
    }

private:
    int fFd = -1;
};

// A second client's GRILLEFACTURES while the server reads its customer table for a first
// client's GRILLECLIENTS: the server, just started, reads the table on its worker, and the
// second client must not wait for it (budget 10 ms). Each iteration starts the server anew
// on the same database, so that the read is in progress when both clients ask.
void BM_SecondClientDuringTableRead(benchmark::State& State)
{
    const int Customers = static_cast<int>(State.range(0));
    const QString Database =
        QString::fromStdString((fs::current_path() / ("bench-" + std::to_string(Customers) + ".sqlite")).string());
    const QStringList Options = {QStringLiteral("--demo-customers"), QString::number(Customers),
                                 QStringLiteral("--reply-rate"),     QStringLiteral("1000000000"),
                                 QStringLiteral("--reply-burst"),    QStringLiteral("1000000000")};
    int TableStillComing = 0;
    for (auto _ : State) {
        TServerProcess Server;
        if (!qEnvironmentVariableIsEmpty("CORVANE_BENCH_SERVER"))
            Server.Program = qEnvironmentVariable("CORVANE_BENCH_SERVER");
        State.PauseTiming();
        const bool Started = Server.Start(Database, Options);
        State.ResumeTiming();
        if (!Started) {
            State.SkipWithError("corvane-server did not start");
            break;
        }
        TPlainClient First(Server.Compta), Second(Server.Compta);
        First.Send("GRILLECLIENTS;");
        QElapsedTimer Clock;
        Clock.start();
        Second.Send("GRILLEFACTURES;1000");
        if (!Second.Arrives(5000)) {
            State.SkipWithError("the second client had no reply");
            break;
        }
        State.SetIterationTime(static_cast<double>(Clock.nsecsElapsed()) / 1e9);
        // Whether the table was still on its way when the second client was answered, i.e.
        // whether the two overlapped at all.
        if (!First.Arrives(0))
            ++TableStillComing;
        Server.fProcess.terminate();
        Server.fProcess.waitForFinished(5000);
    }
    State.counters["table_still_coming"] =
        static_cast<double>(TableStillComing) / static_cast<double>(std::max<int64_t>(1, State.iterations()));
}
BENCHMARK(BM_SecondClientDuringTableRead)->Arg(10'000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication Application(argc, argv);
    const BenchSupport::TScratchData Scratch(CORVANE_SOURCE_DATA_DIR);

    const int Result = BenchSupport::RunBenchmarks(argc, argv, [](const BenchSupport::TRatioReporter& R) {
        // One line per size, with its budget, which scripts/bench.sh gathers.
        const struct {
            const char* Run;
            const char* Label;
            const char* Budget;
        } Sizes[] = {
            {"BM_StartToGreenOnTheServer/1000", "1,000 customers, real server", "100 ms"},
            {"BM_StartToGreenOnTheServer/10000", "10,000 customers, real server", "100 ms"},
            {"BM_StartToGreenOnTheServer/100000", "100,000 customers, real server", "500 ms"},
            {"BM_StartToAllGridsGreen/1000", "1,000 customers, paced scripted peer", "none, for reference"},
            {"BM_StartToAllGridsGreen/10000", "10,000 customers, paced scripted peer", "none, for reference"},
            {"BM_StartToAllGridsGreen/100000", "100,000 customers, paced scripted peer", "none, for reference"},
        };
        for (const auto& Size : Sizes) {
            const BenchSupport::TRunTimes* Run = R.Find(Size.Run);
            if (!Run)
                continue;
            const auto First = Run->Counters.find("first_start_ms");
            const auto Later = Run->Counters.find("later_starts_ms");
            // The first start, on a server that has just started and reads its table cold, has a
            // line and a budget of its own: a mean with the later starts would hide it.
            if (First == Run->Counters.end() || Later == Run->Counters.end()) {
                std::printf("start to green, %s: %.1f ms (budget %s)\n", Size.Label, Run->Real * 1e3, Size.Budget);
            } else {
                std::printf("start to green, %s, first start (the server just started): %.1f ms (budget %s)\n",
                            Size.Label, First->second, Size.Budget);
                std::printf("start to green, %s, later starts: %.1f ms (budget %s)\n", Size.Label, Later->second,
                            Size.Budget);
            }
        }
        if (const BenchSupport::TRunTimes* Second = R.Find("BM_SecondClientDuringTableRead/10000")) {
            const auto Still = Second->Counters.find("table_still_coming");
            std::printf("second client's GRILLEFACTURES during a 10,000-customer table read: %.1f ms "
                        "(budget 10 ms; the table still on its way in %.0f%% of the starts)\n",
                        Second->Real * 1e3, Still == Second->Counters.end() ? 0.0 : Still->second * 100);
        }
        if (const BenchSupport::TRunTimes* Lost = R.Find("BM_LostFragmentToGreen/10000")) {
            const auto Counter = [Lost](const char* Name) {
                return Lost->Counters.count(Name) ? Lost->Counters.at(Name) : 0.0;
            };
            std::printf("lost fragment of a 10,000-customer table to green again: %.1f ms more than a start "
                        "without loss (%.1f ms against %.1f ms; budget 100 ms while the server answers)\n",
                        Counter("loss_cost_ms"), Counter("lost_ms"), Counter("clean_ms"));
        }
        const BenchSupport::TRunTimes* T = R.Find("BM_StartToAllGridsGreen/1000");
        if (!T)
            return;
        std::printf("start to all grids green: %.1f ms (first request after %.1f ms)\n", T->Real * 1e3,
                    T->Counters.count("first_request_ms") ? T->Counters.at("first_request_ms") : 0.0);
        const auto Counter = [T](const char* Name) { return T->Counters.count(Name) ? T->Counters.at(Name) : 0.0; };
        BenchSupport::TRatioReporter::PrintRatio("start-up cascade wall / CPU time", Counter("cascade_wall_over_cpu"),
                                                 "about 1 on an idle machine");
        const double Bare = Counter("bare_exchange_ms");
        BenchSupport::TRatioReporter::PrintRatio("start-up cascade / the same exchanges on a bare socket",
                                                 Bare > 0 ? Counter("cascade_ms") / Bare : 0.0, "none, for reference");
    });

    return Result;
}
