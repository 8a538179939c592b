// The string grid's input: the in-place editor, the keyboard, the mouse and the focus.
#include <algorithm>
#include <cstdlib>
#include <utility>

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

#include "toolkit/TControls.h"
#include "toolkit/TStringGrid.h"

namespace {

// Rows a wheel notch scrolls.
constexpr int WheelRows = 3;
// How far from a column's edge, in pixels, the pointer still takes hold of it.
constexpr int SizingReach = 3;

} // namespace

// ---------------------------------------------------------------------------------------
// Editing

void TStringGrid::SetEditorMode(bool Show)
{
    // The early return lets callers ask for a state without checking it. Closing writes no text:
    // EditorTextEdited has already put each edit into the cell, so a plain close keeps what was
    // typed and only CancelEdit undoes it.
    if (Show == fEditorShown)
        return;
    if (!Show) {
        fEditorShown = false;
        // Focus comes back to the grid before the editor hides, so that it never wanders
        // to another control on the way.
        if (fEditor->hasFocus())
            setFocus();
        fEditor->hide();
        return;
    }
    // Without a data cell there is nothing to edit, so opening is refused as it is without
    // goEditing. Callers that go on to use the editor have to test fEditorShown again.
    if (!(fOptions & goEditing) || fColCount <= fFixedCols || fRowCount <= fFixedRows)
        return;
    // This is the stored text, taken before OnGetEditText may replace Value for display.
    // CancelEdit therefore restores what the cell held, not what the handler chose to show.
    fEditOriginal = Cells(fCol, fRow);
    std::string Value = fEditOriginal;
    if (OnGetEditText)
        OnGetEditText(this, fCol, fRow, Value);
    fEditor->setText(ToQString(Value));
    fEditorShown = true;
    // Scrolling has to come before PlaceEditor, which takes its geometry from CellRect and would
    // get an empty rectangle for a cell out of view.
    ScrollIntoView(fCol, fRow);
    PlaceEditor();
    fEditor->show();
    // The editor takes the keyboard only from the grid itself. When code opens it while another
    // control has the focus, that control keeps it.
    if (hasFocus())
        fEditor->setFocus();
}

void TStringGrid::PlaceEditor()
{
    const TRect R = CellRect(fCol, fRow);
    // A cell scrolled out of view shrinks the editor to nothing instead of hiding it, so the edit
    // stays open and can be placed again later.
    if (R.Width() <= 0) {
        fEditor->setGeometry(0, 0, 0, 0);
        return;
    }
    fEditor->setGeometry(R.Left, R.Top, R.Width(), R.Height());
}

void TStringGrid::EditorTextEdited(const QString& Text)
{
    if (!fEditorShown)
        return;
    const std::string Value = FromQString(Text);
    // The position is copied first because code run by SetCells or the handler could move the
    // current cell; the write and the event must name the same one.
    const int ACol = fCol;
    const int ARow = fRow;
    SetCells(ACol, ARow, Value);
    if (OnSetEditText)
        OnSetEditText(this, ACol, ARow, Value);
}

// Since edits reach the cell as they are typed, cancelling means writing the old text back and
// reporting it through OnSetEditText like any other change. The editor closes last, so the handler
// still sees EditorMode as true.
void TStringGrid::CancelEdit()
{
    if (!fEditorShown)
        return;
    const std::string Original = fEditOriginal;
    SetCells(fCol, fRow, Original);
    if (OnSetEditText)
        OnSetEditText(this, fCol, fRow, Original);
    SetEditorMode(false);
}

// ---------------------------------------------------------------------------------------
// Keyboard

bool TStringGrid::Navigate(TKeyCode Key, TShiftState Shift)
{
    const bool Ctrl = (Shift & ssCtrl) != 0;
    const bool WholeRows = (fOptions & goRowSelect) != 0;
    // At least one row, so that the page keys still move when the client area is too low for a
    // full row.
    const int Page = std::max(1, VisibleRowCount());
    switch (Key) {
    case VK_UP: MoveTo(fCol, fRow - 1, false); return true;
    case VK_DOWN: MoveTo(fCol, fRow + 1, false); return true;
    case VK_PRIOR:
        // The view and the current row shift by the same page, so the row keeps its place on
        // screen unless an end of the table is reached: with a page of 10, top row 11 and row 14
        // become 21 and 24, still three rows apart.
        SetTopRow(fTopRow - Page);
        MoveTo(fCol, fRow - Page, false);
        return true;
    case VK_NEXT:
        SetTopRow(fTopRow + Page);
        MoveTo(fCol, fRow + Page, false);
        return true;
    case VK_HOME:
        // In a whole-row grid Home goes to the first data row and keeps the column, with or
        // without Ctrl. Otherwise Ctrl+Home goes to the first data cell, and Home alone to the
        // first data column of the same row. End mirrors this.
        if (Ctrl || WholeRows)
            MoveTo(Ctrl && !WholeRows ? fFixedCols : fCol, fFixedRows, false);
        else
            MoveTo(fFixedCols, fRow, false);
        return true;
    case VK_END:
        if (Ctrl || WholeRows)
            MoveTo(Ctrl && !WholeRows ? fColCount - 1 : fCol, fRowCount - 1, false);
        else
            MoveTo(fColCount - 1, fRow, false);
        return true;
    case VK_LEFT:
    case VK_RIGHT:
        // With whole rows selected the current column has no visible meaning, so the arrows scroll
        // sideways instead of changing it.
        if (WholeRows) {
            QScrollBar* Bar = horizontalScrollBar();
            Bar->setValue(Bar->value() + (Key == VK_LEFT ? -Bar->singleStep() : Bar->singleStep()));
        } else
            MoveTo(fCol + (Key == VK_LEFT ? -1 : 1), fRow, false);
        return true;
    default: return false;
    }
}

bool TStringGrid::ChooseCurrentRowAgain(TKeyCode Key, TShiftState Shift)
{
    // The two range tests on fRow also guarantee that fFixedRows is not above fRowCount - 1, which
    // std::clamp below requires of its bounds.
    if (!ChoosesCurrentRowAgain || (fOptions & goRowSelect) == 0 || fEditorShown || fRow < fFixedRows ||
        fRow >= fRowCount || (Shift & (ssCtrl | ssAlt | ssShift)) != 0)
        return false;
    const int Page = std::max(1, VisibleRowCount());
    int Target = 0;
    switch (Key) {
    case VK_SPACE: Target = fRow; break;
    case VK_UP: Target = fRow - 1; break;
    case VK_DOWN: Target = fRow + 1; break;
    case VK_PRIOR: Target = fRow - Page; break;
    case VK_NEXT: Target = fRow + Page; break;
    case VK_HOME: Target = fFixedRows; break;
    case VK_END: Target = fRowCount - 1; break;
    default: return false;
    }
    // The key counts only if its target, held within the data rows, is the current row. With one
    // fixed row and ten rows in all, Down on row 9 aims at 10, is clamped to 9 and chooses the row
    // again; Down on row 5 aims at 6 and is left to Navigate.
    if (std::clamp(Target, fFixedRows, fRowCount - 1) != fRow)
        return false;
    MoveTo(fCol, fRow, true);
    return true;
}

void TStringGrid::keyPressEvent(QKeyEvent* Event)
{
    const TKeyCode Code = KeyCodeOf(*Event);
    TKeyCode Key = Code;
    const TShiftState Shift = ShiftStateOf(Event->modifiers());
    if (OnKeyDown)
        OnKeyDown(this, Key, Shift);
    // The original code is compared too, because a key without a code is 0 from the start and may
    // still carry text. Only a handler that cleared a real code stops the key.
    if (Code != 0 && Key == 0)
        return;
    if (Key == VK_RETURN) {
        SetEditorMode(!fEditorShown);
        return;
    }
    if (Key == VK_F1 + 1) { // F2 opens and closes the editor
        SetEditorMode(!fEditorShown);
        return;
    }
    if (Key == VK_ESCAPE && fEditorShown) {
        CancelEdit();
        return;
    }
    // The order matters: Navigate would also accept an arrow at the first or last row, and the
    // forced selection would then never be raised.
    if (ChooseCurrentRowAgain(Key, Shift) || Navigate(Key, Shift))
        return;
    std::string Text = FromQString(Event->text());
    // The cast is needed where char is signed: the first UTF-8 byte of an accented letter, such as
    // 195, would read as -61 and be taken for a control character. Control characters, Delete and
    // Ctrl or Alt combinations go to the base class.
    if (Text.empty() || static_cast<unsigned char>(Text[0]) < 32 || Text[0] == 127 || (Shift & (ssCtrl | ssAlt))) {
        QAbstractScrollArea::keyPressEvent(Event);
        return;
    }
    if (OnKeyPress)
        OnKeyPress(this, Text);
    if (Text.empty())
        return;
    if (!fEditorShown && (fOptions & goEditing)) {
        SetEditorMode(true);
        // With the old text selected, the insertion below replaces it, so typing on a cell starts
        // its text anew. In an editor that was already open, the text goes in at the cursor.
        fEditor->selectAll();
    }
    if (fEditorShown) {
        fEditor->setFocus();
        fEditor->insert(ToQString(Text));
        // QLineEdit does not report an insertion made by code as a user's edit, so the cell and
        // OnSetEditText are updated by hand.
        EditorTextEdited(fEditor->text());
    }
}

void TStringGrid::keyReleaseEvent(QKeyEvent* Event)
{
    TKeyCode Key = KeyCodeOf(*Event);
    // A key held down produces repeated releases; handlers get just the final one.
    if (OnKeyUp && !Event->isAutoRepeat())
        OnKeyUp(this, Key, ShiftStateOf(Event->modifiers()));
}

// While the editor has the focus, keys go to it and not to keyPressEvent, so the grid's key events
// are raised from here in the same order. Returning true keeps the event from the editor.
bool TStringGrid::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched != fEditor)
        return QAbstractScrollArea::eventFilter(Watched, Event);
    switch (Event->type()) {
    case QEvent::KeyPress: {
        auto* KeyEvent = static_cast<QKeyEvent*>(Event);
        const TKeyCode Code = KeyCodeOf(*KeyEvent);
        TKeyCode Key = Code;
        const TShiftState Shift = ShiftStateOf(KeyEvent->modifiers());
        if (OnKeyDown)
            OnKeyDown(this, Key, Shift);
        if (Code != 0 && Key == 0)
            return true;
        switch (Key) {
        case VK_RETURN: SetEditorMode(false); return true;
        case VK_ESCAPE: CancelEdit(); return true;
        // These keys close the editor, keeping its text, and then move the current cell. Left,
        // Right, Home and End are not taken, so they move the cursor within the text.
        case VK_UP:
        case VK_DOWN:
        case VK_PRIOR:
        case VK_NEXT:
            SetEditorMode(false);
            Navigate(Key, Shift);
            return true;
        default: break;
        }
        std::string Text = FromQString(KeyEvent->text());
        if (!Text.empty() && static_cast<unsigned char>(Text[0]) >= 32 && Text[0] != 127 && OnKeyPress) {
            OnKeyPress(this, Text);
            if (Text.empty())
                return true;
            // Unchanged text is left for the editor to insert itself. If a handler turned a comma
            // into a point, the point is inserted here and the key is swallowed; otherwise both
            // would appear.
            if (Text != FromQString(KeyEvent->text())) {
                fEditor->insert(ToQString(Text));
                EditorTextEdited(fEditor->text());
                return true;
            }
        }
        return false;
    }
    case QEvent::KeyRelease: {
        auto* KeyEvent = static_cast<QKeyEvent*>(Event);
        TKeyCode Key = KeyCodeOf(*KeyEvent);
        if (OnKeyUp && !KeyEvent->isAutoRepeat())
            OnKeyUp(this, Key, ShiftStateOf(KeyEvent->modifiers()));
        return false;
    }
    case QEvent::FocusOut: LeaveIfFocusGone(); return false;
    default: return false;
    }
}

// ---------------------------------------------------------------------------------------
// Mouse and focus

void TStringGrid::mousePressEvent(QMouseEvent* Event)
{
    setFocus(Qt::MouseFocusReason);
    const QPoint P = Event->position().toPoint();
    // Sizing is tried before the cell lookup, so taking hold of an edge neither selects a cell nor
    // raises OnMouseDown.
    if (Event->button() == Qt::LeftButton && BeginColSizing(P.x(), P.y()))
        return;
    int C;
    int R;
    MouseToCell(P.x(), P.y(), C, R);
    if (Event->button() == Qt::LeftButton) {
        // Set for a press anywhere in the grid, fixed cells included, so titles raise OnClick too
        // although they never become current.
        fPressedOnGrid = true;
        // A whole-row grid keeps its column: only the row follows the click.
        if (C >= fFixedCols && R >= fFixedRows) {
            const bool RowSelect = (fOptions & goRowSelect) != 0;
            // The move is forced only for a repeated click on the current row; a click on another
            // row raises OnSelectCell through the ordinary move.
            MoveTo(RowSelect ? fCol : C, R, RowSelect && ChoosesCurrentRowAgain && R == fRow);
        }
    }
    const TMouseButton Button = Event->button() == Qt::RightButton    ? TMouseButton::mbRight
                                : Event->button() == Qt::MiddleButton ? TMouseButton::mbMiddle
                                                                      : TMouseButton::mbLeft;
    if (OnMouseDown)
        OnMouseDown(this, Button, ShiftStateOf(Event->modifiers(), Event->buttons()), P.x(), P.y());
}

void TStringGrid::mouseReleaseEvent(QMouseEvent* Event)
{
    // The end of a drag on a column's edge is no click: a title click would sort.
    const QPoint P = Event->position().toPoint();
    if (Event->button() == Qt::LeftButton && EndColSizing(P.x(), P.y()))
        return;
    if (Event->button() == Qt::LeftButton && fPressedOnGrid) {
        // Cleared before the handler runs, so that a handler which opens a dialog does not leave a
        // press pending. OnClick comes before OnMouseUp.
        fPressedOnGrid = false;
        if (OnClick)
            OnClick(this);
    }
    const TMouseButton Button = Event->button() == Qt::RightButton    ? TMouseButton::mbRight
                                : Event->button() == Qt::MiddleButton ? TMouseButton::mbMiddle
                                                                      : TMouseButton::mbLeft;
    if (OnMouseUp)
        OnMouseUp(this, Button, ShiftStateOf(Event->modifiers(), Event->buttons()), P.x(), P.y());
}

void TStringGrid::mouseDoubleClickEvent(QMouseEvent* Event)
{
    if (Event->button() != Qt::LeftButton)
        return;
    const QPoint Pos = Event->position().toPoint();
    const int Sized = ColSizingEdgeAt(Pos.x(), Pos.y());
    if (Sized >= 0) {
        if (OnColWidthReset)
            OnColWidthReset(this, Sized);
        // The button is still down: what follows is a drag of the edge where it now lies,
        // and the release that ends it is no click either.
        BeginColSizing(Pos.x(), Pos.y());
        return;
    }
    // Qt delivers the second press of a double click here instead of to mousePressEvent. Setting
    // the flag lets the second release raise OnClick as well, so the handlers see OnClick,
    // OnDblClick, OnClick.
    fPressedOnGrid = true;
    if (OnDblClick)
        OnDblClick(this);
    const QPoint P = Event->position().toPoint();
    int C;
    int R;
    MouseToCell(P.x(), P.y(), C, R);
    // The cell is looked up after OnDblClick, which may have scrolled or moved the selection. A
    // cell whose selection was refused is not current, so the editor does not open for it.
    if (C == fCol && R == fRow && (fOptions & goEditing))
        SetEditorMode(true);
}

void TStringGrid::mouseMoveEvent(QMouseEvent* Event)
{
    const QPoint P = Event->position().toPoint();
    if (fSizingCol >= 0) {
        // A release the grid never saw (the window lost the mouse) ends the drag too.
        if (Event->buttons() & Qt::LeftButton)
            DragColSizing(P.x());
        else
            EndColSizing(P.x(), P.y());
        return;
    }
    if (Event->buttons() == Qt::NoButton)
        ShowSizingCursor(P.x(), P.y());
    // Dragging with the button held carries the selection along, but only for a press that began
    // in the grid's cells area and not on a sizing edge.
    if ((Event->buttons() & Qt::LeftButton) && fPressedOnGrid) {
        int C;
        int R;
        MouseToCell(P.x(), P.y(), C, R);
        if (C >= fFixedCols && R >= fFixedRows && (R != fRow || (C != fCol && !(fOptions & goRowSelect))))
            MoveTo((fOptions & goRowSelect) ? fCol : C, R, false);
    }
    if (OnMouseMove)
        OnMouseMove(this, ShiftStateOf(Event->modifiers(), Event->buttons()), P.x(), P.y());
}

// ---------------------------------------------------------------------------------------
// Column sizing

int TStringGrid::ColSizingEdgeAt(int X, int Y) const
{
    if (!(fOptions & goColSizing) || Y < 0 || Y >= FixedHeight() || X < 0 || X >= viewport()->width())
        return -1;
    // The nearest edge wins; a scrolled column's edge hidden under the fixed ones is not there.
    int Found = -1;
    // One more than the reach, because the test below is strict: a distance of 3 is accepted and 4
    // is not. At equal distances the lower column wins.
    int Best = SizingReach + 1;
    for (int C = 0; C < fColCount; ++C) {
        const int Edge = ColLeft(C) + ColWidths(C) - 1; // the column's grid line
        if (C >= fFixedCols && Edge < FixedWidth())
            continue;
        const int Distance = std::abs(X - Edge);
        if (Distance < Best) {
            Best = Distance;
            Found = C;
        }
    }
    return Found;
}

bool TStringGrid::BeginColSizing(int X, int Y)
{
    const int C = ColSizingEdgeAt(X, Y);
    if (C < 0)
        return false;
    // Closed before the drag starts, since sizing changes the rectangles the editor is placed by.
    if (fEditorShown)
        SetEditorMode(false);
    fSizingCol = C;
    fSizingStartWidth = ColWidths(C);
    // Keeps the edge from jumping to the pointer. For a column at 100 with width 60 the edge is at
    // 159; a press at 161 stores 2, and dragging to 181 gives 181 - 2 - 100 + 1 = 80, exactly 20
    // wider.
    fSizingGrab = X - (ColLeft(C) + ColWidths(C) - 1);
    fPressedOnGrid = false;
    viewport()->setCursor(Qt::SplitHCursor);
    return true;
}

void TStringGrid::DragColSizing(int X)
{
    // The left edge is read afresh on each move, as scrolling may shift it. A pointer left of the
    // column gives a negative width, which the minimum replaces.
    const int Width = std::max(MinDraggedColWidth, X - fSizingGrab - ColLeft(fSizingCol) + 1);
    if (Width != ColWidths(fSizingCol))
        SetColWidths(fSizingCol, Width);
}

bool TStringGrid::EndColSizing(int X, int Y)
{
    if (fSizingCol < 0)
        return false;
    // The drag is over before the handler runs, so mouse events arriving meanwhile are not taken
    // for part of it.
    const int C = std::exchange(fSizingCol, -1);
    const int Width = ColWidths(C);
    ShowSizingCursor(X, Y);
    // Only the net change counts: an edge dragged away and back to its starting width reports
    // nothing.
    if (Width != fSizingStartWidth && OnColWidthChanged)
        OnColWidthChanged(this, C, Width);
    return true;
}

void TStringGrid::ShowSizingCursor(int X, int Y)
{
    if (ColSizingEdgeAt(X, Y) >= 0)
        viewport()->setCursor(Qt::SplitHCursor);
    else
        viewport()->unsetCursor();
}

void TStringGrid::wheelEvent(QWheelEvent* Event)
{
    const int Delta = Event->angleDelta().y();
    if (Delta == 0) {
        QAbstractScrollArea::wheelEvent(Event);
        return;
    }
    bool Handled = false;
    const QPoint P = Event->position().toPoint();
    const TShiftState Shift = ShiftStateOf(Event->modifiers(), Event->buttons());
    if (Delta < 0 && OnMouseWheelDown)
        OnMouseWheelDown(this, Shift, TPoint{P.x(), P.y()}, Handled);
    else if (Delta > 0 && OnMouseWheelUp)
        OnMouseWheelUp(this, Shift, TPoint{P.x(), P.y()}, Handled);
    if (!Handled) {
        // Qt counts 120 units per notch. A delta of -240 is two notches and scrolls six rows down;
        // a finer step such as 60 divides to 0 and is raised to one notch.
        const int Notches = std::max(1, std::abs(Delta) / 120);
        SetTopRow(fTopRow + (Delta < 0 ? 1 : -1) * Notches * WheelRows);
    }
    // Accepted even when a handler took it or the table is at its end, so that an enclosing scroll
    // area does not scroll instead.
    Event->accept();
}

bool TStringGrid::OwnsFocus(const QWidget* Widget) const
{
    return Widget == this || Widget == fEditor || Widget == viewport();
}

void TStringGrid::focusInEvent(QFocusEvent* Event)
{
    QAbstractScrollArea::focusInEvent(Event);
    viewport()->update();
    // Coming back from our own editor is not entering the grid.
    if (fFocusInside)
        return;
    // Set before OnEnter, so that a handler moving the focus elsewhere still gets the matching
    // OnExit.
    fFocusInside = true;
    if (OnEnter)
        OnEnter(this);
}

void TStringGrid::LeaveIfFocusGone()
{
    // Both the grid and its editor report losing the focus here. The test looks at who holds it
    // now, so a passage between the two raises nothing, and the flag keeps OnExit to one for each
    // OnEnter.
    if (!fFocusInside || OwnsFocus(QApplication::focusWidget()))
        return;
    fFocusInside = false;
    if (OnExit)
        OnExit(this);
}

void TStringGrid::focusOutEvent(QFocusEvent* Event)
{
    QAbstractScrollArea::focusOutEvent(Event);
    // The focus outline is drawn only while the grid has the keyboard, so it has to be painted
    // over now.
    viewport()->update();
    LeaveIfFocusGone();
}
