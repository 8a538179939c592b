// The cash windows against the scripted peer: a payment spread over several invoices, and
// bank statements imported with their proposals.
#include <fstream>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

#include "app/cash/LBankCsvPreview_Unit.h"
#include "app/cash/LBankImport_Unit.h"
#include "app/cash/LSpreadPayment_Unit.h"
#include "session/LClientSession_Unit.h"
#include "session/LOutbox_Unit.h"
#include "tests/app/MainWindowFixture.h"
#include "toolkit/TStatusLine.h"

namespace test_cash {

using namespace MainWindowTest;

namespace {

std::string Text(const QLabel* Label) { return Label->text().toStdString(); }
std::string Cell(QTableWidget* Table, int Row, int Col) { return Table->item(Row, Col)->text().toStdString(); }
// The grouped amount as the program writes it: no-break spaces between digits.
std::string Amount(std::string Text)
{
    for (size_t At = 1; At + 1 < Text.size(); ++At)
        if (Text[At] == ' ' && std::isdigit(static_cast<unsigned char>(Text[At - 1])) &&
            std::isdigit(static_cast<unsigned char>(Text[At + 1])))
            Text.replace(At, 1, "\xC2\xA0");
    return Text;
}

int RowOfInvoice(QTableWidget* Table, const std::string& Invoice)
{
    for (int Row = 0; Row < Table->rowCount(); ++Row)
        if (Cell(Table, Row, TSpreadPayment_Form::kColInvoice) == Invoice)
            return Row;
    return -1;
}

// Types Typed into a line's allocated amount from the keyboard, as the user would: F2 opens
// the line's editor, Enter closes it.
void TypeAllocated(QTableWidget* Table, int Row, const std::string& Typed)
{
    Table->activateWindow();
    Table->setFocus();
    Table->setCurrentCell(Row, TSpreadPayment_Form::kColAllocated);
    QTest::keyClick(Table->viewport(), Qt::Key_F2);
    QLineEdit* Line = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        for (QLineEdit* Edit : Table->viewport()->findChildren<QLineEdit*>())
            if (Edit->isVisible())
                Line = Edit;
        return Line != nullptr;
    }));
    Line->selectAll();
    QTest::keyClicks(Line, QString::fromStdString(Typed));
    const QPointer<QLineEdit> Editor(Line);
    QTest::keyClick(Line, Qt::Key_Return);
    // The window takes the edit once the editor has closed, and shows an amount of its own
    // (the one typed, formatted, or the one before when refused).
    EXPECT_TRUE(WaitFor([&] {
        return (!Editor || !Editor->isVisible()) &&
               Table->item(Row, TSpreadPayment_Form::kColAllocated)->text().contains(u',');
    }));
    QTest::qWait(20);
}

class Cash : public MainWindow {
protected:
    void SetUp() override
    {
        MainWindow::SetUp();
        TCorvane_Form::OutboxConfirmDelayMs = 300;
        Peer->Ledger.Proposals = {{"FA10001", "100000"}, {"FA10002", "20000"}, {"FA10003", "0"},
                                  {"FA10004", "0"},      {"FA10005", "0"},     {"FA20001", "2500"}};
        Peer->ApplyChanges = true;
    }
    void TearDown() override
    {
        MainWindow::TearDown();
        TCorvane_Form::OutboxConfirmDelayMs = 3000;
    }

    TSpreadPayment_Form* OpenSpread()
    {
        QTest::keyClick(Form.get(), Qt::Key_R, Qt::ControlModifier);
        auto* Window = Form->findChild<TSpreadPayment_Form*>();
        if (Window) {
            EXPECT_TRUE(WaitFor([&] { return Window->Ready(); }));
        }
        return Window;
    }

    std::vector<std::string> Payments() const
    {
        std::vector<std::string> Sent;
        for (const std::string& D : Compta())
            if (D.starts_with("ADDPAIEMENT;"))
                Sent.push_back(D);
        return Sent;
    }
};

// Each cash window's reads come back to it whatever the order the windows close in: the
// import window closed while a spread window opened after it still waits for its replies.
TEST_F(Cash, AWindowClosedBeforeAnotherLeavesItsRepliesToIt)
{
    StartLoaded();
    Form->ImporterReleve_MenuItem->trigger();
    TBankImport_Form* Import = Form->findChild<TBankImport_Form*>();
    ASSERT_NE(Import, nullptr);
    Form->RepartirReglement_MenuItem->trigger();
    TSpreadPayment_Form* Spread = Form->findChild<TSpreadPayment_Form*>();
    ASSERT_NE(Spread, nullptr);
    delete Import;
    EXPECT_TRUE(WaitFor([&] { return Spread->Ready(); }));
    delete Spread;
    // Nobody listens any more: a late reply of theirs goes nowhere, and harms nothing.
    Form->Session().AskAside(Protocol::TCommandId::PavePaiements, "FA10001");
    Flush();
}

TEST_F(Cash, SpreadProposesOldestFirstAndFollowsTheGroup)
{
    StartLoaded();
    TSpreadPayment_Form* Window = OpenSpread();
    ASSERT_NE(Window, nullptr);
    // What remains due was asked for each invoice, and none of it reached the payment panel.
    EXPECT_EQ(Form->Paiement_CurFacture_Label->Caption(), "FA10003");
    QTest::keyClicks(Window->Montant_Edit, QStringLiteral("110 000"));
    QTableWidget* Table = Window->Lignes_Table;
    // Oldest first: FA10001 (05/01/2024) in full, then FA10002; the settled ones get nothing.
    const int First = RowOfInvoice(Table, "FA10001");
    const int Second = RowOfInvoice(Table, "FA10002");
    ASSERT_GE(First, 0);
    ASSERT_GE(Second, 0);
    EXPECT_LT(First, Second);
    EXPECT_EQ(Cell(Table, First, TSpreadPayment_Form::kColDue), Amount("100 000,00"));
    EXPECT_EQ(Cell(Table, First, TSpreadPayment_Form::kColAllocated), Amount("100 000,00"));
    EXPECT_EQ(Cell(Table, Second, TSpreadPayment_Form::kColAllocated), Amount("10 000,00"));
    EXPECT_EQ(Cell(Table, RowOfInvoice(Table, "FA10003"), TSpreadPayment_Form::kColAllocated), "0,00");
    EXPECT_EQ(Text(Window->Total_Label), Amount("Total affecté : 110 000,00"));
    EXPECT_EQ(Text(Window->Reste_Label), "Reste : 0,00");

    // More than remains due on the line: refused, the line as it was.
    TypeAllocated(Table, Second, "30000");
    EXPECT_NE(Window->Message().find("dépasse le reste dû"), std::string::npos) << Window->Message();
    EXPECT_EQ(Cell(Table, Second, TSpreadPayment_Form::kColAllocated), Amount("10 000,00"));
    // Less on the first line: the rest shows.
    TypeAllocated(Table, First, "90 000");
    EXPECT_EQ(Cell(Table, First, TSpreadPayment_Form::kColAllocated), Amount("90 000,00"));
    EXPECT_EQ(Text(Window->Reste_Label), Amount("Reste : 10 000,00"));

    // A rest is kept only when the user says so.
    QTest::keyClicks(Window->Reference_Edit, QStringLiteral("VIR-42"));
    QTest::mouseClick(Window->Enregistrer_Button, Qt::LeftButton);
    EXPECT_NE(Window->Message().find("Garder un reste"), std::string::npos) << Window->Message();
    Flush();
    EXPECT_TRUE(Payments().empty());

    Window->GarderReste_Check->setChecked(true);
    QTest::mouseClick(Window->Enregistrer_Button, Qt::LeftButton);
    EXPECT_EQ(Form->Status_Line->StateText().rfind("Règlement VIR-42 : 0/2 paiements confirmés", 0), 0u)
        << Form->Status_Line->StateText();
    ASSERT_TRUE(WaitFor([&] { return Payments().size() == 2; })) << ::testing::PrintToString(Compta());
    const std::string Day = Today();
    EXPECT_EQ(Payments()[0], "ADDPAIEMENT;FA10001;" + Day + ";90000,00;VIR-42");
    EXPECT_EQ(Payments()[1], "ADDPAIEMENT;FA10002;" + Day + ";10000,00;VIR-42");
    ASSERT_TRUE(WaitFor([&] { return Form->Status_Line->Message() == "Règlement VIR-42 : 2/2 paiements confirmés"; }))
        << Form->Status_Line->Message() << " | " << Form->Status_Line->StateText();
    EXPECT_EQ(Form->Status_Line->StateText().find("Règlement"), std::string::npos);
    // The invoices shown are read again once the group is confirmed.
    Flush();
    EXPECT_NE(std::find(Compta().begin(), Compta().end(), "UPDATEGRILLEFACTURES;FA10002"), Compta().end());
    EXPECT_NE(std::find(Compta().begin(), Compta().end(), "UPDATEGRILLECLIENTS;0001"), Compta().end());
}

// The rule that asks before an identical payment lives under every window: a second spread
// of the same transfer (same invoices, date, amounts and reference) asks first, whether the
// first one is still awaiting the server or already listed, and records nothing on "Non".
TEST_F(Cash, ASecondIdenticalSpreadAsksFirst)
{
    // Time for the lookups of each window on a slow (sanitizer) build.
    TCorvane_Form::OutboxConfirmDelayMs = 1000;
    StartLoaded();
    const auto Spread = [&] {
        // The window of the spread before is gone first (it is deleted once closed).
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Form->RepartirReglement_MenuItem->trigger();
        auto* Window = Form->findChild<TSpreadPayment_Form*>();
        EXPECT_NE(Window, nullptr);
        if (!Window || !WaitFor([&] { return Window->Ready(); }, 15000))
            return false;
        QTest::keyClicks(Window->Montant_Edit, QStringLiteral("110 000"));
        QTest::keyClicks(Window->Reference_Edit, QStringLiteral("VIR-77"));
        QTest::mouseClick(Window->Enregistrer_Button, Qt::LeftButton);
        const bool Recorded = !Window->isVisible();
        if (!Recorded)
            Window->close();
        return Recorded;
    };
    // The server keeps the first one to itself for a while: it stays unconfirmed.
    Peer->ApplyChanges = false;
    ASSERT_TRUE(Spread());
    EXPECT_TRUE(Questions.empty()) << ::testing::PrintToString(Questions);
    AnswerYes = false;
    EXPECT_FALSE(Spread());
    ASSERT_EQ(Questions.size(), 1u);
    EXPECT_NE(Questions[0].find("paiement(s) identique(s)"), std::string::npos) << Questions[0];
    EXPECT_NE(Questions[0].find("FA10001"), std::string::npos) << Questions[0];
    EXPECT_NE(Questions[0].find("en attente de confirmation"), std::string::npos) << Questions[0];
    EXPECT_EQ(Form->Outbox().Count(), 2);
    // Once the server lists them (sent again, as "Renvoyer" would): asked again, and
    // recorded only on "Oui".
    Peer->ApplyChanges = true;
    std::vector<uint64_t> Serials;
    for (const TOutbox::TEntry& Entry : Form->Outbox().Entries())
        Serials.push_back(Entry.Serial);
    for (uint64_t Serial : Serials)
        Form->Outbox().SendAgain(Serial);
    ASSERT_TRUE(WaitFor([&] { return Form->Outbox().Count() == 0; }, 15000));
    Questions.clear();
    EXPECT_FALSE(Spread());
    ASSERT_EQ(Questions.size(), 1u);
    EXPECT_NE(Questions[0].find("déjà enregistré"), std::string::npos) << Questions[0];
    AnswerYes = true;
    EXPECT_TRUE(Spread());
    ASSERT_TRUE(WaitFor([&] { return Form->Outbox().Count() == 0; }, 15000));
    const auto Recorded = std::count_if(Peer->Ledger.Payments.begin(), Peer->Ledger.Payments.end(),
                                        [](const TestPeer::TPayment& P) { return P.Note == "VIR-77"; });
    EXPECT_EQ(Recorded, 4);
}

// The spread window from the keyboard: it takes the keyboard when it opens (typing meant for
// it never lands in the main window's boxes), F2 on any column of a line edits that line's
// amount, and Escape closes it with the keyboard back in the main window's box.
TEST_F(Cash, TheSpreadWindowIsWorkedFromTheKeyboard)
{
    StartLoaded();
    Form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    Form->Paiement_Montant_Edit->setFocus();
    const std::string Typed = Form->Paiement_Montant_Edit->Text();
    TSpreadPayment_Form* Window = OpenSpread();
    ASSERT_NE(Window, nullptr);
    ASSERT_TRUE(WaitFor([&] { return QApplication::focusWidget() == Window->Montant_Edit; }));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("110 000"));
    EXPECT_EQ(Window->Montant_Edit->text(), QStringLiteral("110 000"));
    EXPECT_EQ(Form->Paiement_Montant_Edit->Text(), Typed);

    QTableWidget* Table = Window->Lignes_Table;
    const int Second = RowOfInvoice(Table, "FA10002");
    ASSERT_GE(Second, 0);
    Table->setFocus();
    Table->setCurrentCell(Second, TSpreadPayment_Form::kColInvoice);
    QTest::keyClick(Table, Qt::Key_F2);
    auto* Editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(Editor, nullptr);
    EXPECT_EQ(Table->currentColumn(), TSpreadPayment_Form::kColAllocated);
    Editor->selectAll();
    QTest::keyClicks(Editor, QStringLiteral("5000"));
    QTest::keyClick(Editor, Qt::Key_Return);
    EXPECT_TRUE(WaitFor([&] { return Cell(Table, Second, TSpreadPayment_Form::kColAllocated) == Amount("5 000,00"); }))
        << Cell(Table, Second, TSpreadPayment_Form::kColAllocated);

    const QPointer<TSpreadPayment_Form> Spread(Window);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(WaitFor([&] { return !Spread || !Spread->isVisible(); }));
    EXPECT_TRUE(WaitFor([&] { return QApplication::focusWidget() == Form->Paiement_Montant_Edit; }));
    Flush();
    EXPECT_TRUE(Payments().empty());
}

// One statement's bookings in each format: a line naming one invoice settled exactly, a
// line over two invoices, a name-only line, an unknown payer and a bank charge.
const char* const kCsv = "Date;Libellé;Donneur d'ordre;Référence;Débit;Crédit\n"
                         "10/12/2026;REGLEMENT FA20001;Pharmacie des amis;B1;;2 500,00\n"
                         "11/12/2026;FACTURES FA10001 FA10002;DEPOT MEDICAL DU LAC;B2;;120 000,00\n"
                         "12/12/2026;VIREMENT;DÉPÔT MÉDICAL DU LAC;B3;;5 000,00\n"
                         "13/12/2026;AVANCE;QUINCAILLERIE ZOUBAIROU;B4;;7 000,00\n"
                         "14/12/2026;FRAIS TENUE DE COMPTE;;B5;1 000,00;\n";

std::string CamtEntry(const char* Amount, const char* Direction, const char* Day, const char* Ref, const char* Name,
                      const char* Text)
{
    return std::string("<Ntry><Amt Ccy=\"XAF\">") + Amount + "</Amt><CdtDbtInd>" + Direction +
           "</CdtDbtInd><Sts>BOOK</Sts><BookgDt><Dt>" + Day + "</Dt></BookgDt><AcctSvcrRef>" + Ref +
           "</AcctSvcrRef><NtryDtls><TxDtls><RltdPties><Dbtr><Nm>" + Name + "</Nm></Dbtr></RltdPties><RmtInf><Ustrd>" +
           Text + "</Ustrd></RmtInf></TxDtls></NtryDtls></Ntry>";
}

std::string Camt()
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.053.001.02\"><BkToCstmrStmt><Stmt><Id>S1</Id>"
           "<Acct><Id><IBAN>CM2110003001000500000605306</IBAN></Id></Acct>" +
           CamtEntry("2500.00", "CRDT", "2026-12-10", "B1", "Pharmacie des amis", "REGLEMENT FA20001") +
           CamtEntry("120000.00", "CRDT", "2026-12-11", "B2", "DEPOT MEDICAL DU LAC", "FACTURES FA10001 FA10002") +
           CamtEntry("5000.00", "CRDT", "2026-12-12", "B3", "DÉPÔT MÉDICAL DU LAC", "VIREMENT") +
           CamtEntry("7000.00", "CRDT", "2026-12-13", "B4", "QUINCAILLERIE ZOUBAIROU", "AVANCE") +
           CamtEntry("1000.00", "DBIT", "2026-12-14", "B5", "BANQUE", "FRAIS TENUE DE COMPTE") +
           "</Stmt></BkToCstmrStmt></Document>\n";
}

const char* const kMt940 = ":20:REL20261215\n"
                           ":25:10005/00001/00012345678/90\n"
                           ":28C:00215/001\n"
                           ":60F:C261209XAF1000000,00\n"
                           ":61:2612101210C2500,00NTRFNONREF//B1\n"
                           ":86:/NAME/Pharmacie des amis/REMI/REGLEMENT FA20001\n"
                           ":61:2612111211C120000,00NTRFNONREF//B2\n"
                           ":86:/NAME/DEPOT MEDICAL DU LAC/REMI/FACTURES FA10001 FA10002\n"
                           ":61:2612121212C5000,00NTRFNONREF//B3\n"
                           ":86:/NAME/DEPOT MEDICAL DU LAC/REMI/VIREMENT\n"
                           ":61:2612131213C7000,00NTRFNONREF//B4\n"
                           ":86:/NAME/QUINCAILLERIE ZOUBAIROU/REMI/AVANCE\n"
                           ":61:2612141214D1000,00NMSCNONREF//B5\n"
                           ":86:FRAIS DE TENUE DE COMPTE\n"
                           ":62F:C261214XAF1123500,00\n";

std::string WriteFile(const std::string& Name, const std::string& Content)
{
    std::ofstream(Name, std::ios::binary) << Content;
    return Name;
}

class CashImport : public Cash, public ::testing::WithParamInterface<std::pair<const char*, std::string>> {
protected:
    TBankImport_Form* OpenImport()
    {
        Form->ImporterReleve_MenuItem->trigger();
        auto Windows = Form->findChildren<TBankImport_Form*>();
        return Windows.isEmpty() ? nullptr : Windows.back();
    }
};

TEST_P(CashImport, ProposesAcceptsAndNeverRecordsALineTwice)
{
    StartLoaded();
    const std::string Path = WriteFile(GetParam().first, GetParam().second);
    TBankImport_Form* Window = OpenImport();
    ASSERT_NE(Window, nullptr);
    ASSERT_TRUE(Window->LoadFile(Path)) << Window->Message();
    ASSERT_TRUE(WaitFor([&] { return Window->Ready(); })) << Window->Message();
    ASSERT_EQ(Window->Lines().size(), 5u);
    using enum TBankImport_Form::TState;
    using Bank::TConfidence;
    struct TExpected {
        TBankImport_Form::TState State;
        TConfidence Confidence;
        std::vector<std::pair<std::string, std::int64_t>> Allocated;
    };
    const std::vector<TExpected> Expected = {
        {Open, TConfidence::Sure, {{"FA20001", 250000}}},
        {Open, TConfidence::Sure, {{"FA10001", 10000000}, {"FA10002", 2000000}}},
        {Open, TConfidence::Probable, {{"FA10001", 500000}}}, // the payer's name, accents aside
        {Unmatched, TConfidence::None, {}},
        {Debit, TConfidence::None, {}},
    };
    for (size_t I = 0; I < Expected.size(); ++I) {
        SCOPED_TRACE("line " + std::to_string(I + 1));
        EXPECT_EQ(Window->State(I), Expected[I].State);
        EXPECT_EQ(Window->Proposals()[I].fConfidence, Expected[I].Confidence);
        std::vector<std::pair<std::string, std::int64_t>> Allocated;
        for (const Bank::TAllocationLine& A : Window->Proposals()[I].fAllocation.fLines)
            if (A.fCents > 0)
                Allocated.emplace_back(A.fInvoice, A.fCents);
        EXPECT_EQ(Allocated, Expected[I].Allocated);
    }
    // Confidence as a word, coloured.
    EXPECT_EQ(Window->Lignes_Table->item(0, 5)->text().toStdString(), "sûr");
    EXPECT_NE(Window->Lignes_Table->item(0, 5)->background().color(),
              Window->Lignes_Table->item(3, 5)->background().color());

    QTest::mouseClick(Window->AccepterSurs_Button, Qt::LeftButton);
    EXPECT_EQ(Window->State(0), Accepted);
    EXPECT_EQ(Window->State(1), Accepted);
    // The three payments of the two lines are followed as one.
    EXPECT_NE(Form->Status_Line->StateText().find("(lignes « sûr ») : 0/3 paiements confirmés"), std::string::npos)
        << Form->Status_Line->StateText();
    // Enter accepts the current line (the name-only one), the space bar skips the next.
    Window->Lignes_Table->setFocus();
    Window->Lignes_Table->setCurrentCell(2, 0);
    QTest::keyClick(Window->Lignes_Table, Qt::Key_Return);
    EXPECT_EQ(Window->State(2), Accepted);
    ASSERT_TRUE(WaitFor([&] { return Payments().size() == 4; })) << ::testing::PrintToString(Compta());
    const std::string Key1 = Window->Lines()[0].fKey;
    EXPECT_EQ(Payments()[0], "ADDPAIEMENT;FA20001;10/12/2026;2500,00;" + Key1 + " B1");
    EXPECT_TRUE(Payments()[1].starts_with("ADDPAIEMENT;FA10001;11/12/2026;100000,00;REL:"));
    EXPECT_TRUE(Payments()[2].starts_with("ADDPAIEMENT;FA10002;11/12/2026;20000,00;REL:"));
    EXPECT_TRUE(Payments()[3].starts_with("ADDPAIEMENT;FA10001;12/12/2026;5000,00;REL:"));
    ASSERT_TRUE(WaitFor([&] { return Form->Outbox().Count() == 0; }));
    Window->close();
    QTest::qWait(10);

    // The same file again: the lines are known by their keys in the payments' notes.
    Window = OpenImport();
    ASSERT_NE(Window, nullptr);
    ASSERT_TRUE(Window->LoadFile(Path));
    ASSERT_TRUE(WaitFor([&] { return Window->Ready(); })) << Window->Message();
    for (size_t I = 0; I < 3; ++I)
        EXPECT_EQ(Window->State(I), Recorded) << I;
    EXPECT_EQ(Window->AcceptSure(), 0);
    Window->Lignes_Table->setCurrentCell(0, 0);
    QTest::keyClick(Window->Lignes_Table, Qt::Key_Return);
    Flush();
    EXPECT_EQ(Payments().size(), 4u);
}

INSTANTIATE_TEST_SUITE_P(Formats, CashImport,
                         ::testing::Values(std::make_pair("releve.csv", std::string(kCsv)),
                                           std::make_pair("releve.xml", Camt()),
                                           std::make_pair("releve.sta", std::string(kMt940))));

TEST_F(Cash, MalformedStatementShowsWhyAndRecordsNothing)
{
    StartLoaded();
    const std::string Path = WriteFile("casse.csv", std::string(kCsv) + "15/12/2026;VIREMENT;X;B6;;douze\n");
    Form->ImporterReleve_MenuItem->trigger();
    auto* Window = Form->findChild<TBankImport_Form*>();
    ASSERT_NE(Window, nullptr);
    EXPECT_FALSE(Window->LoadFile(Path));
    EXPECT_NE(Window->Message().find("Ligne 7 : montant « douze »"), std::string::npos) << Window->Message();
    EXPECT_TRUE(Window->Lines().empty());
    EXPECT_EQ(Window->AcceptSure(), 0);
    Flush();
    EXPECT_TRUE(Payments().empty());
    EXPECT_EQ(Window->Lignes_Table->rowCount(), 0);
}

TEST_F(Cash, CsvOptionsAreKeptPerBankAndUnmatchedLinesExported)
{
    StartLoaded();
    const std::string Path = WriteFile("banque-a.csv", kCsv);
    Form->ImporterReleve_MenuItem->trigger();
    auto* Window = Form->findChild<TBankImport_Form*>();
    ASSERT_NE(Window, nullptr);
    ASSERT_TRUE(Window->LoadFile(Path));
    EXPECT_TRUE(Window->Csv_Group->isVisibleTo(Window));
    ASSERT_TRUE(WaitFor([&] { return Window->Ready(); })) << Window->Message();
    const int PayerSpin = 4;
    EXPECT_EQ(Window->Csv_Group->Colonne_Spins[PayerSpin]->value(), 3); // guessed from the header
    EXPECT_EQ(Window->Lines()[2].fPayerName, "DÉPÔT MÉDICAL DU LAC");

    // This bank's payer column is not to be trusted: the user says none; the lines are read again.
    Window->Csv_Group->Colonne_Spins[PayerSpin]->setValue(0);
    ASSERT_TRUE(WaitFor([&] { return Window->Ready(); })) << Window->Message();
    EXPECT_EQ(Window->Lines()[2].fPayerName, "");
    EXPECT_EQ(Window->State(2), TBankImport_Form::TState::Unmatched);

    // The unmatched lines, as the program writes CSV.
    ASSERT_TRUE(Window->ExportUnmatched("sans-proposition.csv"));
    std::ifstream In("sans-proposition.csv", std::ios::binary);
    const std::string Written((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(Written.starts_with("\xEF\xBB\xBFLigne;Date;Montant;Payeur;Libellé;Référence banque;Clé\r\n"));
    EXPECT_NE(Written.find("4;12/12/2026;5000,00;;VIREMENT;B3;REL:"), std::string::npos) << Written;
    EXPECT_NE(Written.find("5;13/12/2026;7000,00;;AVANCE;B4;REL:"), std::string::npos) << Written;
    EXPECT_EQ(Written.find("FA20001"), std::string::npos);
    Window->close();
    QTest::qWait(10);

    // The next statement of that bank is read as the user set it; another bank's is guessed.
    Form->ImporterReleve_MenuItem->trigger();
    Window = Form->findChildren<TBankImport_Form*>().back();
    ASSERT_TRUE(Window->LoadFile(WriteFile("banque-a-bis.csv", kCsv)));
    EXPECT_EQ(Window->CsvOptions().fPayerColumn, 0);
    EXPECT_EQ(Window->Csv_Group->Colonne_Spins[PayerSpin]->value(), 0);
    std::string Other = kCsv;
    Other.replace(0, Other.find('\n'), "Date;Libelle;Donneur;Reference;Debit;Credit");
    ASSERT_TRUE(Window->LoadFile(WriteFile("banque-b.csv", Other)));
    EXPECT_EQ(Window->CsvOptions().fPayerColumn, 3);
}

TEST_F(Cash, AnImportedLinesAllocationIsChangedAsASpreadPayment)
{
    StartLoaded();
    Form->ImporterReleve_MenuItem->trigger();
    auto* Window = Form->findChild<TBankImport_Form*>();
    ASSERT_NE(Window, nullptr);
    ASSERT_TRUE(Window->LoadFile(WriteFile("releve.csv", kCsv)));
    ASSERT_TRUE(WaitFor([&] { return Window->Ready(); })) << Window->Message();
    // F2 on the name-only line opens its allocation.
    Window->Lignes_Table->setFocus();
    Window->Lignes_Table->setCurrentCell(2, 0);
    QTest::keyClick(Window->Lignes_Table, Qt::Key_F2);
    auto* Spread = Window->findChild<TSpreadPayment_Form*>();
    ASSERT_NE(Spread, nullptr);
    EXPECT_EQ(Text(Spread->Total_Label), Amount("Total affecté : 5 000,00"));
    TypeAllocated(Spread->Lignes_Table, RowOfInvoice(Spread->Lignes_Table, "FA10001"), "3 000");
    EXPECT_EQ(Text(Spread->Reste_Label), Amount("Reste : 2 000,00"))
        << Spread->Message() << " | " << Cell(Spread->Lignes_Table, 0, TSpreadPayment_Form::kColAllocated);
    QTest::mouseClick(Spread->Enregistrer_Button, Qt::LeftButton);
    EXPECT_NE(Spread->Message().find("Garder un reste"), std::string::npos) << Spread->Message();
    EXPECT_EQ(Window->State(2), TBankImport_Form::TState::Open);
    Spread->GarderReste_Check->setChecked(true);
    QTest::mouseClick(Spread->Enregistrer_Button, Qt::LeftButton);
    EXPECT_EQ(Window->State(2), TBankImport_Form::TState::Accepted);
    ASSERT_TRUE(WaitFor([&] { return Payments().size() == 1; }));
    EXPECT_EQ(Payments()[0], "ADDPAIEMENT;FA10001;12/12/2026;3000,00;" + Bank::NoteForLine(Window->Lines()[2]));
    // Read again, the line is known by the payment made from it.
    QTest::qWait(10);
    ASSERT_TRUE(Window->LoadFile("releve.csv"));
    ASSERT_TRUE(WaitFor([&] { return Window->Ready(); })) << Window->Message();
    EXPECT_EQ(Window->State(2), TBankImport_Form::TState::Recorded);
}

} // namespace

} // namespace test_cash
