#include <QApplication>
#include <QTimer>
#include <gtest/gtest.h>

#include "app/CorvaneProgram.h"
#include "app/Releve_unit.h"
#include "app/corvane_client_unit.h"
#include "app/ltrace_form.h"

TEST(Program, CreatesThreeVisibleWindowsInOrder)
{
    TCorvaneProgram Program;
    Program.CreateWindows();
    ASSERT_NE(Corvane_Form, nullptr);
    ASSERT_NE(Trace_Form, nullptr);
    ASSERT_NE(Releve_Form, nullptr);
    EXPECT_TRUE(Corvane_Form->isVisible());
    EXPECT_TRUE(Corvane_Form->windowState() & Qt::WindowMaximized);
    EXPECT_TRUE(Trace_Form->isVisible());
    EXPECT_TRUE(Releve_Form->isVisible());
    // Lines traced while the main window was created were dropped.
    EXPECT_EQ(Trace_Form->Trace_Memo->LineCount(), 0);
    Program.Stop();
    EXPECT_EQ(Trace_Form, nullptr);
}

TEST(Program, ClosingSideWindowsHidesThemAndClosingMainEndsTheLoop)
{
    TCorvaneProgram Program;
    Program.CreateWindows();
    Trace_Form->close();
    Releve_Form->close();
    EXPECT_FALSE(Trace_Form->isVisible());
    EXPECT_FALSE(Releve_Form->isVisible());
    Trace_Form->show();

    // The loop ends when the main window closes, though the trace window is still open.
    QTimer::singleShot(0, Corvane_Form, [] { Corvane_Form->close(); });
    QTimer Guard;
    bool TimedOut = false;
    Guard.setSingleShot(true);
    QObject::connect(&Guard, &QTimer::timeout, &Guard, [&] { TimedOut = true; QCoreApplication::exit(9); });
    Guard.start(5000);
    EXPECT_EQ(Program.Run(), 0);
    EXPECT_FALSE(TimedOut);
    EXPECT_TRUE(Trace_Form->isVisible());
}
