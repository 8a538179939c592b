#pragma once
// A grid of text cells. Fixed rows and columns (titles, row numbers) share the cells'
// coordinates: column 0 and row 0 are the first fixed ones, and they stay in place while
// the other rows and columns scroll. Rows all have the same height, so a repaint draws
// only the visible cells, whatever the row count. Texts are UTF-8 byte strings; sizes and
// positions are pixels in the client area (the area inside the frame).
//
// The current cell (Col, Row) always lies among the data cells when there are any. Moving
// it, by the user or by SetCol / SetRow, raises OnSelectCell first with a flag that can
// refuse the move. While the grid has the keyboard, the current row (or cell, without
// goRowSelect) is outlined. SetRow below the fixed rows goes to the first data row and raises the
// event even when that row is already current.
//
// With goColSizing the user sizes a column by dragging its right edge in the fixed rows; such
// a drag raises no click or mouse event, only OnColWidthChanged when it ends.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractScrollArea>

#include "toolkit/TEvents.h"
#include "toolkit/TGraphics.h"
#include "toolkit/TTableStorage.h"

class QLineEdit;

using TGridOptions = uint16_t;
constexpr TGridOptions goFixedVertLine = 1;
constexpr TGridOptions goFixedHorzLine = 2;
constexpr TGridOptions goVertLine = 4;
constexpr TGridOptions goHorzLine = 8;
constexpr TGridOptions goRowSelect = 16; // the whole row is selected, a click selects it
constexpr TGridOptions goEditing = 32;   // the current cell may be edited in place
constexpr TGridOptions goSmoothScroll = 64;
constexpr TGridOptions goColSizing = 128; // a column's right edge in the fixed rows can be dragged
constexpr TGridOptions goDefaultGridOptions =
    goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goSmoothScroll;

using TGridDrawState = uint8_t;
constexpr TGridDrawState gdSelected = 1;
constexpr TGridDrawState gdFocused = 2;
constexpr TGridDrawState gdFixed = 4;

class TStringGrid;

// Every handler receives the grid as Sender.
using TNotifyEvent = std::function<void(QObject* Sender)>;
using TDrawCellEvent =
    std::function<void(QObject* Sender, int ACol, int ARow, const TRect& Rect, TGridDrawState State)>;
using TGetEditEvent = std::function<void(QObject* Sender, int ACol, int ARow, std::string& Value)>;
using TSetEditEvent = std::function<void(QObject* Sender, int ACol, int ARow, const std::string& Value)>;
// Setting Key to 0 stops the grid from acting on the key.
using TKeyEvent = std::function<void(QObject* Sender, TKeyCode& Key, TShiftState Shift)>;
// Key is the typed text (UTF-8); emptying it stops the grid from using it.
using TKeyPressEvent = std::function<void(QObject* Sender, std::string& Key)>;
using TMouseEvent = std::function<void(QObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(QObject* Sender, TShiftState Shift, int X, int Y)>;
// Handled = true stops the grid from scrolling.
using TMouseWheelUpDownEvent = std::function<void(QObject* Sender, TShiftState Shift, TPoint MousePos, bool& Handled)>;
using TSelectCellEvent = std::function<void(QObject* Sender, int ACol, int ARow, bool& CanSelect)>;
// Width in pixels.
using TColWidthEvent = std::function<void(QObject* Sender, int ACol, int Width)>;
using TColEvent = std::function<void(QObject* Sender, int ACol)>;

// The pointer's position on the screen.
TPoint MouseCursorPos();

class TStringGrid final : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TStringGrid(QWidget* Parent = nullptr);
    ~TStringGrid() override;
    Q_DISABLE_COPY_MOVE(TStringGrid)

    // Counts include the fixed rows and columns. Defaults: 5 columns, 5 rows, 1 fixed each.
    int ColCount() const { return fColCount; }
    void SetColCount(int Count);
    int RowCount() const { return fRowCount; }
    void SetRowCount(int Count);
    int FixedCols() const { return fFixedCols; }
    void SetFixedCols(int Count);
    int FixedRows() const { return fFixedRows; }
    void SetFixedRows(int Count);

    // Outside the grid a read gives the empty text and a write does nothing.
    const std::string& Cells(int ACol, int ARow) const;
    void SetCells(int ACol, int ARow, const std::string& Value);
    // The same, taking the text over: a long table is filled without copying its strings.
    void SetCells(int ACol, int ARow, std::string&& Value);
    // Removes row ARow; the rows below move up.
    void DeleteRow(int ARow);

    int Col() const { return fCol; }
    void SetCol(int ACol);
    int Row() const { return fRow; }
    void SetRow(int ARow);
    // First visible scrollable row and column.
    int TopRow() const { return fTopRow; }
    void SetTopRow(int ARow);
    int LeftCol() const;
    // Scrollable rows that fit entirely in the client area below the fixed rows.
    int VisibleRowCount() const;

    int ColWidths(int ACol) const;
    void SetColWidths(int ACol, int Width);
    int DefaultColWidth() const { return fDefaultColWidth; }
    void SetDefaultColWidth(int Width);
    int DefaultRowHeight() const { return fRowHeight; }
    void SetDefaultRowHeight(int Height);
    // The narrowest a drag leaves a column, in pixels.
    static constexpr int MinDraggedColWidth = 10;
    // The column whose right edge lies within a few pixels of the client point (X, Y) in the
    // fixed rows, where a drag would size it; -1 when there is none or without goColSizing.
    int ColSizingEdgeAt(int X, int Y) const;

    TGridOptions Options() const { return fOptions; }
    void SetOptions(TGridOptions Options);
    // The in-place editor of the current cell; it only opens with goEditing.
    bool EditorMode() const { return fEditorShown; }
    void SetEditorMode(bool Show);

    // The cell under the client point (X, Y); -1, -1 when there is none.
    void MouseToCell(int X, int Y, int& ACol, int& ARow) const;
    // The cell's rectangle in the client area (grid lines excluded); empty when the cell is
    // scrolled out of view.
    TRect CellRect(int ACol, int ARow) const;
    TPoint ScreenToClient(const TPoint& Screen) const;

    TCanvas& Canvas() { return *fCanvas; }
    // The grid's font: the text of fixed cells and the default for every cell.
    TFont& Font() { return fFont; }
    // Background of data cells.
    TColor Color() const { return fColor; }
    void SetColor(TColor Color);
    // When true (the default) the grid paints each cell before calling OnDrawCell.
    bool DefaultDrawing = true;
    // With goRowSelect: a click on the current row, Space, or an arrow (Home, End, a page key)
    // that cannot leave it (the first or the last row) raises OnSelectCell for it again, so
    // that a lone row can be chosen, by the mouse or the keyboard. Off by default: selecting
    // again may reset what depends on it.
    bool ChoosesCurrentRowAgain = false;

    // Tooltip text shown over the grid.
    std::string Hint() const { return fHint; }
    void SetHint(const std::string& Hint);
    bool ShowHint() const { return fShowHint; }
    void SetShowHint(bool Show);

    // Paints at once / at the next pass of the event loop.
    void Repaint();
    void Invalidate();

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TDrawCellEvent OnDrawCell;
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;
    TGetEditEvent OnGetEditText;
    TKeyEvent OnKeyDown;
    TKeyPressEvent OnKeyPress;
    TKeyEvent OnKeyUp;
    TMouseEvent OnMouseDown;
    TMouseMoveEvent OnMouseMove;
    TMouseEvent OnMouseUp;
    TMouseWheelUpDownEvent OnMouseWheelDown;
    TMouseWheelUpDownEvent OnMouseWheelUp;
    TSelectCellEvent OnSelectCell;
    TSetEditEvent OnSetEditText;
    // The user ended a drag that changed column ACol's width (goColSizing).
    TColWidthEvent OnColWidthChanged;
    // The user double-clicked column ACol's sizing edge: the owner gives the column its natural
    // width back. Nothing happens without a handler.
    TColEvent OnColWidthReset;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void wheelEvent(QWheelEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void keyReleaseEvent(QKeyEvent* Event) override;
    void focusInEvent(QFocusEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;
    void scrollContentsBy(int DX, int DY) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    // Raises OnSelectCell for (ACol, ARow) and makes it current when allowed. Always
    // raises the event when Force is set, even for the current cell.
    bool MoveTo(int ACol, int ARow, bool Force);
    void ScrollIntoView(int ACol, int ARow);
    // Handles a navigation key; false when Key is not one.
    bool Navigate(TKeyCode Key, TShiftState Shift);
    // ChoosesCurrentRowAgain from the keyboard; false when Key is not such a key here.
    bool ChooseCurrentRowAgain(TKeyCode Key, TShiftState Shift);
    void EditorTextEdited(const QString& Text);
    void PlaceEditor();
    void CancelEdit();
    bool OwnsFocus(const QWidget* Widget) const;
    // Raises OnExit once the focus has left both the grid and its editor.
    void LeaveIfFocusGone();
    void UpdateScrollBars();
    void EnsureCurrentCell();
    // After cell (ACol, ARow) was written: the editor shows it, a visible cell is painted again.
    void CellWritten(int ACol, int ARow);
    void PaintCell(QPainter& Painter, int ACol, int ARow, const TRect& Rect);
    // Outlines the current row (or cell) while the grid has the keyboard.
    void PaintFocus(QPainter& Painter);
    // Column sizing by the mouse (goColSizing). Begin and End return true when they took
    // the event (a drag began / one was under way).
    bool BeginColSizing(int X, int Y);
    void DragColSizing(int X);
    bool EndColSizing(int X, int Y);
    void ShowSizingCursor(int X, int Y);
    // Left edge of column ACol in the client area (fixed columns first, then the scrolled
    // ones) and the total width of the fixed columns.
    int ColLeft(int ACol) const;
    int FixedWidth() const;
    int FixedHeight() const;
    int ScrollableWidth() const;
    int HScroll() const;

    int fColCount = 5;
    int fRowCount = 5;
    int fFixedCols = 1;
    int fFixedRows = 1;
    int fCol = 1;
    int fRow = 1;
    int fTopRow = 1;
    int fDefaultColWidth = 64;
    int fRowHeight = 24;
    TGridOptions fOptions = goDefaultGridOptions;
    TColor fColor = clWindow;
    TTableVector<std::string> fCells; // row by row: fCells[Row * fColCount + Col]
    std::vector<int> fColWidths;
    std::unique_ptr<TCanvas> fCanvas;
    TFont fFont;
    std::string fHint;
    bool fShowHint = true;

    QLineEdit* fEditor = nullptr;
    bool fEditorShown = false;
    std::string fEditOriginal;
    bool fPressedOnGrid = false;
    bool fFocusInside = false;
    // The column whose edge is being dragged (-1: none), its width when the drag began, and
    // where the pointer held the edge (pointer X minus the edge's X).
    int fSizingCol = -1;
    int fSizingStartWidth = 0;
    int fSizingGrab = 0;
};
