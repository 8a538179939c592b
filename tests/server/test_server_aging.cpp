// The aging extension on both engines: ANTERIORITE gives what each customer still owes by
// days past the due date (the statements' rule, each invoice's own terms), EXTENSIONS names
// it only while it is on, and a server with it off ignores the read.
#include <optional>

#include <gtest/gtest.h>

#include "ServerFixture.h"
#include "server/LRequestDispatcher_Unit.h"
#include "server/LServerOptions_Unit.h"
#include "server/LServerRepository_Unit.h"

namespace test_server_aging {

using ServerFixture::TServerEngineTest;
using ServerFixture::TServerTest;

class TAgingTest : public TServerEngineTest {
protected:
    void SetUp() override
    {
        TServerEngineTest::SetUp();
        fDispatcher.SetAging(true);
    }
};

INSTANTIATE_TEST_SUITE_P(Engines, TAgingTest, ::testing::Values(TSqlEngine::SQLite, TSqlEngine::PostgreSQL),
                         [](const auto& Info) { return Info.param == TSqlEngine::SQLite ? "SQLite" : "PostgreSQL"; });

TEST_P(TAgingTest, EachCustomerOwingSomethingGetsItsBuckets)
{
    // 1001: FA10001 not yet due (100 000,00); FA10002 due 02/03, 105 days late, 50 000,00 less
    // 20 000,50 paid. 1002 has paid everything and 2001 more than everything: no record.
    const TDispatchResult Result = Compta("ANTERIORITE", "");
    ASSERT_TRUE(Result.Replies()) << Result.Problem;
    EXPECT_EQ(Result.Payload, "1001;100000,00;0,00;0,00;0,00;29999,50");
    EXPECT_FALSE(Result.Changed);
}

TEST_P(TAgingTest, BucketBoundariesFollowEachInvoicesOwnTerms)
{
    // Customer 4001, invoices of 30 days' terms due so many days before today (15/06/2024),
    // each of its own amount in cents so that every bucket's sum names its invoices.
    const QDate Today = ServerFixture::Today();
    TDataSet More;
    More.Customers = {{"4001", "PHARMACIE DES BORNES", "KRIBI", "CAMEROUN", ""}};
    struct TCase {
        int DaysLate;
        std::int64_t Cents;
        int Terms;
    };
    const TCase Cases[] = {
        {-5, 1, 30},   // not yet due
        {0, 2, 30},    // due today: not yet late
        {1, 4, 30},    // 1 to 30
        {30, 8, 30},   // 1 to 30
        {31, 16, 30},  // 31 to 60
        {60, 32, 30},  // 31 to 60
        {61, 64, 30},  // 61 to 90
        {90, 128, 30}, // 61 to 90
        {91, 256, 30}, // over 90
        {10, 512, 60}, // dated 70 days ago, due after 60 days: 10 days late
    };
    int Number = 20001;
    for (const TCase& Case : Cases) {
        const std::string Invoice = "FA" + std::to_string(Number++);
        More.Invoices.push_back({Invoice, Today.addDays(-Case.DaysLate - Case.Terms), "4001", Case.Cents, Case.Terms});
        More.Followed.push_back(Invoice);
    }
    // Partly paid, 200 days late: what remains counts (1 024 of 3 000).
    More.Invoices.push_back({"FA20100", Today.addDays(-230), "4001", 3000, 30});
    More.Followed.push_back("FA20100");
    More.Payments.push_back({"FA20100", 1, Today.addDays(-100), 1976, ""});
    // Fully paid, and not followed: nothing.
    More.Invoices.push_back({"FA20101", Today.addDays(-230), "4001", 5000, 30});
    More.Followed.push_back("FA20101");
    More.Payments.push_back({"FA20101", 1, Today.addDays(-100), 5000, ""});
    More.Invoices.push_back({"FA20102", Today.addDays(-230), "4001", 7000, 30});
    ASSERT_TRUE(fRepository.Import(More));

    const TDispatchResult Result = Compta("ANTERIORITE", "");
    ASSERT_TRUE(Result.Replies()) << Result.Problem;
    // 1 + 2; 4 + 8 + 512; 16 + 32; 64 + 128; 256 + 1 024.
    EXPECT_EQ(Result.Payload, "1001;100000,00;0,00;0,00;0,00;29999,50;4001;0,03;5,24;0,48;1,92;12,80");
}

TEST_P(TAgingTest, MalformedOrMisdirectedReadIsIgnored)
{
    EXPECT_FALSE(Compta("ANTERIORITE", "1001").Replies());
    EXPECT_FALSE(fDispatcher.Handle(TServerSide::Gestion, "ANTERIORITE", "").Replies());
}

// Which extensions EXTENSIONS names, and whether ANTERIORITE is served, for each setting.
TEST_F(TServerTest, ExtensionsNameOnlyWhatIsOn)
{
    struct TCase {
        bool Keys;
        bool Aging;
        std::optional<std::string> Answer; // nullopt: no reply
    };
    const TCase Cases[] = {
        {true, true, "CLES;RETENTION=30;ANTERIORITE"},
        {true, false, "CLES;RETENTION=30"},
        {false, true, "ANTERIORITE"},
        {false, false, std::nullopt},
    };
    for (const TCase& Case : Cases) {
        TKeySettings Keys;
        Keys.Enabled = Case.Keys;
        fDispatcher.SetKeys(Keys);
        fDispatcher.SetAging(Case.Aging);
        const TDispatchResult Extensions = Compta("EXTENSIONS", "");
        EXPECT_EQ(Extensions.Replies() ? std::optional<std::string>(Extensions.Payload) : std::nullopt, Case.Answer)
            << Case.Keys << Case.Aging;
        const TDispatchResult Read = Compta("ANTERIORITE", "");
        EXPECT_EQ(Read.Replies(), Case.Aging) << Case.Keys << Case.Aging;
        if (!Case.Aging) {
            EXPECT_FALSE(Read.Problem.empty());
        }
    }
}

TEST(ServerOptions, AgingIsSpokenUnlessTurnedOff)
{
    for (const bool Off : {false, true}) {
        TServerOptions Options;
        QString Error;
        bool Help = false;
        QStringList Arguments{QStringLiteral("corvane-server")};
        if (Off)
            Arguments << QStringLiteral("--no-aging");
        ASSERT_TRUE(ParseServerOptions(Arguments, &Options, &Error, &Help)) << Error.toStdString();
        EXPECT_EQ(Options.Aging, !Off);
        EXPECT_TRUE(Options.ChangeKeys);
    }
}

} // namespace test_server_aging
