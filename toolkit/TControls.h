#pragma once
// Basic controls of our toolkit layer: windows, labels and buttons placed in pixels inside
// their parent's client area, as window layouts give them. Texts cross this layer as
// UTF-8 byte strings.
#include <functional>
#include <string>

#include <QLabel>
#include <QPushButton>
#include <QWidget>

QString ToQString(const std::string& Text);
std::string FromQString(const QString& Text);

// Moves and sizes a child control; W or H below 0 keep the current value.
void SetBounds(QWidget* Control, int Left, int Top, int Width, int Height);

// A top-level window. Closing it only hides it, unless an OnClose handler is set, which
// then decides.
class TForm : public QWidget {
    Q_OBJECT
public:
    explicit TForm(QWidget* Parent = nullptr);
    void SetCaption(const std::string& Caption);
    std::string Caption() const;
    // Outer position of the window on the screen and size of its client area.
    void SetPosition(int Left, int Top);
    void SetClientSize(int Width, int Height);

    std::function<void()> OnClose;

protected:
    void closeEvent(QCloseEvent* Event) override;
};

// A label that fits its text (autosize).
class TLabel final : public QLabel {
    Q_OBJECT
public:
    TLabel(QWidget* Parent, const std::string& Caption, int Left, int Top);
    void SetCaption(const std::string& Caption);
    std::string Caption() const;
    // Display only: the label shows Format(Caption), right-aligned in Width pixels, while
    // Caption() keeps the text as set. The current caption is shown again at once.
    void SetDisplayFormat(std::function<std::string(const std::string&)> Format, int Width);

private:
    std::function<std::string(const std::string&)> fDisplayFormat;
    std::string fCaption;
};

// A caption may mark its mnemonic with '&' ("&Ajouter": Alt+A presses it); Caption()
// gives the text without the mark ("&&" stands for one '&').
class TButton final : public QPushButton {
    Q_OBJECT
public:
    TButton(QWidget* Parent, const std::string& Caption, int Left, int Top, int Width, int Height);
    std::string Caption() const;
};
