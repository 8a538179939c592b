/*
 * Keeps a table of strings with fixed leading rows and columns, a current cell, scrolling and a
 * single line editor laid over the viewport. Texts lie row by row in one vector, so a cell's index
 * is row * column count + column. Changes to the row, column or fixed counts first bring the
 * current cell back into range, then recompute the scroll bars, then repaint. The vertical bar
 * counts rows and the horizontal one pixels; fTopRow mirrors the vertical bar, and the geometry
 * methods turn both positions into viewport coordinates and back.
 */
#include "toolkit/TStringGrid.h"

#include <algorithm>
#include <utility>

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

#include "toolkit/TControls.h"

namespace {

// Cells returns a reference, so its answer for a cell outside the grid must outlive the call.
const std::string EmptyText;

} // namespace

TPoint MouseCursorPos()
{
    const QPoint P = QCursor::pos();
    return TPoint{P.x(), P.y()};
}

TStringGrid::TStringGrid(QWidget* Parent) : QAbstractScrollArea(Parent), fCanvas(std::make_unique<TCanvas>(this))
{
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Vertical steps are in rows, horizontal ones in pixels.
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setSingleStep(20);
    fRowHeight = QFontMetrics(font()).height() + 7;
    fCells.resize(static_cast<size_t>(fColCount) * static_cast<size_t>(fRowCount));
    fColWidths.assign(static_cast<size_t>(fColCount), fDefaultColWidth);
    fCanvas->Font = fFont;

    // A child of the viewport, so it is placed in the same coordinates that CellRect returns.
    fEditor = new QLineEdit(viewport());
    fEditor->setFrame(false);
    fEditor->hide();
    fEditor->installEventFilter(this);
    // textEdited reports the user's typing but not setText, so the text CellWritten puts into the
    // editor does not come back as an edit.
    connect(fEditor, &QLineEdit::textEdited, this, &TStringGrid::EditorTextEdited);
    UpdateScrollBars();
}

TStringGrid::~TStringGrid() = default;

// ---------------------------------------------------------------------------------------
// Size and cells

void TStringGrid::SetColCount(int Count)
{
    Count = std::max(Count, 0);
    if (Count == fColCount)
        return;
    // A new column count moves the cells of every row after the first, so they are copied into a
    // new vector: going from 3 to 5 columns, column 1 of row 2 moves from index 7 to 11.
    TTableVector<std::string> Cells(static_cast<size_t>(Count) * static_cast<size_t>(fRowCount));
    const int Kept = std::min(Count, fColCount);
    for (int R = 0; R < fRowCount; ++R)
        for (int C = 0; C < Kept; ++C)
            Cells[static_cast<size_t>(R) * static_cast<size_t>(Count) + static_cast<size_t>(C)] =
                std::move(fCells[static_cast<size_t>(R) * static_cast<size_t>(fColCount) + static_cast<size_t>(C)]);
    fCells = std::move(Cells);
    fColCount = Count;
    fColWidths.resize(static_cast<size_t>(Count), fDefaultColWidth);
    fFixedCols = std::min(fFixedCols, Count);
    EnsureCurrentCell();
    UpdateScrollBars();
    viewport()->update();
}

void TStringGrid::SetRowCount(int Count)
{
    Count = std::max(Count, 0);
    if (Count == fRowCount)
        return;
    // Indexes do not depend on the row count, so rows are simply added or dropped at the end.
    fCells.resize(static_cast<size_t>(Count) * static_cast<size_t>(fColCount));
    fRowCount = Count;
    fFixedRows = std::min(fFixedRows, Count);
    EnsureCurrentCell();
    UpdateScrollBars();
    viewport()->update();
}

void TStringGrid::SetFixedCols(int Count)
{
    fFixedCols = std::clamp(Count, 0, fColCount);
    EnsureCurrentCell();
    UpdateScrollBars();
    viewport()->update();
}

void TStringGrid::SetFixedRows(int Count)
{
    fFixedRows = std::clamp(Count, 0, fRowCount);
    EnsureCurrentCell();
    UpdateScrollBars();
    viewport()->update();
}

const std::string& TStringGrid::Cells(int ACol, int ARow) const
{
    if (ACol < 0 || ACol >= fColCount || ARow < 0 || ARow >= fRowCount)
        return EmptyText;
    return fCells[static_cast<size_t>(ARow) * static_cast<size_t>(fColCount) + static_cast<size_t>(ACol)];
}

void TStringGrid::SetCells(int ACol, int ARow, const std::string& Value)
{
    if (ACol < 0 || ACol >= fColCount || ARow < 0 || ARow >= fRowCount)
        return;
    fCells[static_cast<size_t>(ARow) * static_cast<size_t>(fColCount) + static_cast<size_t>(ACol)] = Value;
    CellWritten(ACol, ARow);
}

void TStringGrid::SetCells(int ACol, int ARow, std::string&& Value)
{
    if (ACol < 0 || ACol >= fColCount || ARow < 0 || ARow >= fRowCount)
        return;
    // Moved from only after the range check: a cell outside the grid leaves the caller's string
    // untouched.
    fCells[static_cast<size_t>(ARow) * static_cast<size_t>(fColCount) + static_cast<size_t>(ACol)] = std::move(Value);
    CellWritten(ACol, ARow);
}

void TStringGrid::CellWritten(int ACol, int ARow)
{
    if (fEditorShown && ACol == fCol && ARow == fRow) {
        const std::string& Value = Cells(ACol, ARow);
        // setText would move the cursor to the end and drop the selection and undo history, so
        // equal text is left alone.
        if (FromQString(fEditor->text()) != Value)
            fEditor->setText(ToQString(Value));
    }
    // Only a visible cell needs painting again; loading a long table stays cheap.
    if (ARow >= fFixedRows && (ARow < fTopRow || ARow > fTopRow + VisibleRowCount()))
        return;
    // VisibleRowCount counts whole rows, so the test above also lets through the row cut off at
    // the bottom: with 10 whole rows from row 5, rows 5 to 15. The extra pixel below takes in the
    // grid line that CellRect leaves out.
    const TRect R = CellRect(ACol, ARow);
    if (R.Width() > 0)
        viewport()->update(R.Left, R.Top, R.Width() + 1, R.Height() + 1);
}

void TStringGrid::DeleteRow(int ARow)
{
    if (ARow < 0 || ARow >= fRowCount)
        return;
    const auto First = fCells.begin() + static_cast<std::ptrdiff_t>(ARow) * fColCount;
    fCells.erase(First, First + fColCount);
    --fRowCount;
    // Losing a fixed row must not turn the first scrollable row into a fixed one.
    if (ARow < fFixedRows)
        --fFixedRows;
    if (fEditorShown && ARow == fRow)
        SetEditorMode(false);
    EnsureCurrentCell();
    UpdateScrollBars();
    viewport()->update();
}

// Restores the ranges of fCol, fRow and fTopRow after a size change, without asking OnSelectCell.
// With no scrollable column, fCol becomes fFixedCols, which then equals fColCount and names no
// cell; rows work alike, and the editor is closed in that case.
void TStringGrid::EnsureCurrentCell()
{
    if (fColCount > fFixedCols)
        fCol = std::clamp(fCol, fFixedCols, fColCount - 1);
    else
        fCol = fFixedCols;
    if (fRowCount > fFixedRows)
        fRow = std::clamp(fRow, fFixedRows, fRowCount - 1);
    else
        fRow = fFixedRows;
    if (fEditorShown && (fCol >= fColCount || fRow >= fRowCount))
        SetEditorMode(false);
    fTopRow = std::clamp(fTopRow, fFixedRows, std::max(fFixedRows, fRowCount - std::max(1, VisibleRowCount())));
}

// ---------------------------------------------------------------------------------------
// Current cell and scrolling

bool TStringGrid::MoveTo(int ACol, int ARow, bool Force)
{
    if (fColCount <= fFixedCols || fRowCount <= fFixedRows)
        return false;
    ACol = std::clamp(ACol, fFixedCols, fColCount - 1);
    ARow = std::clamp(ARow, fFixedRows, fRowCount - 1);
    if (!Force && ACol == fCol && ARow == fRow) {
        ScrollIntoView(ACol, ARow);
        return true;
    }
    bool CanSelect = true;
    if (OnSelectCell)
        OnSelectCell(this, ACol, ARow, CanSelect);
    if (!CanSelect)
        return false;
    // The handler may have changed the grid's size.
    if (ACol >= fColCount || ARow >= fRowCount)
        return false;
    if (ACol != fCol || ARow != fRow) {
        // Closed while fCol and fRow still name the cell being edited.
        SetEditorMode(false);
        fCol = ACol;
        fRow = ARow;
    }
    ScrollIntoView(ACol, ARow);
    viewport()->update();
    return true;
}

// A request for a fixed column is clamped to the first scrollable one and forced, so the handler
// is asked even if that column is current.
void TStringGrid::SetCol(int ACol) { MoveTo(ACol, fRow, ACol < fFixedCols); }

void TStringGrid::SetRow(int ARow) { MoveTo(fCol, ARow, ARow < fFixedRows); }

void TStringGrid::SetTopRow(int ARow)
{
    // The last page stays full: with 100 rows, 1 fixed and 10 visible, the top row goes no further
    // than 90.
    const int MaxTop = std::max(fFixedRows, fRowCount - std::max(1, VisibleRowCount()));
    ARow = std::clamp(ARow, fFixedRows, MaxTop);
    if (ARow == fTopRow)
        return;
    // Set before the bar, whose change calls scrollContentsBy, which computes the same fTopRow
    // again from the bar's value.
    fTopRow = ARow;
    if (verticalScrollBar()->value() != fTopRow - fFixedRows)
        verticalScrollBar()->setValue(fTopRow - fFixedRows);
    if (fEditorShown)
        PlaceEditor();
    viewport()->update();
}

int TStringGrid::LeftCol() const
{
    const int Scroll = HScroll();
    int X = 0;
    for (int C = fFixedCols; C < fColCount; ++C) {
        // The first column whose right edge is past the scroll position: with widths 50 and 60 and
        // a scroll of 55, the second. Columns of zero width are passed over.
        X += ColWidths(C);
        if (X > Scroll)
            return C;
    }
    return fFixedCols;
}

int TStringGrid::VisibleRowCount() const
{
    // Zero when the fixed rows fill the viewport; callers that page or scroll raise it to 1.
    const int Avail = viewport()->height() - FixedHeight();
    return Avail > 0 ? Avail / fRowHeight : 0;
}

void TStringGrid::ScrollIntoView(int ACol, int ARow)
{
    if (ARow >= fFixedRows && ARow < fRowCount) {
        const int Visible = std::max(1, VisibleRowCount());
        if (ARow < fTopRow)
            SetTopRow(ARow);
        else if (ARow >= fTopRow + Visible)
            SetTopRow(ARow - Visible + 1);
    }
    if (ACol >= fFixedCols && ACol < fColCount && !(fOptions & goRowSelect)) {
        int Left = 0;
        for (int C = fFixedCols; C < ACol; ++C)
            Left += ColWidths(C);
        const int Right = Left + ColWidths(ACol);
        const int Avail = viewport()->width() - FixedWidth();
        QScrollBar* Bar = horizontalScrollBar();
        if (Left < Bar->value())
            Bar->setValue(Left);
        else if (Right > Bar->value() + Avail)
            Bar->setValue(std::min(Left, Right - Avail));
    }
}

void TStringGrid::UpdateScrollBars()
{
    const int Visible = VisibleRowCount();
    const int MaxTop = std::max(fFixedRows, fRowCount - std::max(1, Visible));
    QScrollBar* V = verticalScrollBar();
    // Value 0 stands for the first scrollable row. Narrowing the range can move the bar and so
    // change fTopRow through scrollContentsBy, hence the clamp and comparison afterwards.
    V->setRange(0, MaxTop - fFixedRows);
    V->setPageStep(std::max(1, Visible));
    fTopRow = std::clamp(fTopRow, fFixedRows, MaxTop);
    if (V->value() != fTopRow - fFixedRows)
        V->setValue(fTopRow - fFixedRows);

    QScrollBar* H = horizontalScrollBar();
    const int Avail = std::max(0, viewport()->width() - FixedWidth());
    H->setRange(0, std::max(0, ScrollableWidth() - Avail));
    H->setPageStep(std::max(1, Avail));
}

void TStringGrid::scrollContentsBy(int DX, int DY)
{
    (void)DX;
    (void)DY;
    // The bar is the source here, and the distances are ignored because the whole viewport is
    // repainted.
    fTopRow = fFixedRows + verticalScrollBar()->value();
    if (fEditorShown)
        PlaceEditor();
    viewport()->update();
}

void TStringGrid::resizeEvent(QResizeEvent* Event)
{
    QAbstractScrollArea::resizeEvent(Event);
    // Page sizes and ranges depend on the viewport's size.
    UpdateScrollBars();
    if (fEditorShown)
        PlaceEditor();
}

// ---------------------------------------------------------------------------------------
// Geometry

int TStringGrid::ColWidths(int ACol) const
{
    if (ACol < 0 || ACol >= fColCount)
        return 0;
    return fColWidths[static_cast<size_t>(ACol)];
}

void TStringGrid::SetColWidths(int ACol, int Width)
{
    if (ACol < 0 || ACol >= fColCount)
        return;
    fColWidths[static_cast<size_t>(ACol)] = std::max(0, Width);
    UpdateScrollBars();
    if (fEditorShown)
        PlaceEditor();
    viewport()->update();
}

// Existing columns keep their widths; SetColCount gives this one to columns it adds.
void TStringGrid::SetDefaultColWidth(int Width) { fDefaultColWidth = std::max(0, Width); }

void TStringGrid::SetDefaultRowHeight(int Height)
{
    // At least 1, since VisibleRowCount and MouseToCell divide by it.
    fRowHeight = std::max(1, Height);
    UpdateScrollBars();
    viewport()->update();
}

int TStringGrid::FixedWidth() const
{
    int W = 0;
    for (int C = 0; C < fFixedCols; ++C)
        W += ColWidths(C);
    return W;
}

int TStringGrid::FixedHeight() const { return fFixedRows * fRowHeight; }

int TStringGrid::ScrollableWidth() const
{
    int W = 0;
    for (int C = fFixedCols; C < fColCount; ++C)
        W += ColWidths(C);
    return W;
}

int TStringGrid::HScroll() const { return horizontalScrollBar()->value(); }

int TStringGrid::ColLeft(int ACol) const
{
    if (ACol < fFixedCols) {
        int X = 0;
        for (int C = 0; C < ACol; ++C)
            X += ColWidths(C);
        return X;
    }
    // Scrolled columns can start left of the fixed ones or below zero: fixed width 40, scroll 100
    // and columns of 80 give -60, then 20.
    int X = FixedWidth() - HScroll();
    for (int C = fFixedCols; C < ACol; ++C)
        X += ColWidths(C);
    return X;
}

// Empty for a cell outside the grid, scrolled off above, or wholly behind the fixed columns. A
// partly covered column keeps its full rectangle, and cells past the right or bottom edge still
// get one.
TRect TStringGrid::CellRect(int ACol, int ARow) const
{
    if (ACol < 0 || ACol >= fColCount || ARow < 0 || ARow >= fRowCount)
        return TRect{};
    int Top;
    if (ARow < fFixedRows)
        Top = ARow * fRowHeight;
    else if (ARow < fTopRow)
        return TRect{};
    else
        Top = FixedHeight() + (ARow - fTopRow) * fRowHeight;
    const int Left = ColLeft(ACol);
    const int Right = Left + ColWidths(ACol);
    if (ACol >= fFixedCols && Right <= FixedWidth())
        return TRect{};
    // One pixel on the right and at the bottom of every cell belongs to the grid lines.
    return TRect{Left, Top, std::max(Left, Right - 1), Top + fRowHeight - 1};
}

// Gives -1 for both when the point, in viewport coordinates, hits no cell; the two are set
// together at the end.
void TStringGrid::MouseToCell(int X, int Y, int& ACol, int& ARow) const
{
    ACol = -1;
    ARow = -1;
    if (X < 0 || Y < 0 || X >= viewport()->width() || Y >= viewport()->height())
        return;
    int R;
    if (Y < FixedHeight())
        R = Y / fRowHeight;
    else
        R = fTopRow + (Y - FixedHeight()) / fRowHeight;
    if (R >= fRowCount)
        return;
    int C = -1;
    const int Fixed = FixedWidth();
    if (X < Fixed) {
        int Left = 0;
        for (int I = 0; I < fFixedCols; ++I) {
            Left += ColWidths(I);
            if (X < Left) {
                C = I;
                break;
            }
        }
    } else {
        // Columns hidden behind the fixed ones end at or before Fixed, so X, which is at least
        // Fixed, passes them over.
        int Left = Fixed - HScroll();
        for (int I = fFixedCols; I < fColCount; ++I) {
            Left += ColWidths(I);
            if (X < Left) {
                C = I;
                break;
            }
        }
    }
    if (C < 0)
        return;
    ACol = C;
    ARow = R;
}

// Takes a position such as MouseCursorPos returns to the coordinates MouseToCell expects.
TPoint TStringGrid::ScreenToClient(const TPoint& Screen) const
{
    const QPoint P = viewport()->mapFromGlobal(QPoint(Screen.X, Screen.Y));
    return TPoint{P.x(), P.y()};
}
