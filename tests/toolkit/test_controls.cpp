// The toolkit controls of the main window: the free-text date box with its calendar, the
// edit's change event, the menu item, the status line's long messages.
#include <QCalendarWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "toolkit/TDateEdit.h"
#include "toolkit/TEdit.h"
#include "toolkit/TMenu.h"
#include "toolkit/TStatusLine.h"

namespace test_controls {

// Drives the controls with simulated keys and clicks as well as direct calls, then reads back what
// they show. The date box keeps its text as typed and turns it into a date on request, and its
// calendar starts from that text and writes back to it. The edit and the menu item report through
// replaceable handlers that receive the sender. The status line is tested in a real window, since
// what it shows depends on its width, on elapsed time and on whether a failure has been seen.
TEST(DateEdit, KeepsAnyTypedTextAndReadsOnlyRealDates)
{
    QWidget Parent;
    TDateEdit Edit(&Parent, 0, 0, 140, 24);
    Edit.SetDate(QDate(2024, 4, 5));
    EXPECT_EQ(Edit.Text(), "05/04/2024");
    EXPECT_EQ(Edit.Date(), QDate(2024, 4, 5));

    // An invalid QDate stands for "no date". "5/4/2024" gives one although the day exists, because
    // the two-digit form is required.
    const struct {
        const char* Text;
        QDate Date;
    } Cases[] = {
        {"31/12/2021", QDate(2021, 12, 31)},
        {"31/02/2024", QDate()}, // the shape of a date, but no day of the calendar
        {"5/4/2024", QDate()},
        {"demain", QDate()},
        {"", QDate()},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Text);
        // The old text is removed and the new one typed key by key, so an editor that filtered or
        // rewrote input would be caught by the Text check.
        QTest::keyClick(Edit.Editor(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(Edit.Editor(), Qt::Key_Delete);
        QTest::keyClicks(Edit.Editor(), QString::fromUtf8(C.Text));
        EXPECT_EQ(Edit.Text(), C.Text);
        EXPECT_EQ(Edit.Date(), C.Date);
    }
    EXPECT_EQ(TDateEdit::DateFromDayCount(45387.0), QDate(2024, 4, 5));
    // The fraction is the time of day and is cut off, not rounded: 45387.75 rounded would give 6
    // April.
    EXPECT_EQ(TDateEdit::DateFromDayCount(45387.75), QDate(2024, 4, 5));
    EXPECT_EQ(TDateEdit::FormatDate(QDate()), "");
}

TEST(DateEdit, CalendarDropsDownOnTheShownDateAndWritesThePickedOne)
{
    QWidget Parent;
    TDateEdit Edit(&Parent, 0, 0, 140, 24);
    Parent.show();
    Edit.SetText("20/03/2024");
    QTest::mouseClick(Edit.Button(), Qt::LeftButton);
    ASSERT_TRUE(Edit.IsDroppedDown());
    EXPECT_EQ(Edit.Calendar()->selectedDate(), QDate(2024, 3, 20));

    // This moves the selection without picking the day. The Return key sent to the calendar's
    // inner table view makes the pick, which closes the drop-down and writes the text.
    Edit.Calendar()->setSelectedDate(QDate(2024, 3, 22));
    auto* View = Edit.Calendar()->findChild<QTableView*>();
    ASSERT_NE(View, nullptr);
    QTest::keyClick(View, Qt::Key_Return);
    EXPECT_FALSE(Edit.IsDroppedDown());
    EXPECT_EQ(Edit.Text(), "22/03/2024");

    // Text that is no date opens the calendar on today.
    Edit.SetText("?");
    Edit.DropDown();
    EXPECT_EQ(Edit.Calendar()->selectedDate(), QDate::currentDate());
    // Closing without a pick must leave the typed text alone, even though the calendar had today
    // selected.
    Edit.CloseUp();
    EXPECT_EQ(Edit.Text(), "?");
}

TEST(Edit, ChangeEventFollowsTypingAndProgramChangesUntilDetached)
{
    // Declared before Edit and so destroyed after it. In the other order the parent would try to
    // delete a child that lives on the stack.
    QWidget Parent;
    TEdit Edit(&Parent, "", 0, 0, 100, 24);
    std::vector<std::string> Seen;
    Edit.OnChange = [&](QObject* Sender) {
        EXPECT_EQ(Sender, &Edit);
        Seen.push_back(Edit.Text());
    };
    QTest::keyClicks(&Edit, QStringLiteral("ab"));
    Edit.SetText("xyz");
    auto Saved = std::move(Edit.OnChange);
    // A moved-from function object may still hold its target, so the handler is cleared explicitly
    // before the silent change.
    Edit.OnChange = nullptr;
    Edit.SetText("silence");
    Edit.OnChange = std::move(Saved);
    Edit.SetText("");
    // Two keys give two events, and each SetText made with the handler attached gives one.
    // "silence" is missing because it was set while detached.
    EXPECT_EQ(Seen, (std::vector<std::string>{"a", "ab", "xyz", ""}));
}

TEST(Menu, ItemRunsItsClickHandler)
{
    QWidget Form;
    TMainMenu Bar(&Form);
    QMenu* Menu = Bar.AddMenu("Fonctions");
    // The caption ends with a space on purpose: it must come back unchanged from Caption.
    TMenuItem* Item = Bar.AddItem(Menu, "Factures Echues ces 7 derniers jours ");
    int Clicks = 0;
    Item->OnClick = [&](QObject* Sender) {
        EXPECT_EQ(Sender, Item);
        ++Clicks;
    };
    // Triggers the action directly, so the handler runs without the menu being opened.
    Item->trigger();
    EXPECT_EQ(Clicks, 1);
    EXPECT_EQ(Item->Caption(), "Factures Echues ces 7 derniers jours ");
    EXPECT_EQ(Menu->title().toStdString(), "Fonctions");
}

TEST(DateEdit, CalendarSpeaksFrenchAndStartsTheWeekOnMonday)
{
    QWidget Parent;
    TDateEdit Edit(&Parent, 0, 0, 140, 24);
    Parent.show();
    Edit.SetText("15/08/2024");
    QTest::mouseClick(Edit.Button(), Qt::LeftButton);
    ASSERT_TRUE(Edit.IsDroppedDown());
    // What the user reads: the month in the navigation bar, the first day column's header.
    auto* Month = Edit.Calendar()->findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"));
    ASSERT_NE(Month, nullptr);
    EXPECT_EQ(Month->text(), QStringLiteral("août"));
    auto* View = Edit.Calendar()->findChild<QTableView*>();
    ASSERT_NE(View, nullptr);
    // In the calendar's model row 0 holds the day names and column 0 the week numbers, so column 1
    // is the first day of the week.
    EXPECT_EQ(View->model()->data(View->model()->index(0, 1)).toString(), QStringLiteral("lun."));
    Edit.CloseUp();
}

// A message longer than the line is cut with "…" and shown whole on hover; a short one is
// shown as it is, with nothing on hover; a timed one goes, an untimed one stays.
TEST(StatusLine, ALongMessageIsShownWholeOnHover)
{
    QWidget Window;
    auto* Layout = new QVBoxLayout(&Window);
    // The window owns the line and the layout, so neither is deleted here.
    auto* Line = new TStatusLine(&Window);
    Layout->addStretch();
    Layout->addWidget(Line);
    Line->SetStateText("2 opération(s) en attente de confirmation");
    Window.resize(420, 80);
    Window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));

    const std::string Long = "Le traitement de texte « soffice --writer » s'est arrêté aussitôt (code 1) : ouvrez "
                             "Releve_0042_2024-03-15.rtf vous-même, ou réglez TraitementDeTexte dans Parametres.ini.";
    Line->ShowMessage(Long);
    EXPECT_EQ(Line->Message(), Long);
    EXPECT_EQ(Line->MessageHint(), Long);
    const std::string Shown = Line->ShownMessage();
    EXPECT_TRUE(Shown.ends_with("\xE2\x80\xA6")) << Shown;
    EXPECT_LT(Shown.size(), Long.size());
    // The ellipsis is three bytes in UTF-8. Without them, the shown text must be an exact
    // beginning of the message.
    EXPECT_EQ(Long.rfind(Shown.substr(0, Shown.size() - 3), 0), 0u) << Shown;

    // Wide enough: whole, and nothing more on hover.
    Window.resize(2400, 80);
    // The new width arrives through the event loop, so the test polls for up to two seconds
    // instead of reading at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Line->ShownMessage() == Long; }, 2000)) << Line->ShownMessage();
    EXPECT_EQ(Line->MessageHint(), "");

    Line->ShowMessage("Exporté", 20);
    EXPECT_EQ(Line->ShownMessage(), "Exporté");
    EXPECT_TRUE(QTest::qWaitFor([&] { return Line->Message().empty(); }, 2000));
    Line->ShowMessage("Refusé");
    // Twice the 20 ms given to the timed message: one shown without a duration must outlast it.
    QTest::qWait(40);
    EXPECT_EQ(Line->Message(), "Refusé");
}

// A failure stays through passing notes and clearings until a click says it was seen.
TEST(StatusLine, AFailureStaysUntilTheUserHasSeenIt)
{
    QWidget Window;
    auto* Layout = new QVBoxLayout(&Window);
    auto* Line = new TStatusLine(&Window);
    Layout->addWidget(Line);
    Window.resize(420, 80);
    Window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
    const std::string Failure = "Opération à vérifier : paiement de 12,50 du 10/12/2026 sur la facture FA10003";
    Line->ShowFailure(Failure);
    Line->ShowMessage("Toutes les opérations sont confirmées par le serveur Compta", 15000);
    // An empty message normally clears the line; here neither it nor the note before it may
    // displace the failure.
    Line->ShowMessage("");
    EXPECT_EQ(Line->Message(), Failure);
    EXPECT_TRUE(Line->FailureUnseen());
    QTest::mouseClick(Line, Qt::LeftButton);
    EXPECT_FALSE(Line->FailureUnseen());
    // The same note that was held back above now gets through, so it was the unseen failure that
    // blocked it.
    Line->ShowMessage("Toutes les opérations sont confirmées par le serveur Compta", 15000);
    EXPECT_EQ(Line->Message(), "Toutes les opérations sont confirmées par le serveur Compta");
}

} // namespace test_controls
