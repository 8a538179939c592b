// The keyboard between windows without a window manager (the offscreen platform has none):
// a child window closed by Escape, a question answered, a save dialog cancelled, each gives
// the keyboard back to the control it was taken from, its window active again; Escape that a
// control uses is not a window's.
#include <memory>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "toolkit/TAsk.h"
#include "toolkit/TKeyboard.h"
#include "toolkit/TSaveDialog.h"
#include "toolkit/TStringGrid.h"

namespace test_keyboard {

namespace {

// A main window with three boxes, the second of which has the keyboard.
class KeyboardReturn : public testing::Test {
protected:
    void SetUp() override
    {
        auto* Layout = new QVBoxLayout(&Main);
        for (QLineEdit*& Box : Boxes) {
            Box = new QLineEdit(&Main);
            Layout->addWidget(Box);
        }
        Main.resize(300, 200);
        Main.show();
        Main.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Main));
        Boxes[1]->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == Boxes[1]; }, 2000));
    }

    // The keyboard is back in the second box, its window the active one, and typing reaches it.
    void ExpectKeyboardBack()
    {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return QApplication::activeWindow() == &Main && QApplication::focusWidget() == Boxes[1]; }, 2000))
            << "active: " << (QApplication::activeWindow() ? "a window" : "none");
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ok"));
        EXPECT_EQ(Boxes[1]->text(), QStringLiteral("ok"));
    }

    QWidget Main;
    QLineEdit* Boxes[3] = {};
};

TEST_F(KeyboardReturn, AChildWindowClosedByEscapeGivesTheKeyboardBack)
{
    // A window of its own, as the statement and dashboard windows are: a grid that edits.
    auto* Child = new QWidget(&Main, Qt::Window);
    auto* Grid = new TStringGrid(Child);
    Grid->SetOptions(Grid->Options() | goEditing);
    Grid->resize(200, 100);
    MakeChildWindow(Child);
    Child->resize(240, 140);
    Child->show();
    GiveKeyboard(Child, Grid);
    ASSERT_TRUE(QTest::qWaitForWindowActive(Child));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Grid->hasFocus(); }, 2000));

    // The first Escape is the open editor's: it cancels the typing, the window stays.
    QTest::keyClick(Grid, Qt::Key_F2);
    ASSERT_TRUE(Grid->EditorMode());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(Grid->EditorMode());
    EXPECT_TRUE(Child->isVisible());

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(Child->isVisible());
    ExpectKeyboardBack();
}

TEST_F(KeyboardReturn, AChildWindowHiddenWhileTheUserWorksElsewhereTakesNothing)
{
    auto* Child = new QWidget(&Main, Qt::Window);
    MakeChildWindow(Child);
    Child->resize(200, 100);
    Child->show();
    GiveKeyboard(Child);
    ASSERT_TRUE(QTest::qWaitForWindowActive(Child));
    // The user goes back to the main window's third box; the child hides later.
    GiveKeyboard(&Main, Boxes[2]);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == Boxes[2]; }, 2000));
    Child->hide();
    QTest::qWait(50);
    EXPECT_EQ(QApplication::focusWidget(), Boxes[2]);
}

TEST_F(KeyboardReturn, AQuestionAnsweredGivesTheKeyboardBack)
{
    // Answered from the keyboard, as a user would: Escape is "Non".
    bool Asked = false;
    QTimer::singleShot(0, &Main, [&] {
        ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, 2000));
        auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(Box, nullptr);
        Asked = true;
        QTest::keyClick(Box, Qt::Key_Escape);
    });
    EXPECT_FALSE(AskYesNo(&Main, "Corvane", "Supprimer ?"));
    EXPECT_TRUE(Asked);
    ExpectKeyboardBack();
}

TEST_F(KeyboardReturn, ASaveDialogCancelledGivesTheKeyboardBack)
{
    TSaveDialog Dialog(&Main);
    Dialog.Filter = "Fichier CSV|*.csv";
    QTimer::singleShot(0, &Main, [&] {
        ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, 2000));
        static_cast<QDialog*>(QApplication::activeModalWidget())->reject();
    });
    EXPECT_FALSE(Dialog.Execute());
    ExpectKeyboardBack();
}

// A window opened by the user takes the keyboard itself: typing meant for it never lands in
// the box that had the keyboard before.
TEST_F(KeyboardReturn, AWindowThatTakesTheKeyboardWhenShownGetsTheTyping)
{
    auto* Child = new QWidget(&Main, Qt::Window);
    auto* Reference = new QLineEdit(Child);
    MakeChildWindow(Child);
    TakeKeyboardWhenShown(Child);
    Child->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == Reference; }, 2000));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("VIR-77"));
    EXPECT_EQ(Reference->text(), QStringLiteral("VIR-77"));
    EXPECT_EQ(Boxes[1]->text(), QString());
    Child->close();
    ExpectKeyboardBack();
}

} // namespace

} // namespace test_keyboard
