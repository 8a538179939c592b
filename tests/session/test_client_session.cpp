// The client's core without sockets: the tables every window reads follow the replies, a
// confirmed payment has its customer's row read again, the question before an identical
// payment is the core's, and a window's own reads are asked again by the one tracker, never
// taken by the user's newer read, and given up after their askings.
#include <algorithm>

#include <gtest/gtest.h>

#include "session/LClientSession_Unit.h"
#include "session/LLookups_Unit.h"
#include "tests/session/FakeChannel.h"
#include "tests/support/FakeLedger.h"

namespace test_client_session {

namespace {

using Protocol::TCommandId;

class ClientSession : public ::testing::Test {
protected:
    ClientSession()
    {
        Session.SetChannel(&Channel);
        Session.OnAskUser = [this](const std::string&, const std::string& Question) {
            Questions.push_back(Question);
            return AnswerYes;
        };
        Session.Listen([this](const TClientSession::TEvent& Event) {
            if (Event.Kind == TClientSession::TEvent::TKind::Reply && Event.Command)
                Told.push_back(std::string(Protocol::Name(*Event.Command)) + ":" + Event.Key);
        });
    }

    // Delivers what is queued, telling the tracker as the channel does; while the ledger is
    // down, requests are lost.
    void Pump()
    {
        for (int Round = 0; Round < 10 && !Channel.Queue.empty(); ++Round)
            for (const auto& [Id, Payload] : Channel.Take()) {
                Session.Reads().Sent(Id);
                if (auto Reply = Server.Handle(Id, Payload)) {
                    Session.Reads().Datagram(false);
                    Session.Reply(Id, *Reply, nullptr);
                }
            }
    }
    // Moves the clock in half-delay steps, ticking and pumping as the window does.
    void Run(int64_t Ms)
    {
        for (int64_t T = 0; T < Ms; T += 250) {
            Now += 250;
            Session.Reads().Tick();
            Session.Tick();
            Pump();
        }
    }
    int Count(const std::string& Datagram) const
    {
        return static_cast<int>(std::count(Channel.Sent.begin(), Channel.Sent.end(), Datagram));
    }
    static TClientSession::TPaymentOrder Order(const std::string& Invoice, int64_t Cents, const std::string& Note)
    {
        TClientSession::TPaymentOrder O;
        O.Invoice = Invoice;
        O.Date = "10/12/2026";
        O.Cents = Cents;
        O.Note = Note;
        return O;
    }

    int64_t Now = 1'000'000;
    TestLedger::TFakeLedger Server = TestLedger::TFakeLedger::Sample();
    TFakeChannel Channel;
    TClientSession Session{[this] { return Now; }, 3000};
    std::vector<std::string> Questions;
    bool AnswerYes = true;
    std::vector<std::string> Told;
};

// Every reply lands in the tables once, whoever asked it, and the listeners are told which
// customer or invoice it answers; a payment confirmed has its customer's row read again, and
// the new balance is the one every window then reads.
TEST_F(ClientSession, TablesFollowTheRepliesAndAConfirmedPaymentReadsItsCustomerAgain)
{
    Session.Send(TCommandId::GrilleClients, "");
    Session.Send(TCommandId::GrilleFactures, "0001");
    Pump();
    const TLedgerTables& Tables = Session.Tables();
    ASSERT_TRUE(Tables.CustomersLoaded());
    ASSERT_EQ(Tables.Customers().size(), 4u);
    ASSERT_NE(Tables.Customer("0001"), nullptr);
    EXPECT_EQ(Tables.Customer("0001")->BalanceCents, std::optional<int64_t>(1200000));
    EXPECT_EQ(Tables.CustomerOfInvoice("FA10002"), "0001");
    ASSERT_NE(Tables.InvoicesOf("0001"), nullptr);
    EXPECT_EQ(Tables.InvoicesOf("0001")->size(), 5u);
    EXPECT_EQ(Told, (std::vector<std::string>{"GRILLECLIENTS:", "GRILLEFACTURES:0001"}));

    // The customer is not named by the window: the tables know whose invoice it is.
    const std::vector<uint64_t> Serials = Session.RecordPayments({Order("FA10002", 500000, "VIR-1")}, {});
    ASSERT_EQ(Serials.size(), 1u);
    Server.Customers[0].Total = "7000";
    Run(4000);
    EXPECT_EQ(Session.Outbox().Count(), 0);
    EXPECT_EQ(Count("UPDATEGRILLECLIENTS;0001"), 1);
    EXPECT_EQ(Tables.Customer("0001")->BalanceCents, std::optional<int64_t>(700000));
    EXPECT_NE(std::find(Told.begin(), Told.end(), "UPDATEGRILLECLIENTS:0001"), Told.end());
    // The payment read back is listed in the tables too.
    EXPECT_TRUE(Tables.PaymentListed("FA10002", "10/12/2026", 500000, "VIR-1"));
}

// The question before an identical payment is asked whichever way the payment comes: while
// the first awaits the server and once the server lists it; "Non" records nothing at all,
// even of the other payments recorded with it.
TEST_F(ClientSession, AnIdenticalPaymentIsAskedAboutFirstAndNothingIsRecordedOnNo)
{
    Server.Down = true;
    ASSERT_EQ(Session.RecordPayments({Order("FA10001", 1000, "A")}, {}).size(), 1u);
    EXPECT_TRUE(Questions.empty());
    AnswerYes = false;
    TClientSession::TRecordOptions Group;
    Group.GroupLabel = "Règlement A";
    EXPECT_TRUE(Session.RecordPayments({Order("FA10002", 2000, "A"), Order("FA10001", 1000, "A")}, Group).empty());
    ASSERT_EQ(Questions.size(), 1u);
    EXPECT_NE(Questions[0].find("FA10001"), std::string::npos) << Questions[0];
    EXPECT_NE(Questions[0].find("en attente de confirmation"), std::string::npos) << Questions[0];
    EXPECT_EQ(Session.Outbox().Count(), 1);
    EXPECT_TRUE(Session.Groups().Empty());

    Server.Down = false;
    Run(20000);
    ASSERT_EQ(Session.Outbox().Count(), 0);
    Questions.clear();
    EXPECT_TRUE(Session.RecordPayments({Order("FA10001", 1000, "A")}, {}).empty());
    ASSERT_EQ(Questions.size(), 1u);
    EXPECT_NE(Questions[0].find("est déjà enregistré"), std::string::npos) << Questions[0];
    // Another amount, or "Oui": recorded.
    EXPECT_EQ(Session.RecordPayments({Order("FA10001", 1001, "A")}, {}).size(), 1u);
    AnswerYes = true;
    EXPECT_EQ(Session.RecordPayments({Order("FA10001", 1000, "A")}, {}).size(), 1u);
    EXPECT_EQ(Questions.size(), 2u);
}

// A window's own read still queued is not taken by the user's newer read of the same
// command: both leave, and each reply goes where it belongs.
TEST_F(ClientSession, AWindowsQueuedReadIsNotTakenByTheUsersNewerRead)
{
    TLookups Lookups(Session);
    Lookups.AskCustomerInvoices("0003");
    Session.Send(TCommandId::GrilleFactures, "0001");
    EXPECT_EQ(Channel.Queue, (std::deque<std::string>{"GRILLEFACTURES;0003", "GRILLEFACTURES;0001"}));
    Pump();
    EXPECT_EQ(Lookups.Outstanding(), 0);
    ASSERT_TRUE(Lookups.CustomerInvoices("0003").has_value());
    EXPECT_EQ(Lookups.CustomerInvoices("0003")->size(), 1u);
}

// A window's read that never gets its reply is asked again by the core's tracker, then given
// up after its askings, so that the window goes on; it is then asked no more.
TEST_F(ClientSession, AWindowsUnansweredReadIsAskedAgainThenGivenUp)
{
    TLookups Lookups(Session);
    int Answers = 0;
    Lookups.OnAnswer = [&] { ++Answers; };
    Server.Down = true;
    Lookups.AskRemaining("FA10001");
    Run(60000);
    EXPECT_EQ(Lookups.Failed(), 1);
    EXPECT_EQ(Lookups.Outstanding(), 0);
    EXPECT_EQ(Answers, 1);
    const int Asked = Count("PAVEPAIEMENTS;FA10001");
    EXPECT_EQ(Asked, TLookups::kMaxAsks);
    Run(30000);
    EXPECT_EQ(Count("PAVEPAIEMENTS;FA10001"), Asked);
}

// Where the server handed out a proof of our address, every request but EXTENSIONS carries it
// in front of its payload, and what the session reads back of its queue (to supersede a read,
// or to carry the changes over to a new channel) is the documented payload; a server that
// handed none out, or the one behind a new channel until it answers, gets plain requests;
// a token is asked for again before the server can have renewed its secret twice.
TEST_F(ClientSession, TheAddressProofGoesWithEveryRequestOnlyWhereHandedOut)
{
    const std::string Proof = "0123456789abcdef0123456789abcdef";
    Session.Send(TCommandId::GrilleFactures, "0001");
    EXPECT_EQ(Channel.Sent.back(), "GRILLEFACTURES;0001");
    Channel.Queue.clear();
    Session.Reply("EXTENSIONS", "CLES;JETON=" + Proof, nullptr);
    Session.Send(TCommandId::GrilleFactures, "0002");
    Session.Send(TCommandId::GrilleFactures, "0003");
    EXPECT_EQ(Channel.Queue, (std::deque<std::string>{"GRILLEFACTURES;JETON=" + Proof + ";0003"}));
    Session.Send(TCommandId::SetNoteClient, "0001;mot");
    ASSERT_FALSE(Channel.Queue.empty());
    EXPECT_TRUE(Channel.Queue.back().starts_with("SETNOTECLIENT;JETON=" + Proof + ";")) << Channel.Queue.back();
    const auto Queued = Session.QueuedChanges();
    ASSERT_EQ(Queued.size(), 1u);
    EXPECT_EQ(Queued[0].second.find("JETON="), std::string::npos);
    EXPECT_TRUE(Queued[0].second.ends_with("0001;mot")) << Queued[0].second;

    // Before the server's secret has been renewed twice, a new token is asked for.
    Channel.Queue.clear();
    Now += 12LL * 3600 * 1000 - 1000;
    Session.Tick();
    EXPECT_EQ(Count("EXTENSIONS;"), 0);
    Now += 1000;
    Session.Tick();
    EXPECT_EQ(Count("EXTENSIONS;"), 1);

    TFakeChannel Next;
    Session.ChannelRenewed(&Next, Queued);
    EXPECT_EQ(Next.Sent.front(), Queued[0].first + ";" + Queued[0].second);
    EXPECT_EQ(Next.Sent.back(), "EXTENSIONS;");
    Session.Send(TCommandId::GrilleFactures, "0004");
    EXPECT_EQ(Next.Sent.back(), "GRILLEFACTURES;0004");
    Session.Reply("EXTENSIONS", "CLES", nullptr);
    Session.Send(TCommandId::GrilleFactures, "0005");
    EXPECT_EQ(Next.Sent.back(), "GRILLEFACTURES;0005");
    Session.SetChannel(&Channel);
}

} // namespace

} // namespace test_client_session
