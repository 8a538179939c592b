/*
 * Translates Qt key events and modifier flags into the toolkit's key codes and shift sets. The two
 * functions are independent and keep no state: KeyCodeOf tells which key it was and ignores Shift,
 * Ctrl and Alt held with it, which ShiftStateOf reports separately.
 */
#include "toolkit/TEvents.h"

#include <QKeyEvent>

TKeyCode KeyCodeOf(const QKeyEvent& Event)
{
    const int Key = Event.key();
    // Tested first because Qt gives keypad digits the same key values as the main row: 5 on the
    // keypad becomes 96 + 5 = 101, on the main row 53. Keypad keys not listed here, such as Enter
    // or the arrows, fall through to the general mapping below.
    if (Event.modifiers() & Qt::KeypadModifier) {
        if (Key >= Qt::Key_0 && Key <= Qt::Key_9)
            return static_cast<TKeyCode>(VK_NUMPAD0 + (Key - Qt::Key_0));
        switch (Key) {
        case Qt::Key_Asterisk: return VK_MULTIPLY;
        case Qt::Key_Plus: return VK_ADD;
        case Qt::Key_Comma: return VK_SEPARATOR;
        case Qt::Key_Minus: return VK_SUBTRACT;
        case Qt::Key_Period: return VK_DECIMAL;
        case Qt::Key_Slash: return VK_DIVIDE;
        default: break;
        }
    }
    // Qt's values for these keys are already the codes wanted (Key_A is 65, Key_0 is 48, Key_Space
    // is 32), so they pass unchanged.
    if ((Key >= Qt::Key_A && Key <= Qt::Key_Z) || (Key >= Qt::Key_0 && Key <= Qt::Key_9) || Key == Qt::Key_Space)
        return static_cast<TKeyCode>(Key);
    // Both ranges are contiguous: F5 becomes 112 + 4 = 116.
    if (Key >= Qt::Key_F1 && Key <= Qt::Key_F24)
        return static_cast<TKeyCode>(VK_F1 + (Key - Qt::Key_F1));
    switch (Key) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as a key of its own; here it is Tab again, and the Shift is found
    // through ShiftStateOf.
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    default: return 0;
    }
}

// Each flag adds its own bit, so Shift with the left button gives 1 + 8 = 9. ssDouble is not set
// here, since neither argument tells of a double click.
TShiftState ShiftStateOf(Qt::KeyboardModifiers Modifiers, Qt::MouseButtons Buttons)
{
    TShiftState Result = 0;
    if (Modifiers & Qt::ShiftModifier)
        Result |= ssShift;
    if (Modifiers & Qt::AltModifier)
        Result |= ssAlt;
    if (Modifiers & Qt::ControlModifier)
        Result |= ssCtrl;
    if (Buttons & Qt::LeftButton)
        Result |= ssLeft;
    if (Buttons & Qt::RightButton)
        Result |= ssRight;
    if (Buttons & Qt::MiddleButton)
        Result |= ssMiddle;
    return Result;
}
