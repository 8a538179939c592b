#include "toolkit/TStatusLine.h"

#include <QLabel>

#include "toolkit/TControls.h"

TStatusLine::TStatusLine(QWidget* Parent) : QStatusBar(Parent)
{
    setSizeGripEnabled(false);
    fStateLabel = new QLabel(this);
    fStateLabel->setTextFormat(Qt::PlainText);
    fStateLabel->hide();
    addPermanentWidget(fStateLabel);
    // A fixed height keeps the window's client area stable whatever the line shows.
    setFixedHeight(fontMetrics().height() + 8);
}

void TStatusLine::ShowMessage(const std::string& Text, int Milliseconds)
{
    showMessage(ToQString(Text), Milliseconds > 0 ? Milliseconds : 0);
}

std::string TStatusLine::Message() const { return FromQString(currentMessage()); }

void TStatusLine::SetStateText(const std::string& Text)
{
    fStateLabel->setText(ToQString(Text));
    fStateLabel->setVisible(!Text.empty());
}

std::string TStatusLine::StateText() const { return FromQString(fStateLabel->text()); }
