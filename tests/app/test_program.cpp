#include <filesystem>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/LProgram_Unit.h"
#include "app/Releve_unit.h"
#include "app/corvane_client_unit.h"
#include "app/ltrace_form.h"
#include "tests/support/TestUtils.h"
#include "toolkit/TScreenFit.h"
#include "toolkit/TStatusLine.h"

namespace test_program {

TEST(Program, CreatesThreeVisibleWindowsInOrder)
{
    TProgram Program;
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
    TProgram Program;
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
    QObject::connect(&Guard, &QTimer::timeout, &Guard, [&] {
        TimedOut = true;
        QCoreApplication::exit(9);
    });
    Guard.start(5000);
    EXPECT_EQ(Program.Run(), 0);
    EXPECT_FALSE(TimedOut);
    EXPECT_TRUE(Trace_Form->isVisible());
}

TEST(Program, QtsOwnTextsAreFrenchAfterStart)
{
    TProgram Program;
    Program.CreateWindows();
    // Standard buttons (file dialogs, questions) and the file dialog's own labels.
    QDialogButtonBox Buttons(QDialogButtonBox::Cancel | QDialogButtonBox::Save);
    EXPECT_EQ(Buttons.button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&')), QStringLiteral("Annuler"));
    EXPECT_EQ(Buttons.button(QDialogButtonBox::Save)->text().remove(QLatin1Char('&')), QStringLiteral("Enregistrer"));
    QFileDialog Dialog;
    Dialog.setOption(QFileDialog::DontUseNativeDialog);
    Dialog.setAcceptMode(QFileDialog::AcceptSave);
    auto* Name = Dialog.findChild<QLabel*>(QStringLiteral("fileNameLabel"));
    ASSERT_NE(Name, nullptr);
    EXPECT_EQ(Name->text().remove(QLatin1Char('&')), QStringLiteral("Nom de fichier :"));
    Program.Stop();
}

TEST(Program, WindowsComeBackWhereTheyWereLeftWithoutTouchingTheSettings)
{
    const std::string Settings = TestUtils::ReadFile("Data/Parametres.ini");
    {
        TProgram Program;
        Program.CreateWindows();
        Corvane_Form->showNormal();
        Corvane_Form->setGeometry(40, 50, 700, 500);
        Trace_Form->setGeometry(60, 70, 610, 320);
        Releve_Form->setGeometry(80, 90, 600, 400);
        Program.Stop();
    }
    ASSERT_TRUE(std::filesystem::exists("corvane-affichage.ini"));
    TProgram Program;
    Program.CreateWindows();
    EXPECT_FALSE(Corvane_Form->isMaximized());
    EXPECT_EQ(Corvane_Form->geometry(), QRect(40, 50, 700, 500));
    EXPECT_EQ(Trace_Form->geometry(), QRect(60, 70, 610, 320));
    EXPECT_EQ(Releve_Form->geometry(), QRect(80, 90, 600, 400));
    Program.Stop();
    EXPECT_EQ(TestUtils::ReadFile("Data/Parametres.ini"), Settings);
}

TEST(Program, ARestoredWindowFitsTheScreenWholeAndAPlaceOffEveryScreenIsIgnored)
{
    const QRect Available = QGuiApplication::primaryScreen()->availableGeometry();
    QRect TraceFirst;
    {
        TProgram Program;
        Program.CreateWindows();
        TraceFirst = Trace_Form->geometry();
        Corvane_Form->showNormal();
        // Left 20 px lower than the top at the screen's full height, as a window manager's
        // frame offset leaves it: its bottom, the status line, would be off the screen.
        Corvane_Form->setGeometry(Available.left() + 10, Available.top() + 20, Available.width() - 20,
                                  Available.height());
        // Where a second screen, now gone, used to be.
        Trace_Form->setGeometry(Available.right() + 3000, Available.top() + 100, 300, 200);
        Program.Stop();
    }
    TProgram Program;
    Program.CreateWindows();
    EXPECT_TRUE(Available.contains(Corvane_Form->frameGeometry()));
    // As large as the screen leaves room for, frame included.
    EXPECT_EQ(Corvane_Form->frameGeometry().height(), Available.height());
    EXPECT_EQ(Corvane_Form->width(), Available.width() - 20);
    const QRect StatusLine(Corvane_Form->Status_Line->mapToGlobal(QPoint(0, 0)), Corvane_Form->Status_Line->size());
    EXPECT_TRUE(Available.contains(StatusLine));
    // The trace window stays where a first start puts it.
    EXPECT_EQ(Trace_Form->geometry(), TraceFirst);
    Program.Stop();
}

// On a screen smaller than the one the places were saved on (here a small area standing in
// for it), the main window is fitted into it, its status line in sight; whether it was left
// at a place of its own or maximized.
TEST(Program, OnASmallerScreenTheSavedPlaceIsFittedIntoIt)
{
    const QRect Small(0, 0, 640, 360);
    for (const bool Maximized : {false, true}) {
        SCOPED_TRACE(Maximized ? "maximized" : "normal");
        {
            TProgram Program;
            Program.CreateWindows();
            if (!Maximized) {
                Corvane_Form->showNormal();
                Corvane_Form->setGeometry(40, 50, 700, 500);
            }
            Program.Stop();
        }
        SetAvailableAreaForTests(Small);
        TProgram Program;
        Program.CreateWindows();
        EXPECT_TRUE(Small.contains(Corvane_Form->frameGeometry()))
            << Corvane_Form->frameGeometry().width() << "x" << Corvane_Form->frameGeometry().height() << " at "
            << Corvane_Form->frameGeometry().x() << "," << Corvane_Form->frameGeometry().y();
        const QRect StatusLine(Corvane_Form->Status_Line->mapToGlobal(QPoint(0, 0)), Corvane_Form->Status_Line->size());
        EXPECT_TRUE(Small.contains(StatusLine)) << StatusLine.bottom();
        Program.Stop();
        SetAvailableAreaForTests(std::nullopt);
    }
}

} // namespace test_program
