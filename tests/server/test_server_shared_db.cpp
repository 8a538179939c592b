// Two corvane-server processes on one PostgreSQL database: payments recorded on the same
// invoice through both at once are each there exactly once under their own index, the
// balances are the sums, and after one process is killed in the middle of a burst the
// other goes on and every acknowledged payment is there.
#include <arpa/inet.h>
#include <atomic>
#include <map>
#include <netinet/in.h>
#include <set>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>

#include <QFile>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include "LoopbackClient.h"
#include "PgTestDatabase.h"
#include "ServerProcess.h"
#include "server/LServerFormat_Unit.h"
#include "tests/support/TestUtils.h"

namespace test_server_shared_db {

namespace {

using ServerFormat::SplitFields;

// A blocking UDP client for one thread: one request out, its reply awaited at most
// TimeoutMs. Replies to a change are one short datagram that does not say which request it
// answers: after a time-out the client takes a new socket, so that a late reply is never
// taken for the answer to the next request.
class TBlockingClient final {
public:
    // fTimeoutMs is stored before Open runs, because Open reads it to set the receive time-out.
    explicit TBlockingClient(int TimeoutMs) : fTimeoutMs(TimeoutMs) { Open(); }
    ~TBlockingClient() { ::close(fFd); }
    // Not copyable: two objects holding the same descriptor would both close it.
    TBlockingClient(const TBlockingClient&) = delete;
    TBlockingClient& operator=(const TBlockingClient&) = delete;

    // True when the reply is "OK" under the request's identifier.
    bool Change(quint16 Port, const std::string& Id, const std::string& Payload)
    {
        sockaddr_in To = {};
        To.sin_family = AF_INET;
        To.sin_port = htons(Port);
        To.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The identifier and the payload travel as one text, for example "ADDPAIEMENT;" followed
        // by the invoice, ";15/06/2024;1,25;c0-0".
        const std::string Datagram = Id + ";" + Payload;
        if (::sendto(fFd, Datagram.data(), Datagram.size(), 0, reinterpret_cast<sockaddr*>(&To), sizeof To) < 0)
            return false;
        char Reply[512];
        const ssize_t Got = ::recv(fFd, Reply, sizeof Reply, 0);
        // A time-out makes recv return -1, and an empty datagram gives 0. Both count as no answer
        // and bring the change of socket.
        if (Got <= 0) {
            ::close(fFd);
            Open();
            return false;
        }
        // The whole reply must match, so an error text under the same identifier counts as a
        // refusal.
        return std::string(Reply, std::size_t(Got)) == Id + ";OK";
    }

private:
    void Open()
    {
        const int TimeoutMs = fTimeoutMs;
        fFd = ::socket(AF_INET, SOCK_DGRAM, 0);
        // sin_port stays zero, so the system picks a free port at each call. The socket opened
        // after a time-out is thus a new address to the server.
        sockaddr_in Local = {};
        Local.sin_family = AF_INET;
        Local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(fFd, reinterpret_cast<sockaddr*>(&Local), sizeof Local), 0);
        // Splits milliseconds into seconds and microseconds: 2500 becomes 2 s and 500000 us. A
        // time-out of 0 would make recv wait without limit.
        timeval Wait = {TimeoutMs / 1000, (TimeoutMs % 1000) * 1000};
        ::setsockopt(fFd, SOL_SOCKET, SO_RCVTIMEO, &Wait, sizeof Wait);
    }

    int fTimeoutMs;
    int fFd = -1;
};

// The two columns of a payment row that the tests check: its index and its note.
struct TPaymentRow {
    int Index = 0;
    std::string Note;
};

// Asks one server for an invoice's payments and cuts the flat field list into rows of five, with
// the index in field 1 and the note in field 4. The loop needs a full row, so leftover fields at
// the end are dropped. std::stoi throws on an index that is not a number.
std::vector<TPaymentRow> PaymentRows(TLoopbackClient& Client, quint16 Port, const std::string& Invoice)
{
    std::vector<TPaymentRow> Rows;
    // Kept in a named string because the string_views in Fields must not outlive the text they
    // were split from.
    const std::string Table = Client.Request(Port, "GRILLEPAIEMENTS", Invoice);
    const std::vector<std::string_view> Fields = SplitFields(Table);
    for (std::size_t I = 0; I + 4 < Fields.size(); I += 5)
        Rows.push_back({std::stoi(std::string(Fields[I + 1])), std::string(Fields[I + 4])});
    return Rows;
}

// Gives each test a new database with servers A and B running on it, and one customer and one
// invoice that both can see. The tests add payments to that invoice, then compare the ledger with
// what was acknowledged.
class TSharedDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The skip leaves SetUp at once but TearDown still runs. It finds neither server started
        // and does nothing.
        if (TPgTestDatabase::BaseUrl().isEmpty())
            GTEST_SKIP() << TPgTestDatabase::Missing;
        std::string Error;
        fUrl = fDatabase.Create(&Error);
        const QString& Url = fUrl;
        ASSERT_FALSE(Url.isEmpty()) << Error;
        const QString Log = QString::fromStdString((TestUtils::WorkDir() / "servers.log").string());
        // The second one finds the demo data that the first one made.
        ASSERT_TRUE(fA.Start(Url, {}, Log));
        ASSERT_TRUE(fB.Start(Url, {}, Log));
        const std::string Customers = fClient.Request(fA.Compta, "GRILLECLIENTS", "");
        // The customer number is the first four characters of the table, so the reply must be
        // longer than that.
        ASSERT_GT(Customers.size(), 4u) << Customers;
        fCustomer = Customers.substr(0, 4);
        // The customer came from A and is now looked up through B, which works only if both read
        // the same data.
        const std::string Invoices = fClient.Request(fB.Compta, "GRILLEFACTURES", fCustomer);
        ASSERT_GT(Invoices.size(), 12u) << Invoices;
        // The row opens with the four-character customer and a separator. The invoice number is
        // therefore the seven characters from position 5, which the size check above covers.
        fInvoice = Invoices.substr(5, 7);
    }
    void TearDown() override
    {
        // A test may already have ended A, so only processes not yet stopped are terminated.
        for (TServerProcess* Server : {&fA, &fB}) {
            if (Server->fProcess.state() != QProcess::NotRunning) {
                Server->fProcess.terminate();
                Server->fProcess.waitForFinished(10000);
            }
        }
    }

    // A server still running.
    quint16 Live() const { return fA.fProcess.state() == QProcess::Running ? fA.Compta : fB.Compta; }

    // Customer balance as each server tells it, and as the invoices and payments add up.
    void ExpectBalancesEqualSums()
    {
        // Invoices add to the sum and payments take away from it. An invoice of 100,00 with four
        // payments of 1,25 leaves 95,00.
        std::int64_t Sum = 0;
        const std::string InvoiceTable = fClient.Request(Live(), "GRILLEFACTURES", fCustomer);
        // A reply that opens with a parenthesis is not taken as a table. ASSERT leaves only this
        // helper, not the test that called it.
        ASSERT_NE(InvoiceTable.rfind('(', 0), 0u) << InvoiceTable;
        const std::vector<std::string_view> Invoices = SplitFields(InvoiceTable);
        for (std::size_t I = 0; I + 4 < Invoices.size(); I += 5) {
            // In both tables the amount is field 3 of a five-field row, and field 1 of an invoice
            // row is the number used to ask for its payments.
            Sum += ServerFormat::ParseAmount(Invoices[I + 3]).value_or(0);
            const std::string Table = fClient.Request(Live(), "GRILLEPAIEMENTS", std::string(Invoices[I + 1]));
            ASSERT_NE(Table.rfind('(', 0), 0u) << Table;
            const std::vector<std::string_view> Payments = SplitFields(Table);
            for (std::size_t P = 0; P + 4 < Payments.size(); P += 5)
                Sum -= ServerFormat::ParseAmount(Payments[P + 3]).value_or(0);
        }
        for (TServerProcess* Server : {&fA, &fB}) {
            // After the kill test only B is left to ask.
            if (Server->fProcess.state() == QProcess::NotRunning)
                continue;
            const std::string Reply = fClient.Request(Server->Compta, "UPDATEGRILLECLIENTS", fCustomer);
            const std::vector<std::string_view> Row = SplitFields(Reply);
            ASSERT_EQ(Row.size(), 5u);
            // Compared as text, so the server's own formatting of the amount has to match too.
            EXPECT_EQ(std::string(Row[2]), ServerFormat::FormatAmount(Sum));
        }
    }

    QString fUrl;
    // Declared before the servers, so it is destroyed after both process objects.
    TPgTestDatabase fDatabase;
    TServerProcess fA;
    TServerProcess fB;
    TLoopbackClient fClient;
    std::string fCustomer;
    std::string fInvoice;
};

constexpr int Clients = 4;

} // namespace

// Four threads send 25 payments each, alternating between the servers, so both insert into one
// invoice at the same time. Every note is unique, which lets the final table be matched payment by
// payment.
TEST_F(TSharedDatabaseTest, PaymentsThroughBothServersAtOnceAreEachThereOnce)
{
    constexpr int PerClient = 25;
    std::atomic<int> Acknowledged{0};
    std::vector<std::thread> Threads;
    for (int C = 0; C < Clients; ++C) {
        // C is captured by value because the loop changes it while threads run. What is captured
        // by reference outlives them, since they are joined below.
        Threads.emplace_back([&, C] {
            TBlockingClient Client(5000);
            for (int N = 0; N < PerClient; ++N) {
                // Thread 0 starts with B and thread 1 with A, so at each step the threads are
                // split between both servers.
                const quint16 Port = (C + N) % 2 ? fA.Compta : fB.Compta;
                const std::string Note = "c" + std::to_string(C) + "-" + std::to_string(N);
                if (Client.Change(Port, "ADDPAIEMENT", fInvoice + ";15/06/2024;1,25;" + Note))
                    ++Acknowledged;
            }
        });
    }
    for (std::thread& T : Threads)
        T.join();
    EXPECT_EQ(Acknowledged, Clients * PerClient);

    const std::vector<TPaymentRow> Rows = PaymentRows(fClient, fB.Compta, fInvoice);
    std::set<int> Indexes;
    std::map<std::string, int> Notes;
    for (const TPaymentRow& Row : Rows) {
        // insert reports false in second when the index was already in the set.
        EXPECT_TRUE(Indexes.insert(Row.Index).second) << "index " << Row.Index << " given twice";
        ++Notes[Row.Note];
    }
    for (int C = 0; C < Clients; ++C)
        for (int N = 0; N < PerClient; ++N)
            EXPECT_EQ(Notes["c" + std::to_string(C) + "-" + std::to_string(N)], 1) << C << "-" << N;
    // Both servers show the same table.
    EXPECT_EQ(PaymentRows(fClient, fA.Compta, fInvoice).size(), Rows.size());
    ExpectBalancesEqualSums();
}

// Runs the same kind of burst but kills A after a quarter of it. Threads record each acknowledged
// note, and the table read through B must hold every one of them exactly once.
TEST_F(TSharedDatabaseTest, AfterOneServerIsKilledTheOtherGoesOnAndNoAcknowledgedPaymentIsLost)
{
    constexpr int PerClient = 40;
    std::atomic<int> Acknowledged{0};
    std::atomic<int> AcknowledgedByBAfterKill{0};
    std::atomic<bool> Killed{false};
    // Sized before the threads start, and each thread appends only to its own element, so no lock
    // is needed.
    std::vector<std::vector<std::string>> Acked(Clients);
    std::vector<std::thread> Threads;
    for (int C = 0; C < Clients; ++C) {
        Threads.emplace_back([&, C] {
            TBlockingClient Client(2000);
            bool AGone = false;
            for (int N = 0; N < PerClient; ++N) {
                // A client that gets no answer from A turns to B, as a site would.
                const bool ToA = !AGone && (C + N) % 2;
                const std::string Note = "k" + std::to_string(C) + "-" + std::to_string(N);
                // Read before sending, so that the count below includes only requests that went to
                // B after the kill.
                const bool KilledBefore = Killed;
                if (Client.Change(ToA ? fA.Compta : fB.Compta, "ADDPAIEMENT", fInvoice + ";16/06/2024;2,50;" + Note)) {
                    Acked[std::size_t(C)].push_back(Note);
                    ++Acknowledged;
                    if (!ToA && KilledBefore)
                        ++AcknowledgedByBAfterKill;
                } else if (ToA) {
                    // The unanswered payment is not sent again: A may have stored it before dying,
                    // and a repeat could enter it twice.
                    AGone = true;
                }
            }
        });
    }
    QElapsedTimer Clock;
    Clock.start();
    // With 4 clients of 40 payments the kill waits for 40 acknowledgements. The 20 s limit keeps a
    // stalled burst from hanging the test.
    while (Acknowledged < Clients * PerClient / 4 && Clock.elapsed() < 20000)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    fA.fProcess.kill(); // SIGKILL in the middle of the burst
    // Set after the kill, so a thread that reads true knows the signal has been sent.
    Killed = true;
    for (std::thread& T : Threads)
        T.join();
    // No event loop runs here, so this wait is what updates the process state. Live and the
    // balance check rely on it to leave A out.
    ASSERT_TRUE(fA.fProcess.waitForFinished(10000));
    EXPECT_EQ(fA.fProcess.exitStatus(), QProcess::CrashExit);
    EXPECT_GT(AcknowledgedByBAfterKill, 0) << "B went on after A was killed";

    const std::vector<TPaymentRow> Rows = PaymentRows(fClient, fB.Compta, fInvoice);
    std::set<int> Indexes;
    std::map<std::string, int> Notes;
    for (const TPaymentRow& Row : Rows) {
        EXPECT_TRUE(Indexes.insert(Row.Index).second) << "index " << Row.Index << " given twice";
        ++Notes[Row.Note];
    }
    // A lost note is absent from the map, where operator[] then gives 0 and the check fails.
    for (const std::vector<std::string>& Client : Acked)
        for (const std::string& Note : Client)
            EXPECT_EQ(Notes[Note], 1) << Note << " was acknowledged";
    // A payment in flight when A died may be there (once) or not; nothing else is.
    for (const auto& [Note, Count] : Notes)
        EXPECT_LE(Count, 1) << Note;
    ExpectBalancesEqualSums();
}

// Starts two more servers on the fixture's database, both bound to one port, and sends payments
// there from 16 sockets. The payments are read back through A, which listens elsewhere, and the
// logs show that both servers took part.
TEST_F(TSharedDatabaseTest, TwoServersOnOnePortShareTheSendersAndTheLedger)
{
    quint16 Port = 0;
    {
        // Binding to port 0 finds a free port. The block closes the probe before the servers need
        // that port.
        QUdpSocket Probe;
        ASSERT_TRUE(Probe.bind(QHostAddress(QHostAddress::LocalHost), 0));
        Port = Probe.localPort();
    }
    const QStringList Shared = {QStringLiteral("--reuse-port"), QStringLiteral("--compta-port"), QString::number(Port)};
    const QString LogC = QString::fromStdString((TestUtils::WorkDir() / "c.log").string());
    const QString LogD = QString::fromStdString((TestUtils::WorkDir() / "d.log").string());
    TServerProcess C;
    TServerProcess D;
    ASSERT_TRUE(C.Start(fUrl, Shared, LogC));
    ASSERT_TRUE(D.Start(fUrl, Shared, LogD));
    ASSERT_EQ(C.Compta, Port);
    ASSERT_EQ(D.Compta, Port);

    // Many senders: the system spreads them over both servers.
    constexpr int Senders = 16;
    constexpr int PerSender = 4;
    std::atomic<int> Acknowledged{0};
    std::vector<std::thread> Threads;
    for (int S = 0; S < Senders; ++S) {
        Threads.emplace_back([&, S] {
            // One socket per thread gives each sender its own source port, which is what the
            // system can use to tell the senders apart.
            TBlockingClient Client(5000);
            for (int N = 0; N < PerSender; ++N)
                if (Client.Change(Port, "ADDPAIEMENT",
                                  fInvoice + ";17/06/2024;3,75;s" + std::to_string(S) + "-" + std::to_string(N)))
                    ++Acknowledged;
        });
    }
    for (std::thread& T : Threads)
        T.join();
    // 16 senders with 4 payments each make 64.
    EXPECT_EQ(Acknowledged, Senders * PerSender);
    std::map<std::string, int> Notes;
    std::set<int> Indexes;
    for (const TPaymentRow& Row : PaymentRows(fClient, fA.Compta, fInvoice)) {
        EXPECT_TRUE(Indexes.insert(Row.Index).second) << "index " << Row.Index << " given twice";
        ++Notes[Row.Note];
    }
    for (int S = 0; S < Senders; ++S)
        for (int N = 0; N < PerSender; ++N)
            EXPECT_EQ(Notes["s" + std::to_string(S) + "-" + std::to_string(N)], 1) << S << "-" << N;

    // Each server served some of them.
    for (auto [Server, Log] : {std::pair{&C, LogC}, {&D, LogD}}) {
        // The server is stopped before its log is read, so the text is complete.
        Server->fProcess.terminate();
        ASSERT_TRUE(Server->fProcess.waitForFinished(10000));
        QFile File(Log);
        ASSERT_TRUE(File.open(QIODevice::ReadOnly));
        const QString Text = QString::fromUtf8(File.readAll());
        EXPECT_TRUE(Text.contains(QStringLiteral("applied ADDPAIEMENT"))) << Text.toStdString();
    }
}

} // namespace test_server_shared_db
