// The main window's changes go to the customer, invoice and payment the user sees, and no
// further: selections that follow deletions, the note box, deleted payments, impossible
// dates, clicks on the current row, server text in labels; the refusals and questions of
// the payment and invoice panels; putting a deleted payment back; accented text.
#include <QFontMetrics>

#include "session/LOutbox_Unit.h"
#include "session/LPaymentInput_Unit.h"
#include "tests/app/MainWindowFixture.h"
#include "text/LDisplayText_unit.h"
#include "toolkit/TStatusLine.h"

namespace test_mainwin_faults {

using namespace TestPeer;
using namespace MainWindowTest;

namespace {

class MainWindowFaults : public MainWindow {
protected:
    // Sends a reply and waits until it has been handled: a proposal reply queued behind it
    // shows its amount in the payment panel. Unlike a note, it is taken for any customer: it
    // names no invoice number, so it cannot be a late one.
    void DeliverAnyway(const std::string& Id, const std::string& Payload)
    {
        static int Serial = 0;
        const std::string Marker = std::to_string(900000 + ++Serial);
        Peer->Send(TServer::Compta, Id, Payload);
        Peer->Send(TServer::Compta, "PAVEPAIEMENTS", "marque;" + Marker);
        ASSERT_TRUE(WaitFor([&] { return Form->Paiement_Montant_Edit->Text() == FormatAmount(Marker); }));
    }

    static void ClickCurrentRow(TStringGrid* Grid)
    {
        const TRect Cell = Grid->CellRect(1, Grid->Row());
        ASSERT_GT(Cell.Width(), 0);
        QTest::mouseClick(Grid->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(Cell.Left + 3, Cell.Top + 3));
    }

    void FillPayment(const std::string& Date, const std::string& Amount, const std::string& Note)
    {
        Form->DateEdit1->SetText(Date);
        Form->Paiement_Montant_Edit->SetText(Amount);
        Form->PaiementNote_Edit->SetText(Note);
    }

    std::string StatusMessage() const { return Form->Status_Line->Message(); }
};

bool Contains(const std::string& Text, const std::string& Part) { return Text.find(Part) != std::string::npos; }

TEST_F(MainWindowFaults, DeletingTheSelectedCustomerSelectsTheNextOneThroughItsHandler)
{
    StartLoaded();
    // The customer above the selected one goes: the selection stays on the same customer.
    ClientsGrid->SetRow(3);
    ASSERT_TRUE(WaitFor([&] {
        return AllGreen() && Form->Note_client_Edit->Text() == "paie en fin de mois" &&
               Form->Paiement_Montant_Edit->Text() == "2\xC2\xA0"
                                                      "500,00";
    }));
    Flush();
    Peer->ClearReceived();
    DeliverAnyway("UPDATEGRILLECLIENTS", "0002;del");
    EXPECT_EQ(ClientsGrid->GetCurrentRowCell("Client"), "0003");
    EXPECT_EQ(Form->Label17->Caption(), "Notes 0003");
    Flush();
    EXPECT_TRUE(Compta().empty());

    // The selected customer goes: the one now under the selection is selected for real.
    DeliverAnyway("UPDATEGRILLECLIENTS", "0003;del");
    ASSERT_EQ(ClientsGrid->GetCurrentRowCell("Client"), "0120");
    EXPECT_EQ(Form->Label17->Caption(), "Notes 0120");
    EXPECT_EQ(Form->ReleveClient_Button->text().toStdString(), "Releve Client 0120");
    EXPECT_EQ(Form->RelevePays_Button->text().toStdString(), "Releve GABON");
    ASSERT_TRUE(WaitFor([&] { return Form->Note_client_Edit->isEnabled(); }));
    // The note box and the statement button now speak for 0120.
    Peer->Silent = true;
    Form->Note_client_Edit->SetText("vu");
    Form->ReleveClient_Button->click();
    Flush();
    EXPECT_EQ(Compta(),
              (Datagrams{"GETNOTECLIENT;0120", "GRILLEFACTURES;0120", "SETNOTECLIENT;0120;vu", "RELEVECLIENT;0120"}));
}

TEST_F(MainWindowFaults, DeletingTheSelectedInvoiceSelectsTheNextOneThroughItsHandler)
{
    StartLoaded();
    ASSERT_EQ(FacturesGrid->GetCurrentRowCell("Facture"), "FA10003");
    DeliverAnyway("UPDATEGRILLEFACTURES", "0001;FA10003;del");
    ASSERT_EQ(FacturesGrid->GetCurrentRowCell("Facture"), "FA10002");
    ASSERT_TRUE(WaitFor([&] { return Form->Paiement_CurFacture_Label->Caption() == "FA10002"; }));
    EXPECT_TRUE(Form->NePlusSuivre_Button->isEnabled());
    Peer->Silent = true;
    Form->NePlusSuivre_Button->click();
    Flush();
    EXPECT_EQ(Compta(), (Datagrams{"GRILLEPAIEMENTS;FA10002", "PAVEPAIEMENTS;FA10002", "SUPPRFACTURE;FA10002",
                                   "GRILLEFACTURES;0001", "UPDATEGRILLECLIENTS;0001"}));
}

TEST_F(MainWindowFaults, TheNoteBoxSendsOnlyTheNoteOfItsOwnCustomerWhole)
{
    StartLoaded();
    // A note holding ";" shows whole, and an edit keeps all of it.
    EXPECT_EQ(Form->Note_client_Edit->Text(), "a rappeler;le lundi");
    Peer->Silent = true;
    Form->Note_client_Edit->end(false);
    QTest::keyClicks(Form->Note_client_Edit, QStringLiteral("!"));

    // Another customer: nothing editable until its own note arrives, and a late answer for
    // the previous customer does not count.
    ClientsGrid->SetRow(3);
    EXPECT_EQ(Form->Note_client_Edit->Text(), "");
    EXPECT_FALSE(Form->Note_client_Edit->isEnabled());
    Form->Note_client_Edit->SetText("a rappeler!");
    DeliverAnyway("GETNOTECLIENT", "0001;a rappeler;le lundi");
    EXPECT_EQ(Form->Note_client_Edit->Text(), "a rappeler!");
    EXPECT_FALSE(Form->Note_client_Edit->isEnabled());
    Form->Note_client_Edit->SetText("");
    DeliverAnyway("GETNOTECLIENT", "0003;paie en fin de mois");
    EXPECT_TRUE(Form->Note_client_Edit->isEnabled());
    Form->Note_client_Edit->end(false);
    QTest::keyClicks(Form->Note_client_Edit, QStringLiteral("!"));
    Flush();
    EXPECT_EQ(Compta(), (Datagrams{"SETNOTECLIENT;0001;a rappeler;le lundi!", "GETNOTECLIENT;0003",
                                   "GRILLEFACTURES;0003", "SETNOTECLIENT;0003;paie en fin de mois!"}));
}

TEST_F(MainWindowFaults, ADeletedPaymentLeavesNothingToDeleteUntilAPaymentIsChosenAgain)
{
    Peer->Ledger.Payments.push_back({"FA10003", "3", "25/03/2024", "5000", "especes"});
    StartLoaded();
    PaiementsGrid->SetRow(2);
    ASSERT_TRUE(Form->SupprimerPaiement_Button->isEnabled());
    // The server answers the follow-ups without the deleted payment.
    Peer->Ledger.Payments.erase(Peer->Ledger.Payments.begin() + 1);
    Form->SupprimerPaiement_Button->click();
    EXPECT_FALSE(Form->SupprimerPaiement_Button->isEnabled());
    EXPECT_EQ(Form->Paiement_Montant_Edit->Text(), "");
    EXPECT_EQ(Form->PaiementNote_Edit->Text(), "");
    EXPECT_EQ(Form->Paiement_CurFacture_Label->Caption(), "FA10003");
    ASSERT_TRUE(WaitFor([&] { return PaiementsGrid->FixedCellColor == kGreen && PaiementsGrid->GetRowCount() == 3; }));
    Flush();
    // The reload made payment 1 current; the user did not choose it.
    EXPECT_FALSE(Form->SupprimerPaiement_Button->isEnabled());
    EXPECT_EQ(Form->PaiementNote_Edit->Text(), "");
    // Last, the customer's row read again once the reads confirmed the deletion.
    EXPECT_EQ(Compta(), (Datagrams{"SUPPRPAIEMENT;FA10003;2", "UPDATEGRILLEFACTURES;FA10003", "GRILLEPAIEMENTS;FA10003",
                                   "UPDATEGRILLECLIENTS;0001", "UPDATEGRILLECLIENTS;0001"}));
    EXPECT_EQ(Questions.size(), 1u);

    // A click on it chooses it, even though it is the current row.
    ClickCurrentRow(Form->Paiements_StringGrid);
    EXPECT_TRUE(Form->SupprimerPaiement_Button->isEnabled());
    EXPECT_EQ(Form->PaiementNote_Edit->Text(), "cheque");

    // Any reload of the payments, here after a copy of it is recorded, asks for a new choice.
    Peer->ClearReceived();
    Form->Paiement_Ajouter_Button->click();
    ASSERT_TRUE(WaitFor([&] { return !Form->SupprimerPaiement_Button->isEnabled(); }));
    Flush();
    ASSERT_FALSE(Compta().empty());
    EXPECT_EQ(Compta().front(), "ADDPAIEMENT;FA10003;16/03/2024;20000,00;cheque");
}

TEST_F(MainWindowFaults, APaymentDateNamingNoDayIsShownAsItIsAndRefused)
{
    StartLoaded();
    DeliverAnyway("GRILLEPAIEMENTS", "FA10003;1;16/03/2024;20000;cheque;FA10003;2;31/02/2024;500;erreur");
    PaiementsGrid->SetRow(2);
    EXPECT_EQ(Form->DateEdit1->Text(), "31/02/2024");
    EXPECT_EQ(Form->Paiement_Montant_Edit->Text(), "500,00");
    TestUtils::TRecordingSink Sink;
    Peer->Silent = true;
    Form->Paiement_Ajouter_Button->click();
    Flush();
    EXPECT_TRUE(Compta().empty());
    EXPECT_EQ(StatusMessage(), "Date : le 31/02/2024 n'existe pas.");
    EXPECT_TRUE(Sink.Has("TCorvane_Form.Paiement_Ajouter_ButtonClick : Erreur de format des donnees du paiement"));
}

TEST_F(MainWindowFaults, ClickingTheCurrentCustomerOrInvoiceKeepsThePaymentBeingTyped)
{
    StartLoaded();
    Peer->Silent = true;
    FillPayment("05/04/2024", "1500", "acompte");
    ClickCurrentRow(Form->Clients_StringGrid);
    ClickCurrentRow(Form->Factures_StringGrid);
    EXPECT_EQ(Form->Paiement_Montant_Edit->Text(), "1500");
    EXPECT_EQ(Form->PaiementNote_Edit->Text(), "acompte");
    EXPECT_EQ(Form->DateEdit1->Text(), "05/04/2024");
    Flush();
    EXPECT_TRUE(Compta().empty());
}

// "Ajouter" pays the invoice the panel names: a proposal that comes late for an invoice
// selected before must not turn the panel to it while another invoice is shown.
TEST_F(MainWindowFaults, ALateProposalForAnotherInvoiceLeavesThePaymentPanelAlone)
{
    StartLoaded();
    const std::string Shown = Form->Paiement_CurFacture_Label->Caption();
    ASSERT_NE(Shown, "FA10001");
    FillPayment("05/04/2024", "1500", "acompte");
    Deliver("PAVEPAIEMENTS", "FA10001;999,00");
    EXPECT_EQ(Form->Paiement_CurFacture_Label->Caption(), Shown);
    EXPECT_EQ(Form->Paiement_Montant_Edit->Text(), "1500");
    EXPECT_EQ(Form->PaiementNote_Edit->Text(), "acompte");
    // The shown invoice's own proposal still fills it.
    Deliver("PAVEPAIEMENTS", Shown + ";250,00");
    EXPECT_EQ(Form->Paiement_Montant_Edit->Text(), "250,00");
    EXPECT_EQ(Form->PaiementNote_Edit->Text(), "");
}

TEST_F(MainWindowFaults, LabelsShowServerTextAsPlainText)
{
    StartLoaded();
    Peer->Ledger.ComptaDetails["FA12345"] = "0005;x;<b>X</b>;02/04/2024;75000;due";
    Form->AjouterFacture_Edit->SetText("12345");
    ASSERT_TRUE(WaitFor([&] { return Form->Facture_CodeClient_Label->Caption() == "0005"; }));
    // Shown as rich text, the label would be one bold letter wide.
    const TLabel* Label = Form->Facture_Societe_Label;
    EXPECT_GE(Label->width(), Label->fontMetrics().horizontalAdvance(QStringLiteral("<b>X</b>")));
}

TEST_F(MainWindowFaults, PaymentPanelNamesTheFieldAndReasonOfARefusalAndReadsGroupedAmounts)
{
    StartLoaded();
    // 100000 due, 30000 paid: amounts up to 70000 are recorded without a question.
    DeliverAnyway("UPDATEGRILLEFACTURES", "0001;FA10003;15/03/2024;100000;partiel");
    Peer->Silent = true;
    const struct {
        const char* Invoice;
        const char* Date;
        const char* Amount;
        const char* Result; // the ADDPAIEMENT payload, or the message shown for a refusal
    } Cases[] = {
        {"FA10003", "05/04/2024", "1 000,00", "ADDPAIEMENT;FA10003;05/04/2024;1000,00;note"},
        {"FA10003", "05/04/2024",
         "12\xC2\xA0"
         "345.5",
         "ADDPAIEMENT;FA10003;05/04/2024;12345,50;note"},
        // A third decimal is refused, naming the field: the server would round it away.
        {"FA10003", "05/04/2024", "12,3456",
         "Montant : \xC2\xAB\xC2\xA0"
         "12,3456\xC2\xA0\xC2\xBB a plus de deux d\xC3\xA9"
         "cimales"},
        {"FA10003", "05/04/2024", "0", "Montant : un paiement de 0,00 n'est pas enregistr\xC3\xA9."},
        {"FA10003", "05/04/2024", "12345678901234",
         "Montant : \xC2\xAB\xC2\xA0"
         "12345678901234\xC2\xA0\xC2\xBB d\xC3\xA9passe"},
        {"FA10003", "05/04/2024", "12a",
         "Montant : \xC2\xAB\xC2\xA0"
         "12a\xC2\xA0\xC2\xBB contient des lettres."},
        {"FA10003", "05/04/2024", "", "Montant : le montant est vide."},
        {"FA10003", "05/04/2024", "10 00",
         "Montant : \xC2\xAB\xC2\xA0"
         "10 00\xC2\xA0\xC2\xBB n'est pas un montant"},
        {"FA10003", "30/02/2024", "10", "Date : le 30/02/2024 n'existe pas."},
        {"FA10003", "5/04/2024", "10",
         "Date : \xC2\xAB\xC2\xA0"
         "5/04/2024\xC2\xA0\xC2\xBB n'est pas une date jj/mm/aaaa."},
        {"-", "05/04/2024", "10", "Facture : aucune facture choisie"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(std::string(C.Invoice) + " " + C.Date + " [" + C.Amount + "]");
        TestUtils::TRecordingSink Sink;
        Peer->ClearReceived();
        Form->Status_Line->ShowMessage("");
        Form->Paiement_CurFacture_Label->SetCaption(C.Invoice);
        FillPayment(C.Date, C.Amount, "note");
        Form->Paiement_Ajouter_Button->click();
        Flush();
        if (Contains(C.Result, "ADDPAIEMENT")) {
            ASSERT_FALSE(Compta().empty());
            EXPECT_EQ(Compta().front(), C.Result);
            EXPECT_EQ(Sink.ErrorCount(), 0);
        } else {
            EXPECT_TRUE(Compta().empty());
            EXPECT_TRUE(StatusMessage().rfind(C.Result, 0) == 0) << StatusMessage();
            EXPECT_EQ(Sink.ErrorCount(), 1);
        }
    }
    EXPECT_TRUE(Questions.empty());
}

TEST_F(MainWindowFaults, InvoicePanelTakesTheFaPrefixAndRefusesUnknownNumbers)
{
    StartLoaded();
    const struct {
        const char* Typed;
        const char* Result; // the ADDFACTURE datagram, or the message shown for a refusal
    } Cases[] = {
        {"FA10002", "ADDFACTURE;FA10002;20/02/2024;0001;PHARMACIE;50000"},
        {"fa10001", "ADDFACTURE;FA10001;05/01/2024;0001;PHARMACIE;100000"},
        // The peer knows nothing of it: the labels show "-" and nothing may be added.
        {"FA12346", "Facture : FA12346 est inconnue"},
        {"1234", "Facture : \xC2\xAB\xC2\xA0"
                 "FA1234\xC2\xA0\xC2\xBB n'est pas un num\xC3\xA9ro de facture"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Typed);
        Peer->Silent = false;
        Form->AjouterFacture_Edit->SetText(C.Typed);
        if (Contains(C.Result, "ADDFACTURE"))
            ASSERT_TRUE(WaitFor([&] { return Form->Facture_CodeClient_Label->Caption() == "0001"; }));
        else
            DeliverAnyway("INCONNU", "");
        // What "Ajouter" sends is recorded without the replies' cascade.
        Peer->Silent = true;
        Flush();
        Peer->ClearReceived();
        Form->NouvelleFactureAjouter_Button->click();
        Flush();
        if (Contains(C.Result, "ADDFACTURE")) {
            ASSERT_FALSE(Compta().empty());
            EXPECT_EQ(Compta().front(), C.Result);
        } else {
            EXPECT_TRUE(Compta().empty());
            EXPECT_TRUE(StatusMessage().rfind(C.Result, 0) == 0) << StatusMessage();
        }
    }

    // The answer for a number typed before arrives late: it describes nothing now typed. An
    // invoice not followed, typed with its prefix, is asked of the management server.
    Peer->Silent = false;
    Peer->ClearReceived();
    Peer->Ledger.ComptaDetails["FA12345"] = "0005;FA12345;PHARMACIE NOUVELLE;02/04/2024;75000;due";
    Peer->Ledger.ComptaDetails["FA12347"] = ";FA12347;;;;Non Suivie";
    Form->AjouterFacture_Edit->SetText("12345");
    Form->AjouterFacture_Edit->SetText("FA12346");
    Flush();
    DeliverAnyway("INCONNU", "");
    EXPECT_EQ(Form->Facture_CodeClient_Label->Caption(), "-");
    EXPECT_EQ(Form->Facture_Societe_Label->Caption(), "-");
    Form->AjouterFacture_Edit->SetText("FA12347");
    ASSERT_TRUE(WaitFor([&] { return !Gestion().empty(); }));
    EXPECT_EQ(Gestion(), Datagrams{"INFOCOMPTABLEFACTURE;FA12347"});
}

TEST_F(MainWindowFaults, DeletingAPaymentAndStoppingToFollowAskFirst)
{
    StartLoaded();
    Peer->Silent = true;
    AnswerYes = false;
    PaiementsGrid->SetRow(2);
    Form->SupprimerPaiement_Button->click();
    EXPECT_TRUE(Form->SupprimerPaiement_Button->isEnabled());
    EXPECT_EQ(Form->PaiementNote_Edit->Text(), "virement");
    FacturesGrid->SetRow(2);
    Form->NePlusSuivre_Button->click();
    ASSERT_EQ(Questions.size(), 2u);
    EXPECT_TRUE(Contains(Questions[0], "paiement n\xC2\xB0"
                                       "2 de la facture FA10003 (20/03/2024, 10\xC2\xA0"
                                       "000,00, virement)"));
    EXPECT_TRUE(Contains(Questions[1], "Ne plus suivre la facture FA10002 du client 0001"));
    Flush();
    EXPECT_EQ(Compta(), (Datagrams{"GRILLEPAIEMENTS;FA10002", "PAVEPAIEMENTS;FA10002"}));
}

TEST_F(MainWindowFaults, UnusualAmountsAskWithTheBalanceThatWouldResult)
{
    StartLoaded();
    DeliverAnyway("UPDATEGRILLEFACTURES", "0001;FA10003;15/03/2024;100000;partiel");
    Peer->Silent = true;
    const struct {
        const char* Amount;
        bool Answer;
        const char* Question; // nullptr: none asked
    } Cases[] = {
        {"70000,01", false, "Le reste d\xC3\xBB deviendrait -0,01."},
        {"-5", false,
         "Le montant -5,00 est n\xC3\xA9gatif. Le reste d\xC3\xBB deviendrait 70\xC2\xA0"
         "005,00."},
        // Three digits after the mark: twelve thousand five hundred written the French way?
        // "No" sends nothing; nothing is ever rounded.
        {"12.500", false,
         "a trois d\xC3\xA9\x63imales. Vouliez-vous dire 12\xC2\xA0"
         "500,00 ?"},
        {"12,345", false,
         "Vouliez-vous dire 12\xC2\xA0"
         "345,00 ?"},
        {"70000", true, nullptr},
        // The payment just recorded is not confirmed yet (the server is silent), but it is
        // owed no more: nothing remains due.
        {"80 000", true,
         "Le reste d\xC3\xBB deviendrait -80\xC2\xA0"
         "000,00."},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Amount);
        Questions.clear();
        AnswerYes = C.Answer;
        Peer->ClearReceived();
        Form->Paiement_CurFacture_Label->SetCaption("FA10003");
        FillPayment("05/04/2024", C.Amount, "");
        Form->Paiement_Ajouter_Button->click();
        Flush();
        if (C.Question) {
            ASSERT_EQ(Questions.size(), 1u);
            EXPECT_TRUE(Contains(Questions[0], C.Question)) << Questions[0];
        } else {
            EXPECT_TRUE(Questions.empty());
        }
        EXPECT_EQ(!Compta().empty() && Contains(Compta().front(), "ADDPAIEMENT"), C.Answer);
    }
}

// Undo is offered only once the server shows the deletion, so that the payment put back is
// never confirmed by the very row being deleted; and it puts back exactly one payment.
TEST_F(MainWindowFaults, ADeletedPaymentIsPutBackOnceAfterTheServerConfirmsItsDeletion)
{
    StartLoaded();
    Peer->Silent = true;
    PaiementsGrid->SetRow(2);
    Form->SupprimerPaiement_Button->click();
    EXPECT_FALSE(Form->RetablirPaiement_Button->isVisibleTo(Form.get()));
    Form->Paiements_StringGrid->setFocus();
    QTest::keyClick(Form->Paiements_StringGrid, Qt::Key_Z, Qt::ControlModifier);
    Flush();
    EXPECT_EQ(Compta(), (Datagrams{"SUPPRPAIEMENT;FA10003;2", "UPDATEGRILLEFACTURES;FA10003", "GRILLEPAIEMENTS;FA10003",
                                   "UPDATEGRILLECLIENTS;0001"}));

    // The payments read again without it: the deletion is confirmed, and may be undone.
    DeliverAnyway("GRILLEPAIEMENTS", "FA10003;1;16/03/2024;20000;cheque");
    ASSERT_TRUE(Form->RetablirPaiement_Button->isVisibleTo(Form.get()));
    // The customer's row read again for the deletion confirmed has left first.
    Flush();
    EXPECT_EQ(LastCompta("UPDATEGRILLECLIENTS;"), "UPDATEGRILLECLIENTS;0001");
    Peer->ClearReceived();
    Form->Paiements_StringGrid->setFocus();
    QTest::keyClick(Form->Paiements_StringGrid, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(Form->RetablirPaiement_Button->isVisibleTo(Form.get()));
    // Once only: the payment recorded again is a new one.
    QTest::keyClick(Form->Paiements_StringGrid, Qt::Key_Z, Qt::ControlModifier);
    Flush();
    EXPECT_EQ(Compta(), (Datagrams{"ADDPAIEMENT;FA10003;20/03/2024;10000,00;virement", "UPDATEGRILLEFACTURES;FA10003",
                                   "GRILLEPAIEMENTS;FA10003", "UPDATEGRILLECLIENTS;0001"}));
    // Confirmed by a row under a new index only: the list still shows index 1 alone.
    DeliverAnyway("GRILLEPAIEMENTS", "FA10003;1;16/03/2024;20000;cheque");
    EXPECT_EQ(Form->Outbox().Count(), 1);
    DeliverAnyway("GRILLEPAIEMENTS", "FA10003;1;16/03/2024;20000;cheque;FA10003;3;20/03/2024;10000,00;virement");
    EXPECT_EQ(Form->Outbox().Count(), 0);

    // Another invoice shown when the confirmation comes: nothing to put back.
    Peer->ClearReceived();
    PaiementsGrid->SetRow(1);
    Form->SupprimerPaiement_Button->click();
    FacturesGrid->SetRow(2);
    DeliverAnyway("GRILLEPAIEMENTS", "FA10003;3;20/03/2024;10000,00;virement");
    EXPECT_FALSE(Form->RetablirPaiement_Button->isVisibleTo(Form.get()));
    EXPECT_FALSE(Form->UndoPaymentDeletion());
}

TEST_F(MainWindowFaults, AccentedTextGoesToTheWireAndBackAsUtf8)
{
    Peer->Ledger.Customers[0].Name = "PHARMACIE SAINT-\xC3\x89LOI";
    Peer->Ledger.Notes["0001"] = "\xC3\xA0 rappeler, r\xC3\xA9gl\xC3\xA9 ?";
    Peer->Ledger.Payments[1].Note = "re\xC3\xA7u n\xC2\xB0"
                                    "3";
    StartLoaded();
    EXPECT_EQ(ClientsGrid->GetCellByColName("Societe", 1), "PHARMACIE SAINT-\xC3\x89LOI");
    EXPECT_EQ(Form->Note_client_Edit->text(), QStringLiteral("à rappeler, réglé ?"));
    PaiementsGrid->SetRow(2);
    EXPECT_EQ(Form->PaiementNote_Edit->text(), QStringLiteral("reçu n°3"));

    Peer->Silent = true;
    Form->Note_client_Edit->end(false);
    // A key that types a letter outside ASCII, as a French keyboard has.
    QTest::sendKeyEvent(QTest::Click, Form->Note_client_Edit, Qt::Key_Eacute, QStringLiteral("é"), Qt::NoModifier);
    Form->DateEdit1->SetText("05/04/2024");
    Form->PaiementNote_Edit->setText(QStringLiteral("chèque n°7"));
    Form->Paiement_Ajouter_Button->click();
    Flush();
    ASSERT_GE(Compta().size(), 2u);
    EXPECT_EQ(Compta()[0], "SETNOTECLIENT;0001;\xC3\xA0 rappeler, r\xC3\xA9gl\xC3\xA9 ?\xC3\xA9");
    EXPECT_EQ(Compta()[1], "ADDPAIEMENT;FA10003;05/04/2024;10000,00;ch\xC3\xA8que n\xC2\xB0"
                           "7");
}

TEST(PaymentInput, AmountsAndInvoiceNumbersAsTyped)
{
    const struct {
        const char* Typed;
        TAmountCheck Check;
        int64_t Cents;
        std::optional<int64_t> Thousands;
    } Amounts[] = {
        {"12,5", TAmountCheck::Ok, 1250, {}},
        {" 1 000 000.25 ", TAmountCheck::Ok, 100000025, {}},
        {"-1\xE2\x80\xAF"
         "000",
         TAmountCheck::Ok,
         -100000,
         {}},
        {"0", TAmountCheck::Ok, 0, {}},
        {"1000 000", TAmountCheck::Malformed, 0, {}},
        {"1 00", TAmountCheck::Malformed, 0, {}},
        {"12,", TAmountCheck::Malformed, 0, {}},
        {"1,2,3", TAmountCheck::Malformed, 0, {}},
        {"--1", TAmountCheck::Malformed, 0, {}},
        {"1e5", TAmountCheck::Letters, 0, {}},
        {"  ", TAmountCheck::Empty, 0, {}},
        // A third decimal is never rounded away; three digits may be thousands.
        {"12,345", TAmountCheck::TooManyDecimals, 0, 1234500},
        {"12.500", TAmountCheck::TooManyDecimals, 0, 1250000},
        {"1 012,500", TAmountCheck::TooManyDecimals, 0, {}},
        {"12,3456", TAmountCheck::TooManyDecimals, 0, {}},
        // The server keeps thirteen digits before the mark.
        {"9999999999999,99", TAmountCheck::Ok, 999999999999999, {}},
        {"10000000000000", TAmountCheck::TooLarge, 0, {}},
        {"99999999999999999999999", TAmountCheck::TooLarge, 0, {}},
    };
    for (const auto& A : Amounts) {
        SCOPED_TRACE(A.Typed);
        const TAmountInput Input = ReadTypedAmount(A.Typed);
        EXPECT_EQ(Input.Check, A.Check);
        EXPECT_EQ(Input.Cents, A.Cents);
        EXPECT_EQ(Input.ThousandsCents, A.Thousands);
    }
    EXPECT_EQ(AmountCents("20000,00"), 2000000);
    EXPECT_EQ(AmountCents("-0.5"), -50);
    EXPECT_EQ(AmountCents("1,005"), std::nullopt);
    EXPECT_EQ(AmountCents("abc"), std::nullopt);
    EXPECT_EQ(FormatCents(-1234567), "-12\xC2\xA0"
                                     "345,67");
    EXPECT_EQ(FormatCents(5), "0,05");
    EXPECT_EQ(InvoiceNumberOfTyped("12345"), "FA12345");
    EXPECT_EQ(InvoiceNumberOfTyped(" fa 12345"), "FA12345");
    EXPECT_EQ(InvoiceNumberOfTyped("F12345"), "FAF12345");
}

} // namespace

} // namespace test_mainwin_faults
