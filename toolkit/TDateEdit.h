#pragma once
// A date box: a free text edit with a button that drops a calendar down. The user may type
// any text; the program judges it. Dates are shown as dd/MM/yyyy whatever the locale, the
// layout that the servers and the date validator expect.
#include <string>

#include <QDate>
#include <QWidget>

class QCalendarWidget;
class QFrame;
class QLineEdit;
class QToolButton;

class TDateEdit final : public QWidget {
    Q_OBJECT
public:
    TDateEdit(QWidget* Parent, int Left, int Top, int Width, int Height);

    std::string Text() const;
    void SetText(const std::string& Text);
    // The date that the text spells as dd/MM/yyyy; an invalid QDate when it spells none.
    QDate Date() const;
    void SetDate(const QDate& Date);

    // Opens and closes the calendar (the button does the same).
    void DropDown();
    void CloseUp();
    bool IsDroppedDown() const;

    QLineEdit* Editor() const { return fEdit; }
    QToolButton* Button() const { return fButton; }
    QCalendarWidget* Calendar() const { return fCalendar; }

    // Day count since 30/12/1899, the date type of the string manager's conversions.
    static QDate DateFromDayCount(double Days);
    static std::string FormatDate(const QDate& Date);

protected:
    void resizeEvent(QResizeEvent* Event) override;

private:
    void CalendarPicked(const QDate& Date);

    QLineEdit* fEdit = nullptr;
    QToolButton* fButton = nullptr;
    QFrame* fPopup = nullptr;
    QCalendarWidget* fCalendar = nullptr;
};
