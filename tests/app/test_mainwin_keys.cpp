// The main window from the keyboard and for the eyes: search ignoring case and accents with
// feedback when nothing matches, the next match, the place kept over "Rafraichir", the
// "Fichier" menu, shortcuts, mnemonics, tab order, visible focus, the main window in front,
// and amounts shown grouped while the texts sent stay as the server wrote them.
#include <functional>

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QMenu>
#include <QMenuBar>

#include "app/LProgram_Unit.h"
#include "app/dashboard/LDashboard_Unit.h"
#include "app/ltrace_form.h"
#include "tests/app/MainWindowFixture.h"
#include "toolkit/TKeyboard.h"
#include "toolkit/TStatusLine.h"

namespace test_mainwin_keys {

using namespace TestPeer;
using namespace MainWindowTest;

namespace {

const std::string kNbsp = "\xC2\xA0";

class MainWindowKeys : public MainWindow {
protected:
    void SetUp() override
    {
        MainWindow::SetUp();
        // Behind the sample's four customers: accented names, a near miss, and enough rows to scroll.
        auto& Customers = Peer->Ledger.Customers;
        Customers.push_back({"0004", "PHARMACIE BETHESDA", "0", "DOUALA", "CAMEROUN"});
        Customers.push_back({"0005", "PHARMACIE TH\xC3\x89R\xC3\x88SE", "1975355,00", "DOUALA", "CAMEROUN"});
        Customers.push_back({"0006", "H\xC3\x94PITAL G\xC3\x89N\xC3\x89RAL", "0", "KRIBI", "CAMEROUN"});
        Customers.push_back({"0300", "PHARMACIE DU BOUT", "150000", "KRIBI", "CAMEROUN"});
        for (int N = 10; N < 40; ++N)
            Customers.push_back({"02" + std::to_string(N), "DEPOT " + std::to_string(N), "0", "GAROUA", "CAMEROUN"});
        for (const char* Number : {"FA30001", "FA30002", "FA30003"})
            Peer->Ledger.Invoices.push_back({"0300", Number, std::string("0") + Number[6] + "/01/2024", "1000", "due"});
    }

    void StartInFront()
    {
        StartLoaded();
        Form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    }

    std::string SelectedClient() const { return ClientsGrid->GetCurrentRowCell("Client"); }

    // Types into the search box as a user would, after emptying it. The test library types
    // only ASCII keys; accented letters arrive as composed input does, inserted whole.
    void Search(const QString& Text)
    {
        Form->Recherche_Edit->setFocus();
        Form->Recherche_Edit->clear();
        bool Ascii = true;
        for (QChar C : Text)
            Ascii = Ascii && C.unicode() < 128;
        if (Ascii)
            QTest::keyClicks(Form->Recherche_Edit, Text);
        else
            Form->Recherche_Edit->insert(Text);
    }

    // The payment grid as the server shows it at start, whatever was deleted or put back.
    void DeliverPaymentsAgain()
    {
        Deliver("GRILLEPAIEMENTS", "FA10003;1;16/03/2024;20000;cheque;FA10003;2;20/03/2024;10000;virement");
    }

    // The payments read again without the one deleted: the server shows the deletion, which
    // may then be undone.
    void ConfirmDeletion() { Deliver("GRILLEPAIEMENTS", "FA10003;1;16/03/2024;20000;cheque"); }

    bool SearchBoxIsPink() const
    {
        return Form->Recherche_Edit->palette().color(QPalette::Base) !=
               Form->Recherche_Edit->parentWidget()->palette().color(QPalette::Base);
    }
};

TEST_F(MainWindowKeys, SearchIgnoresCaseAndAccents)
{
    StartInFront();
    struct TCase {
        QString Typed;
        const char* Client;
    };
    const TCase Cases[] = {
        {QStringLiteral("therese"), "0005"},
        {QStringLiteral("Thérèse"), "0005"},
        {QStringLiteral("THERESE"), "0005"},
        {QStringLiteral("hopital"), "0006"},
        {QStringLiteral("HÔPITAL gén"), "0006"},
        {QStringLiteral("des amis"), "0003"}, // a name written in small letters
        {QStringLiteral("0120"), "0120"},     // codes come first, as before
    };
    for (const TCase& Case : Cases) {
        Search(Case.Typed);
        EXPECT_EQ(SelectedClient(), Case.Client) << Case.Typed.toStdString();
        EXPECT_FALSE(SearchBoxIsPink()) << Case.Typed.toStdString();
    }
    // Selecting the match asks for its invoices.
    Flush();
    EXPECT_EQ(LastCompta("GRILLEFACTURES;"), "GRILLEFACTURES;0120");
}

TEST_F(MainWindowKeys, NoMatchTurnsTheBoxPinkSaysSoAndLeavesNoPartialMatchSelected)
{
    StartInFront();
    ASSERT_EQ(SelectedClient(), "0001");
    Search(QStringLiteral("beth"));
    ASSERT_EQ(SelectedClient(), "0004");
    QTest::keyClicks(Form->Recherche_Edit, QStringLiteral("x"));
    EXPECT_TRUE(SearchBoxIsPink());
    EXPECT_EQ(Form->Status_Line->Message(), "Aucun client ne correspond");
    // Back to the customer selected before the search began, not the partial match.
    EXPECT_EQ(SelectedClient(), "0001");
    Flush();
    EXPECT_EQ(LastCompta("GRILLEFACTURES;"), "GRILLEFACTURES;0001");

    // A match again: the box and the status line calm down.
    QTest::keyClick(Form->Recherche_Edit, Qt::Key_Backspace);
    EXPECT_EQ(SelectedClient(), "0004");
    EXPECT_FALSE(SearchBoxIsPink());
    EXPECT_EQ(Form->Status_Line->Message(), "");
    // An empty box is no failed search.
    Form->Recherche_Edit->clear();
    EXPECT_FALSE(SearchBoxIsPink());
    EXPECT_EQ(SelectedClient(), "0004");
}

// The selection a failed search leaves is the one the user had: after a match was taken
// (Enter, F3, another customer chosen), or when the text is replaced whole, nothing jumps
// back to the customer selected when the window opened.
TEST_F(MainWindowKeys, ASearchWithNoMatchLeavesTheSelectionWhereItWas)
{
    StartInFront();
    ASSERT_EQ(SelectedClient(), "0001");
    const struct {
        const char* Name;
        std::function<void()> Before;
        const char* Selected;
    } Cases[] = {
        {"text replaced after a match",
         [&] {
             Search(QStringLiteral("beth"));
             Form->Recherche_Edit->selectAll();
         },
         "0004"},
        {"match taken with Enter",
         [&] {
             Search(QStringLiteral("pharmacie"));
             QTest::keyClick(Form->Recherche_Edit, Qt::Key_Return);
             Form->Recherche_Edit->end(false);
         },
         "0003"},
        {"customer chosen in the grid, the box keeping the keyboard",
         [&] {
             Search(QStringLiteral("kribi"));
             ClientsGrid->SetRow(RowOf(*ClientsGrid, "0120", "Client"));
             Form->Recherche_Edit->end(false);
         },
         "0120"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Case.Before();
        Flush();
        Peer->ClearReceived();
        QTest::keyClicks(Form->Recherche_Edit, QStringLiteral("zzq"));
        EXPECT_TRUE(SearchBoxIsPink());
        EXPECT_EQ(SelectedClient(), Case.Selected);
        // Neither its invoices nor the payment panel were asked for again.
        Flush();
        EXPECT_EQ(LastCompta("GRILLEFACTURES;"), "");
    }
}

// After a deletion the keyboard may be anywhere (the date box, the amount, the grids):
// Ctrl+Z puts the payment back unless the focused box has typing of its own to undo.
TEST_F(MainWindowKeys, CtrlZPutsBackTheDeletedPaymentWhereverTheKeyboardIs)
{
    StartInFront();
    Peer->Silent = true;
    const std::vector<QWidget*> Places = {Form->DateEdit1->Editor(), Form->Paiement_Montant_Edit, Form->Recherche_Edit,
                                          Form->Paiements_StringGrid};
    for (QWidget* Place : Places) {
        SCOPED_TRACE(Place->metaObject()->className());
        DeliverPaymentsAgain();
        PaiementsGrid->SetRow(2);
        QTest::mouseClick(Form->SupprimerPaiement_Button, Qt::LeftButton);
        ConfirmDeletion();
        ASSERT_TRUE(Form->RetablirPaiement_Button->isVisibleTo(Form.get()));
        Place->setFocus();
        Flush();
        Peer->ClearReceived();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
        EXPECT_FALSE(Form->RetablirPaiement_Button->isVisibleTo(Form.get()));
        Flush();
        EXPECT_EQ(LastCompta("ADDPAIEMENT;"), "ADDPAIEMENT;FA10003;20/03/2024;10000,00;virement");
    }

    // Typing in the note box: the first Ctrl+Z undoes the typing, the next one the deletion.
    DeliverPaymentsAgain();
    PaiementsGrid->SetRow(2);
    QTest::mouseClick(Form->SupprimerPaiement_Button, Qt::LeftButton);
    ConfirmDeletion();
    Form->PaiementNote_Edit->setFocus();
    QTest::keyClicks(Form->PaiementNote_Edit, QStringLiteral("abc"));
    Flush();
    Peer->ClearReceived();
    QTest::keyClick(Form->PaiementNote_Edit, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Form->PaiementNote_Edit->Text(), "");
    EXPECT_TRUE(Form->RetablirPaiement_Button->isVisibleTo(Form.get()));
    QTest::keyClick(Form->PaiementNote_Edit, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(Form->RetablirPaiement_Button->isVisibleTo(Form.get()));
    Flush();
    EXPECT_EQ(LastCompta("ADDPAIEMENT;"), "ADDPAIEMENT;FA10003;20/03/2024;10000,00;virement");
}

// A refusal is shown where the mistake is: red frame, the message as the field's tooltip
// and in the status line, the keyboard back in the field; mending the field clears all of
// it, and the next action starts with a clean status line.
TEST_F(MainWindowKeys, ARefusedFieldIsFramedExplainedAndFocusedUntilItChanges)
{
    StartInFront();
    Peer->Silent = true;
    auto Framed = [](QWidget* Field) { return Field->styleSheet().contains(QStringLiteral("border")); };
    const struct {
        const char* Name;
        QLineEdit* Field;
        std::function<void()> Fill;
        QAbstractButton* Action;
        const char* Message;
    } Cases[] = {
        {"amount", Form->Paiement_Montant_Edit, [&] { Form->Paiement_Montant_Edit->SetText("12abc"); },
         Form->Paiement_Ajouter_Button,
         "Montant : \xC2\xAB\xC2\xA0"
         "12abc\xC2\xA0\xC2\xBB contient des lettres."},
        {"date", Form->DateEdit1->Editor(), [&] { Form->DateEdit1->SetText("31/02/2024"); },
         Form->Paiement_Ajouter_Button, "Date : le 31/02/2024 n'existe pas."},
        {"invoice number", Form->AjouterFacture_Edit, [&] { Form->AjouterFacture_Edit->SetText("12"); },
         Form->NouvelleFactureAjouter_Button, nullptr},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Case.Fill();
        Form->Recherche_Edit->setFocus();
        QTest::mouseClick(Case.Action, Qt::LeftButton);
        const std::string Message = Form->Status_Line->Message();
        if (Case.Message) {
            EXPECT_EQ(Message, Case.Message);
        }
        ASSERT_FALSE(Message.empty());
        EXPECT_TRUE(Framed(Case.Field));
        EXPECT_EQ(Case.Field->toolTip().toStdString(), Message);
        EXPECT_TRUE(Case.Field->hasFocus());
        // The frame is drawn: red pixels on the field's edge.
        const QImage Picture = Case.Field->grab().toImage();
        const QColor Edge = Picture.pixelColor(0, Picture.height() / 2);
        EXPECT_GT(Edge.red(), 150);
        EXPECT_LT(Edge.green(), 60);

        QTest::keyClick(Case.Field, Qt::Key_End);
        QTest::keyClick(Case.Field, Qt::Key_Backspace);
        EXPECT_FALSE(Framed(Case.Field));
        EXPECT_TRUE(Case.Field->toolTip().isEmpty());
        EXPECT_EQ(Form->Status_Line->Message(), "");
    }

    // "Paiement non enregistré." is the outcome of that press only: the next one clears it.
    AnswerYes = false;
    Form->DateEdit1->SetText("05/04/2024");
    Form->Paiement_Montant_Edit->SetText("-5");
    QTest::mouseClick(Form->Paiement_Ajouter_Button, Qt::LeftButton);
    ASSERT_EQ(Form->Status_Line->Message(), "Paiement non enregistr\xC3\xA9.");
    EXPECT_TRUE(Form->Paiement_Montant_Edit->hasFocus());
    AnswerYes = true;
    QTest::mouseClick(Form->Paiement_Ajouter_Button, Qt::LeftButton);
    EXPECT_NE(Form->Status_Line->Message(), "Paiement non enregistr\xC3\xA9.");
}

TEST_F(MainWindowKeys, EnterAndF3MoveToTheNextMatch)
{
    StartInFront();
    Search(QStringLiteral("pharmacie"));
    std::vector<std::string> Seen = {SelectedClient()};
    for (int I = 0; I < 5; ++I) {
        if (I % 2 == 0)
            QTest::keyClick(Form->Recherche_Edit, Qt::Key_Return);
        else
            QTest::keyClick(Form->Recherche_Edit, Qt::Key_F3);
        Seen.push_back(SelectedClient());
    }
    // Every customer whose name holds the word, in the grid's order, then round again.
    const std::vector<std::string> Expected = {"0002", "0003", "0120", "0004", "0005", "0300"};
    EXPECT_EQ(Seen, Expected);
    QTest::keyClick(Form->Recherche_Edit, Qt::Key_F3);
    EXPECT_EQ(SelectedClient(), "0002");
    // F3 works from the grids too.
    Form->Clients_StringGrid->setFocus();
    QTest::keyClick(Form->Clients_StringGrid, Qt::Key_F3);
    EXPECT_EQ(SelectedClient(), "0003");
}

TEST_F(MainWindowKeys, RafraichirKeepsTheSelectedCustomerInvoiceAndScrollPosition)
{
    StartInFront();
    const int Row = RowOf(*ClientsGrid, "0300", "Client");
    ASSERT_GT(Row, 3);
    ClientsGrid->SetRow(Row);
    ClientsGrid->SetTopRow(Row - 2);
    ASSERT_EQ(ClientsGrid->GetTopRow(), Row - 2);
    ASSERT_TRUE(WaitFor([&] { return FacturesGrid->GetCellByColName("Facture", 1) == "FA30003"; }));
    FacturesGrid->SetRow(RowOf(*FacturesGrid, "FA30002", "Facture"));
    ASSERT_TRUE(WaitFor([&] { return Form->Paiement_CurFacture_Label->Caption() == "FA30002"; }));
    Flush();
    Peer->ClearReceived();

    QTest::mouseClick(Form->Rafraichir_Button, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] {
        return AllGreen() && SelectedClient() == "0300" && FacturesGrid->GetCurrentRowCell("Facture") == "FA30002";
    }));
    Flush();
    const Datagrams Expected = {"GRILLECLIENTS;", "GETNOTECLIENT;0300", "GRILLEFACTURES;0300",
                                "GRILLEPAIEMENTS;FA30002", "PAVEPAIEMENTS;FA30002"};
    EXPECT_EQ(Compta(), Expected);
    EXPECT_EQ(ClientsGrid->GetTopRow(), Row - 2);
    EXPECT_EQ(Form->Paiement_CurFacture_Label->Caption(), "FA30002");

    // Gone since: the list starts from its first customer again, and from that customer's
    // newest invoice, not from an invoice number remembered for another.
    auto& Customers = Peer->Ledger.Customers;
    Customers.erase(Customers.begin() + (Row - 1));
    Peer->ClearReceived();
    QTest::keyClick(Form.get(), Qt::Key_F5);
    ASSERT_TRUE(WaitFor([&] { return AllGreen() && Form->Paiement_CurFacture_Label->Caption() == "FA10003"; }));
    Flush();
    EXPECT_EQ(Compta(), kCascade);
    EXPECT_EQ(SelectedClient(), "0001");
}

TEST_F(MainWindowKeys, FichierMenuComesFirstAndQuitterClosesTheWindow)
{
    StartInFront();
    const QList<QAction*> Menus = Form->MainMenu1->actions();
    ASSERT_GE(Menus.size(), 2);
    EXPECT_EQ(Menus[0]->text().toStdString(), "&Fichier");
    EXPECT_EQ(Menus[1]->text().toStdString(), "F&onctions");
    EXPECT_EQ(Form->Quitter_MenuItem->Caption(), "&Quitter");

    // Ctrl+Q goes through the window's own close, whatever has the focus.
    int Closes = 0;
    Form->OnClose = [&Closes] { ++Closes; };
    Form->Paiement_Montant_Edit->setFocus();
    QTest::keyClick(Form->Paiement_Montant_Edit, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(Closes, 1);
}

TEST_F(MainWindowKeys, ShortcutsReachTheirActions)
{
    StartInFront();
    // Ctrl+F: to the search box, its text selected so that typing replaces it.
    Form->Recherche_Edit->setText(QStringLiteral("ancien"));
    Form->Clients_StringGrid->setFocus();
    QTest::keyClick(Form->Clients_StringGrid, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(Form->Recherche_Edit->hasFocus());
    EXPECT_EQ(Form->Recherche_Edit->selectedText(), QStringLiteral("ancien"));

    struct TCase {
        const char* Name;
        std::function<void()> Press;
        const char* Expected; // the request the key sends
    };
    const TCase Cases[] = {
        {"F5", [&] { QTest::keyClick(Form->Clients_StringGrid, Qt::Key_F5); }, "GRILLECLIENTS;"},
        {"Alt+R", [&] { QTest::keyClick(Form->Clients_StringGrid, Qt::Key_R, Qt::AltModifier); }, "GRILLECLIENTS;"},
        {"Enter in the amount",
         [&] {
             Form->Paiement_Montant_Edit->setFocus();
             Form->Paiement_Montant_Edit->setText(QStringLiteral("12,50"));
             QTest::keyClick(Form->Paiement_Montant_Edit, Qt::Key_Return);
         },
         "ADDPAIEMENT;FA10003;"},
        // A recorded payment leaves the amount empty: each press records one typed anew.
        {"Enter in the note",
         [&] {
             Form->Paiement_Montant_Edit->setText(QStringLiteral("12,51"));
             Form->PaiementNote_Edit->setFocus();
             QTest::keyClick(Form->PaiementNote_Edit, Qt::Key_Enter, Qt::KeypadModifier);
         },
         "ADDPAIEMENT;FA10003;"},
        {"Alt+A",
         [&] {
             Form->Paiement_Montant_Edit->setText(QStringLiteral("12,52"));
             QTest::keyClick(Form->Clients_StringGrid, Qt::Key_A, Qt::AltModifier);
         },
         "ADDPAIEMENT;FA10003;"},
    };
    for (const TCase& Case : Cases) {
        ASSERT_TRUE(WaitFor([&] { return AllGreen(); }));
        Flush();
        Peer->ClearReceived();
        Form->Clients_StringGrid->setFocus();
        Case.Press();
        // A mnemonic presses its button the way a click would, a moment later.
        ASSERT_TRUE(WaitFor([&] { return !Compta().empty(); })) << Case.Name;
        EXPECT_EQ(Compta().front().rfind(Case.Expected, 0), 0u) << Case.Name << ": " << Compta().front();
    }
}

// A lone payment is chosen by an arrow or Space as by a click; Delete on a chosen payment asks
// the question "Supprimer Paiement" asks, and deletes it; on no chosen payment it says what to do.
TEST_F(MainWindowKeys, ALonePaymentIsChosenFromTheKeyboardAndDeleteAsksAsTheButtonDoes)
{
    StartInFront();
    const std::string Lone = "FA10003;1;16/03/2024;20000;cheque";
    for (Qt::Key Key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_Space}) {
        SCOPED_TRACE(Key);
        Deliver("GRILLEPAIEMENTS", Lone);
        Form->Paiements_StringGrid->setFocus();
        ASSERT_FALSE(Form->SupprimerPaiement_Button->isEnabled());
        QTest::keyClick(Form->Paiements_StringGrid, Key);
        EXPECT_TRUE(Form->SupprimerPaiement_Button->isEnabled());
        EXPECT_EQ(Form->Paiement_Montant_Edit->Text(), "20" + kNbsp + "000,00");
    }

    // Not chosen: no question, and the status line says how to choose.
    Deliver("GRILLEPAIEMENTS", Lone);
    Form->Paiements_StringGrid->setFocus();
    QTest::keyClick(Form->Paiements_StringGrid, Qt::Key_Delete);
    EXPECT_TRUE(Questions.empty());
    EXPECT_NE(Form->Status_Line->Message().find("choisissez d'abord le paiement"), std::string::npos)
        << Form->Status_Line->Message();

    // The button's question, refused, then the same from Delete, accepted.
    AnswerYes = false;
    QTest::keyClick(Form->Paiements_StringGrid, Qt::Key_Space);
    QTest::mouseClick(Form->SupprimerPaiement_Button, Qt::LeftButton);
    ASSERT_EQ(Questions.size(), 1u);
    Form->Paiements_StringGrid->setFocus();
    AnswerYes = true;
    Flush();
    Peer->ClearReceived();
    QTest::keyClick(Form->Paiements_StringGrid, Qt::Key_Delete);
    ASSERT_EQ(Questions.size(), 2u);
    EXPECT_EQ(Questions[1], Questions[0]);
    EXPECT_NE(Questions[1].find("FA10003"), std::string::npos) << Questions[1];
    Flush();
    EXPECT_EQ(LastCompta("SUPPRPAIEMENT;"), "SUPPRPAIEMENT;FA10003;1");
}

// The import and the dashboard have their keys, listed in the menu beside them, and every
// menu and item has its letter.
TEST_F(MainWindowKeys, EveryMenuItemHasItsLetterAndTheWindowsTheirKeys)
{
    StartInFront();
    const QList<QAction*> Menus = Form->MainMenu1->actions();
    for (const QAction* Menu : Menus) {
        EXPECT_TRUE(Menu->text().contains(u'&')) << Menu->text().toStdString();
        for (const QAction* Item : Menu->menu()->actions())
            EXPECT_TRUE(Item->isSeparator() || Item->text().contains(u'&')) << Item->text().toStdString();
    }
    EXPECT_EQ(Form->TableauDeBord_MenuItem->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_T));
    EXPECT_EQ(Form->ImporterReleve_MenuItem->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_I));

    Form->Paiement_Montant_Edit->setFocus();
    QTest::keyClick(Form->Paiement_Montant_Edit, Qt::Key_T, Qt::ControlModifier);
    ASSERT_NE(Form->Dashboard(), nullptr);
    EXPECT_TRUE(Form->Dashboard()->isVisible());
    Form->Dashboard()->hide();
    GiveKeyboard(Form.get(), Form->Paiement_Montant_Edit);
    ASSERT_TRUE(WaitFor([&] { return Form->Paiement_Montant_Edit->hasFocus(); }));
    QTest::keyClick(Form->Paiement_Montant_Edit, Qt::Key_I, Qt::ControlModifier);
    EXPECT_NE(Form->findChild<QDialog*>(QStringLiteral(), Qt::FindDirectChildrenOnly), nullptr);
}

// The statement and dashboard windows close on Escape, and the keyboard goes back to the main
// window's control that had it, so that Enter and the shortcuts work again at once.
TEST_F(MainWindowKeys, EscapeClosesTheChildWindowsAndTheKeyboardComesBack)
{
    TOwnStatementWindow Own;
    StartInFront();
    Form->TableauDeBord_MenuItem->trigger();
    ASSERT_NE(Form->Dashboard(), nullptr);
    for (QWidget* Window : std::initializer_list<QWidget*>{Form->Dashboard(), &Own.Form}) {
        SCOPED_TRACE(Window->metaObject()->className());
        GiveKeyboard(Form.get(), Form->Paiement_Montant_Edit);
        ASSERT_TRUE(WaitFor(
            [&] { return QApplication::activeWindow() == Form.get() && Form->Paiement_Montant_Edit->hasFocus(); }));
        Window->show();
        GiveKeyboard(Window);
        ASSERT_TRUE(WaitFor([&] { return Window->isAncestorOf(QApplication::focusWidget()); }));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_FALSE(Window->isVisible()) << QApplication::focusWidget()->metaObject()->className();
        EXPECT_TRUE(WaitFor(
            [&] { return QApplication::activeWindow() == Form.get() && Form->Paiement_Montant_Edit->hasFocus(); }));
    }
    // Enter records the payment typed, as it does before any window opened.
    Flush();
    Peer->ClearReceived();
    Form->Paiement_Montant_Edit->clear();
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("12,50"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return !LastCompta("ADDPAIEMENT;").empty(); }));
}

TEST_F(MainWindowKeys, ButtonMnemonicsAreDistinct)
{
    StartInFront();
    std::vector<QChar> Letters;
    for (QPushButton* Button : Form->findChildren<QPushButton*>()) {
        const QString Text = Button->text();
        const qsizetype At = Text.indexOf(QLatin1Char('&'));
        if (At >= 0 && At + 1 < Text.size())
            Letters.push_back(Text[At + 1].toLower());
    }
    for (QAction* Menu : Form->MainMenu1->actions()) {
        const qsizetype At = Menu->text().indexOf(QLatin1Char('&'));
        if (At >= 0)
            Letters.push_back(Menu->text()[At + 1].toLower());
    }
    EXPECT_GE(Letters.size(), 6u);
    std::sort(Letters.begin(), Letters.end());
    EXPECT_EQ(std::adjacent_find(Letters.begin(), Letters.end()), Letters.end());
    // The mark is not part of the caption the program reads.
    EXPECT_EQ(Form->Rafraichir_Button->Caption(), "Rafraichir");
    EXPECT_EQ(Form->Paiement_Ajouter_Button->Caption(), "Ajouter");
}

TEST_F(MainWindowKeys, TabFollowsTheWorkFromCustomersToThePaymentPanel)
{
    StartInFront();
    Form->Recherche_Edit->setFocus();
    const std::vector<QWidget*> Expected = {
        Form->Clients_StringGrid,    Form->Factures_StringGrid, Form->Paiements_StringGrid,   Form->DateEdit1->Editor(),
        Form->Paiement_Montant_Edit, Form->PaiementNote_Edit,   Form->Paiement_Ajouter_Button};
    for (QWidget* Next : Expected) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), Next) << Next->metaObject()->className();
    }
}

// Pixels of the focus outline's colour in the grid's picture.
int OutlinePixels(QWidget* Grid)
{
    const QImage Image = Grid->grab().toImage();
    int Count = 0;
    for (int Y = 0; Y < Image.height(); ++Y)
        for (int X = 0; X < Image.width(); ++X)
            if (Image.pixelColor(X, Y) == QColor(0xFF, 0xB0, 0x00))
                ++Count;
    return Count;
}

TEST_F(MainWindowKeys, TheGridWithTheKeyboardOutlinesItsCurrentRow)
{
    StartInFront();
    Form->Clients_StringGrid->setFocus();
    ASSERT_TRUE(Form->Clients_StringGrid->hasFocus());
    // Around the whole row: at least its width, twice.
    EXPECT_GT(OutlinePixels(Form->Clients_StringGrid), 2 * (Form->Clients_StringGrid->width() - 60));
    EXPECT_EQ(OutlinePixels(Form->Factures_StringGrid), 0);

    QTest::keyClick(Form->Clients_StringGrid, Qt::Key_Tab);
    ASSERT_TRUE(Form->Factures_StringGrid->hasFocus());
    EXPECT_EQ(OutlinePixels(Form->Clients_StringGrid), 0);
    EXPECT_GT(OutlinePixels(Form->Factures_StringGrid), 0);
}

TEST_F(MainWindowKeys, AmountsAreShownGroupedButSentAsTheServerWroteThem)
{
    Peer->Ledger.ComptaDetails["FA40001"] = "0005;FA40001;PHARMACIE TH;02/02/2024;1975355,00;due";
    StartInFront();
    const int Row = RowOf(*ClientsGrid, "0005", "Client");
    const int Total = ClientsGrid->GetColIndex("Total Du");
    EXPECT_EQ(ClientsGrid->GetCell(Total, Row), "1975355,00");
    EXPECT_EQ(ClientsGrid->GetDisplayText(Total, Row), "1" + kNbsp + "975" + kNbsp + "355,00");
    EXPECT_EQ(FacturesGrid->GetDisplayText(FacturesGrid->GetColIndex("Montant TTC"), 1), "30" + kNbsp + "000,00");
    EXPECT_EQ(PaiementsGrid->GetDisplayText(PaiementsGrid->GetColIndex("Montant"), 1), "20" + kNbsp + "000,00");

    // The payment grid fits its columns to their texts and leaves the rest to the note
    // (checked on the payments loaded at start: adding an invoice below reloads the grid).
    const int DateCol = PaiementsGrid->GetColIndex("Date");
    EXPECT_LE(Form->Paiements_StringGrid->ColWidths(DateCol), PaiementsGrid->GetCanvas().TextWidth("16/03/2024") + 16);
    // The columns fill the grid's width, without a gap or a horizontal scroll bar.
    int Sum = 0;
    for (int C = 0; C < PaiementsGrid->GetColCount(); ++C)
        Sum += Form->Paiements_StringGrid->ColWidths(C);
    EXPECT_LE(Sum, Form->Paiements_StringGrid->width());
    EXPECT_GE(Sum, Form->Paiements_StringGrid->width() - 40);

    // The invoice panel shows the amount grouped; "Ajouter" sends it as received.
    QTest::keyClicks(Form->AjouterFacture_Edit, QStringLiteral("40001"));
    ASSERT_TRUE(WaitFor([&] { return Form->Facture_Montant_Label->Caption() == "1975355,00"; }));
    EXPECT_EQ(Form->Facture_Montant_Label->text().toStdString(), "1" + kNbsp + "975" + kNbsp + "355,00");
    EXPECT_TRUE(Form->Facture_Montant_Label->alignment() & Qt::AlignRight);
    Flush();
    Peer->ClearReceived();
    QTest::mouseClick(Form->NouvelleFactureAjouter_Button, Qt::LeftButton);
    Flush();
    ASSERT_FALSE(Compta().empty());
    EXPECT_EQ(Compta().front(), "ADDFACTURE;FA40001;02/02/2024;0005;PHARMACIE TH;1975355,00");
}

TEST(ProgramFront, TheMainWindowIsInFrontAfterStart)
{
    TProgram Program;
    Program.CreateWindows();
    EXPECT_TRUE(Trace_Form->isVisible());
    ASSERT_TRUE(QTest::qWaitForWindowActive(Corvane_Form));
    // The other windows opening after it must not leave it behind them.
    QTest::qWait(50);
    EXPECT_EQ(QApplication::activeWindow(), Corvane_Form);
    Program.Stop();
}

} // namespace

} // namespace test_mainwin_keys
