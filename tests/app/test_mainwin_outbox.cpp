// The main window's changes over a network that loses, delays, doubles and reorders
// datagrams, and against a server that goes silent and comes back: every change ends up
// applied exactly once, and the window shows what is still unconfirmed.
#include <filesystem>
#include <fstream>
#include <sstream>

#include <QLockFile>

#include "session/LOutbox_Unit.h"
#include "tests/app/MainWindowFixture.h"
#include "toolkit/TAsk.h"
#include "toolkit/TStatusLine.h"
#include "wire/lProtocol_Unit.h"

namespace test_mainwin_outbox {

using namespace MainWindowTest;

namespace {

class MainWindowOutbox : public MainWindow {
protected:
    void SetUp() override
    {
        MainWindow::SetUp();
        Peer->ApplyChanges = true;
        SetAskAnswerer([](const std::string&, const std::string&) { return true; });
    }
    void TearDown() override
    {
        SetAskAnswerer({});
        MainWindow::TearDown();
    }

    void RecordPayment(const std::string& Amount, const std::string& Note)
    {
        Form->Paiement_CurFacture_Label->SetCaption("FA10003");
        Form->DateEdit1->SetText("05/04/2024");
        Form->Paiement_Montant_Edit->SetText(Amount);
        Form->PaiementNote_Edit->SetText(Note);
        QTest::mouseClick(Form->Paiement_Ajouter_Button, Qt::LeftButton);
    }

    int PaymentsWithNote(const std::string& Note) const
    {
        int Count = 0;
        for (const TestPeer::TPayment& P : Peer->Ledger.Payments)
            Count += P.Invoice == "FA10003" && P.Note == Note ? 1 : 0;
        return Count;
    }

    int GridRowsWithIndex(const std::string& Index) const
    {
        int Count = 0;
        for (int Row = 1; Row < PaiementsGrid->GetRowCount(); ++Row)
            Count += PaiementsGrid->GetCellByColName("Index", Row) == Index ? 1 : 0;
        return Count;
    }

    std::string OutboxFile() const
    {
        std::ifstream In(Form->OutboxPath());
        std::stringstream Text;
        Text << In.rdbuf();
        return Text.str();
    }
    static std::string EmptyOutboxFile() { return std::string(TOutbox::kVersionLine) + "\n"; }
};

TEST_F(MainWindowOutbox, EveryChangeIsAppliedOnceOverALossyNetwork)
{
    StartLoaded();
    // The first payment and the first note are lost on the way, every third datagram is held
    // back (later ones overtake it), and replies to reads come twice.
    int Seen = 0;
    bool PaymentLost = false;
    bool NoteLost = false;
    Peer->RequestFault = [&](TServer, const std::string& Datagram) {
        if (!PaymentLost && Datagram.rfind("ADDPAIEMENT;", 0) == 0)
            return PaymentLost = true, TScriptedPeer::TFault::Drop;
        if (!NoteLost && Datagram.rfind("SETNOTECLIENT;", 0) == 0)
            return NoteLost = true, TScriptedPeer::TFault::Drop;
        return ++Seen % 3 == 0 ? TScriptedPeer::TFault::Delay : TScriptedPeer::TFault::Deliver;
    };
    Peer->ReplyFault = [](TServer, const std::string&) { return TScriptedPeer::TFault::Duplicate; };

    RecordPayment("100", "perdu");
    RecordPayment("50", "double");
    // The same payment again: the user is asked and says yes, so there are two.
    RecordPayment("50", "double");
    Form->Note_client_Edit->SetText("rappeler mardi");
    // Deleting the payment of index 2 of the sample ledger.
    PaiementsGrid->SetRow(2);
    ASSERT_EQ(PaiementsGrid->GetCurrentRowCell("Index"), "2");
    QTest::mouseClick(Form->SupprimerPaiement_Button, Qt::LeftButton);

    ASSERT_TRUE(WaitFor([&] { return Form->Outbox().Count() == 0; }, 20000)) << Form->Outbox().Serialize();
    EXPECT_EQ(PaymentsWithNote("perdu"), 1);
    EXPECT_EQ(PaymentsWithNote("double"), 2);
    EXPECT_EQ(PaymentsWithNote("virement"), 0);
    EXPECT_EQ(Peer->Ledger.Notes["0001"], "rappeler mardi");
    EXPECT_EQ(Peer->Applied["ADDPAIEMENT"], 3);
    EXPECT_EQ(Peer->Applied["SUPPRPAIEMENT"], 1);
    EXPECT_EQ(Peer->Applied["SETNOTECLIENT"], 1);
    EXPECT_EQ(Form->Status_Line->StateText(), "");
    EXPECT_EQ(OutboxFile(), EmptyOutboxFile());
}

TEST_F(MainWindowOutbox, PaymentDuringAnOutageShowsPendingThenIsRecordedOnce)
{
    StartLoaded();
    Peer->Silent = true;
    RecordPayment("75", "pendant la panne");
    EXPECT_EQ(Form->Status_Line->StateText(), "1 opération en attente de confirmation");
    EXPECT_EQ(GridRowsWithIndex("en attente"), 1);
    // No answer: the title rows turn red, as for data not loaded yet.
    ASSERT_TRUE(
        WaitFor([] { return ClientsGrid->FixedCellColor == kRed && PaiementsGrid->FixedCellColor == kRed; }, 8000));
    EXPECT_NE(Form->Status_Line->StateText().find("ne répond pas"), std::string::npos);
    EXPECT_NE(OutboxFile().find("pendant la panne"), std::string::npos);
    Peer->Silent = false;
    ASSERT_TRUE(WaitFor([&] { return Form->Outbox().Count() == 0 && AllGreen(); }, 10000));
    EXPECT_EQ(PaymentsWithNote("pendant la panne"), 1);
    ASSERT_TRUE(WaitFor([&] { return GridRowsWithIndex("3") == 1; }));
    EXPECT_EQ(GridRowsWithIndex("en attente"), 0);
    EXPECT_EQ(Form->Status_Line->StateText(), "");
    EXPECT_EQ(Form->Status_Line->Message(), "Toutes les opérations sont confirmées par le serveur Compta");
    for (const std::string& D : Compta())
        EXPECT_NE(D.rfind("SUPPRPAIEMENT", 0), 0u) << D;
}

// Deleting an "en attente" row: the payment may have reached the server, so it is deleted by
// its index once a read shows it; the message says so, and no undo puts a copy back.
TEST_F(MainWindowOutbox, PendingRowDeletedIsDeletedOnTheServerOnceConfirmed)
{
    StartLoaded();
    Peer->Silent = true;
    RecordPayment("75", "pendant la panne");
    ASSERT_EQ(GridRowsWithIndex("en attente"), 1);
    PaiementsGrid->SetRow(PaiementsGrid->GetRowCount() - 1);
    ASSERT_EQ(PaiementsGrid->GetCurrentRowCell("Index"), "en attente");
    QTest::mouseClick(Form->SupprimerPaiement_Button, Qt::LeftButton);
    EXPECT_NE(Form->Status_Line->Message().find("dès que le serveur Compta l'aura confirmé"), std::string::npos)
        << Form->Status_Line->Message();
    EXPECT_EQ(GridRowsWithIndex("en attente"), 0);
    EXPECT_FALSE(Form->RetablirPaiement_Button->isVisibleTo(Form.get()));

    Peer->Silent = false;
    ASSERT_TRUE(WaitFor([&] { return Form->Outbox().Count() == 0 && Peer->Applied["SUPPRPAIEMENT"] == 1; }, 15000))
        << Form->Outbox().Serialize();
    EXPECT_EQ(PaymentsWithNote("pendant la panne"), 0);
    EXPECT_EQ(Peer->Applied["ADDPAIEMENT"], 1);
    // Ctrl+Z has nothing to put back.
    EXPECT_FALSE(Form->UndoPaymentDeletion());
    QTest::qWait(500);
    EXPECT_EQ(Peer->Applied["ADDPAIEMENT"], 1);
}

// A payment that the server refuses (no reply, as the documented protocol has it) is sent a
// bounded number of times, then shown "à vérifier"; the user withdraws it.
TEST_F(MainWindowOutbox, RefusedPaymentIsNotSentForEverAndCanBeWithdrawn)
{
    // Every sending spaced as it is, in less time.
    TCorvane_Form::OutboxConfirmDelayMs = 500;
    StartLoaded();
    TCorvane_Form::OutboxConfirmDelayMs = 3000;
    Peer->RequestFault = [](TServer, const std::string& Datagram) {
        return Datagram.rfind("ADDPAIEMENT;", 0) == 0 ? TScriptedPeer::TFault::Drop : TScriptedPeer::TFault::Deliver;
    };
    RecordPayment("14", "refuse");
    ASSERT_TRUE(WaitFor([&] { return Form->Outbox().CountToVerify() == 1; }, 40000)) << Form->Outbox().Serialize();
    int Sent = 0;
    for (const std::string& D : Compta())
        Sent += D.rfind("ADDPAIEMENT;", 0) == 0 ? 1 : 0;
    EXPECT_LE(Sent, TOutbox::kMaxSends);
    EXPECT_EQ(GridRowsWithIndex("\xC3\xA0 v\xC3\xA9rifier"), 1);
    EXPECT_NE(Form->Status_Line->StateText().find("1 à vérifier : ADDPAIEMENT FA10003;05/04/2024;14,00;refuse"),
              std::string::npos)
        << Form->Status_Line->StateText();
    EXPECT_TRUE(Form->RetirerOperations_Button->isVisibleTo(Form.get()));
    QTest::mouseClick(Form->RetirerOperations_Button, Qt::LeftButton);
    EXPECT_EQ(Form->Outbox().Count(), 0);
    EXPECT_EQ(GridRowsWithIndex("\xC3\xA0 v\xC3\xA9rifier"), 0);
    EXPECT_FALSE(Form->RetirerOperations_Button->isVisibleTo(Form.get()));
}

// With a server that keeps change keys, a payment goes with its key and the server's refusal
// comes back with its reason: the payment leaves the outbox and the user reads why.
TEST_F(MainWindowOutbox, PaymentRefusedByItsKeyLeavesWithTheServersReason)
{
    Peer->Extensions = "CLES";
    Peer->ApplyChanges = false;
    Peer->Override = [](TServer, const std::string& Id, const std::string& Payload) -> std::optional<std::string> {
        if (Id != "ADDPAIEMENT" || !Protocol::StartsKeyed(Payload))
            return std::nullopt;
        return "CLE=" + Protocol::SplitKeyed(Payload)->Key + ";REFUSE;facture non suivie par le serveur Compta";
    };
    StartLoaded();
    EXPECT_TRUE(Form->Outbox().KeysSpoken());
    RecordPayment("14", "refusé");
    ASSERT_TRUE(WaitFor([&] { return Form->Outbox().Count() == 0; }));
    int Keyed = 0;
    for (const std::string& D : Compta())
        Keyed += D.rfind("ADDPAIEMENT;CLE=", 0) == 0 ? 1 : 0;
    EXPECT_EQ(Keyed, 1);
    EXPECT_EQ(Form->Status_Line->Message(),
              "Opération refusée par le serveur Compta : paiement de 14,00 du 05/04/2024 sur la facture FA10003 "
              "(facture non suivie par le serveur Compta).");
    EXPECT_EQ(GridRowsWithIndex("en attente"), 0);
}

// One list per user and machine, held by one window; the old list in the working folder is
// taken over once, and lines that cannot be read are set aside and said.
TEST_F(MainWindowOutbox, OutboxFileIsTheUsersOwnHeldByOneWindowAndTakesOverTheOldOne)
{
    std::ofstream(TCorvane_Form::kLegacyOutboxFile, std::ios::binary)
        << "ADDPAIEMENT\tFA10003;05/04/2024;33;repris\tFA10003\t0\t\t1\nillisible\n";
    Start();
    EXPECT_NE(Form->Status_Line->Message().find("1 opération illisible mise de côté dans ./Outbox.txt.illisible"),
              std::string::npos)
        << Form->Status_Line->Message();
    EXPECT_NE(Form->OutboxPath().find("xdg-data"), std::string::npos) << Form->OutboxPath();
    EXPECT_FALSE(std::filesystem::exists(TCorvane_Form::kLegacyOutboxFile));
    ASSERT_TRUE(WaitFor([&] { return PaymentsWithNote("repris") == 1 && Form->Outbox().Count() == 0; }, 10000));
    const std::string Aside = std::string(TCorvane_Form::kLegacyOutboxFile) + ".illisible";
    EXPECT_TRUE(std::filesystem::exists(Aside));
    const std::string Path = Form->OutboxPath();

    // A second window finds the list held and says so; it keeps its changes to itself.
    {
        QLockFile Held(QString::fromStdString(Path + ".lock"));
        Form.reset();
        ASSERT_TRUE(Held.tryLock(0));
        Start();
        EXPECT_EQ(Form->OutboxPath(), "");
        EXPECT_NE(Form->Status_Line->Message().find("utilise déjà la liste des opérations en attente"),
                  std::string::npos)
            << Form->Status_Line->Message();
    }
}

TEST_F(MainWindowOutbox, UnconfirmedChangesSurviveTheClientAndAreCheckedAtTheNextStart)
{
    StartLoaded();
    // One payment never reaches the server, the other does but its confirmation never comes back.
    Peer->RequestFault = [](TServer, const std::string& Datagram) {
        const bool Lost =
            Datagram == "ADDPAIEMENT;FA10003;05/04/2024;10;perdu" || Datagram.rfind("GRILLEPAIEMENTS;", 0) == 0;
        return Lost ? TScriptedPeer::TFault::Drop : TScriptedPeer::TFault::Deliver;
    };
    RecordPayment("10", "perdu");
    RecordPayment("20", "arrive");
    ASSERT_TRUE(WaitFor([&] { return PaymentsWithNote("arrive") == 1; }));
    EXPECT_EQ(Form->Outbox().Count(), 2);
    // Closing asks first; "Non" keeps the window.
    std::string Question;
    SetAskAnswerer([&](const std::string&, const std::string& Q) { return Question = Q, false; });
    Form->close();
    EXPECT_TRUE(Form->isVisible());
    EXPECT_NE(Question.find("2 opérations ne sont pas encore confirmées"), std::string::npos);
    Form.reset();

    Peer->RequestFault = nullptr;
    Start();
    ASSERT_TRUE(WaitFor([&] { return Form->Outbox().Count() == 0; }, 10000)) << Form->Outbox().Serialize();
    EXPECT_EQ(PaymentsWithNote("perdu"), 1);
    EXPECT_EQ(PaymentsWithNote("arrive"), 1);
    EXPECT_EQ(OutboxFile(), EmptyOutboxFile());
    // Nothing left: closing asks nothing.
    Question.clear();
    Form->close();
    EXPECT_FALSE(Form->isVisible());
    EXPECT_EQ(Question, "");
}

TEST_F(MainWindowOutbox, CheckOfAnotherInvoiceLeavesTheShownPaymentsAlone)
{
    StartLoaded();
    Peer->Silent = true;
    RecordPayment("75", "pendant la panne");
    // The user moves to another invoice of the customer while the server is silent.
    const int Other = RowOf(*FacturesGrid, "FA10002", "Facture");
    ASSERT_GT(Other, 0);
    FacturesGrid->SetRow(Other);
    ASSERT_TRUE(
        WaitFor([] { return PaiementsGrid->FixedCellColor == kRed && ClientsGrid->FixedCellColor == kRed; }, 8000));
    Peer->Silent = false;
    ASSERT_TRUE(WaitFor([&] { return Form->Outbox().Count() == 0; }, 10000));
    EXPECT_EQ(PaymentsWithNote("pendant la panne"), 1);
    // The payments of FA10003 that confirmed the change are not shown under FA10002.
    QTest::qWait(300);
    for (int Row = 1; Row < PaiementsGrid->GetRowCount(); ++Row)
        EXPECT_NE(PaiementsGrid->GetCellByColName("Facture", Row), "FA10003") << Row;
}

// While a change is unconfirmed the outbox reads the customer's invoices, the invoice's
// payments and the note again and again: those answers update the rows in place and never
// move the user, reset the payment being typed or overwrite the note being typed.
TEST_F(MainWindowOutbox, ChecksNeverMoveTheUserNorTouchWhatIsBeingTyped)
{
    StartLoaded();
    // The unfollow and the note never arrive: they stay unconfirmed, and checked.
    Peer->RequestFault = [](TServer, const std::string& Datagram) {
        const bool Lost = Datagram.rfind("SUPPRFACTURE;", 0) == 0 || Datagram.rfind("SETNOTECLIENT;", 0) == 0;
        return Lost ? TScriptedPeer::TFault::Drop : TScriptedPeer::TFault::Deliver;
    };
    const int Unfollowed = RowOf(*FacturesGrid, "FA10004", "Facture");
    ASSERT_GT(Unfollowed, 0);
    FacturesGrid->SetRow(Unfollowed);
    QTest::mouseClick(Form->NePlusSuivre_Button, Qt::LeftButton);
    // The user's own read after it reloads the invoices; then the user moves on.
    Flush();
    ASSERT_TRUE(WaitFor([] { return AllGreen(); }));
    const int Other = RowOf(*FacturesGrid, "FA10002", "Facture");
    ASSERT_GT(Other, 0);
    FacturesGrid->SetRow(Other);
    ASSERT_TRUE(WaitFor([] { return PaiementsGrid->FixedCellColor == kGreen; }));
    Flush();
    Form->Note_client_Edit->SetText("en cours de saisie");
    Form->Paiement_Montant_Edit->SetText("42");
    Form->PaiementNote_Edit->SetText("tape");
    Peer->ClearReceived();
    // Two rounds of checks of both reads, answered.
    auto Asked = [&](const std::string& Datagram) { return std::count(Compta().begin(), Compta().end(), Datagram); };
    ASSERT_TRUE(WaitFor([&] { return Asked("GRILLEFACTURES;0001") >= 2 && Asked("GETNOTECLIENT;0001") >= 2; }, 15000));
    Flush();
    EXPECT_EQ(Form->Outbox().Count(), 2);
    EXPECT_EQ(FacturesGrid->GetCurrentRowCell("Facture"), "FA10002");
    EXPECT_EQ(Form->Paiement_CurFacture_Label->Caption(), "FA10002");
    EXPECT_EQ(Form->Paiement_Montant_Edit->Text(), "42");
    EXPECT_EQ(Form->PaiementNote_Edit->Text(), "tape");
    EXPECT_EQ(Form->Note_client_Edit->Text(), "en cours de saisie");
    EXPECT_TRUE(AllGreen());
}

} // namespace

} // namespace test_mainwin_outbox
