#include <filesystem>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/LProgram_Unit.h"
#include "app/Releve_unit.h"
#include "app/corvane_client_unit.h"
#include "app/ltrace_form.h"
#include "tests/support/TestUtils.h"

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
        Releve_Form->setGeometry(80, 90, 800, 600);
        Program.Stop();
    }
    ASSERT_TRUE(std::filesystem::exists("corvane-affichage.ini"));
    TProgram Program;
    Program.CreateWindows();
    EXPECT_FALSE(Corvane_Form->isMaximized());
    EXPECT_EQ(Corvane_Form->geometry(), QRect(40, 50, 700, 500));
    EXPECT_EQ(Trace_Form->geometry(), QRect(60, 70, 610, 320));
    EXPECT_EQ(Releve_Form->geometry(), QRect(80, 90, 800, 600));
    Program.Stop();
    EXPECT_EQ(TestUtils::ReadFile("Data/Parametres.ini"), Settings);
}
