// The main window driven offscreen against a scripted peer on 127.0.0.1 that plays both
// servers: the exact request datagrams, the replies' effects on grids and panels, and the
// layout rule.
#include "tests/app/MainWindowFixture.h"
#include "toolkit/TAsk.h"

namespace test_mainwin {

using namespace TestPeer;
using namespace MainWindowTest;
using Datagrams = std::vector<std::string>;

namespace {

TEST_F(MainWindow, StartUpRequestsTheCustomersAndCascadesDownToThePayments)
{
    Start();
    // Before any reply: titled grids on red title rows, both banner buttons off, today's date.
    EXPECT_EQ(ClientsGrid->GetCell(1, 0), "Client");
    EXPECT_EQ(FacturesGrid->GetCell(5, 0), "Status");
    EXPECT_EQ(PaiementsGrid->GetCell(2, 0), "Index");
    EXPECT_EQ(ClientsGrid->FixedCellColor, kRed);
    EXPECT_EQ(FacturesGrid->FixedCellColor, kRed);
    EXPECT_EQ(PaiementsGrid->FixedCellColor, kRed);
    EXPECT_FALSE(Form->NePlusSuivre_Button->isEnabled());
    EXPECT_FALSE(Form->SupprimerPaiement_Button->isEnabled());
    EXPECT_EQ(Form->DateEdit1->Text(), Today());
    EXPECT_TRUE(Form->isVisible());
    EXPECT_TRUE(Form->windowState() & Qt::WindowMaximized);
    EXPECT_EQ(Form->ComptaServerPort, Peer->Port(TServer::Compta));
    EXPECT_EQ(Form->GestionServerPort, Peer->Port(TServer::Gestion));

    ASSERT_TRUE(WaitFor([&] { return AllGreen() && Form->Paiement_CurFacture_Label->Caption() == "FA10003"; }));
    Flush();
    // The note reply sends no SETNOTECLIENT back.
    EXPECT_EQ(Compta(), kCascade);
    EXPECT_TRUE(Gestion().empty());

    EXPECT_TRUE(ClientsLoaded);
    EXPECT_EQ(ClientsGrid->GetRowCount(), 5);
    EXPECT_EQ(ClientsGrid->GetRow(), 1);
    // Newest invoice first.
    EXPECT_EQ(FacturesGrid->GetCellByColName("Facture", 1), "FA10003");
    EXPECT_EQ(FacturesGrid->GetCellByColName("Facture", 5), "FA10005");
    EXPECT_EQ(FacturesGrid->GetRow(), 1);
    EXPECT_EQ(PaiementsGrid->GetCellByColName("Note", 2), "virement");

    // A note holding ";" shows whole.
    EXPECT_EQ(Form->Note_client_Edit->Text(), "a rappeler;le lundi");
    EXPECT_EQ(Form->Label17->Caption(), "Notes 0001");
    EXPECT_EQ(Form->ReleveClient_Button->text().toStdString(), "Releve Client 0001");
    EXPECT_EQ(Form->RelevePays_Button->text().toStdString(), "Releve CAMEROUN-DOUALA");
    EXPECT_EQ(Form->Paiement_Montant_Edit->Text(), "0,00");
    EXPECT_EQ(Form->PaiementNote_Edit->Text(), "");
    EXPECT_TRUE(Form->NePlusSuivre_Button->isEnabled());
    EXPECT_FALSE(Form->SupprimerPaiement_Button->isEnabled());
}

TEST_F(MainWindow, EmptyCustomerListStillCountsAsLoaded)
{
    Peer->Ledger = TLedger();
    Start();
    ASSERT_TRUE(WaitFor([&] { return ClientsGrid->FixedCellColor == kGreen; }));
    EXPECT_TRUE(ClientsLoaded);
    EXPECT_EQ(ClientsGrid->GetRowCount(), 2);
    EXPECT_EQ(ClientsGrid->GetCell(1, 1), "");
    Flush();
    // The empty row has no code: nothing is asked for it.
    EXPECT_EQ(Compta(), Datagrams{"GRILLECLIENTS;"});
}

TEST_F(MainWindow, SelectionsBeforeTheCustomerListOnlyTouchTheBannerButtons)
{
    Peer->Silent = true;
    Start();
    Form->NePlusSuivre_Button->setEnabled(true);
    Form->SupprimerPaiement_Button->setEnabled(true);
    bool CanSelect = true;
    Form->Factures_StringGridSelectCell(Form->Factures_StringGrid, 1, 1, CanSelect);
    Form->Paiements_StringGridSelectCell(Form->Paiements_StringGrid, 1, 1, CanSelect);
    EXPECT_TRUE(Form->NePlusSuivre_Button->isEnabled());
    EXPECT_TRUE(Form->SupprimerPaiement_Button->isEnabled());
    Form->Clients_StringGridSelectCell(Form->Clients_StringGrid, 1, 1, CanSelect);
    EXPECT_FALSE(Form->NePlusSuivre_Button->isEnabled());
    EXPECT_FALSE(Form->SupprimerPaiement_Button->isEnabled());
    Form->Note_client_Edit->SetText("x");
    EXPECT_EQ(Form->Label17->Caption(), "Notes");
    EXPECT_EQ(Form->Paiement_CurFacture_Label->Caption(), "-");
    Flush();
    EXPECT_EQ(Compta(), Datagrams{"GRILLECLIENTS;"});
}

TEST_F(MainWindow, RefreshDropsWhatTheOldChannelStillHeldAndEmptiesTheCustomers)
{
    StartLoaded();
    // Queued, then the channel is replaced before the pump sends them: the reads are dropped,
    // a payment and a note change go out on the new channel.
    Form->ReleveClient_Button->click();
    Form->DateEdit1->SetText("05/04/2024");
    Form->Paiement_Montant_Edit->SetText("300");
    Form->Paiement_Ajouter_Button->click();
    Form->Note_client_Edit->SetText("vu");
    Peer->Silent = true;
    Form->Rafraichir_Button->click();
    EXPECT_EQ(ClientsGrid->FixedCellColor, kRed);
    EXPECT_EQ(ClientsGrid->GetRowCount(), 5);
    EXPECT_EQ(ClientsGrid->GetCell(2, 3), "");
    Flush();
    EXPECT_EQ(Compta(),
              (Datagrams{"ADDPAIEMENT;FA10003;05/04/2024;300,00;", "SETNOTECLIENT;0001;vu", "GRILLECLIENTS;"}));
    EXPECT_EQ(ClientsGrid->FixedCellColor, kRed);

    // The new channel works: a reply turns the grid green again.
    Peer->Silent = false;
    Peer->Send(TServer::Compta, "GRILLECLIENTS", "0001;DEPOT MEDICAL DU LAC;12000;DOUALA;CAMEROUN");
    ASSERT_TRUE(WaitFor([&] { return ClientsGrid->FixedCellColor == kGreen; }));
    EXPECT_EQ(ClientsGrid->GetRowCount(), 2);
}

TEST_F(MainWindow, LayoutRuleAtTheExampleSizeAndBelowZero)
{
    Start();
    Form->showNormal();
    auto SetClientSize = [&](int W, int H) {
        // The menu bar takes its own height above the client area.
        for (int Attempt = 0; Attempt < 5 && (Form->ClientWidth() != W || Form->ClientHeight() != H); ++Attempt) {
            Form->resize(Form->width() + W - Form->ClientWidth(), Form->height() + H - Form->ClientHeight());
            QCoreApplication::processEvents();
        }
        ASSERT_EQ(Form->ClientWidth(), W);
        ASSERT_EQ(Form->ClientHeight(), H);
    };
    auto Geometry = [](QWidget* W) { return std::vector<int>{W->x(), W->y(), W->width(), W->height()}; };
    auto GridGeometry = [](TMyStringGrid& G) {
        return std::vector<int>{G.GetLeft(), G.GetTop(), G.GetWidth(), G.GetGrid()->height()};
    };

    SetClientSize(957, 513);
    EXPECT_EQ(Geometry(Form->BandeauMenu_Panel), (std::vector<int>{5, 5, 947, 32}));
    EXPECT_EQ(GridGeometry(*ClientsGrid), (std::vector<int>{5, 42, 947, 202}));
    EXPECT_EQ(GridGeometry(*FacturesGrid), (std::vector<int>{5, 249, 590, 100}));
    EXPECT_EQ(GridGeometry(*PaiementsGrid), (std::vector<int>{600, 249, 352, 100}));
    EXPECT_EQ(Geometry(Form->NouvelleFacture_Panel), (std::vector<int>{5, 354, 312, 154}));
    EXPECT_EQ(Geometry(Form->Releves_Panel), (std::vector<int>{322, 354, 273, 154}));
    EXPECT_EQ(Geometry(Form->Ajouter_Paiement_Panel), (std::vector<int>{600, 354, 352, 154}));
    EXPECT_EQ(Geometry(Form->ReleveClient_Button), (std::vector<int>{5, 5, 263, 26}));
    EXPECT_EQ(Geometry(Form->RelevePays_Button), (std::vector<int>{5, 36, 263, 26}));

    // Avail = 200 - 32 - 154 - 25 = -11, Third = -3: negative sizes become zero.
    SetClientSize(700, 200);
    EXPECT_EQ(Form->NouvelleFacture_Panel->y(), 41);
    EXPECT_EQ(Form->Releves_Panel->width(), 16);
    EXPECT_EQ(GridGeometry(*FacturesGrid), (std::vector<int>{5, 39, 312 + 16 + 5, 0}));
    EXPECT_EQ(GridGeometry(*ClientsGrid), (std::vector<int>{5, 42, 690, 0}));
    SetClientSize(600, 300);
    EXPECT_EQ(Form->Releves_Panel->width(), 0);
    EXPECT_EQ(Form->ReleveClient_Button->width(), 0);
    EXPECT_EQ(GridGeometry(*PaiementsGrid)[0], 5 + 312 + 0 + 5 + 5);
}

TEST_F(MainWindow, QueuedSelectionsAreSupersededByTheLatest)
{
    StartLoaded();
    // Two customers selected before the pump runs: only the second one's requests leave.
    ClientsGrid->SetRow(2);
    ClientsGrid->SetRow(3);
    ASSERT_TRUE(WaitFor([&] { return AllGreen() && Form->Paiement_CurFacture_Label->Caption() == "FA20001"; }));
    Flush();
    EXPECT_EQ(Compta(), (Datagrams{"GETNOTECLIENT;0003", "GRILLEFACTURES;0003", "GRILLEPAIEMENTS;FA20001",
                                   "PAVEPAIEMENTS;FA20001"}));
    EXPECT_EQ(Form->Note_client_Edit->Text(), "paie en fin de mois");
    EXPECT_EQ(Form->RelevePays_Button->text().toStdString(), "Releve CAMEROUN-EXTERIEUR");
    EXPECT_EQ(Form->Paiement_Montant_Edit->Text(), "2\xC2\xA0"
                                                   "500,00");
}

TEST_F(MainWindow, RowUpdatesDeleteOverwriteOrAppend)
{
    StartLoaded();
    struct TCase {
        const char* Id;
        const char* Payload;
        TMyStringGrid** Grid;
        int RowCount;
        const char* Key; // looked up in KeyCol after the update
        const char* KeyCol;
        int KeyRow;           // -1: gone
        const char* Col;      // a cell of that row ...
        const char* Expected; // ... and its text
        TColor Title;         // the title row once the update is handled
    };
    TMyStringGrid* Clients = ClientsGrid.get();
    TMyStringGrid* Factures = FacturesGrid.get();
    const TCase Cases[] = {
        {"UPDATEGRILLECLIENTS", "0009;del", &Clients, 5, "0002", "Client", 2, "Ville", "YAOUNDE", kGreen},
        {"UPDATEGRILLECLIENTS", "0002;del", &Clients, 4, "0002", "Client", -1, "", "", kGreen},
        {"UPDATEGRILLECLIENTS", "0003;Pharmacie des amis;4000;BAFOUSSAM;CAMEROUN", &Clients, 4, "0003", "Client", 2,
         "Total Du", "4000", kGreen},
        {"UPDATEGRILLECLIENTS", "0777;PHARMACIE DE LA GARE;150;KRIBI;CAMEROUN", &Clients, 5, "0777", "Client", 4,
         "Ville", "KRIBI", kGreen},
        // An invoice that is not shown changes nothing, deleted or not.
        {"UPDATEGRILLEFACTURES", "0001;FA99999;del", &Factures, 6, "FA10002", "Facture", 2, "Status", "partiel", kRed},
        {"UPDATEGRILLEFACTURES", "0001;FA99999;20/02/2024;1;due", &Factures, 6, "FA10002", "Facture", 2, "Status",
         "partiel", kRed},
        {"UPDATEGRILLEFACTURES", "0001;FA10002;20/02/2024;50000;paye", &Factures, 6, "FA10002", "Facture", 2, "Status",
         "paye", kGreen},
        {"UPDATEGRILLEFACTURES", "0001;FA10004;del", &Factures, 5, "FA10004", "Facture", -1, "", "", kGreen},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(std::string(C.Id) + ";" + C.Payload);
        (*C.Grid)->FixedCellColor = kRed;
        Deliver(C.Id, C.Payload);
        TMyStringGrid& Grid = **C.Grid;
        EXPECT_EQ(Grid.GetRowCount(), C.RowCount);
        const int Row = RowOf(Grid, C.Key, C.KeyCol);
        EXPECT_EQ(Row, C.KeyRow);
        if (Row >= 0) {
            EXPECT_EQ(Grid.GetCellByColName(C.Col, Row), C.Expected);
        }
        EXPECT_EQ(Grid.FixedCellColor, C.Title);
    }
    // Replies with identifiers the window does not handle change nothing.
    Deliver("ADDPAIEMENT", "FA10003;01/01/2024;5;x");
    Deliver("INCONNU", "0001;del");
    EXPECT_EQ(ClientsGrid->GetRowCount(), 5);
    Flush();
    EXPECT_TRUE(Compta().empty());
}

TEST_F(MainWindow, InvoiceRowsTakeTheirStatusColour)
{
    StartLoaded();
    const struct {
        const char* Invoice;
        TColor Color;
    } Cases[] = {
        {"FA10001", 0x005C61FA}, {"FA10002", 0x0073BAFF}, {"FA10003", 0x0078F789},
        {"FA10004", 0x00F8C864}, {"FA10005", 0x20000000},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Invoice);
        const int Row = RowOf(*FacturesGrid, C.Invoice, "Facture");
        ASSERT_GT(Row, 0);
        EXPECT_EQ(InvoiceStatusColor(1, Row), C.Color);
        // The whole row: every data column carries the rule.
        for (int Col = 1; Col <= 5; ++Col)
            EXPECT_EQ(FacturesGrid->GetBackColor(Col, Row), C.Color);
    }
}

TEST_F(MainWindow, TypingAnInvoiceNumberAsksForItsDetailsAndAddsIt)
{
    StartLoaded();
    Peer->Ledger.ComptaDetails["FA12345"] = "0005;x;PHARMACIE NOUVELLE;02/04/2024;75000;Non Suivie";
    Peer->Ledger.GestionDetails["FA12345"] = "x;03/04/2024;0006;PHARMACIE GESTION;76000";

    // Four digits: FA1234 is no invoice number; the labels show "-" and nothing is asked.
    QTest::keyClicks(Form->AjouterFacture_Edit, QStringLiteral("1234"));
    for (TLabel* L : {Form->Facture_CodeClient_Label, Form->Facture_Societe_Label, Form->Facture_date_Label,
                      Form->Facture_Montant_Label, Form->Facture_Status_Label})
        EXPECT_EQ(L->Caption(), "-");
    Form->NouvelleFactureAjouter_Button->click();
    Flush();
    EXPECT_TRUE(Compta().empty());

    // The fifth digit makes FA12345: not followed, so the management server is asked too,
    // and its answer replaces everything but the status.
    QTest::keyClicks(Form->AjouterFacture_Edit, QStringLiteral("5"));
    ASSERT_TRUE(WaitFor([&] { return Form->Facture_CodeClient_Label->Caption() == "0006"; }));
    EXPECT_EQ(Gestion(), Datagrams{"INFOCOMPTABLEFACTURE;FA12345"});
    EXPECT_EQ(Form->Facture_Societe_Label->Caption(), "PHARMACIE GESTION");
    EXPECT_EQ(Form->Facture_date_Label->Caption(), "03/04/2024");
    EXPECT_EQ(Form->Facture_Montant_Label->Caption(), "76000");
    EXPECT_EQ(Form->Facture_Status_Label->Caption(), "Non Suivie");

    Peer->Silent = true;
    Form->NouvelleFactureAjouter_Button->click();
    Flush();
    EXPECT_EQ(Compta(),
              (Datagrams{"INFOCOMPTAFACTURE;FA12345", "ADDFACTURE;FA12345;03/04/2024;0006;PHARMACIE GESTION;76000",
                         "UPDATEGRILLECLIENTS;0006", "GRILLEFACTURES;0006", "GRILLEPAIEMENTS;FA12345"}));

    // A followed invoice's details come from the accounting server alone; a leading 0 is refused.
    Peer->ClearReceived();
    Peer->Silent = false;
    Form->AjouterFacture_Edit->SetText("10002");
    ASSERT_TRUE(WaitFor([&] { return Form->Facture_Status_Label->Caption() == "partiel"; }));
    EXPECT_EQ(Form->Facture_CodeClient_Label->Caption(), "0001");
    Form->AjouterFacture_Edit->SetText("02345");
    EXPECT_EQ(Form->Facture_Status_Label->Caption(), "-");
    Flush();
    EXPECT_EQ(Compta(), Datagrams{"INFOCOMPTAFACTURE;FA10002"});
    EXPECT_TRUE(Gestion().empty());
}

TEST_F(MainWindow, NoteChangesStillQueuedCollapseToTheWholeLastNote)
{
    StartLoaded();
    Peer->Silent = true;
    Form->Note_client_Edit->clear();
    QTest::keyClicks(Form->Note_client_Edit, QStringLiteral("ok"));
    Flush();
    EXPECT_EQ(Compta(), (Datagrams{"SETNOTECLIENT;0001;ok"}));
}

TEST_F(MainWindow, PaymentFormChecksItsFieldsBeforeSending)
{
    StartLoaded();
    Peer->Silent = true;
    // 12,5 then 12.5 with the same note is the same payment twice: the user means it. What
    // leaves is the canonical text of the cents, as the server will show it.
    SetAskAnswerer([](const std::string&, const std::string&) { return true; });
    const struct {
        const char* Invoice;
        const char* Date;
        const char* Amount;
        const char* Sent; // the ADDPAIEMENT payload, or nullptr when refused
    } Cases[] = {
        {"FA10003", "05/04/2024", "12,5", "FA10003;05/04/2024;12,50;note"},
        {"FA10003", "06/04/2024", "12.5", "FA10003;06/04/2024;12,50;note"},
        // Three decimals, the user answering that thousands were meant.
        {"FA10003", "05/04/2024", "12,345", "FA10003;05/04/2024;12345,00;note"},
        // Zero is no payment; fourteen digits are more than the server keeps.
        {"FA10003", "05/04/2024", "0", nullptr},
        {"FA10003", "05/04/2024", "0,00", nullptr},
        {"FA10003", "05/04/2024", "10000000000000", nullptr},
        {"FA10003", "05/04/2024", "1 0000", nullptr},
        {"FA10003", "5/04/2024", "10", nullptr},
        {"FA10003", "05/4/2024", "10", nullptr},
        // The right shape but no day of the calendar: no other date may go in its place.
        {"FA10003", "31/02/2024", "10", nullptr},
        {"-", "05/04/2024", "10", nullptr},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(std::string(C.Invoice) + " " + C.Date + " " + C.Amount);
        TestUtils::TRecordingSink Sink;
        Peer->ClearReceived();
        Form->Paiement_CurFacture_Label->SetCaption(C.Invoice);
        Form->DateEdit1->SetText(C.Date);
        Form->Paiement_Montant_Edit->SetText(C.Amount);
        Form->PaiementNote_Edit->SetText("note");
        Form->Paiement_Ajouter_Button->click();
        Flush();
        if (C.Sent) {
            EXPECT_EQ(Sink.ErrorCount(), 0);
            // Then the selected invoice and customer are asked for again.
            EXPECT_EQ(Compta(), (Datagrams{std::string("ADDPAIEMENT;") + C.Sent, "UPDATEGRILLEFACTURES;FA10003",
                                           "GRILLEPAIEMENTS;FA10003", "UPDATEGRILLECLIENTS;0001"}));
        } else {
            EXPECT_EQ(Sink.ErrorCount(), 1);
            EXPECT_TRUE(
                Sink.Has("TCorvane_Form.Paiement_Ajouter_ButtonClick : Erreur de format des donnees du paiement"));
            EXPECT_TRUE(Compta().empty());
        }
    }
    SetAskAnswerer({});
}

TEST_F(MainWindow, PaymentsRecordedWhileTheServerIsSilentAllLeave)
{
    StartLoaded();
    Peer->Silent = true;
    Form->Paiement_CurFacture_Label->SetCaption("FA10003");
    Form->DateEdit1->SetText("05/04/2024");
    Form->PaiementNote_Edit->SetText("");
    // Two different payments, then a double click on the second, all before the pump runs:
    // the user is asked about the second copy and says no.
    int Asked = 0;
    SetAskAnswerer([&](const std::string& Caption, const std::string&) {
        if (Caption != "Paiement en double ?")
            return true;
        return ++Asked, false;
    });
    Form->Paiement_Montant_Edit->SetText("100");
    Form->Paiement_Ajouter_Button->click();
    Form->Paiement_Montant_Edit->SetText("200");
    Form->Paiement_Ajouter_Button->click();
    // Recorded, the amount is cleared: a second press has nothing to send.
    EXPECT_EQ(Form->Paiement_Montant_Edit->Text(), "");
    Form->Paiement_Ajouter_Button->click();
    EXPECT_EQ(Asked, 0);
    // Typed again, the same payment is asked about.
    Form->Paiement_Montant_Edit->SetText("200,00");
    Form->Paiement_Ajouter_Button->click();
    SetAskAnswerer({});
    EXPECT_EQ(Asked, 1);
    Peer->Silent = false;
    Flush();
    EXPECT_EQ(Compta(),
              (Datagrams{"ADDPAIEMENT;FA10003;05/04/2024;100,00;", "UPDATEGRILLEFACTURES;FA10003",
                         "UPDATEGRILLECLIENTS;0001", "ADDPAIEMENT;FA10003;05/04/2024;200,00;",
                         "UPDATEGRILLEFACTURES;FA10003", "GRILLEPAIEMENTS;FA10003", "UPDATEGRILLECLIENTS;0001"}));
}

TEST_F(MainWindow, SelectingAPaymentFillsThePanelAndDeletingItAsksForTheUpdates)
{
    StartLoaded();
    PaiementsGrid->SetRow(2);
    EXPECT_FALSE(Form->NePlusSuivre_Button->isEnabled());
    EXPECT_TRUE(Form->SupprimerPaiement_Button->isEnabled());
    EXPECT_EQ(Form->Paiement_CurFacture_Label->Caption(), "FA10003");
    EXPECT_EQ(Form->DateEdit1->Text(), "20/03/2024");
    EXPECT_EQ(Form->Paiement_Montant_Edit->Text(), "10\xC2\xA0"
                                                   "000,00");
    EXPECT_EQ(Form->PaiementNote_Edit->Text(), "virement");

    Peer->Silent = true;
    Form->SupprimerPaiement_Button->click();
    Flush();
    EXPECT_EQ(Compta(), (Datagrams{"SUPPRPAIEMENT;FA10003;2", "UPDATEGRILLEFACTURES;FA10003", "GRILLEPAIEMENTS;FA10003",
                                   "UPDATEGRILLECLIENTS;0001"}));

    // Selecting an invoice again: stop following it.
    Peer->ClearReceived();
    FacturesGrid->SetRow(2);
    EXPECT_TRUE(Form->NePlusSuivre_Button->isEnabled());
    EXPECT_FALSE(Form->SupprimerPaiement_Button->isEnabled());
    const std::string Invoice = FacturesGrid->GetCurrentRowCell("Facture");
    Form->NePlusSuivre_Button->click();
    Flush();
    EXPECT_EQ(Compta(), (Datagrams{"GRILLEPAIEMENTS;" + Invoice, "PAVEPAIEMENTS;" + Invoice, "SUPPRFACTURE;" + Invoice,
                                   "GRILLEFACTURES;0001", "UPDATEGRILLECLIENTS;0001"}));
}

TEST_F(MainWindow, SearchGoesColumnByColumnInCapitals)
{
    StartLoaded();
    const struct {
        const char* Text;
        int Row;
    } Cases[] = {
        {"ph", 2},    // PHARMACIE CENTRALE: the first Societe cell holding PH
        {"12", 4},    // code 0120 wins over the amount 12000 of an earlier row
        {"amis", 3},  // case is ignored: "Pharmacie des amis"
        {"gabon", 4}, // found in the last column
        {"", 4},      {"douala", 1},
    };
    Peer->Silent = true;
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Text);
        Form->Recherche_Edit->SetText(C.Text);
        EXPECT_EQ(ClientsGrid->GetRow(), C.Row);
    }
    EXPECT_EQ(Form->Label17->Caption(), "Notes 0001");
}

TEST_F(MainWindow, StatementRequestsUseTheCustomerAndItsCountryKey)
{
    StartLoaded();
    Peer->Silent = true;
    const struct {
        int Row;
        const char* Key;
    } Cases[] = {{2, "CAMEROUN-YAOUNDE"}, {3, "CAMEROUN-EXTERIEUR"}, {4, "GABON"}, {1, "CAMEROUN-DOUALA"}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Key);
        ClientsGrid->SetRow(C.Row);
        EXPECT_EQ(Form->RelevePays_Button->text().toStdString(), std::string("Releve ") + C.Key);
        Peer->ClearReceived();
        Form->RelevePays_Button->click();
        Form->ReleveClient_Button->click();
        Flush();
        const std::string Code = ClientsGrid->GetCurrentRowCell("Client");
        EXPECT_EQ(Compta(), (Datagrams{"GETNOTECLIENT;" + Code, "GRILLEFACTURES;" + Code,
                                       std::string("RELEVEPAYSVILLE;") + C.Key, "RELEVECLIENT;" + Code}));
    }
    EXPECT_EQ(StatementKey("CAMEROUN", ""), "CAMEROUN-EXTERIEUR");
    EXPECT_EQ(StatementKey("cameroun", "DOUALA"), "cameroun");

    Peer->ClearReceived();
    Form->MenuItem3->trigger();
    Flush();
    EXPECT_EQ(Compta(), Datagrams{"LISTEFACTURESECHUESUNESEMAINE;"});
}

TEST_F(MainWindow, StatementRepliesOpenTheStatementWindow)
{
    StartLoaded();
    TOwnStatementWindow Own;
    TReleve_Form& Releve = Own.Form;
    auto Shows = [&](const QString& Text) {
        return Releve.isVisible() && Releve.RichMemo1->toPlainText().contains(Text);
    };

    Releve.hide();
    Peer->Ledger.Statement =
        "{\\rtf1\\ansi\\ansicpg1252\\deff0 {\\fonttbl{\\f0 Arial;}}\\f0 Releve du client 0001\\par}";
    Form->ReleveClient_Button->click();
    EXPECT_TRUE(WaitFor([&] { return Shows(QStringLiteral("Releve du client 0001")); }));

    // A long statement arrives in fragments and replaces the previous one.
    std::string Long = "{\\rtf1\\ansi\\ansicpg1252\\deff0 {\\fonttbl{\\f0 Arial;}}\\f0 ";
    for (int I = 0; I < 800; ++I)
        Long += "Facture FA" + std::to_string(10000 + I) + " echue le 01/04/2024\\par ";
    Long += "Fin de la liste\\par}";
    ASSERT_GT(Long.size(), 20000u);
    Peer->Ledger.Statement = Long;
    Releve.hide();
    Form->MenuItem3->trigger();
    EXPECT_TRUE(WaitFor([&] { return Shows(QStringLiteral("Fin de la liste")); }));
    EXPECT_FALSE(Releve.RichMemo1->toPlainText().contains(QStringLiteral("Releve du client")));
}

} // namespace

} // namespace test_mainwin
