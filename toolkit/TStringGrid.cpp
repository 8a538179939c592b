#include "toolkit/TStringGrid.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <algorithm>

#include "toolkit/TControls.h"

namespace {

const std::string EmptyText;

// Outline of the current row or cell while the grid has the keyboard: amber, which stands
// out on the selection's navy and on the status colours alike.
constexpr QRgb kFocusColor = 0xFFFFB000;
constexpr int kFocusPenWidth = 2;

// Rows a wheel notch scrolls.
constexpr int WheelRows = 3;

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
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setSingleStep(20);
    fRowHeight = QFontMetrics(font()).height() + 7;
    fCells.resize(static_cast<size_t>(fColCount) * static_cast<size_t>(fRowCount));
    fColWidths.assign(static_cast<size_t>(fColCount), fDefaultColWidth);
    fCanvas->Font = fFont;

    fEditor = new QLineEdit(viewport());
    fEditor->setFrame(false);
    fEditor->hide();
    fEditor->installEventFilter(this);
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
    std::vector<std::string> Cells(static_cast<size_t>(Count) * static_cast<size_t>(fRowCount));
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
    if (fEditorShown && ACol == fCol && ARow == fRow && FromQString(fEditor->text()) != Value)
        fEditor->setText(ToQString(Value));
    // Only a visible cell needs painting again; loading a long table stays cheap.
    if (ARow >= fFixedRows && (ARow < fTopRow || ARow > fTopRow + VisibleRowCount()))
        return;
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
    if (ARow < fFixedRows)
        --fFixedRows;
    if (fEditorShown && ARow == fRow)
        SetEditorMode(false);
    EnsureCurrentCell();
    UpdateScrollBars();
    viewport()->update();
}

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
        SetEditorMode(false);
        fCol = ACol;
        fRow = ARow;
    }
    ScrollIntoView(ACol, ARow);
    viewport()->update();
    return true;
}

void TStringGrid::SetCol(int ACol)
{
    MoveTo(ACol, fRow, ACol < fFixedCols);
}

void TStringGrid::SetRow(int ARow)
{
    MoveTo(fCol, ARow, ARow < fFixedRows);
}

void TStringGrid::SetTopRow(int ARow)
{
    const int MaxTop = std::max(fFixedRows, fRowCount - std::max(1, VisibleRowCount()));
    ARow = std::clamp(ARow, fFixedRows, MaxTop);
    if (ARow == fTopRow)
        return;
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
        X += ColWidths(C);
        if (X > Scroll)
            return C;
    }
    return fFixedCols;
}

int TStringGrid::VisibleRowCount() const
{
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
    fTopRow = fFixedRows + verticalScrollBar()->value();
    if (fEditorShown)
        PlaceEditor();
    viewport()->update();
}

void TStringGrid::resizeEvent(QResizeEvent* Event)
{
    QAbstractScrollArea::resizeEvent(Event);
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

void TStringGrid::SetDefaultColWidth(int Width)
{
    fDefaultColWidth = std::max(0, Width);
}

void TStringGrid::SetDefaultRowHeight(int Height)
{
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
    int X = FixedWidth() - HScroll();
    for (int C = fFixedCols; C < ACol; ++C)
        X += ColWidths(C);
    return X;
}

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

TPoint TStringGrid::ScreenToClient(const TPoint& Screen) const
{
    const QPoint P = viewport()->mapFromGlobal(QPoint(Screen.X, Screen.Y));
    return TPoint{P.x(), P.y()};
}

// ---------------------------------------------------------------------------------------
// Look

void TStringGrid::SetOptions(TGridOptions Options)
{
    fOptions = Options;
    if (!(fOptions & goEditing) && fEditorShown)
        SetEditorMode(false);
    viewport()->update();
}

void TStringGrid::SetColor(TColor Color)
{
    fColor = Color;
    viewport()->update();
}

void TStringGrid::SetHint(const std::string& Hint)
{
    if (Hint == fHint)
        return;
    fHint = Hint;
    const QString Text = fShowHint ? ToQString(fHint) : QString();
    viewport()->setToolTip(Text);
    if (QToolTip::isVisible() && viewport()->underMouse())
        QToolTip::showText(QCursor::pos(), Text, viewport());
}

void TStringGrid::SetShowHint(bool Show)
{
    fShowHint = Show;
    viewport()->setToolTip(fShowHint ? ToQString(fHint) : QString());
}

void TStringGrid::Repaint() { viewport()->repaint(); }

void TStringGrid::Invalidate() { viewport()->update(); }

void TStringGrid::paintEvent(QPaintEvent* Event)
{
    (void)Event;
    QPainter Painter(viewport());
    const int W = viewport()->width();
    const int H = viewport()->height();
    Painter.fillRect(0, 0, W, H, ColorToQColor(fColor, palette().color(QPalette::Base)));
    fCanvas->BeginPaint(&Painter);

    // Rows on screen: the fixed ones, then the scrollable ones from the top row. Nothing
    // below the client area is visited.
    std::vector<int> Rows;
    for (int R = 0; R < fFixedRows && R * fRowHeight < H; ++R)
        Rows.push_back(R);
    for (int R = fTopRow, Y = FixedHeight(); R < fRowCount && Y < H; ++R, Y += fRowHeight)
        Rows.push_back(R);

    const int Fixed = FixedWidth();
    const QColor LineColor = palette().color(QPalette::Mid);
    for (int C = 0; C < fColCount; ++C) {
        const int Left = ColLeft(C);
        const int Right = Left + ColWidths(C);
        if (Left >= W)
            break;
        const bool FixedCol = C < fFixedCols;
        if (!FixedCol && Right <= Fixed)
            continue;
        Painter.save();
        if (!FixedCol)
            Painter.setClipRect(Fixed, 0, W - Fixed, H);
        for (int R : Rows) {
            const TRect Rect = CellRect(C, R);
            PaintCell(Painter, C, R, Rect);
            const bool FixedCell = FixedCol || R < fFixedRows;
            Painter.setPen(LineColor);
            if (fOptions & (FixedCell ? goFixedVertLine : goVertLine))
                Painter.drawLine(Rect.Right, Rect.Top, Rect.Right, Rect.Bottom);
            if (fOptions & (FixedCell ? goFixedHorzLine : goHorzLine))
                Painter.drawLine(Rect.Left, Rect.Bottom, Rect.Right, Rect.Bottom);
        }
        Painter.restore();
    }
    PaintFocus(Painter);
    fCanvas->EndPaint();
    // Measurements outside painting use the grid's font again.
    fCanvas->Font = fFont;
}

void TStringGrid::PaintFocus(QPainter& Painter)
{
    // Drawn over the cells (and whatever OnDrawCell painted), so that the grid holding the
    // keyboard shows it whatever colours its cells take.
    if (!hasFocus() || fRow < fFixedRows || fRow >= fRowCount || fCol < fFixedCols || fCol >= fColCount)
        return;
    const TRect Cell = CellRect(fCol, fRow);
    if (Cell.Height() <= 0)
        return;
    int Left = Cell.Left;
    int Right = Cell.Right;
    if (fOptions & goRowSelect) {
        Left = FixedWidth();
        Right = std::min(viewport()->width(), ColLeft(fColCount - 1) + ColWidths(fColCount - 1)) - 1;
    }
    if (Right <= Left)
        return;
    Painter.save();
    Painter.setClipRect(FixedWidth(), FixedHeight(), viewport()->width(), viewport()->height());
    QPen Pen(QColor(kFocusColor), kFocusPenWidth);
    Pen.setJoinStyle(Qt::MiterJoin);
    Painter.setPen(Pen);
    Painter.setBrush(Qt::NoBrush);
    // The pen straddles the path: inset by half its width to stay inside the row.
    const int Inset = kFocusPenWidth / 2;
    Painter.drawRect(QRect(QPoint(Left + Inset, Cell.Top + Inset), QPoint(Right - Inset, Cell.Bottom - Inset)));
    Painter.restore();
}

void TStringGrid::PaintCell(QPainter& Painter, int ACol, int ARow, const TRect& Rect)
{
    TGridDrawState State = 0;
    const bool FixedCell = ACol < fFixedCols || ARow < fFixedRows;
    if (FixedCell)
        State |= gdFixed;
    else if (ARow == fRow && ((fOptions & goRowSelect) || ACol == fCol)) {
        State |= gdSelected;
        if (ACol == fCol && hasFocus())
            State |= gdFocused;
    }
    fCanvas->Font = fFont;
    if (State & gdFixed)
        fCanvas->Brush.Color = clBtnFace;
    else if (State & gdSelected)
        fCanvas->Brush.Color = clHighlight;
    else
        fCanvas->Brush.Color = fColor;
    if (DefaultDrawing) {
        fCanvas->FillRect(Rect);
        if (State & gdSelected)
            fCanvas->Font.Color = clHighlightText;
        const std::string& Text = Cells(ACol, ARow);
        fCanvas->TextRect(Rect, Rect.Left + 2, Rect.Top + (Rect.Height() - fCanvas->TextHeight(Text)) / 2, Text);
        fCanvas->Font = fFont;
    }
    if (OnDrawCell) {
        Painter.save();
        OnDrawCell(this, ACol, ARow, Rect, State);
        Painter.restore();
    }
}

// ---------------------------------------------------------------------------------------
// Editing

void TStringGrid::SetEditorMode(bool Show)
{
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
    if (!(fOptions & goEditing) || fColCount <= fFixedCols || fRowCount <= fFixedRows)
        return;
    fEditOriginal = Cells(fCol, fRow);
    std::string Value = fEditOriginal;
    if (OnGetEditText)
        OnGetEditText(this, fCol, fRow, Value);
    fEditor->setText(ToQString(Value));
    fEditorShown = true;
    ScrollIntoView(fCol, fRow);
    PlaceEditor();
    fEditor->show();
    if (hasFocus())
        fEditor->setFocus();
}

void TStringGrid::PlaceEditor()
{
    const TRect R = CellRect(fCol, fRow);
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
    const int ACol = fCol;
    const int ARow = fRow;
    SetCells(ACol, ARow, Value);
    if (OnSetEditText)
        OnSetEditText(this, ACol, ARow, Value);
}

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
    const int Page = std::max(1, VisibleRowCount());
    switch (Key) {
    case VK_UP: MoveTo(fCol, fRow - 1, false); return true;
    case VK_DOWN: MoveTo(fCol, fRow + 1, false); return true;
    case VK_PRIOR:
        SetTopRow(fTopRow - Page);
        MoveTo(fCol, fRow - Page, false);
        return true;
    case VK_NEXT:
        SetTopRow(fTopRow + Page);
        MoveTo(fCol, fRow + Page, false);
        return true;
    case VK_HOME:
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
        if (WholeRows) {
            QScrollBar* Bar = horizontalScrollBar();
            Bar->setValue(Bar->value() + (Key == VK_LEFT ? -Bar->singleStep() : Bar->singleStep()));
        } else
            MoveTo(fCol + (Key == VK_LEFT ? -1 : 1), fRow, false);
        return true;
    default: return false;
    }
}

void TStringGrid::keyPressEvent(QKeyEvent* Event)
{
    const TKeyCode Code = KeyCodeOf(*Event);
    TKeyCode Key = Code;
    const TShiftState Shift = ShiftStateOf(Event->modifiers());
    if (OnKeyDown)
        OnKeyDown(this, Key, Shift);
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
    if (Navigate(Key, Shift))
        return;
    std::string Text = FromQString(Event->text());
    if (Text.empty() || static_cast<unsigned char>(Text[0]) < 32 || Text[0] == 127 ||
        (Shift & (ssCtrl | ssAlt))) {
        QAbstractScrollArea::keyPressEvent(Event);
        return;
    }
    if (OnKeyPress)
        OnKeyPress(this, Text);
    if (Text.empty())
        return;
    if (!fEditorShown && (fOptions & goEditing)) {
        SetEditorMode(true);
        fEditor->selectAll();
    }
    if (fEditorShown) {
        fEditor->setFocus();
        fEditor->insert(ToQString(Text));
        EditorTextEdited(fEditor->text());
    }
}

void TStringGrid::keyReleaseEvent(QKeyEvent* Event)
{
    TKeyCode Key = KeyCodeOf(*Event);
    if (OnKeyUp && !Event->isAutoRepeat())
        OnKeyUp(this, Key, ShiftStateOf(Event->modifiers()));
}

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
        case VK_RETURN:
            SetEditorMode(false);
            return true;
        case VK_ESCAPE:
            CancelEdit();
            return true;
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
    case QEvent::FocusOut:
        LeaveIfFocusGone();
        return false;
    default: return false;
    }
}

// ---------------------------------------------------------------------------------------
// Mouse and focus

void TStringGrid::mousePressEvent(QMouseEvent* Event)
{
    setFocus(Qt::MouseFocusReason);
    const QPoint P = Event->position().toPoint();
    int C;
    int R;
    MouseToCell(P.x(), P.y(), C, R);
    if (Event->button() == Qt::LeftButton) {
        fPressedOnGrid = true;
        // A whole-row grid keeps its column: only the row follows the click. Clicking its
        // current row selects it again, so that a lone row (one payment) can be chosen.
        if (C >= fFixedCols && R >= fFixedRows) {
            const bool RowSelect = (fOptions & goRowSelect) != 0;
            MoveTo(RowSelect ? fCol : C, R, RowSelect && R == fRow);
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
    const QPoint P = Event->position().toPoint();
    if (Event->button() == Qt::LeftButton && fPressedOnGrid) {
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
    fPressedOnGrid = true;
    if (OnDblClick)
        OnDblClick(this);
    const QPoint P = Event->position().toPoint();
    int C;
    int R;
    MouseToCell(P.x(), P.y(), C, R);
    if (C == fCol && R == fRow && (fOptions & goEditing))
        SetEditorMode(true);
}

void TStringGrid::mouseMoveEvent(QMouseEvent* Event)
{
    const QPoint P = Event->position().toPoint();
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
        const int Notches = std::max(1, std::abs(Delta) / 120);
        SetTopRow(fTopRow + (Delta < 0 ? 1 : -1) * Notches * WheelRows);
    }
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
    fFocusInside = true;
    if (OnEnter)
        OnEnter(this);
}

void TStringGrid::LeaveIfFocusGone()
{
    if (!fFocusInside || OwnsFocus(QApplication::focusWidget()))
        return;
    fFocusInside = false;
    if (OnExit)
        OnExit(this);
}

void TStringGrid::focusOutEvent(QFocusEvent* Event)
{
    QAbstractScrollArea::focusOutEvent(Event);
    viewport()->update();
    LeaveIfFocusGone();
}
