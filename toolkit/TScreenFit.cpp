#include "toolkit/TScreenFit.h"

#include <algorithm>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {
std::optional<QRect>& TestArea()
{
    static std::optional<QRect> Area;
    return Area;
}
} // namespace

QRect AvailableArea(const QPoint& Point)
{
    if (TestArea())
        return *TestArea();
    QScreen* Screen = QGuiApplication::screenAt(Point);
    if (!Screen)
        Screen = QGuiApplication::primaryScreen();
    return Screen ? Screen->availableGeometry() : QRect();
}

bool OnAScreen(const QPoint& Point)
{
    return TestArea() ? TestArea()->contains(Point) : QGuiApplication::screenAt(Point) != nullptr;
}

void SetAvailableAreaForTests(std::optional<QRect> Area) { TestArea() = Area; }

void FitWindowInto(QWidget* Window, const QRect& Area)
{
    if (Area.isEmpty())
        return;
    const QRect Frame = Window->frameGeometry();
    const QRect Inner = Window->geometry();
    // The frame around the window's own area (none before the window is shown, or without
    // a window manager).
    const QMargins FrameMargins(Inner.left() - Frame.left(), Inner.top() - Frame.top(), Frame.right() - Inner.right(),
                                Frame.bottom() - Inner.bottom());
    if (Window->isMaximized() || Window->isFullScreen()) {
        // Sized by a window manager, it lies in the area already, give or take its frame.
        if (!Area.marginsAdded(FrameMargins).contains(Inner))
            Window->setGeometry(Area.marginsRemoved(FrameMargins));
        return;
    }
    const QSize Room = Area.size().shrunkBy(FrameMargins);
    const QSize Size = Window->size().boundedTo(Room).expandedTo(Window->minimumSize());
    if (Size != Window->size())
        Window->resize(Size);
    const QRect Whole = Window->frameGeometry();
    // Whole inside the area, title bar first when it cannot be.
    const int Left = std::max(Area.left(), std::min(Whole.left(), Area.right() - Whole.width() + 1));
    const int Top = std::max(Area.top(), std::min(Whole.top(), Area.bottom() - Whole.height() + 1));
    if (Left != Whole.left() || Top != Whole.top())
        Window->move(Left, Top);
}

void FitWindowOnScreen(QWidget* Window) { FitWindowInto(Window, AvailableArea(Window->frameGeometry().center())); }
