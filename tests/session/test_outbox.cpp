// The outbox through the session's send path, without sockets: the tests' fake ledger as the
// accounting server, losing requests while down, and a clock the tests move by hand.
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include <gtest/gtest.h>

#include "session/LClientSession_Unit.h"
#include "session/LOutbox_Unit.h"
#include "tests/session/FakeChannel.h"
#include "tests/support/FakeLedger.h"
#include "wire/lValues_Unit.h"

namespace test_outbox {

namespace {

// The session's real send path (superseding, the outbox's reads, the attribution of
// replies) over a fake channel whose queue Pump delivers to the in-memory server.
class Outbox : public ::testing::Test {
protected:
    Outbox()
    {
        Session.SetChannel(&Channel);
        // This server refuses SUPPRFACTURE until a test says otherwise.
        Server.Refuses = {"SUPPRFACTURE"};
    }

    // Delivers what is queued; while Down, requests are lost.
    void Pump()
    {
        for (const auto& [Id, Payload] : Channel.Take()) {
            if (auto Reply = Server.Handle(Id, Payload))
                Session.Reply(Id, *Reply, nullptr);
        }
    }

    // Moves the clock in half-delay steps, ticking and pumping as the window does.
    void Run(int64_t Ms)
    {
        for (int64_t T = 0; T < Ms; T += 500) {
            Now += 500;
            Session.Tick();
            Pump();
        }
    }

    // A change followed by the read the window queues after it.
    void Record(const std::string& Id, const std::string& Payload, const std::string& Read, const std::string& Key,
                const TOutbox::TContext& Context = TOutbox::TContext())
    {
        ASSERT_EQ(Session.Send(Payload, Id, [&] { return Context; }), TClientSession::TSendOutcome::Sent);
        Session.Send(Key, Read, nullptr);
    }

    int Count(const std::string& Datagram) const
    {
        return static_cast<int>(std::count(Sent.begin(), Sent.end(), Datagram));
    }

    int64_t Now = 1'000'000;
    TestLedger::TFakeLedger Server;
    bool& Down = Server.Down;
    TFakeChannel Channel;
    TClientSession Session{[this] { return Now; }, 3000};
    TOutbox& Box = Session.Outbox();
    std::vector<std::string>& Sent = Channel.Sent;
    std::deque<std::string>& Wire = Channel.Queue;
};

TEST_F(Outbox, PaymentIsConfirmedByTheReadThatFollowsItAndTwoAlikeStayTwo)
{
    const std::string Payment = "FA10003;10/12/2026;12,50;cheque";
    Record("ADDPAIEMENT", Payment, "GRILLEPAIEMENTS", "FA10003", TOutbox::TContext::Shown({}));
    Record("ADDPAIEMENT", Payment, "GRILLEPAIEMENTS", "FA10003", TOutbox::TContext::Shown({}));
    EXPECT_EQ(Box.Count(), 2);
    EXPECT_EQ(Box.PendingPayments("FA10003").size(), 2u);
    EXPECT_TRUE(Box.HasPendingTwin("FA10003", "10/12/2026", 1250, "cheque"));
    EXPECT_FALSE(Box.HasPendingTwin("FA10003", "11/12/2026", 1250, "cheque"));
    Pump();
    EXPECT_EQ(Box.Count(), 0);
    Run(10000);
    EXPECT_EQ(Server.PaymentsOf("FA10003").size(), 2u);
    EXPECT_EQ(Count("ADDPAIEMENT;" + Payment), 2);
    EXPECT_FALSE(Box.HasPendingTwin("FA10003", "10/12/2026", 1250, "cheque"));
}

TEST_F(Outbox, LostPaymentIsSentAgainOnceTheServerAnswersAndOnlyOnce)
{
    Down = true;
    Record("ADDPAIEMENT", "FA10003;10/12/2026;7,50;pendant panne", "GRILLEPAIEMENTS", "FA10003",
           TOutbox::TContext::Shown({}));
    Run(10000);
    EXPECT_TRUE(Box.ServerSilent());
    EXPECT_EQ(Box.Count(), 1);
    EXPECT_EQ(Server.AppliedCount(), 0);
    Down = false;
    Run(10000);
    EXPECT_FALSE(Box.ServerSilent());
    EXPECT_EQ(Box.Count(), 0);
    EXPECT_EQ(Server.PaymentsOf("FA10003").size(), 1u);
    EXPECT_EQ(Count("ADDPAIEMENT;FA10003;10/12/2026;7,50;pendant panne"), 2);
}

TEST_F(Outbox, ReadAskedTooSoonAfterTheChangeDoesNotSendItAgain)
{
    // The change is slow; its own follow-up read comes back first and shows nothing.
    Box.Add("ADDPAIEMENT", "FA10003;10/12/2026;5;lent", TOutbox::TContext::Shown({}));
    Wire.clear();
    Session.Send("FA10003", "GRILLEPAIEMENTS", nullptr);
    Session.Reply("GRILLEPAIEMENTS", "", nullptr);
    EXPECT_EQ(Count("ADDPAIEMENT;FA10003;10/12/2026;5;lent"), 1);
    // Then it arrives and the next read confirms it.
    Server.Handle("ADDPAIEMENT", "FA10003;10/12/2026;5;lent");
    Run(4000);
    EXPECT_EQ(Box.Count(), 0);
    EXPECT_EQ(Server.PaymentsOf("FA10003").size(), 1u);
    EXPECT_EQ(Count("ADDPAIEMENT;FA10003;10/12/2026;5;lent"), 1);
}

TEST_F(Outbox, PaymentWithUnknownBaselineWaitsForARead)
{
    Server.Payments = {{"FA10003", "7", "10/12/2026", "5,00", "x"}};
    Box.Add("ADDPAIEMENT", "FA10003;10/12/2026;5;x");
    EXPECT_EQ(Sent, std::vector<std::string>{"GRILLEPAIEMENTS;FA10003"});
    Pump();
    EXPECT_EQ(Count("ADDPAIEMENT;FA10003;10/12/2026;5;x"), 1);
    EXPECT_EQ(Box.Entries().front().Before, std::set<std::string>{"7"});
    Run(4000);
    EXPECT_EQ(Box.Count(), 0);
    EXPECT_EQ(Server.PaymentsOf("FA10003").size(), 2u);
}

TEST_F(Outbox, DeletionIsSentAgainOnlyWhileTheSameRowIsThere)
{
    Server.Payments = {{"FA10003", "1", "16/03/2024", "20000", "cheque"}};
    Down = true;
    Record("SUPPRPAIEMENT", "FA10003;1", "GRILLEPAIEMENTS", "FA10003",
           TOutbox::TContext::DeletedRow("16/03/2024;20000;cheque"));
    Run(4000);
    Down = false;
    Run(8000);
    EXPECT_EQ(Box.Count(), 0);
    EXPECT_TRUE(Server.PaymentsOf("FA10003").empty());
    EXPECT_EQ(Count("SUPPRPAIEMENT;FA10003;1"), 2);

    // Index 2 now names another payment than the one the user saw: nothing more is deleted.
    Server.Payments = {{"FA10003", "2", "01/01/2025", "5", "autre"}};
    Down = true;
    Record("SUPPRPAIEMENT", "FA10003;2", "GRILLEPAIEMENTS", "FA10003",
           TOutbox::TContext::DeletedRow("16/03/2024;20000;cheque"));
    Run(4000);
    Down = false;
    Run(8000);
    EXPECT_EQ(Box.Count(), 0);
    EXPECT_EQ(Server.PaymentsOf("FA10003").size(), 1u);
}

TEST_F(Outbox, NotesCollapseToTheLastTextPerCustomer)
{
    Down = true;
    for (const char* Text : {"a", "a ;", "a ;b"})
        Box.Add("SETNOTECLIENT", std::string("0001;") + Text);
    Box.Add("SETNOTECLIENT", "0002;autre");
    EXPECT_EQ(Box.Count(), 2);
    Run(4000);
    Down = false;
    Run(8000);
    EXPECT_EQ(Box.Count(), 0);
    EXPECT_EQ(Server.Notes["0001"], "a ;b");
    EXPECT_EQ(Server.Notes["0002"], "autre");
    EXPECT_EQ(Count("SETNOTECLIENT;0001;a ;b"), 2);
    EXPECT_EQ(Count("SETNOTECLIENT;0001;a"), 1);
}

TEST_F(Outbox, InvoicesAreConfirmedByTheCustomersInvoiceList)
{
    Down = true;
    Record("ADDFACTURE", "FA12345;01/01/2024;0003;PHARMACIE;100", "GRILLEFACTURES", "0003");
    Run(4000);
    Down = false;
    Run(8000);
    EXPECT_EQ(Server.InvoicesOf("0003"), std::vector<std::string>{"FA12345"});
    EXPECT_EQ(Box.Count(), 0);

    // Stopping to follow: confirmed once the list no longer shows it (this server refuses
    // SUPPRFACTURE, so it stays listed and the change stays pending).
    Box.Add("SUPPRFACTURE", "FA12345", TOutbox::TContext::OfCustomer("0003"));
    Run(4000);
    EXPECT_EQ(Box.Count(), 1);
    Server.Invoices.clear();
    Run(4000);
    EXPECT_EQ(Box.Count(), 0);
}

TEST_F(Outbox, EmptyTableDecidesNothingWhenTwoKeysAreAwaited)
{
    Box.Add("ADDPAIEMENT", "FA10003;10/12/2026;5;x", TOutbox::TContext::Shown({}));
    Wire.clear();
    Now += 5000;
    // The outbox's check has left when the user asks for another invoice.
    Session.Transmit("FA10003", "GRILLEPAIEMENTS", true);
    Wire.clear();
    Session.Send("FA10004", "GRILLEPAIEMENTS", nullptr);
    const TClientSession::TReplyUse Answer = Session.Reply("GRILLEPAIEMENTS", "", nullptr);
    EXPECT_FALSE(Answer.Key.has_value());
    EXPECT_EQ(Count("ADDPAIEMENT;FA10003;10/12/2026;5;x"), 1);
    // A table with rows names its invoice; the user's read is shown.
    const TClientSession::TReplyUse Named = Session.Reply("GRILLEPAIEMENTS", "FA10004;1;01/01/2024;3;y", nullptr);
    EXPECT_EQ(Named.Key, std::optional<std::string>("FA10004"));
    EXPECT_EQ(Named.Use, TClientSession::TUse::Show);
}

TEST_F(Outbox, SurvivesASaveAndALoad)
{
    Down = true;
    Box.Add("ADDPAIEMENT", "FA10003;10/12/2026;5;note\tavec\\tab\net ligne", TOutbox::TContext::Shown({"1", "2"}));
    Box.Add("SUPPRPAIEMENT", "FA10003;4", TOutbox::TContext::DeletedRow("01/01/2024;3;y"));
    Box.Add("SETNOTECLIENT", "0001;nouveau", TOutbox::TContext::Replacing("ancien"));
    const std::string Path = "outbox-test.txt";
    ASSERT_TRUE(Box.SaveTo(Path));
    EXPECT_FALSE(std::filesystem::exists(Path + ".tmp"));

    TOutbox Again([](const std::string&, const std::string&, bool) {}, [this] { return Now; });
    const TOutbox::TFileReport Report = Again.LoadFrom(Path);
    EXPECT_EQ(Report.Loaded, 3);
    EXPECT_EQ(Report.Bad, 0);
    ASSERT_EQ(Again.Count(), 3);
    EXPECT_EQ(Again.Serialize(), Box.Serialize());
    EXPECT_EQ(Again.Serialize().rfind(std::string(TOutbox::kVersionLine) + "\n", 0), 0u);
    EXPECT_EQ(Again.Entries().front().Before, (std::set<std::string>{"1", "2"}));
    EXPECT_EQ(Again.Entries().back().Replaced, std::optional<std::string>("ancien"));
}

TEST_F(Outbox, UnreadableLinesAreKeptAsideAndTheRestIsReplayed)
{
    const std::string V = std::string(TOutbox::kVersionLine) + "\n";
    const std::string Good = "ADDPAIEMENT\tFA10003;10/12/2026;8,00;bon\tFA10003\t1\t\t?\t1\t0\t0\n";
    const struct {
        const char* Why;
        std::string Text;
        int Loaded;
        int Bad;
    } Cases[] = {
        {"a line with a field missing", V + "ADDPAIEMENT\tx\n" + Good, 1, 1},
        {"a read is no change", V + "GRILLECLIENTS\t\t\t?\t\t?\t0\t0\t0\n" + Good, 1, 1},
        {"a bad escape", V + "ADDPAIEMENT\tx\\q\tFA1\t?\t\t?\t0\t0\t0\n" + Good, 1, 1},
        {"a number too large for its type", V + "ADDPAIEMENT\tx\tFA1\t?\t\t?\t99999999999999999999\t0\t0\n" + Good, 1,
         1},
        {"a first-version line with a 19-digit time",
         "ADDPAIEMENT\tFA10003;10/12/2026;5;x\tFA10003\t0\t\t9999999999999999999\n", 0, 1},
        {"an index that is no number", V + "ADDPAIEMENT\tx\tFA1\t1,deux\t\t?\t0\t0\t0\n" + Good, 1, 1},
        {"a version this program does not know", "Corvane-Outbox 9\n" + Good, 0, 1},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Why);
        const std::string Path = "outbox-bad.txt";
        std::ofstream(Path, std::ios::binary | std::ios::trunc) << C.Text;
        TOutbox Loaded([](const std::string&, const std::string&, bool) {}, [this] { return Now; });
        TOutbox::TFileReport Report;
        ASSERT_NO_THROW(Report = Loaded.LoadFrom(Path));
        EXPECT_EQ(Report.Loaded, C.Loaded);
        EXPECT_EQ(Report.Bad, C.Bad);
        EXPECT_EQ(Loaded.Count(), C.Loaded);
        ASSERT_FALSE(Report.Aside.empty());
        std::ifstream Kept(Report.Aside, std::ios::binary);
        const std::string Text((std::istreambuf_iterator<char>(Kept)), std::istreambuf_iterator<char>());
        // A version line this program does not know goes aside with its lines.
        const bool Header = C.Text.rfind("Corvane-Outbox 9", 0) == 0;
        EXPECT_EQ(static_cast<int>(std::count(Text.begin(), Text.end(), '\n')), C.Bad + (Header ? 1 : 0));
        // The next save keeps what was read; what was not stays aside under its own name.
        ASSERT_TRUE(Loaded.SaveTo(Path));
        EXPECT_TRUE(std::filesystem::exists(Report.Aside));
        std::filesystem::remove(Report.Aside);
    }
}

TEST_F(Outbox, FirstVersionFileIsTakenOverAndCheckedBeforeAnythingIsSent)
{
    // Applied by the server before the client stopped: the replay finds it and sends nothing.
    // The times in the file were written by a wall clock an hour ahead: they do not matter.
    Server.Payments = {{"FA10003", "1", "10/12/2026", "7,50", "avant"}};
    const std::string Ahead = std::to_string(Now + 3'600'000);
    const TOutbox::TLoadReport Report = Box.Load("ADDPAIEMENT\tFA10003;10/12/2026;7,50;avant\tFA10003\t0\t\t" + Ahead +
                                                 "\nADDPAIEMENT\tFA10003;10/12/2026;8;jamais arrive\tFA10003\t0\t\t" +
                                                 Ahead + "\nSETNOTECLIENT\t0001;perdue\t0001\t-1\t\t" + Ahead + "\n");
    EXPECT_EQ(Report.Loaded, 3);
    Run(1000);
    EXPECT_EQ(Box.Count(), 0) << Box.Serialize();
    EXPECT_EQ(Count("ADDPAIEMENT;FA10003;10/12/2026;7,50;avant"), 0);
    // Sent in the server's text of the amount.
    EXPECT_EQ(Count("ADDPAIEMENT;FA10003;10/12/2026;8,00;jamais arrive"), 1);
    EXPECT_EQ(Server.PaymentsOf("FA10003").size(), 2u);
    EXPECT_EQ(Server.Notes["0001"], "perdue");
}

// The first version sent amounts as typed. Taken over, a three-decimal one is compared as the
// server stored it (rounded half away from zero): found, it is not sent again; absent, it is
// sent once, never again and again until its sendings are spent, each recorded.
TEST_F(Outbox, FirstVersionAmountsAreTakenOverInTheServersText)
{
    const struct {
        const char* Why;
        std::string Amount;
        bool Recorded;
        std::string Sent;
    } Cases[] = {
        {"three decimals, recorded before the restart", "12,345", true, ""},
        {"three decimals, never arrived", "12,345", false, "12,35"},
        {"negative, a point, never arrived", "-3.125", false, "-3,13"},
        {"one decimal, never arrived", "7,5", false, "7,50"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Why);
        Server = TestLedger::TFakeLedger();
        Sent.clear();
        Box.Load("");
        if (C.Recorded)
            Server.Payments = {{"FA10003", "1", "10/12/2026", "12,35", "x"}};
        const TOutbox::TLoadReport Report =
            Box.Load("ADDPAIEMENT\tFA10003;10/12/2026;" + C.Amount + ";x\tFA10003\t0\t\t" + std::to_string(Now) + "\n");
        EXPECT_EQ(Report.Loaded, 1);
        Run(10 * 60 * 1000);
        EXPECT_EQ(Box.Count(), 0) << Box.Serialize();
        EXPECT_EQ(Server.PaymentsOf("FA10003").size(), 1u);
        const auto Payments =
            std::count_if(Sent.begin(), Sent.end(), [](const std::string& S) { return S.starts_with("ADDPAIEMENT"); });
        EXPECT_EQ(Payments, C.Sent.empty() ? 0 : 1);
        if (!C.Sent.empty()) {
            EXPECT_EQ(Count("ADDPAIEMENT;FA10003;10/12/2026;" + C.Sent + ";x"), 1);
        }
    }
}

TEST_F(Outbox, AmountsAreComparedInCents)
{
    // Sent as typed in an older version; the server shows "12,50".
    Record("ADDPAIEMENT", "FA10003;10/12/2026;12.5;x", "GRILLEPAIEMENTS", "FA10003", TOutbox::TContext::Shown({}));
    Run(10000);
    EXPECT_EQ(Box.Count(), 0);
    EXPECT_EQ(Server.PaymentsOf("FA10003").size(), 1u);
}

// A change the server stores otherwise than it was sent (three decimals from an older
// version), or refuses without a word, is sent a bounded number of times, then waits for the
// user: nothing is sent for ever.
TEST_F(Outbox, ChangeNeverShownIsSentABoundedNumberOfTimesThenIsToVerify)
{
    std::vector<std::string> Notices;
    Box.OnNotice = [&](const std::string& M) { Notices.push_back(M); };
    const struct {
        const char* Why;
        std::string Payment;
        bool Refuse;
    } Cases[] = {
        {"three decimals, stored rounded", "FA10003;10/12/2026;12,345;x", false},
        {"refused by the server", "FA10004;10/12/2026;14,00;y", true},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Why);
        if (C.Refuse)
            Server.Refuses.insert("ADDPAIEMENT");
        Notices.clear();
        const std::string Invoice = C.Payment.substr(0, 7);
        Record("ADDPAIEMENT", C.Payment, "GRILLEPAIEMENTS", Invoice, TOutbox::TContext::Shown({}));
        Run(10 * 60 * 1000);
        EXPECT_LE(Count("ADDPAIEMENT;" + C.Payment), TOutbox::kMaxSends);
        ASSERT_EQ(Box.Count(), 1);
        EXPECT_EQ(Box.CountToVerify(), 1);
        EXPECT_EQ(Box.PendingPayments(Invoice).at(0).State, TOutbox::TState::ToVerify);
        ASSERT_EQ(Notices.size(), 1u);
        EXPECT_NE(Notices[0].find("vérifier"), std::string::npos);
        // Sent again on the user's word, with a fresh budget; then withdrawn.
        const int Before = Count("ADDPAIEMENT;" + C.Payment);
        EXPECT_TRUE(Box.SendAgain(Box.Entries().front().Serial));
        EXPECT_EQ(Count("ADDPAIEMENT;" + C.Payment), Before + 1);
        EXPECT_EQ(Box.CountToVerify(), 0);
        EXPECT_TRUE(Box.Withdraw(Box.Entries().front().Serial));
        EXPECT_EQ(Box.Count(), 0);
        Run(60000);
        EXPECT_EQ(Count("ADDPAIEMENT;" + C.Payment), Before + 1);
    }
}

// Deleting a payment and putting it back before the payments are read again, or a colleague
// deleting an identical older payment: the twin that goes away is not taken for ours.
TEST_F(Outbox, TwinThatGoesAwayDoesNotDoubleThePayment)
{
    Server.Payments = {{"FA10003", "1", "10/12/2026", "50,00", "x"}};
    // Both lost at first: the reads that follow show the twin still there, then gone.
    Down = true;
    Record("SUPPRPAIEMENT", "FA10003;1", "GRILLEPAIEMENTS", "FA10003",
           TOutbox::TContext::DeletedRow("10/12/2026;50,00;x"));
    // Recorded again while the list still shows the payment being deleted.
    Record("ADDPAIEMENT", "FA10003;10/12/2026;50,00;x", "GRILLEPAIEMENTS", "FA10003", TOutbox::TContext::Shown({"1"}));
    Run(4000);
    Down = false;
    Run(30000);
    EXPECT_EQ(Box.Count(), 0) << Box.Serialize();
    ASSERT_EQ(Server.PaymentsOf("FA10003").size(), 1u);
    EXPECT_EQ(Server.PaymentsOf("FA10003")[0].Index, "2");
    EXPECT_EQ(Count("ADDPAIEMENT;FA10003;10/12/2026;50,00;x"), 2);
}

TEST_F(Outbox, PendingPaymentDeletedIsWithdrawnOrDeletedByItsIndexOnceConfirmed)
{
    // Not left yet (its baseline read is still awaited): withdrawn, nothing reaches the server.
    Down = true;
    Box.Add("ADDPAIEMENT", "FA10003;10/12/2026;5,00;retire");
    ASSERT_EQ(Box.PendingPayments("FA10003").size(), 1u);
    EXPECT_EQ(Box.DeletePending(Box.PendingPayments("FA10003")[0].Serial), TOutbox::TWithdrawal::Withdrawn);
    EXPECT_EQ(Box.Count(), 0);
    Down = false;
    Run(10000);
    EXPECT_EQ(Count("ADDPAIEMENT;FA10003;10/12/2026;5,00;retire"), 0);

    // Sent: it may be on the server already; once a read shows it, it is deleted by its index.
    std::vector<std::string> Confirmed;
    Box.OnConfirmed = [&](const TOutbox::TEntry& E, const std::string& Index) {
        Confirmed.push_back(E.Id + ";" + Index);
    };
    Box.Add("ADDPAIEMENT", "FA10003;10/12/2026;6,00;supprime", TOutbox::TContext::Shown({}));
    EXPECT_EQ(Box.DeletePending(Box.PendingPayments("FA10003")[0].Serial), TOutbox::TWithdrawal::AfterConfirmation);
    EXPECT_TRUE(Box.PendingPayments("FA10003").empty());
    EXPECT_FALSE(Box.HasPendingTwin("FA10003", "10/12/2026", 600, "supprime"));
    Run(20000);
    EXPECT_EQ(Box.Count(), 0) << Box.Serialize();
    EXPECT_TRUE(Server.PaymentsOf("FA10003").empty());
    EXPECT_EQ(Count("SUPPRPAIEMENT;FA10003;1"), 1);
    EXPECT_EQ(Confirmed, (std::vector<std::string>{"ADDPAIEMENT;1", "SUPPRPAIEMENT;"}));
}

TEST_F(Outbox, OppositeInvoiceChangesEndAsTheUserLastChose)
{
    Server.Refuses.clear();
    Server.Invoices = {{"0003", "FA12345", "01/01/2024", "100", "due"}};
    Down = true;
    Box.Add("SUPPRFACTURE", "FA12345", TOutbox::TContext::OfCustomer("0003"));
    Record("ADDFACTURE", "FA12345;01/01/2024;0003;PHARMACIE;100", "GRILLEFACTURES", "0003");
    EXPECT_EQ(Box.Count(), 1);
    Run(4000);
    Down = false;
    Run(20000);
    EXPECT_EQ(Box.Count(), 0);
    EXPECT_EQ(Server.InvoicesOf("0003"), std::vector<std::string>{"FA12345"});
    EXPECT_EQ(Count("SUPPRFACTURE;FA12345"), 1);
}

TEST_F(Outbox, ReplayedNoteIsSentOnlyWhileTheServerHasTheTextItReplaced)
{
    std::vector<std::string> Notices;
    Box.OnNotice = [&](const std::string& M) { Notices.push_back(M); };
    // Two edits of one customer: the later carries what the first replaced.
    Server.Notes = {{"0001", "ancien"}, {"0002", "ancien"}};
    const std::string V = std::string(TOutbox::kVersionLine) + "\n";
    Box.Load(V + "SETNOTECLIENT\t0001;le mien\t0001\t?\t\t=ancien\t1\t0\t0\n" +
             "SETNOTECLIENT\t0002;le mien\t0002\t?\t\t=ancien\t1\t0\t0\n");
    // A colleague wrote a newer note for 0002 since.
    Server.Notes["0002"] = "celui du collegue";
    Run(10000);
    EXPECT_EQ(Box.Count(), 0);
    EXPECT_EQ(Server.Notes["0001"], "le mien");
    EXPECT_EQ(Server.Notes["0002"], "celui du collegue");
    EXPECT_EQ(Count("SETNOTECLIENT;0002;le mien"), 0);
    ASSERT_EQ(Notices.size(), 1u);
    EXPECT_NE(Notices[0].find("0002"), std::string::npos);

    // Edits typed in a row replace each other and keep what the first one replaced.
    Down = true;
    Box.Add("SETNOTECLIENT", "0003;a", TOutbox::TContext::Replacing("origine"));
    Box.Add("SETNOTECLIENT", "0003;ab", TOutbox::TContext::Replacing("a"));
    ASSERT_EQ(Box.Count(), 1);
    EXPECT_EQ(Box.Entries().front().Replaced, std::optional<std::string>("origine"));
}

TEST_F(Outbox, LoadedEntriesCountAsSentLongAgoWhateverTheClock)
{
    // The monotonic clock of a new run may start anywhere, below the times of the last run too.
    Now = -5'000'000;
    Box.Load(std::string(TOutbox::kVersionLine) +
             "\nADDPAIEMENT\tFA10003;10/12/2026;9,00;x\tFA10003\t\t\t?\t1\t0\t0\n");
    Run(1000);
    EXPECT_EQ(Count("ADDPAIEMENT;FA10003;10/12/2026;9,00;x"), 1);
    Run(5000);
    EXPECT_EQ(Box.Count(), 0);
}

} // namespace

namespace {

// The send path itself: a newer read of the user's takes the place of the one still queued,
// and the outbox is told, so that the reply (an empty table names no invoice) is taken for
// the read that left; a change or a fragment is never dropped; a deletion of a row with no
// index yet sends nothing; a refresh hands the queued changes, and only them, to the new channel.
TEST_F(Outbox, UsersNewerReadTakesThePlaceOfTheQueuedOneAndItsReplyIsItsOwn)
{
    Box.Add("ADDPAIEMENT", "FA10003;10/12/2026;5,00;x", TOutbox::TContext::Shown({}));
    Session.Send("FA10003", "GRILLEPAIEMENTS", nullptr);
    Channel.Queue.push_back("partiel;GRILLEPAIEMENTS;1;2;...");
    Session.Send("FA10004", "GRILLEPAIEMENTS", nullptr);
    EXPECT_EQ(Wire, (std::deque<std::string>{"ADDPAIEMENT;FA10003;10/12/2026;5,00;x", "partiel;GRILLEPAIEMENTS;1;2;...",
                                             "GRILLEPAIEMENTS;FA10004"}));
    const TClientSession::TReplyUse Answer = Session.Reply("GRILLEPAIEMENTS", "", nullptr);
    EXPECT_EQ(Answer.Key, std::optional<std::string>("FA10004"));
    EXPECT_EQ(Answer.Use, TClientSession::TUse::Show);
    // Nothing was decided for the payment on FA10003 from FA10004's empty table.
    EXPECT_EQ(Box.Count(), 1);

    EXPECT_EQ(Session.Send("FA10003;en attente", "SUPPRPAIEMENT", nullptr), TClientSession::TSendOutcome::NoIndexYet);
    EXPECT_EQ(Count("SUPPRPAIEMENT;FA10003;en attente"), 0);

    const auto Queued = Session.QueuedChanges();
    TFakeChannel Renewed;
    Session.ChannelRenewed(&Renewed, Queued);
    EXPECT_EQ(Renewed.Sent, (std::vector<std::string>{"ADDPAIEMENT;FA10003;10/12/2026;5,00;x", "EXTENSIONS;"}));
}

// A check's reply is shown in place only when it answers what the window shows, loaded;
// a check of another invoice than the one shown must not reload the grid.
TEST(OutboxSession, CheckReplyIsUsedAccordingToWhatTheWindowShows)
{
    const struct {
        const char* Why;
        TClientSession::TShown Shown;
        TClientSession::TUse Use;
    } Cases[] = {
        {"another invoice shown", {"FA10004", true}, TClientSession::TUse::Nothing},
        {"the checked invoice shown and loaded", {"FA10003", true}, TClientSession::TUse::InPlace},
        {"the checked invoice shown, not loaded yet", {"FA10003", false}, TClientSession::TUse::Show},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Why);
        TFakeChannel Channel;
        TClientSession Session([] { return int64_t(1'000'000); }, 3000);
        Session.SetChannel(&Channel);
        // Its baseline unknown, the payment first asks the invoice's payments itself.
        Session.Outbox().Add("ADDPAIEMENT", "FA10003;10/12/2026;5,00;x");
        ASSERT_EQ(Channel.Sent, std::vector<std::string>{"GRILLEPAIEMENTS;FA10003"});
        std::optional<Protocol::TCommandId> Asked;
        const TClientSession::TReplyUse Answer =
            Session.Reply("GRILLEPAIEMENTS", "FA10003;7;01/12/2026;9,00;y", [&](Protocol::TCommandId Command) {
                Asked = Command;
                return C.Shown;
            });
        EXPECT_EQ(Asked, Protocol::TCommandId::GrillePaiements);
        EXPECT_EQ(Answer.Use, C.Use);
        EXPECT_EQ(Answer.Key, std::optional<std::string>("FA10003"));
    }
}

} // namespace

} // namespace test_outbox
