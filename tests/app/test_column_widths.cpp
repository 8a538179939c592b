// Column widths the user chose in the main window's grids: kept by column name in the
// program's own ./corvane-affichage.ini, restored at the next start, never written to
// Data/Parametres.ini; damaged entries are ignored.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include <QSettings>

#include "app/LLayoutMemory_Unit.h"
#include "app/LProgram_Unit.h"
#include "tests/app/MainWindowFixture.h"

namespace test_column_widths {

using namespace TestPeer;
using namespace MainWindowTest;

namespace {

// A grid with named columns, as the main window's.
struct TNamedGrid {
    QWidget Window;
    TStringGrid* Control = new TStringGrid(&Window);
    TMyStringGrid Grid{Control};
    explicit TNamedGrid(const std::string& Titles)
    {
        Control->resize(700, 200);
        Grid.SetColCount(1 + StringManager.CountFields(Titles, ';'));
        Grid.setTitles(Titles);
    }
};

TEST(ColumnWidthMemory, WidthsGoBackByColumnNameAndDamagedEntriesChangeNothing)
{
    {
        TNamedGrid Saved("Client;Societe;Total Du;Ville;Pays");
        Saved.Grid.SetUserColWidths({{"Societe", 260}, {"Total Du", 150}});
        LayoutMemory::SaveColumnWidths(Saved.Grid, QStringLiteral("clients"));
    }
    {
        // Entries a hand or a crash could leave: words, negative, zero, absurd, unknown names.
        QSettings File(LayoutMemory::FileName(), QSettings::IniFormat);
        File.setValue(QStringLiteral("colonnes/clients/Ville"), QStringLiteral("large"));
        File.setValue(QStringLiteral("colonnes/clients/Pays"), -40);
        File.setValue(QStringLiteral("colonnes/clients/Client"), 0);
        File.setValue(QStringLiteral("colonnes/clients/Inconnue"), 90);
        File.setValue(QStringLiteral("colonnes/factures/Facture"), 99999999);
    }
    // Another order and count of columns: each width finds its column by name.
    TNamedGrid Restored("Pays;Ville;Total Du;Societe");
    LayoutMemory::RestoreColumnWidths(Restored.Grid, QStringLiteral("clients"));
    EXPECT_EQ(Restored.Grid.GetUserColWidths(), (std::map<std::string, int>{{"Societe", 260}, {"Total Du", 150}}));
    EXPECT_EQ(Restored.Control->ColWidths(4), 260);
    EXPECT_EQ(Restored.Control->ColWidths(3), 150);

    TNamedGrid Invoices("Client;Facture;Date;Montant TTC;Status");
    LayoutMemory::RestoreColumnWidths(Invoices.Grid, QStringLiteral("factures"));
    LayoutMemory::RestoreColumnWidths(Invoices.Grid, QStringLiteral("absente"));
    EXPECT_TRUE(Invoices.Grid.GetUserColWidths().empty());

    // Saving again replaces the grid's entries: a width given back to the fitting is gone.
    Restored.Grid.SetUserColWidth(3, 0);
    LayoutMemory::SaveColumnWidths(Restored.Grid, QStringLiteral("clients"));
    TNamedGrid Again("Client;Societe;Total Du;Ville;Pays");
    LayoutMemory::RestoreColumnWidths(Again.Grid, QStringLiteral("clients"));
    EXPECT_EQ(Again.Grid.GetUserColWidths(), (std::map<std::string, int>{{"Societe", 260}}));
}

TEST(ColumnWidthMemory, AFileThatIsNotSettingsChangesNothing)
{
    std::ofstream(LayoutMemory::FileName().toStdString(), std::ios::binary)
        << std::string("\x00\xff[colonnes\n=\n\\\\\n", 12) << "clients\\Societe\n[[]]=\x01";
    TNamedGrid Grid("Client;Societe;Total Du;Ville;Pays");
    const int Before = Grid.Control->ColWidths(2);
    LayoutMemory::RestoreColumnWidths(Grid.Grid, QStringLiteral("clients"));
    EXPECT_TRUE(Grid.Grid.GetUserColWidths().empty());
    EXPECT_EQ(Grid.Control->ColWidths(2), Before);
}

class ColumnWidthsBetweenRuns : public MainWindow { };

TEST_F(ColumnWidthsBetweenRuns, TheMainWindowsGridsComeBackWithTheWidthsTheUserGaveThem)
{
    const std::string Settings = TestUtils::ReadFile("Data/Parametres.ini");
    int Chosen = 0;
    int Note = 0;
    {
        TProgram Program;
        Program.CreateWindows();
        TStringGrid* Clients = Corvane_Form->Clients_StringGrid;
        ASSERT_TRUE(WaitFor([&] { return ClientsGrid->GetRowCount() > 2 && AllGreen(); }));
        const int Societe = ClientsGrid->GetColIndex("Societe");
        const std::string FirstCode = ClientsGrid->GetCell(1, 1);

        // The user drags the right edge of "Societe" in the title row.
        const TRect Title = Clients->CellRect(Societe, 0);
        const QPoint From(Title.Right, Title.Top + 4);
        const QPoint To = From + QPoint(-Title.Width() / 3, 0);
        QTest::mousePress(Clients->viewport(), Qt::LeftButton, Qt::NoModifier, From);
        QTest::mouseMove(Clients->viewport(), To);
        QTest::mouseRelease(Clients->viewport(), Qt::LeftButton, Qt::NoModifier, To);
        Chosen = Clients->ColWidths(Societe);
        ASSERT_LT(Chosen, Title.Width());
        EXPECT_EQ(ClientsGrid->GetCell(1, 1), FirstCode); // a drag, not a title click that sorts

        // "Rafraichir" reloads every grid: the width stays.
        QTest::mouseClick(Corvane_Form->Rafraichir_Button, Qt::LeftButton);
        ASSERT_TRUE(WaitFor([&] { return !AllGreen(); }));
        ASSERT_TRUE(WaitFor([&] { return AllGreen() && ClientsGrid->GetRowCount() > 2; }));
        EXPECT_EQ(Clients->ColWidths(Societe), Chosen);

        // The payment note, which otherwise takes the rest, sized too.
        PaiementsGrid->SetUserColWidths({{"Note", 77}});
        Note = Corvane_Form->Paiements_StringGrid->ColWidths(PaiementsGrid->GetColIndex("Note"));
        ASSERT_EQ(Note, 77);
        Program.Stop();
    }
    {
        QSettings File(LayoutMemory::FileName(), QSettings::IniFormat);
        EXPECT_EQ(File.value(QStringLiteral("colonnes/clients/Societe")).toInt(), Chosen);
    }

    TProgram Program;
    Program.CreateWindows();
    EXPECT_EQ(ClientsGrid->GetUserColWidths(), (std::map<std::string, int>{{"Societe", Chosen}}));
    EXPECT_EQ(Corvane_Form->Clients_StringGrid->ColWidths(ClientsGrid->GetColIndex("Societe")), Chosen);
    EXPECT_EQ(PaiementsGrid->GetUserColWidths(), (std::map<std::string, int>{{"Note", Note}}));
    EXPECT_TRUE(FacturesGrid->GetUserColWidths().empty());
    // Still so once the data has come in and the grids refitted the other columns.
    ASSERT_TRUE(WaitFor([&] { return ClientsGrid->GetRowCount() > 2 && AllGreen(); }));
    EXPECT_EQ(Corvane_Form->Clients_StringGrid->ColWidths(ClientsGrid->GetColIndex("Societe")), Chosen);
    Program.Stop();
    EXPECT_EQ(TestUtils::ReadFile("Data/Parametres.ini"), Settings);
}

// The sort the user chose by clicking a title, and the customer left selected, come back at
// the next start from the same file.
TEST_F(ColumnWidthsBetweenRuns, TheSortAndTheSelectedCustomerComeBackAtTheNextStart)
{
    {
        TProgram Program;
        Program.CreateWindows();
        ASSERT_TRUE(WaitFor([&] { return ClientsGrid->GetRowCount() > 2 && AllGreen(); }));
        // "Societe" twice: descending.
        TStringGrid* Clients = Corvane_Form->Clients_StringGrid;
        const TRect Title = Clients->CellRect(ClientsGrid->GetColIndex("Societe"), 0);
        for (int Click = 0; Click < 2; ++Click)
            QTest::mouseClick(Clients->viewport(), Qt::LeftButton, Qt::NoModifier,
                              QPoint(Title.Left + 3, Title.Top + 3));
        ASSERT_EQ(ClientsGrid->GetSortColName(), "Societe");
        ASSERT_FALSE(ClientsGrid->SortAscending);
        ClientsGrid->SetRow(RowOf(*ClientsGrid, "0003", "Client"));
        ASSERT_TRUE(WaitFor([&] { return FacturesGrid->GetCurrentRowCell("Client") == "0003"; }));
        Program.Stop();
    }
    TProgram Program;
    Program.CreateWindows();
    ASSERT_TRUE(WaitFor([&] {
        return ClientsGrid->GetRowCount() > 2 && AllGreen() && FacturesGrid->GetCurrentRowCell("Client") == "0003";
    }));
    EXPECT_EQ(ClientsGrid->GetCurrentRowCell("Client"), "0003");
    EXPECT_EQ(ClientsGrid->GetSortColName(), "Societe");
    EXPECT_FALSE(ClientsGrid->SortAscending);
    std::vector<std::string> Names;
    for (int R = 1; R < ClientsGrid->GetRowCount(); ++R)
        Names.push_back(ClientsGrid->GetCellByColName("Societe", R));
    // In French order, reversed.
    EXPECT_TRUE(std::is_sorted(Names.rbegin(), Names.rend(), [](const std::string& A, const std::string& B) {
        TPairOfStringInt PairA;
        TPairOfStringInt PairB;
        PairA.StringValue = A;
        PairB.StringValue = B;
        return CompareCellValues(PairA, PairB) < 0;
    }));
    Program.Stop();
}

} // namespace

} // namespace test_column_widths
