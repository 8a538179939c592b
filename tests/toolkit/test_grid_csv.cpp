// CSV export of a string grid: the fields as a French spreadsheet expects them, the context
// menu that every grid has, and the file read back by LibreOffice Calc.
#include <filesystem>

#include <QApplication>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "tests/support/TestUtils.h"
#include "toolkit/TGridCsv.h"
#include "toolkit/TStringGrid.h"

namespace fs = std::filesystem;

namespace {

// A customer grid as the main window fills it: a fixed marker column, a title row.
void Fill(TStringGrid& Grid)
{
    const std::vector<std::vector<std::string>> Rows = {
        {"", "Client", "Societe", "Montant", "Note"},
        {">", "1001", "PHARMACIE DU CENTRE", "1975355,00", "payera; fin \"mars\""},
        {"", "1002", "PHARMACIE THÉRÈSE", "12.50", "deux\nlignes"},
    };
    Grid.SetColCount(5);
    Grid.SetRowCount(3);
    for (int R = 0; R < 3; ++R)
        for (int C = 0; C < 5; ++C)
            Grid.SetCells(C, R, Rows[static_cast<size_t>(R)][static_cast<size_t>(C)]);
}

} // namespace

TEST(GridCsv, FieldsAreQuotedOnlyWhenTheyMustAndDecimalsTakeAComma)
{
    const struct {
        std::string Cell, Field;
    } Cases[] = {
        {"PHARMACIE DU CENTRE", "PHARMACIE DU CENTRE"},
        {"1975355,00", "1975355,00"},
        {"12.50", "12,50"},
        {"-0.5", "-0,5"},
        {"12.03.2024", "12.03.2024"}, // a date, not a number
        {"FA10004.1", "FA10004.1"},
        {".5", ".5"},
        {"a;b", "\"a;b\""},
        {"dit \"oui\"", "\"dit \"\"oui\"\"\""},
        {"deux\nlignes", "\"deux\nlignes\""},
        {"retour\r", "\"retour\r\""},
        {"", ""},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(CsvField(C.Cell), C.Field) << C.Cell;

    TStringGrid Grid;
    Fill(Grid);
    EXPECT_EQ(GridToCsv(Grid), "\xEF\xBB\xBF"
                               "Client;Societe;Montant;Note\r\n"
                               "1001;PHARMACIE DU CENTRE;1975355,00;\"payera; fin \"\"mars\"\"\"\r\n"
                               "1002;PHARMACIE THÉRÈSE;12,50;\"deux\nlignes\"\r\n");
    EXPECT_FALSE(ExportGridToCsv(Grid, (fs::current_path() / "missing-dir" / "x.csv").string()));
}

// Right-click, "Exporter en CSV…", a file name: LibreOffice Calc, set for France, reads the
// file back with its accents, its quoted fields whole and its amounts as numbers.
TEST(GridCsv, ContextMenuExportsAFileThatCalcReadsAsItStands)
{
    TStringGrid Grid;
    Fill(Grid);
    Grid.resize(400, 200);
    Grid.show();
    std::string Reported;
    bool ReportedWritten = false;
    SetCsvExportReporter([&](const std::string& File, bool Written) {
        Reported = File;
        ReportedWritten = Written;
    });

    std::string MenuText;
    std::string Proposed;
    QTimer Answer;
    QObject::connect(&Answer, &QTimer::timeout, &Answer, [&] {
        if (auto* Menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            ASSERT_EQ(Menu->actions().size(), 1);
            MenuText = Menu->actions().front()->text().toStdString();
            Menu->setActiveAction(Menu->actions().front());
            QTest::keyClick(Menu, Qt::Key_Return);
        } else if (auto* Dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            Answer.stop();
            auto* Edit = Dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(Edit, nullptr);
            Proposed = Edit->text().toStdString();
            Dialog->setDirectory(QString::fromStdString(fs::current_path().string()));
            Edit->setText(QStringLiteral("clients"));
            static_cast<QDialog*>(Dialog)->accept();
        }
    });
    Answer.start(10);
    const QPoint At(50, 40);
    QContextMenuEvent Event(QContextMenuEvent::Mouse, At, Grid.viewport()->mapToGlobal(At));
    QApplication::sendEvent(Grid.viewport(), &Event);
    SetCsvExportReporter({});

    EXPECT_EQ(MenuText, "Exporter en CSV\xE2\x80\xA6");
    EXPECT_EQ(Proposed.rfind("Export_", 0), 0u) << Proposed;
    const fs::path File = fs::current_path() / "clients.csv";
    ASSERT_TRUE(fs::exists(File));
    EXPECT_EQ(Reported, File.string());
    EXPECT_TRUE(ReportedWritten);
    EXPECT_EQ(TestUtils::ReadFile(File), GridToCsv(Grid));

    const QString Soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    ASSERT_FALSE(Soffice.isEmpty()) << "LibreOffice is needed: scripts/install-deps.sh --test";
    QProcess Office;
    // Field separator ";" (59), quote (34), UTF-8 (76), from line 1, language French (1036).
    Office.start(Soffice, {QStringLiteral("-env:UserInstallation=file://") +
                               QString::fromStdString(fs::absolute("lo-profile").string()),
                           QStringLiteral("--headless"), QStringLiteral("--infilter=CSV:59,34,76,1,,1036"),
                           QStringLiteral("--convert-to"), QStringLiteral("html:HTML (StarCalc)"),
                           QStringLiteral("--outdir"), QStringLiteral("out"), QString::fromStdString(File.string())});
    ASSERT_TRUE(Office.waitForFinished(240000)) << "LibreOffice did not finish";
    ASSERT_TRUE(fs::exists("out/clients.html")) << Office.readAll().toStdString();
    const std::string Html = TestUtils::ReadFile("out/clients.html");
    for (const std::string& Expected :
         {std::string("sdval=\"1975355\""), std::string("sdval=\"12.5\""), std::string(">PHARMACIE THÉRÈSE<"),
          std::string(">payera; fin &quot;mars&quot;<"), std::string(">Societe<")})
        EXPECT_NE(Html.find(Expected), std::string::npos) << Expected << "\n" << Html;
}
