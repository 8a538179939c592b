#pragma once
// The status line along the bottom of a window: a message on the left (what just happened,
// what was refused and why) and, on the right, a permanent text for lasting states (such as
// changes that a server has not yet confirmed). Texts are UTF-8. A message longer than the
// line ends in "…" and is shown whole when the pointer rests on it. A failure (a change to
// verify, one refused or dropped) stays until the user has seen it: a passing note or a
// clearing does not take its place, another failure or message does, and a click on the
// line tells it was seen.
#include <cstdint>
#include <string>

#include <QStatusBar>

class QLabel;
class QTimer;

class TStatusLine final : public QStatusBar {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TStatusLine)
public:
    explicit TStatusLine(QWidget* Parent);

    // Shows Text until the next message; with Milliseconds above 0, only for that long.
    void ShowMessage(const std::string& Text, int Milliseconds = 0);
    // Shows Text until the user has seen it (clicked the line) or another message comes.
    void ShowFailure(const std::string& Text);
    bool FailureUnseen() const { return fFailureUnseen; }
    // The user has seen the failure shown: what comes next may take its place.
    void FailureSeen();
    std::string Message() const;
    // The message as the line shows it now (shortened to its width), and the text shown on
    // hover (the whole message when it is shortened, else empty).
    std::string ShownMessage() const;
    std::string MessageHint() const;

    // The permanent text on the right; empty hides it.
    void SetStateText(const std::string& Text);
    std::string StateText() const;

protected:
    void mousePressEvent(QMouseEvent* Event) override;

private:
    void Show(const std::string& Text, int Milliseconds);

    bool fFailureUnseen = false;
    QLabel* fMessageLabel = nullptr;
    QLabel* fStateLabel = nullptr;
    QTimer* fClearTimer = nullptr;
};
