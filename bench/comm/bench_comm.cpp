// The channel's costs, each against a baseline measured in the same run:
// - reassembling a message from its fragments against a plain copy of the same bytes, at
//   1 MB and 10 MB (so that growth beyond linear would show);
// - a request/reply round trip on loopback through the communicator's queue pump against
//   the same exchange over bare sockets.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QNetworkDatagram>
#include <QUdpSocket>

#include <benchmark/benchmark.h>

#include "bench/support/BenchRatios.h"
#include "comm/lCommunicator_Unit.h"
#include "toolkit/TUdpSocket.h"
#include "wire/lFraming_Unit.h"

namespace {

// Payload sizes one below a multiple of the chunk, so that N fragments carry it.
std::string MakePayload(int Fragments)
{
    // The last fragment is thus one byte short of full; one byte more would fill it exactly.
    std::string S(static_cast<size_t>(Fragments) * cFragmentChunkSize - 1, 'x');
    // Every 97th byte is the separator that also stands between a message's name and its payload,
    // so the reassembly has to cope with it inside the data.
    for (size_t I = 0; I < S.size(); I += 97)
        S[I] = ';';
    return S;
}

void BM_Reassemble(benchmark::State& State)
{
    // The message is framed once, outside the loop: only the feeding of the fragments is timed.
    const int Fragments = static_cast<int>(State.range(0));
    const std::string Payload = MakePayload(Fragments);
    const std::vector<std::string> Datagrams = FrameMessage("RELEVECLIENT", Payload);
    // An error set before the loop makes it run no iterations, so no return is needed here.
    if (static_cast<int>(Datagrams.size()) != Fragments)
        State.SkipWithError("unexpected fragment count");
    for (auto _ : State) {
        // A new reassembler each time, so no iteration finds fragments left by the one before.
        TFragmentReassembler R;
        TReassemblyResult Last;
        for (const std::string& D : Datagrams)
            Last = R.Feed(D);
        // Fragments are fed in order, so the result of the last Feed is the one that must be
        // complete.
        if (Last.Status != TReassemblyStatus::Complete || Last.Payload.size() != Payload.size())
            State.SkipWithError("message not rebuilt");
        benchmark::DoNotOptimize(Last.Payload.data());
    }
    // Counts payload bytes without the fragment headers, as BM_PlainCopy does, so the two
    // throughputs can be compared.
    State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * static_cast<int64_t>(Payload.size()));
}
BENCHMARK(BM_Reassemble)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);

void BM_PlainCopy(benchmark::State& State)
{
    const std::string Payload = MakePayload(static_cast<int>(State.range(0)));
    for (auto _ : State) {
        // The copy allocates its memory anew in each iteration, so the baseline includes that
        // cost.
        std::string Copy = Payload;
        benchmark::DoNotOptimize(Copy.data());
        benchmark::ClobberMemory();
    }
    State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * static_cast<int64_t>(Payload.size()));
}
BENCHMARK(BM_PlainCopy)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);

// An echo server on 127.0.0.1.
class TEchoPeer final : public QObject {
public:
    TEchoPeer()
    {
        // Port 0 lets the system pick a free port, which Port() then reports to the clients.
        fSocket.bind(QHostAddress::LocalHost, 0);
        connect(&fSocket, &QUdpSocket::readyRead, this, [this] {
            // Reads until nothing is pending, because readyRead is not emitted again for datagrams
            // left unread. The peer shares the benchmark's thread, so it answers only while
            // WaitReply runs the event loop.
            while (fSocket.hasPendingDatagrams()) {
                const QNetworkDatagram D = fSocket.receiveDatagram();
                fSocket.writeDatagram(D.data(), D.senderAddress(), D.senderPort());
            }
        });
    }
    uint16_t Port() const { return fSocket.localPort(); }

private:
    QUdpSocket fSocket;
};

// Global because CountReply is a plain function with no object to count in. Each round-trip
// benchmark sets it back to 0 before its loop.
int gReplies = 0;
void CountReply(const std::string&, const std::string&) { ++gReplies; }

bool WaitReply(int Expected)
{
    // Without WaitForMoreEvents each pass returns at once when nothing is pending, so this spins
    // instead of sleeping. The limit is a number of passes, not a time.
    for (int Pass = 0; Pass < 100000 && gReplies < Expected; ++Pass)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    return gReplies >= Expected;
}

void BM_RoundTripThroughPump(benchmark::State& State)
{
    TEchoPeer Peer;
    TUdpSocket Socket;
    // Declared after Socket, whose address it is given, so that it is destroyed first.
    TClientCommunicator Comm(&Socket, "127.0.0.1", Peer.Port(), CountReply, "");
    gReplies = 0;
    for (auto _ : State) {
        // Counts on from the replies so far: after 4 replies this iteration waits for the fifth.
        const int Expected = gReplies + 1;
        // The payload comes first and the name second, the reverse of their order in the bare
        // benchmark's request. The message is queued here, so SendTick must follow before the
        // wait.
        Comm.SendWithLengthManagement("0042;01/01/2024", "GRILLEFACTURES");
        // What the 100 ms tick does, without waiting for it.
        Comm.SendTick();
        if (!WaitReply(Expected)) {
            State.SkipWithError("no reply");
            break;
        }
    }
}
BENCHMARK(BM_RoundTripThroughPump)->Unit(benchmark::kMicrosecond);

void BM_RoundTripBareSockets(benchmark::State& State)
{
    TEchoPeer Peer;
    QUdpSocket Socket;
    // Connecting a UDP socket sends nothing; it fixes the peer's address so that write() needs
    // none.
    Socket.connectToHost(QHostAddress::LocalHost, Peer.Port());
    gReplies = 0;
    // Declared after Socket, so it goes first and takes the connection to the lambda with it.
    QObject Context;
    QObject::connect(&Socket, &QUdpSocket::readyRead, &Context, [&] {
        while (Socket.hasPendingDatagrams()) {
            // The content is dropped, but the read is needed to empty the queue. Any datagram
            // counts as a reply, so this baseline does no parsing.
            Socket.receiveDatagram();
            ++gReplies;
        }
    });
    const QByteArray Request("GRILLEFACTURES;0042;01/01/2024");
    for (auto _ : State) {
        const int Expected = gReplies + 1;
        Socket.write(Request);
        if (!WaitReply(Expected)) {
            State.SkipWithError("no reply");
            break;
        }
    }
}
BENCHMARK(BM_RoundTripBareSockets)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // The sockets and processEvents need the application object, so it is made before any
    // benchmark runs.
    QCoreApplication Application(argc, argv);
    return BenchSupport::RunBenchmarks(argc, argv, [](const BenchSupport::TRatioReporter& R) {
        // The names must match the registered ones with their argument, as in "/50".
        R.Ratio("reassembly / plain copy, 1 MB (50 fragments)", "BM_Reassemble/50", "BM_PlainCopy/50", "10");
        R.Ratio("reassembly / plain copy, 10 MB (500 fragments)", "BM_Reassemble/500", "BM_PlainCopy/500", "10");
        R.Ratio("round trip through the pump / bare sockets", "BM_RoundTripThroughPump", "BM_RoundTripBareSockets",
                "none, for reference");
    });
}
