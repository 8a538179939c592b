/*
 * Wraps a string grid and adds what it lacks: per-cell colours, fonts, hints, read-only flags and
 * colour rules, held in [column][row] tables beside the grid, which keeps the texts. The
 * constructor puts its own handlers on the grid's events; they update this state and pass the
 * event on to the former handlers. Changing a count must be followed by AdjustArrays so that the
 * tables match the grid. Colours and content widths are caches: writes only mark them stale, and
 * colours are worked out again when a cell is read.
 */
#include "grid/LMyStringGrid_Unit.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "base/ltrace_unit.h"
#include "text/LString_Manager_unit.h"

namespace {

// One shared empty list, so that GetColorConstraints can return a reference even for a cell that
// has no rules or lies outside the tables.
const TColorConstraintList NoConstraints;

// Key codes that start editing the current cell: space, digits, letters and the keypad's
// digits and signs. The function keys that share the keypad's numeric range are left out,
// so that F1..F11 never wipe a cell.
bool StartsEditing(TKeyCode Key)
{
    return Key == VK_SPACE || (Key >= '0' && Key <= '9') || (Key >= 'A' && Key <= 'Z') ||
           (Key >= VK_NUMPAD0 + 1 && Key <= VK_DIVIDE);
}

// Resizes a [column][row] table to Cols x Rows. New columns take Default; rows added to a
// column copy the column's first data row when that row existed before, Default otherwise.
template <class T>
void ResizeTable(std::vector<TTableVector<T>>& Table, size_t Cols, size_t Rows, size_t FirstDataRow, const T& Default)
{
    // Taken before the resize, since afterwards a new, empty column could not be told from an old
    // one that had no rows.
    const size_t OldCols = Table.size();
    Table.resize(Cols);
    for (size_t C = 0; C < Cols; ++C) {
        TTableVector<T>& Column = Table[C];
        if (C >= OldCols) {
            Column.assign(Rows, Default);
            continue;
        }
        const size_t OldRows = Column.size();
        // Shrinking only cuts the tail, so no model row is needed.
        if (Rows <= OldRows) {
            Column.resize(Rows);
            continue;
        }
        // With FirstDataRow 1, growing a column from 5 to 8 rows gives rows 5 to 7 the value of
        // row 1. A column that had only its title row (OldRows 1) has no data row to copy and
        // takes Default.
        const T Model = FirstDataRow < OldRows ? T(Column[FirstDataRow]) : Default;
        Column.resize(Rows, Model);
    }
}

} // namespace

// ---------------------------------------------------------------------------------------
// Construction

TMyStringGrid::TMyStringGrid(TStringGrid* Grid, TCellChangedEvent OnCellChanged)
    : fGrid(Grid), OnCellChanged(std::move(OnCellChanged)), fDefaultFont(&Grid->Font()),
      fSavedOnClick(fGrid, &TStringGrid::OnClick, [this](QObject* S) { GridClick(S); }),
      fSavedOnDblClick(fGrid, &TStringGrid::OnDblClick, [this](QObject* S) { GridDblClick(S); }),
      fSavedOnDrawCell(
          fGrid, &TStringGrid::OnDrawCell,
          [this](QObject* S, int C, int R, const TRect& Rect, TGridDrawState St) { GridDrawCell(S, C, R, Rect, St); }),
      fSavedOnEnter(fGrid, &TStringGrid::OnEnter, [this](QObject* S) { GridEnter(S); }),
      fSavedOnExit(fGrid, &TStringGrid::OnExit, [this](QObject* S) { GridExit(S); }),
      fSavedOnGetEditText(fGrid, &TStringGrid::OnGetEditText,
                          [this](QObject* S, int C, int R, std::string& V) { GridGetEditText(S, C, R, V); }),
      fSavedOnKeyDown(fGrid, &TStringGrid::OnKeyDown,
                      [this](QObject* S, TKeyCode& K, TShiftState Sh) { GridKeyDown(S, K, Sh); }),
      fSavedOnKeyPress(fGrid, &TStringGrid::OnKeyPress, [this](QObject* S, std::string& K) { GridKeyPress(S, K); }),
      fSavedOnKeyUp(fGrid, &TStringGrid::OnKeyUp,
                    [this](QObject* S, TKeyCode& K, TShiftState Sh) { GridKeyUp(S, K, Sh); }),
      fSavedOnMouseDown(
          fGrid, &TStringGrid::OnMouseDown,
          [this](QObject* S, TMouseButton B, TShiftState Sh, int X, int Y) { GridMouseDown(S, B, Sh, X, Y); }),
      fSavedOnMouseMove(fGrid, &TStringGrid::OnMouseMove,
                        [this](QObject* S, TShiftState Sh, int X, int Y) { GridMouseMove(S, Sh, X, Y); }),
      fSavedOnMouseUp(
          fGrid, &TStringGrid::OnMouseUp,
          [this](QObject* S, TMouseButton B, TShiftState Sh, int X, int Y) { GridMouseUp(S, B, Sh, X, Y); }),
      fSavedOnMouseWheelDown(
          fGrid, &TStringGrid::OnMouseWheelDown,
          [this](QObject* S, TShiftState Sh, TPoint P, bool& H) { GridMouseWheelDown(S, Sh, P, H); }),
      fSavedOnMouseWheelUp(fGrid, &TStringGrid::OnMouseWheelUp,
                           [this](QObject* S, TShiftState Sh, TPoint P, bool& H) { GridMouseWheelUp(S, Sh, P, H); }),
      fSavedOnSelectCell(fGrid, &TStringGrid::OnSelectCell,
                         [this](QObject* S, int C, int R, bool& Can) { GridSelectCell(S, C, R, Can); }),
      fSavedOnSetEditText(fGrid, &TStringGrid::OnSetEditText,
                          [this](QObject* S, int C, int R, const std::string& V) { GridSetEditText(S, C, R, V); }),
      fSavedOnColWidthChanged(fGrid, &TStringGrid::OnColWidthChanged,
                              [this](QObject* S, int C, int W) { GridColWidthChanged(S, C, W); }),
      fSavedOnColWidthReset(fGrid, &TStringGrid::OnColWidthReset,
                            [this](QObject* S, int C) { GridColWidthReset(S, C); })
{
    InitColors();
    ClearColorConstraints();
    // The grid may already have rows and columns, so the tables are sized from its present counts
    // before any event needs them.
    AdjustArrays();
}

// The hooks give the grid its former handlers back, if it is still there.
TMyStringGrid::~TMyStringGrid() = default;

// ---------------------------------------------------------------------------------------
// Layout

TCanvas& TMyStringGrid::GetCanvas() const { return fGrid->Canvas(); }
int TMyStringGrid::GetLeft() const { return fGrid->x(); }
int TMyStringGrid::GetTop() const { return fGrid->y(); }
int TMyStringGrid::GetWidth() const { return fGrid->width(); }
void TMyStringGrid::SetLeft(int Left) { fGrid->move(Left, fGrid->y()); }
void TMyStringGrid::SetTop(int Top) { fGrid->move(fGrid->x(), Top); }

// The column widths are fitted again after the resize, because they are worked out for the grid's
// size. SetHeight does the same.
void TMyStringGrid::SetWidth(int Width)
{
    fGrid->resize(Width, fGrid->height());
    AdjustColWidths();
}

void TMyStringGrid::SetHeight(int Height)
{
    fGrid->resize(fGrid->width(), Height);
    AdjustColWidths();
}

// Brings everything up to date, even if the counts were changed on the grid itself rather than
// through SetColCount or SetRowCount.
void TMyStringGrid::Refresh()
{
    // Only the first column's length is compared, because AdjustArrays gives all columns the same
    // number of rows. Negative column counts are taken as 0 before the unsigned comparison.
    const bool TablesFit = fColorsGen.size() == static_cast<size_t>(std::max(0, GetColCount())) &&
                           (fColorsGen.empty() || fColorsGen[0].size() == static_cast<size_t>(GetRowCount()));
    if (!TablesFit) {
        // AdjustArrays already marks the colours stale and fits the widths, so the other branch
        // does those two steps only when the tables keep their size.
        AdjustArrays();
    } else {
        AdjustColWidths();
        ColorsChanged();
    }
    fGrid->Repaint();
}

// For bulk writes that go straight to the grid: one call marks every column's width and every
// cell's colours stale, where CellChanged would do it cell by cell.
void TMyStringGrid::ContentsChanged()
{
    std::fill(fContentWidths.begin(), fContentWidths.end(), kStaleWidth);
    ColorsChanged();
}

// ---------------------------------------------------------------------------------------
// Counts and selection

int TMyStringGrid::GetColCount() const { return fGrid->ColCount(); }
int TMyStringGrid::GetRowCount() const { return fGrid->RowCount(); }
int TMyStringGrid::GetFixedCols() const { return fGrid->FixedCols(); }
int TMyStringGrid::GetFixedRows() const { return fGrid->FixedRows(); }
int TMyStringGrid::GetCol() const { return fGrid->Col(); }
int TMyStringGrid::GetRow() const { return fGrid->Row(); }
int TMyStringGrid::GetTopRow() const { return fGrid->TopRow(); }

void TMyStringGrid::SetTopRow(int Row)
{
    // A fixed row cannot be the top scrolling row. A value out of range is ignored without a
    // message.
    if (Row >= GetFixedRows() && Row <= GetRowCount() - 1)
        fGrid->SetTopRow(Row);
}

void TMyStringGrid::SetColCount(int Count)
{
    if (Count == GetColCount())
        return;
    // While the count changes, the tables still have their old size, so GridSelectCell is muted:
    // it returns at once, without passing the event to the former handler. It is turned on again
    // before AdjustArrays resizes the tables.
    fSelectActive = false;
    fGrid->SetColCount(Count);
    fSelectActive = true;
    AdjustArrays();
}

void TMyStringGrid::SetRowCount(int Count)
{
    // At least one data row must remain: with one fixed row, the smallest count accepted is 2.
    if (Count <= GetFixedRows()) {
        Messenger.Error("TMyStringGrid.SetRowCount : impossible de supprimer la premiere ligne");
        return;
    }
    if (Count == GetRowCount())
        return;
    fSelectActive = false;
    fGrid->SetRowCount(Count);
    fSelectActive = true;
    AdjustArrays();
}

void TMyStringGrid::SetRow(int Row)
{
    if (Row < 0 || Row >= GetRowCount()) {
        Messenger.Warning("TMyStringGrid.SetRow : Bad new Row : ", Row);
        // A bad row is brought to the nearest valid one rather than refused: in a grid of 10 rows,
        // 12 becomes 9 and -3 becomes 0.
        Row = std::clamp(Row, 0, std::max(0, GetRowCount() - 1));
    }
    const int OldRow = GetRow();
    // Read before the move, so this is the text of the cell being left. If the move raises the
    // select event, GridSelectCell then finds the text unchanged and sends no notification: a move
    // made by code does not count as an edit.
    if (fRememberText)
        fCellTextOnEnter = GetCell(GetCol(), GetRow());
    fGrid->SetRow(Row);
    if (Row != OldRow)
        fGrid->SetEditorMode(false);
}

// Removes a data row from the grid and from every per-cell table. Fixed rows are refused, so the
// titles cannot be deleted this way.
void TMyStringGrid::DeleteLine(int Row)
{
    if (Row < GetFixedRows() || Row > GetRowCount() - 1) {
        Messenger.Error("TMyStringGrid.DeleteLine: bad Row Position ", Row);
        return;
    }
    fGrid->DeleteRow(Row);
    // Every column, the fixed ones too, loses the entry, so that the tables keep the
    // grid's row count and later rows still copy the first data row's attributes.
    auto DropRow = [Row](auto& Table) {
        for (auto& Column : Table)
            if (Row < static_cast<int>(Column.size()))
                Column.erase(Column.begin() + Row);
    };
    DropRow(fGridBackColor);
    DropRow(fGridFont);
    DropRow(fGridReadOnly);
    DropRow(fGridColorConstraints);
    DropRow(fGridHint);
    DropRow(fColorsGen);
    // The rows below moved up: their numbers change, and so may what the colour rules give.
    std::fill(fContentWidths.begin(), fContentWidths.end(), kStaleWidth);
    ColorsChanged();
    // Going through SetRow brings the current row back in range if the deleted row was the last
    // one, and refreshes the remembered text, since another line may now be at that position.
    SetRow(GetRow());
}

// Empties the data cells but keeps the rows, the titles and the fixed columns. It writes straight
// to the grid, so read-only cells are emptied too.
void TMyStringGrid::Clear()
{
    for (int C = GetFixedCols(); C < GetColCount(); ++C)
        for (int R = GetFixedRows(); R < GetRowCount(); ++R) {
            fGrid->SetCells(C, R, std::string());
            CellChanged(C, R);
        }
}

// ---------------------------------------------------------------------------------------
// Per-cell tables

void TMyStringGrid::AdjustArrays()
{
    // With fArraysActive off, the tables keep their size whatever the grid does.
    if (!fArraysActive)
        return;
    // Negative counts are raised to 0 first; cast directly to size_t they would ask for an
    // enormous table.
    const size_t Cols = static_cast<size_t>(std::max(0, GetColCount()));
    const size_t Rows = static_cast<size_t>(std::max(0, GetRowCount()));
    const size_t FirstDataRow = static_cast<size_t>(std::max(0, GetFixedRows()));
    // Decides the read-only flag of cells that have no row to copy: they are writable only if the
    // grid allows editing at this moment.
    const bool Editable = (fGrid->Options() & goEditing) != 0;

    ResizeTable(fGridBackColor, Cols, Rows, FirstDataRow, DefaultBackColor);
    // Fonts are not inherited: every new cell starts from the grid's font.
    const TCellFont NewFont = DefaultCellFont();
    fGridFont.resize(Cols);
    for (TTableVector<TCellFont>& Column : fGridFont)
        Column.resize(Rows, NewFont);
    // std::vector<bool> hands out proxies, so the read-only table has its own pass.
    {
        const size_t OldCols = fGridReadOnly.size();
        fGridReadOnly.resize(Cols);
        for (size_t C = 0; C < Cols; ++C) {
            std::vector<bool>& Column = fGridReadOnly[C];
            if (C >= OldCols) {
                Column.assign(Rows, !Editable);
                continue;
            }
            const size_t OldRows = Column.size();
            // Same rule as ResizeTable: added rows copy the first data row, so a column made
            // read-only stays so as lines are added.
            const bool Model = FirstDataRow < OldRows ? static_cast<bool>(Column[FirstDataRow]) : !Editable;
            Column.resize(Rows, Model);
        }
    }
    ResizeTable(fGridColorConstraints, Cols, Rows, FirstDataRow, TSharedConstraints());
    ResizeTable(fGridHint, Cols, Rows, FirstDataRow, fDefaultHint);
    // New cells get generation 0, which is never current, so their colours are worked out at the
    // first read.
    fColorsGen.resize(Cols);
    for (TTableVector<uint32_t>& Column : fColorsGen)
        Column.resize(Rows, 0);

    fColNames.resize(Cols);
    fUserColWidths.resize(Cols, 0);
    // All measured widths are dropped, not just those of new columns, because the number of rows
    // may have changed too.
    fContentWidths.assign(Cols, kStaleWidth);
    ColorsChanged();
    // LoadLinesFromString turns fWidthsActive off, so that the columns are not measured here
    // before their new texts are written.
    if (fWidthsActive)
        AdjustColWidths();
}

// With a fixed column, column 0 shows line numbers: GetCell returns "3" for row 3 whatever the
// grid stores there. Row 0 is excluded, so the corner keeps its own text.
bool TMyStringGrid::IsRowNumber(int Col, int Row) const { return Col == 0 && Row >= 1 && GetFixedCols() > 0; }

// Must follow any single write to the grid. The cell's colours become stale, and so does the whole
// column's width, since the changed text may have been its widest. A negative index turns into a
// huge unsigned one and fails the size tests.
void TMyStringGrid::CellChanged(int Col, int Row)
{
    const size_t C = static_cast<size_t>(Col);
    const size_t R = static_cast<size_t>(Row);
    if (C < fColorsGen.size() && R < fColorsGen[C].size())
        fColorsGen[C][R] = 0;
    if (C < fContentWidths.size())
        fContentWidths[C] = kStaleWidth;
}

// Makes all colours stale without visiting the cells. A cell is current only if its stored number
// equals fColorsGeneration: cells stamped 7 all become stale when the counter moves to 8.
void TMyStringGrid::ColorsChanged()
{
    // Zero means stale: the generation skips it when it wraps.
    if (++fColorsGeneration == 0)
        fColorsGeneration = 1;
    // A generation seen before the wrap must not read as current.
    if (fColorsGeneration == 1)
        for (TTableVector<uint32_t>& Column : fColorsGen)
            std::fill(Column.begin(), Column.end(), 0);
}

// Stamps the cell with the current generation, so that EnsureColors leaves it alone until
// CellChanged or ColorsChanged makes it stale again.
void TMyStringGrid::MarkColorsFresh(int Col, int Row)
{
    const size_t C = static_cast<size_t>(Col);
    const size_t R = static_cast<size_t>(Row);
    if (Col >= 0 && Row >= 0 && C < fColorsGen.size() && R < fColorsGen[C].size())
        fColorsGen[C][R] = fColorsGeneration;
}

// Works out a cell's colours only if they are stale. The grid's bounds are tested as well as the
// tables', because the tables can be larger than the grid until AdjustArrays has run.
void TMyStringGrid::EnsureColors(int Col, int Row) const
{
    const size_t C = static_cast<size_t>(Col);
    const size_t R = static_cast<size_t>(Row);
    if (Col < 0 || Row < 0 || C >= fColorsGen.size() || R >= fColorsGen[C].size() ||
        fColorsGen[C][R] == fColorsGeneration || !fColorsActive || !InGrid(Col, Row))
        return;
    // The colours are a cache of the rules' verdict: working them out on a read changes
    // nothing the caller can see but when it happens.
    auto* Self = const_cast<TMyStringGrid*>(this);
    // The cell goes back to its initial colours before the rules run, so that a rule that no
    // longer applies leaves nothing behind.
    Self->InitColors(Col, Row);
    Self->ExecuteColorconstraints(Col, Row);
}

// Read from the grid's font at each call, so a later change of that font reaches new cells, while
// existing cells keep the font stored for them.
TCellFont TMyStringGrid::DefaultCellFont() const
{
    return TCellFont{fDefaultFont->Color, fDefaultFont->Size, fDefaultFont->Style};
}

bool TMyStringGrid::InGrid(int Col, int Row) const
{
    return Col >= 0 && Col < GetColCount() && Row >= 0 && Row < GetRowCount();
}

// Refreshes stale colours before reading them. Bounds are checked against the table, not the
// grid's counts, because the two can differ until AdjustArrays has run.
TColor TMyStringGrid::GetBackColor(int Col, int Row) const
{
    EnsureColors(Col, Row);
    if (Col < 0 || Row < 0 || static_cast<size_t>(Col) >= fGridBackColor.size() ||
        static_cast<size_t>(Row) >= fGridBackColor[static_cast<size_t>(Col)].size())
        return DefaultBackColor;
    return fGridBackColor[static_cast<size_t>(Col)][static_cast<size_t>(Row)];
}

std::string TMyStringGrid::GetHint(int Col, int Row) const
{
    // The colour rules can also set the hint, so they must be up to date before it is read.
    EnsureColors(Col, Row);
    if (Col < 0 || Row < 0 || static_cast<size_t>(Col) >= fGridHint.size() ||
        static_cast<size_t>(Row) >= fGridHint[static_cast<size_t>(Col)].size())
        return fDefaultHint;
    return fGridHint[static_cast<size_t>(Col)][static_cast<size_t>(Row)];
}

bool TMyStringGrid::GetReadOnly(int Col, int Row) const
{
    // A cell outside the table follows the grid's own editing option.
    if (Col < 0 || Row < 0 || static_cast<size_t>(Col) >= fGridReadOnly.size() ||
        static_cast<size_t>(Row) >= fGridReadOnly[static_cast<size_t>(Col)].size())
        return (fGrid->Options() & goEditing) == 0;
    return fGridReadOnly[static_cast<size_t>(Col)][static_cast<size_t>(Row)];
}

void TMyStringGrid::SetReadOnly(int Col, int Row, bool ReadOnly)
{
    if (Col < 0 || Row < 0 || static_cast<size_t>(Col) >= fGridReadOnly.size() ||
        static_cast<size_t>(Row) >= fGridReadOnly[static_cast<size_t>(Col)].size())
        return;
    fGridReadOnly[static_cast<size_t>(Col)][static_cast<size_t>(Row)] = ReadOnly;
}

TCellFont TMyStringGrid::GetCellFont(int Col, int Row) const
{
    if (Col < 0 || Row < 0 || static_cast<size_t>(Col) >= fGridFont.size() ||
        static_cast<size_t>(Row) >= fGridFont[static_cast<size_t>(Col)].size())
        return DefaultCellFont();
    return fGridFont[static_cast<size_t>(Col)][static_cast<size_t>(Row)];
}

void TMyStringGrid::SetCellFont(int Col, int Row, const TCellFont& Font)
{
    if (Col < 0 || Row < 0 || static_cast<size_t>(Col) >= fGridFont.size() ||
        static_cast<size_t>(Row) >= fGridFont[static_cast<size_t>(Col)].size())
        return;
    fGridFont[static_cast<size_t>(Col)][static_cast<size_t>(Row)] = Font;
    // A new font changes the width of the text, so the column must be measured again.
    if (static_cast<size_t>(Col) < fContentWidths.size())
        fContentWidths[static_cast<size_t>(Col)] = kStaleWidth;
    fGrid->Invalidate();
}

// Never fails: a cell outside the table or without a list gives the shared empty list. The
// reference points into the stored list, so it must not be kept across a change to the cell's
// rules.
const TColorConstraintList& TMyStringGrid::GetColorConstraints(int Col, int Row) const
{
    if (Col < 0 || Row < 0 || static_cast<size_t>(Col) >= fGridColorConstraints.size() ||
        static_cast<size_t>(Row) >= fGridColorConstraints[static_cast<size_t>(Col)].size())
        return NoConstraints;
    const TSharedConstraints& List = fGridColorConstraints[static_cast<size_t>(Col)][static_cast<size_t>(Row)];
    return List ? *List : NoConstraints;
}

// ---------------------------------------------------------------------------------------
// Cells

std::string TMyStringGrid::GetCell(int Col, int Row) const
{
    if (!InGrid(Col, Row)) {
        Messenger.Warning("TMyStringGrid.GetCell: bad col row : ", Col, Row);
        return std::string();
    }
    if (IsRowNumber(Col, Row))
        return std::to_string(Row);
    return fGrid->Cells(Col, Row);
}

// The write that respects read-only cells. ForceCell ignores the flag and serves for titles and
// loaded lines.
void TMyStringGrid::SetCell(int Col, int Row, const std::string& Text)
{
    if (!InGrid(Col, Row)) {
        Messenger.Error("TMyStringGrid.SetCell:bad col row : ", Col, Row);
        return;
    }
    if (GetReadOnly(Col, Row)) {
        Messenger.Warning("TMyStringGrid.SetCell:Trying to write in a read-only cell " + std::to_string(Col) + " " +
                          std::to_string(Row));
        return;
    }
    fGrid->SetCells(Col, Row, Text);
    CellChanged(Col, Row);
}

// Tests both coordinates without stopping at the first bad one, so that each gets its own message.
bool TMyStringGrid::CheckColRow(int Col, int Row) const
{
    bool Result = true;
    if (Col < 0 || Col > GetColCount() - 1) {
        Messenger.Error("le numero de colonne", Col, "doit etre compris entre 0 et", GetColCount() - 1);
        Result = false;
    }
    if (Row < 0 || Row > GetRowCount() - 1) {
        Messenger.Error("le numero de ligne", Row, "doit etre compris entre 0 et", GetRowCount() - 1);
        Result = false;
    }
    return Result;
}

// Writes whatever the read-only flag says, then marks the cell's colours and the column's width
// stale.
void TMyStringGrid::ForceCell(int Col, int Row, const std::string& Text)
{
    if (!CheckColRow(Col, Row)) {
        InitColors(Col, Row);
        ExecuteColorconstraints(Col, Row);
        return;
    }
    fGrid->SetCells(Col, Row, Text);
    CellChanged(Col, Row);
}

void TMyStringGrid::setTitles(const std::string& Titles)
{
    const int N = StringManager.CountFields(Titles, ';');
    // There must be exactly one title per column that is not fixed: with 5 columns, 1 of them
    // fixed, "a;b;c;d" is accepted and "a;b;c" is refused, leaving the titles as they were.
    if (GetFixedCols() + N != static_cast<int>(fColNames.size())) {
        Messenger.Error("TMyStringGrid.setTitles : donnees de titre pas a la bonne taille");
        return;
    }
    // Fields are numbered from 1 and columns from 0, so field 1 goes to column GetFixedCols().
    for (int I = 1; I <= N; ++I)
        SetColName(GetFixedCols() + I - 1, StringManager.GetField(Titles, I, ';'));
}

// The name is kept twice: in fColNames, which the searches by name use, and in row 0, which is
// displayed. Writing row 0 by another route changes the display but not the searches.
void TMyStringGrid::SetColName(int Col, const std::string& Name)
{
    if (Col < 0 || Col > GetColCount() - 1 || static_cast<size_t>(Col) >= fColNames.size()) {
        Messenger.Error("TMyStringGrid.SetColName: trying to access a bad col");
        return;
    }
    fColNames[static_cast<size_t>(Col)] = Name;
    ForceCell(Col, 0, Name);
}

// Exact, case-sensitive search that returns the first match, or -1 without a message. An empty
// name finds the first unnamed column.
int TMyStringGrid::FindColIndex(const std::string& Name) const
{
    for (size_t C = 0; C < fColNames.size(); ++C)
        if (fColNames[C] == Name)
            return static_cast<int>(C);
    return -1;
}

int TMyStringGrid::GetColIndex(const std::string& Name) const
{
    const int Col = FindColIndex(Name);
    if (Col < 0)
        Messenger.Error("TMyStringGrid.GetColIndex : colonne n'existe pas : " + Name);
    return Col;
}

std::string TMyStringGrid::GetCellByColName(const std::string& ColName, int Row) const
{
    // An unknown name gives column -1, which GetCell refuses in turn: the result is an empty
    // string and two messages.
    return GetCell(GetColIndex(ColName), Row);
}

std::string TMyStringGrid::GetCurrentRowCell(const std::string& ColName) const
{
    return GetCell(GetColIndex(ColName), GetRow());
}

// Finds the first cell whose text equals Value exactly, among the data rows. With a column name
// only that column is searched; without one, columns are searched from left to right, each from
// top to bottom. Col and Row are both -1 when nothing matches.
void TMyStringGrid::FindCell(const std::string& Value, const std::string& ColName, int& Col, int& Row) const
{
    Col = -1;
    Row = -1;
    if (!ColName.empty()) {
        const int C = GetColIndex(ColName);
        // An unknown column has been reported; reading it row by row would only repeat
        // the report for every row.
        if (C < 0)
            return;
        for (int R = GetFixedRows(); R < GetRowCount(); ++R)
            if (fGrid->Cells(C, R) == Value) {
                Col = C;
                Row = R;
                return;
            }
        return;
    }
    for (int C = GetFixedCols(); C < GetColCount(); ++C)
        for (int R = GetFixedRows(); R < GetRowCount(); ++R)
            if (fGrid->Cells(C, R) == Value) {
                Col = C;
                Row = R;
                return;
            }
}

void TMyStringGrid::LoadLinesFromString(const std::string& Text, char Separator, const TLineLoadedEvent& OnLineLoaded)
{
    // The fields are counted first, then written straight into their cells: a table of a
    // hundred thousand rows never has a second list of every field beside the grid.
    const int N = GetColCount() - GetFixedCols();
    // Fields are one more than separators: "a;b;c;d" has 3 separators and 4 fields, which fill 2
    // lines of 2 columns. A trailing separator therefore counts as one more, empty field.
    const size_t Fields = Text.empty() ? 0 : static_cast<size_t>(std::count(Text.begin(), Text.end(), Separator)) + 1;
    const int Count = static_cast<int>(Fields);
    // The fields must fill whole lines. Empty text leaves one blank data row; a count such as 5
    // fields for 2 columns empties the cells, keeps the row count and reports an error.
    if (Count == 0 || N <= 0 || Count % N != 0) {
        Clear();
        if (Count == 0)
            SetRowCount(GetFixedRows() + 1);
        else
            Messenger.Error("TMyStringGrid.LoadLinesFromString: ", Count, " doit etre multiple de ", N);
        AdjustColWidths();
        return;
    }
    const int Lines = Count / N;
    // Sized once, measured once the texts are in: every data cell is written below.
    fWidthsActive = false;
    SetRowCount(GetFixedRows() + Lines);
    fWidthsActive = true;
    std::string_view Rest(Text);
    for (int L = 0; L < Lines; ++L) {
        const int Row = GetFixedRows() + L;
        for (int C = GetFixedCols(); C < GetColCount(); ++C) {
            const size_t End = Rest.find(Separator);
            // Written straight to the grid, past the read-only flags and without CellChanged; the
            // single ContentsChanged after the loop replaces those calls. For the last field End
            // is npos, and substr then takes all that remains.
            fGrid->SetCells(C, Row, std::string(Rest.substr(0, End)));
            Rest.remove_prefix(End == std::string_view::npos ? Rest.size() : End + 1);
        }
        if (OnLineLoaded)
            OnLineLoaded();
    }
    ContentsChanged();
    // Must come after ContentsChanged, which marks the old measures stale.
    AdjustColWidths();
    // New rows take the order the user chose.
    if (fSorted && fLastSortCol >= GetFixedCols() && fLastSortCol < GetColCount())
        TrierColonne(fLastSortCol);
}

// Fills the data cells of one row. A wrong number of fields only brings a warning: missing fields
// empty their cells and surplus ones are dropped. ForceCell is used, so read-only cells are filled
// too.
void TMyStringGrid::LoadLineFromStringList(const std::string& Text, char Separator, int Row)
{
    std::vector<std::string> Fields;
    StringManager.FieldsToStringList(Text, Separator, &Fields);
    const int N = GetColCount() - GetFixedCols();
    const int Count = static_cast<int>(Fields.size());
    if (Count == 0 || N <= 0 || Count % N != 0)
        Messenger.Warning("TMyStringGrid.LoadLineFromStringList: ", Count, " doit etre multiple de ", N);
    for (int C = GetFixedCols(); C < GetColCount(); ++C) {
        const size_t Index = static_cast<size_t>(C - GetFixedCols());
        ForceCell(C, Row, Index < Fields.size() ? Fields[Index] : std::string());
    }
}

// ---------------------------------------------------------------------------------------
// Selection tracking

void TMyStringGrid::NotifyCellChanged(int Col, int Row, const std::string& OldText)
{
    if (!fNotifyCellChanges)
        return;
    if (OnCellChanged)
        OnCellChanged(Col, Row, OldText);
    // The colours are worked out after the event, so that they take in anything its handler
    // changed.
    InitColors(Col, Row);
    ExecuteColorconstraints(Col, Row);
}

// Runs before the selection moves: GetCol and GetRow still give the cell being left, while Col and
// Row are the one being entered. An edit is detected here, by comparing the text of the cell being
// left with the text it had on entry.
void TMyStringGrid::GridSelectCell(QObject* Sender, int Col, int Row, bool& CanSelect)
{
    if (!fSelectActive)
        return;
    // When whole rows are selected, moving along a row is not a change of cell, so the column is
    // taken as the first data column. The former handler receives this column as well.
    if (fGrid->Options() & goRowSelect)
        Col = GetFixedCols();
    if (Col != GetCol() || Row != GetRow()) {
        InitColors(Col, Row);
        ExecuteColorconstraints(Col, Row);
        const int CurCol = GetCol();
        const int CurRow = GetRow();
        // Must be done before fCellTextOnEnter takes the new cell's text below, or the old text
        // needed for the comparison and the event would be lost.
        if (GetCell(CurCol, CurRow) != fCellTextOnEnter)
            NotifyCellChanged(CurCol, CurRow, fCellTextOnEnter);
        fGrid->SetEditorMode(false);
        // The grid has one editing option for all its cells, so it is switched at each move to
        // suit the cell being entered. GridKeyDown relies on it to know whether typing may start
        // an edit.
        if (GetReadOnly(Col, Row))
            fGrid->SetOptions(fGrid->Options() & ~goEditing);
        else {
            fGrid->SetOptions(fGrid->Options() | goEditing);
            fGrid->SetEditorMode(false);
        }
        if (fRememberText)
            fCellTextOnEnter = GetCell(Col, Row);
    }
    if (fSavedOnSelectCell)
        fSavedOnSelectCell(Sender, Col, Row, CanSelect);
}

// ---------------------------------------------------------------------------------------
// The other hooks

void TMyStringGrid::GridClick(QObject* Sender)
{
    if (fSavedOnClick)
        fSavedOnClick(Sender);
}

void TMyStringGrid::GridDblClick(QObject* Sender)
{
    // The event carries no coordinates, so the cell is found from the mouse cursor's position.
    // Double clicks on titles or fixed columns are not passed on.
    const TPoint P = fGrid->ScreenToClient(MouseCursorPos());
    int Col;
    int Row;
    fGrid->MouseToCell(P.X, P.Y, Col, Row);
    if (Col >= GetFixedCols() && Row >= GetFixedRows() && fSavedOnDblClick)
        fSavedOnDblClick(Sender);
}

void TMyStringGrid::GridDrawCell(QObject* Sender, int Col, int Row, const TRect& Rect, TGridDrawState State)
{
    // The wrapper draws first, so that the former handler can paint over the result.
    OnDrawCell(Sender, Col, Row, Rect, State);
    if (fSavedOnDrawCell)
        fSavedOnDrawCell(Sender, Col, Row, Rect, State);
}

void TMyStringGrid::GridEnter(QObject* Sender)
{
    if (fSavedOnEnter)
        fSavedOnEnter(Sender);
}

void TMyStringGrid::GridExit(QObject* Sender)
{
    // The current cell may have been edited without the selection moving, so its colours are
    // worked out again when the grid loses the focus.
    InitColors(GetCol(), GetRow());
    ExecuteColorconstraints(GetCol(), GetRow());
    if (fSavedOnExit)
        fSavedOnExit(Sender);
}

void TMyStringGrid::GridGetEditText(QObject* Sender, int Col, int Row, std::string& Value)
{
    if (fSavedOnGetEditText)
        fSavedOnGetEditText(Sender, Col, Row, Value);
}

void TMyStringGrid::GridKeyDown(QObject* Sender, TKeyCode& Key, TShiftState Shift)
{
    // Typing on a selected cell replaces its text: the cell is emptied, then the editor opens.
    // Once it is open, further keys leave the cell alone. Shift is allowed, for capitals, but Ctrl
    // and Alt combinations are not taken as typing. fCellTextOnEnter is untouched, so
    // GridSelectCell still compares with the text from before.
    if (StartsEditing(Key) && !(Shift & (ssAlt | ssCtrl)) && (fGrid->Options() & goEditing) && !fGrid->EditorMode()) {
        SetCell(GetCol(), GetRow(), std::string());
        fGrid->SetEditorMode(true);
    }
    if (fSavedOnKeyDown)
        fSavedOnKeyDown(Sender, Key, Shift);
}

void TMyStringGrid::GridKeyPress(QObject* Sender, std::string& Key)
{
    if (fSavedOnKeyPress)
        fSavedOnKeyPress(Sender, Key);
}

void TMyStringGrid::GridKeyUp(QObject* Sender, TKeyCode& Key, TShiftState Shift)
{
    if (fSavedOnKeyUp)
        fSavedOnKeyUp(Sender, Key, Shift);
}

void TMyStringGrid::GridMouseDown(QObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (fSavedOnMouseDown)
        fSavedOnMouseDown(Sender, Button, Shift, X, Y);
}

void TMyStringGrid::GridMouseMove(QObject* Sender, TShiftState Shift, int X, int Y)
{
    int Col;
    int Row;
    fGrid->MouseToCell(X, Y, Col, Row);
    if (InGrid(Col, Row)) {
        // A cell cut by its column shows whole in its tooltip, before its rules' hint.
        std::string Hint = GetHint(Col, Row);
        // A clipped cell reading "Long name" whose rule gives the hint "Too high" shows both, on
        // two lines; without a rule hint it shows its text alone. Outside the cells the previous
        // hint stays.
        if (IsCellClipped(Col, Row))
            Hint = GetDisplayText(Col, Row) + (Hint.empty() ? "" : "\n" + Hint);
        fGrid->SetHint(Hint);
    }
    if (fSavedOnMouseMove)
        fSavedOnMouseMove(Sender, Shift, X, Y);
}

void TMyStringGrid::GridMouseUp(QObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)
{
    int Col;
    int Row;
    fGrid->MouseToCell(X, Y, Col, Row);
    // Only a release on a title above a data column sorts; the titles of fixed columns do nothing.
    if (Row >= 0 && Row < GetFixedRows() && Col >= GetFixedCols()) {
        // The sorted column's title reverses its order; any other title sorts it ascending.
        SortAscending = fSorted && Col == fLastSortCol ? !SortAscending : true;
        TrierColonne(Col);
    }
    if (fSavedOnMouseUp)
        fSavedOnMouseUp(Sender, Button, Shift, X, Y);
}

void TMyStringGrid::GridMouseWheelDown(QObject* Sender, TShiftState Shift, TPoint MousePos, bool& Handled)
{
    if (fSavedOnMouseWheelDown)
        fSavedOnMouseWheelDown(Sender, Shift, MousePos, Handled);
}

void TMyStringGrid::GridMouseWheelUp(QObject* Sender, TShiftState Shift, TPoint MousePos, bool& Handled)
{
    if (fSavedOnMouseWheelUp)
        fSavedOnMouseWheelUp(Sender, Shift, MousePos, Handled);
}

void TMyStringGrid::GridSetEditText(QObject* Sender, int Col, int Row, const std::string& Value)
{
    // Text typed in the editor does not go through SetCell, so the cell's colours and the column's
    // width are marked stale here.
    CellChanged(Col, Row);
    if (fSavedOnSetEditText)
        fSavedOnSetEditText(Sender, Col, Row, Value);
}
