// The toolkit's UDP socket and timer, on 127.0.0.1.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QUdpSocket>
#include <functional>
#include <string>
#include <vector>

#include "toolkit/TTimer.h"
#include "toolkit/TUdpSocket.h"

namespace {

void Spin(int Ms)
{
    QElapsedTimer Clock;
    Clock.start();
    while (Clock.elapsed() < Ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

bool SpinUntil(const std::function<bool()>& Done, int TimeoutMs = 3000)
{
    QElapsedTimer Clock;
    Clock.start();
    while (!Done() && Clock.elapsed() < TimeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return Done();
}

struct TPeer {
    TPeer() { Socket.bind(QHostAddress::LocalHost, 0); }
    void SendTo(uint16_t Port, const std::string& Text)
    {
        Socket.writeDatagram(QByteArray(Text.data(), static_cast<qsizetype>(Text.size())),
                             QHostAddress::LocalHost, Port);
    }
    std::vector<std::string> Take()
    {
        std::vector<std::string> Got;
        while (Socket.hasPendingDatagrams())
            Got.push_back(Socket.receiveDatagram().data().toStdString());
        return Got;
    }
    QUdpSocket Socket;
};

TEST(UdpSocket, ConnectSendAndReceiveEveryDatagramOfABurst)
{
    TPeer Peer;
    TUdpSocket Socket;
    EXPECT_FALSE(Socket.Connected());
    EXPECT_EQ(Socket.Send("rien"), 0);
    EXPECT_FALSE(Socket.Connect("", Peer.Socket.localPort()));
    EXPECT_FALSE(Socket.Connected());

    ASSERT_TRUE(Socket.Connect("127.0.0.1", Peer.Socket.localPort()));
    EXPECT_TRUE(Socket.Connected());
    EXPECT_NE(Socket.LocalPort(), 0);
    // Room for a statement of a few hundred kilobytes.
    EXPECT_GE(Socket.ReceiveBufferSize(), 400 * 1024);

    EXPECT_EQ(Socket.Send("bonjour;1"), 9);
    ASSERT_TRUE(SpinUntil([&] { return Peer.Socket.hasPendingDatagrams(); }));
    EXPECT_EQ(Peer.Take(), std::vector<std::string>{"bonjour;1"});

    std::vector<std::string> Received;
    Socket.OnReceive = [&](TDatagramSocket* S) { Received.push_back(S->Read()); };
    std::vector<std::string> Sent;
    const std::string Big(20000, 'x');
    for (int I = 0; I < 40; ++I) {
        Sent.push_back(std::to_string(I) + ";" + Big);
        Peer.SendTo(Socket.LocalPort(), Sent.back());
    }
    ASSERT_TRUE(SpinUntil([&] { return Received.size() >= Sent.size(); }));
    EXPECT_EQ(Received, Sent);
}

TEST(UdpSocket, ReconnectingClosesThePreviousSocket)
{
    TPeer Peer;
    TUdpSocket Socket;
    int Count = 0;
    Socket.OnReceive = [&](TDatagramSocket*) { ++Count; };
    ASSERT_TRUE(Socket.Connect("127.0.0.1", Peer.Socket.localPort()));
    const uint16_t Old = Socket.LocalPort();
    ASSERT_TRUE(Socket.Connect("127.0.0.1", Peer.Socket.localPort()));
    ASSERT_NE(Socket.LocalPort(), Old);
    Peer.SendTo(Old, "a;vieux");
    Spin(100);
    EXPECT_EQ(Count, 0);
    Peer.SendTo(Socket.LocalPort(), "a;nouveau");
    ASSERT_TRUE(SpinUntil([&] { return Count == 1; }));
    EXPECT_EQ(Socket.Read(), "a;nouveau");
    Socket.Disconnect();
    EXPECT_FALSE(Socket.Connected());
}

TEST(UdpSocket, HandlerMayReconnectWhileDatagramsWait)
{
    TPeer Peer;
    TUdpSocket Socket;
    ASSERT_TRUE(Socket.Connect("127.0.0.1", Peer.Socket.localPort()));
    int Count = 0;
    Socket.OnReceive = [&](TDatagramSocket* S) {
        if (++Count == 1)
            S->Connect("127.0.0.1", Peer.Socket.localPort());
    };
    for (int I = 0; I < 5; ++I)
        Peer.SendTo(Socket.LocalPort(), "x;" + std::to_string(I));
    ASSERT_TRUE(SpinUntil([&] { return Count >= 1; }));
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
    ASSERT_TRUE(SpinUntil([&] { return Ticks >= 3; }));
    Timer.SetEnabled(false);
    const int Stopped = Ticks;
    Spin(60);
    EXPECT_EQ(Ticks, Stopped);
    EXPECT_EQ(Timer.Interval(), 10);
}

} // namespace
