// The change-key extension on both engines: asked for with EXTENSIONS, a keyed change is
// applied once whatever repeats it, refused changes are answered with their reason, keys
// are pruned past their retention, and with the extension off the server behaves as one
// without it.
#include <gtest/gtest.h>

#include "ServerFixture.h"
#include "server/LRequestDispatcher_Unit.h"
#include "server/LServerRepository_Unit.h"
#include "wire/lProtocol_Unit.h"

namespace test_server_keys {

using ServerFixture::TServerEngineTest;
using ServerFixture::TServerTest;

namespace {

std::string Key(char Digit) { return std::string(32, Digit); }

std::string KeyedReply(const std::string& K, const std::string& Outcome) { return "CLE=" + K + ";" + Outcome; }

} // namespace

class TKeyTest : public TServerEngineTest {
protected:
    void SetUp() override
    {
        TServerEngineTest::SetUp();
        TKeySettings Keys;
        Keys.NowSeconds = [this] { return fNow; };
        fDispatcher.SetKeys(Keys);
    }
    size_t PaymentCount(const std::string& Invoice) { return fRepository.Payments(Invoice).value().size(); }

    std::int64_t fNow = 1'800'000'000;
};

INSTANTIATE_TEST_SUITE_P(Engines, TKeyTest, ::testing::Values(TSqlEngine::SQLite, TSqlEngine::PostgreSQL),
                         [](const auto& Info) { return Info.param == TSqlEngine::SQLite ? "SQLite" : "PostgreSQL"; });

TEST_P(TKeyTest, ExtensionsAnswerNamesTheKeys)
{
    const TDispatchResult Result = Compta("EXTENSIONS", "");
    EXPECT_TRUE(Result.Replies());
    EXPECT_EQ(Result.Payload, "CLES;RETENTION=30");
    // The retention named is the one the server prunes by.
    TKeySettings Week = fDispatcher.Keys();
    Week.RetentionDays = 7;
    fDispatcher.SetKeys(Week);
    EXPECT_EQ(Compta("EXTENSIONS", "").Payload, "CLES;RETENTION=7");
    // Only on the accounting port.
    EXPECT_FALSE(fDispatcher.Handle(TServerSide::Gestion, "EXTENSIONS", "").Replies());
}

TEST_P(TKeyTest, RepeatedKeyIsAnsweredWithTheFirstOutcomeAndAppliedOnce)
{
    const std::string Payment = "FA10001;01/06/2024;100,00;";
    const size_t Before = PaymentCount("FA10001");
    const TDispatchResult First = Compta("ADDPAIEMENT", Protocol::Keyed(Key('a'), Payment));
    ASSERT_TRUE(First.Replies());
    EXPECT_TRUE(First.Changed);
    EXPECT_EQ(First.Payload, KeyedReply(Key('a'), "OK;1"));
    // The same datagram again (late, duplicated, or sent again by the client), even a day
    // later: the same answer, nothing applied.
    fNow += 86400;
    const TDispatchResult Again = Compta("ADDPAIEMENT", Protocol::Keyed(Key('a'), Payment));
    EXPECT_EQ(Again.Payload, First.Payload);
    EXPECT_FALSE(Again.Changed);
    EXPECT_EQ(PaymentCount("FA10001"), Before + 1);
    // A twin with its own key is a payment of its own.
    const TDispatchResult Twin = Compta("ADDPAIEMENT", Protocol::Keyed(Key('b'), Payment));
    EXPECT_EQ(Twin.Payload, KeyedReply(Key('b'), "OK;2"));
    EXPECT_EQ(PaymentCount("FA10001"), Before + 2);
    // Every change kind carries its key the same way.
    struct TCase {
        const char* Id;
        std::string Payload;
        const char* Outcome;
    };
    const TCase Cases[] = {
        {"SUPPRPAIEMENT", "FA10001;1", "OK"},
        {"SETNOTECLIENT", "1001;Nouvelle; note", "OK"},
        {"SUPPRFACTURE", "FA10003", "OK"},
        {"ADDFACTURE", "FA10005;01/05/2024;1001;PHARMACIE DU CENTRE;7000,00", "OK"},
    };
    char Digit = 'c';
    for (const TCase& C : Cases) {
        const std::string K = Key(Digit++);
        const std::string Dump = fRepository.Dump();
        EXPECT_EQ(Compta(C.Id, Protocol::Keyed(K, C.Payload)).Payload, KeyedReply(K, C.Outcome)) << C.Id;
        const std::string After = fRepository.Dump();
        EXPECT_NE(After, Dump) << C.Id;
        EXPECT_EQ(Compta(C.Id, Protocol::Keyed(K, C.Payload)).Payload, KeyedReply(K, C.Outcome)) << C.Id;
        EXPECT_EQ(fRepository.Dump(), After) << C.Id;
    }
    EXPECT_EQ(PaymentCount("FA10001"), Before + 1);
    EXPECT_EQ(fRepository.FindCustomer("1001").Row->Note, "Nouvelle; note");
}

TEST_P(TKeyTest, RefusalIsAnsweredWithItsReasonAndStaysRefused)
{
    // FA10005 is not followed: a payment on it is refused, in French, with its key.
    const std::string Payment = "FA10005;01/06/2024;100,00;note";
    const TDispatchResult Refused = Compta("ADDPAIEMENT", Protocol::Keyed(Key('a'), Payment));
    ASSERT_TRUE(Refused.Replies());
    EXPECT_FALSE(Refused.Changed);
    EXPECT_EQ(Refused.Payload,
              KeyedReply(Key('a'), "REFUSE;facture non suivie par le serveur Compta, ou montant hors des limites "
                                   "du grand livre"));
    // Followed since: the same key still gets the first outcome, and nothing is applied.
    ASSERT_EQ(fRepository.FollowInvoice("FA10005"), TChangeResult::Applied);
    EXPECT_EQ(Compta("ADDPAIEMENT", Protocol::Keyed(Key('a'), Payment)).Payload, Refused.Payload);
    EXPECT_EQ(PaymentCount("FA10005"), 0u);
    // A malformed change is refused too; the keyless form of it is still ignored silently.
    EXPECT_EQ(Compta("ADDPAIEMENT", Protocol::Keyed(Key('b'), "FA10001;32/13/2024;1;")).Payload,
              KeyedReply(Key('b'), "REFUSE;numéro de facture, date ou montant mal formé"));
    const TDispatchResult Keyless = Compta("ADDPAIEMENT", "FA10006;01/06/2024;100,00;note");
    EXPECT_FALSE(Keyless.Replies());
    EXPECT_EQ(Keyless.Outcome, TDispatchOutcome::Refused);
}

TEST_P(TKeyTest, KeysArePrunedPastTheirRetention)
{
    const std::string Payment = "FA10001;01/06/2024;100,00;";
    ASSERT_EQ(Compta("ADDPAIEMENT", Protocol::Keyed(Key('a'), Payment)).Payload, KeyedReply(Key('a'), "OK;1"));
    // Within 30 days the key is kept, however many prunings ran.
    fNow += 29 * 86400;
    ASSERT_TRUE(Compta("ADDPAIEMENT", Protocol::Keyed(Key('b'), Payment)).Changed);
    EXPECT_TRUE(fRepository.FindChangeKey(Key('a')).Row);
    // Past it, the next keyed change prunes it (and keeps the younger one).
    fNow += 2 * 86400;
    ASSERT_TRUE(Compta("ADDPAIEMENT", Protocol::Keyed(Key('c'), Payment)).Changed);
    EXPECT_FALSE(fRepository.FindChangeKey(Key('a')).Row);
    EXPECT_TRUE(fRepository.FindChangeKey(Key('b')).Row);
    // The retention is the server's option.
    TKeySettings Short = fDispatcher.Keys();
    Short.RetentionDays = 1;
    fDispatcher.SetKeys(Short);
    fNow += 2 * 86400;
    ASSERT_TRUE(Compta("ADDPAIEMENT", Protocol::Keyed(Key('d'), Payment)).Changed);
    EXPECT_FALSE(fRepository.FindChangeKey(Key('b')).Row);
    EXPECT_FALSE(fRepository.FindChangeKey(Key('c')).Row);
    EXPECT_TRUE(fRepository.FindChangeKey(Key('d')).Row);
}

// The same key in upper case is the same key: one payment, answered under the key as sent.
TEST_P(TKeyTest, KeysAreComparedWithoutRegardToCase)
{
    const std::string Payment = "FA10001;01/06/2024;100,00;";
    const size_t Before = PaymentCount("FA10001");
    const std::string Lower = "0123456789abcdef0123456789abcdef";
    const std::string Upper = "0123456789ABCDEF0123456789ABCDEF";
    ASSERT_EQ(Compta("ADDPAIEMENT", Protocol::Keyed(Lower, Payment)).Payload, KeyedReply(Lower, "OK;1"));
    EXPECT_EQ(Compta("ADDPAIEMENT", Protocol::Keyed(Upper, Payment)).Payload, KeyedReply(Upper, "OK;1"));
    EXPECT_EQ(PaymentCount("FA10001"), Before + 1);
    // First sent in mixed case, then in lower case: applied once.
    const std::string Mixed = "FedCba9876543210fEDCBA9876543210";
    const std::string MixedLower = "fedcba9876543210fedcba9876543210";
    ASSERT_EQ(Compta("SETNOTECLIENT", Protocol::Keyed(Mixed, "1001;une")).Payload, KeyedReply(Mixed, "OK"));
    EXPECT_EQ(Compta("SETNOTECLIENT", Protocol::Keyed(MixedLower, "1001;deux")).Payload, KeyedReply(MixedLower, "OK"));
    EXPECT_EQ(fRepository.FindCustomer("1001").Row->Note, "une");
}

// A payment's key (a bank line's, sent again) whose payment was deleted since: refused with
// the reason, not "OK" for a payment that is not there; while it is there, its first outcome.
TEST_P(TKeyTest, APaymentsKeyWhosePaymentWasDeletedIsRefusedSayingSo)
{
    const std::string Payment = "FA10001;01/06/2024;100,00;relevé";
    ASSERT_EQ(Compta("ADDPAIEMENT", Protocol::Keyed(Key('a'), Payment)).Payload, KeyedReply(Key('a'), "OK;1"));
    EXPECT_EQ(Compta("ADDPAIEMENT", Protocol::Keyed(Key('a'), Payment)).Payload, KeyedReply(Key('a'), "OK;1"));
    ASSERT_EQ(Compta("SUPPRPAIEMENT", "FA10001;1").Payload, "OK");
    const size_t Before = PaymentCount("FA10001");
    const TDispatchResult Again = Compta("ADDPAIEMENT", Protocol::Keyed(Key('a'), Payment));
    EXPECT_EQ(Again.Payload,
              KeyedReply(Key('a'), "REFUSE;le paiement enregistré sous cette clé a été supprimé depuis"));
    EXPECT_TRUE(Again.Replies());
    EXPECT_FALSE(Again.Reason.empty());
    EXPECT_FALSE(Again.Changed);
    EXPECT_EQ(PaymentCount("FA10001"), Before);
}

// A sender repeating refused changes under new keys stores a bounded number of them an hour;
// its answers stay the same, and another address still has its own quota.
TEST_P(TKeyTest, RefusedChangesStoreTheirKeysWithinAQuotaPerAddress)
{
    const auto NumberedKey = [](int N) {
        char Text[33];
        std::snprintf(Text, sizeof Text, "%032x", N);
        return std::string(Text);
    };
    const std::string Refused = "FA10005;01/06/2024;100,00;note"; // not followed
    const auto Send = [&](int N, const std::string& Source) {
        return fDispatcher.Handle(TServerSide::Compta, "ADDPAIEMENT", Protocol::Keyed(NumberedKey(N), Refused), {},
                                  Source);
    };
    const int Quota = TRequestDispatcher::StoredOutcomesPerAddress;
    for (int N = 0; N < Quota + 20; ++N) {
        const TDispatchResult Result = Send(N, "flooder");
        ASSERT_TRUE(Result.Replies()) << N;
        ASSERT_EQ(Result.Payload.substr(37, 7), "REFUSE;") << N;
    }
    EXPECT_TRUE(fRepository.FindChangeKey(NumberedKey(Quota - 1)).Row);
    EXPECT_FALSE(fRepository.FindChangeKey(NumberedKey(Quota)).Row);
    EXPECT_FALSE(fRepository.FindChangeKey(NumberedKey(Quota + 19)).Row);
    EXPECT_TRUE(Send(100000, "another").Replies());
    EXPECT_TRUE(fRepository.FindChangeKey(NumberedKey(100000)).Row);
    // An hour later the flooder's quota starts again.
    fNow += 3600;
    EXPECT_TRUE(Send(100001, "flooder").Replies());
    EXPECT_TRUE(fRepository.FindChangeKey(NumberedKey(100001)).Row);
}

// A backlog of keys past their retention goes a batch at each keyed change, never at once.
TEST_P(TKeyTest, KeysArePrunedInBatches)
{
    const int Batch = TRequestDispatcher::PruneBatch;
    const auto NumberedKey = [](int N) {
        char Text[33];
        std::snprintf(Text, sizeof Text, "%032x", N);
        return std::string(Text);
    };
    // Oldest first: key N recorded at second N.
    for (int N = 0; N < Batch + 10; ++N)
        ASSERT_TRUE(fRepository.RecordChangeKey(NumberedKey(N), "OK", fNow - 40 * 86400 + N).Row);
    const std::string Payment = "FA10001;01/06/2024;100,00;";
    ASSERT_TRUE(Compta("ADDPAIEMENT", Protocol::Keyed(Key('a'), Payment)).Changed);
    EXPECT_FALSE(fRepository.FindChangeKey(NumberedKey(Batch - 1)).Row);
    EXPECT_TRUE(fRepository.FindChangeKey(NumberedKey(Batch)).Row);
    ASSERT_TRUE(Compta("ADDPAIEMENT", Protocol::Keyed(Key('b'), Payment)).Changed);
    EXPECT_FALSE(fRepository.FindChangeKey(NumberedKey(Batch + 9)).Row);
    EXPECT_TRUE(fRepository.FindChangeKey(Key('a')).Row);
}

TEST_P(TKeyTest, KeyFoundInsideTheTransactionIsNotAppliedAgain)
{
    // Another server stored the key between this server's lookup and its change: the
    // change's own transaction finds it and applies nothing.
    ASSERT_TRUE(fRepository.RecordChangeKey(Key('a'), "OK;7", fNow).Row);
    TServerRepository::TChangeKey Scope{Key('a'), fNow, false, false, {}};
    fRepository.SetChangeKey(&Scope);
    const size_t Before = PaymentCount("FA10001");
    EXPECT_EQ(fRepository.AddPayment("FA10001", QDate(2024, 6, 1), 100, ""), TChangeResult::Unchanged);
    EXPECT_EQ(fRepository.SetCustomerNote("1001", "x"), TChangeResult::Unchanged);
    fRepository.SetChangeKey(nullptr);
    EXPECT_TRUE(Scope.Replayed);
    EXPECT_EQ(Scope.Outcome, "OK;7");
    EXPECT_EQ(PaymentCount("FA10001"), Before);
    EXPECT_EQ(fRepository.FindCustomer("1001").Row->Note, "Bon payeur");
}

TEST_F(TServerTest, WithKeysOffTheServerIgnoresTheExtensionAsOneWithoutIt)
{
    TKeySettings Off;
    Off.Enabled = false;
    fDispatcher.SetKeys(Off);
    const std::string Dump = fRepository.Dump();
    EXPECT_FALSE(Compta("EXTENSIONS", "").Replies());
    const TDispatchResult Keyed = Compta("ADDPAIEMENT", Protocol::Keyed(Key('a'), "FA10001;01/06/2024;100,00;"));
    EXPECT_FALSE(Keyed.Replies());
    EXPECT_FALSE(Keyed.Problem.empty());
    EXPECT_EQ(fRepository.Dump(), Dump);
    // The documented protocol is unchanged.
    EXPECT_EQ(Compta("ADDPAIEMENT", "FA10001;01/06/2024;100,00;").Payload, "OK");
}

TEST_F(TServerTest, MalformedKeyIsIgnored)
{
    const std::string Dump = fRepository.Dump();
    for (const std::string& Payload : std::vector<std::string>{
             "CLE=abc;FA10001;01/06/2024;100,00;", "CLE=" + std::string(32, 'z') + ";FA10001;01/06/2024;100,00;"}) {
        const TDispatchResult Result = Compta("ADDPAIEMENT", Payload);
        EXPECT_FALSE(Result.Replies()) << Payload;
    }
    EXPECT_EQ(fRepository.Dump(), Dump);
}

} // namespace test_server_keys
