// The outbox with change keys through the session's send path, without sockets: the tests'
// fake ledger as an accounting server that keeps keys (or does not speak the extension), a
// network that loses, duplicates, delays and reorders datagrams, and a clock the tests move
// by hand.
#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <set>

#include <gtest/gtest.h>

#include "session/LClientSession_Unit.h"
#include "session/LOutbox_Unit.h"
#include "tests/session/FakeChannel.h"
#include "tests/support/FakeLedger.h"
#include "wire/lProtocol_Unit.h"
#include "wire/lRecords_Unit.h"
#include "wire/lValues_Unit.h"

namespace test_outbox_keys {

namespace {

const std::string kPayment = "FA10003;10/12/2026;12,50;";

// What the network does with one datagram: the delays of its copies (none: lost).
using TFault = std::function<std::vector<int64_t>(bool ToServer, const std::string& Id, const std::string& Payload)>;

struct TDatagram {
    int64_t At;
    int Client;
    bool ToServer;
    std::string Id, Payload;
};

class OutboxKeys : public ::testing::Test {
protected:
    // One client of the shared server.
    // One client of the shared server: its session's send path over a fake channel, whose
    // queue leaves at every step of the clock.
    struct TClient {
        TFakeChannel Channel;
        std::unique_ptr<TClientSession> Session;
        TOutbox* Box = nullptr;
        std::vector<std::string>& Sent = Channel.Sent;
        std::vector<std::string> Notices;
        std::vector<std::string> Refused;

        // The program ends.
        void End()
        {
            Box = nullptr;
            Session.reset();
        }
    };

    TClient& AddClient()
    {
        auto Client = std::make_unique<TClient>();
        TClient* C = Client.get();
        Client->Session = std::make_unique<TClientSession>([this] { return Now; }, 3000);
        Client->Session->SetChannel(&Client->Channel);
        Client->Box = &Client->Session->Outbox();
        Client->Box->OnNotice = [C](const std::string& Text) { C->Notices.push_back(Text); };
        Client->Box->OnRefused = [C](const TOutbox::TEntry& E, const std::string& Reason) {
            C->Refused.push_back(E.Payload + " : " + Reason);
        };
        Clients.push_back(std::move(Client));
        return *C;
    }

    void Post(int Client, bool ToServer, const std::string& Id, const std::string& Payload)
    {
        const std::vector<int64_t> Delays = Fault ? Fault(ToServer, Id, Payload) : std::vector<int64_t>{0};
        for (int64_t Delay : Delays)
            Wire.push_back({Now + Delay, Client, ToServer, Id, Payload});
    }

    // What the clients queued goes on the network.
    void Leave()
    {
        for (size_t N = 0; N < Clients.size(); ++N)
            for (const auto& [Id, Payload] : Clients[N]->Channel.Take())
                Post(static_cast<int>(N), true, Id, Payload);
    }

    // Delivers what is due, oldest first.
    void Deliver()
    {
        for (;;) {
            auto Due = std::min_element(Wire.begin(), Wire.end(),
                                        [](const TDatagram& A, const TDatagram& B) { return A.At < B.At; });
            if (Due == Wire.end() || Due->At > Now)
                return;
            const TDatagram D = *Due;
            Wire.erase(Due);
            if (D.ToServer) {
                if (auto Reply = Server.Handle(D.Id, D.Payload))
                    Post(D.Client, false, D.Id, *Reply);
            } else if (const auto& Session = Clients[size_t(D.Client)]->Session) { // none: the program ended
                Session->Reply(D.Id, D.Payload, nullptr);
            }
        }
    }

    // Moves the clock in 100 ms steps, ticking every 500 ms as the window does.
    void Run(int64_t Ms)
    {
        for (int64_t T = 0; T < Ms; T += 100) {
            Now += 100;
            if (Now % 500 == 0)
                for (auto& C : Clients)
                    if (C->Session)
                        C->Session->Tick();
            Leave();
            Deliver();
        }
    }

    // Asks the extensions and lets the answer come.
    TClient& Ready()
    {
        TClient& C = AddClient();
        C.Box->AskExtensions();
        Run(200);
        return C;
    }

    // How many requests the client sent that begin with Prefix.
    static int Sends(const TClient& C, const std::string& Prefix)
    {
        return static_cast<int>(std::count_if(C.Channel.Sent.begin(), C.Channel.Sent.end(),
                                              [&](const std::string& S) { return S.starts_with(Prefix); }));
    }

    static std::string KeyOf(const std::string& Datagram)
    {
        const size_t At = Datagram.find("CLE=");
        return At == std::string::npos ? std::string() : Datagram.substr(At + 4, 32);
    }

    // A server that keeps keys, follows FA10003 only, and refuses payments on other invoices.
    static TestLedger::TFakeLedger KeyedServer()
    {
        TestLedger::TFakeLedger Ledger;
        Ledger.SpeaksKeys = true;
        Ledger.RefusesUnfollowed = true;
        Ledger.Invoices = {{"0001", "FA10003", "01/01/2024", "100,00", "due"}};
        return Ledger;
    }

    int64_t Now = 1'000'000;
    TFault Fault;
    TestLedger::TFakeLedger Server = KeyedServer();
    bool& Down = Server.Down;
    std::vector<TDatagram> Wire;
    std::vector<std::unique_ptr<TClient>> Clients;
};

} // namespace

TEST_F(OutboxKeys, EachChangeCarriesItsOwnRandomKeyAndIsConfirmedByIt)
{
    TClient& C = Ready();
    EXPECT_TRUE(C.Box->KeysSpoken());
    C.Box->Add("ADDPAIEMENT", kPayment);
    C.Box->Add("ADDPAIEMENT", kPayment);
    ASSERT_EQ(C.Sent.size(), 3u);
    EXPECT_EQ(C.Sent[0], "EXTENSIONS;");
    const std::string K1 = KeyOf(C.Sent[1]), K2 = KeyOf(C.Sent[2]);
    EXPECT_TRUE(Protocol::IsChangeKey(K1));
    EXPECT_NE(K1, K2);
    EXPECT_EQ(C.Sent[1], "ADDPAIEMENT;CLE=" + K1 + ";" + kPayment);
    Run(500);
    EXPECT_EQ(C.Box->Count(), 0);
    // Two payments alike that the user recorded are two.
    EXPECT_EQ(Server.Applied["ADDPAIEMENT"], 2);
}

// Whatever the network does to the payment and its replies, it is recorded once and
// confirmed, with no read.
TEST_F(OutboxKeys, LateDuplicatedLostOrReorderedPaymentIsRecordedOnce)
{
    struct TCase {
        const char* Name;
        std::vector<int64_t> Request, Reply; // the first copy's fate; later ones pass
    };
    const TCase Cases[] = {
        {"request lost", {}, {0}},
        {"reply lost", {0}, {}},
        {"request duplicated", {0, 0}, {0}},
        {"request held 4 s", {4000}, {0}},
        {"request held 4 s and duplicated", {4000, 9000}, {0}},
        {"reply held 4 s", {0}, {4000}},
        {"replies reordered", {0, 50}, {700, 0}},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Server = KeyedServer();
        Clients.clear();
        Wire.clear();
        Fault = nullptr;
        TClient& C = Ready();
        std::map<std::string, int> Seen;
        Fault = [&](bool ToServer, const std::string& Id, const std::string&) {
            if (Id != "ADDPAIEMENT" || Seen[ToServer ? "req" : "rep"]++ > 0)
                return std::vector<int64_t>{0};
            return ToServer ? Case.Request : Case.Reply;
        };
        C.Box->Add("ADDPAIEMENT", kPayment);
        Run(20000);
        EXPECT_EQ(C.Box->Count(), 0);
        EXPECT_EQ(Server.Applied["ADDPAIEMENT"], 1);
        EXPECT_EQ(Server.PaymentsOf("FA10003").size(), 1u);
        // Only the key decides: the one read comes after the confirmation, to show it.
        EXPECT_EQ(std::count_if(C.Sent.begin(), C.Sent.end(),
                                [](const std::string& S) { return S.rfind("GRILLEPAIEMENTS", 0) == 0; }),
                  1);
    }
}

TEST_F(OutboxKeys, TwinOfAColleagueDoesNotTakeThePlaceOfOurs)
{
    TClient& Ours = Ready();
    TClient& Theirs = Ready();
    // Ours is lost on the way; the colleague records the same invoice, date, amount and
    // empty note, which arrives.
    int Dropped = 0;
    Fault = [&Dropped](bool ToServer, const std::string& Id, const std::string&) {
        return ToServer && Id == "ADDPAIEMENT" && Dropped++ == 0 ? std::vector<int64_t>{} : std::vector<int64_t>{0};
    };
    Ours.Box->Add("ADDPAIEMENT", kPayment, TOutbox::TContext::Shown({}));
    Theirs.Box->Add("ADDPAIEMENT", kPayment, TOutbox::TContext::Shown({}));
    Run(300);
    EXPECT_EQ(Theirs.Box->Count(), 0);
    // The table now lists a payment alike under a new index: it is not ours.
    Ours.Session->Reply("GRILLEPAIEMENTS", "FA10003;1;10/12/2026;12,50;", nullptr);
    EXPECT_EQ(Ours.Box->Count(), 1);
    Run(4000);
    EXPECT_EQ(Ours.Box->Count(), 0);
    EXPECT_EQ(Server.PaymentsOf("FA10003").size(), 2u);
}

TEST_F(OutboxKeys, ForgedRepliesNeitherConfirmNorRefuse)
{
    TClient& C = Ready();
    Down = true;
    C.Box->Add("ADDPAIEMENT", kPayment, TOutbox::TContext::Shown({}));
    const std::string Key = KeyOf(C.Sent.back());
    const std::string Other(32, 'f');
    for (const auto& [Id, Payload] : std::vector<std::pair<std::string, std::string>>{
             {"ADDPAIEMENT", "OK"},
             {"ADDPAIEMENT", "CLE=" + Other + ";OK;1"},
             {"ADDPAIEMENT", "CLE=" + Other + ";REFUSE;falsifié"},
             {"ADDPAIEMENT", "CLE=" + Key.substr(0, 31) + ";OK;1"},
             {"SETNOTECLIENT", "CLE=" + Key + ";OK"}, // the right key under another command
             {"GRILLEPAIEMENTS", "FA10003;1;10/12/2026;12,50;"},
         })
        C.Session->Reply(Id, Payload, nullptr);
    EXPECT_EQ(C.Box->Count(), 1);
    EXPECT_TRUE(C.Refused.empty());
    Down = false;
    Run(4000);
    EXPECT_EQ(C.Box->Count(), 0);
    EXPECT_EQ(Server.Applied["ADDPAIEMENT"], 1);
}

TEST_F(OutboxKeys, RefusalLeavesTheOutboxAndIsToldWithTheServersReason)
{
    TClient& C = Ready();
    C.Box->Add("ADDPAIEMENT", "FA10009;10/12/2026;12,50;", TOutbox::TContext::Shown({}));
    Run(10000);
    EXPECT_EQ(C.Box->Count(), 0);
    EXPECT_EQ(Server.Applied["ADDPAIEMENT"], 0);
    ASSERT_EQ(C.Refused.size(), 1u);
    EXPECT_EQ(C.Refused[0], "FA10009;10/12/2026;12,50; : facture non suivie");
    ASSERT_EQ(C.Notices.size(), 1u);
    EXPECT_EQ(C.Notices[0], "Opération refusée par le serveur Compta : paiement de 12,50 du 10/12/2026 sur la "
                            "facture FA10009 (facture non suivie).");
    // Sent once: a refusal is final.
    EXPECT_EQ(std::count_if(C.Sent.begin(), C.Sent.end(),
                            [](const std::string& S) { return S.rfind("ADDPAIEMENT", 0) == 0; }),
              1);
}

// A server of the documented protocol does not answer EXTENSIONS: the change made meanwhile
// waits, shown as waiting, while the question is asked again; once the server has let
// enough questions go unanswered while answering reads, the change leaves without a key and
// the user is told.
TEST_F(OutboxKeys, ServerWithoutTheExtensionGetsTheDocumentedProtocol)
{
    Server.SpeaksKeys = false;
    TClient& C = AddClient();
    C.Box->AskExtensions();
    C.Box->Add("ADDPAIEMENT", kPayment, TOutbox::TContext::Shown({}));
    EXPECT_EQ(C.Sent, std::vector<std::string>{"EXTENSIONS;"});
    EXPECT_EQ(C.Box->PendingPayments("FA10003").size(), 1u);
    EXPECT_EQ(C.Box->CountHeld(), 1);
    // The user reads nothing meanwhile: the held change's own read, beside each question,
    // shows the server there.
    int Seconds = 0;
    for (; Seconds < 120 && C.Box->CountHeld() > 0; ++Seconds)
        Run(1000);
    // Not after one unanswered question: after the bound.
    EXPECT_GT(Seconds, 5);
    EXPECT_LT(Seconds, 60);
    // The first question counts for nothing: the server had answered nothing beside it.
    EXPECT_EQ(Sends(C, "EXTENSIONS;"), TOutbox::kExtensionsAsks + 1);
    EXPECT_FALSE(C.Box->KeysSpoken());
    ASSERT_EQ(C.Notices.size(), 1u);
    EXPECT_NE(C.Notices[0].find("sans cl\xC3\xA9"), std::string::npos) << C.Notices[0];
    EXPECT_EQ(Sends(C, "ADDPAIEMENT;" + kPayment), 1);
    // Confirmed by the read that follows it, as before.
    Run(4000);
    EXPECT_EQ(C.Box->Count(), 0);
    EXPECT_EQ(Server.Applied["ADDPAIEMENT"], 1);
    for (const std::string& S : C.Sent)
        EXPECT_EQ(S.find("CLE="), std::string::npos) << S;
}

// Whether the server keeps keys is known only from its answer: a lost answer, a server away
// at the start, a new socket whose answer is lost never send a change without its key to a
// server that keeps keys (where a colleague's twin or a late copy would be taken for it).
TEST_F(OutboxKeys, KeysSurviveALostAnswerAServerAwayAndARenewal)
{
    enum class TWhat {
        FirstAnswerLost,
        ServerAwayAtStart,
        RenewalAnswerLost
    };
    const std::pair<const char*, TWhat> Cases[] = {
        {"first answer lost", TWhat::FirstAnswerLost},
        {"server away at the start", TWhat::ServerAwayAtStart},
        {"answer lost after a socket renewal", TWhat::RenewalAnswerLost},
    };
    for (const auto& [Name, What] : Cases) {
        SCOPED_TRACE(Name);
        Server = KeyedServer();
        Clients.clear();
        Wire.clear();
        Fault = nullptr;
        TClient* C = nullptr;
        int Lost = 0;
        const auto LoseAnswers = [&Lost](int Count) {
            return [&Lost, Count](bool ToServer, const std::string& Id, const std::string&) {
                return !ToServer && Id == "EXTENSIONS" && Lost++ < Count ? std::vector<int64_t>{}
                                                                         : std::vector<int64_t>{0};
            };
        };
        switch (What) {
        case TWhat::FirstAnswerLost:
            Fault = LoseAnswers(1);
            C = &AddClient();
            C->Box->AskExtensions();
            break;
        case TWhat::ServerAwayAtStart:
            Down = true;
            C = &AddClient();
            C->Box->AskExtensions();
            break;
        case TWhat::RenewalAnswerLost:
            C = &Ready();
            Fault = LoseAnswers(3);
            C->Session->SocketRenewed();
            break;
        }
        C->Box->Add("ADDPAIEMENT", kPayment, TOutbox::TContext::Shown({}));
        for (int Second = 0; Second < 30; ++Second) {
            if (Second == 5)
                Down = false;
            C->Session->Send("FA10003", "GRILLEPAIEMENTS", nullptr);
            Run(1000);
        }
        EXPECT_TRUE(C->Box->KeysSpoken());
        EXPECT_EQ(C->Box->Count(), 0);
        EXPECT_EQ(Server.PaymentsOf("FA10003").size(), 1u);
        EXPECT_EQ(Sends(*C, "ADDPAIEMENT;" + kPayment), 0) << "sent without its key";
        EXPECT_GE(Sends(*C, "ADDPAIEMENT;CLE="), 1);
    }
}

TEST_F(OutboxKeys, KeyedChangeUnansweredByALiveServerIsSentABoundedNumberOfTimes)
{
    TClient& C = Ready();
    // The server came back without the extension: it answers reads, ignores keyed changes.
    Server.SpeaksKeys = false;
    C.Box->Add("ADDPAIEMENT", kPayment, TOutbox::TContext::Shown({}));
    for (int I = 0; I < 200 && C.Box->CountToVerify() == 0; ++I) {
        C.Session->Send("FA10003", "GRILLEPAIEMENTS", nullptr);
        Run(1000);
    }
    EXPECT_EQ(C.Box->CountToVerify(), 1);
    const auto Sends = std::count_if(C.Sent.begin(), C.Sent.end(),
                                     [](const std::string& S) { return S.rfind("ADDPAIEMENT", 0) == 0; });
    EXPECT_EQ(Sends, TOutbox::kMaxKeyedSends);
    Run(60000);
    EXPECT_EQ(std::count_if(C.Sent.begin(), C.Sent.end(),
                            [](const std::string& S) { return S.rfind("ADDPAIEMENT", 0) == 0; }),
              Sends);
}

// A key kept longer than the server keeps keys may have been forgotten there: the change is
// checked by a read (found: confirmed; absent: sent on the documented path), never applied
// twice under its old key. Within the retention, its key goes again.
TEST_F(OutboxKeys, KeptKeyOlderThanTheServerKeepsItIsCheckedByARead)
{
    const std::pair<int, size_t> Cases[] = {{8, 1u}, {5, 1u}}; // days later, rows
    for (const auto& [Days, Rows] : Cases) {
        SCOPED_TRACE(Days);
        Server = KeyedServer();
        Server.KeyRetentionDays = 7;
        Clients.clear();
        Wire.clear();
        TClient& First = Ready();
        EXPECT_EQ(First.Box->KeyRetentionDays(), 7);
        // Recorded, but the reply is lost; the program ends.
        Fault = [](bool ToServer, const std::string&, const std::string&) {
            return ToServer ? std::vector<int64_t>{0} : std::vector<int64_t>{};
        };
        First.Box->Add("ADDPAIEMENT", kPayment, TOutbox::TContext::Shown({}));
        Run(300);
        const std::string Saved = First.Box->Serialize();
        First.End();
        Fault = nullptr;
        // Days later the server has pruned the keys older than its retention.
        if (Days > 7)
            Server.Keys.clear();
        TClient& Second = AddClient();
        const int64_t Later = TOutbox(nullptr, [] { return int64_t{0}; }).WallSeconds() + Days * 86400;
        Second.Box->WallSeconds = [Later] { return Later; };
        ASSERT_EQ(Second.Box->Load(Saved).Loaded, 1);
        Second.Box->AskExtensions();
        for (int Second_ = 0; Second_ < 15; ++Second_) {
            Second.Session->Send("FA10003", "GRILLEPAIEMENTS", nullptr);
            Run(1000);
        }
        EXPECT_EQ(Second.Box->Count(), 0);
        EXPECT_EQ(Server.PaymentsOf("FA10003").size(), Rows);
        EXPECT_EQ(Sends(Second, "ADDPAIEMENT;CLE="), Days > 7 ? 0 : 1);
    }
}

// When the server answers EXTENSIONS without CLES (restarted without the keys, or rolled
// back), the keyed changes kept are checked by reads: found, they are confirmed; absent, they
// go on the documented path; never sent keyed on and on to a server that ignores keys.
TEST_F(OutboxKeys, KeptKeyedChangesAreCheckedByReadsOnceTheServerAnswersWithoutKeys)
{
    struct TCase {
        const char* Name;
        bool RequestLost;
        size_t Rows;
        int Documented; // sendings without a key
    };
    const TCase Cases[] = {
        {"payment lost", true, 1u, 1},
        {"payment recorded, its reply lost", false, 1u, 0},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Server = KeyedServer();
        Server.Payments.push_back({"FA10003", "1", "01/12/2026", "5,00", ""});
        Clients.clear();
        Wire.clear();
        Fault = nullptr;
        TClient& C = Ready();
        Fault = [&Case](bool ToServer, const std::string& Id, const std::string&) {
            return Id == "ADDPAIEMENT" && ToServer == Case.RequestLost ? std::vector<int64_t>{}
                                                                       : std::vector<int64_t>{0};
        };
        C.Box->Add("ADDPAIEMENT", kPayment, TOutbox::TContext::Shown({"1"}));
        Run(300);
        Fault = nullptr;
        Server.SpeaksKeys = false;
        Server.OtherExtensions = "ANTERIORITE";
        C.Session->SocketRenewed();
        for (int Second = 0; Second < 30; ++Second) {
            C.Session->Send("FA10003", "GRILLEPAIEMENTS", nullptr);
            Run(1000);
        }
        EXPECT_FALSE(C.Box->KeysSpoken());
        EXPECT_EQ(C.Box->Count(), 0);
        EXPECT_EQ(Server.PaymentsOf("FA10003").size(), Case.Rows + 1);
        EXPECT_EQ(Sends(C, "ADDPAIEMENT;" + kPayment), Case.Documented);
    }
}

// However its sendings are counted (a server away answers nothing, so they cost nothing
// against the bound), a change is sent no more once it has gone unanswered for
// kMaxSendSpanMs: "à vérifier", with the reason.
TEST_F(OutboxKeys, ChangeIsSentNoMoreAfterTheTimeBoundWithTheReason)
{
    TClient& C = Ready();
    Down = true;
    C.Box->Add("ADDPAIEMENT", kPayment, TOutbox::TContext::Shown({}));
    Run(TOutbox::kMaxSendSpanMs + 10000);
    EXPECT_EQ(C.Box->CountToVerify(), 1);
    ASSERT_FALSE(C.Notices.empty());
    EXPECT_NE(C.Notices.back().find("depuis 5 minutes"), std::string::npos) << C.Notices.back();
    const int Sent = Sends(C, "ADDPAIEMENT");
    Down = false;
    Run(60000);
    EXPECT_EQ(Sends(C, "ADDPAIEMENT"), Sent);
    EXPECT_EQ(Server.Applied["ADDPAIEMENT"], 0);
}

TEST_F(OutboxKeys, KeptKeyIsSentAgainAfterARestartAndAppliedOnce)
{
    TClient& First = Ready();
    // The reply is lost, then the program ends.
    Fault = [](bool ToServer, const std::string&, const std::string&) {
        return ToServer ? std::vector<int64_t>{0} : std::vector<int64_t>{};
    };
    First.Box->Add("ADDPAIEMENT", kPayment, TOutbox::TContext::Shown({}));
    Run(300);
    const std::string Saved = First.Box->Serialize();
    EXPECT_NE(Saved.find(KeyOf(First.Sent.back())), std::string::npos);
    Fault = nullptr;
    TClient& Second = AddClient();
    ASSERT_EQ(Second.Box->Load(Saved).Loaded, 1);
    Second.Box->AskExtensions();
    Run(5000);
    EXPECT_EQ(Second.Box->Count(), 0);
    EXPECT_EQ(Server.Applied["ADDPAIEMENT"], 1);
    EXPECT_EQ(KeyOf(Second.Sent.back()), KeyOf(First.Sent.back()));
}

// A keyed note edit kept from an earlier run goes again only while the server still has the
// text it replaced: a colleague's newer note is not overwritten by a replay.
TEST_F(OutboxKeys, KeptKeyedNoteEditIsReplayedOnlyOverTheTextItReplaced)
{
    Server.Notes["0042"] = "ancienne";
    TClient& First = Ready();
    Down = true; // the edit never arrives, then the program ends
    First.Box->Add("SETNOTECLIENT", "0042;la mienne", TOutbox::TContext::Replacing("ancienne"));
    Run(300);
    const std::string Saved = First.Box->Serialize();
    First.End();
    Down = false;

    Server.Notes["0042"] = "celle d'un coll\xC3\xA8gue";
    TClient& Second = AddClient();
    ASSERT_EQ(Second.Box->Load(Saved).Loaded, 1);
    Second.Box->AskExtensions();
    Run(5000);
    EXPECT_EQ(Server.Notes["0042"], "celle d'un coll\xC3\xA8gue");
    EXPECT_EQ(Second.Box->Count(), 0);
    ASSERT_FALSE(Second.Notices.empty());
    EXPECT_NE(Second.Notices.back().find("0042"), std::string::npos);

    // The server still has the text it replaced: the edit goes, once.
    Server.Notes["0042"] = "ancienne";
    TClient& Third = AddClient();
    ASSERT_EQ(Third.Box->Load(Saved).Loaded, 1);
    Third.Box->AskExtensions();
    Run(5000);
    EXPECT_EQ(Server.Notes["0042"], "la mienne");
    EXPECT_EQ(Third.Box->Count(), 0);
}

// The bad network of a real run, seeded: 30 % of datagrams lost each way, 10 % duplicated,
// each copy delayed 50 to 300 ms (so reordered). A user records 50 payments in two minutes
// and deletes 10 of them once shown; on the keyed path the ledger ends exact, whatever the
// seed, and when the program starts while the server is away (its first 20 seconds).
TEST_F(OutboxKeys, SoakOnTheKeyedPathEndsWithEveryPaymentOnceAndEveryDeletionDone)
{
    for (const unsigned Seed : {20261218u, 1u, 2u, 3u, 4u, 5u, 6u, 7u}) {
        const bool AwayAtStart = Seed % 2 == 1;
        SCOPED_TRACE(std::to_string(Seed) + (AwayAtStart ? ", server away at the start" : ""));
        Server = KeyedServer();
        Down = AwayAtStart;
        Clients.clear();
        Wire.clear();
        std::mt19937 Random(Seed);
        Fault = [&Random](bool, const std::string&, const std::string&) {
            std::uniform_real_distribution<double> Chance(0.0, 1.0);
            std::uniform_int_distribution<int64_t> Delay(50, 300);
            std::vector<int64_t> Copies;
            if (Chance(Random) >= 0.30)
                Copies.push_back(Delay(Random));
            if (Chance(Random) < 0.10)
                Copies.push_back(Delay(Random));
            return Copies;
        };
        TClient& C = AddClient();
        C.Box->AskExtensions();
        std::map<std::string, std::string> Confirmed; // note -> index
        C.Session->OnConfirmed = [&Confirmed](const TOutbox::TEntry& E, const std::string& Index) {
            if (E.Id == "ADDPAIEMENT")
                Confirmed[Wire::PaymentOf(E.Payload).Note] = Index;
        };
        std::set<std::string> Deleted;
        // The user deletes a payment shown and not deleted yet.
        const auto DeleteOne = [&] {
            const auto Shown = std::find_if(Confirmed.begin(), Confirmed.end(), [&](const auto& P) {
                return !Deleted.contains(P.first) && !P.second.empty();
            });
            if (Shown == Confirmed.end())
                return;
            const std::string Note = Shown->first;
            C.Session->Send("FA10003;" + Shown->second, "SUPPRPAIEMENT",
                            [&Note] { return TOutbox::TContext::DeletedRow("10/12/2026;12,50;" + Note); });
            Deleted.insert(Note);
        };
        for (int N = 1; N <= 50; ++N) {
            C.Session->Send("FA10003;10/12/2026;12,50;p" + std::to_string(N), "ADDPAIEMENT",
                            [] { return TOutbox::TContext::Shown({}); });
            if (N % 5 == 0)
                DeleteOne();
            C.Session->Send("FA10003", "GRILLEPAIEMENTS", nullptr);
            Run(2400);
            if (N == 8)
                Down = false;
        }
        // The deletions the user could not make while nothing was shown yet.
        for (int Step = 0; Step < 50 && Deleted.size() < 10; ++Step) {
            DeleteOne();
            C.Session->Send("FA10003", "GRILLEPAIEMENTS", nullptr);
            Run(2400);
        }
        for (int Second = 0; Second < 600 && C.Box->Count() > 0; ++Second)
            Run(1000);
        EXPECT_TRUE(C.Box->KeysSpoken());
        EXPECT_EQ(C.Box->Count(), 0) << C.Box->Serialize();
        EXPECT_EQ(Deleted.size(), 10u);
        std::map<std::string, int> Rows;
        for (const TestLedger::TPayment& P : Server.PaymentsOf("FA10003"))
            ++Rows[P.Note];
        EXPECT_EQ(Server.PaymentsOf("FA10003").size(), 40u);
        for (int N = 1; N <= 50; ++N) {
            const std::string Note = "p" + std::to_string(N);
            EXPECT_EQ(Rows[Note], Deleted.contains(Note) ? 0 : 1) << Note;
        }
        for (const std::string& Notice : C.Notices)
            ADD_FAILURE() << Notice;
    }
}

} // namespace test_outbox_keys
