// The toolkit's UDP socket and timer, on 127.0.0.1.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/ScriptedPeer.h"
#include "tests/support/Wait.h"
#include "toolkit/TTimer.h"
#include "toolkit/TUdpSocket.h"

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
