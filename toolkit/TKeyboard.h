#pragma once
// The keyboard between windows. A window manager usually gives the keyboard back to the
// window beneath when a question or a child window closes; without one (a virtual display,
// some kiosks) nothing does, and the program must: otherwise the shortcuts stop (no window
// is active) while typed text still lands in whatever box had it last.
#include <QPointer>
#include <QWidget>

// Gives Window the keyboard whether or not a window manager runs: raised, activated, and
// Control (when null: the control that last had the keyboard in Window) focused.
void GiveKeyboard(QWidget* Window, QWidget* Control = nullptr);

// Escape that no control of Window took for itself (an open cell editor, a drop-down)
// closes Window. The filter is owned by Window.
void CloseOnEscape(QWidget* Window);

// Each time Window is shown, it takes the keyboard (once it is on the screen).
void TakeKeyboardWhenShown(QWidget* Window);

// When Window closes or hides, the keyboard goes back to the control, in another window,
// that had it before Window took it; when that control is gone or can no longer take it,
// to the window that held it. The filter is owned by Window.
void ReturnKeyboardOnClose(QWidget* Window);

// A child window of the program: Escape closes it, and the keyboard goes back where it was
// when it closes.
void MakeChildWindow(QWidget* Window);

// Remembers the control that has the keyboard when made, and gives the keyboard back to it
// when destroyed: around a modal question or dialog.
class TKeyboardReturn final {
public:
    // Fallback: the window whose remembered control gets the keyboard when no control has it
    // now (the program was not the active one).
    explicit TKeyboardReturn(QWidget* Fallback = nullptr);
    ~TKeyboardReturn();
    TKeyboardReturn(const TKeyboardReturn&) = delete;
    TKeyboardReturn& operator=(const TKeyboardReturn&) = delete;
    TKeyboardReturn(TKeyboardReturn&&) = delete;
    TKeyboardReturn& operator=(TKeyboardReturn&&) = delete;

private:
    QPointer<QWidget> fControl;
    QPointer<QWidget> fWindow;
};
