// The typed grid over a real toolkit grid (offscreen): tables that follow the grid, loading,
// checked access and its messages, selection tracking, colour rules, drawing, sorting.
#include <algorithm>
#include <memory>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include "grid/LMyStringGrid_Unit.h"
#include "tests/support/TestUtils.h"
#include "text/LString_Manager_unit.h"

namespace test_mystringgrid {

namespace {

using TestUtils::TRecordingSink;

// TColor keeps red in the low byte and blue in the third: 0x0073BAFF is red FF, green BA, blue 73,
// an orange. Written in the usual web order the digits would be reversed.
constexpr TColor Salmon = 0x005C61FA;
constexpr TColor Orange = 0x0073BAFF;
constexpr TColor Green = 0x0078F789;
constexpr TColor LightBlue = 0x00F8C864;

// The grid the status colour reads, as the main window's module variable would be.
TMyStringGrid* Invoices = nullptr;

// Custom colour rule: ignores the column and picks the colour from the "Status" text of the same
// row, so a whole line takes one colour. It reads through Invoices, which must point at a live
// wrapper whenever a rule runs. Other texts, the empty one of a blank row included, give
// clDefault.
TColor StatusColor(int Col, int Row)
{
    (void)Col;
    const std::string Status = Invoices->GetCellByColName("Status", Row);
    if (Status == "due")
        return Salmon;
    if (Status == "partiel")
        return Orange;
    if (Status == "paye")
        return Green;
    if (Status == "surpaye")
        return LightBlue;
    return clDefault;
}

// A custom rule that doesn't look at its cell, for tests that ask whether a rule was carried to a
// row and not what it computes.
TColor AlwaysOrange(int, int) { return Orange; }

// Five records of five fields, 25 in all, with no separator after the last one. The numbers run 3,
// 1, 4, 2, 5, so a sort has rows to move; rows 4 and 5 share a date, and the four status texts
// that StatusColor knows all occur. Expected rows in the tests below depend on this order.
const std::string FiveInvoices = "0001;FA000003;15/03/2021;30.00;due;"
                                 "0001;FA000001;02/01/2022;10.00;paye;"
                                 "0001;FA000004;31/12/2020;40.00;partiel;"
                                 "0001;FA000002;01/02/2021;20.00;surpaye;"
                                 "0001;FA000005;01/02/2021;50.00;due";

struct TSelectCall {
    int Col;
    int Row;
};

// Gives each test a shown window with a grid of six columns, a number column and five titled data
// columns, and one blank data row. Calls that reach the window's select handler land in Selects
// and logged messages in Sink; both are emptied at the end of SetUp, so a test counts its own
// effects alone.
class MyStringGridTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The window is the grid's Qt parent and deletes it, so the raw pointer needs no delete
        // here.
        Grid = new TStringGrid(&Window);
        Grid->resize(600, 300);
        // Set before the wrapper is built: the wrapper hooks the grid's handlers when it is
        // constructed and passes calls on to those it found there.
        Grid->OnSelectCell = [this](QObject*, int C, int R, bool&) { Selects.push_back({C, R}); };
        My = std::make_unique<TMyStringGrid>(Grid, [this](int C, int R, const std::string& Old) {
            Changes.push_back(std::to_string(C) + "," + std::to_string(R) + ":" + Old);
        });
        Invoices = My.get();
        // The column count comes before the titles, since setTitles refuses a list that doesn't
        // have one title per data column: six columns less the number column make the five titles
        // below.
        My->SetColCount(6);
        My->setTitles("Client;Facture;Date;Montant TTC;Status");
        // Two rows are the smallest table: the title row and the first data row, which SetRowCount
        // refuses to remove and from which later rows take their rules.
        My->SetRowCount(2);
        Window.resize(620, 320);
        Window.show();
        // Mouse events, focus and cell rectangles need a window that is really on screen. A
        // failure here ends SetUp, and googletest then skips the test body.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
        Sink.Clear();
        Selects.clear();
    }

    void TearDown() override
    {
        // Destroyed here, while the grid and the vectors its handlers write to still exist. The
        // global is cleared after it, so that no pointer to the dead wrapper is left for the next
        // test.
        My.reset();
        Invoices = nullptr;
    }

    // Reads one column from top to bottom, starting at row 1 to leave out the title. An unknown
    // name gives an empty text per row and messages in Sink, because GetCellByColName reports it
    // and goes on.
    std::vector<std::string> Column(const std::string& Name) const
    {
        std::vector<std::string> Result;
        for (int R = 1; R < My->GetRowCount(); ++R)
            Result.push_back(My->GetCellByColName(Name, R));
        return Result;
    }

    // Declared first, so it is built before the window and the wrapper and outlives them: messages
    // from their construction and destruction still find it.
    TRecordingSink Sink;
    QWidget Window;
    TStringGrid* Grid = nullptr;
    std::unique_ptr<TMyStringGrid> My;
    std::vector<TSelectCall> Selects;
    std::vector<std::string> Changes;
};

// ---------------------------------------------------------------------------------------
// Model

TEST_F(MyStringGridTest, TitlesNameTheDataColumns)
{
    // The five titles fill columns 1 to 5. Column 0 gets none: it holds the row numbers, which the
    // wrapper writes itself, as the last check shows.
    EXPECT_EQ(My->GetCell(1, 0), "Client");
    EXPECT_EQ(My->GetCell(5, 0), "Status");
    EXPECT_EQ(My->GetColIndex("Montant TTC"), 4);
    EXPECT_EQ(My->GetColIndex("montant ttc"), -1); // names are matched byte for byte
    EXPECT_EQ(My->GetCell(0, 1), "1");
}

// The row count comes from the number of fields over the five data columns, rounded up, plus the
// title row: 10 fields give 2 + 1 = 3 and 12 give 3 + 1 = 4. An empty text still leaves the one
// data row that the table must have.
TEST_F(MyStringGridTest, LoadingReplacesTheRows)
{
    // Clients and Numbers are the expected texts of the "Client" column and of column 0, row by
    // row. Loaded is the expected number of callback calls, and an empty Error means that no error
    // may be reported.
    struct TCase {
        const char* Name;
        std::string Text;
        int RowCount;
        std::vector<std::string> Clients;
        std::vector<std::string> Numbers;
        int Loaded;
        std::string Error;
    };
    const TCase Cases[] = {
        {"empty text", "", 2, {""}, {"1"}, 0, ""},
        {"ten fields", "A;B;C;D;E;F;G;H;I;J", 3, {"A", "F"}, {"1", "2"}, 2, ""},
        {"twelve fields",
         "1;2;3;4;5;6;7;8;9;10;11;12",
         4,
         {"", "", ""},
         {"1", "2", "3"},
         0,
         "TMyStringGrid.LoadLinesFromString:  12  doit etre multiple de  5"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // Each case starts from three full rows, so a load that failed to shrink the table or to
        // empty old cells would leave an x, y or z behind.
        My->LoadLinesFromString("x;x;x;x;x;y;y;y;y;y;z;z;z;z;z", ';');
        ASSERT_EQ(My->GetRowCount(), 4);
        Sink.Clear();
        int Loaded = 0;
        // The callback runs once per row filled: twice for ten fields, and not at all for an empty
        // text or a refused one.
        My->LoadLinesFromString(Case.Text, ';', [&Loaded] { ++Loaded; });
        EXPECT_EQ(My->GetRowCount(), Case.RowCount);
        EXPECT_EQ(Column("Client"), Case.Clients);
        std::vector<std::string> Numbers;
        for (int R = 1; R < My->GetRowCount(); ++R)
            Numbers.push_back(My->GetCell(0, R));
        EXPECT_EQ(Numbers, Case.Numbers);
        EXPECT_EQ(Loaded, Case.Loaded);
        if (Case.Error.empty()) {
            EXPECT_EQ(Sink.ErrorCount(), 0);
        } else {
            EXPECT_TRUE(Sink.Has(Case.Error));
            // 12 is not a multiple of 5, so nothing is loaded, not even the two complete records.
            // The table has already been sized for three rows, and all five data columns must be
            // blank in them.
            for (const char* Name : {"Client", "Facture", "Date", "Montant TTC", "Status"})
                EXPECT_EQ(Column(Name), std::vector<std::string>(3, ""));
        }
    }
    // A refused load leaves the table usable: the next good text fills it, and its tenth field
    // lands in the last column of row 2.
    My->LoadLinesFromString("A;B;C;D;E;F;G;H;I;J", ';');
    EXPECT_EQ(My->GetCellByColName("Status", 2), "J");
}

// With one data column any field count is a multiple of the column count, so five fields make five
// data rows and, with the title, a row count of 6.
TEST_F(MyStringGridTest, LoadingIntoASingleDataColumnFillsEveryRow)
{
    My->SetColCount(2);
    My->LoadLinesFromString("a;b;c;d;e", ';');
    EXPECT_EQ(My->GetRowCount(), 6);
    EXPECT_EQ(My->GetCell(1, 5), "e");
    EXPECT_EQ(My->GetCell(0, 5), "5");
}

// Two fields for five columns are reported, yet still written, unlike in LoadLinesFromString,
// which then loads nothing. The rest of the row is emptied: column 3 held 02/01/2022 before the
// call. The row count stays as it was.
TEST_F(MyStringGridTest, LoadingOneLineOverwritesItWhateverTheFieldCount)
{
    My->LoadLinesFromString(FiveInvoices, ';');
    My->LoadLineFromStringList("0002;FA000009", ';', 2);
    EXPECT_TRUE(Sink.Has("TMyStringGrid.LoadLineFromStringList:  2  doit etre multiple de  5"));
    EXPECT_EQ(My->GetCell(1, 2), "0002");
    EXPECT_EQ(My->GetCell(2, 2), "FA000009");
    EXPECT_EQ(My->GetCell(3, 2), "");
    EXPECT_EQ(My->GetRowCount(), 6);
}

// SetRowCount copies the rules and the read-only flags of row 1 into the rows it adds. Setting
// them while row 1 is the only data row is therefore enough to cover a table that grows later.
TEST_F(MyStringGridTest, NewRowsTakeTheFirstDataRowsAttributes)
{
    My->AddColColorConstraint(2, ctCustom, clNone, "", AlwaysOrange);
    My->AddColColorConstraint(3, ctAny, Green, "toujours", nullptr);
    // Cells of the fixture's grid start read-only, so it is the writable flag of column 4 that
    // shows the copying; column 3, left alone, must stay read-only in the new rows.
    My->SetReadOnly(4, 1, false);
    My->SetCellFont(1, 1, TCellFont{clRed, 14, fsBold});
    My->SetRowCount(4);
    // Rows 2 and 3 are the ones just added. Column 5 has no rule and serves as the contrast: white
    // background and an empty rule list.
    for (int R : {2, 3}) {
        SCOPED_TRACE(R);
        EXPECT_EQ(My->GetBackColor(2, R), Orange);
        EXPECT_EQ(My->GetBackColor(3, R), Green);
        EXPECT_EQ(My->GetBackColor(5, R), clWhite);
        EXPECT_EQ(My->GetHint(3, R), "toujours");
        EXPECT_EQ(My->GetColorConstraints(2, R).size(), 1u);
        EXPECT_EQ(My->GetColorConstraints(5, R).size(), 0u);
        EXPECT_FALSE(My->GetReadOnly(4, R));
        EXPECT_TRUE(My->GetReadOnly(3, R));
        // Fonts start from the grid's font, not from the first row's.
        EXPECT_EQ(My->GetCellFont(1, R), (TCellFont{Grid->Font().Color, Grid->Font().Size, Grid->Font().Style}));
    }
}

// A bad position is reported and the call then does nothing; a read gives an empty text. With five
// invoices loaded the table has six columns and six rows, so 0 to 5 is the valid range both ways.
TEST_F(MyStringGridTest, CheckedAccessReportsEveryBadPosition)
{
    My->LoadLinesFromString(FiveInvoices, ';');
    // Lines holds the messages that must be there; further ones would not fail the case. Some
    // calls report twice because they pass through two checks: an unknown name gives column -1
    // from GetColIndex, which GetCell then refuses in its turn.
    struct TCase {
        const char* Name;
        std::function<void()> Call;
        std::vector<std::string> Lines;
    };
    // Starts with a text no cell holds, so the check after the loop proves that a refused read
    // returned an empty text and didn't leave the variable alone.
    std::string Read = "unchanged";
    const TCase Cases[] = {
        {"GetCell", [&] { Read = My->GetCell(9, 1); }, {"TMyStringGrid.GetCell: bad col row :  9 1"}},
        {"unknown column name",
         [&] { Read = My->GetCellByColName("Nope", 1); },
         {"TMyStringGrid.GetColIndex : colonne n'existe pas : Nope", "TMyStringGrid.GetCell: bad col row :  -1 1"}},
        {"SetCell outside", [&] { My->SetCell(9, 9, "x"); }, {"TMyStringGrid.SetCell:bad col row :  9 9"}},
        {"SetCell read-only",
         [&] { My->SetCell(1, 1, "x"); },
         {"TMyStringGrid.SetCell:Trying to write in a read-only cell 1 1"}},
        {"ForceCell both",
         [&] { My->ForceCell(7, -1, "x"); },
         {"le numero de colonne 7 doit etre compris entre 0 et 5",
          "le numero de ligne -1 doit etre compris entre 0 et 5"}},
        {"SetRowCount",
         [&] { My->SetRowCount(1); },
         {"TMyStringGrid.SetRowCount : impossible de supprimer la premiere ligne"}},
        {"setTitles",
         [&] { My->setTitles("a;b;c;d"); },
         {"TMyStringGrid.setTitles : donnees de titre pas a la bonne taille"}},
        {"SetColName", [&] { My->SetColName(6, "x"); }, {"TMyStringGrid.SetColName: trying to access a bad col"}},
        {"AddColColorConstraint",
         [&] { My->AddColColorConstraint(6, ctAny, clRed, "", nullptr); },
         {"TMyStringGrid.AddColColorConstraint : Bad Col Param :  6"}},
        {"TrierColonne", [&] { My->TrierColonne(6); }, {"TMyStringGrid.TrierColonne: bad col :  6"}},
        {"DeleteLine", [&] { My->DeleteLine(0); }, {"TMyStringGrid.DeleteLine: bad Row Position  0"}},
        {"OnDrawCell",
         [&] { My->OnDrawCell(Grid, 9, 1, TRect{}, 0); },
         {"TMyStringGrid.GetCell: bad col row :  9 1", "TMyStringGrid.OnDrawCell: bad Col  9"}},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Sink.Clear();
        Case.Call();
        for (const std::string& Line : Case.Lines)
            EXPECT_TRUE(Sink.Has(Line)) << Line;
    }
    EXPECT_EQ(Read, "");
    // None of them changed the table.
    EXPECT_EQ(My->GetRowCount(), 6);
    // Cell (1, 1) was the target of the read-only write, so it must still hold its loaded text;
    // the title in (5, 0) shows that the refused setTitles replaced nothing.
    EXPECT_EQ(My->GetCell(1, 1), "0001");
    EXPECT_EQ(My->GetCell(2, 1), "FA000003");
    EXPECT_EQ(My->GetCell(5, 0), "Status");
}

// Five data rows make 1 to 5 the valid rows. A request below that ends on row 1 and one above it
// on row 5, with a warning in both cases.
TEST_F(MyStringGridTest, SetRowOutOfRangeWarnsAndClamps)
{
    My->LoadLinesFromString(FiveInvoices, ';');
    My->SetRow(3);
    // Drops whatever the move to row 3 recorded, so the single call counted below belongs to the
    // correction.
    Selects.clear();
    My->SetRow(-3);
    EXPECT_TRUE(Sink.Has("TMyStringGrid.SetRow : Bad new Row :  -3"));
    // Row 0 is a title: the grid takes its first data row, and says so to the window.
    EXPECT_EQ(My->GetRow(), 1);
    ASSERT_EQ(Selects.size(), 1u);
    EXPECT_EQ(Selects[0].Row, 1);

    Sink.Clear();
    My->SetRow(6);
    EXPECT_TRUE(Sink.Has("TMyStringGrid.SetRow : Bad new Row :  6"));
    EXPECT_EQ(My->GetRow(), 5);
}

// Deletes the selected last row first, then one in the middle, and checks texts, colours, row
// numbers and selection after it. These must move together: a rule or number left on its old row
// would show in the wrong place.
TEST_F(MyStringGridTest, DeleteLineKeepsTheTablesInStep)
{
    My->AddColorConstraint(ctCustom, clNone, "", StatusColor);
    My->LoadLinesFromString(FiveInvoices, ';');
    My->Refresh();
    // With the last row selected, deleting it leaves the selection on a row that no longer exists;
    // it has to step back to row 4.
    My->SetRow(5);
    My->DeleteLine(5);
    EXPECT_EQ(My->GetRowCount(), 5);
    EXPECT_EQ(My->GetRow(), 4);
    EXPECT_EQ(My->GetCell(0, 4), "4");

    // Row 2 is FA000001. The rows below it move up one, so FA000004, "partiel", goes from row 3 to
    // row 2, and the number column is counted anew.
    My->DeleteLine(2);
    EXPECT_EQ(Column("Facture"), (std::vector<std::string>{"FA000003", "FA000004", "FA000002"}));
    EXPECT_EQ(My->GetBackColor(1, 2), Orange); // the "partiel" row moved up with its colour
    EXPECT_EQ(My->GetCell(0, 3), "3");

    // A row added after deletions still gets the rules of the first data row.
    My->SetRowCount(5);
    // Two deletions left four rows, so the new one is row 4. Its "paye" in the last column must
    // turn column 3 green, which needs the rule copied from row 1.
    My->LoadLineFromStringList("0001;FA000006;01/01/2021;1.00;paye", ';', 4);
    My->Refresh();
    EXPECT_EQ(My->GetBackColor(3, 4), Green);
    EXPECT_EQ(Sink.ErrorCount(), 0);
}

// An empty column name means a search through the columns from left to right, each from the top
// down. "k" stands at column 3, row 2 and at column 1, row 3, so the order of the search decides
// which is found.
TEST_F(MyStringGridTest, FindCellSearchesOneColumnOrColumnByColumn)
{
    My->LoadLinesFromString("a;b;c;d;e;"
                            "f;g;k;i;j;"
                            "k;l;m;n;o",
                            ';');
    struct TCase {
        std::string Value;
        std::string ColName;
        int Col;
        int Row;
    };
    const TCase Cases[] = {
        {"k", "Client", 1, 3}, {"k", "", 1, 3}, // column 1 comes before the earlier row of column 3
        {"k", "Date", 3, 2},   {"n", "", 4, 3}, {"zz", "", -1, -1}, {"k", "Nope", -1, -1},
    };
    for (const TCase& Case : Cases) {
        // Start at 0 so that -1 can only come from FindCell: it writes both results when the value
        // or the column is not found, too.
        int Col = 0;
        int Row = 0;
        My->FindCell(Case.Value, Case.ColName, Col, Row);
        EXPECT_EQ(Col, Case.Col) << Case.Value << " in '" << Case.ColName << "'";
        EXPECT_EQ(Row, Case.Row) << Case.Value << " in '" << Case.ColName << "'";
    }
}

// The rows stay, as do the titles and the row numbers; clearing is not a way to shrink the table.
TEST_F(MyStringGridTest, ClearEmptiesDataCellsOnly)
{
    My->LoadLinesFromString(FiveInvoices, ';');
    My->Clear();
    EXPECT_EQ(My->GetRowCount(), 6);
    EXPECT_EQ(Column("Facture"), std::vector<std::string>(5, ""));
    EXPECT_EQ(My->GetCell(2, 0), "Facture");
    EXPECT_EQ(My->GetCell(0, 5), "5");
}

// ---------------------------------------------------------------------------------------
// Column widths

// A text that the canvas measures at exactly Width pixels, built from two characters.
std::string TextOfWidth(TCanvas& Canvas, int Width)
{
    // Tries pairs of characters: NA copies of the first, and the second for what is left when it
    // divides evenly. For width 25 with characters of 7 and 6 pixels, NA = 0 leaves 25, which 6
    // doesn't divide, and NA = 1 leaves 18, so one of the first and three of the second fit.
    const std::string Chars = "mwxoaeil1.";
    for (char A : Chars)
        for (char B : Chars) {
            const int WA = Canvas.TextWidth(std::string(1, A));
            const int WB = Canvas.TextWidth(std::string(1, B));
            for (int NA = 0; NA * WA <= Width; ++NA) {
                const int Rest = Width - NA * WA;
                if (WB <= 0 || Rest % WB != 0)
                    continue;
                std::string Text =
                    std::string(static_cast<size_t>(NA), A) + std::string(static_cast<size_t>(Rest / WB), B);
                // Measured again as a whole, since a run of characters can come out wider or
                // narrower than the sum of their single widths.
                if (Canvas.TextWidth(Text) == Width)
                    return Text;
            }
        }
    // No pair fits with the font in use; the caller must check for the empty text before relying
    // on the width.
    return std::string();
}

// Works out the widths by hand. With 8 pixels of margin the data columns need 33, 68, 48, 88 and
// 108, and the number column its minimum of 25: 370 together. Of the 582 pixels to fill, 212 are
// free. The shares, cut to whole pixels, are 14, 18, 38, 27, 50 and 61, which make 208, and the
// last column gets the missing 4: 108 + 61 + 4 = 173.
TEST_F(MyStringGridTest, ColumnsGrowInProportionAndTheLastTakesTheRest)
{
    TCanvas& Canvas = My->GetCanvas();
    // One-letter titles, so that the cell texts and not the titles decide the widths.
    My->setTitles("a;b;c;d;e");
    const int Contents[] = {25, 60, 40, 80, 100};
    for (int C = 1; C <= 5; ++C) {
        const std::string Text = TextOfWidth(Canvas, Contents[C - 1]);
        ASSERT_FALSE(Text.empty()) << "no text of width " << Contents[C - 1];
        My->ForceCell(C, 1, Text);
    }
    // The expected figures count column 0 at the minimum width of 25, which holds only if its row
    // number is no wider.
    ASSERT_LE(Canvas.TextWidth("1"), 25);
    ASSERT_GE(Grid->VisibleRowCount() + 1, My->GetRowCount()); // no scroll bar
    My->AdjustColWidths();
    std::vector<int> Widths;
    int Sum = 0;
    for (int C = 0; C < 6; ++C) {
        Widths.push_back(Grid->ColWidths(C));
        Sum += Grid->ColWidths(C);
    }
    // Data columns get their text's margins (8): total 370, free 212; each grows by
    // trunc(w / 370 * 212), the last gets the 4 left.
    EXPECT_EQ(Widths, (std::vector<int>{39, 51, 106, 75, 138, 173}));
    // The columns must fill the available width exactly, with no pixel lost to the cutting of the
    // shares.
    EXPECT_EQ(Sum, 600 - 12 - 6);
}

// Texts too short to beat the widest estimate so far are passed over unestimated: a short
// text of wide characters after many long narrow ones, ASCII or not, still sets the width.
TEST_F(MyStringGridTest, AShortTextOfWideCharactersAfterLongNarrowOnesSetsTheWidth)
{
    TCanvas& Canvas = My->GetCanvas();
    My->SetColCount(3);
    My->setTitles("a;b");
    // Twelve narrow characters against six wide ones: a choice by length alone would take the
    // wrong text.
    const std::string Narrow(12, 'i');
    // The second text has six characters but twelve bytes in UTF-8, as many bytes as the narrow
    // text has. It would go wrong if an estimate took bytes for characters.
    const std::string Wide[] = {"WMWMWM", "\xc3\x86\xc5\x92\xc3\x86\xc5\x92\xc3\x86\xc5\x92"}; // ÆŒÆŒÆŒ
    std::string Lines;
    for (int R = 0; R < 200; ++R)
        Lines += Narrow + ";" + Narrow + ";";
    // Comes after 200 narrow rows, so the widest text so far is well settled when the wide one is
    // met. It ends without a separator, keeping the field count a multiple of two.
    Lines += Wide[0] + ";" + Wide[1];
    My->LoadLinesFromString(Lines, ';');
    My->SetWidth(60); // no free width to share
    My->AdjustColWidths();
    for (int C = 1; C <= 2; ++C) {
        SCOPED_TRACE(C);
        const int Widest =
            std::max({Canvas.TextWidth(Narrow), Canvas.TextWidth(Wide[C - 1]), Canvas.TextWidth(C == 1 ? "a" : "b")});
        // Checks the premise against the font in use: if the wide text weren't wider, the
        // comparison below would prove nothing.
        ASSERT_GT(Canvas.TextWidth(Wide[C - 1]), Canvas.TextWidth(Narrow));
        // The widest text or title plus 8 pixels of margin, but at least 25. The grid is narrow on
        // purpose, so nothing is added to share out free space.
        EXPECT_EQ(Grid->ColWidths(C), std::max(25, Widest + 8));
    }
}

// ---------------------------------------------------------------------------------------
// Selection tracking and events

TEST_F(MyStringGridTest, SelectionIsTrackedAndChainedWithTheRowSelectColumn)
{
    // With goRowSelect a click selects the line, and the handler is given column 1 although the
    // click is in column 4. The row is the one clicked, and GetCurrentRowCell reads from it.
    Grid->SetOptions(Grid->Options() | goRowSelect);
    My->LoadLinesFromString(FiveInvoices, ';');
    EXPECT_TRUE(Selects.empty()); // resizing does not reach the window's handler
    const TRect Cell = Grid->CellRect(4, 3);
    QTest::mouseClick(Grid->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(Cell.Left + 2, Cell.Top + 2));
    ASSERT_EQ(Selects.size(), 1u);
    EXPECT_EQ(Selects[0].Col, 1);
    EXPECT_EQ(Selects[0].Row, 3);
    EXPECT_EQ(My->GetRow(), 3);
    EXPECT_EQ(My->GetCurrentRowCell("Facture"), "FA000004");
}

// Follows the current cell with the keyboard: row 1 to row 2 in column 1, then right to column 2.
// The wrapper keeps the text a cell had on entry, and on leaving calls back with it if the text
// has changed.
TEST_F(MyStringGridTest, LeavingAChangedCellNotifiesWithTheOldText)
{
    // A grid of its own, because this test needs goEditing and the keyboard focus. It is declared
    // before the wrapper and so is destroyed after it.
    TStringGrid Editable;
    Editable.SetOptions(Editable.Options() | goEditing);
    Editable.resize(400, 200);
    std::vector<std::string> Seen;
    TMyStringGrid Typed(&Editable, [&Seen](int C, int R, const std::string& Old) {
        Seen.push_back(std::to_string(C) + "," + std::to_string(R) + ":" + Old);
    });
    Typed.SetColCount(3);
    Typed.LoadLinesFromString("a;b;c;d", ';');
    // Cell (2, 2) is where the walk ends; the others stay writable.
    Typed.SetReadOnly(2, 2, true);
    Editable.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Editable));
    Editable.setFocus();
    Typed.SetRow(1);

    // A letter empties the cell and opens the editor; the letter becomes the text.
    QTest::keyClick(&Editable, Qt::Key_Q);
    EXPECT_TRUE(Editable.EditorMode());
    EXPECT_EQ(Typed.GetCell(1, 1), "q");
    // The open editor has the focus, so Return goes to it and not to the grid. It closes the
    // editor; the callback comes with the next key, which leaves the cell.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::keyClick(&Editable, Qt::Key_Down);
    EXPECT_EQ(Seen, (std::vector<std::string>{"1,1:a"}));

    // Moving on without a change says nothing; a read-only cell takes away in-place editing.
    QTest::keyClick(&Editable, Qt::Key_Right);
    EXPECT_EQ(Seen.size(), 1u);
    // Entering the read-only cell took goEditing out of the grid's options, so the Z that follows
    // opens no editor and the text "d" stays.
    EXPECT_FALSE(Editable.Options() & goEditing);
    QTest::keyClick(&Editable, Qt::Key_Z);
    EXPECT_FALSE(Editable.EditorMode());
    EXPECT_EQ(Typed.GetCell(2, 2), "d");
    // Ctrl with a letter and the function keys never wipe a cell.
    QTest::keyClick(&Editable, Qt::Key_Left);
    // Back on the writable cell (1, 2), where a plain letter would empty the text. The modifier
    // must keep Ctrl+C from being taken for typing.
    QTest::keyClick(&Editable, Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(&Editable, Qt::Key_F1);
    EXPECT_EQ(Typed.GetCell(1, 2), "c");
}

// Gives a grid handlers of its own, wraps it for a while, and checks that events pass through the
// wrapper to them and that its destruction puts them back.
TEST_F(MyStringGridTest, HooksChainToTheWindowsHandlers)
{
    TStringGrid Plain(&Window);
    Plain.resize(300, 200);
    std::vector<std::string> Seen;
    Plain.OnDblClick = [&Seen](QObject*) { Seen.push_back("dblclick"); };
    // One paint calls this for many cells, so repeated draws in a row are recorded once. Otherwise
    // they would bury the other events.
    Plain.OnDrawCell = [&Seen](QObject*, int, int, const TRect&, TGridDrawState) {
        if (Seen.empty() || Seen.back() != "draw")
            Seen.push_back("draw");
    };
    Plain.OnMouseUp = [&Seen](QObject*, TMouseButton, TShiftState, int, int) { Seen.push_back("up"); };
    Plain.OnKeyDown = [&Seen](QObject*, TKeyCode& Key, TShiftState) { Seen.push_back("key " + std::to_string(Key)); };
    int Selected = 0;
    Plain.OnSelectCell = [&Selected](QObject*, int, int, bool&) { ++Selected; };
    Plain.SetOptions(Plain.Options() | goColSizing);
    int Sized = 0;
    Plain.OnColWidthChanged = [&Sized](QObject*, int, int) { ++Sized; };
    // Drags the right edge of the first data column's title 20 pixels to the right, which resizes
    // the column. It asks for the rectangle anew, since the first drag moves the edge for the
    // second.
    auto DragTitleEdge = [&Plain] {
        const TRect Title = Plain.CellRect(1, 0);
        QTest::mousePress(Plain.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(Title.Right, 4));
        QTest::mouseMove(Plain.viewport(), QPoint(Title.Right + 20, 4));
        QTest::mouseRelease(Plain.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(Title.Right + 20, 4));
    };
    {
        TMyStringGrid Typed(&Plain);
        Typed.LoadLinesFromString("1;2;3;4;5;6;7;8", ';');
        Plain.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Plain));
        // Renders the grid at once, so a draw is recorded before the first mouse or key event, as
        // the check on the first entry expects.
        Plain.grab();
        const TRect Data = Plain.CellRect(2, 2);
        QTest::mouseClick(Plain.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(Data.Left + 2, Data.Top + 2));
        const TRect Title = Plain.CellRect(2, 0);
        for (const TRect& Where : {Data, Title}) {
            const QPoint P(Where.Left + 2, Where.Top + 2);
            // OnDblClick passes no position, so the cursor itself is put on the cell too, not just
            // the coordinates of the synthetic event.
            QCursor::setPos(Plain.viewport()->mapToGlobal(P));
            QTest::mouseDClick(Plain.viewport(), Qt::LeftButton, Qt::NoModifier, P);
        }
        Plain.setFocus();
        QTest::keyClick(&Plain, Qt::Key_Down);
        DragTitleEdge();
        EXPECT_EQ(Sized, 1);
    }
    ASSERT_FALSE(Seen.empty());
    EXPECT_EQ(Seen.front(), "draw");
    // Only the double click on a data cell reaches the window; every release does.
    EXPECT_EQ(std::count(Seen.begin(), Seen.end(), "dblclick"), 1);
    EXPECT_GE(std::count(Seen.begin(), Seen.end(), "up"), 1);
    // 40 is the code of the Down key as the handler receives it, a Windows-style key code and not
    // Qt's own value.
    EXPECT_EQ(Seen.back(), "key 40");
    // The wrapper is gone: the grid has the window's handlers again.
    const int Before = Selected;
    // Exactly one more call: the window's handler is back in place, neither lost nor called twice
    // through a leftover hook.
    Plain.SetRow(1);
    EXPECT_EQ(Selected, Before + 1);
    DragTitleEdge();
    EXPECT_EQ(Sized, 2);
}

// The hint belongs to the cell under the mouse: column 3 has a rule that matches its filled dates,
// column 2 has none, so moving there must empty the hint again.
TEST_F(MyStringGridTest, MouseMoveShowsTheCellsHint)
{
    My->AddColColorConstraint(3, ctNotEmpty, Green, "date saisie", nullptr);
    My->LoadLinesFromString(FiveInvoices, ';');
    // Makes the columns wide enough for their texts. A cut cell shows its whole text as the hint,
    // which would spoil the empty hint expected in column 2.
    My->AdjustColWidths();
    const TRect Cell = Grid->CellRect(3, 2);
    QTest::mouseMove(Grid->viewport(), QPoint(Cell.Left + 3, Cell.Top + 3));
    EXPECT_EQ(Grid->Hint(), "date saisie");
    const TRect Other = Grid->CellRect(2, 2);
    QTest::mouseMove(Grid->viewport(), QPoint(Other.Left + 3, Other.Top + 3));
    EXPECT_EQ(Grid->Hint(), "");
}

// ---------------------------------------------------------------------------------------
// Colour rules

TEST_F(MyStringGridTest, RulesApplyInOrderAndJoinTheirHints)
{
    // The rules of a cell are tried in the order they were added. The last one that matches sets
    // the colour, and the hints of those that match are joined with a dash. For "42" all three
    // match: light blue, and "rempli-entier-" ending in a dash because the third hint is empty.
    My->AddColColorConstraint(4, ctNotEmpty, Orange, "rempli", nullptr);
    My->AddColColorConstraint(4, ctInteger, Green, "entier", nullptr);
    My->AddColColorConstraint(4, ctInteger, LightBlue, "", nullptr);
    My->AddColColorConstraint(0, ctAny, clRed, "numero", nullptr);
    // Called after the rules are added, so rows 2 and 3 receive them from row 1 and each case
    // below can have a row of its own.
    My->SetRowCount(4);
    struct TCase {
        std::string Text;
        TColor Color;
        std::string Hint;
    };
    const TCase Cases[] = {
        {"42", LightBlue, "rempli-entier-"},
        {"abc", Orange, "rempli"},
        {"", clWhite, ""},
    };
    for (int I = 0; I < 3; ++I) {
        SCOPED_TRACE(Cases[I].Text);
        My->ForceCell(4, I + 1, Cases[I].Text);
        EXPECT_EQ(My->GetBackColor(4, I + 1), Cases[I].Color);
        EXPECT_EQ(My->GetHint(4, I + 1), Cases[I].Hint);
    }
    // A rule on the number column is kept but never applied.
    EXPECT_EQ(My->GetColorConstraints(0, 2).size(), 1u);
    EXPECT_EQ(My->GetBackColor(0, 2), clWhite);
    EXPECT_EQ(My->GetHint(0, 2), "");
}

// ---------------------------------------------------------------------------------------
// Drawing

struct TInk {
    // Starts empty and grows by one pixel at a time, so it stays empty when nothing but background
    // was drawn.
    QRect Box; // where pixels differ from the background
    QColor Background;
    QColor Darkest;
    QColor Lightest;
};

// Draws one cell through the wrapper into an image 200 x 40 with the cell at Rect.
TInk DrawCell(TMyStringGrid& My, int Col, int Row, const TRect& Rect, TGridDrawState State)
{
    // Filled with magenta, which no cell here uses, so pixels the drawing didn't touch can be told
    // from the cell and left out of the ink.
    QImage Image(200, 40, QImage::Format_RGB32);
    Image.fill(Qt::magenta);
    {
        // The painter lives in a block of its own: it must be finished with the image before the
        // pixels are read. The canvas draws on it only between BeginPaint and EndPaint.
        QPainter Painter(&Image);
        My.GetCanvas().BeginPaint(&Painter);
        My.OnDrawCell(My.GetGrid(), Col, Row, Rect, State);
        My.GetCanvas().EndPaint();
    }
    TInk Ink;
    // One pixel inside the corner, where the text margin keeps the ink away. Darkest and Lightest
    // start from this colour, so with no ink both equal the background.
    Ink.Background = Image.pixelColor(Rect.Left + 1, Rect.Top + 1);
    Ink.Darkest = Ink.Background;
    Ink.Lightest = Ink.Background;
    for (int Y = 0; Y < Image.height(); ++Y)
        for (int X = 0; X < Image.width(); ++X) {
            const QColor C = Image.pixelColor(X, Y);
            if (C == Ink.Background || C == QColor(Qt::magenta))
                continue;
            Ink.Box |= QRect(X, Y, 1, 1);
            if (C.lightness() < Ink.Darkest.lightness())
                Ink.Darkest = C;
            if (C.lightness() > Ink.Lightest.lightness())
                Ink.Lightest = C;
        }
    return Ink;
}

// Draws single cells into an image and checks background, text colour and placement. Selection
// wins over the status colour: row 3 is "partiel", yet selected it is navy with white text. A
// title is centred whether it is selected or not.
TEST_F(MyStringGridTest, CellsAreDrawnWithTheirColoursTextsFromTheLeftAndTitlesCentred)
{
    My->AddColorConstraint(ctCustom, clNone, "", StatusColor);
    My->LoadLinesFromString(FiveInvoices, ';');
    // The rules run when a cell is read or painted, once its whole row is in: cells left of
    // "Status" take their row's colour without a refresh.
    EXPECT_EQ(My->GetBackColor(2, 1), Salmon);
    My->Refresh();
    // Right and bottom lie just outside the cell: 40 to 160 is 120 pixels wide, with 159 as the
    // last column. Hence the - 1 in the right margin below.
    const TRect Rect{40, 5, 160, 35};
    struct TCase {
        const char* Name;
        int Col;
        int Row;
        TGridDrawState State;
        QColor Background;
        bool WhiteText;
        bool Centred;
    };
    const QColor Button = ColorToQColor(clBtnFace, Qt::black);
    const TCase Cases[] = {
        {"due", 2, 1, 0, ColorToQColor(Salmon, Qt::black), false, false},
        {"paye", 2, 2, 0, ColorToQColor(Green, Qt::black), false, false},
        {"selected", 2, 3, gdSelected, ColorToQColor(clNavy, Qt::black), true, false},
        {"title", 2, 0, gdFixed, Button, false, true},
        {"selected title", 2, 0, gdFixed | gdSelected, ColorToQColor(clNavy, Qt::black), true, true},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const TInk Ink = DrawCell(*My, Case.Col, Case.Row, Rect, Case.State);
        EXPECT_EQ(Ink.Background, Case.Background);
        ASSERT_FALSE(Ink.Box.isEmpty());
        EXPECT_TRUE(QRect(40, 5, 120, 30).contains(Ink.Box));
        // Empty pixels on each side of the ink. Ink from 44 to 90 would give 4 on the left and 159
        // - 90 = 69 on the right.
        const int LeftMargin = Ink.Box.left() - Rect.Left;
        const int RightMargin = Rect.Right - 1 - Ink.Box.right();
        if (Case.Centred) {
            // The margins left and right of the ink differ by the rounding only.
            EXPECT_LE(std::abs(LeftMargin - RightMargin), 3);
        } else {
            // Texts start at the cell's left margin.
            EXPECT_GE(LeftMargin, TMyStringGrid::kCellTextMargin - 1);
            EXPECT_LE(LeftMargin, TMyStringGrid::kCellTextMargin + 3);
            EXPECT_GT(RightMargin, LeftMargin + 10);
        }
        // Edges of letters are smoothed towards the background, so the test asks for the lightest
        // or darkest pixel and leaves some room, not for an exact colour.
        if (Case.WhiteText)
            EXPECT_GT(Ink.Lightest.lightness(), 200);
        else
            EXPECT_LT(Ink.Darkest.lightness(), 80);
    }
    // A title row turned red while its data is on the way.
    My->FixedCellColor = clRed;
    // FixedCellColor replaces the button colour behind the titles; clRed has to come out as pure
    // red.
    EXPECT_EQ(DrawCell(*My, 3, 0, Rect, gdFixed).Background, QColor(255, 0, 0));
}

TEST_F(MyStringGridTest, TextWiderThanItsCellEndsInAnEllipsisAndShowsWholeInItsTooltip)
{
    // The literal is split after \xA8 because a hex escape takes in every hex digit that follows:
    // the "ce" of "ces" would become part of it.
    const std::string Long = "Paiement en esp\xC3\xA8"
                             "ces au guichet de Douala, re\xC3\xA7u par la caisse";
    My->ForceCell(2, 1, Long);
    My->ForceCell(2, 2, "court");
    const TRect Rect{60, 5, 120, 35};
    const TInk Ink = DrawCell(*My, 2, 1, Rect, 0);
    // From the left margin, and cut before the right edge rather than by it.
    EXPECT_GE(Ink.Box.left(), 60 + TMyStringGrid::kCellTextMargin - 1);
    EXPECT_LE(Ink.Box.left(), 60 + TMyStringGrid::kCellTextMargin + 3);
    // The cell's last pixel column is 119. The text must stop a margin short of it, with one pixel
    // allowed for smoothing.
    EXPECT_LE(Ink.Box.right(), 119 - TMyStringGrid::kCellTextMargin + 1);
    // The last ink is the ellipsis: three dots on the text's lower part, nothing above them.
    QImage Picture(200, 40, QImage::Format_RGB32);
    // White this time, the background of a cell without colour rules, so that the image above and
    // below the cell doesn't count as ink in the scan.
    Picture.fill(Qt::white);
    {
        QPainter Painter(&Picture);
        My->GetCanvas().BeginPaint(&Painter);
        My->OnDrawCell(Grid, 2, 1, Rect, 0);
        My->GetCanvas().EndPaint();
    }
    const QColor Back = Picture.pixelColor(61, 6);
    // Starts at the image height, below its last row. The loop looks at the last two columns of
    // ink and keeps the highest inked pixel; a letter there would reach into the upper half, the
    // dots of an ellipsis don't.
    int TopOfLastInk = 40;
    for (int Y = 0; Y < 40; ++Y)
        for (int X = Ink.Box.right() - 1; X <= Ink.Box.right(); ++X)
            if (Picture.pixelColor(X, Y) != Back)
                TopOfLastInk = std::min(TopOfLastInk, Y);
    EXPECT_GT(TopOfLastInk, Ink.Box.top() + (Ink.Box.height() / 2)) << "no ellipsis at the right";

    // Over the grid: the cut cell's tooltip holds the whole text, a whole cell's none.
    Grid->SetColWidths(2, 60);
    EXPECT_TRUE(My->IsCellClipped(2, 1));
    EXPECT_FALSE(My->IsCellClipped(2, 2));
    const TRect Cut = Grid->CellRect(2, 1);
    QTest::mouseMove(Grid->viewport(), QPoint(Cut.Left + 3, Cut.Top + 3));
    EXPECT_EQ(Grid->Hint(), Long);
    const TRect Whole = Grid->CellRect(2, 2);
    QTest::mouseMove(Grid->viewport(), QPoint(Whole.Left + 3, Whole.Top + 3));
    EXPECT_EQ(Grid->Hint(), "");
}

// ---------------------------------------------------------------------------------------
// Sorting

TEST_F(MyStringGridTest, SortingMovesWholeRowsAndKeepsTheSelection)
{
    // The status rule shows whether colours go with the rows: FA000004, "partiel", starts on row 3
    // and must still be orange on row 5, after the sort by date.
    My->AddColorConstraint(ctCustom, clNone, "", StatusColor);
    My->LoadLinesFromString(FiveInvoices, ';');
    My->SetRow(2); // FA000001
    Selects.clear();
    My->SortAscending = false;
    My->TrierColonne("Date");
    EXPECT_EQ(Column("Date"),
              (std::vector<std::string>{"02/01/2022", "15/03/2021", "01/02/2021", "01/02/2021", "31/12/2020"}));
    EXPECT_EQ(My->GetCellByColName("Facture", 1), "FA000001");
    EXPECT_EQ(My->GetCellByColName("Status", 5), "partiel");
    EXPECT_EQ(My->GetBackColor(3, 5), Orange); // colours follow their rows
    EXPECT_EQ(My->GetCell(0, 5), "5");
    // The selection follows the invoice and not the row number: FA000001 has the latest date and
    // goes from row 2 to row 1.
    EXPECT_EQ(My->GetRow(), 1);
    EXPECT_TRUE(Selects.empty()); // the window hears nothing of the sort

    My->SortAscending = true;
    My->TrierColonne(4);
    EXPECT_EQ(Column("Montant TTC"), (std::vector<std::string>{"10.00", "20.00", "30.00", "40.00", "50.00"}));
    // The same invoice also has the smallest amount, 10.00, so it is on row 1 again after the
    // ascending sort.
    EXPECT_EQ(My->GetRow(), 1);
}

// Rows 1 and 3 are identical, so after the sort the selected one can't be told from its twin by
// its texts. They end on rows 2 and 3, and the selection takes the lower, row 3.
TEST_F(MyStringGridTest, TheLowerTwinKeepsTheSelection)
{
    My->LoadLinesFromString("b;2;x;x;x;"
                            "a;1;x;x;x;"
                            "b;2;x;x;x;"
                            "c;3;x;x;x",
                            ';');
    My->SetRow(1);
    My->TrierColonne("Client");
    EXPECT_EQ(Column("Client"), (std::vector<std::string>{"a", "b", "b", "c"}));
    EXPECT_EQ(My->GetRow(), 3);
}

TEST_F(MyStringGridTest, SortingKeepsTheSelectedRowInPlaceOnScreen)
{
    std::string Text;
    for (int I = 0; I < 200; ++I)
        Text += std::to_string(I) + ";x;x;x;x;";
    // Removes the separator after the last field. It would otherwise begin one more, empty field,
    // and 1001 is not a multiple of 5.
    Text.pop_back();
    My->LoadLinesFromString(Text, ';');
    // In descending order the value v of 0 to 199 goes to row 200 - v, so 119 goes to row 81. The
    // top row moves with it: 120 - 115 = 5 rows above it before, 81 - 5 = 76 after.
    My->SetRow(120); // holds 119
    My->SetTopRow(115);
    My->SortAscending = false;
    My->TrierColonne("Client");
    // 119 now sits on row 81, still 5 rows below the top.
    EXPECT_EQ(My->GetRow(), 81);
    EXPECT_EQ(My->GetTopRow(), 76);
}

TEST_F(MyStringGridTest, TheDefaultSortFollowsCompareValuesAndACustomOneItsOwnOrder)
{
    // Numbers, dates, numbered codes, plain texts, a duplicate and an empty text, to make the
    // default sort meet pairs of unlike kinds as well.
    const std::vector<std::string> Keys = {"10",       "9",   "abc",        "01/02/2021", "31/01/2021", "FA000010",
                                           "FA000009", "2.5", "-3",         "Zed",        "10",         "AV1000",
                                           "AV999",    "",    "31/12/1999", "7"};
    std::string Text;
    for (const std::string& Key : Keys)
        Text += Key + ";x;x;x;x;";
    Text.pop_back();
    // Loads the keys again for each sort and returns the sorted column. Without a comparison it
    // takes the default sort by column name; with one, the overload by column index.
    auto SortedBy = [&](TPairCompare Compare) {
        My->LoadLinesFromString(Text, ';');
        if (Compare)
            My->TrierColonne(1, Compare);
        else
            My->TrierColonne("Client");
        return Column("Client");
    };
    const std::vector<std::string> Default = SortedBy(nullptr);
    const std::vector<std::string> Pairwise =
        SortedBy([](const TPairOfStringInt& A, const TPairOfStringInt& B) { return CompareCellValues(A, B); });
    EXPECT_EQ(Default, Pairwise);
    // Mixed kinds do not compare transitively, so only the agreement of the two is
    // certain here; the date sort above checks the order within one kind.
    EXPECT_EQ(Default.size(), Keys.size());

    // A comparison returns a negative, zero or positive number. Here it is the difference in
    // length, which has nothing to do with the values, so the result shows that the given function
    // decides.
    const std::vector<std::string> ByLength = SortedBy([](const TPairOfStringInt& A, const TPairOfStringInt& B) {
        return static_cast<int>(A.StringValue.size()) - static_cast<int>(B.StringValue.size());
    });
    // Compares neighbours, with equal lengths allowed: the order among keys of one length is left
    // open.
    for (size_t I = 1; I < ByLength.size(); ++I)
        EXPECT_LE(ByLength[I - 1].size(), ByLength[I].size());
}

TEST_F(MyStringGridTest, TitleClicksSortAscendingFirstThenReverse)
{
    My->LoadLinesFromString(FiveInvoices, ';');
    // Looks the title up by name and asks for its rectangle at the moment of the click, so it
    // doesn't depend on fixed positions.
    auto ClickTitle = [this](const std::string& Name) {
        const TRect Title = Grid->CellRect(My->GetColIndex(Name), 0);
        QTest::mouseClick(Grid->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(Title.Left + 2, Title.Top + 2));
    };
    EXPECT_EQ(My->GetSortColName(), "");
    ClickTitle("Facture");
    EXPECT_EQ(Column("Facture"),
              (std::vector<std::string>{"FA000001", "FA000002", "FA000003", "FA000004", "FA000005"}));
    ClickTitle("Facture");
    EXPECT_FALSE(My->SortAscending);
    EXPECT_EQ(Column("Facture"),
              (std::vector<std::string>{"FA000005", "FA000004", "FA000003", "FA000002", "FA000001"}));
    // The column and the direction are remembered together; the second click on the same title
    // turned the direction round.
    EXPECT_EQ(My->GetSortColName(), "Facture");
    // Another column's first click sorts it ascending, whatever the last direction.
    ClickTitle("Montant TTC");
    EXPECT_TRUE(My->SortAscending);
    EXPECT_EQ(Column("Montant TTC"), (std::vector<std::string>{"10.00", "20.00", "30.00", "40.00", "50.00"}));
    // A click on the number column's title sorts nothing.
    const TRect Corner = Grid->CellRect(0, 0);
    QTest::mouseClick(Grid->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(Corner.Left + 2, Corner.Top + 2));
    EXPECT_EQ(Column("Montant TTC"), (std::vector<std::string>{"10.00", "20.00", "30.00", "40.00", "50.00"}));
    EXPECT_EQ(My->GetSortColName(), "Montant TTC");
    // The program's own sort turns the next click on that column the other way.
    My->SortAscending = false;
    // A sort asked for by the program is remembered like a click. "Date" is then the sorted column
    // in descending order, so the click on it counts as a repeat and gives ascending.
    My->TrierColonne("Date");
    ClickTitle("Date");
    EXPECT_TRUE(My->SortAscending);
}

// Compares the width of the ink in a title before and after sorting, in a cell with plenty of
// room, so a mark drawn beside the text shows as extra width.
TEST_F(MyStringGridTest, TheSortedColumnsTitleShowsTheDirection)
{
    My->LoadLinesFromString(FiveInvoices, ';');
    const TRect Rect{20, 5, 180, 35};
    const int Plain = DrawCell(*My, 2, 0, Rect, gdFixed).Box.width();
    const int OtherPlain = DrawCell(*My, 3, 0, Rect, gdFixed).Box.width();
    My->SetSort("Facture", true);
    const TInk Up = DrawCell(*My, 2, 0, Rect, gdFixed);
    My->SetSort("Facture", false);
    const TInk Down = DrawCell(*My, 2, 0, Rect, gdFixed);
    // A mark after the title, pointing up then down; the other titles have none.
    EXPECT_GT(Up.Box.width(), Plain + 5);
    EXPECT_GT(Down.Box.width(), Plain + 5);
    EXPECT_EQ(DrawCell(*My, 3, 0, Rect, gdFixed).Box.width(), OtherPlain);
    // Sorting by another column takes the mark off the old title, whose ink must be back to its
    // first width exactly.
    My->SetSort("Date", true);
    EXPECT_EQ(DrawCell(*My, 2, 0, Rect, gdFixed).Box.width(), Plain);
    // The title's own text, what searches and exports read, has no mark.
    EXPECT_EQ(My->GetCell(3, 0), "Date");
    // An unknown column is refused with false, and the sort in force stays as it was.
    EXPECT_FALSE(My->SetSort("Nulle part", true));
    EXPECT_EQ(My->GetSortColName(), "Date");
}

// Texts are compared first without regard to accents and case, which only settle ties: ESPOIR
// comes before ÉTOILE, and EPICERIE just before ÉPICERIE. By bytes every É would come after Z.
// Compared as text, "10" and "100" would come before "9", and the dates would go by their day.
TEST_F(MyStringGridTest, TextsSortInFrenchOrderNumbersAndDatesByValue)
{
    const struct {
        const char* Name;
        std::vector<std::string> Keys;
        std::vector<std::string> Sorted;
    } Cases[] = {
        {"accents second",
         {"PHARMACIE SAINTE TH\xC3\x89R\xC3\x88SE", "PHARMACIE \xC3\x89TOILE", "PHARMACIE ESPOIR", "pharmacie du lac",
          "PHARMACIE DU LAC", "\xC3\x89PICERIE", "EPICERIE", "Zed", "abc"},
         {"abc", "EPICERIE", "\xC3\x89PICERIE", "pharmacie du lac", "PHARMACIE DU LAC", "PHARMACIE ESPOIR",
          "PHARMACIE \xC3\x89TOILE", "PHARMACIE SAINTE TH\xC3\x89R\xC3\x88SE", "Zed"}},
        {"numbers by value", {"10", "9", "100", "-3", "2.5"}, {"-3", "2.5", "9", "10", "100"}},
        {"dates by value", {"01/02/2021", "31/12/2020", "02/01/2022"}, {"31/12/2020", "01/02/2021", "02/01/2022"}},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        std::string Text;
        for (const std::string& Key : Case.Keys)
            Text += Key + ";x;x;x;x;";
        Text.pop_back();
        My->LoadLinesFromString(Text, ';');
        // Sorts the rows already loaded at once, so the column can be read straight after it.
        My->SetSort("Client", true);
        EXPECT_EQ(Column("Client"), Case.Sorted);
    }
}

// The chosen sort outlives the rows it was chosen on: a later load is put in the same order.
// Largest amount first, 75.00 comes before 5.00, although it was second in the text.
TEST_F(MyStringGridTest, RowsLoadedLaterTakeTheChosenOrder)
{
    My->LoadLinesFromString(FiveInvoices, ';');
    ASSERT_TRUE(My->SetSort("Montant TTC", false));
    My->LoadLinesFromString("0002;FA000007;01/01/2022;5.00;due;0002;FA000006;01/01/2022;75.00;due", ';');
    EXPECT_EQ(Column("Facture"), (std::vector<std::string>{"FA000006", "FA000007"}));
    EXPECT_EQ(My->GetSortColName(), "Montant TTC");
}

} // namespace

} // namespace test_mystringgrid
