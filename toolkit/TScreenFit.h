#pragma once
// Windows kept whole on the screen: the area a window may take (the screen's available
// geometry: the screen less the panels and docks), and a window fitted into it. Tests stand
// a small screen in for the real ones.
#include <optional>

#include <QPoint>
#include <QRect>

class QWidget;

// The available area of the screen that holds Point (the primary screen's when none does),
// in pixels; empty when there is no screen. With an area set for tests, that area.
QRect AvailableArea(const QPoint& Point);
// Whether Point lies on a screen (on the test area, when one is set).
bool OnAScreen(const QPoint& Point);
// Stands Area in for every screen; nullopt gives the real screens back.
void SetAvailableAreaForTests(std::optional<QRect> Area);

// Shrinks and moves Window, its frame (title bar, borders) included, so that it lies whole in
// Area; the title bar stays in it when the window cannot shrink enough. A maximized or full
// screen window is given the area itself: without a window manager, the state alone does
// not size it.
void FitWindowInto(QWidget* Window, const QRect& Area);
// FitWindowInto the available area of the screen that holds the window's centre.
void FitWindowOnScreen(QWidget* Window);
