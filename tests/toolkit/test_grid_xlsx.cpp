// Spreadsheet export of a string grid: amounts read as numbers, and a workbook written from
// the grid's context menu that LibreOffice Calc reads back with its codes as text ("0042"),
// its amounts and dates as numbers shown with their formats, and its other texts as they
// stand.
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDate>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "tests/support/TestUtils.h"
#include "tests/toolkit/GridMenuDriver.h"
#include "toolkit/TGridCsv.h"
#include "toolkit/TGridXlsx.h"
#include "toolkit/TStringGrid.h"

namespace test_grid_xlsx {

namespace fs = std::filesystem;

namespace {

// Fields of one line of LibreOffice's CSV (";" between fields, texts quoted, no quote or
// separator inside them here).
std::vector<std::string> Fields(const std::string& Line)
{
    std::vector<std::string> Out;
    std::stringstream In(Line);
    std::string Field;
    while (std::getline(In, Field, ';'))
        Out.push_back(Field);
    if (!Line.empty() && Line.back() == ';')
        Out.emplace_back();
    return Out;
}

} // namespace

TEST(GridXlsx, AmountsReadAsNumbersOnlyWhenTheyAreWhole)
{
    const struct {
        const char* Cell;
        bool Read;
        double Value;
    } Cases[] = {
        {"1975355.00", true, 1975355.0},
        {"-12,5", true, -12.5},
        {"1 234,50", true, 1234.5},
        {"1\xC2\xA0"
         "234.50",
         true, 1234.5},
        {"1\xE2\x80\xAF"
         "000",
         true, 1000.0},
        {"0", true, 0.0},
        {"", false, 0},
        {"-", false, 0},
        {"12.", false, 0},
        {".5", false, 0},
        {"1.2.3", false, 0},
        {"12a", false, 0},
        {"=1+1", false, 0},
        {"1e5", false, 0},
        {"+3", false, 0},
    };
    for (const auto& Case : Cases) {
        double Value = -1;
        EXPECT_EQ(ReadXlsxAmount(Case.Cell, Value), Case.Read) << Case.Cell;
        if (Case.Read) {
            EXPECT_DOUBLE_EQ(Value, Case.Value) << Case.Cell;
        }
    }
    EXPECT_EQ(XlsxExportName("Clients_2024-03-15.csv"), "Clients_2024-03-15.xlsx");
    EXPECT_EQ(XlsxExportName("Anteriorite"), "Anteriorite.xlsx");

    TStringGrid Grid;
    EXPECT_FALSE(ExportGridToXlsx(Grid, {}, (fs::current_path() / "missing-dir" / "x.xlsx").string()));
}

// Right-click, "Exporter vers le tableur (.xlsx)", a file name; LibreOffice Calc converts the
// workbook to CSV with its texts quoted and its cells as shown.
TEST(GridXlsx, ContextMenuWritesAWorkbookThatCalcReadsWithTypedCells)
{
    const std::vector<std::vector<std::string>> Rows = {
        {"", "Client", "Societe", "Montant", "Date", "Note"},
        {">", "0042", "PHARMACIE THÉRÈSE", "1975355.00", "15/03/2024", "=1+1"},
        {"", "0100", "DEPOT", "-12.5", "31/02/2024", "1 234"},
        {"", "FA10003", "", "", "", ""},
    };
    TStringGrid Grid;
    Grid.SetColCount(6);
    Grid.SetRowCount(static_cast<int>(Rows.size()));
    for (size_t R = 0; R < Rows.size(); ++R)
        for (size_t C = 0; C < Rows[R].size(); ++C)
            Grid.SetCells(static_cast<int>(C), static_cast<int>(R), Rows[R][C]);
    Grid.resize(400, 200);
    Grid.show();
    std::string Reported;
    bool ReportedWritten = false;
    InstallCsvExport(
        &Grid, [] { return CsvExportName("Clients"); },
        [&](const std::string& File, bool Written) {
            Reported = File;
            ReportedWritten = Written;
        },
        {{"Montant", TXlsxKind::Amount}, {"Date", TXlsxKind::Date}});

    const auto [MenuTexts, Proposed] = GridMenuDriver::ChooseAndSave(Grid, 1, QStringLiteral("clients"));
    EXPECT_EQ(MenuTexts, (std::vector<std::string>{"Exporter en CSV\xE2\x80\xA6", "Exporter vers le tableur (.xlsx)"}));
    EXPECT_EQ(Proposed, "Clients_" + QDate::currentDate().toString(Qt::ISODate).toStdString() + ".xlsx");
    const fs::path File = fs::current_path() / "clients.xlsx";
    ASSERT_TRUE(fs::exists(File));
    EXPECT_EQ(Reported, File.string());
    EXPECT_TRUE(ReportedWritten);

    const QString Soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    ASSERT_FALSE(Soffice.isEmpty()) << "LibreOffice is needed: scripts/install-deps.sh --test";
    QProcess Office;
    // ";" between fields (59), quote (34), UTF-8 (76); every text cell quoted, cells as shown.
    Office.start(Soffice, {QStringLiteral("-env:UserInstallation=file://") +
                               QString::fromStdString(fs::absolute("lo-profile").string()),
                           QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                           QStringLiteral("csv:Text - txt - csv (StarCalc):59,34,76,1,,1033,true,false,true"),
                           QStringLiteral("--outdir"), QStringLiteral("out"), QString::fromStdString(File.string())});
    ASSERT_TRUE(Office.waitForFinished(240000)) << "LibreOffice did not finish";
    ASSERT_TRUE(fs::exists("out/clients.csv")) << Office.readAll().toStdString();
    std::stringstream Csv(TestUtils::ReadFile("out/clients.csv"));
    std::vector<std::vector<std::string>> Read;
    for (std::string Line; std::getline(Csv, Line);) {
        if (!Line.empty() && Line.back() == '\r')
            Line.pop_back();
        Read.push_back(Fields(Line));
    }
    const std::vector<std::vector<std::string>> Expected = {
        {"\"Client\"", "\"Societe\"", "\"Montant\"", "\"Date\"", "\"Note\""},
        // The code stays text; the amount and the date are numbers, shown with their formats.
        {"\"0042\"", "\"PHARMACIE THÉRÈSE\"", "1,975,355.00", "15/03/2024", "\"=1+1\""},
        // No such day: the text as it stands. A text column keeps "1 234" a text.
        {"\"0100\"", "\"DEPOT\"", "-12.50", "\"31/02/2024\"", "\"1 234\""},
        {"\"FA10003\"", "", "", "", ""},
    };
    EXPECT_EQ(Read, Expected) << TestUtils::ReadFile("out/clients.csv");
}

} // namespace test_grid_xlsx
