/*
 * Joins a line edit, a button and a popup calendar into one widget whose date lives only in the
 * edit's text: Date() parses it at each call and SetDate overwrites it. DropDown reads that text
 * to choose the day selected in the calendar, and a pick comes back through CalendarPicked, which
 * rewrites the text and closes the popup. Text that is no date therefore stays as typed until a
 * day is picked or the program sets something else.
 */
#include "toolkit/TDateEdit.h"

#include <cmath>

#include <QCalendarWidget>
#include <QFrame>
#include <QLineEdit>
#include <QLocale>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include "toolkit/TControls.h"

namespace {
// Shared by Date() and FormatDate, so what one writes the other can read. The capitals matter: in
// Qt formats "mm" means minutes.
const QString kDateFormat = QStringLiteral("dd/MM/yyyy");
}

TDateEdit::TDateEdit(QWidget* Parent, int Left, int Top, int Width, int Height) : QWidget(Parent)
{
    fEdit = new QLineEdit(this);
    fButton = new QToolButton(this);
    fButton->setArrowType(Qt::DownArrow);
    fButton->setFocusPolicy(Qt::NoFocus);
    fButton->setToolTip(QStringLiteral("Calendrier"));
    setFocusProxy(fEdit);

    // Qt::Popup makes the frame a window of its own that can reach outside this small widget; as a
    // child object it is still deleted with it.
    fPopup = new QFrame(this, Qt::Popup);
    fPopup->setFrameStyle(QFrame::Box | QFrame::Plain);
    auto* Layout = new QVBoxLayout(fPopup);
    Layout->setContentsMargins(1, 1, 1, 1);
    fCalendar = new QCalendarWidget(fPopup);
    fCalendar->setGridVisible(true);
    // Month and day names in French, weeks from Monday, whatever the machine's locale.
    fCalendar->setLocale(QLocale(QLocale::French, QLocale::France));
    fCalendar->setFirstDayOfWeek(Qt::Monday);
    Layout->addWidget(fCalendar);

    connect(fButton, &QToolButton::clicked, this, [this] {
        if (IsDroppedDown())
            CloseUp();
        else
            DropDown();
    });
    connect(fCalendar, &QCalendarWidget::clicked, this, &TDateEdit::CalendarPicked);
    // clicked reports the mouse, activated also reports Enter, so the keyboard can pick a day too.
    connect(fCalendar, &QCalendarWidget::activated, this, &TDateEdit::CalendarPicked);

    // resizeEvent uses fEdit and fButton, so both are created before the size is set.
    SetBounds(this, Left, Top, Width, Height);
}

std::string TDateEdit::Text() const { return FromQString(fEdit->text()); }

void TDateEdit::SetText(const std::string& Text) { fEdit->setText(ToQString(Text)); }

QDate TDateEdit::Date() const { return QDate::fromString(fEdit->text(), kDateFormat); }

// An invalid date formats as an empty string and so clears the box.
void TDateEdit::SetDate(const QDate& Date) { fEdit->setText(ToQString(FormatDate(Date))); }

void TDateEdit::DropDown()
{
    const QDate Current = Date();
    fCalendar->setSelectedDate(Current.isValid() ? Current : QDate::currentDate());
    // The popup takes its final size here because the placement below is computed from it.
    fPopup->adjustSize();
    // Below the box when it fits on the screen, else above it; never past the screen's edges.
    const QSize Size = fPopup->size();
    QPoint Place = mapToGlobal(QPoint(0, height()));
    if (const QScreen* Screen = screen()) {
        const QRect Area = Screen->availableGeometry();
        // QRect::bottom() is the last row inside, hence the + 1. With an area of rows 0 to 1039, a
        // box at 900 that is 24 high and a popup of 200: 924 + 200 is past 1040, so the popup goes
        // to 900 - 200 = 700.
        if (Place.y() + Size.height() > Area.bottom() + 1)
            Place.setY(mapToGlobal(QPoint(0, 0)).y() - Size.height());
        // The left limit is applied last, so a popup wider than the area starts at its left edge.
        Place.setX(std::max(Area.left(), std::min(Place.x(), Area.right() + 1 - Size.width())));
        Place.setY(std::max(Area.top(), Place.y()));
    }
    fPopup->move(Place);
    fPopup->show();
    fCalendar->setFocus();
}

void TDateEdit::CloseUp() { fPopup->hide(); }

bool TDateEdit::IsDroppedDown() const { return fPopup->isVisible(); }

QDate TDateEdit::DateFromDayCount(double Days)
{
    // The fraction is the time of day and is dropped: 45292.75 gives 01/01/2024.
    return QDate(1899, 12, 30).addDays(static_cast<qint64>(std::floor(Days)));
}

std::string TDateEdit::FormatDate(const QDate& Date)
{
    return Date.isValid() ? FromQString(Date.toString(kDateFormat)) : std::string();
}

void TDateEdit::resizeEvent(QResizeEvent* Event)
{
    QWidget::resizeEvent(Event);
    // The button is a square as high as the box: at 120 x 24 the edit gets 96 pixels and the
    // button starts at 96. The max calls keep the edit's width and the button's position from
    // going negative when the box is narrower than it is high.
    const int ButtonWidth = height();
    fEdit->setGeometry(0, 0, std::max(0, width() - ButtonWidth), height());
    fButton->setGeometry(std::max(0, width() - ButtonWidth), 0, ButtonWidth, height());
}

void TDateEdit::CalendarPicked(const QDate& Date)
{
    SetDate(Date);
    CloseUp();
    fEdit->setFocus();
}
