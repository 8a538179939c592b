// The request/reply channel over real loopback sockets with a small scripted peer, and over
// a stand-in socket where the network cannot be made to misbehave on demand.
#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QHostInfo>

#include <gtest/gtest.h>

#include "comm/lCommunicator_Unit.h"
#include "comm/lReplyStage_Unit.h"
#include "tests/support/MemorySocket.h"
#include "tests/support/ScriptedPeer.h"
#include "tests/support/TestUtils.h"
#include "tests/support/Wait.h"
#include "toolkit/TTimer.h"
#include "toolkit/TUdpSocket.h"

namespace test_communicator {

namespace {

using TestUtils::Spin;
using TestUtils::TRecordingSink;
using TestUtils::WaitFor;

struct TReply {
    std::string Id, Payload;
    bool operator==(const TReply&) const = default;
};
std::vector<TReply> gReplies;
std::function<void()> gAfterReply;

void RecordReply(const std::string& Id, const std::string& Payload)
{
    gReplies.push_back({Id, Payload});
    if (gAfterReply)
        gAfterReply();
}

std::string MakePayload(size_t Length)
{
    std::string S;
    for (size_t I = 0; I < Length; ++I)
        S += (I % 101 == 7) ? ';' : static_cast<char>('A' + I % 23);
    return S;
}

// The server side: the shared scripted peer, silent, so that each test writes the replies.
class TPeer final {
public:
    TPeer() { fPeer.Silent = true; }
    uint16_t Port() const { return fPeer.Port(kServer); }
    const std::vector<std::string>& Received() const { return fPeer.Received(kServer); }
    void Clear() { fPeer.ClearReceived(); }
    // A raw datagram to whoever sent the last request.
    void Reply(const std::string& Text) { fPeer.SendDatagram(kServer, Text); }
    void SendTo(uint16_t Port, const std::string& Text) { fPeer.SendDatagramTo(kServer, Port, Text); }

private:
    static constexpr TestPeer::TServer kServer = TestPeer::TServer::Compta;
    TestPeer::TScriptedPeer fPeer;
};

class CommunicatorTest : public testing::Test {
protected:
    void SetUp() override
    {
        gReplies.clear();
        gAfterReply = nullptr;
    }
    void TearDown() override { gAfterReply = nullptr; }

    void Open(const std::string& TimesFile = "")
    {
        fComm = std::make_unique<TClientCommunicator>(&fSocket, "127.0.0.1", fPeer.Port(), RecordReply, TimesFile);
    }
    // Sends one request and waits until the peer has it, so that replies have somewhere to go.
    void Request(const std::string& Id, const std::string& Payload = "x")
    {
        const size_t Before = fPeer.Received().size();
        fComm->SendWithLengthManagement(Payload, Id);
        ASSERT_TRUE(WaitFor([&] { return fPeer.Received().size() > Before; }));
    }
    bool WaitReplies(size_t Count)
    {
        return WaitFor([&] { return gReplies.size() >= Count; });
    }

    TRecordingSink fSink;
    TPeer fPeer;
    TUdpSocket fSocket;
    std::unique_ptr<TClientCommunicator> fComm;
};

TEST_F(CommunicatorTest, ExactDatagramsLeaveOnTheWire)
{
    Open();
    for (size_t Length : {size_t(20000), size_t(20001), size_t(40000), size_t(40001)}) {
        SCOPED_TRACE(Length);
        fPeer.Clear();
        const std::string Payload = MakePayload(Length);
        fComm->SendWithLengthManagement(Payload, "RELEVECLIENT");
        // A long payload's fragments go out at once; a plain message waits for the pump.
        EXPECT_EQ(fComm->SendQueueCount(), Length <= 20000 ? 1 : 0);
        const std::vector<std::string> Want = FrameMessage("RELEVECLIENT", Payload);
        ASSERT_TRUE(WaitFor([&] { return fPeer.Received().size() >= Want.size(); }));
        Spin(20);
        EXPECT_EQ(fPeer.Received(), Want);
    }
    ASSERT_EQ(fPeer.Received().size(), 3u);
    EXPECT_EQ(fPeer.Received()[2], "partiel;3;3;RELEVECLIENT;" + MakePayload(40001).substr(40000));
    EXPECT_EQ(fComm->SendQueueCount(), 0);
}

TEST_F(CommunicatorTest, RepliesReachTheHandler)
{
    Open();
    Request("GRILLECLIENTS", "");
    EXPECT_EQ(fPeer.Received().back(), "GRILLECLIENTS;");

    const std::string Long = MakePayload(2 * 20000 + 17);
    const std::vector<std::string> F = FrameMessage("RELEVECLIENT", Long);
    fPeer.Reply("GRILLECLIENTS;");
    fPeer.Reply("sans separateur");
    fPeer.Reply("A;B;C");
    // Fragments 2, 1 then 3, and one overtaken by the next (a fragment overtaken by the last
    // one is taken for lost).
    fPeer.Reply(F[1]);
    fPeer.Reply(F[0]);
    fPeer.Reply(F[2]);
    const std::string Longer = MakePayload(3 * 20000 + 17);
    const std::vector<std::string> G = FrameMessage("RELEVEPAYSVILLE", Longer);
    fPeer.Reply(G[0]);
    fPeer.Reply(G[2]);
    fPeer.Reply("GETNOTECLIENT;note");
    fPeer.Reply(G[1]);
    fPeer.Reply(G[3]);
    ASSERT_TRUE(WaitReplies(5));
    Spin(50);
    const std::vector<TReply> Want = {{"GRILLECLIENTS", ""},
                                      {"A", "B;C"},
                                      {"RELEVECLIENT", Long},
                                      {"GETNOTECLIENT", "note"},
                                      {"RELEVEPAYSVILLE", Longer}};
    EXPECT_EQ(gReplies, Want);
    EXPECT_EQ(fSink.ErrorCount(), 0);
}

TEST_F(CommunicatorTest, OnlyTheConfiguredServerIsHeard)
{
    Open();
    Request("GRILLECLIENTS");
    TPeer Stranger;
    Stranger.SendTo(fSocket.LocalPort(), "GRILLECLIENTS;intrus");
    Stranger.SendTo(fSocket.LocalPort(), "partiel;1;2;RELEVECLIENT;intrus");
    Spin(100);
    fPeer.Reply("GRILLECLIENTS;serveur");
    ASSERT_TRUE(WaitReplies(1));
    Spin(50);
    EXPECT_EQ(gReplies, (std::vector<TReply>{{"GRILLECLIENTS", "serveur"}}));
}

TEST_F(CommunicatorTest, BurstOfFragmentsIsNotLost)
{
    // A statement of about 600 kB, all its fragments sent back to back.
    Open();
    Request("RELEVECLIENT");
    const std::string Statement = MakePayload(30 * 20000 + 5);
    for (const std::string& D : FrameMessage("RELEVECLIENT", Statement))
        fPeer.Reply(D);
    ASSERT_TRUE(WaitReplies(1));
    EXPECT_EQ(gReplies[0].Payload, Statement);
    EXPECT_EQ(fSink.ErrorCount(), 0);
}

TEST_F(CommunicatorTest, MalformedFragmentIsReportedAndTheChannelWorksOn)
{
    Open();
    Request("RELEVECLIENT");
    fPeer.Reply("partiel;1;999999;RELEVECLIENT;x");
    fPeer.Reply("partiel;1;2;RELEVECLIENT;abc");
    fPeer.Reply("partiel;3;2;RELEVECLIENT;zzz");
    fPeer.Reply("partiel;deux;2;RELEVECLIENT;zzz");
    fPeer.Reply("partiel;2;2;RELEVECLIENT;def");
    ASSERT_TRUE(WaitReplies(1));
    EXPECT_EQ(gReplies[0], (TReply{"RELEVECLIENT", "abcdef"}));
    EXPECT_EQ(fSink.ErrorCount(), 3);
    EXPECT_TRUE(fSink.Has("TClientCommunicator.SocketReceive : fragment ignore : Index hors limites "
                          "partiel;3;2;RELEVECLIENT"));
}

// A flood of malformed fragments from the server's address while the window is busy: one
// pass of the event loop handles a bounded batch of them, the errors past a few a second are
// counted rather than each written, and the channel works on once they are handled.
TEST_F(CommunicatorTest, AFloodOfMalformedFragmentsIsHandledInBatchesAndCounted)
{
    Open();
    int Handled = 0;
    fComm->OnDatagram = [&](bool) { ++Handled; };
    Request("RELEVECLIENT");
    constexpr int Flood = 500;
    for (int I = 0; I < Flood; ++I)
        fPeer.Reply("partiel;" + std::to_string(I + 3) + ";2;RELEVECLIENT;zzz");
    // The window busy with something else while they all arrive.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    QCoreApplication::processEvents();
    EXPECT_GE(Handled, 1);
    EXPECT_LE(Handled, 3 * static_cast<int>(TClientCommunicator::cMaxArrivalsPerPass));
    ASSERT_TRUE(WaitFor([&] { return Handled == Flood; }));
    EXPECT_LE(fSink.ErrorCount(), 2 * TMessenger::MaxReportsPerSecond);
    // Once their second is over, the others are told as one count.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    Messenger.Tick();
    long long HeldBack = 0;
    for (const std::string& Line : fSink.fLines)
        if (Line.find("avertissements ou erreurs de plus") != std::string::npos)
            HeldBack += std::stoll(Line.substr(Line.find(':') + 2));
    EXPECT_EQ(fSink.ErrorCount() + HeldBack, Flood);
    fPeer.Reply("RELEVECLIENT;fin");
    ASSERT_TRUE(WaitReplies(1));
    EXPECT_EQ(gReplies[0], (TReply{"RELEVECLIENT", "fin"}));
}

// Arrivals are collected a batch at a time; the rest wait, in order, with their bytes.
TEST(ReplyStageTest, ArrivalsAreCollectedInBatches)
{
    TReplyStage Stage(1000, 25);
    for (const char* Datagram : {"A;0123456789", "B;0123456789", "C;0123456789"})
        EXPECT_TRUE(Stage.Take(Datagram));
    std::deque<TReplyStage::TArrival> Arrived = Stage.Collect(2);
    ASSERT_EQ(Arrived.size(), 2u);
    EXPECT_EQ(Arrived[1].Result.Id, "B");
    EXPECT_TRUE(Stage.Waiting());
    // A's and B's bytes no longer wait: D fits.
    Stage.Take("D;0123456789");
    Arrived = Stage.Collect();
    ASSERT_EQ(Arrived.size(), 2u);
    EXPECT_EQ(Arrived[0].Result.Status, TReassemblyStatus::Ignored); // C was past the bound
    EXPECT_EQ(Arrived[1].Result.Payload, "0123456789");
    EXPECT_FALSE(Stage.Waiting());
}

TEST_F(CommunicatorTest, FirstRequestLeavesOnTheNextPassOfTheEventLoop)
{
    Open();
    std::vector<std::string> Sent;
    fComm->OnSent = [&](const std::string& Id) { Sent.push_back(Id); };
    fComm->SendWithLengthManagement("", "GRILLECLIENTS");
    fComm->SendWithLengthManagement("C0001", "GRILLEFACTURES");
    // Not from inside the caller: only once it returns to the event loop.
    EXPECT_EQ(fComm->SendQueueCount(), 2);
    EXPECT_TRUE(Sent.empty());
    // One pass of the event loop, which does not wait: the 100 ms tick cannot be due yet,
    // so only the pass itself can have sent it (a count of passes, not a time).
    QCoreApplication::processEvents();
    EXPECT_EQ(Sent, std::vector<std::string>{"GRILLECLIENTS"});
    EXPECT_EQ(fComm->SendQueueCount(), 1);
    ASSERT_TRUE(WaitFor([&] { return !fPeer.Received().empty(); }));
    EXPECT_EQ(fPeer.Received().front(), "GRILLECLIENTS;");
    // The next one keeps the pump's pace: a reply or the tick.
    ASSERT_TRUE(WaitFor([&] { return fPeer.Received().size() == 2; }));
    EXPECT_EQ(Sent, (std::vector<std::string>{"GRILLECLIENTS", "GRILLEFACTURES"}));
}

// The reply is joined where it is read: a window busy while a 26-datagram reply arrives is
// then handed the whole message once, in one pass or two rather than one per datagram, and
// still hears of every datagram as a sign of life.
TEST_F(CommunicatorTest, AReplyArrivingWhileTheWindowIsBusyComesWholeOnce)
{
    Open();
    int Raised = 0;
    const auto Channel = fSocket.OnReceive;
    fSocket.OnReceive = [&Raised, Channel](TDatagramSocket* S) {
        ++Raised;
        Channel(S);
    };
    std::vector<bool> Datagrams;
    fComm->OnDatagram = [&](bool Fragment) { Datagrams.push_back(Fragment); };
    Request("GRILLECLIENTS", "");
    const std::string Payload = MakePayload(25 * 20000 + 1234);
    const std::vector<std::string> Table = FrameMessage("GRILLECLIENTS", Payload);
    ASSERT_EQ(Table.size(), 26u);
    for (const std::string& Datagram : Table)
        fPeer.Reply(Datagram);
    // The window busy with something else while the whole reply arrives.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(WaitReplies(1));
    Spin(50);
    ASSERT_EQ(gReplies.size(), 1u);
    EXPECT_EQ(gReplies[0], (TReply{"GRILLECLIENTS", Payload}));
    EXPECT_EQ(Datagrams, std::vector<bool>(26, true));
    EXPECT_LT(Raised, 26);
}

// Whole messages waiting for the window are bounded in bytes, as datagrams waiting are: past
// the bound a message is dropped and counted, its datagram still a sign of life; what the
// window collects makes room again.
TEST(ReplyStageTest, WholeMessagesWaitingAreBounded)
{
    TReplyStage Stage(1000, 25);
    for (const char* Datagram : {"A;0123456789", "B;0123456789", "C;0123456789"})
        EXPECT_TRUE(Stage.Take(Datagram));
    std::deque<TReplyStage::TArrival> Arrived = Stage.Collect();
    ASSERT_EQ(Arrived.size(), 3u);
    EXPECT_EQ(Arrived[1].Result.Id, "B");
    EXPECT_EQ(Arrived[1].Result.Status, TReassemblyStatus::Complete);
    EXPECT_EQ(Arrived[2].Result.Status, TReassemblyStatus::Ignored);
    EXPECT_TRUE(Arrived[2].Result.Payload.empty());
    EXPECT_EQ(Stage.Dropped(), 1u);
    Stage.Take("D;0123456789");
    Arrived = Stage.Collect();
    ASSERT_EQ(Arrived.size(), 1u);
    EXPECT_EQ(Arrived[0].Result.Payload, "0123456789");
}

// A reply that lost a fragment is given up, never joined to the next one, and its owner is
// told which, so that it may ask again: when another message begins, and after a time
// without fragments.
TEST_F(CommunicatorTest, ReplyGivenUpIsToldByItsId)
{
    const int64_t Kept = TClientCommunicator::ReassemblyTimeoutMs;
    TClientCommunicator::ReassemblyTimeoutMs = 200;
    Open();
    TClientCommunicator::ReassemblyTimeoutMs = Kept;
    // Id, and whether it was told as the server's datagrams came.
    std::vector<std::pair<std::string, bool>> Incomplete;
    std::vector<bool> Datagrams;
    fComm->OnIncomplete = [&](const std::string& Id, bool Answering) { Incomplete.emplace_back(Id, Answering); };
    fComm->OnDatagram = [&](bool Fragment) { Datagrams.push_back(Fragment); };
    Request("GRILLECLIENTS", "");
    const std::vector<std::string> Table = FrameMessage("GRILLECLIENTS", MakePayload(3 * 20000));
    const std::vector<std::string> Statement = FrameMessage("LISTEFACTURESECHUESUNESEMAINE", MakePayload(20001));
    fPeer.Reply(Table[0]);
    fPeer.Reply(Table[2]);
    fPeer.Reply(Statement[0]);
    fPeer.Reply(Statement[1]);
    ASSERT_TRUE(WaitReplies(1));
    EXPECT_EQ(gReplies[0], (TReply{"LISTEFACTURESECHUESUNESEMAINE", MakePayload(20001)}));
    using TTold = std::vector<std::pair<std::string, bool>>;
    EXPECT_EQ(Incomplete, (TTold{{"GRILLECLIENTS", true}}));

    // Its last fragment after a gap: told as it comes.
    fPeer.Reply(Table[0]);
    fPeer.Reply(Table[3]);
    ASSERT_TRUE(WaitFor([&] { return Incomplete.size() == 2; }, 2000));
    EXPECT_EQ(Incomplete.back(), (std::pair<std::string, bool>{"GRILLECLIENTS", true}));

    // Nothing more after a fragment: told at the time-out, the server not answering.
    fPeer.Reply(Table[0]);
    ASSERT_TRUE(WaitFor([&] { return Incomplete.size() == 3; }, 2000));
    EXPECT_EQ(Incomplete.back(), (std::pair<std::string, bool>{"GRILLECLIENTS", false}));
    EXPECT_EQ(Datagrams, std::vector<bool>(7, true));
    EXPECT_TRUE(fSink.Has("TClientCommunicator : reponse incomplete abandonnee : GRILLECLIENTS"));
    EXPECT_EQ(gReplies.size(), 1u);
}

TEST_F(CommunicatorTest, ResponseTimeOfTheLastSentIdIsKeptOncePerId)
{
    Open();
    fComm->SendWithLengthManagement("", "GRILLECLIENTS");
    const uint32_t Before = GetTickCount32();
    fComm->SendTick();
    ASSERT_TRUE(WaitFor([&] { return !fPeer.Received().empty(); }));
    EXPECT_EQ(fComm->LastSentId(), "GRILLECLIENTS");
    Spin(60);
    fPeer.Reply("GRILLECLIENTS;a");
    ASSERT_TRUE(WaitReplies(1));
    const uint32_t Elapsed = GetTickCount32() - Before;
    ASSERT_EQ(fComm->ResponseTimes().size(), 1u);
    const std::string Entry = fComm->ResponseTimes()[0];
    ASSERT_EQ(Entry.rfind("GRILLECLIENTS;", 0), 0u) << Entry;
    const unsigned long Ms = std::stoul(Entry.substr(14));
    EXPECT_GE(Ms, 60u);
    EXPECT_LE(Ms, Elapsed);

    // A second reply, later, replaces the entry; a reply to another Id than the last sent
    // adds none.
    Spin(20);
    fPeer.Reply("GRILLECLIENTS;b");
    fPeer.Reply("GETNOTECLIENT;c");
    ASSERT_TRUE(WaitReplies(3));
    ASSERT_EQ(fComm->ResponseTimes().size(), 1u);
    EXPECT_NE(fComm->ResponseTimes()[0], Entry);
}

TEST_F(CommunicatorTest, ResponseTimesFileIsLoadedSortedAndRewritten)
{
    TestUtils::WriteFile("temps.txt", "zeta;5\r\nGRILLEFACTURES;9\r\nalpha;1\r\n");
    Open("temps.txt");
    EXPECT_EQ(fComm->ResponseTimes(), (std::vector<std::string>{"alpha;1", "GRILLEFACTURES;9", "zeta;5"}));
    // GRILLE has no entry yet: the entry of GRILLEFACTURES, which begins with it, stays.
    Request("GRILLE");
    fPeer.Reply("GRILLE;x");
    ASSERT_TRUE(WaitReplies(1));
    fComm.reset();
    const std::string Saved = TestUtils::ReadFile("temps.txt");
    const size_t Cut = Saved.find('\n', std::string("alpha;1\nGRILLE;").size());
    ASSERT_NE(Cut, std::string::npos) << Saved;
    EXPECT_EQ(Saved.rfind("alpha;1\nGRILLE;", 0), 0u) << Saved;
    EXPECT_EQ(Saved.substr(Cut), "\nGRILLEFACTURES;9\nzeta;5\n");
}

TEST_F(CommunicatorTest, HandlerMayDestroyTheCommunicator)
{
    Open();
    Request("GRILLECLIENTS");
    gAfterReply = [this] { fComm.reset(); };
    fPeer.Reply("GRILLECLIENTS;a");
    fPeer.Reply("GRILLECLIENTS;b");
    ASSERT_TRUE(WaitReplies(1));
    Spin(50);
    EXPECT_EQ(gReplies.size(), 1u);
    EXPECT_FALSE(fComm);
}

// Replies already joined on the reading thread belong to their socket: a handler that
// renews it drops those not handled yet, as it drops the datagrams still waiting.
TEST_F(CommunicatorTest, HandlerMayRenewTheSocketWhileRepliesWait)
{
    Open();
    Request("GRILLECLIENTS");
    gAfterReply = [this] {
        gAfterReply = nullptr;
        fSocket.Connect("127.0.0.1", fPeer.Port());
    };
    for (const char* Reply : {"GRILLECLIENTS;a", "GRILLECLIENTS;b", "GRILLECLIENTS;c"})
        fPeer.Reply(Reply);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(WaitReplies(1));
    Spin(100);
    EXPECT_EQ(gReplies, std::vector<TReply>{(TReply{"GRILLECLIENTS", "a"})});
    // The new socket is read through the same reassembly.
    Request("GRILLEFACTURES", "0001");
    fPeer.Reply("GRILLEFACTURES;ok");
    ASSERT_TRUE(WaitReplies(2));
    EXPECT_EQ(gReplies.back(), (TReply{"GRILLEFACTURES", "ok"}));
}

TEST_F(CommunicatorTest, ANewCommunicatorTakesOverTheSocket)
{
    Open();
    fComm->SendWithLengthManagement("perdu", "GRILLECLIENTS");
    fComm.reset();
    Open();
    Request("GRILLEFACTURES", "0001");
    Spin(150);
    EXPECT_EQ(fPeer.Received(), (std::vector<std::string>{"GRILLEFACTURES;0001"}));
    fPeer.Reply("GRILLEFACTURES;ok");
    ASSERT_TRUE(WaitReplies(1));
}

TEST_F(CommunicatorTest, HostNameIsResolvedWithoutWaiting)
{
    const QHostInfo Info = QHostInfo::fromName(QStringLiteral("localhost"));
    if (Info.addresses().isEmpty() || Info.addresses().first() != QHostAddress(QHostAddress::LocalHost))
        GTEST_SKIP() << "localhost does not resolve to 127.0.0.1 first here";
    fComm = std::make_unique<TClientCommunicator>(&fSocket, "localhost", fPeer.Port(), RecordReply, "");
    EXPECT_EQ(fSink.ErrorCount(), 0);
    EXPECT_TRUE(fSocket.Connected());
    fComm->SendWithLengthManagement("1", "GRILLECLIENTS");
    ASSERT_TRUE(WaitFor([&] { return !fPeer.Received().empty(); }));
    EXPECT_EQ(fPeer.Received()[0], "GRILLECLIENTS;1");
}

class ScriptedCommunicatorTest : public testing::Test {
protected:
    void SetUp() override { gReplies.clear(); }
    void Open() { fComm = std::make_unique<TClientCommunicator>(&fSocket, "10.1.2.3", 4321, RecordReply, ""); }

    TRecordingSink fSink;
    TestUtils::TMemorySocket fSocket;
    std::unique_ptr<TClientCommunicator> fComm;
};

TEST_F(ScriptedCommunicatorTest, ConnectionFailureIsReportedAndRetried)
{
    fSocket.fConnectSucceeds = false;
    Open();
    EXPECT_TRUE(fSink.Has("error on connection"));
    EXPECT_EQ(fSink.ErrorCount(), 1);
    fComm->ReconnectTick();
    fSocket.fConnectSucceeds = true;
    fComm->ReconnectTick();
    fComm->ReconnectTick(); // connected now: left alone
    EXPECT_EQ(fSocket.fConnects, (std::vector<std::string>{"10.1.2.3:4321", "10.1.2.3:4321", "10.1.2.3:4321"}));
    EXPECT_EQ(fSink.ErrorCount(), 1);
}

TEST_F(ScriptedCommunicatorTest, RefusedOrFailedSendStaysAtTheHead)
{
    Open();
    fComm->SendWithLengthManagement("1", "GRILLECLIENTS");
    fComm->SendWithLengthManagement("2", "GETNOTECLIENT");
    fSocket.fAccept = 0;
    fComm->SendTick();
    fSocket.Deliver("x;y");
    EXPECT_EQ(fComm->SendQueueCount(), 2);
    EXPECT_EQ(fSink.ErrorCount(), 0);
    fSocket.fAccept = -1;
    fComm->SendTick();
    EXPECT_EQ(fSink.ErrorCount(), 1);
    EXPECT_TRUE(fSink.Has("echec a envoi de  GRILLECLIENTS;1"));
    EXPECT_EQ(fComm->SendQueueEntry(0), "GRILLECLIENTS;1");
    fSocket.fAccept = 1;
    fSocket.OnCanSend(&fSocket);
    fComm->SendTick();
    fComm->SendTick();
    EXPECT_EQ(fSocket.fSent, (std::vector<std::string>{"GRILLECLIENTS;1", "GETNOTECLIENT;2"}));
    EXPECT_EQ(fComm->SendQueueCount(), 0);
}

TEST_F(ScriptedCommunicatorTest, PumpSendsOneEntryPerTickAndPerReceivedDatagram)
{
    Open();
    for (const char* Id : {"A", "B", "C", "D"})
        fComm->SendWithLengthManagement("p", Id);
    EXPECT_TRUE(fSocket.fSent.empty());
    fComm->SendTick();
    EXPECT_EQ(fSink.fLabels[1], "taille buffer : 4");
    fSocket.Deliver("sans separateur"); // ignored, but still lets one go
    fSocket.Deliver("partiel;1;2;Z;incomplet");
    EXPECT_EQ(fSocket.fSent, (std::vector<std::string>{"A;p", "B;p", "C;p"}));
    EXPECT_TRUE(gReplies.empty());
    fComm->SendTick();
    fComm->SendTick();
    EXPECT_EQ(fSink.fLabels[1], "taille buffer : 0");
    EXPECT_EQ(fSocket.fSent.size(), 4u);
}

TEST_F(ScriptedCommunicatorTest, OwnerCanDropSupersededRequests)
{
    Open();
    fComm->SendWithLengthManagement("1", "GRILLEFACTURES");
    fComm->SendWithLengthManagement("x", "SETNOTECLIENT");
    fComm->SendWithLengthManagement("2", "GRILLEFACTURES");
    // What the main window does before queuing a third GRILLEFACTURES.
    for (int I = 0; I < fComm->SendQueueCount();) {
        if (fComm->SendQueueEntry(I).rfind("GRILLEFACTURES", 0) == 0)
            fComm->DeleteSendQueueEntry(I);
        else
            ++I;
    }
    fComm->SendWithLengthManagement("3", "GRILLEFACTURES");
    ASSERT_EQ(fComm->SendQueueCount(), 2);
    EXPECT_EQ(fComm->SendQueueEntry(0), "SETNOTECLIENT;x");
    EXPECT_EQ(fComm->SendQueueEntry(1), "GRILLEFACTURES;3");
    EXPECT_EQ(fSink.ErrorCount(), 0);
    EXPECT_EQ(fComm->SendQueueEntry(2), "");
    fComm->DeleteSendQueueEntry(-1);
    EXPECT_EQ(fSink.ErrorCount(), 2);
    EXPECT_EQ(fComm->SendQueueCount(), 2);
}

TEST_F(ScriptedCommunicatorTest, SendingTracesAndChecksTheId)
{
    Open();
    fComm->SendWithLengthManagement("a;b", "GRILLECLIENTS");
    EXPECT_TRUE(fSink.Has("Envoi Requete ID GRILLECLIENTS Message a;b"));
    EXPECT_EQ(fSink.fLabels[2], "GRILLECLIENTS");
    EXPECT_EQ(fSink.ErrorCount(), 0);

    fComm->SendWithLengthManagement("p", "UN;DEUX");
    EXPECT_TRUE(fSink.Has("TClientCommunicator.SendWithLengthManagement : Id ne doit pas contenir de point virgule"));
    EXPECT_EQ(fComm->SendQueueEntry(1), "UN;DEUX;p");

    // An empty Id: ten letters from A to Y, all 25 of them turning up over many draws.
    std::string Letters;
    for (int I = 0; I < 200; ++I) {
        fComm->SendWithLengthManagement("p", "");
        const std::string Entry = fComm->SendQueueEntry(fComm->SendQueueCount() - 1);
        ASSERT_EQ(Entry.size(), 12u) << Entry;
        ASSERT_EQ(Entry.substr(10), ";p");
        Letters += Entry.substr(0, 10);
    }
    EXPECT_TRUE(std::all_of(Letters.begin(), Letters.end(), [](char C) { return C >= 'A' && C <= 'Y'; }));
    for (char C = 'A'; C <= 'Y'; ++C)
        EXPECT_NE(Letters.find(C), std::string::npos) << C;
}

TEST_F(ScriptedCommunicatorTest, DestructionDetachesTheSocket)
{
    Open();
    fComm.reset();
    EXPECT_FALSE(fSocket.OnReceive);
    EXPECT_FALSE(fSocket.OnCanSend);
}

} // namespace

} // namespace test_communicator
