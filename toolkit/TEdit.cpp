#include "toolkit/TEdit.h"

#include "toolkit/TControls.h"

TEdit::TEdit(QWidget* Parent, const std::string& Text, int Left, int Top, int Width, int Height)
    : QLineEdit(ToQString(Text), Parent)
{
    SetBounds(this, Left, Top, Width, Height);
    connect(this, &QLineEdit::textChanged, this, [this] {
        // A copy: the handler may detach or replace itself while it runs.
        if (auto Handler = OnChange)
            Handler(this);
    });
}

std::string TEdit::Text() const { return FromQString(text()); }

void TEdit::SetText(const std::string& Text) { setText(ToQString(Text)); }
