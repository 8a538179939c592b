// The toolkit's UDP socket and timer, on 127.0.0.1.
#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/ScriptedPeer.h"
#include "tests/support/Wait.h"
#include "toolkit/TTimer.h"
#include "toolkit/TUdpSocket.h"
#include "wire/lFraming_Unit.h"

namespace test_udp_socket {

namespace {

using TestPeer::TServer;
using TestUtils::Spin;
using TestUtils::WaitFor;

// The shared loopback peer, silent: it records what arrives and sends what it is told.
struct TPeer {
    TPeer() { Peer.Silent = true; }
    uint16_t Port() const { return Peer.Port(TServer::Compta); }
    void SendTo(uint16_t To, const std::string& Text) { Peer.SendDatagramTo(TServer::Compta, To, Text); }
    TestPeer::TScriptedPeer Peer;
};

TEST(UdpSocket, ConnectSendAndReceiveEveryDatagramOfABurst)
{
    TPeer Peer;
    TUdpSocket Socket;
    EXPECT_FALSE(Socket.Connected());
    EXPECT_EQ(Socket.Send("rien"), 0);
    EXPECT_FALSE(Socket.Connect("", Peer.Port()));
    EXPECT_FALSE(Socket.Connected());

    std::vector<int> Granted;
    Socket.OnBufferGranted = [&](int Size) { Granted.push_back(Size); };
    ASSERT_TRUE(Socket.Connect("127.0.0.1", Peer.Port()));
    EXPECT_TRUE(Socket.Connected());
    EXPECT_NE(Socket.LocalPort(), 0);
    // Room for a statement of a few hundred kilobytes, and the owner told what was granted.
    EXPECT_GE(Socket.ReceiveBufferSize(), 400 * 1024);
    EXPECT_EQ(Granted, std::vector<int>{Socket.ReceiveBufferSize()});

    EXPECT_EQ(Socket.Send("bonjour;1"), 9);
    ASSERT_TRUE(WaitFor([&] { return !Peer.Peer.Received(TServer::Compta).empty(); }));
    EXPECT_EQ(Peer.Peer.Received(TServer::Compta), std::vector<std::string>{"bonjour;1"});

    std::vector<std::string> Received;
    Socket.OnReceive = [&](TDatagramSocket* S) { Received.push_back(S->Read()); };
    std::vector<std::string> Sent;
    const std::string Big(20000, 'x');
    for (int I = 0; I < 40; ++I) {
        Sent.push_back(std::to_string(I) + ";" + Big);
        Peer.SendTo(Socket.LocalPort(), Sent.back());
    }
    ASSERT_TRUE(WaitFor([&] { return Received.size() >= Sent.size(); }));
    EXPECT_EQ(Received, Sent);
}

TEST(UdpSocket, ReconnectingClosesThePreviousSocket)
{
    TPeer Peer;
    TUdpSocket Socket;
    int Count = 0;
    Socket.OnReceive = [&](TDatagramSocket*) { ++Count; };
    ASSERT_TRUE(Socket.Connect("127.0.0.1", Peer.Port()));
    const uint16_t Old = Socket.LocalPort();
    ASSERT_TRUE(Socket.Connect("127.0.0.1", Peer.Port()));
    ASSERT_NE(Socket.LocalPort(), Old);
    Peer.SendTo(Old, "a;vieux");
    Spin(100);
    EXPECT_EQ(Count, 0);
    Peer.SendTo(Socket.LocalPort(), "a;nouveau");
    ASSERT_TRUE(WaitFor([&] { return Count == 1; }));
    EXPECT_EQ(Socket.Read(), "a;nouveau");
    Socket.Disconnect();
    EXPECT_FALSE(Socket.Connected());
}

TEST(UdpSocket, HandlerMayReconnectWhileDatagramsWait)
{
    TPeer Peer;
    TUdpSocket Socket;
    ASSERT_TRUE(Socket.Connect("127.0.0.1", Peer.Port()));
    int Count = 0;
    Socket.OnReceive = [&](TDatagramSocket* S) {
        if (++Count == 1)
            S->Connect("127.0.0.1", Peer.Port());
    };
    for (int I = 0; I < 5; ++I)
        Peer.SendTo(Socket.LocalPort(), "x;" + std::to_string(I));
    ASSERT_TRUE(WaitFor([&] { return Count >= 1; }));
    Spin(100);
    // What was waiting on the old socket went with it.
    EXPECT_EQ(Count, 1);
}

// A plain socket on 127.0.0.1 standing for the server: it sends from its own thread, paced
// in bursts of 32 kB a millisecond apart (a quarter of the server's pace: the reading thread
// of a loaded test machine, or of a sanitizer build, may wait some milliseconds for a
// processor).
class TPacedSender final {
public:
    TPacedSender()
    {
        fFd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in Local = Loopback(0);
        // A socket that could not be bound has no port: the test then fails on its own.
        EXPECT_EQ(::bind(fFd, reinterpret_cast<const sockaddr*>(&Local), sizeof Local), 0);
        socklen_t Length = sizeof Local;
        EXPECT_EQ(::getsockname(fFd, reinterpret_cast<sockaddr*>(&Local), &Length), 0);
        fPort = ntohs(Local.sin_port);
    }
    ~TPacedSender() { ::close(fFd); }
    TPacedSender(const TPacedSender&) = delete;
    TPacedSender& operator=(const TPacedSender&) = delete;

    uint16_t Port() const { return fPort; }

    void Send(uint16_t To, const std::vector<std::string>& Datagrams) const
    {
        const sockaddr_in Address = Loopback(To);
        std::size_t Burst = 0;
        for (const std::string& Datagram : Datagrams) {
            ::sendto(fFd, Datagram.data(), Datagram.size(), 0, reinterpret_cast<const sockaddr*>(&Address),
                     sizeof Address);
            Burst += Datagram.size();
            if (Burst >= 32 * 1024) {
                Burst = 0;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    }

private:
    static sockaddr_in Loopback(uint16_t Port)
    {
        sockaddr_in Address{};
        Address.sin_family = AF_INET;
        Address.sin_port = htons(Port);
        Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return Address;
    }
    int fFd = -1;
    uint16_t fPort = 0;
};

TEST(UdpSocket, AReplyArrivingWhileTheGuiThreadIsBusyLosesNothing)
{
    TPacedSender Server;
    TUdpSocket Socket;
    // The least buffer that the window takes without a warning (1 MB granted), a third of
    // the reply.
    Socket.SetReceiveBufferAsked(512 * 1024);
    ASSERT_TRUE(Socket.Connect("127.0.0.1", Server.Port()));
    ASSERT_LE(Socket.ReceiveBufferSize(), 1024 * 1024);
    std::string Payload;
    for (int I = 0; Payload.size() < 3 * 1024 * 1024; ++I)
        Payload += std::to_string(1000 + I % 9000) + ";PHARMACIE DU CENTRE;12345,67;DOUALA;CAMEROUN;";
    const std::vector<std::string> Datagrams = FrameMessage("GRILLECLIENTS", Payload);
    ASSERT_GE(Datagrams.size(), 150u);
    TFragmentReassembler Reassembler;
    std::optional<TReassemblyResult> Complete;
    std::size_t Received = 0;
    Socket.OnReceive = [&](TDatagramSocket* S) {
        ++Received;
        TReassemblyResult Result = Reassembler.Feed(S->Read());
        if (Result.Status == TReassemblyStatus::Complete)
            Complete = std::move(Result);
    };
    std::thread Sender([&Server, To = Socket.LocalPort(), &Datagrams] { Server.Send(To, Datagrams); });
    // The window busy with something else while the whole reply arrives.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Sender.join();
    ASSERT_TRUE(WaitFor([&] { return Complete.has_value(); }, 5000)) << Received << " of " << Datagrams.size();
    EXPECT_EQ(Complete->Payload, Payload);
    EXPECT_EQ(Received, Datagrams.size());
    EXPECT_EQ(Socket.Dropped(), 0u);
}

TEST(Timer, TicksOnlyWhileEnabled)
{
    int Ticks = 0;
    TTimer Timer(10, [&] { ++Ticks; });
    EXPECT_FALSE(Timer.Enabled());
    Spin(60);
    EXPECT_EQ(Ticks, 0);
    Timer.SetEnabled(true);
    ASSERT_TRUE(WaitFor([&] { return Ticks >= 3; }));
    Timer.SetEnabled(false);
    const int Stopped = Ticks;
    Spin(60);
    EXPECT_EQ(Ticks, Stopped);
    EXPECT_EQ(Timer.Interval(), 10);
}

} // namespace

} // namespace test_udp_socket
