#include "toolkit/TKeyboard.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QTimer>

namespace {

bool CanTakeKeyboard(const QWidget* Control)
{
    return Control->isVisible() && Control->isEnabled() && (Control->focusPolicy() & Qt::TabFocus) != 0;
}

// Control when it can take the keyboard, else the next control of its window in the tab
// order that can; null when none can.
QWidget* FocusableFrom(QWidget* Control)
{
    QWidget* Candidate = Control;
    for (int Steps = 0; Candidate && Steps < 1000; ++Steps) {
        if (Candidate->window() == Control->window() && CanTakeKeyboard(Candidate))
            return Candidate;
        Candidate = Candidate->nextInFocusChain();
        if (Candidate == Control)
            break;
    }
    return nullptr;
}

bool Within(const QWidget* Window, const QWidget* Control)
{
    return Control && (Control == Window || Window->isAncestorOf(Control));
}

class TEscapeCloser final : public QObject {
public:
    explicit TEscapeCloser(QWidget* Window) : QObject(Window), fWindow(Window) { }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        // Only an Escape that came up to the window itself: a control that uses the key
        // (an editor cancelling its typing) has accepted it on the way.
        if (Watched == fWindow && Event->type() == QEvent::KeyPress) {
            const auto* Key = static_cast<QKeyEvent*>(Event);
            if (Key->key() == Qt::Key_Escape && (Key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
                fWindow->close();
                return true;
            }
        }
        return QObject::eventFilter(Watched, Event);
    }

private:
    QWidget* fWindow;
};

class TShownTaker final : public QObject {
public:
    explicit TShownTaker(QWidget* Window) : QObject(Window), fWindow(Window) { }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        // After the show: the window must be on the screen to be activated.
        if (Watched == fWindow && Event->type() == QEvent::Show && !Event->spontaneous())
            QTimer::singleShot(0, fWindow, [Window = fWindow] { GiveKeyboard(Window); });
        return QObject::eventFilter(Watched, Event);
    }

private:
    QWidget* fWindow;
};

class TKeyboardGiver final : public QObject {
public:
    explicit TKeyboardGiver(QWidget* Window) : QObject(Window), fWindow(Window)
    {
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget* Old, QWidget* Now) {
            for (QWidget* Control : {Old, Now})
                if (Control && !Within(fWindow, Control)) {
                    fOutside = Control;
                    fOutsideWindow = Control->window();
                }
            if (Within(fWindow, Now) && fOutside) {
                fLeft = fOutside;
                fLeftWindow = fOutsideWindow;
            }
        });
    }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Watched == fWindow && Event->type() == QEvent::Hide && !Event->spontaneous() && HoldsKeyboard())
            GiveBack();
        return QObject::eventFilter(Watched, Event);
    }

private:
    // Whether the window going away has the keyboard: else the user works elsewhere, and
    // the keyboard stays where it is.
    bool HoldsKeyboard() const
    {
        const QWidget* Active = QApplication::activeWindow();
        return !Active || Active == fWindow || Within(fWindow, QApplication::focusWidget());
    }

    void GiveBack()
    {
        QWidget* Window = fLeft ? fLeft->window() : fLeftWindow.data();
        if (!Window || Window == fWindow || !Window->isVisible())
            return;
        // Once this window is down: the window manager, when there is one, may activate
        // another in between.
        QTimer::singleShot(0, Window, [Window, Control = fLeft] { GiveKeyboard(Window, Control); });
    }

    QWidget* fWindow;
    QPointer<QWidget> fOutside;
    QPointer<QWidget> fOutsideWindow;
    QPointer<QWidget> fLeft;
    QPointer<QWidget> fLeftWindow;
};

} // namespace

void GiveKeyboard(QWidget* Window, QWidget* Control)
{
    if (!Window)
        return;
    QWidget* Top = Window->window();
    if (!Top->isVisible())
        return;
    Top->raise();
    Top->activateWindow();
    QWidget* Wanted = Control && Control->window() == Top ? Control : Top->focusWidget();
    // A window that never had the keyboard: its first control in the tab order.
    if (QWidget* Target = FocusableFrom(Wanted ? Wanted : Top))
        Target->setFocus(Qt::ActiveWindowFocusReason);
    else if (!Top->focusWidget())
        Top->setFocus(Qt::ActiveWindowFocusReason);
}

void CloseOnEscape(QWidget* Window) { Window->installEventFilter(new TEscapeCloser(Window)); }

void TakeKeyboardWhenShown(QWidget* Window) { Window->installEventFilter(new TShownTaker(Window)); }

void ReturnKeyboardOnClose(QWidget* Window) { Window->installEventFilter(new TKeyboardGiver(Window)); }

void MakeChildWindow(QWidget* Window)
{
    // A dialog closes on Escape by itself (rejected).
    if (!qobject_cast<QDialog*>(Window))
        CloseOnEscape(Window);
    ReturnKeyboardOnClose(Window);
}

TKeyboardReturn::TKeyboardReturn(QWidget* Fallback) : fControl(QApplication::focusWidget())
{
    if (!fControl && Fallback)
        fControl = Fallback->window()->focusWidget();
    fWindow = fControl ? fControl->window() : Fallback ? Fallback->window() : nullptr;
}

TKeyboardReturn::~TKeyboardReturn()
{
    if (fWindow && fWindow->isVisible())
        GiveKeyboard(fWindow, fControl);
}
