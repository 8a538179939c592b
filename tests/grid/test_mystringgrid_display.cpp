// The typed grid's display formats (the text drawn is not the text kept), the column
// fitting that gives the free width to the last column, and the widths the user chose.
#include <functional>
#include <memory>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include "grid/LMyStringGrid_Unit.h"
#include "tests/support/TestUtils.h"
#include "text/LDisplayText_unit.h"
#include "text/LString_Manager_unit.h"

namespace test_mystringgrid_display {

namespace {

const std::string kNbsp = "\xC2\xA0";
const std::string kPayments = "FA10003;1;16/03/2024;1975355,00;cheque;"
                              "FA10003;2;20/03/2024;999,00;virement;"
                              "FA10003;3;21/03/2024;20000,00;reste";

std::string Grouped(const std::string& Text) { return GroupThousands(Text); }

class GridDisplay : public testing::Test {
protected:
    void SetUp() override
    {
        StringManager.SetSystemDecimalSeparator(',');
        Grid = new TStringGrid(&Window);
        Grid->resize(600, 200);
        My = std::make_unique<TMyStringGrid>(Grid);
        My->SetColCount(6);
        My->setTitles("Facture;Index;Date;Montant;Note");
        My->LoadLinesFromString(kPayments, ';');
        Window.resize(620, 220);
        Window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
    }

    void TearDown() override { My.reset(); }

    // Left and right ends of the ink drawn for cell (Col, Row) in a cell rectangle 200 wide.
    std::pair<int, int> InkSpan(int Col, int Row)
    {
        QImage Image(240, 30, QImage::Format_RGB32);
        Image.fill(Qt::magenta);
        {
            QPainter Painter(&Image);
            My->GetCanvas().BeginPaint(&Painter);
            My->OnDrawCell(Grid, Col, Row, kRect, 0);
            My->GetCanvas().EndPaint();
        }
        const QColor Back = Image.pixelColor(kRect.Left + 1, kRect.Top + 1);
        int Left = Image.width();
        int Right = -1;
        for (int Y = kRect.Top; Y < kRect.Bottom; ++Y)
            for (int X = kRect.Left; X < kRect.Right; ++X)
                if (Image.pixelColor(X, Y) != Back) {
                    Left = std::min(Left, X);
                    Right = std::max(Right, X);
                }
        return {Left, Right};
    }

    static constexpr TRect kRect{20, 2, 220, 28};
    QWidget Window;
    TStringGrid* Grid = nullptr;
    std::unique_ptr<TMyStringGrid> My;
};

TEST_F(GridDisplay, AmountsAreShownGroupedWhileTheCellsKeepTheServersText)
{
    const int Montant = My->GetColIndex("Montant");
    My->SetColDisplay(Montant, &Grouped, true);
    EXPECT_EQ(My->GetDisplayText(Montant, 1), "1" + kNbsp + "975" + kNbsp + "355,00");
    EXPECT_EQ(My->GetDisplayText(Montant, 0), "Montant"); // titles are not amounts
    EXPECT_EQ(My->GetDisplayText(1, 1), "FA10003");       // other columns show their text
    // What the window reads, finds and sorts is the server's text.
    EXPECT_EQ(My->GetCell(Montant, 1), "1975355,00");
    int Col = -1;
    int Row = -1;
    My->FindCell("20000,00", "Montant", Col, Row);
    EXPECT_EQ(Row, 3);
    My->TrierColonne(Montant);
    EXPECT_EQ(My->GetCell(Montant, 1), "999,00");
    EXPECT_EQ(My->GetCell(Montant, 3), "1975355,00");
    EXPECT_EQ(My->GetDisplayText(Montant, 3), "1" + kNbsp + "975" + kNbsp + "355,00");
}

TEST_F(GridDisplay, FormattedColumnsAreDrawnAgainstTheRightEdge)
{
    const int Montant = My->GetColIndex("Montant");
    const auto [PlainLeft, PlainRight] = InkSpan(Montant, 2);
    const int Middle = (kRect.Left + kRect.Right) / 2;
    // From the left before.
    EXPECT_LE(PlainLeft, kRect.Left + TMyStringGrid::kCellTextMargin + 3);
    EXPECT_LT(PlainRight, Middle);

    My->SetColDisplay(Montant, &Grouped, true);
    const auto [Left, Right] = InkSpan(Montant, 2);
    EXPECT_GT(Left, Middle);
    EXPECT_GE(Right, kRect.Right - 8);
    // The title keeps its place.
    const auto [TitleLeft, TitleRight] = InkSpan(Montant, 0);
    EXPECT_LT(TitleLeft, Middle);
    EXPECT_GT(TitleRight, Middle);
}

TEST_F(GridDisplay, FittedColumnsLeaveTheRestToTheLastOne)
{
    const int Montant = My->GetColIndex("Montant");
    My->SetColDisplay(Montant, &Grouped, true);
    My->AdjustColWidths();
    // Spread in proportion, the short columns get far more than their text.
    const int SpreadDate = Grid->ColWidths(3);

    My->LastColTakesRest = true;
    My->AdjustColWidths();
    TCanvas& Canvas = My->GetCanvas();
    const int DateText = Canvas.TextWidth("16/03/2024");
    EXPECT_GE(Grid->ColWidths(3), DateText);
    EXPECT_LE(Grid->ColWidths(3), DateText + 16);
    EXPECT_LT(Grid->ColWidths(3), SpreadDate);
    // The amount column is measured as shown, separators included.
    EXPECT_GE(Grid->ColWidths(Montant), Canvas.TextWidth(My->GetDisplayText(Montant, 1)));
    // Every fitted column holds its texts whole: no ellipsis.
    for (int C = 1; C < My->GetColCount() - 1; ++C)
        for (int R = 1; R < My->GetRowCount(); ++R)
            EXPECT_FALSE(My->IsCellClipped(C, R)) << C << "," << R;
    // The note gets what is left: the columns fill the grid as before.
    int Total = 0;
    for (int C = 0; C < My->GetColCount(); ++C)
        Total += Grid->ColWidths(C);
    EXPECT_EQ(Total, My->GetWidth() - 12 - My->GetColCount());
    EXPECT_GT(Grid->ColWidths(5), Canvas.TextWidth("virement") + 100);

    // A note too long for the rest is cut rather than pushing the columns out of view.
    My->SetCell(5, 2, std::string(200, 'W'));
    My->SetWidth(420);
    Total = 0;
    for (int C = 0; C < My->GetColCount(); ++C)
        Total += Grid->ColWidths(C);
    EXPECT_LE(Total, My->GetWidth() - 12 - My->GetColCount());
    EXPECT_LT(Grid->ColWidths(5), Canvas.TextWidth(std::string(200, 'W')));
}

// ---------------------------------------------------------------------------------------
// Fitting long tables

// Texts of every kind a column holds: accents precomposed and combining, kerned pairs,
// ligatures, digits of one width and of many, and cells that differ only by a character.
std::vector<std::string> VariedTexts(int Rows)
{
    static const char* const Words[] = {
        "Pharmacie",  "Tête",         "AVAVAV",     "Yaoundé",         "Ébène", "Te\xCC\x81te",
        "office ffi", "WAWA To Ty",   "Ngaoundéré", "l'Œuvre",         "Fès",   "Île-de-France",
        "Kribi",      "Bangui (RCA)", "Çà et là",   "\xE2\x82\xAC 12", "ñandú", "Grande Pharmacie du Wouri",
    };
    std::vector<std::string> Texts;
    unsigned Seed = 7;
    const auto Next = [&Seed] { return Seed = Seed * 1103515245u + 12345u, (Seed >> 16) & 0x7FFF; };
    for (int R = 0; R < Rows; ++R) {
        Texts.push_back(Words[Next() % std::size(Words)] + std::string(" ") + Words[Next() % std::size(Words)]);
        Texts.push_back(std::to_string(1000 + Next() % 9000));
        Texts.push_back(std::to_string(Next()) + "," + std::to_string(Next() % 100));
        Texts.push_back(Words[Next() % std::size(Words)]);
    }
    return Texts;
}

std::string Joined(const std::vector<std::string>& Texts)
{
    std::string Text;
    for (const std::string& T : Texts)
        Text += T + ";";
    Text.pop_back();
    return Text;
}

// The widest shown text of each column, each cell measured whole in its own font.
std::vector<int> ExactContentWidths(TMyStringGrid& My)
{
    TCanvas& Canvas = My.GetCanvas();
    std::vector<int> Widths;
    for (int C = 0; C < My.GetColCount(); ++C) {
        int Widest = -1;
        for (int R = 0; R < My.GetRowCount(); ++R) {
            const std::string Text = My.GetDisplayText(C, R);
            if (Text.empty())
                continue;
            const TCellFont Font = My.GetCellFont(C, R);
            Canvas.Font.Size = Font.Size;
            Canvas.Font.Style = Font.Style;
            Widest = std::max(Widest, Canvas.TextWidth(Text));
        }
        Widths.push_back(Widest);
    }
    return Widths;
}

TEST_F(GridDisplay, FittedWidthsAreTheExactMeasureOfTheWidestText)
{
    My->SetColCount(6);
    My->setTitles("Nom;Code;Montant;Ville;Fin");
    My->SetColDisplay(3, &Grouped, true);
    My->LastColTakesRest = true;
    std::vector<std::string> Texts = VariedTexts(3000);
    std::string Text;
    for (size_t I = 0; I < Texts.size(); I += 4)
        Text += Texts[I] + ";" + Texts[I + 1] + ";" + Texts[I + 2] + ";" + Texts[I + 3] + ";x;";
    Text.pop_back();
    struct TStep {
        const char* Name;
        std::function<void()> Change;
    };
    const TStep Steps[] = {
        {"loaded", [&] { My->LoadLinesFromString(Text, ';'); }},
        {"a longer text written", [&] { My->ForceCell(4, 1700, "Ngaoundéré Ngaoundéré Ngaoundéré"); }},
        {"one cell in bold",
         [&] {
             My->SetCellFont(1, 2900, TCellFont{clDefault, 0, fsBold});
         }},
        {"the widest name gone", [&] { My->DeleteLine(1700); }},
        {"sorted", [&] { My->TrierColonne(std::string("Nom")); }},
        {"a bigger font",
         [&] {
             QFont Bigger = Grid->font();
             Bigger.setPointSize(13);
             Grid->setFont(Bigger);
         }},
    };
    for (const TStep& Step : Steps) {
        SCOPED_TRACE(Step.Name);
        Step.Change();
        My->Refresh();
        const std::vector<int> Exact = ExactContentWidths(*My);
        // Row numbers are fitted as they are; the other columns with their padding.
        EXPECT_EQ(Grid->ColWidths(0), std::max(25, Exact[0]));
        for (int C = 1; C < My->GetColCount() - 1; ++C)
            EXPECT_EQ(Grid->ColWidths(C), std::max(25, Exact[static_cast<size_t>(C)] + 8)) << "column " << C;
    }
}

// The rules' calls, and what the rule answers: state outside the grid, as the window's
// pending payments are.
int RuleCalls = 0;
TColor RuleAnswer = clRed;
TColor CountingRule(int, int)
{
    ++RuleCalls;
    return RuleAnswer;
}

TEST_F(GridDisplay, ColourRulesRunForThePaintedRowsAndAgainAfterARefresh)
{
    constexpr int Rows = 5000;
    My->AddColorConstraint(ctCustom, clNone, "", &CountingRule);
    std::vector<std::string> Fields;
    for (int R = 0; R < Rows; ++R)
        for (const char* F : {"FA1", "1", "01/02/2024", "10,00", "note"})
            Fields.emplace_back(F);
    RuleCalls = 0;
    My->LoadLinesFromString(Joined(Fields), ';');
    My->Refresh();
    QApplication::processEvents();
    const int Shown = (Grid->VisibleRowCount() + 2) * (My->GetColCount() - 1);
    EXPECT_GT(RuleCalls, 0);
    EXPECT_LE(RuleCalls, 2 * Shown); // not once per cell of the table
    EXPECT_EQ(My->GetBackColor(2, 1), clRed);
    // A row far below runs its rules when it is read.
    EXPECT_EQ(My->GetBackColor(2, Rows - 3), clRed);

    // What the rule reads changed: a refresh shows it.
    RuleAnswer = clGreen;
    EXPECT_EQ(My->GetBackColor(2, 1), clRed);
    My->Refresh();
    EXPECT_EQ(My->GetBackColor(2, 1), clGreen);
    EXPECT_EQ(My->GetBackColor(3, Rows - 3), clGreen);
    RuleAnswer = clRed;
}

// ---------------------------------------------------------------------------------------
// Widths the user chose

int TotalWidth(const TStringGrid& Grid)
{
    int Total = 0;
    for (int C = 0; C < Grid.ColCount(); ++C)
        Total += Grid.ColWidths(C);
    return Total;
}

class UserWidths : public GridDisplay {
protected:
    void SetUp() override
    {
        GridDisplay::SetUp();
        Grid->SetOptions(Grid->Options() | goColSizing);
    }

    // Drags column Col's edge in the title row by DX pixels, as the user would.
    void DragEdge(int Col, int DX)
    {
        const TRect Title = Grid->CellRect(Col, 0);
        const QPoint From(Title.Right, Title.Top + 4);
        QTest::mousePress(Grid->viewport(), Qt::LeftButton, Qt::NoModifier, From);
        QTest::mouseMove(Grid->viewport(), From + QPoint(DX, 0));
        QTest::mouseRelease(Grid->viewport(), Qt::LeftButton, Qt::NoModifier, From + QPoint(DX, 0));
    }

    // What the fitted columns fill: the grid's width less the frame and the grid lines.
    int Fill() const { return My->GetWidth() - 12 - My->GetColCount(); }
};

TEST_F(UserWidths, ADraggedColumnKeepsItsWidthThroughReloadsAndResizes)
{
    for (const bool LastTakesRest : {false, true}) {
        SCOPED_TRACE(LastTakesRest ? "last column takes the rest" : "columns share the free width");
        My->SetUserColWidth(3, 0);
        My->SetWidth(600);
        My->LastColTakesRest = LastTakesRest;
        My->AdjustColWidths();
        const int Date = My->GetColIndex("Date");
        const int Start = Grid->ColWidths(Date);
        const std::vector<std::string> Invoices = {My->GetCell(1, 1), My->GetCell(1, 2), My->GetCell(1, 3)};

        DragEdge(Date, 40);
        const int Chosen = Start + 40;
        EXPECT_EQ(Grid->ColWidths(Date), Chosen);
        EXPECT_EQ(My->GetUserColWidths(), (std::map<std::string, int>{{"Date", Chosen}}));
        // The title was not clicked: no sort.
        EXPECT_EQ((std::vector<std::string>{My->GetCell(1, 1), My->GetCell(1, 2), My->GetCell(1, 3)}), Invoices);
        // The other columns took up the change: the columns still fill the grid.
        EXPECT_EQ(TotalWidth(*Grid), Fill());

        // A reload with other texts, a refresh, a narrower grid: the width stays, the rest fits.
        My->LoadLinesFromString("FA20001;1;01/01/2025;5,00;autre note", ';');
        My->Refresh();
        My->SetWidth(520);
        EXPECT_EQ(Grid->ColWidths(Date), Chosen);
        EXPECT_EQ(TotalWidth(*Grid), Fill());
        My->LoadLinesFromString(kPayments, ';');

        // A double-click on the edge gives the column back to the fitting.
        const TRect Title = Grid->CellRect(Date, 0);
        QTest::mouseDClick(Grid->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(Title.Right, Title.Top + 4));
        EXPECT_TRUE(My->GetUserColWidths().empty());
        EXPECT_EQ(My->GetUserColWidth(Date), 0);
        My->SetWidth(600);
        EXPECT_EQ(Grid->ColWidths(Date), Start);
    }
}

TEST_F(UserWidths, ASizedLastColumnNoLongerTakesTheRest)
{
    My->LastColTakesRest = true;
    My->AdjustColWidths();
    const int Note = My->GetColIndex("Note");
    DragEdge(Note, -60);
    const int Chosen = Grid->ColWidths(Note);
    EXPECT_EQ(My->GetUserColWidth(Note), Chosen);
    My->SetWidth(700);
    EXPECT_EQ(Grid->ColWidths(Note), Chosen);
    EXPECT_LT(TotalWidth(*Grid), Fill());
}

TEST_F(UserWidths, WidthsGoByColumnNameAndOnlyPlausibleOnesAreTaken)
{
    TestUtils::TRecordingSink Sink;
    My->SetUserColWidths({{"Montant", 140},
                          {"Colonne inconnue", 90},
                          {"", 80},
                          {"Date", TStringGrid::MinDraggedColWidth - 1},
                          {"Index", TMyStringGrid::kMaxUserColWidth + 1},
                          {"Note", -5}});
    EXPECT_EQ(My->GetUserColWidths(), (std::map<std::string, int>{{"Montant", 140}}));
    EXPECT_EQ(Grid->ColWidths(My->GetColIndex("Montant")), 140);
    EXPECT_EQ(Sink.ErrorCount(), 0); // unknown names are no error

    // Another grid whose columns come in another order and number takes them by name.
    TStringGrid OtherGrid(&Window);
    OtherGrid.resize(400, 200);
    TMyStringGrid Other(&OtherGrid);
    Other.SetColCount(4);
    Other.setTitles("Note;Montant;Facture");
    Other.SetUserColWidths(My->GetUserColWidths());
    EXPECT_EQ(Other.GetUserColWidth(2), 140);
    EXPECT_EQ(OtherGrid.ColWidths(2), 140);
    EXPECT_EQ(Other.GetUserColWidth(1), 0);
}

} // namespace

} // namespace test_mystringgrid_display
