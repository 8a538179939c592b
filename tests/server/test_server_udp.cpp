// The UDP side in this process on loopback: fragments both ways, replies to each sender,
// the management port, and datagrams that must be ignored.
#include <gtest/gtest.h>

#include "LoopbackClient.h"
#include "ServerFixture.h"
#include "server/LRequestIntake_Unit.h"
#include "server/LServerUdp_Unit.h"

namespace test_server_udp {

namespace {

class TServerUdpTest : public ServerFixture::TServerTest {
protected:
    void SetUp() override
    {
        ServerFixture::TServerTest::SetUp();
        ASSERT_TRUE(fServer.Listen(TServerSide::Compta, QHostAddress(QHostAddress::LocalHost), 0));
        ASSERT_TRUE(fServer.Listen(TServerSide::Gestion, QHostAddress(QHostAddress::LocalHost), 0));
        fCompta = fServer.Port(TServerSide::Compta);
        fGestion = fServer.Port(TServerSide::Gestion);
    }

    TServerUdp fServer{fDispatcher};
    quint16 fCompta = 0;
    quint16 fGestion = 0;
};

std::string LongNote(char Fill, std::size_t Size)
{
    std::string Note(Size, Fill);
    for (std::size_t I = 0; I < Size; I += 997)
        Note[I] = ';'; // separators inside a chunk must not confuse the reassembly
    return Note;
}

} // namespace

TEST_F(TServerUdpTest, LongRequestsAndRepliesTravelInFragments)
{
    TLoopbackClient Client;
    const std::string Note = LongNote('n', 45000);
    std::vector<std::string> Datagrams = FrameMessage("SETNOTECLIENT", "1001;" + Note);
    ASSERT_EQ(Datagrams.size(), 3u);
    // Out of order: the server places fragments by index.
    Client.SendDatagram(fCompta, Datagrams[2]);
    Client.SendDatagram(fCompta, Datagrams[0]);
    Client.SendDatagram(fCompta, Datagrams[1]);
    const std::optional<TReassemblyResult> Ack = Client.Receive();
    ASSERT_TRUE(Ack);
    EXPECT_EQ(Ack->Id, "SETNOTECLIENT");
    EXPECT_EQ(Ack->Payload, "OK");

    Client.fDatagrams = 0;
    Client.fReceived.clear();
    EXPECT_EQ(Client.Request(fCompta, "GETNOTECLIENT", "1001"), "1001;" + Note);
    EXPECT_EQ(Client.fDatagrams, 3);
    // Sent from the reply where it lies, byte for byte the documented framing.
    EXPECT_EQ(Client.fReceived, FrameMessage("GETNOTECLIENT", "1001;" + Note));
}

TEST_F(TServerUdpTest, EachSenderGetsItsOwnReplyAndItsOwnReassembly)
{
    TLoopbackClient A, B;
    const std::vector<std::string> FromA = FrameMessage("SETNOTECLIENT", "1001;" + LongNote('a', 30000));
    const std::vector<std::string> FromB = FrameMessage("SETNOTECLIENT", "1002;" + LongNote('b', 30000));
    A.SendDatagram(fCompta, FromA[0]);
    B.SendDatagram(fCompta, FromB[0]);
    A.SendDatagram(fCompta, FromA[1]);
    B.SendDatagram(fCompta, FromB[1]);
    ASSERT_TRUE(A.Receive());
    ASSERT_TRUE(B.Receive());
    EXPECT_EQ(fRepository.FindCustomer("1001").Row->Note, LongNote('a', 30000));
    EXPECT_EQ(fRepository.FindCustomer("1002").Row->Note, LongNote('b', 30000));

    A.Send(fCompta, "GRILLEFACTURES", "1002");
    B.Send(fCompta, "GRILLEFACTURES", "2001");
    const std::optional<TReassemblyResult> ToA = A.Receive();
    const std::optional<TReassemblyResult> ToB = B.Receive();
    ASSERT_TRUE(ToA && ToB);
    EXPECT_EQ(ToA->Payload, "1002;FA10003;01/04/2024;30000,00;paye");
    EXPECT_EQ(ToB->Payload, "2001;FA10004;12/05/2024;10000,00;surpaye");
}

TEST_F(TServerUdpTest, ManagementPortAnswersOnlyItsCommand)
{
    TLoopbackClient Client;
    EXPECT_EQ(Client.Request(fGestion, "INFOCOMPTABLEFACTURE", "FA10003"),
              "FA10003;01/04/2024;1002;PHARMACIE DE L'AMITIÉ;30000,00");
    EXPECT_EQ(Client.Request(fGestion, "GRILLECLIENTS", "", 300), "(no reply)");
    EXPECT_EQ(Client.Request(fCompta, "INFOCOMPTABLEFACTURE", "FA10003", 300), "(no reply)");
}

TEST_F(TServerUdpTest, BrokenDatagramsAreLoggedAndChangeNothing)
{
    const std::string Before = fRepository.Dump();
    TLoopbackClient Client;
    const std::string Bad[] = {
        "no separator",
        "partiel;x;2;SETNOTECLIENT;1001;a",
        "partiel;1;999;SETNOTECLIENT;1001;a", // announces more than a request may hold
        "partiel;3;2;SETNOTECLIENT;x",
        "ADDPAIEMENT;FA10001;14/06/2024;\x01\xff;x",
        "ADDPAIEMENT;FA10001;14/06/2024;12",
        "partiel;1;1;partiel;x",
        ";",
    };
    for (const std::string& Datagram : Bad)
        Client.SendDatagram(fCompta, Datagram);
    // Still serving, and served in order: the bad datagrams came first.
    EXPECT_EQ(Client.Request(fCompta, "UPDATEGRILLECLIENTS", "1002"),
              "1002;PHARMACIE DE L'AMITIÉ;0,00;GAROUA;CAMEROUN");
    EXPECT_EQ(fRepository.Dump(), Before);
    EXPECT_EQ(fServer.Ignored(), std::size(Bad));
    const auto Logged = std::count_if(fLog.begin(), fLog.end(),
                                      [](const std::string& L) { return L.rfind("warning: ignored", 0) == 0; });
    EXPECT_EQ(Logged, static_cast<long>(std::size(Bad)));
}

TEST(ServerIntake, PartlyReceivedRequestsAreBounded)
{
    TRequestIntake Intake(TRequestDispatcher::MaxPayload);
    const std::string First = "partiel;1;2;SETNOTECLIENT;1001;a";
    const std::string Second = "partiel;2;2;SETNOTECLIENT;b";
    EXPECT_EQ(Intake.Feed("a", First, 0).Status, TReassemblyStatus::Incomplete);
    // Another sender's fragment does not complete it.
    EXPECT_EQ(Intake.Feed("b", Second, 10).Status, TReassemblyStatus::Incomplete);
    const TReassemblyResult Done = Intake.Feed("a", Second, 20);
    ASSERT_EQ(Done.Status, TReassemblyStatus::Complete);
    EXPECT_EQ(Done.Payload, "1001;ab");

    // Idle too long: the first half is forgotten.
    EXPECT_EQ(Intake.Feed("c", First, 100).Status, TReassemblyStatus::Incomplete);
    EXPECT_EQ(Intake.Feed("c", Second, 100 + TRequestIntake::TimeoutMs + 1).Status, TReassemblyStatus::Incomplete);

    for (int Peer = 0; Peer < 100; ++Peer)
        Intake.Feed("peer" + std::to_string(Peer), First, 200000 + Peer);
    EXPECT_EQ(Intake.PeersCollecting(), TRequestIntake::MaxPeers);

    const std::string TooMany = "partiel;1;" + std::to_string(TRequestDispatcher::MaxPayload / 20000 + 2) + ";X;y";
    EXPECT_EQ(Intake.Feed("d", TooMany, 300000).Status, TReassemblyStatus::Ignored);
}

// Replies waiting for the socket are bounded in bytes: past the bound the server stops
// reading, and goes on once they drained.
TEST_F(TServerUdpTest, TheRepliesWaitingAreBoundedInBytes)
{
    constexpr std::size_t Bound = 64 * 1024;
    fServer.SetMaxQueuedBytes(Bound);
    // Each reply goes to the sockets' queue at once, as to a proven address.
    fServer.SetUnprovenRate(0);
    const std::string Note = LongNote('q', 60000);
    ASSERT_EQ(fRepository.SetCustomerNote("1001", Note), TChangeResult::Applied);
    TLoopbackClient Client;
    // Forty requests of 60 kB each arrive at once.
    for (int I = 0; I < 40; ++I)
        Client.Send(fCompta, "GETNOTECLIENT", "1001");
    int Replies = 0;
    while (Replies < 40 && Client.Receive(2000))
        ++Replies;
    EXPECT_GT(Replies, 0);
    EXPECT_LE(fServer.PeakQueuedBytes(), Bound + Note.size() + 200);
    EXPECT_GE(fServer.PeakQueuedBytes(), Bound);
    EXPECT_EQ(Client.Request(fCompta, "UPDATEGRILLECLIENTS", "1002"),
              "1002;PHARMACIE DE L'AMITIÉ;0,00;GAROUA;CAMEROUN");
}

} // namespace test_server_udp
