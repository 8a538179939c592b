// The customer table kept between requests: equal to a fresh read after every kind of
// change, read again when another server changed the database, and read off the sockets'
// thread so that other clients are answered meanwhile.
#include <atomic>
#include <condition_variable>
#include <mutex>

#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include "LoopbackClient.h"
#include "ServerFixture.h"
#include "server/LCustomerTable_Unit.h"
#include "server/LServerUdp_Unit.h"
#include "tests/support/Wait.h"

namespace test_server_table {

namespace {

// On a database that a second connection can share: a SQLite file, or the test's own
// PostgreSQL database.
class TCustomerTableTest : public ServerFixture::TServerEngineTest {
protected:
    void SetUp() override
    {
        TServerEngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (Engine() == TSqlEngine::SQLite) {
            fRepository.Close();
            fTarget = fDir.filePath(QStringLiteral("ledger.sqlite"));
            ASSERT_TRUE(fRepository.Open(fTarget));
            ASSERT_TRUE(fRepository.Import(ServerFixture::Data()));
        } else {
            QUrl Url(TPgTestDatabase::BaseUrl());
            Url.setPath(QLatin1Char('/') + fDatabase.Name());
            fTarget = Url.toString();
        }
    }

    // The table as a dispatcher that keeps nothing reads it.
    std::string Fresh()
    {
        TRequestDispatcher Other(fRepository);
        return Other.Handle(TServerSide::Compta, "GRILLECLIENTS", "").Payload;
    }

    QTemporaryDir fDir;
    QString fTarget;
};

INSTANTIATE_TEST_SUITE_P(Engines, TCustomerTableTest, ::testing::Values(TSqlEngine::SQLite, TSqlEngine::PostgreSQL),
                         [](const auto& Info) { return Info.param == TSqlEngine::SQLite ? "SQLite" : "PostgreSQL"; });

} // namespace

TEST_P(TCustomerTableTest, KeptTableFollowsEveryChangeOfThisServerWithoutReadingItAgain)
{
    const std::string First = Compta("GRILLECLIENTS", "").Payload;
    ASSERT_EQ(First, Fresh());
    const struct {
        const char* Id;
        const char* Payload;
    } Changes[] = {
        {"ADDPAIEMENT", "FA10001;14/06/2024;100000;Chèque"},                              // 1001's balance
        {"SUPPRPAIEMENT", "FA10003;1"},                                                   // 1002's
        {"ADDFACTURE", "FA10006;02/05/2024;3001;PHARMACIE BASTOS;8000,00"},               // 3001 joins the table
        {"SUPPRFACTURE", "FA10004"},                                                      // 2001 leaves it
        {"SETNOTECLIENT", "1002;rappeler"},                                               // nothing shown changes
        {"ADDPAIEMENT", "CLE=0123456789abcdef0123456789abcdef;FA10002;14/06/2024;0,50;"}, // keyed
        {"ADDPAIEMENT", "CLE=0123456789abcdef0123456789abcdef;FA10002;14/06/2024;0,50;"}, // again: once
    };
    std::string Before = First;
    for (std::size_t I = 0; I < std::size(Changes); ++I) {
        const auto& Change = Changes[I];
        SCOPED_TRACE(std::string(Change.Id) + " " + Change.Payload);
        const TDispatchResult Result = Compta(Change.Id, Change.Payload);
        ASSERT_TRUE(Result.Replies()) << Result.Problem;
        const std::string Kept = Compta("GRILLECLIENTS", "").Payload;
        EXPECT_EQ(Kept, Fresh());
        if (std::string_view(Change.Id) != "SETNOTECLIENT" && I + 1 != std::size(Changes)) {
            EXPECT_NE(Kept, Before); // the change shows
        }
        Before = Kept;
    }
    EXPECT_NE(Before.find("3001;PHARMACIE BASTOS;8000,00"), std::string::npos);
    EXPECT_EQ(Before.find("2001;"), std::string::npos);
    EXPECT_EQ(fDispatcher.TableReads(), 1u);
}

TEST_P(TCustomerTableTest, AChangeMadeByAnotherServerOnTheDatabaseMakesItReadAgain)
{
    ASSERT_EQ(Compta("GRILLECLIENTS", "").Payload, Fresh());
    {
        // Another server on the same database.
        TServerRepository Other;
        ASSERT_TRUE(Other.Open(fTarget));
        ASSERT_EQ(Other.AddPayment("FA10001", QDate(2024, 6, 14), 100000, "autre serveur"), TChangeResult::Applied);
    }
    EXPECT_EQ(Compta("GRILLECLIENTS", "").Payload, Fresh());
    EXPECT_EQ(fDispatcher.TableReads(), 2u);

    // Another server's change, then one of this server: the count skips one, so that this
    // server's own update cannot stand for both.
    {
        TServerRepository Other;
        ASSERT_TRUE(Other.Open(fTarget));
        ASSERT_EQ(Other.DeletePayment("FA10003", 2), TChangeResult::Applied);
    }
    ASSERT_EQ(Compta("ADDPAIEMENT", "FA10001;14/06/2024;1;").Payload, "OK");
    EXPECT_EQ(Compta("GRILLECLIENTS", "").Payload, Fresh());
    EXPECT_EQ(fDispatcher.TableReads(), 3u);
}

namespace {

// The UDP side in this process, its table read by a worker that the test holds until it
// lets it go.
class TTableOffTheLoopTest : public TCustomerTableTest {
protected:
    void SetUp() override
    {
        TCustomerTableTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        auto Builder = std::make_unique<TBackgroundTableBuilder>(fTarget, QString(), TDatabaseSettings());
        Builder->SetBeforeBuild([this] {
            std::unique_lock<std::mutex> Lock(fMutex);
            ++fBuildsStarted;
            fReleased.wait_for(Lock, std::chrono::seconds(10), [this] { return fRelease; });
        });
        fDispatcher.SetTableBuilder(std::move(Builder));
        fServer = std::make_unique<TServerUdp>(fDispatcher);
        ASSERT_TRUE(fServer->Listen(TServerSide::Compta, QHostAddress(QHostAddress::LocalHost), 0));
        fPort = fServer->Port(TServerSide::Compta);
    }
    void TearDown() override
    {
        Release();
        fServer.reset();
        fDispatcher.SetTableBuilder(nullptr);
        TCustomerTableTest::TearDown();
    }
    void Release()
    {
        {
            std::lock_guard<std::mutex> Lock(fMutex);
            fRelease = true;
        }
        fReleased.notify_all();
    }
    int BuildsStarted()
    {
        std::lock_guard<std::mutex> Lock(fMutex);
        return fBuildsStarted;
    }

    std::mutex fMutex;
    std::condition_variable fReleased;
    bool fRelease = false;
    int fBuildsStarted = 0;
    std::unique_ptr<TServerUdp> fServer;
    quint16 fPort = 0;
};

INSTANTIATE_TEST_SUITE_P(Engines, TTableOffTheLoopTest, ::testing::Values(TSqlEngine::SQLite, TSqlEngine::PostgreSQL),
                         [](const auto& Info) { return Info.param == TSqlEngine::SQLite ? "SQLite" : "PostgreSQL"; });

} // namespace

TEST_P(TTableOffTheLoopTest, OtherClientsAreAnsweredWhileTheTableIsRead)
{
    TLoopbackClient A, B, C;
    A.Send(fPort, "GRILLECLIENTS", "");
    ASSERT_TRUE(TestUtils::WaitFor([&] { return BuildsStarted() == 1; }, 10000));
    // The read is held: others are served, and a change made meanwhile is in the table.
    EXPECT_EQ(B.Request(fPort, "GRILLEFACTURES", "1002"), "1002;FA10003;01/04/2024;30000,00;paye");
    EXPECT_EQ(B.Request(fPort, "ADDPAIEMENT", "FA10001;14/06/2024;100000;"), "OK");
    C.Send(fPort, "GRILLECLIENTS", ""); // waits for the same read
    EXPECT_FALSE(A.Receive(50));
    Release();
    const std::optional<TReassemblyResult> ToA = A.Receive();
    const std::optional<TReassemblyResult> ToC = C.Receive();
    ASSERT_TRUE(ToA && ToC);
    EXPECT_EQ(ToA->Id, "GRILLECLIENTS");
    EXPECT_EQ(ToA->Payload, Fresh());
    EXPECT_EQ(ToC->Payload, ToA->Payload);
    EXPECT_NE(ToA->Payload.find("1001;PHARMACIE DU CENTRE;29999,50"), std::string::npos);
    // Kept from then on, and still following this server's changes.
    EXPECT_EQ(B.Request(fPort, "SUPPRPAIEMENT", "FA10001;1"), "OK");
    EXPECT_EQ(A.Request(fPort, "GRILLECLIENTS", ""), Fresh());
    EXPECT_EQ(BuildsStarted(), 1);
}

} // namespace test_server_table
