// The outbox without sockets: a small in-memory accounting server that can lose requests
// and replies, and a clock the tests move by hand.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include <gtest/gtest.h>

#include "app/LOutbox_Unit.h"

namespace {

// Plays both ends of the outbox's traffic in memory, so that losses, delays and repeats can be set
// exactly. The outbox sends through a callback that notes each datagram in Sent and queues it on
// Wire; Pump hands the queue to TFakeCompta and gives the text it returns back to the outbox.
// Changes get no reply, so an entry leaves the outbox only when a later read shows its effect. The
// tests therefore compare three things: what was sent, what the server holds, and what is still
// pending. Time passes only when a test moves Now.
struct TPayment {
    std::string Index, Date, Amount, Note;
};

// Applies changes and answers the three confirming reads as the server would.
struct TFakeCompta {
    std::map<std::string, std::vector<TPayment>> Payments;
    std::map<std::string, std::vector<std::string>> Followed; // customer -> invoices
    std::map<std::string, std::string> Notes;
    int NextIndex = 1;
    int Applied = 0;

    // An empty optional means that no reply is sent, as for each change; an empty string is a
    // reply, namely a table without rows, and Pump does deliver it.
    std::optional<std::string> Handle(const std::string& Id, const std::string& Payload)
    {
        // Gives field N, counted from 1. N must not exceed the fields present: a failed find gives
        // npos, and npos + 1 wraps to 0, back to the first field. For the last field the length
        // runs past the end and substr cuts it there.
        auto F = [&](int N) {
            size_t Start = 0;
            for (int I = 1; I < N; ++I)
                Start = Payload.find(';', Start) + 1;
            return Payload.substr(Start, Payload.find(';', Start) - Start);
        };
        if (Id == "ADDPAIEMENT") {
            // The note is all that follows the third semicolon, so it may hold semicolons itself.
            // In "FA10003;10/12/2026;12,50;cheque" they stand at 7, 18 and 24, and the note starts
            // at 25.
            const size_t Third = Payload.find(';', Payload.find(';', Payload.find(';') + 1) + 1);
            Payments[F(1)].push_back({std::to_string(NextIndex++), F(2), F(3), Payload.substr(Third + 1)});
            ++Applied;
            return std::nullopt;
        }
        if (Id == "SUPPRPAIEMENT") {
            // An index that is not there removes nothing, yet the request still counts in Applied.
            std::erase_if(Payments[F(1)], [&](const TPayment& P) { return P.Index == F(2); });
            ++Applied;
            return std::nullopt;
        }
        if (Id == "SETNOTECLIENT") {
            Notes[F(1)] = Payload.substr(Payload.find(';') + 1);
            ++Applied;
            return std::nullopt;
        }
        if (Id == "ADDFACTURE") {
            // Filed under the customer, field 3, because the list that confirms it is asked by
            // customer.
            Followed[F(3)].push_back(F(1));
            ++Applied;
            return std::nullopt;
        }
        if (Id == "GRILLEPAIEMENTS") {
            std::string Out;
            // Each row starts with the invoice asked for. A table without rows thus carries no
            // key, and the outbox must work out which read it answers.
            for (const TPayment& P : Payments[Payload])
                Out +=
                    (Out.empty() ? "" : ";") + Payload + ";" + P.Index + ";" + P.Date + ";" + P.Amount + ";" + P.Note;
            return Out;
        }
        if (Id == "GRILLEFACTURES") {
            std::string Out;
            for (const std::string& N : Followed[Payload])
                Out += (Out.empty() ? "" : ";") + Payload + ";" + N + ";01/01/2024;100;due";
            return Out;
        }
        if (Id == "GETNOTECLIENT")
            return Payload + ";" + Notes[Payload];
        return std::nullopt;
    }
};

class Outbox : public ::testing::Test {
protected:
    struct TInFlight {
        std::string Id, Payload;
    };

    // Reads are declared to the outbox with Asked before they go on the wire, so that their
    // replies can be matched; changes are only noted and queued.
    Outbox()
        : Box(
              [this](const std::string& Id, const std::string& Payload, bool Check) {
                  Sent.push_back(Id + ";" + Payload);
                  if (Protocol::FindCommand(Id)->Kind == Protocol::TKind::Read)
                      Box.Asked(Id, Payload, Check);
                  Wire.push_back({Id, Payload});
              },
              [this] { return Now; }, 3000)
    {
    }

    // Delivers what is on the wire; while Down, requests are lost.
    void Pump()
    {
        std::vector<TInFlight> Batch;
        // The queue is emptied before the loop because Reply can make the outbox send at once,
        // which would grow Wire during the iteration. What it sends then waits for the next Pump.
        Batch.swap(Wire);
        for (const TInFlight& Request : Batch) {
            // Requests met while Down are dropped for good, not kept for later; they remain in
            // Sent.
            if (Down)
                continue;
            if (auto Reply = Server.Handle(Request.Id, Request.Payload))
                Box.Reply(Request.Id, *Reply);
        }
    }

    // Moves the clock in half-delay steps, ticking and pumping as the window does.
    void Run(int64_t Ms)
    {
        // The clock moves before Tick, and Pump follows, so a read sent by Tick is answered in the
        // same round. Run(4000) makes 8 rounds.
        for (int64_t T = 0; T < Ms; T += 500) {
            Now += 500;
            Box.Tick();
            Pump();
        }
    }

    // A change followed by the read the window queues after it.
    void Record(const std::string& Id, const std::string& Payload, const std::string& Read, const std::string& Key,
                const TOutbox::TContext& Context = TOutbox::TContext())
    {
        // The change goes first: if it is sent at once it precedes the read on Wire, and the
        // server's answer already shows it.
        Box.Add(Id, Payload, Context);
        Sent.push_back(Read + ";" + Key);
        Box.Asked(Read, Key, false);
        Wire.push_back({Read, Key});
    }

    // Compares whole datagrams, lost ones included: "SETNOTECLIENT;0001;a" does not count
    // "SETNOTECLIENT;0001;a ;b".
    int Count(const std::string& Datagram) const
    {
        return static_cast<int>(std::count(Sent.begin(), Sent.end(), Datagram));
    }

    int64_t Now = 1'000'000;
    bool Down = false;
    TFakeCompta Server;
    std::vector<TInFlight> Wire;
    std::vector<std::string> Sent;
    // Declared last so that the clock, Wire and Sent its callbacks use are built before it and
    // destroyed after it.
    TOutbox Box;
};

TEST_F(Outbox, PaymentIsConfirmedByTheReadThatFollowsItAndTwoAlikeStayTwo)
{
    const std::string Payment = "FA10003;10/12/2026;12,50;cheque";
    Record("ADDPAIEMENT", Payment, "GRILLEPAIEMENTS", "FA10003", TOutbox::TContext::Shown(0));
    Record("ADDPAIEMENT", Payment, "GRILLEPAIEMENTS", "FA10003", TOutbox::TContext::Shown(0));
    EXPECT_EQ(Box.Count(), 2);
    EXPECT_EQ(Box.PendingPayments("FA10003").size(), 2u);
    // "12.5" matches the pending "12,50": neither the decimal sign nor the trailing zero makes it
    // another amount.
    EXPECT_TRUE(Box.HasPendingTwin("FA10003", "12.5", "cheque"));
    Pump();
    EXPECT_EQ(Box.Count(), 0);
    Run(10000);
    EXPECT_EQ(Server.Payments["FA10003"].size(), 2u);
    EXPECT_EQ(Count("ADDPAIEMENT;" + Payment), 2);
    EXPECT_FALSE(Box.HasPendingTwin("FA10003", "12,50", "cheque"));
}

TEST_F(Outbox, LostPaymentIsSentAgainOnceTheServerAnswersAndOnlyOnce)
{
    Down = true;
    Record("ADDPAIEMENT", "FA10003;10/12/2026;7,50;pendant panne", "GRILLEPAIEMENTS", "FA10003",
           TOutbox::TContext::Shown(0));
    Run(10000);
    EXPECT_TRUE(Box.ServerSilent());
    EXPECT_EQ(Box.Count(), 1);
    EXPECT_EQ(Server.Applied, 0);
    Down = false;
    Run(10000);
    EXPECT_FALSE(Box.ServerSilent());
    EXPECT_EQ(Box.Count(), 0);
    EXPECT_EQ(Server.Payments["FA10003"].size(), 1u);
    // One lost and one received, as the server holds a single row: the ten seconds of silence
    // added no further copy.
    EXPECT_EQ(Count("ADDPAIEMENT;FA10003;10/12/2026;7,50;pendant panne"), 2);
}

TEST_F(Outbox, ReadAskedTooSoonAfterTheChangeDoesNotSendItAgain)
{
    // The change is slow; its own follow-up read comes back first and shows nothing.
    Box.Add("ADDPAIEMENT", "FA10003;10/12/2026;5;lent", TOutbox::TContext::Shown(0));
    // Takes the payment off the wire, so the server does not have it yet when the empty table
    // comes back.
    Wire.clear();
    Box.Asked("GRILLEPAIEMENTS", "FA10003", false);
    Box.Reply("GRILLEPAIEMENTS", "");
    EXPECT_EQ(Count("ADDPAIEMENT;FA10003;10/12/2026;5;lent"), 1);
    // Then it arrives and the next read confirms it.
    Server.Handle("ADDPAIEMENT", "FA10003;10/12/2026;5;lent");
    // The test asks no other read, so the confirmation has to come from one the outbox sends
    // itself.
    Run(4000);
    EXPECT_EQ(Box.Count(), 0);
    EXPECT_EQ(Server.Payments["FA10003"].size(), 1u);
    EXPECT_EQ(Count("ADDPAIEMENT;FA10003;10/12/2026;5;lent"), 1);
}

TEST_F(Outbox, PaymentWithUnknownBaselineWaitsForARead)
{
    // A like payment is already there, "5,00" against "5". Unless it is counted first, it would
    // pass for the new one.
    Server.Payments["FA10003"] = {{"7", "10/12/2026", "5,00", "x"}};
    Box.Add("ADDPAIEMENT", "FA10003;10/12/2026;5;x");
    EXPECT_EQ(Sent, std::vector<std::string>{"GRILLEPAIEMENTS;FA10003"});
    // This delivers only the read. Its reply sets the baseline to 1 and releases the payment,
    // which stays on Wire until Run.
    Pump();
    EXPECT_EQ(Count("ADDPAIEMENT;FA10003;10/12/2026;5;x"), 1);
    EXPECT_EQ(Box.Entries().front().Baseline, 1);
    Run(4000);
    EXPECT_EQ(Box.Count(), 0);
    EXPECT_EQ(Server.Payments["FA10003"].size(), 2u);
}

TEST_F(Outbox, DeletionIsSentAgainOnlyWhileTheSameRowIsThere)
{
    Server.Payments["FA10003"] = {{"1", "16/03/2024", "20000", "cheque"}};
    Down = true;
    Record("SUPPRPAIEMENT", "FA10003;1", "GRILLEPAIEMENTS", "FA10003",
           TOutbox::TContext::DeletedRow("16/03/2024;20000;cheque"));
    Run(4000);
    Down = false;
    Run(8000);
    EXPECT_EQ(Box.Count(), 0);
    EXPECT_TRUE(Server.Payments["FA10003"].empty());
    EXPECT_EQ(Count("SUPPRPAIEMENT;FA10003;1"), 2);

    // Index 2 now names another payment than the one the user saw: nothing more is deleted.
    Server.Payments["FA10003"] = {{"2", "01/01/2025", "5", "autre"}};
    Down = true;
    Record("SUPPRPAIEMENT", "FA10003;2", "GRILLEPAIEMENTS", "FA10003",
           TOutbox::TContext::DeletedRow("16/03/2024;20000;cheque"));
    Run(4000);
    Down = false;
    Run(8000);
    EXPECT_EQ(Box.Count(), 0);
    // The first deletion was lost while Down, so the surviving row shows that none was sent
    // afterwards.
    EXPECT_EQ(Server.Payments["FA10003"].size(), 1u);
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
    // Sent once when added and once after the outage; the replaced text "a" went out only when it
    // was added.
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
    EXPECT_EQ(Server.Followed["0003"], std::vector<std::string>{"FA12345"});
    EXPECT_EQ(Box.Count(), 0);

    // Stopping to follow: confirmed once the list no longer shows it (the fake server
    // does not know SUPPRFACTURE, so it stays listed and the change stays pending).
    Box.Add("SUPPRFACTURE", "FA12345", TOutbox::TContext::OfCustomer("0003"));
    Run(4000);
    EXPECT_EQ(Box.Count(), 1);
    Server.Followed["0003"].clear();
    Run(4000);
    EXPECT_EQ(Box.Count(), 0);
}

TEST_F(Outbox, EmptyTableDecidesNothingWhenTwoKeysAreAwaited)
{
    Box.Add("ADDPAIEMENT", "FA10003;10/12/2026;5;x", TOutbox::TContext::Shown(0));
    Wire.clear();
    // Puts the reads well after the change, so that their timing is no reason to ignore the empty
    // table; only the doubt between two invoices is.
    Now += 5000;
    Box.Asked("GRILLEPAIEMENTS", "FA10003", true);
    Box.Asked("GRILLEPAIEMENTS", "FA10004", false);
    const TOutbox::TAttribution Answer = Box.Reply("GRILLEPAIEMENTS", "");
    EXPECT_FALSE(Answer.Key.has_value());
    EXPECT_EQ(Count("ADDPAIEMENT;FA10003;10/12/2026;5;x"), 1);
    // A table with rows names its invoice.
    const TOutbox::TAttribution Named = Box.Reply("GRILLEPAIEMENTS", "FA10004;1;01/01/2024;3;y");
    EXPECT_EQ(Named.Key, std::optional<std::string>("FA10004"));
    EXPECT_FALSE(Named.AskedByOutbox);
}

TEST_F(Outbox, SurvivesASaveAndALoad)
{
    Down = true;
    // Tabs and line ends separate fields and entries in the saved text, so the note holds both,
    // plus a backslash followed by "tab" that must not come back as a tab.
    Box.Add("ADDPAIEMENT", "FA10003;10/12/2026;5;note\tavec\\tab\net ligne", TOutbox::TContext::Shown(2));
    Box.Add("SUPPRPAIEMENT", "FA10003;4", TOutbox::TContext::DeletedRow("01/01/2024;3;y"));
    const std::string Path = "outbox-test.txt";
    ASSERT_TRUE(Box.SaveTo(Path));
    EXPECT_FALSE(std::filesystem::exists(Path + ".tmp"));

    TOutbox Again([](const std::string&, const std::string&, bool) {}, [this] { return Now; });
    ASSERT_TRUE(Again.LoadFrom(Path));
    ASSERT_EQ(Again.Count(), 2);
    EXPECT_EQ(Again.Serialize(), Box.Serialize());
    EXPECT_EQ(Again.Entries().front().Baseline, 2);

    // In turn: missing fields, a read in place of a change, an unknown escape, a baseline that is
    // not a number. Each is refused whole, and the two entries already loaded stay.
    for (const char* Bad : {"ADDPAIEMENT\tx\n", "GRILLECLIENTS\t\t\t-1\t\t-1\n", "ADDPAIEMENT\tx\\q\tFA1\t-1\t\t-1\n",
                            "ADDPAIEMENT\tx\tFA1\tdeux\t\t-1\n"}) {
        EXPECT_FALSE(Again.Load(Bad)) << Bad;
        EXPECT_EQ(Again.Count(), 2) << Bad;
    }
}

TEST_F(Outbox, UnreadableFileIsKeptAsideBeforeTheEmptyListIsSaved)
{
    const std::string Path = "outbox-bad.txt";
    // The second round finds the first name taken and must use the next, leaving the earlier copy
    // in place.
    for (const std::string& Aside : {Path + ".illisible", Path + ".illisible.2"}) {
        std::ofstream(Path, std::ios::binary) << "ADDPAIEMENT\tFA10003;10/12/2026;5;x\n";
        TOutbox Box([](const std::string&, const std::string&, bool) {}, [this] { return Now; });
        EXPECT_FALSE(Box.LoadFrom(Path));
        ASSERT_TRUE(Box.SaveTo(Path));
        std::ifstream Kept(Aside, std::ios::binary);
        const std::string Text((std::istreambuf_iterator<char>(Kept)), std::istreambuf_iterator<char>());
        EXPECT_EQ(Text, "ADDPAIEMENT\tFA10003;10/12/2026;5;x\n") << Aside;
    }
}

TEST_F(Outbox, ReplayedChangeIsCheckedBeforeItIsSentAgain)
{
    // Applied by the server before the client stopped: the replay finds it and sends nothing.
    Server.Payments["FA10003"] = {{"1", "10/12/2026", "7,50", "avant"}};
    // Both entries are 60 seconds old with baseline 0. The table shows one row like the first, and
    // 1 exceeds 0, so that one is done; it shows none like the second, which is sent.
    ASSERT_TRUE(Box.Load("ADDPAIEMENT\tFA10003;10/12/2026;7,50;avant\tFA10003\t0\t\t" + std::to_string(Now - 60000) +
                         "\nADDPAIEMENT\tFA10003;10/12/2026;8;jamais arrive\tFA10003\t0\t\t" +
                         std::to_string(Now - 60000) + "\n"));
    // Two rounds are enough for the check, the one sending and its confirmation.
    Run(1000);
    EXPECT_EQ(Box.Count(), 0);
    EXPECT_EQ(Count("ADDPAIEMENT;FA10003;10/12/2026;7,50;avant"), 0);
    EXPECT_EQ(Count("ADDPAIEMENT;FA10003;10/12/2026;8;jamais arrive"), 1);
    EXPECT_EQ(Server.Payments["FA10003"].size(), 2u);
}

} // namespace
