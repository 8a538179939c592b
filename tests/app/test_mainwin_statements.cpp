// The main window hands each statement to the statement window with the key it asked for,
// so that the files proposed carry the customer code or the statement key.
#include "MainWindowFixture.h"

namespace test_mainwin_statements {

using namespace MainWindowTest;

TEST_F(MainWindow, StatementWindowKnowsTheKeyOfTheStatementItShows)
{
    StartLoaded();
    TOwnStatementWindow Own;
    TReleve_Form& Releve = Own.Form;
    const std::string Day = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")).toStdString();
    const struct {
        TButton* Button;
        std::string Text, Key;
    } Cases[] = {
        {Form->ReleveClient_Button, "Releve du client", "0001"},
        {Form->RelevePays_Button, "Releve du pays", "CAMEROUN-DOUALA"},
    };
    for (const auto& C : Cases) {
        Peer->Ledger.Statement = "{\\rtf1\\ansi\\ansicpg1252\\deff0 {\\fonttbl{\\f0 Arial;}}\\f0 " + C.Text + "\\par}";
        QTest::mouseClick(C.Button, Qt::LeftButton);
        ASSERT_TRUE(WaitFor([&] { return Releve.RichMemo1->toPlainText().contains(QString::fromStdString(C.Text)); }));
        EXPECT_EQ(Releve.StatementKey, C.Key);
        EXPECT_EQ(Releve.SuggestedFileName("rtf"), "Releve_" + C.Key + "_" + Day + ".rtf");
    }
    Peer->Ledger.Statement = "{\\rtf1\\ansi\\ansicpg1252\\deff0 {\\fonttbl{\\f0 Arial;}}\\f0 Echues\\par}";
    Form->MenuItem3->trigger();
    ASSERT_TRUE(WaitFor([&] { return Releve.RichMemo1->toPlainText().contains(QStringLiteral("Echues")); }));
    EXPECT_EQ(Releve.SuggestedFileName("pdf"), "Releve_FacturesEchues_" + Day + ".pdf");
}


} // namespace test_mainwin_statements
