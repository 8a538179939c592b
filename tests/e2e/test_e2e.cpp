// End to end: the main window (with the trace and statement windows of the program) against
// the reference server started as a separate process on 127.0.0.1, with its own SQLite file.
#include <algorithm>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <unistd.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include "app/LProgram_Unit.h"
#include "app/Releve_unit.h"
#include "app/cash/LBankImport_Unit.h"
#include "app/corvane_client_unit.h"
#include "grid/LMyStringGrid_Unit.h"
#include "session/LOutbox_Unit.h"
#include "tests/support/DecimalSeparator.h"
#include "tests/support/TestPaths.h"
#include "tests/support/TestUtils.h"
#include "tests/support/Wait.h"
#include "text/LString_Manager_unit.h"
#include "toolkit/TAsk.h"
#include "toolkit/TDateEdit.h"
#include "toolkit/TEdit.h"
#include "toolkit/TMenu.h"
#include "toolkit/TRichMemo.h"
#include "toolkit/TStringGrid.h"
#include "wire/lProtocol_Unit.h"

namespace test_e2e {

namespace {

constexpr TColor kGreen = 0x8000;

bool WaitFor(const std::function<bool()>& Condition, int TimeoutMs = 20000)
{
    return TestUtils::WaitFor(Condition, TimeoutMs);
}

// The reference server as a child process; killed with SIGKILL when the test ends.
class TServerProcess {
public:
    ~TServerProcess() { Kill(); }

    // Starts on the given ports (0: the system chooses) and waits for its ready line.
    bool Start(int ComptaPort = 0, int GestionPort = 0)
    {
        fProcess = std::make_unique<QProcess>();
        fProcess->setProcessChannelMode(QProcess::MergedChannels);
        fProcess->start(QString::fromStdString(TestPaths::ServerProgram()),
                        QStringList{QStringLiteral("--db"), QStringLiteral("server.sqlite"),
                                    QStringLiteral("--address"), QStringLiteral("127.0.0.1"),
                                    QStringLiteral("--compta-port"), QString::number(ComptaPort),
                                    QStringLiteral("--gestion-port"), QString::number(GestionPort),
                                    QStringLiteral("--demo-customers"), QString::number(DemoCustomers)} +
                            Extra +
                            // The server refuses root unless told; the tests run as root in CI.
                            (::geteuid() == 0 ? QStringList{QStringLiteral("--allow-root")} : QStringList{}));
        if (!fProcess->waitForStarted(10000))
            return false;
        QByteArray Output;
        const QRegularExpression Ready(QStringLiteral("ready: compta [0-9.]+:([0-9]+), gestion [0-9.]+:([0-9]+)"));
        for (int I = 0; I < 600; ++I) {
            fProcess->waitForReadyRead(100);
            Output += fProcess->readAll();
            const auto Match = Ready.match(QString::fromUtf8(Output));
            if (Match.hasMatch()) {
                fComptaPort = Match.captured(1).toInt();
                fGestionPort = Match.captured(2).toInt();
                return true;
            }
            if (fProcess->state() == QProcess::NotRunning)
                break;
        }
        ADD_FAILURE() << "server did not start: " << Output.toStdString();
        return false;
    }

    void Kill()
    {
        if (fProcess && fProcess->state() != QProcess::NotRunning) {
            fProcess->kill();
            fProcess->waitForFinished(10000);
        }
        fProcess.reset();
    }

    // The client reaches the accounting port at ComptaPort (a relay) when given.
    void WriteClientSettings(int ComptaPort = 0) const
    {
        TestUtils::WriteFile("Data/Parametres.ini",
                             "[general]\r\nComptaServerIP=127.0.0.1\r\nComptaServerPort=" +
                                 std::to_string(ComptaPort ? ComptaPort : fComptaPort) +
                                 "\r\nGestionServerIP=127.0.0.1\r\nGestionServerPort=" + std::to_string(fGestionPort) +
                                 "\r\nTraceServerIP=127.0.0.1\r\n[releves]\r\nRepertoireDeSauvegarde=./\r\n");
    }

    int fComptaPort = 0;
    int fGestionPort = 0;
    // More options for the next start.
    QStringList Extra;
    // The demo data's size (the sample bank statements match the default, 300).
    int DemoCustomers = 120;

private:
    std::unique_ptr<QProcess> fProcess;
};

// A UDP relay between the client and the accounting port, run on the test's event loop,
// that loses, duplicates or holds back the datagrams a test chooses.
class TUdpRelay {
public:
    // The delays of a datagram's copies, in milliseconds; none: it is lost.
    using TFault = std::function<std::vector<int>(bool ToServer, const std::string& Datagram)>;

    explicit TUdpRelay(int ServerPort) : fServerPort(quint16(ServerPort))
    {
        fFront.bind(QHostAddress::LocalHost, 0);
        fBack.bind(QHostAddress::LocalHost, 0);
        QObject::connect(&fFront, &QUdpSocket::readyRead, &fFront, [this] { Pump(fFront, true); });
        QObject::connect(&fBack, &QUdpSocket::readyRead, &fBack, [this] { Pump(fBack, false); });
    }

    int Port() const { return fFront.localPort(); }
    // Every datagram the client sent, as text.
    std::vector<std::string> FromClient;
    TFault Fault;

private:
    void Pump(QUdpSocket& Socket, bool ToServer)
    {
        while (Socket.hasPendingDatagrams()) {
            QHostAddress From;
            quint16 Port = 0;
            QByteArray Data(int(Socket.pendingDatagramSize()), '\0');
            Socket.readDatagram(Data.data(), Data.size(), &From, &Port);
            const std::string Text(Data.constData(), size_t(Data.size()));
            if (ToServer) {
                FromClient.push_back(Text);
                fClientPort = Port;
            }
            for (int Delay : Fault ? Fault(ToServer, Text) : std::vector<int>{0}) {
                auto Forward = [this, ToServer, Data] {
                    if (ToServer)
                        fBack.writeDatagram(Data, QHostAddress::LocalHost, fServerPort);
                    else
                        fFront.writeDatagram(Data, QHostAddress::LocalHost, fClientPort);
                };
                if (Delay == 0)
                    Forward();
                else
                    QTimer::singleShot(Delay, &fFront, Forward);
            }
        }
    }

    quint16 fServerPort;
    quint16 fClientPort = 0;
    QUdpSocket fFront;
    QUdpSocket fBack;
};

// Reads the server's database file directly, beside the running server (WAL allows it).
class TDatabaseView {
public:
    TDatabaseView()
    {
        auto Db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kName);
        Db.setDatabaseName(QStringLiteral("server.sqlite"));
        Db.open();
    }
    ~TDatabaseView() { QSqlDatabase::removeDatabase(kName); }

    long long Number(const QString& Sql, const QString& Bound) const
    {
        QSqlQuery Query(QSqlDatabase::database(kName));
        Query.prepare(Sql);
        Query.addBindValue(Bound);
        if (!Query.exec() || !Query.next())
            return -1;
        return Query.value(0).toLongLong();
    }

    long long PaymentCount(const std::string& Invoice) const
    {
        return Number(QStringLiteral("SELECT COUNT(*) FROM Payments WHERE InvoiceNumber = ?"),
                      QString::fromStdString(Invoice));
    }

private:
    static inline const QString kName = QStringLiteral("e2e-view");
};

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The user answers "Oui" to the window's questions (deleting a payment asks first).
        SetAskAnswerer([](const std::string&, const std::string&) { return true; });
        ASSERT_TRUE(Server.Start());
        Server.WriteClientSettings();
    }

    void TearDown() override
    {
        Program.reset();
        Server.Kill();
        SetAskAnswerer({});
    }

    static bool AllGreen()
    {
        return ClientsGrid && ClientsGrid->FixedCellColor == kGreen && FacturesGrid->FixedCellColor == kGreen &&
               PaiementsGrid->FixedCellColor == kGreen;
    }

    void StartClient()
    {
        Program = std::make_unique<TProgram>();
        Program->CreateWindows();
        ASSERT_TRUE(WaitFor([] {
            return AllGreen() && ClientsGrid->GetRowCount() > 1 && FacturesGrid->GetRowCount() > 1 &&
                   !Corvane_Form->Paiement_CurFacture_Label->Caption().empty();
        }));
    }

    // Records a payment for the current invoice through the payment panel.
    void RecordPayment(const std::string& Amount, const std::string& Note)
    {
        Corvane_Form->DateEdit1->SetText("10/12/2026");
        Corvane_Form->Paiement_Montant_Edit->SetText(Amount);
        Corvane_Form->PaiementNote_Edit->SetText(Note);
        Corvane_Form->Paiement_Ajouter_Button->click();
    }

    // The row of a payment that the server shows (not one still awaiting its confirmation).
    int FindPaymentRow(const std::string& Note) const
    {
        for (int Row = 1; Row < PaiementsGrid->GetRowCount(); ++Row)
            if (PaiementsGrid->GetCellByColName("Note", Row) == Note &&
                PaiementsGrid->GetCellByColName("Index", Row) != "en attente")
                return Row;
        return -1;
    }

    TestUtils::TDecimalSeparator Separator{','};
    TServerProcess Server;
    std::unique_ptr<TProgram> Program;
};

TEST_F(EndToEnd, CascadeFillsTheGridsAndAPaymentComesBackThenGoesAway)
{
    StartClient();
    TDatabaseView Db;
    const std::string Customer = ClientsGrid->GetCellByColName("Client", 1);
    EXPECT_EQ(FacturesGrid->GetCellByColName("Client", 1), Customer);
    // Every followed invoice of the customer is listed.
    EXPECT_EQ(FacturesGrid->GetRowCount() - 1,
              Db.Number(QStringLiteral("SELECT COUNT(*) FROM FollowedInvoices f JOIN Invoices i ON i.Number = f.Number"
                                       " WHERE i.CustomerCode = ?"),
                        QString::fromStdString(Customer)));

    const std::string Invoice = Corvane_Form->Paiement_CurFacture_Label->Caption();
    const long long PaymentsBefore = Db.PaymentCount(Invoice);
    const std::string BalanceBefore = ClientsGrid->GetCellByColName("Total Du", 1);

    RecordPayment("12,34", "e2e-paiement");
    ASSERT_TRUE(WaitFor([&] { return FindPaymentRow("e2e-paiement") > 0; }));
    EXPECT_EQ(Db.PaymentCount(Invoice), PaymentsBefore + 1);
    EXPECT_EQ(PaiementsGrid->GetCellByColName("Montant", FindPaymentRow("e2e-paiement")), "12,34");
    // The customer's balance comes back lowered by the payment.
    ASSERT_TRUE(WaitFor([&] { return ClientsGrid->GetCellByColName("Total Du", 1) != BalanceBefore; }));
    EXPECT_NEAR(StringManager.MyStrToFloat(BalanceBefore) -
                    StringManager.MyStrToFloat(ClientsGrid->GetCellByColName("Total Du", 1)),
                12.34, 0.001);

    // Deleting it restores the database and the balance.
    // Let the replies that follow the payment settle before selecting it.
    QTest::qWait(500);
    // The user clicks the payment's row (it may already be the current row).
    const TRect Cell = Corvane_Form->Paiements_StringGrid->CellRect(1, FindPaymentRow("e2e-paiement"));
    QTest::mouseClick(Corvane_Form->Paiements_StringGrid->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(Cell.Left + 3, Cell.Top + 3));
    ASSERT_TRUE(WaitFor([] { return Corvane_Form->SupprimerPaiement_Button->isEnabled(); }));
    Corvane_Form->SupprimerPaiement_Button->click();
    ASSERT_TRUE(WaitFor([&] { return FindPaymentRow("e2e-paiement") < 0; }));
    EXPECT_EQ(Db.PaymentCount(Invoice), PaymentsBefore);
    ASSERT_TRUE(WaitFor([&] { return ClientsGrid->GetCellByColName("Total Du", 1) == BalanceBefore; }));
}

// With the server's address proof (our client then carries it) and without it (the long
// reply then comes at the rate for addresses not proven): the whole statement either way.
TEST_F(EndToEnd, LongStatementArrivesInFragmentsAndOpensInTheStatementWindow)
{
    for (const bool Proof : {true, false}) {
        SCOPED_TRACE(Proof ? "address proof" : "no address proof");
        if (!Proof) {
            Program.reset();
            Server.Kill();
            Server.Extra = {QStringLiteral("--no-address-proof")};
            ASSERT_TRUE(Server.Start());
            Server.WriteClientSettings();
        }
        StartClient();
        // The statement of Douala lists every customer of the city: far beyond one datagram.
        int Row = 1;
        while (Row < ClientsGrid->GetRowCount() && !(ClientsGrid->GetCellByColName("Ville", Row) == "DOUALA" &&
                                                     ClientsGrid->GetCellByColName("Pays", Row) == "CAMEROUN"))
            ++Row;
        ASSERT_LT(Row, ClientsGrid->GetRowCount());
        ClientsGrid->SetRow(Row);
        Releve_Form->hide();
        Corvane_Form->RelevePays_Button->click();
        ASSERT_TRUE(WaitFor([] { return Releve_Form->isVisible(); }, 30000));
        const QString Text = Releve_Form->RichMemo1->toPlainText();
        EXPECT_TRUE(Text.contains(QStringLiteral("DOUALA")));
        EXPECT_FALSE(Text.contains(QStringLiteral("YAOUNDE")));
        // The whole document came through: it is larger than one fragment's 20000 characters.
        EXPECT_GT(Releve_Form->RichMemo1->Rtf().size(), 20000u);
    }
}

TEST_F(EndToEnd, APaymentAppliedBeforeTheServerIsKilledSurvivesItsRestart)
{
    StartClient();
    const std::string Invoice = Corvane_Form->Paiement_CurFacture_Label->Caption();
    RecordPayment("7,50", "avant-arret");
    ASSERT_TRUE(WaitFor([&] { return FindPaymentRow("avant-arret") > 0; }));
    const int Compta = Server.fComptaPort;
    const int Gestion = Server.fGestionPort;
    Server.Kill(); // SIGKILL right after the reply
    ASSERT_TRUE(Server.Start(Compta, Gestion));
    {
        TDatabaseView Db;
        EXPECT_EQ(
            Db.Number(
                QStringLiteral(
                    "SELECT COUNT(*) FROM Payments WHERE InvoiceNumber = ? AND CAST(Note AS TEXT) = 'avant-arret'"),
                QString::fromStdString(Invoice)),
            1);
    }
    // The client refreshes from the restarted server and shows the payment again.
    Corvane_Form->Rafraichir_Button->click();
    ASSERT_TRUE(WaitFor([&] { return AllGreen() && FindPaymentRow("avant-arret") > 0; }));
}

TEST_F(EndToEnd, APaymentRecordedAroundASigkillOfTheServerIsRecordedExactlyOnce)
{
    StartClient();
    const std::string Invoice = Corvane_Form->Paiement_CurFacture_Label->Caption();
    const int Compta = Server.fComptaPort;
    const int Gestion = Server.fGestionPort;
    // The payment leaves while the server is dead, or just before it dies: whether the
    // server got it or not, the client must end with exactly one copy.
    for (const bool KillFirst : {true, false}) {
        const std::string Note = KillFirst ? "pendant-arret" : "juste-avant-arret";
        SCOPED_TRACE(Note);
        if (KillFirst)
            Server.Kill();
        RecordPayment("3,25", Note);
        if (!KillFirst) {
            QTest::qWait(5);
            Server.Kill();
        }
        // Sent into a dead server it waits; sent just before, its keyed reply may already have
        // confirmed it.
        if (KillFirst)
            EXPECT_EQ(Corvane_Form->Outbox().Count(), 1);
        else
            EXPECT_LE(Corvane_Form->Outbox().Count(), 1);
        QTest::qWait(1500);
        ASSERT_TRUE(Server.Start(Compta, Gestion));
        QElapsedTimer Back;
        Back.start();
        ASSERT_TRUE(WaitFor([] { return Corvane_Form->Outbox().Count() == 0; }));
        const qint64 Confirmed = Back.elapsed();
        std::cout << "[ figure ] server back -> payment confirmed: " << Confirmed << " ms (" << Note << ")\n";
        RecordProperty("ConfirmedAfterReturnMs_" + Note, static_cast<int>(Confirmed));
        TDatabaseView Db;
        EXPECT_EQ(Db.Number(QStringLiteral(
                                "SELECT COUNT(*) FROM Payments WHERE InvoiceNumber = ? AND CAST(Note AS TEXT) = '") +
                                QString::fromStdString(Note) + QStringLiteral("'"),
                            QString::fromStdString(Invoice)),
                  1);
        // The window shows it without the user doing anything.
        ASSERT_TRUE(WaitFor([&] { return AllGreen() && FindPaymentRow(Note) > 0; }));
    }
}

// How many payments of Invoice carry Note.
long long PaymentsWithNote(const std::string& Invoice, const std::string& Note)
{
    TDatabaseView Db;
    return Db.Number(
        QStringLiteral("SELECT COUNT(*) FROM Payments WHERE InvoiceNumber = ? AND CAST(Note AS TEXT) = '") +
            QString::fromStdString(Note) + QStringLiteral("'"),
        QString::fromStdString(Invoice));
}

// Datagrams that start with Head once the address proof is taken off their payload.
long long CountStarting(const std::vector<std::string>& Datagrams, const std::string& Head)
{
    return std::count_if(Datagrams.begin(), Datagrams.end(), [&](const std::string& D) {
        const std::size_t Semi = D.find(';');
        const std::string Plain =
            Semi == std::string::npos ? D : D.substr(0, Semi + 1) + Protocol::WithoutProof(D.substr(Semi + 1));
        return Plain.rfind(Head, 0) == 0;
    });
}

// With change keys: a payment whose datagram the network holds back beyond the delay and
// duplicates, whose reply it loses, and one recorded around a SIGKILL of the server, are
// each recorded exactly once.
TEST_F(EndToEnd, WithChangeKeysEveryPaymentIsRecordedExactlyOnce)
{
    TUdpRelay Relay(Server.fComptaPort);
    Server.WriteClientSettings(Relay.Port());
    StartClient();
    ASSERT_TRUE(Corvane_Form->Outbox().KeysSpoken());
    const std::string Invoice = Corvane_Form->Paiement_CurFacture_Label->Caption();
    int Requests = 0;
    int Replies = 0;
    Relay.Fault = [&](bool ToServer, const std::string& Datagram) {
        if (Datagram.rfind("ADDPAIEMENT;", 0) != 0)
            return std::vector<int>{0};
        if (ToServer)
            return ++Requests == 1 ? std::vector<int>{4000, 4500} : std::vector<int>{0};
        return ++Replies == 1 ? std::vector<int>{} : std::vector<int>{0};
    };
    RecordPayment("4,20", "cles-retard");
    ASSERT_TRUE(WaitFor([] { return Corvane_Form->Outbox().Count() == 0; }));
    // Every late copy has reached the server by now.
    QTest::qWait(5000);
    EXPECT_EQ(PaymentsWithNote(Invoice, "cles-retard"), 1);
    // The window shows it without the user doing anything.
    EXPECT_TRUE(WaitFor([&] { return FindPaymentRow("cles-retard") > 0; }));
    EXPECT_GE(Requests, 2);
    EXPECT_GT(CountStarting(Relay.FromClient, "ADDPAIEMENT;CLE="), 0);
    EXPECT_EQ(CountStarting(Relay.FromClient, "ADDPAIEMENT;FA"), 0);
    // Each carried the address proof the server handed out (the relay's address is ours).
    EXPECT_EQ(std::count_if(Relay.FromClient.begin(), Relay.FromClient.end(),
                            [](const std::string& D) { return D.starts_with("ADDPAIEMENT;JETON="); }),
              CountStarting(Relay.FromClient, "ADDPAIEMENT;"));
    Relay.Fault = nullptr;

    const int Compta = Server.fComptaPort;
    const int Gestion = Server.fGestionPort;
    for (const bool KillFirst : {true, false}) {
        const std::string Note = KillFirst ? "cles-pendant-arret" : "cles-juste-avant-arret";
        SCOPED_TRACE(Note);
        if (KillFirst)
            Server.Kill();
        RecordPayment("3,25", Note);
        if (!KillFirst) {
            QTest::qWait(5);
            Server.Kill();
        }
        QTest::qWait(1500);
        ASSERT_TRUE(Server.Start(Compta, Gestion));
        ASSERT_TRUE(WaitFor([] { return Corvane_Form->Outbox().Count() == 0; }, 30000));
        EXPECT_EQ(PaymentsWithNote(Invoice, Note), 1);
        EXPECT_TRUE(WaitFor([&] { return AllGreen() && FindPaymentRow(Note) > 0; }));
    }
}

// Without them (the server's flag), the client uses the documented protocol: a lost payment
// is sent again once and recorded once, and one the server never shows is sent a bounded
// number of times, then waits for the user.
TEST_F(EndToEnd, WithoutChangeKeysThePaymentIsConfirmedByReadsAndNeverSentEndlessly)
{
    Server.Kill();
    Server.Extra = {QStringLiteral("--no-change-keys")};
    ASSERT_TRUE(Server.Start());
    TUdpRelay Relay(Server.fComptaPort);
    Server.WriteClientSettings(Relay.Port());
    // A shorter delay, so that the eight sendings take seconds rather than minutes.
    struct TShortDelay {
        int64_t Kept = TCorvane_Form::OutboxConfirmDelayMs;
        TShortDelay() { TCorvane_Form::OutboxConfirmDelayMs = 500; }
        ~TShortDelay() { TCorvane_Form::OutboxConfirmDelayMs = Kept; }
    } ShortDelay;
    StartClient();
    EXPECT_FALSE(Corvane_Form->Outbox().KeysSpoken());
    const std::string Invoice = Corvane_Form->Paiement_CurFacture_Label->Caption();
    int Requests = 0;
    Relay.Fault = [&](bool ToServer, const std::string& Datagram) {
        return ToServer && Datagram.rfind("ADDPAIEMENT;", 0) == 0 && ++Requests == 1 ? std::vector<int>{}
                                                                                     : std::vector<int>{0};
    };
    RecordPayment("2,10", "sans-cles");
    // It waits until the server has left the question of the keys unanswered a few times.
    ASSERT_TRUE(WaitFor([] { return Corvane_Form->Outbox().Count() == 0; }, 30000));
    EXPECT_EQ(PaymentsWithNote(Invoice, "sans-cles"), 1);
    EXPECT_EQ(CountStarting(Relay.FromClient, "ADDPAIEMENT;CLE="), 0);

    // Every payment lost on the way: sent a bounded number of times, then "à vérifier".
    Relay.Fault = [](bool ToServer, const std::string& Datagram) {
        return ToServer && Datagram.rfind("ADDPAIEMENT;", 0) == 0 ? std::vector<int>{} : std::vector<int>{0};
    };
    const long long Before = CountStarting(Relay.FromClient, "ADDPAIEMENT;");
    RecordPayment("2,20", "jamais-arrive");
    ASSERT_TRUE(WaitFor([] { return Corvane_Form->Outbox().CountToVerify() == 1; }, 60000));
    const long long Sent = CountStarting(Relay.FromClient, "ADDPAIEMENT;") - Before;
    EXPECT_EQ(Sent, TOutbox::kMaxSends);
    QTest::qWait(3000);
    EXPECT_EQ(CountStarting(Relay.FromClient, "ADDPAIEMENT;") - Before, Sent);
    EXPECT_EQ(PaymentsWithNote(Invoice, "jamais-arrive"), 0);
}

} // namespace

// A sample statement imported against the demo data: the "sûr" lines are recorded once each,
// keyed, and the same file imported again records nothing.
class EndToEndImport : public EndToEnd {
protected:
    void SetUp() override
    {
        SetAskAnswerer([](const std::string&, const std::string&) { return true; });
        Server.DemoCustomers = 300;
        ASSERT_TRUE(Server.Start());
        Server.WriteClientSettings();
    }
};

TEST_F(EndToEndImport, ASampleStatementIsRecordedOnceInTheLedger)
{
    StartClient();
    ASSERT_TRUE(Corvane_Form->Outbox().KeysSpoken());
    TDatabaseView Db;
    const auto WithKey = [&](const std::string& Key) {
        return Db.Number(QStringLiteral("SELECT COUNT(*) FROM Payments WHERE CAST(Note AS TEXT) LIKE ?"),
                         QString::fromStdString(Key + "%"));
    };
    const std::string File = TestPaths::SourceData() + "/exemples/releve-banque.csv";

    Corvane_Form->ImporterReleve_MenuItem->trigger();
    auto* Window = Corvane_Form->findChild<TBankImport_Form*>();
    ASSERT_NE(Window, nullptr);
    ASSERT_TRUE(Window->LoadFile(File)) << Window->Message();
    ASSERT_TRUE(WaitFor([&] { return Window->Ready(); }, 30000)) << Window->Message();
    std::vector<size_t> Sure;
    for (size_t I = 0; I < Window->Lines().size(); ++I)
        if (Window->State(I) == TBankImport_Form::TState::Open &&
            Window->Proposals()[I].fConfidence == Bank::TConfidence::Sure)
            Sure.push_back(I);
    ASSERT_GE(Sure.size(), 2u);
    std::map<std::string, long long> Shares; // line key -> payments it makes
    for (size_t I : Sure) {
        EXPECT_EQ(WithKey(Window->Lines()[I].fKey), 0);
        for (const Bank::TAllocationLine& A : Window->Proposals()[I].fAllocation.fLines)
            Shares[Window->Lines()[I].fKey] += A.fCents > 0;
    }
    EXPECT_EQ(Window->AcceptSure(), static_cast<int>(Sure.size()));
    ASSERT_TRUE(WaitFor([] { return Corvane_Form->Outbox().Count() == 0; }, 30000));
    for (const auto& [Key, Count] : Shares)
        EXPECT_EQ(WithKey(Key), Count) << Key;
    // Each payment carried the key derived from its line and invoice.
    for (size_t I : Sure)
        for (const Bank::TAllocationLine& A : Window->Proposals()[I].fAllocation.fLines) {
            if (A.fCents == 0)
                continue;
            const std::string Key = TBankImport_Form::ChangeKeyOf(Window->Lines()[I], A.fInvoice);
            EXPECT_EQ(Db.Number(QStringLiteral("SELECT COUNT(*) FROM ChangeKeys WHERE ChangeKey = ?"),
                                QString::fromStdString(Key)),
                      1)
                << A.fInvoice;
        }
    Window->close();
    QTest::qWait(10);

    Corvane_Form->ImporterReleve_MenuItem->trigger();
    Window = Corvane_Form->findChildren<TBankImport_Form*>().back();
    ASSERT_TRUE(Window->LoadFile(File));
    ASSERT_TRUE(WaitFor([&] { return Window->Ready(); }, 30000)) << Window->Message();
    for (size_t I : Sure)
        EXPECT_EQ(Window->State(I), TBankImport_Form::TState::Recorded) << I;
    EXPECT_EQ(Window->AcceptSure(), 0);
    QTest::qWait(500);
    for (const auto& [Key, Count] : Shares)
        EXPECT_EQ(WithKey(Key), Count) << Key;
}

} // namespace test_e2e
