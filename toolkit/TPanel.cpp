/*
 * Draws a raised one-pixel frame at bounds given in pixels within its parent.
 */
#include "toolkit/TPanel.h"

#include "toolkit/TControls.h"

TPanel::TPanel(QWidget* Parent, int Left, int Top, int Width, int Height) : QFrame(Parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    SetBounds(this, Left, Top, Width, Height);
}
