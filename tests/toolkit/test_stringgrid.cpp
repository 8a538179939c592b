// The toolkit's string grid control: current cell and its select-cell event, keyboard
// navigation, painting of the visible cells only, geometry, editing, column sizing.
#include <cstdint>
#include <string>

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "toolkit/TStringGrid.h"
#include "toolkit/TTableStorage.h"

namespace test_stringgrid {

namespace {

struct TSelectCall {
    int Col;
    int Row;
    int CurrentRow; // the grid's row while the event runs
};

class StringGridTest : public testing::Test {
protected:
    void SetUp() override
    {
        Grid.resize(400, 300);
        Grid.SetColCount(4);
        Grid.SetRowCount(50);
        for (int R = 0; R < Grid.RowCount(); ++R)
            for (int C = 0; C < Grid.ColCount(); ++C)
                Grid.SetCells(C, R, std::to_string(C) + ":" + std::to_string(R));
        Grid.OnSelectCell = [this](QObject*, int C, int R, bool& CanSelect) {
            Calls.push_back({C, R, Grid.Row()});
            CanSelect = Allow;
        };
        Grid.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Grid));
    }

    TStringGrid Grid;
    std::vector<TSelectCall> Calls;
    bool Allow = true;
};

TEST_F(StringGridTest, SelectCellIsRaisedBeforeTheMoveAndCanRefuseIt)
{
    Grid.SetRow(5);
    ASSERT_EQ(Calls.size(), 1u);
    EXPECT_EQ(Calls[0].Row, 5);
    EXPECT_EQ(Calls[0].CurrentRow, 1);
    EXPECT_EQ(Grid.Row(), 5);

    Allow = false;
    Grid.SetRow(9);
    EXPECT_EQ(Calls.size(), 2u);
    EXPECT_EQ(Grid.Row(), 5);
}

TEST_F(StringGridTest, SetRowBelowTheFixedRowsClampsAndAlwaysRaisesTheEvent)
{
    // Already on the first data row: the event still comes, for that row.
    Grid.SetRow(0);
    ASSERT_EQ(Calls.size(), 1u);
    EXPECT_EQ(Calls[0].Row, 1);
    EXPECT_EQ(Grid.Row(), 1);

    // The current row itself, asked again: nothing happens.
    Grid.SetRow(1);
    EXPECT_EQ(Calls.size(), 1u);

    Grid.SetRow(-7);
    EXPECT_EQ(Calls.size(), 2u);
    EXPECT_EQ(Grid.Row(), 1);
}

TEST_F(StringGridTest, KeyboardMovesTheCurrentCell)
{
    Grid.setFocus();
    const int Page = Grid.VisibleRowCount();
    ASSERT_GT(Page, 2);
    struct TStep {
        Qt::Key Key;
        Qt::KeyboardModifiers Modifiers;
        int Col;
        int Row;
    };
    const TStep Steps[] = {
        {Qt::Key_Down, Qt::NoModifier, 1, 2},   {Qt::Key_Up, Qt::NoModifier, 1, 1},
        {Qt::Key_Up, Qt::NoModifier, 1, 1}, // never into the title row
        {Qt::Key_Right, Qt::NoModifier, 2, 1},  {Qt::Key_End, Qt::NoModifier, 3, 1},
        {Qt::Key_Home, Qt::NoModifier, 1, 1},   {Qt::Key_PageDown, Qt::NoModifier, 1, 1 + Page},
        {Qt::Key_PageUp, Qt::NoModifier, 1, 1}, {Qt::Key_End, Qt::ControlModifier, 3, 49},
        {Qt::Key_Down, Qt::NoModifier, 3, 49},  {Qt::Key_Home, Qt::ControlModifier, 1, 1},
        {Qt::Key_Left, Qt::NoModifier, 1, 1}, // never into the number column
    };
    for (const TStep& Step : Steps) {
        QTest::keyClick(&Grid, Step.Key, Step.Modifiers);
        EXPECT_EQ(Grid.Col(), Step.Col) << "after key " << Step.Key;
        EXPECT_EQ(Grid.Row(), Step.Row) << "after key " << Step.Key;
    }
    // The last row came into view when it became current.
    QTest::keyClick(&Grid, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(Grid.TopRow() + Page - 1, 49);
}

TEST_F(StringGridTest, RowSelectGridsMoveByRowsOnHomeAndEnd)
{
    Grid.SetOptions(Grid.Options() | goRowSelect);
    Grid.setFocus();
    QTest::keyClick(&Grid, Qt::Key_End);
    EXPECT_EQ(Grid.Row(), 49);
    QTest::keyClick(&Grid, Qt::Key_Home);
    EXPECT_EQ(Grid.Row(), 1);
}

// A whole-row grid that lets its current row be chosen again: a lone row is chosen from the
// keyboard too (an arrow that cannot leave it, Space), and a key that moves still moves.
TEST_F(StringGridTest, ALoneRowIsChosenAgainFromTheKeyboard)
{
    Grid.SetOptions(Grid.Options() | goRowSelect);
    struct TCase {
        int Rows;   // data rows
        bool Again; // ChoosesCurrentRowAgain
        Qt::Key Key;
        Qt::KeyboardModifiers Modifiers;
        size_t Calls; // select-cell events raised
        int Row;      // current row after the key
    };
    const TCase Cases[] = {
        {1, true, Qt::Key_Down, Qt::NoModifier, 1, 1},
        {1, true, Qt::Key_Up, Qt::NoModifier, 1, 1},
        {1, true, Qt::Key_Space, Qt::NoModifier, 1, 1},
        {1, true, Qt::Key_Home, Qt::NoModifier, 1, 1},
        {1, true, Qt::Key_PageDown, Qt::NoModifier, 1, 1},
        {2, true, Qt::Key_Down, Qt::NoModifier, 1, 2},
        {2, true, Qt::Key_Up, Qt::NoModifier, 1, 1},
        {2, true, Qt::Key_Space, Qt::NoModifier, 1, 1},
        // Modified keys are the window's, and a grid that does not choose again stays quiet.
        {1, true, Qt::Key_Down, Qt::ShiftModifier, 0, 1},
        {1, false, Qt::Key_Down, Qt::NoModifier, 0, 1},
        {1, false, Qt::Key_Space, Qt::NoModifier, 0, 1},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(testing::Message() << Case.Rows << " row(s), key " << Case.Key);
        Grid.ChoosesCurrentRowAgain = Case.Again;
        Grid.SetRowCount(1 + Case.Rows);
        Grid.SetRow(1);
        Grid.setFocus();
        Calls.clear();
        QTest::keyClick(&Grid, Case.Key, Case.Modifiers);
        EXPECT_EQ(Calls.size(), Case.Calls);
        EXPECT_EQ(Grid.Row(), Case.Row);
        if (!Calls.empty()) {
            EXPECT_EQ(Calls.back().Row, Case.Row);
        }
    }
}

// Paints the grid once with RowCount rows and counts the cells drawn.
int CellsPainted(int RowCount)
{
    TStringGrid Grid;
    Grid.resize(400, 300);
    Grid.SetRowCount(RowCount);
    int Painted = 0;
    Grid.OnDrawCell = [&Painted](QObject*, int, int, const TRect&, TGridDrawState) { ++Painted; };
    Grid.SetTopRow(RowCount / 2);
    Grid.grab();
    return Painted;
}

TEST(StringGridPaint, PaintsOnlyTheVisibleCells)
{
    const int Small = CellsPainted(100);
    EXPECT_GT(Small, 0);
    EXPECT_LT(Small, 100);
    EXPECT_EQ(CellsPainted(100000), Small);
}

TEST_F(StringGridTest, FixedRowStaysWhileTheRestScrolls)
{
    Grid.SetTopRow(20);
    const TRect Title = Grid.CellRect(2, 0);
    const TRect First = Grid.CellRect(2, 20);
    int C;
    int R;
    Grid.MouseToCell(Title.Left + 1, Title.Top + 1, C, R);
    EXPECT_EQ(R, 0);
    EXPECT_EQ(C, 2);
    Grid.MouseToCell(First.Left + 1, First.Top + 1, C, R);
    EXPECT_EQ(R, 20);
    EXPECT_EQ(First.Top, Title.Bottom + 1);
    // Rows scrolled above the view have no rectangle; points outside the cells no cell.
    EXPECT_EQ(Grid.CellRect(2, 5).Width(), 0);
    Grid.MouseToCell(-1, 5, C, R);
    EXPECT_EQ(C, -1);
    EXPECT_EQ(R, -1);
}

TEST_F(StringGridTest, ClickSelectsTheCellAndRaisesMouseEventsInOrder)
{
    std::vector<std::string> Seen;
    Grid.OnMouseDown = [&Seen](QObject*, TMouseButton, TShiftState, int, int) { Seen.push_back("down"); };
    Grid.OnClick = [&Seen](QObject*) { Seen.push_back("click"); };
    Grid.OnMouseUp = [&Seen](QObject*, TMouseButton, TShiftState, int, int) { Seen.push_back("up"); };
    const TRect Target = Grid.CellRect(3, 4);
    QTest::mouseClick(Grid.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(Target.Left + 3, Target.Top + 3));
    EXPECT_EQ(Grid.Col(), 3);
    EXPECT_EQ(Grid.Row(), 4);
    EXPECT_EQ(Seen, (std::vector<std::string>{"down", "click", "up"}));

    // A click on a title moves nothing.
    const TRect Title = Grid.CellRect(2, 0);
    QTest::mouseClick(Grid.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(Title.Left + 3, Title.Top + 3));
    EXPECT_EQ(Grid.Col(), 3);
    EXPECT_EQ(Grid.Row(), 4);
}

TEST_F(StringGridTest, RowsAndColumnsKeepTheirCellsWhenTheGridChanges)
{
    Grid.DeleteRow(2);
    EXPECT_EQ(Grid.RowCount(), 49);
    EXPECT_EQ(Grid.Cells(1, 2), "1:3");
    Grid.SetColCount(6);
    EXPECT_EQ(Grid.Cells(3, 2), "3:3");
    EXPECT_EQ(Grid.Cells(5, 2), "");
    Grid.SetColCount(2);
    EXPECT_EQ(Grid.Cells(1, 48), "1:49");
    EXPECT_EQ(Grid.Cells(2, 2), "");
    // Deleting the current last row moves the current row up.
    Grid.SetRow(48);
    Grid.DeleteRow(48);
    EXPECT_EQ(Grid.Row(), 47);
}

TEST_F(StringGridTest, EditorWritesThroughAndEscapeRestores)
{
    std::vector<std::string> Written;
    Grid.OnSetEditText = [&Written](QObject*, int, int, const std::string& V) { Written.push_back(V); };
    Grid.OnGetEditText = [](QObject*, int, int, std::string& V) { V += "!"; };
    Grid.setFocus();

    // Without the editing option, typing changes nothing.
    QTest::keyClicks(&Grid, QStringLiteral("x"));
    EXPECT_FALSE(Grid.EditorMode());
    EXPECT_EQ(Grid.Cells(1, 1), "1:1");

    Grid.SetOptions(Grid.Options() | goEditing);
    Grid.SetEditorMode(true);
    ASSERT_TRUE(Grid.EditorMode());
    QWidget* Editor = QApplication::focusWidget();
    ASSERT_NE(Editor, &Grid);
    QTest::keyClick(Editor, Qt::Key_End);
    QTest::keyClicks(Editor, QStringLiteral("ab"));
    EXPECT_EQ(Grid.Cells(1, 1), "1:1!ab");
    EXPECT_EQ(Written.back(), "1:1!ab");
    QTest::keyClick(Editor, Qt::Key_Escape);
    EXPECT_FALSE(Grid.EditorMode());
    EXPECT_EQ(Grid.Cells(1, 1), "1:1");

    // Typing on the grid opens the editor with the typed text in place of the cell's.
    QTest::keyClicks(&Grid, QStringLiteral("z"));
    EXPECT_TRUE(Grid.EditorMode());
    EXPECT_EQ(Grid.Cells(1, 1), "z");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_FALSE(Grid.EditorMode());
    EXPECT_EQ(Grid.Row(), 2);
}

TEST(StringGridFocus, EnterAndExitAreNotRaisedForTheGridsOwnEditor)
{
    QWidget Window;
    auto* Grid = new TStringGrid(&Window);
    auto* Other = new QWidget(&Window);
    Other->setFocusPolicy(Qt::StrongFocus);
    int Enters = 0;
    int Exits = 0;
    Grid->OnEnter = [&Enters](QObject*) { ++Enters; };
    Grid->OnExit = [&Exits](QObject*) { ++Exits; };
    Window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window));
    Grid->setFocus();
    EXPECT_EQ(Enters, 1);
    Grid->SetOptions(Grid->Options() | goEditing);
    Grid->SetEditorMode(true);
    ASSERT_NE(QApplication::focusWidget(), Grid);
    Grid->SetEditorMode(false);
    EXPECT_EQ(QApplication::focusWidget(), Grid);
    EXPECT_EQ(Enters, 1);
    EXPECT_EQ(Exits, 0);
    Other->setFocus();
    EXPECT_EQ(Exits, 1);
}

TEST_F(StringGridTest, WheelScrollsUnlessAHandlerTakesIt)
{
    bool Take = false;
    int Downs = 0;
    Grid.OnMouseWheelDown = [&](QObject*, TShiftState, TPoint, bool& Handled) {
        ++Downs;
        Handled = Take;
    };
    auto Wheel = [this](int Delta) {
        QWheelEvent Event(QPointF(50, 50), Grid.viewport()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, Delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(Grid.viewport(), &Event);
    };
    Wheel(-120);
    EXPECT_EQ(Downs, 1);
    EXPECT_EQ(Grid.TopRow(), 4);
    Take = true;
    Wheel(-120);
    EXPECT_EQ(Grid.TopRow(), 4);
    EXPECT_EQ(Grid.Row(), 1); // scrolling leaves the selection alone
}

// ---------------------------------------------------------------------------------------
// Column sizing

struct TSizingRecord {
    std::vector<std::pair<int, int>> Changed; // (column, width)
    std::vector<int> Reset;
    std::vector<std::string> Mouse; // other mouse events: none may come from the edge
};

class ColumnSizing : public StringGridTest {
protected:
    void SetUp() override
    {
        StringGridTest::SetUp();
        Grid.SetOptions(Grid.Options() | goColSizing);
        Grid.OnColWidthChanged = [this](QObject*, int C, int W) { Seen.Changed.push_back({C, W}); };
        Grid.OnColWidthReset = [this](QObject*, int C) { Seen.Reset.push_back(C); };
        Grid.OnMouseDown = [this](QObject*, TMouseButton, TShiftState, int, int) { Seen.Mouse.push_back("down"); };
        Grid.OnMouseUp = [this](QObject*, TMouseButton, TShiftState, int, int) { Seen.Mouse.push_back("up"); };
        Grid.OnClick = [this](QObject*) { Seen.Mouse.push_back("click"); };
        Grid.OnDblClick = [this](QObject*) { Seen.Mouse.push_back("double"); };
    }

    // The point on column C's right grid line in row Row, shifted by DX.
    QPoint Edge(int C, int Row = 0, int DX = 0) const
    {
        const TRect R = Grid.CellRect(C, Row);
        return QPoint(R.Right + DX, R.Top + 4);
    }

    void Drag(QPoint From, QPoint To)
    {
        QTest::mousePress(Grid.viewport(), Qt::LeftButton, Qt::NoModifier, From);
        QTest::mouseMove(Grid.viewport(), (From + To) / 2);
        QTest::mouseMove(Grid.viewport(), To);
        QTest::mouseRelease(Grid.viewport(), Qt::LeftButton, Qt::NoModifier, To);
    }

    TSizingRecord Seen;
};

TEST_F(ColumnSizing, DraggingATitleEdgeSizesTheColumnAndRaisesOneEvent)
{
    const int Start = Grid.ColWidths(2);
    const int NextLeft = Grid.CellRect(3, 0).Left;
    // Taken a pixel off the line, the edge follows the pointer by the same distance.
    Drag(Edge(2, 0, 2), Edge(2, 0, 32));
    EXPECT_EQ(Grid.ColWidths(2), Start + 30);
    EXPECT_EQ(Grid.CellRect(3, 0).Left, NextLeft + 30);
    EXPECT_EQ(Seen.Changed, (std::vector<std::pair<int, int>>{{2, Start + 30}}));
    // Neither a click nor a title's mouse events: the wrapper would sort on them.
    EXPECT_TRUE(Seen.Mouse.empty());
    EXPECT_EQ(Grid.Col(), 1);
    EXPECT_EQ(Grid.Row(), 1);
    EXPECT_TRUE(Calls.empty());

    // Dragged far past its left edge, a column keeps the minimum width.
    Drag(Edge(2), Edge(1, 0, -20));
    EXPECT_EQ(Grid.ColWidths(2), TStringGrid::MinDraggedColWidth);
    ASSERT_EQ(Seen.Changed.size(), 2u);
    EXPECT_EQ(Seen.Changed.back(), std::make_pair(2, TStringGrid::MinDraggedColWidth));

    // A press and release on the edge that moves nothing changes nothing.
    QTest::mouseClick(Grid.viewport(), Qt::LeftButton, Qt::NoModifier, Edge(3));
    EXPECT_EQ(Seen.Changed.size(), 2u);
    EXPECT_TRUE(Seen.Mouse.empty());
}

TEST_F(ColumnSizing, OnlyTitleEdgesOfAGridThatAllowsItCanBeDragged)
{
    const int Start = Grid.ColWidths(2);
    // The same line in a data row: an ordinary drag that selects cells.
    Drag(Edge(2, 3), Edge(2, 3, 30));
    EXPECT_EQ(Grid.ColWidths(2), Start);
    EXPECT_EQ(Grid.Row(), 3);
    // In the middle of a title: an ordinary click.
    Seen.Mouse.clear();
    QTest::mouseClick(Grid.viewport(), Qt::LeftButton, Qt::NoModifier, Edge(2, 0, -Start / 2));
    EXPECT_EQ(Seen.Mouse, (std::vector<std::string>{"down", "click", "up"}));

    Grid.SetOptions(Grid.Options() & ~goColSizing);
    Seen.Mouse.clear();
    Drag(Edge(2), Edge(2, 0, 30));
    EXPECT_EQ(Grid.ColWidths(2), Start);
    EXPECT_EQ(Seen.Mouse, (std::vector<std::string>{"down", "click", "up"}));
    EXPECT_TRUE(Seen.Changed.empty());
}

TEST_F(ColumnSizing, TheCursorShowsWhereAnEdgeCanBeTaken)
{
    const struct {
        QPoint At;
        bool Split;
    } Cases[] = {{Edge(2), true},          {Edge(2, 0, -3), true}, {Edge(2, 0, 3), true},
                 {Edge(2, 0, -12), false}, {Edge(2, 4), false},    {Edge(0), true}};
    for (const auto& Case : Cases) {
        QTest::mouseMove(Grid.viewport(), Case.At);
        EXPECT_EQ(Grid.viewport()->cursor().shape() == Qt::SplitHCursor, Case.Split)
            << Case.At.x() << "," << Case.At.y();
    }
    Grid.SetOptions(Grid.Options() & ~goColSizing);
    QTest::mouseMove(Grid.viewport(), Edge(1, 0, 1));
    QTest::mouseMove(Grid.viewport(), Edge(2));
    EXPECT_NE(Grid.viewport()->cursor().shape(), Qt::SplitHCursor);
}

TEST_F(ColumnSizing, DoubleClickOnAnEdgeAsksForTheNaturalWidth)
{
    Grid.OnColWidthReset = [this](QObject*, int C) {
        Seen.Reset.push_back(C);
        Grid.SetColWidths(C, 120);
    };
    QTest::mouseDClick(Grid.viewport(), Qt::LeftButton, Qt::NoModifier, Edge(3));
    EXPECT_EQ(Seen.Reset, std::vector<int>{3});
    EXPECT_EQ(Grid.ColWidths(3), 120);
    // The handler set the width; the double-click itself is no drag, no click.
    EXPECT_TRUE(Seen.Changed.empty());
    EXPECT_TRUE(Seen.Mouse.empty());
}

} // namespace

// A table grown past the size that gets mappings of its own keeps every cell through each
// move between the heap and a mapping, and a mapped block starts on a 2 MB boundary (what
// the system needs to back it with huge pages).
TEST(TableStorageTest, TablesKeepTheirCellsAcrossTheLargeTableSize)
{
    TTableVector<std::string> Table;
    const auto Check = [&Table](std::size_t Count) {
        for (std::size_t I = 0; I < Count; ++I)
            if (Table[I] != "cell " + std::to_string(I))
                return false;
        return true;
    };
    const std::size_t Large = TableStorage::cLargeTableBytes / sizeof(std::string) * 3;
    for (std::size_t I = 0; I < Large; ++I)
        Table.push_back("cell " + std::to_string(I));
    EXPECT_TRUE(Check(Large));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(Table.data()) % (2 * 1024 * 1024), 0u);
    Table.resize(10);
    Table.shrink_to_fit();
    EXPECT_TRUE(Check(10));
    Table.resize(Large, "x");
    EXPECT_EQ(Table.back(), "x");
    EXPECT_TRUE(Check(10));
}

} // namespace test_stringgrid
