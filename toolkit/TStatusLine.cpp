#include "toolkit/TStatusLine.h"

#include <QLabel>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QTimer>

#include "toolkit/TControls.h"

namespace {

// A one-line label that shortens its text to its width with "…" and then shows the whole of
// it on hover. It asks for no width of its own: the line gives it what the buttons leave.
class TElidedLabel final : public QLabel {
public:
    explicit TElidedLabel(QWidget* Parent) : QLabel(Parent)
    {
        setTextFormat(Qt::PlainText);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setMinimumWidth(1);
    }

    void SetWholeText(const QString& Text)
    {
        fWhole = Text;
        Fit();
    }
    const QString& WholeText() const { return fWhole; }

protected:
    void resizeEvent(QResizeEvent* Event) override
    {
        QLabel::resizeEvent(Event);
        Fit();
    }

private:
    void Fit()
    {
        // One line: line breaks in a message read as spaces.
        QString Line = fWhole;
        Line.replace(QLatin1Char('\n'), QLatin1Char(' '));
        const QString Shown = fontMetrics().elidedText(Line, Qt::ElideRight, std::max(1, contentsRect().width()));
        setText(Shown);
        setToolTip(Shown == Line ? QString() : fWhole);
    }

    QString fWhole;
};

} // namespace

TStatusLine::TStatusLine(QWidget* Parent) : QStatusBar(Parent)
{
    setSizeGripEnabled(false);
    fMessageLabel = new TElidedLabel(this);
    addWidget(fMessageLabel, 1);
    fStateLabel = new QLabel(this);
    fStateLabel->setTextFormat(Qt::PlainText);
    fStateLabel->hide();
    addPermanentWidget(fStateLabel);
    fClearTimer = new QTimer(this);
    fClearTimer->setSingleShot(true);
    connect(fClearTimer, &QTimer::timeout, this,
            [this] { static_cast<TElidedLabel*>(fMessageLabel)->SetWholeText(QString()); });
    // A fixed height keeps the window's client area stable whatever the line shows.
    setFixedHeight(fontMetrics().height() + 8);
}

void TStatusLine::ShowMessage(const std::string& Text, int Milliseconds)
{
    // A failure not yet seen is not replaced by a passing note, nor cleared.
    if (fFailureUnseen && (Milliseconds > 0 || Text.empty()))
        return;
    fFailureUnseen = false;
    Show(Text, Milliseconds);
}

void TStatusLine::ShowFailure(const std::string& Text)
{
    Show(Text, 0);
    fFailureUnseen = !Text.empty();
}

void TStatusLine::FailureSeen() { fFailureUnseen = false; }

void TStatusLine::mousePressEvent(QMouseEvent* Event)
{
    FailureSeen();
    QStatusBar::mousePressEvent(Event);
}

void TStatusLine::Show(const std::string& Text, int Milliseconds)
{
    fClearTimer->stop();
    static_cast<TElidedLabel*>(fMessageLabel)->SetWholeText(ToQString(Text));
    if (Milliseconds > 0)
        fClearTimer->start(Milliseconds);
}

std::string TStatusLine::Message() const
{
    return FromQString(static_cast<const TElidedLabel*>(fMessageLabel)->WholeText());
}

std::string TStatusLine::ShownMessage() const { return FromQString(fMessageLabel->text()); }

std::string TStatusLine::MessageHint() const { return FromQString(fMessageLabel->toolTip()); }

void TStatusLine::SetStateText(const std::string& Text)
{
    fStateLabel->setText(ToQString(Text));
    fStateLabel->setVisible(!Text.empty());
}

std::string TStatusLine::StateText() const { return FromQString(fStateLabel->text()); }
