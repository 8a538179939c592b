/*
 * Wraps Qt widgets so that captions go in and come out as UTF-8 std::string while the widgets hold
 * QString, with ToQString and FromQString as the crossing points. TLabel stores the caption itself
 * once a display format is set, since the text on show no longer tells what was set. TButton
 * leaves the '&' marks in the widget's text, where Qt needs them, and strips them when the caption
 * is read.
 */
#include "toolkit/TControls.h"

#include <QCloseEvent>

QString ToQString(const std::string& Text)
{
    // The length is passed along, so a zero byte inside the text does not cut it short.
    return QString::fromUtf8(Text.data(), static_cast<qsizetype>(Text.size()));
}

std::string FromQString(const QString& Text)
{
    const QByteArray Bytes = Text.toUtf8();
    return std::string(Bytes.constData(), static_cast<size_t>(Bytes.size()));
}

void SetBounds(QWidget* Control, int Left, int Top, int Width, int Height)
{
    Control->move(Left, Top);
    Control->resize(Width < 0 ? Control->width() : Width, Height < 0 ? Control->height() : Height);
}

TForm::TForm(QWidget* Parent) : QWidget(Parent, Qt::Window) { }

void TForm::SetCaption(const std::string& Caption) { setWindowTitle(ToQString(Caption)); }

std::string TForm::Caption() const { return FromQString(windowTitle()); }

void TForm::SetPosition(int Left, int Top) { move(Left, Top); }

void TForm::SetClientSize(int Width, int Height) { resize(Width, Height); }

void TForm::closeEvent(QCloseEvent* Event)
{
    if (OnClose) {
        OnClose();
        return;
    }
    // An ignored event stops Qt's own closing, so close() returns false even though the window
    // disappears.
    Event->ignore();
    hide();
}

TLabel::TLabel(QWidget* Parent, const std::string& Caption, int Left, int Top) : QLabel(Parent)
{
    // Captions often come from the servers: markup in them is text, never formatting.
    setTextFormat(Qt::PlainText);
    move(Left, Top);
    SetCaption(Caption);
}

void TLabel::SetCaption(const std::string& Caption)
{
    if (fDisplayFormat) {
        // The raw text is kept for Caption(); there is no adjustSize on this path, so the width
        // given to SetDisplayFormat holds.
        fCaption = Caption;
        setText(ToQString(fDisplayFormat(Caption)));
        return;
    }
    setText(ToQString(Caption));
    adjustSize();
}

std::string TLabel::Caption() const { return fDisplayFormat ? fCaption : FromQString(text()); }

void TLabel::SetDisplayFormat(std::function<std::string(const std::string&)> Format, int Width)
{
    // Read before the format is replaced: Caption() picks its source by fDisplayFormat, and under
    // a first format fCaption would still be empty.
    const std::string Current = Caption();
    fDisplayFormat = std::move(Format);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    resize(Width, sizeHint().height());
    SetCaption(Current);
}

namespace {

// The text without mnemonic marks: "&&" is a literal '&', a lone '&' marks the next letter.
std::string WithoutMarks(const std::string& Text)
{
    std::string Out;
    for (size_t I = 0; I < Text.size(); ++I) {
        // The mark is skipped and the next byte copied without a look: "&Ajouter" gives "Ajouter",
        // "R&&D" gives "R&D". A '&' at the very end marks nothing and is kept.
        if (Text[I] == '&' && I + 1 < Text.size())
            ++I;
        Out += Text[I];
    }
    return Out;
}

} // namespace

TButton::TButton(QWidget* Parent, const std::string& Caption, int Left, int Top, int Width, int Height)
    : QPushButton(ToQString(Caption), Parent)
{
    SetBounds(this, Left, Top, Width, Height);
}

std::string TButton::Caption() const { return WithoutMarks(FromQString(text())); }
