// The cash windows against the scripted peer: a payment spread over several invoices, and
// bank statements imported with their proposals.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include "app/LCashLookups_Unit.h"
#include "app/LSpreadPayment_Unit.h"
#include "tests/app/MainWindowFixture.h"
#include "toolkit/TStatusLine.h"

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
    QTest::keyClick(Line, Qt::Key_Return);
    QTest::qWait(20);
}

class Cash : public MainWindow {
protected:
    void SetUp() override
    {
        MainWindow::SetUp();
        TCashLookups::AskAgainMs = 300;
        TCorvane_Form::OutboxConfirmDelayMs = 300;
        Peer->Ledger.Proposals = {{"FA10001", "100000"}, {"FA10002", "20000"}, {"FA10003", "0"},
                                  {"FA10004", "0"},      {"FA10005", "0"},     {"FA20001", "2500"}};
        Peer->ApplyChanges = true;
    }
    void TearDown() override
    {
        MainWindow::TearDown();
        TCashLookups::AskAgainMs = 3000;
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
}

} // namespace
