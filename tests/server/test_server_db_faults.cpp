// The server on PostgreSQL when the database fails under it: a backend ended, the database
// away for a while, a backend stopped. It comes back by itself, logs the outage once, gives
// up past its limit so that its supervisor restarts it, and every payment it acknowledged
// is stored exactly once.
#include <chrono>
#include <csignal>
#include <map>
#include <thread>
#include <vector>

#include <QUrl>

#include <gtest/gtest.h>

#include "PgTestDatabase.h"
#include "RawSocket.h"
#include "ServerProcess.h"
#include "TcpProxy.h"
#include "server/LServerFormat_Unit.h"
#include "tests/support/TestUtils.h"

namespace test_server_db_faults {

namespace {

using Clock = std::chrono::steady_clock;

class TDatabaseFaultTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (TPgTestDatabase::BaseUrl().isEmpty())
            GTEST_SKIP() << TPgTestDatabase::Missing;
        std::string Error;
        fUrl = fDatabase.Create(&Error);
        ASSERT_FALSE(fUrl.isEmpty()) << Error;
        fLog = QString::fromStdString((TestUtils::WorkDir() / "server.log").string());
    }
    void TearDown() override
    {
        if (fServer.fProcess.state() != QProcess::NotRunning) {
            fServer.fProcess.kill();
            fServer.fProcess.waitForFinished(10000);
        }
    }

    // Starts the server on Url (the test database, or the same through a relay) and picks
    // a followed invoice.
    void Start(const QString& Url, const QStringList& Extra)
    {
        ASSERT_TRUE(fServer.Start(Url, QStringList{QStringLiteral("--log-file"), fLog} + Extra));
        const std::string Customers = fClient.Request(fServer.Compta, "GRILLECLIENTS", "");
        ASSERT_GT(Customers.size(), 4u) << Customers;
        const std::string Invoices = fClient.Request(fServer.Compta, "GRILLEFACTURES", Customers.substr(0, 4));
        ASSERT_GT(Invoices.size(), 12u) << Invoices;
        fInvoice = Invoices.substr(5, 7);
    }

    // Records a payment whose note is Note; true when acknowledged.
    bool Pay(const std::string& Note)
    {
        const bool Ok = fClient.Request(fServer.Compta, "ADDPAIEMENT", fInvoice + ";15/06/2024;1,00;" + Note) == "OK";
        fSent[Note] = Ok;
        return Ok;
    }

    // Every acknowledged payment is there once; one not acknowledged at most once.
    void CheckPayments()
    {
        fClient.SetTimeout(5000);
        const std::string Table = fClient.Request(fServer.Compta, "GRILLEPAIEMENTS", fInvoice);
        ASSERT_NE(Table, "(no reply)");
        const std::vector<std::string_view> Fields = ServerFormat::SplitFields(Table);
        std::map<std::string, int> Stored;
        for (std::size_t I = 0; I + 4 < Fields.size(); I += 5)
            ++Stored[std::string(Fields[I + 4])];
        for (const auto& [Note, Acknowledged] : fSent) {
            if (Acknowledged)
                EXPECT_EQ(Stored[Note], 1) << Note;
            else
                EXPECT_LE(Stored[Note], 1) << Note;
        }
    }

    std::string Log() const { return TestUtils::ReadFile(fLog.toStdString()); }

    static int Count(const std::string& Text, const std::string& Part)
    {
        int N = 0;
        for (std::size_t At = Text.find(Part); At != std::string::npos; At = Text.find(Part, At + 1))
            ++N;
        return N;
    }

    // The server's backends, as "pid,pid,...".
    std::string BackendPids()
    {
        std::string Error, Pids;
        TPgTestDatabase::Admin(QStringLiteral("SELECT string_agg(pid::text, ',') FROM pg_stat_activity WHERE datname "
                                              "= '") +
                                   fDatabase.Name() + QStringLiteral("' AND application_name = 'corvane-server'"),
                               &Error, &Pids);
        return Pids;
    }

    std::string BackendPid()
    {
        std::string Error, Pid;
        TPgTestDatabase::Admin(QStringLiteral("SELECT pid FROM pg_stat_activity WHERE datname = '") + fDatabase.Name() +
                                   QStringLiteral("' AND application_name = 'corvane-server'"),
                               &Error, &Pid);
        return Pid;
    }

    TPgTestDatabase fDatabase;
    QString fUrl;
    QString fLog;
    TServerProcess fServer;
    TRawSocket fClient{3000};
    std::string fInvoice;
    std::map<std::string, bool> fSent;
};

} // namespace

// pg_terminate_backend: the next change finds the connection gone, opens a new one and is
// applied there, acknowledged once.
TEST_F(TDatabaseFaultTest, AnEndedBackendIsReplacedAndTheChangeAppliedOnce)
{
    Start(fUrl, {});
    ASSERT_TRUE(Pay("avant"));
    const std::string Pid = BackendPid();
    ASSERT_FALSE(Pid.empty());
    std::string Error;
    ASSERT_TRUE(TPgTestDatabase::Admin(
        QStringLiteral("SELECT pg_terminate_backend(") + QString::fromStdString(Pid) + QStringLiteral(")"), &Error))
        << Error;
    EXPECT_TRUE(Pay("apres"));
    EXPECT_NE(BackendPid(), Pid);
    CheckPayments();
    EXPECT_EQ(Count(Log(), "base de données injoignable"), 1) << Log();
    EXPECT_EQ(Count(Log(), "base de données de nouveau joignable"), 1) << Log();
}

// The database away for a while (as during a restart): no answers meanwhile and one log
// line, answers again once it is back; away for good, the server exits with an error past
// its limit.
TEST_F(TDatabaseFaultTest, TheDatabaseAwayIsLoggedOnceServedAgainAndAtLastGivenUp)
{
    TTcpProxy Proxy(quint16(QUrl(fUrl).port()));
    QUrl Relayed(fUrl);
    Relayed.setPort(Proxy.Port());
    Start(Relayed.toString(), {QStringLiteral("--db-outage-limit"), QStringLiteral("3")});
    ASSERT_TRUE(Pay("avant"));

    Proxy.SetAway(true);
    fClient.SetTimeout(300);
    int During = 0;
    for (int I = 0; I < 4; ++I)
        During += Pay("pendant-" + std::to_string(I)) ? 1 : 0;
    EXPECT_EQ(During, 0);
    Proxy.SetAway(false);
    // Back within its pauses (at most MaxBackoffMs), each try a payment of its own.
    bool Back = false;
    const auto Deadline = Clock::now() + std::chrono::seconds(10);
    for (int I = 0; !Back && Clock::now() < Deadline; ++I)
        Back = Pay("apres-" + std::to_string(I));
    EXPECT_TRUE(Back);
    CheckPayments();
    const std::string Text = Log();
    EXPECT_EQ(Count(Text, "base de données injoignable"), 1) << Text;
    EXPECT_EQ(Count(Text, "base de données de nouveau joignable"), 1) << Text;

    Proxy.SetAway(true);
    fClient.SetTimeout(300);
    // A read finds the connection gone.
    EXPECT_EQ(fClient.Request(fServer.Compta, "GRILLEPAIEMENTS", fInvoice), "(no reply)");
    ASSERT_TRUE(fServer.fProcess.waitForFinished(10000));
    EXPECT_EQ(fServer.fProcess.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(fServer.fProcess.exitCode(), 0);
    EXPECT_NE(Log().find("arrêt du serveur"), std::string::npos) << Log();
}

// A backend stopped (SIGSTOP) holds a change no longer than the statement bound: the
// connection is cut, a new one made, and the change applied there while the old backend is
// still stopped.
TEST_F(TDatabaseFaultTest, AStoppedBackendHoldsAChangeNoLongerThanTheBound)
{
    Start(fUrl, {QStringLiteral("--db-statement-timeout"), QStringLiteral("1000")});
    ASSERT_TRUE(Pay("avant"));
    const std::string Pid = BackendPid();
    ASSERT_FALSE(Pid.empty());
    if (::kill(std::stoi(Pid), SIGSTOP) != 0)
        GTEST_SKIP() << "cannot stop the backend (the database runs as another user)";
    struct TResume {
        int Pid;
        ~TResume() { ::kill(Pid, SIGCONT); }
    } Resume{std::stoi(Pid)};
    fClient.SetTimeout(6000);
    const auto Start = Clock::now();
    EXPECT_TRUE(Pay("pendant"));
    const double Seconds = std::chrono::duration<double>(Clock::now() - Start).count();
    EXPECT_LT(Seconds, 4.5);
    ::kill(std::stoi(Pid), SIGCONT);
    CheckPayments();
}

// The first request after each kind of fault, whatever it is, meets the lost connection at
// its first statement: a read is answered from a new connection, a change is applied there
// once, and the server stays up with one line for the outage and one for its end.
enum class TFault {
    Ended,   // pg_terminate_backend
    Restart, // every connection closed, the database away a moment, then back
    Stopped, // the backend stopped: cut by the statement bound
};
enum class TFirst {
    Read,
    KeyedChange,
    PlainChange,
};
struct TFaultCase {
    TFault Fault;
    TFirst First;
};

class TFirstRequestAfterFaultTest : public TDatabaseFaultTest, public ::testing::WithParamInterface<TFaultCase> {
protected:
    std::string KeyedPay(const std::string& Key, const std::string& Note)
    {
        return fClient.Request(fServer.Compta, "ADDPAIEMENT",
                               "CLE=" + Key + ";" + fInvoice + ";15/06/2024;1,00;" + Note);
    }
};

TEST_P(TFirstRequestAfterFaultTest, IsServedOnANewConnection)
{
    const TFaultCase Case = GetParam();
    TTcpProxy Proxy(quint16(QUrl(fUrl).port()));
    QUrl Relayed(fUrl);
    Relayed.setPort(Proxy.Port());
    Start(Relayed.toString(), {QStringLiteral("--db-statement-timeout"), QStringLiteral("1000")});
    // A keyed change first: the keys' hourly pruning is done, so that the keyed change after
    // the fault begins with its key's read.
    ASSERT_EQ(KeyedPay(std::string(32, 'a'), "avant"), "CLE=" + std::string(32, 'a') + ";OK;1");
    fSent["avant"] = true;
    const std::string Customer = fClient.Request(fServer.Compta, "GRILLECLIENTS", "").substr(0, 4);
    const std::string Invoices = fClient.Request(fServer.Compta, "GRILLEFACTURES", Customer);
    ASSERT_NE(Invoices, "(no reply)");
    const std::string Pids = BackendPids();
    ASSERT_FALSE(Pids.empty());

    std::vector<int> Stopped;
    struct TResume {
        std::vector<int>* Pids;
        ~TResume()
        {
            for (int Pid : *Pids)
                ::kill(Pid, SIGCONT);
        }
    } Resume{&Stopped};
    std::string Error;
    switch (Case.Fault) {
    case TFault::Ended:
        ASSERT_TRUE(TPgTestDatabase::Admin(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                                          "WHERE datname = '") +
                                               fDatabase.Name() +
                                               QStringLiteral("' AND application_name = 'corvane-server'"),
                                           &Error))
            << Error;
        break;
    case TFault::Restart:
        Proxy.SetAway(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        Proxy.SetAway(false);
        break;
    case TFault::Stopped:
        for (const QString& Pid : QString::fromStdString(Pids).split(QLatin1Char(','))) {
            if (::kill(Pid.toInt(), SIGSTOP) != 0)
                GTEST_SKIP() << "cannot stop the backend (the database runs as another user)";
            Stopped.push_back(Pid.toInt());
        }
        break;
    }

    fClient.SetTimeout(6000);
    switch (Case.First) {
    case TFirst::Read: EXPECT_EQ(fClient.Request(fServer.Compta, "GRILLEFACTURES", Customer), Invoices) << Log(); break;
    case TFirst::KeyedChange: {
        const std::string Key(32, 'b');
        const std::string First = KeyedPay(Key, "apres");
        EXPECT_EQ(First, "CLE=" + Key + ";OK;2");
        fSent["apres"] = First != "(no reply)";
        // Sent again, it is answered with its first outcome and not applied twice.
        EXPECT_EQ(KeyedPay(Key, "apres"), First);
        break;
    }
    case TFirst::PlainChange: EXPECT_TRUE(Pay("apres")); break;
    }
    for (int Pid : Stopped)
        ::kill(Pid, SIGCONT);
    ASSERT_FALSE(fServer.fProcess.waitForFinished(200)) << "the server ended\n" << Log();
    EXPECT_NE(BackendPids(), Pids);
    CheckPayments();
    const std::string Text = Log();
    EXPECT_EQ(Count(Text, "base de données injoignable"), 1) << Text;
    EXPECT_EQ(Count(Text, "base de données de nouveau joignable"), 1) << Text;
}

std::string CaseName(const ::testing::TestParamInfo<TFaultCase>& Info)
{
    static const char* const Faults[] = {"Ended", "Restart", "Stopped"};
    static const char* const Firsts[] = {"Read", "KeyedChange", "PlainChange"};
    return std::string(Faults[int(Info.param.Fault)]) + Firsts[int(Info.param.First)];
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TFirstRequestAfterFaultTest,
    ::testing::Values(TFaultCase{TFault::Ended, TFirst::Read}, TFaultCase{TFault::Ended, TFirst::KeyedChange},
                      TFaultCase{TFault::Ended, TFirst::PlainChange}, TFaultCase{TFault::Restart, TFirst::Read},
                      TFaultCase{TFault::Restart, TFirst::KeyedChange},
                      TFaultCase{TFault::Restart, TFirst::PlainChange}, TFaultCase{TFault::Stopped, TFirst::Read},
                      TFaultCase{TFault::Stopped, TFirst::KeyedChange},
                      TFaultCase{TFault::Stopped, TFirst::PlainChange}),
    CaseName);

} // namespace test_server_db_faults
