// The string grid's look: options, colours, hint, and painting the visible cells.
#include <algorithm>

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

// Outline of the current row or cell while the grid has the keyboard: amber, which stands
// out on the selection's navy and on the status colours alike.
constexpr QRgb kFocusColor = 0xFFFFB000;
constexpr int kFocusPenWidth = 2;

} // namespace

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
