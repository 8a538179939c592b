// The statement window, driven through its real controls: layout, showing a statement,
// saving it with the page size, and opening it in a (scripted) word processor.
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <filesystem>
#include <gtest/gtest.h>

#include "app/Releve_unit.h"
#include "tests/support/TestUtils.h"
#include "toolkit/TPanel.h"
#include "toolkit/TRichMemo.h"
#include "toolkit/TRtfReader.h"
#include "toolkit/TSaveDialog.h"

namespace fs = std::filesystem;
using TestUtils::ReadFile;
using TestUtils::WriteFile;

namespace {

const std::string Statement = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}{\\b Releve client 0042}\\par"
                              "\\trowd\\cellx2000\\cellx4000\\intbl Facture\\cell Montant\\cell\\row"
                              "\\trowd\\cellx2000\\cellx4000\\intbl FA000123\\cell 1 000,00\\cell\\row\\pard Fin\\par}";

// Settings of the test's working directory: section "releves" with the given keys.
void WriteSettings(const std::string& Directory, const std::string& WordProcessor)
{
    std::string Ini = "[general]\r\nComptaServerIP=127.0.0.1\r\n[releves]\r\n";
    if (!Directory.empty())
        Ini += "RepertoireDeSauvegarde=" + Directory + "\r\n";
    if (!WordProcessor.empty())
        Ini += "TraitementDeTexte=" + WordProcessor + "\r\n";
    WriteFile("Data/Parametres.ini", Ini);
}

// A word processor that writes how many arguments it got, then each on its own line.
std::string FakeWordProcessor()
{
    const fs::path Script = fs::absolute("fake writer.sh");
    WriteFile(Script, "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } > \"$(dirname \"$0\")/started.txt\"\n");
    fs::permissions(Script, fs::perms::owner_all);
    return Script.string();
}

// Answers the next save dialog: chooses Name in it, or cancels it when Name is empty.
class TDialogAnswer final {
public:
    explicit TDialogAnswer(std::string Name) : fName(std::move(Name))
    {
        QObject::connect(&fTimer, &QTimer::timeout, &fTimer, [this] {
            auto* Dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!Dialog)
                return;
            fTimer.stop();
            ++Shown;
            Directory = Dialog->directory().absolutePath().toStdString();
            if (fName.empty()) {
                Dialog->reject();
            } else {
                // Typed into the name box: selectFile leaves the box alone once it has the focus.
                if (auto* Edit = Dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                    Edit->setText(QString::fromStdString(fName));
                else
                    Dialog->selectFile(QString::fromStdString(fName));
                static_cast<QDialog*>(Dialog)->accept(); // QFileDialog::accept checks the name
            }
        });
        fTimer.start(10);
    }
    int Shown = 0;
    std::string Directory;

private:
    std::string fName;
    QTimer fTimer;
};

// The control that the Tab key moves to from W.
QWidget* NextTabStop(QWidget* W)
{
    QWidget* Next = W->nextInFocusChain();
    while (Next != W && !(Next->focusPolicy() & Qt::TabFocus))
        Next = Next->nextInFocusChain();
    return Next;
}

std::string RtfFromFile(const fs::path& Path, std::string* Plain = nullptr)
{
    const std::string Content = ReadFile(Path);
    if (Plain) {
        QTextDocument Doc;
        ReadRtf(Content, &Doc);
        *Plain = Doc.toPlainText().toStdString();
    }
    return Content;
}

} // namespace

TEST(Releve, LayoutCaptionsAndDialogSettings)
{
    WriteSettings("/tmp/releves/", "");
    TReleve_Form Form;
    EXPECT_TRUE(Form.isVisible());
    EXPECT_EQ(Form.Caption(), "Releve");
    EXPECT_EQ(Form.size(), QSize(912, 594));
    EXPECT_EQ(Form.RichMemo1->geometry(), QRect(4, 48, 904, 544));
    EXPECT_EQ(Form.Panel1->geometry(), QRect(4, 8, 348, 32));
    EXPECT_EQ(Form.Imprimer_Button->parentWidget(), Form.Panel1);
    EXPECT_EQ(Form.Imprimer_Button->geometry(), QRect(8, 0, 176, 25));
    EXPECT_EQ(Form.Imprimer_Button->Caption(), "Ouvrir avec OpenOffice");
    EXPECT_EQ(Form.Releve_SauverEnRTF_Button->geometry(), QRect(208, 0, 131, 25));
    EXPECT_EQ(Form.Releve_SauverEnRTF_Button->Caption(), "Sauver en .rtf");
    // Tab order: the box, then "Sauver en .rtf", then "Ouvrir avec OpenOffice".
    EXPECT_EQ(NextTabStop(Form.RichMemo1), Form.Releve_SauverEnRTF_Button);
    EXPECT_EQ(NextTabStop(Form.Releve_SauverEnRTF_Button), Form.Imprimer_Button);
    EXPECT_EQ(NextTabStop(Form.Imprimer_Button), Form.RichMemo1);
    EXPECT_FALSE(Form.RichMemo1->isReadOnly());
    EXPECT_EQ(Form.RichMemo1->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    EXPECT_EQ(Form.RichMemo1->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    EXPECT_EQ(Form.SaveDirectory, "/tmp/releves/");
    EXPECT_EQ(Form.SaveDialog1->Filter, "RTF file|*.rtf");
    EXPECT_EQ(Form.SaveDialog1->DefaultExt, "rtf");
    EXPECT_EQ(Form.SaveDialog1->InitialDir, "/tmp/releves/");
    EXPECT_TRUE(Form.RichMemo1->document()->isEmpty());
}

TEST(Releve, StatementReceivedWhileHiddenShowsTheWindowWithOnlyTheNewContent)
{
    TReleve_Form Form;
    Form.LoadReleve("{\\rtf1 ancien releve}");
    Form.close();
    EXPECT_FALSE(Form.isVisible());
    Form.LoadReleve(Statement);
    EXPECT_TRUE(Form.isVisible());
    const std::string Text = Form.RichMemo1->toPlainText().toStdString();
    EXPECT_EQ(Text.find("ancien"), std::string::npos);
    EXPECT_NE(Text.find("Releve client 0042"), std::string::npos);
    EXPECT_NE(Text.find("FA000123"), std::string::npos);

    // Something that is not RTF is shown as it stands, with a warning.
    TestUtils::TRecordingSink Sink;
    Form.LoadReleve("Releve indisponible");
    EXPECT_EQ(Form.RichMemo1->toPlainText(), QStringLiteral("Releve indisponible"));
    EXPECT_EQ(Sink.WarningCount(), 1);
}

TEST(Releve, SaveButtonWritesThePageSizeAfterTheFourthBackslashAndCrLf)
{
    WriteSettings("", "");
    TReleve_Form Form;
    Form.LoadReleve(Statement);
    TDialogAnswer Answer("statement");
    QTest::mouseClick(Form.Releve_SauverEnRTF_Button, Qt::LeftButton);
    EXPECT_EQ(Answer.Shown, 1);
    const fs::path Saved = fs::path(Answer.Directory) / "statement.rtf";
    std::string Plain;
    const std::string Rtf = RtfFromFile(Saved, &Plain);
    EXPECT_EQ(Rtf.rfind("{\\rtf1\\ansi\\ansicpg1252\\paperw11909\\paperh16834\\deff0{\\fonttbl", 0), 0u) << Rtf.substr(0, 80);
    ASSERT_GE(Rtf.size(), 3u);
    EXPECT_EQ(Rtf.substr(Rtf.size() - 3), "}\r\n");
    EXPECT_EQ(Plain, Form.RichMemo1->toPlainText().toStdString());
    EXPECT_EQ(Form.SaveDirectory, Answer.Directory + "/");

    // The dialog cancelled: nothing is written.
    fs::remove(Saved);
    TDialogAnswer Cancel("");
    QTest::mouseClick(Form.Releve_SauverEnRTF_Button, Qt::LeftButton);
    EXPECT_EQ(Cancel.Shown, 1);
    EXPECT_FALSE(fs::exists(Saved));
}

TEST(Releve, TypedTextIsSaved)
{
    TReleve_Form Form;
    Form.LoadReleve(Statement);
    Form.RichMemo1->setFocus();
    Form.RichMemo1->moveCursor(QTextCursor::End);
    QTest::keyClicks(Form.RichMemo1, QStringLiteral("Vu le 12/03"));
    ASSERT_TRUE(Form.SaveToFile("edited.rtf"));
    std::string Plain;
    RtfFromFile("edited.rtf", &Plain);
    EXPECT_NE(Plain.find("FinVu le 12/03"), std::string::npos) << Plain;
}

TEST(Releve, OpenButtonWithAConfiguredDirectoryWritesReleveRtfAndStartsTheWordProcessorWithoutADialog)
{
    // The file name reaches the word processor as one argument, whatever characters it holds.
    const std::string Odd = (fs::current_path() / "dir with 'q' \"d\" $(x) ;").string();
    fs::create_directories(Odd);
    const struct {
        std::string Directory, Expected;
    } Cases[] = {
        {Odd + "/", Odd + "/Releve.rtf"},
        // Without a final separator the name is joined as it stands.
        {Odd, Odd + "Releve.rtf"},
    };
    const std::string Writer = FakeWordProcessor();
    for (const auto& C : Cases) {
        WriteSettings(C.Directory, Writer);
        TReleve_Form Form;
        Form.LoadReleve(Statement);
        TDialogAnswer Answer("never.rtf");
        fs::remove("started.txt");
        QTest::mouseClick(Form.Imprimer_Button, Qt::LeftButton);
        // The click returns once the word processor has ended.
        EXPECT_EQ(ReadFile("started.txt"), "1\n" + C.Expected + "\n");
        EXPECT_EQ(Answer.Shown, 0);
        EXPECT_EQ(RtfFromFile(C.Expected).rfind("{\\rtf1\\ansi\\ansicpg1252\\paperw11909", 0), 0u);
    }
}

TEST(Releve, OpenButtonWithoutADirectoryAsksFirstAndThenKeepsTheDirectory)
{
    WriteSettings("", FakeWordProcessor());
    TReleve_Form Form;
    Form.LoadReleve(Statement);

    TDialogAnswer Cancel("");
    QTest::mouseClick(Form.Imprimer_Button, Qt::LeftButton);
    EXPECT_EQ(Cancel.Shown, 1);
    EXPECT_FALSE(fs::exists("started.txt"));
    EXPECT_EQ(Form.SaveDirectory, "");

    TDialogAnswer Choose("premier");
    QTest::mouseClick(Form.Imprimer_Button, Qt::LeftButton);
    ASSERT_EQ(Choose.Shown, 1);
    const std::string First = Choose.Directory + "/premier.rtf";
    EXPECT_EQ(ReadFile("started.txt"), "1\n" + First + "\n");

    // Later clicks write Releve.rtf in that directory without asking.
    TDialogAnswer Never("never.rtf");
    QTest::mouseClick(Form.Imprimer_Button, Qt::LeftButton);
    EXPECT_EQ(Never.Shown, 0);
    EXPECT_EQ(ReadFile("started.txt"), "1\n" + Choose.Directory + "/Releve.rtf\n");
}

TEST(Releve, WordProcessorThatCannotStartIsReported)
{
    WriteSettings(fs::current_path().string() + "/", "./no-such-word-processor");
    TReleve_Form Form;
    Form.LoadReleve(Statement);
    TestUtils::TRecordingSink Sink;
    Form.Imprimer_ButtonClick();
    EXPECT_EQ(Sink.ErrorCount(), 1);
    EXPECT_TRUE(fs::exists("Releve.rtf"));
}

TEST(Releve, FileThatCannotBeWrittenIsReportedAndNothingStarts)
{
    WriteSettings((fs::current_path() / "missing-dir").string() + "/", FakeWordProcessor());
    TReleve_Form Form;
    Form.LoadReleve(Statement);
    TestUtils::TRecordingSink Sink;
    Form.Imprimer_ButtonClick();
    EXPECT_EQ(Sink.ErrorCount(), 1);
    EXPECT_FALSE(fs::exists("started.txt"));
}
