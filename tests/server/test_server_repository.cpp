// The repository on an in-memory database (and once on a file): totals, following,
// payments and notes.
#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <thread>

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include "ServerFixture.h"
#include "tests/support/TestUtils.h"

namespace test_server_repository {

using ServerFixture::TServerEngineTest;

INSTANTIATE_TEST_SUITE_P(Engines, TServerEngineTest, ::testing::Values(TSqlEngine::SQLite, TSqlEngine::PostgreSQL),
                         [](const ::testing::TestParamInfo<TSqlEngine>& Info) {
                             return Info.param == TSqlEngine::SQLite ? "SQLite" : "PostgreSQL";
                         });

TEST_P(TServerEngineTest, BalancesCoverFollowedInvoicesOnly)
{
    const std::vector<TCustomerBalance> Balances = fRepository.CustomerBalances().value();
    ASSERT_EQ(Balances.size(), 3u); // 3001 follows nothing
    EXPECT_EQ(Balances[0].Customer.Code, "1001");
    EXPECT_EQ(Balances[0].FollowedCount, 2);
    EXPECT_EQ(Balances[0].BalanceCents(), 15000000 - 2000050); // FA10005 is not followed
    EXPECT_EQ(Balances[1].Customer.Name, "PHARMACIE DE L'AMITIÉ");
    EXPECT_EQ(Balances[1].BalanceCents(), 0);
    EXPECT_EQ(Balances[2].BalanceCents(), -200000);
    EXPECT_FALSE(fRepository.CustomerBalance("3001").Row);
    EXPECT_FALSE(fRepository.CustomerBalance("9999").Row);
}

TEST_P(TServerEngineTest, PaymentIndexesAreNeverGivenTwice)
{
    int Index = 0;
    ASSERT_EQ(fRepository.AddPayment("FA10001", QDate(2024, 6, 1), 100, "a", &Index), TChangeResult::Applied);
    EXPECT_EQ(Index, 1);
    ASSERT_EQ(fRepository.AddPayment("FA10001", QDate(2024, 6, 2), 200, "b", &Index), TChangeResult::Applied);
    EXPECT_EQ(Index, 2);
    EXPECT_EQ(fRepository.DeletePayment("FA10001", 2), TChangeResult::Applied);
    EXPECT_EQ(fRepository.DeletePayment("FA10001", 2), TChangeResult::Unchanged);
    ASSERT_EQ(fRepository.AddPayment("FA10001", QDate(2024, 6, 3), 300, "c", &Index), TChangeResult::Applied);
    EXPECT_EQ(Index, 3);
    // Imported payments count too.
    ASSERT_EQ(fRepository.AddPayment("FA10003", QDate(2024, 6, 3), 1, "", &Index), TChangeResult::Applied);
    EXPECT_EQ(Index, 3);

    const std::vector<TPayment> Payments = fRepository.Payments("FA10001").value();
    ASSERT_EQ(Payments.size(), 2u);
    EXPECT_EQ(Payments[1].Index, 3);
    EXPECT_EQ(Payments[1].Date, QDate(2024, 6, 3));
    EXPECT_EQ(Payments[1].AmountCents, 300);
}

TEST_P(TServerEngineTest, RefusedChangesLeaveEverythingAsItWas)
{
    const std::string Before = fRepository.Dump();
    EXPECT_EQ(fRepository.AddPayment("FA10005", QDate(2024, 6, 1), 100, ""), TChangeResult::Refused); // not followed
    EXPECT_EQ(fRepository.AddPayment("FA99999", QDate(2024, 6, 1), 100, ""), TChangeResult::Refused);
    EXPECT_EQ(fRepository.FollowInvoice("FA99999"), TChangeResult::Refused);
    EXPECT_EQ(fRepository.SetCustomerNote("9999", "x"), TChangeResult::Refused);
    EXPECT_EQ(fRepository.FollowInvoice("FA10001"), TChangeResult::Unchanged);
    EXPECT_EQ(fRepository.UnfollowInvoice("FA10005"), TChangeResult::Unchanged);
    EXPECT_EQ(fRepository.Dump(), Before);
}

TEST_P(TServerEngineTest, PaymentsComeBackWhenAnInvoiceIsFollowedAgain)
{
    ASSERT_EQ(fRepository.UnfollowInvoice("FA10002"), TChangeResult::Applied);
    EXPECT_FALSE(fRepository.FindInvoice("FA10002").Row->Followed);
    EXPECT_EQ(fRepository.CustomerBalance("1001").Row->BalanceCents(), 10000000);
    ASSERT_EQ(fRepository.FollowInvoice("FA10002"), TChangeResult::Applied);
    const std::optional<TInvoiceStanding> Invoice = fRepository.FindInvoice("FA10002").Row;
    ASSERT_TRUE(Invoice);
    EXPECT_TRUE(Invoice->Followed);
    EXPECT_EQ(Invoice->PaidCents, 2000050);
    EXPECT_EQ(Invoice->CustomerName, "PHARMACIE DU CENTRE");
    EXPECT_EQ(Invoice->Status(), ServerFormat::TInvoiceStatus::Partial);
}

// A customer's followed invoices are read from totals the database keeps beside each
// invoice: after any mix of changes they equal what the payments and the followed list say.
TEST_P(TServerEngineTest, TheFollowedInvoicesOfACustomerFollowEveryChange)
{
    const auto ExpectAgrees = [this](const std::string& Customer, const std::vector<std::string>& Followed) {
        const std::vector<TInvoiceStanding> Rows = fRepository.FollowedInvoices(Customer).value();
        std::vector<std::string> Numbers;
        for (const TInvoiceStanding& Row : Rows) {
            Numbers.push_back(Row.Invoice.Number);
            const TInvoiceStanding Found = fRepository.FindInvoice(Row.Invoice.Number).Row.value();
            EXPECT_TRUE(Found.Followed) << Row.Invoice.Number;
            EXPECT_EQ(Row.PaidCents, Found.PaidCents) << Row.Invoice.Number;
            EXPECT_EQ(Row.Invoice.AmountCents, Found.Invoice.AmountCents) << Row.Invoice.Number;
            EXPECT_EQ(Row.Invoice.Date, Found.Invoice.Date) << Row.Invoice.Number;
            EXPECT_EQ(Row.Invoice.CustomerCode, Customer);
        }
        EXPECT_EQ(Numbers, Followed); // latest first
    };
    ExpectAgrees("1001", {"FA10001", "FA10002"});
    int Index = 0;
    ASSERT_EQ(fRepository.AddPayment("FA10002", QDate(2024, 6, 1), 150, "a", &Index), TChangeResult::Applied);
    ASSERT_EQ(fRepository.AddPayment("FA10002", QDate(2024, 6, 2), -40, "avoir", &Index), TChangeResult::Applied);
    ASSERT_EQ(fRepository.DeletePayment("FA10002", 1), TChangeResult::Applied);
    ASSERT_EQ(fRepository.FollowInvoice("FA10005"), TChangeResult::Applied);
    ExpectAgrees("1001", {"FA10001", "FA10005", "FA10002"});
    EXPECT_EQ(fRepository.FindInvoice("FA10002").Row->PaidCents, 110);
    ASSERT_EQ(fRepository.UnfollowInvoice("FA10001"), TChangeResult::Applied);
    ASSERT_EQ(fRepository.UnfollowInvoice("FA10002"), TChangeResult::Applied);
    ExpectAgrees("1001", {"FA10005"});
    // Followed again, an invoice shows the payments it kept.
    ASSERT_EQ(fRepository.FollowInvoice("FA10002"), TChangeResult::Applied);
    ExpectAgrees("1001", {"FA10005", "FA10002"});
    ExpectAgrees("3001", {});
    ExpectAgrees("9999", {});
}

// The customer table (GRILLECLIENTS) is summed from the totals kept beside each invoice:
// after any mix of changes it is what the payments and the followed list give when summed
// invoice by invoice.
TEST_P(TServerEngineTest, TheCustomerTableIsThePaymentsOfTheFollowedInvoicesSummed)
{
    // Code, followed count, invoiced and paid cents, from the followed list and the
    // payments themselves, invoice by invoice.
    const auto Reference = [this] {
        std::map<std::string, std::array<std::int64_t, 3>> Sums;
        for (const char* Number : {"FA10001", "FA10002", "FA10003", "FA10004", "FA10005", "FA10006"}) {
            const TInvoiceStanding Invoice = fRepository.FindInvoice(Number).Row.value();
            if (!Invoice.Followed)
                continue;
            std::array<std::int64_t, 3>& Sum = Sums[Invoice.Invoice.CustomerCode];
            Sum[0] += 1;
            Sum[1] += Invoice.Invoice.AmountCents;
            const std::vector<TPayment> Payments = fRepository.Payments(Number).value();
            for (const TPayment& Payment : Payments)
                Sum[2] += Payment.AmountCents;
        }
        std::string Rows;
        for (const auto& [Code, Sum] : Sums)
            Rows += Code + " " + std::to_string(Sum[0]) + " " + std::to_string(Sum[1]) + " " + std::to_string(Sum[2]) +
                    "\n";
        return Rows;
    };
    const auto Served = [this] {
        std::string Rows;
        const std::vector<TCustomerBalance> Balances = fRepository.CustomerBalances().value();
        for (const TCustomerBalance& B : Balances)
            Rows += B.Customer.Code + " " + std::to_string(B.FollowedCount) + " " + std::to_string(B.InvoicedCents) +
                    " " + std::to_string(B.PaidCents) + "\n";
        return Rows;
    };
    struct TStep {
        const char* Name;
        std::function<bool()> Change;
    };
    const TStep Steps[] = {
        {"as imported", [] { return true; }},
        {"payments added",
         [this] {
             return fRepository.AddPayment("FA10002", QDate(2024, 6, 1), 150, "a") == TChangeResult::Applied &&
                    fRepository.AddPayment("FA10004", QDate(2024, 6, 2), -40, "avoir") == TChangeResult::Applied;
         }},
        {"a payment deleted", [this] { return fRepository.DeletePayment("FA10003", 1) == TChangeResult::Applied; }},
        {"a payment moved to another invoice and changed",
         [this] {
             return fRepository.Database().ExecPlain("UPDATE Payments SET InvoiceNumber = 'FA10001', AmountCents = 777"
                                                     " WHERE InvoiceNumber = 'FA10004' AND AmountCents = -40");
         }},
        {"followed and no longer followed",
         [this] {
             return fRepository.FollowInvoice("FA10006") == TChangeResult::Applied &&
                    fRepository.UnfollowInvoice("FA10003") == TChangeResult::Applied &&
                    fRepository.FollowInvoice("FA10005") == TChangeResult::Applied;
         }},
    };
    for (const TStep& Step : Steps) {
        SCOPED_TRACE(Step.Name);
        ASSERT_TRUE(Step.Change());
        EXPECT_EQ(Served(), Reference());
    }
}

TEST_P(TServerEngineTest, NotesKeepTheirExactBytes)
{
    using namespace std::string_literals;
    const std::string Note = "relance; \xff\xfe bytes\0after NUL"s;
    ASSERT_EQ(Note.size(), 27u);
    ASSERT_EQ(fRepository.SetCustomerNote("1002", Note), TChangeResult::Applied);
    EXPECT_EQ(fRepository.FindCustomer("1002").Row->Note, Note);
    ASSERT_EQ(fRepository.SetCustomerNote("1002", ""), TChangeResult::Applied);
    EXPECT_EQ(fRepository.FindCustomer("1002").Row->Note, "");
}

TEST(ServerRepositoryFile, ChangesPersistInAWalDatabase)
{
    const QString Path = QString::fromStdString((TestUtils::WorkDir() / "base.sqlite").string());
    std::string Dump;
    {
        TServerRepository Repository;
        ASSERT_TRUE(Repository.Open(Path));
        EXPECT_TRUE(Repository.IsEmpty());
        ASSERT_TRUE(Repository.Import(ServerFixture::Data()));
        ASSERT_EQ(Repository.AddPayment("FA10001", QDate(2024, 6, 1), 4200, "x"), TChangeResult::Applied);
        EXPECT_TRUE(QFileInfo::exists(Path + QStringLiteral("-wal")));
        Dump = Repository.Dump();
    }
    TServerRepository Reopened;
    ASSERT_TRUE(Reopened.Open(Path));
    EXPECT_FALSE(Reopened.IsEmpty());
    EXPECT_EQ(Reopened.Dump(), Dump);
}

TEST(ServerRepositoryFile, AFileOfTheSingleVersionSchemaOpensAndIsMigrated)
{
    const QString Path = QString::fromStdString((TestUtils::WorkDir() / "old.sqlite").string());
    {
        // As servers that kept one schema version in user_version left it.
        QSqlDatabase Db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("old"));
        Db.setDatabaseName(Path);
        ASSERT_TRUE(Db.open());
        QSqlQuery Query(Db);
        for (const std::string& Statement : ServerSql::Migrations(TSqlEngine::SQLite).front().Statements)
            ASSERT_TRUE(Query.exec(QString::fromStdString(Statement))) << Statement;
        ASSERT_TRUE(Query.exec(QStringLiteral("PRAGMA user_version = 1")));
        ASSERT_TRUE(Query.exec(QStringLiteral("INSERT INTO Customers (Code, Name, City, Country) VALUES ('1001', "
                                              "'PHARMACIE DU CENTRE', 'DOUALA', 'CAMEROUN')")));
        for (const char* Statement :
             {"INSERT INTO Invoices (Number, InvoiceDate, CustomerCode, AmountCents) VALUES"
              " ('FA10001', '2024-05-20', '1001', 10000), ('FA10002', '2024-05-21', '1001', 20000)",
              "INSERT INTO FollowedInvoices (Number) VALUES ('FA10002')",
              "INSERT INTO Payments (InvoiceNumber, PaymentIndex, PaymentDate, AmountCents, Note) VALUES"
              " ('FA10002', 1, '2024-06-01', 700, x''), ('FA10002', 2, '2024-06-02', 50, x''),"
              " ('FA10001', 1, '2024-06-01', 9, x'')"})
            ASSERT_TRUE(Query.exec(QString::fromUtf8(Statement))) << Statement;
        Query.finish();
        Db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("old"));

    TServerRepository Repository;
    ASSERT_TRUE(Repository.Open(Path));
    EXPECT_EQ(Repository.AppliedMigrations(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    ASSERT_TRUE(Repository.FindCustomer("1001").Row);
    EXPECT_EQ(Repository.FindCustomer("1001").Row->Name, "PHARMACIE DU CENTRE");
    // Invoices followed and paid before the migration read as they were.
    const std::vector<TInvoiceStanding> Followed = Repository.FollowedInvoices("1001").value();
    ASSERT_EQ(Followed.size(), 1u);
    EXPECT_EQ(Followed[0].Invoice.Number, "FA10002");
    EXPECT_EQ(Followed[0].PaidCents, 750);
    ASSERT_EQ(Repository.SetCustomerNote("1001", "migrée"), TChangeResult::Applied);
    Repository.Close();

    // Opened again: nothing left to apply. A version this server does not know refuses.
    ASSERT_TRUE(Repository.Open(Path));
    EXPECT_EQ(Repository.AppliedMigrations(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(Repository.FindCustomer("1001").Row->Note, "migrée");
    Repository.Close();
    {
        QSqlDatabase Db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("newer"));
        Db.setDatabaseName(Path);
        ASSERT_TRUE(Db.open());
        QSqlQuery Query(Db);
        ASSERT_TRUE(Query.exec(QStringLiteral("INSERT INTO SchemaMigrations VALUES (99, 'later')")));
        Query.finish();
        Db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("newer"));
    EXPECT_FALSE(Repository.Open(Path));
}

// Two connections on one file, as two servers on one SQLite database: every payment each
// records under contention is committed, none failed for want of the write lock.
// Keys stored before they were compared without regard to case: one of each spelling is
// kept, in lower case, so that a key sent again in either case finds it.
TEST(ServerRepositoryFile, KeysStoredInSeveralCasesAreKeptOnceInLowerCase)
{
    const QString Path = QString::fromStdString((TestUtils::WorkDir() / "keys.sqlite").string());
    QFile::remove(Path);
    const std::string A(32, 'a'), UpperA(32, 'A'), UpperB(32, 'B');
    {
        QSqlDatabase Db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("keys5"));
        Db.setDatabaseName(Path);
        ASSERT_TRUE(Db.open());
        QSqlQuery Query(Db);
        for (const std::string& Statement : ServerSql::MigrationPrologue(TSqlEngine::SQLite))
            ASSERT_TRUE(Query.exec(QString::fromStdString(Statement))) << Statement;
        for (const TSqlMigration& Migration : ServerSql::Migrations(TSqlEngine::SQLite)) {
            if (Migration.Version > 5)
                break;
            for (const std::string& Statement : Migration.Statements)
                ASSERT_TRUE(Query.exec(QString::fromStdString(Statement))) << Statement;
            ASSERT_TRUE(Query.exec(
                QStringLiteral("INSERT INTO SchemaMigrations VALUES (%1, 'before')").arg(Migration.Version)));
        }
        ASSERT_TRUE(Query.exec(QString::fromStdString("INSERT INTO ChangeKeys (ChangeKey, Outcome, RecordedAt) VALUES "
                                                      "('" +
                                                      A + "', 'OK;1', 1), ('" + UpperA + "', 'OK;2', 2), ('" + UpperB +
                                                      "', 'OK;3', 3)")));
        Query.finish();
        Db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("keys5"));
    TServerRepository Repository;
    ASSERT_TRUE(Repository.Open(Path));
    const TLookup<std::string> FoundA = Repository.FindChangeKey(A);
    ASSERT_TRUE(FoundA.Row);
    EXPECT_TRUE(*FoundA.Row == "OK;1" || *FoundA.Row == "OK;2") << *FoundA.Row;
    EXPECT_FALSE(Repository.FindChangeKey(UpperA).Row);
    ASSERT_TRUE(Repository.FindChangeKey(std::string(32, 'b')).Row);
    EXPECT_EQ(*Repository.FindChangeKey(std::string(32, 'b')).Row, "OK;3");
}

TEST(ServerRepositoryFile, TwoConnectionsOnOneFileCommitEveryChange)
{
    const QString Path = QString::fromStdString((TestUtils::WorkDir() / "shared.sqlite").string());
    {
        TServerRepository First;
        ASSERT_TRUE(First.Open(Path));
        ASSERT_TRUE(First.Import(ServerFixture::Data()));
    }
    constexpr int PerConnection = 150;
    std::atomic<int> Applied{0};
    std::atomic<int> Ready{0};
    const auto Record = [&](const char* Note) {
        TServerRepository Repository;
        if (!Repository.Open(Path))
            return;
        ++Ready;
        while (Ready < 2)
            std::this_thread::yield();
        for (int I = 0; I < PerConnection; ++I)
            if (Repository.AddPayment("FA10001", QDate(2024, 6, 1), 1, Note) == TChangeResult::Applied)
                ++Applied;
    };
    std::thread A(Record, "a");
    std::thread B(Record, "b");
    A.join();
    B.join();
    EXPECT_EQ(Applied.load(), 2 * PerConnection);
    TServerRepository Check;
    ASSERT_TRUE(Check.Open(Path));
    EXPECT_EQ(Check.Payments("FA10001").value().size(), std::size_t(2 * PerConnection));
}

} // namespace test_server_repository
