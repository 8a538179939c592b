// The statement window, driven through its real controls: layout, showing a statement,
// saving it with the page size, opening it in a (scripted) word processor without waiting
// for it, saving it as PDF and printing it.
#include <cctype>
#include <filesystem>
#include <sstream>

#include <QApplication>
#include <QDate>
#include <QFileDialog>
#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/Releve_unit.h"
#include "richtext/TRtfReader.h"
#include "tests/support/TestUtils.h"
#include "toolkit/TPanel.h"
#include "toolkit/TRichMemo.h"
#include "toolkit/TSaveDialog.h"
#include "toolkit/TStatusLine.h"

namespace test_releve {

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

// A word processor that writes how many arguments it got, then each on its own line, into
// started.txt; then stays open until release.txt appears (5 s at most) and writes ended.txt.
std::string FakeWordProcessor()
{
    const fs::path Script = fs::absolute("fake writer.sh");
    WriteFile(Script, "#!/bin/sh\nd=\"$(dirname \"$0\")\"\n"
                      "{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } > \"$d/started.tmp\"\n"
                      "mv \"$d/started.tmp\" \"$d/started.txt\"\n"
                      "i=0; while [ ! -e \"$d/release.txt\" ] && [ $i -lt 50 ]; do sleep 0.1; i=$((i+1)); done\n"
                      "touch \"$d/ended.txt\"\n");
    fs::permissions(Script, fs::perms::owner_all);
    return Script.string();
}

// What the word processor was started with, once it has started (10 s at most).
std::string StartedWith()
{
    (void)QTest::qWaitFor([] { return fs::exists("started.txt"); }, 10000);
    return fs::exists("started.txt") ? ReadFile("started.txt") : std::string("(not started)");
}

// Lets the fake word processor end, and waits for it (bounded) so that it outlives no test.
void ReleaseWordProcessor()
{
    WriteFile("release.txt", "");
    (void)QTest::qWaitFor([] { return fs::exists("ended.txt"); }, 10000);
    fs::remove("release.txt");
    fs::remove("ended.txt");
}

std::string Today() { return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")).toStdString(); }

// The words of Text, in order: PDF text and the window's text differ only in spacing
// (no-break spaces and paragraph separators count as spaces; the PDF's ligatures are
// spelled out).
std::vector<std::string> Words(std::string Text)
{
    for (const auto& [Ligature, Letters] :
         {std::pair<std::string, std::string>{"\xEF\xAC\x80", "ff"}, {"\xEF\xAC\x81", "fi"}, {"\xEF\xAC\x82", "fl"}})
        for (size_t P = Text.find(Ligature); P != std::string::npos; P = Text.find(Ligature, P))
            Text.replace(P, Ligature.size(), Letters);
    for (const std::string& Space : {std::string("\xC2\xA0"), std::string("\xE2\x80\xA9"), std::string("\f")})
        for (size_t P = Text.find(Space); P != std::string::npos; P = Text.find(Space, P))
            Text.replace(P, Space.size(), " ");
    std::vector<std::string> Out;
    std::string Word;
    for (const char C : Text + " ") {
        if (!std::isspace(static_cast<unsigned char>(C))) {
            Word += C;
        } else if (!Word.empty()) {
            Out.push_back(Word);
            Word.clear();
        }
    }
    return Out;
}

// Runs a poppler tool on Pdf and gives its standard output.
std::string Poppler(const char* Tool, const QStringList& Arguments)
{
    const QString Program = QStandardPaths::findExecutable(QString::fromLatin1(Tool));
    if (Program.isEmpty())
        return std::string("(") + Tool + " missing: scripts/install-deps.sh --test)";
    QProcess P;
    P.start(Program, Arguments);
    if (!P.waitForFinished(60000))
        return std::string("(") + Tool + " did not end)";
    return P.readAllStandardOutput().toStdString();
}

// Checks a PDF of the statement: A4 pages, the window's words, and the text's left edge on
// the statement's left margin (1134 twips = 56.7 pt).
void ExpectStatementPdf(const fs::path& Pdf, const TReleve_Form& Form)
{
    ASSERT_TRUE(fs::exists(Pdf)) << Pdf;
    const QString Path = QString::fromStdString(Pdf.string());
    EXPECT_NE(Poppler("pdfinfo", {Path}).find("(A4)"), std::string::npos) << Poppler("pdfinfo", {Path});
    EXPECT_EQ(Words(Poppler("pdftotext", {Path, QStringLiteral("-")})),
              Words(Form.RichMemo1->toPlainText().toStdString()));
    const std::string Boxes = Poppler("pdftotext", {QStringLiteral("-bbox"), Path, QStringLiteral("-")});
    const size_t First = Boxes.find("<word xMin=\"");
    ASSERT_NE(First, std::string::npos) << Boxes;
    const double Left = std::stod(Boxes.substr(First + 12));
    EXPECT_NEAR(Left, 56.7, 3.0) << Boxes.substr(First, 80);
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
            if (auto* Edit = Dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                Proposed = Edit->text().toStdString();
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
    std::string Proposed; // the name the dialog proposed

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
    std::string Content = ReadFile(Path);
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
    // The status line is added below the text box, which keeps its size.
    EXPECT_EQ(Form.size(), QSize(912, 594 + Form.Status_Line->height()));
    EXPECT_EQ(Form.RichMemo1->geometry(), QRect(4, 48, 904, 544));
    EXPECT_EQ(Form.Status_Line->geometry(), QRect(0, 594, 912, Form.Status_Line->height()));
    EXPECT_EQ(Form.Panel1->geometry(), QRect(4, 8, 620, 32));
    EXPECT_EQ(Form.Imprimer_Button->parentWidget(), Form.Panel1);
    EXPECT_EQ(Form.Imprimer_Button->geometry(), QRect(8, 0, 176, 25));
    EXPECT_EQ(Form.Imprimer_Button->Caption(), "Ouvrir avec OpenOffice");
    EXPECT_EQ(Form.Releve_SauverEnRTF_Button->geometry(), QRect(208, 0, 131, 25));
    EXPECT_EQ(Form.Releve_SauverEnRTF_Button->Caption(), "Sauver en .rtf");
    EXPECT_EQ(Form.EnregistrerPDF_Button->Caption(), "Enregistrer en PDF");
    EXPECT_EQ(Form.ImprimerPapier_Button->Caption(), "Imprimer");
    // Each with its own letter.
    QString Letters;
    for (const TButton* Button : {Form.Imprimer_Button, Form.Releve_SauverEnRTF_Button, Form.EnregistrerPDF_Button,
                                  Form.ImprimerPapier_Button}) {
        const qsizetype Mark = Button->text().indexOf(u'&');
        ASSERT_GE(Mark, 0) << Button->Caption();
        EXPECT_FALSE(Letters.contains(Button->text().at(Mark + 1).toLower())) << Button->Caption();
        Letters += Button->text().at(Mark + 1).toLower();
    }
    // Tab order: the box, "Sauver en .rtf", "Ouvrir avec OpenOffice", then the PDF and print buttons.
    EXPECT_EQ(NextTabStop(Form.RichMemo1), Form.Releve_SauverEnRTF_Button);
    EXPECT_EQ(NextTabStop(Form.Releve_SauverEnRTF_Button), Form.Imprimer_Button);
    EXPECT_EQ(NextTabStop(Form.Imprimer_Button), Form.EnregistrerPDF_Button);
    EXPECT_EQ(NextTabStop(Form.EnregistrerPDF_Button), Form.ImprimerPapier_Button);
    EXPECT_EQ(NextTabStop(Form.ImprimerPapier_Button), Form.RichMemo1);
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
    Form.LoadReleve(Statement, "0042");
    TDialogAnswer Answer("statement");
    QTest::mouseClick(Form.Releve_SauverEnRTF_Button, Qt::LeftButton);
    EXPECT_EQ(Answer.Shown, 1);
    EXPECT_EQ(Answer.Proposed, "Releve_0042_" + Today() + ".rtf");
    const fs::path Saved = fs::path(Answer.Directory) / "statement.rtf";
    std::string Plain;
    const std::string Rtf = RtfFromFile(Saved, &Plain);
    EXPECT_EQ(Rtf.rfind("{\\rtf1\\ansi\\ansicpg1252\\paperw11909\\paperh16834\\deff0{\\fonttbl", 0), 0u)
        << Rtf.substr(0, 80);
    ASSERT_GE(Rtf.size(), 3u);
    EXPECT_EQ(Rtf.substr(Rtf.size() - 3), "}\r\n");
    EXPECT_EQ(Plain, Form.RichMemo1->toPlainText().toStdString());
    EXPECT_EQ(Form.SaveDirectory, Answer.Directory + "/");
    // Confirmed where the user looks, with the file's path.
    EXPECT_EQ(Form.Status_Line->Message(), "Relev\xC3\xA9 enregistr\xC3\xA9 : " + Saved.string());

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
        // The click returned while the word processor is still open: nothing waits for it.
        EXPECT_FALSE(fs::exists("ended.txt"));
        EXPECT_EQ(StartedWith(), "1\n" + C.Expected + "\n");
        EXPECT_FALSE(fs::exists("ended.txt"));
        ReleaseWordProcessor();
        EXPECT_EQ(Answer.Shown, 0);
        EXPECT_EQ(RtfFromFile(C.Expected).rfind("{\\rtf1\\ansi\\ansicpg1252\\paperw11909", 0), 0u);
    }
}

TEST(Releve, OpenButtonWithoutADirectoryAsksFirstAndThenKeepsTheDirectory)
{
    WriteSettings("", FakeWordProcessor());
    TReleve_Form Form;
    // A key with characters that a file name cannot hold.
    Form.LoadReleve(Statement, "COTE D'IVOIRE/ABIDJAN");

    TDialogAnswer Cancel("");
    QTest::mouseClick(Form.Imprimer_Button, Qt::LeftButton);
    EXPECT_EQ(Cancel.Shown, 1);
    EXPECT_EQ(Cancel.Proposed, "Releve_COTE D'IVOIRE_ABIDJAN_" + Today() + ".rtf");
    QTest::qWait(200);
    EXPECT_FALSE(fs::exists("started.txt"));
    EXPECT_EQ(Form.SaveDirectory, "");

    TDialogAnswer Choose("premier");
    QTest::mouseClick(Form.Imprimer_Button, Qt::LeftButton);
    ASSERT_EQ(Choose.Shown, 1);
    const std::string First = Choose.Directory + "/premier.rtf";
    EXPECT_EQ(StartedWith(), "1\n" + First + "\n");
    ReleaseWordProcessor();
    fs::remove("started.txt");

    // Later clicks write Releve.rtf in that directory without asking.
    TDialogAnswer Never("never.rtf");
    QTest::mouseClick(Form.Imprimer_Button, Qt::LeftButton);
    EXPECT_EQ(Never.Shown, 0);
    EXPECT_EQ(StartedWith(), "1\n" + Choose.Directory + "/Releve.rtf\n");
    ReleaseWordProcessor();
}

TEST(Releve, WordProcessorThatCannotStartIsReported)
{
    WriteSettings(fs::current_path().string() + "/", "./no-such-word-processor");
    TReleve_Form Form;
    Form.LoadReleve(Statement);
    TestUtils::TRecordingSink Sink;
    QTest::mouseClick(Form.Imprimer_Button, Qt::LeftButton);
    EXPECT_EQ(Sink.ErrorCount(), 1);
    EXPECT_TRUE(fs::exists("Releve.rtf"));
    // The user is told where the window is, not only in the trace.
    EXPECT_EQ(Form.Status_Line->Message(), "Impossible de lancer le traitement de texte ./no-such-word-processor");
}

// A word processor that stops at once with an error (here: no display it can use) is told
// on the statement window with what to do; one that ends well is not.
TEST(Releve, WordProcessorThatStopsAtOnceIsReportedWithWhatToDo)
{
    const fs::path Script = fs::absolute("no display.sh");
    WriteFile(Script, "#!/bin/sh\necho 'cannot open display' >&2\nexit 77\n");
    fs::permissions(Script, fs::perms::owner_all);
    WriteSettings(fs::current_path().string() + "/", Script.string());
    TReleve_Form Form;
    Form.LoadReleve(Statement);
    TestUtils::TRecordingSink Sink;
    QTest::mouseClick(Form.Imprimer_Button, Qt::LeftButton);
    const std::string File = fs::current_path().string() + "/Releve.rtf";
    ASSERT_TRUE(QTest::qWaitFor([&] { return Form.Status_Line->Message().find("aussit") != std::string::npos; },
                                TReleve_Form::WordProcessorWatchMs));
    EXPECT_EQ(Form.Status_Line->Message(),
              "Le traitement de texte " + Script.string() +
                  " s'est arr\xC3\xAAt\xC3\xA9 aussit\xC3\xB4t (code 77) sans montrer le "
                  "relev\xC3\xA9. Ouvrez " +
                  File +
                  " vous-m\xC3\xAAme, ou indiquez dans Data/Parametres.ini, section "
                  "[releves], TraitementDeTexte=, un traitement de texte qui s'affiche sur "
                  "ce poste.");
    EXPECT_EQ(Sink.ErrorCount(), 1);

    WriteFile(Script, "#!/bin/sh\nexit 0\n");
    QTest::mouseClick(Form.Imprimer_Button, Qt::LeftButton);
    QTest::qWait(500);
    EXPECT_EQ(Form.Status_Line->Message(), "Ouverture de " + File + " dans le traitement de texte");
}

// A word processor still running when the watch ends may show no window at all: the user is
// told where the statement is, unless another message came meanwhile.
TEST(Releve, WordProcessorStillRunningAfterTheWatchIsRemindedOf)
{
    const int Watch = std::exchange(TReleve_Form::WordProcessorWatchMs, 300);
    const std::string Writer = FakeWordProcessor();
    WriteSettings(fs::current_path().string() + "/", Writer);
    TReleve_Form Form;
    Form.LoadReleve(Statement);
    QTest::mouseClick(Form.Imprimer_Button, Qt::LeftButton);
    const std::string File = fs::current_path().string() + "/Releve.rtf";
    EXPECT_EQ(Form.Status_Line->Message(), "Ouverture de " + File + " dans le traitement de texte");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return Form.Status_Line->Message().find("Si le relev\xC3\xA9 ne s'affiche pas, ouvrez " + File) !=
                   std::string::npos;
        },
        3000));

    // Another message meanwhile stays.
    QTest::mouseClick(Form.Imprimer_Button, Qt::LeftButton);
    Form.Status_Line->ShowMessage("autre chose");
    QTest::qWait(600);
    EXPECT_EQ(Form.Status_Line->Message(), "autre chose");
    // Both word processors see the release within a poll (0.1 s) and are let go before the
    // test ends.
    WriteFile("release.txt", "");
    (void)QTest::qWaitFor([] { return fs::exists("ended.txt"); }, 10000);
    QTest::qWait(1000);
    TReleve_Form::WordProcessorWatchMs = Watch;
}

// Printing into a file starts in the folder the save dialogs use.
TEST(Releve, PrintingIntoAFileProposesTheSaveDialogsFolder)
{
    const std::string Directory = (fs::current_path() / "releves").string() + "/";
    fs::create_directories(Directory);
    WriteSettings(Directory, "");
    TReleve_Form Form;
    Form.LoadReleve(Statement, "0042");
    const std::string Expected = Directory + "Releve_0042_" + Today() + ".pdf";
    EXPECT_EQ(Form.PrintFileName(), Expected);
    std::string Proposed = "(no dialog)";
    QTimer Answer;
    QObject::connect(&Answer, &QTimer::timeout, &Answer, [&] {
        if (auto* Dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            Answer.stop();
            if (auto* Name = Dialog->findChild<QLineEdit*>(QStringLiteral("filename")))
                Proposed = Name->text().toStdString();
            Dialog->reject();
        }
    });
    Answer.start(20);
    QTest::mouseClick(Form.ImprimerPapier_Button, Qt::LeftButton);
    EXPECT_EQ(Proposed, Expected);
}

TEST(Releve, FileThatCannotBeWrittenIsReportedAndNothingStarts)
{
    WriteSettings((fs::current_path() / "missing-dir").string() + "/", FakeWordProcessor());
    TReleve_Form Form;
    Form.LoadReleve(Statement);
    TestUtils::TRecordingSink Sink;
    Form.Imprimer_ButtonClick();
    EXPECT_EQ(Sink.ErrorCount(), 1);
    EXPECT_EQ(Form.Status_Line->Message().rfind("Impossible d'enregistrer ", 0), 0u) << Form.Status_Line->Message();
    QTest::qWait(200);
    EXPECT_FALSE(fs::exists("started.txt"));
}

// A statement with the margins that the server writes.
const std::string MarginStatement =
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\margl1134\\margr1134\\margt1134\\margb1134"
    "{\\b Releve CAMEROUN-DOUALA}\\par"
    "\\trowd\\cellx2000\\cellx4000\\intbl Facture\\cell Montant\\cell\\row"
    "\\trowd\\cellx2000\\cellx4000\\intbl FA000123\\cell 6 120 235,00\\cell\\row"
    "\\pard Th\\u233\\'e9r\\u232\\'e8se, fin du releve\\par}";

TEST(Releve, PdfButtonProposesTheNameAndWritesTheWindowsTextOnA4WithTheStatementsMargins)
{
    WriteSettings("", "");
    TReleve_Form Form;
    Form.LoadReleve(MarginStatement, "CAMEROUN-DOUALA");
    TDialogAnswer Answer("statement");
    QTest::mouseClick(Form.EnregistrerPDF_Button, Qt::LeftButton);
    ASSERT_EQ(Answer.Shown, 1);
    EXPECT_EQ(Answer.Proposed, "Releve_CAMEROUN-DOUALA_" + Today() + ".pdf");
    ExpectStatementPdf(fs::path(Answer.Directory) / "statement.pdf", Form);
    EXPECT_EQ(Form.Status_Line->Message(), "Relevé enregistré en PDF : " + Answer.Directory + "/statement.pdf");

    // A file that cannot be written is said so.
    TestUtils::TRecordingSink Sink;
    EXPECT_FALSE(Form.SaveToPdf((fs::current_path() / "missing-dir" / "x.pdf").string()));
    EXPECT_EQ(Sink.ErrorCount(), 1);
    EXPECT_EQ(Form.Status_Line->Message().rfind("Impossible d'enregistrer ", 0), 0u);
}

// A statement as the servers write it: a bordered table across the whole text width
// (A4, 1134-twip margins: 9638 twips, the last cell ending at 9641).
std::string FullWidthTableStatement()
{
    std::string Row = "\\trowd\\trgaph72\\trleft0";
    for (const int Edge : {1264, 2372, 5261, 6525, 8083, 9641})
        Row += "\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10\\clbrdrr\\brdrs\\brdrw10"
               "\\cellx" +
               std::to_string(Edge);
    std::string Rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\margl1134\\margr1134\\margt1134\\margb1134"
                      "\\pard\\plain{\\b Releve client 1003}\\par";
    for (int N = 0; N < 3; ++N)
        Rtf += Row + "\\pard\\plain\\intbl 12/03/2024\\cell\\pard\\plain\\intbl FA10002\\cell\\pard\\plain\\intbl "
                     "Facture\\cell\\pard\\plain\\intbl 12/04/2024\\cell\\pard\\plain\\intbl\\qr 1 000,00\\cell"
                     "\\pard\\plain\\intbl\\qr 2 000,00\\cell\\row";
    return Rtf + "\\pard\\plain Fin\\par}";
}

// x (points) of the rightmost vertical line of the first page, drawn at 144 dpi: a column of
// pixels dark over at least 30 points; -1 when none.
int RightmostVerticalLine(const fs::path& Pdf)
{
    const std::string Prefix = (Pdf.parent_path() / "page").string();
    Poppler("pdftoppm", {QStringLiteral("-r"), QStringLiteral("144"), QStringLiteral("-gray"), QStringLiteral("-f"),
                         QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                         QString::fromStdString(Pdf.string()), QString::fromStdString(Prefix)});
    const std::string Image = fs::exists(Prefix + "-1.pgm") ? ReadFile(Prefix + "-1.pgm") : std::string();
    // "P5\nW H\n255\n" then one byte per pixel.
    std::istringstream Header(Image);
    std::string Magic;
    int Width = 0;
    int Height = 0;
    int Max = 0;
    Header >> Magic >> Width >> Height >> Max;
    if (Magic != "P5" || Width <= 0 || Height <= 0)
        return -1;
    const size_t Start = static_cast<size_t>(Header.tellg()) + 1;
    if (Image.size() < Start + static_cast<size_t>(Width) * static_cast<size_t>(Height))
        return -1;
    for (int X = Width - 1; X >= 0; --X) {
        int Run = 0;
        for (int Y = 0; Y < Height; ++Y) {
            const auto Pixel = static_cast<unsigned char>(Image[Start + static_cast<size_t>(Y) * Width + X]);
            Run = Pixel < 200 ? Run + 1 : 0;
            if (Run >= 60)
                return X / 2;
        }
    }
    return -1;
}

TEST(Releve, PdfOfATableAcrossTheWholeWidthKeepsItsRightBorder)
{
    TReleve_Form Form;
    Form.LoadReleve(FullWidthTableStatement(), "1003");
    const fs::path Pdf = fs::absolute("table.pdf");
    ASSERT_TRUE(Form.SaveToPdf(Pdf.string()));
    // The table's right border, narrowed into the text area (right edge at 538.6 pt), not the
    // line between the last two columns (near 460 pt).
    const int Right = RightmostVerticalLine(Pdf);
    EXPECT_GT(Right, 520);
    EXPECT_LE(Right, 539);
}

TEST(Releve, PrintButtonPrintsOnA4WithTheStatementsMarginsUnlessCancelled)
{
    TReleve_Form Form;
    Form.LoadReleve(MarginStatement, "0042");
    int Asked = 0;
    std::string DocName;
    bool Accept = false;
    // Stands for the print dialog: the chosen "printer" is a PDF file.
    Form.OnChoosePrinter = [&](QPrinter& Printer) {
        ++Asked;
        DocName = Printer.docName().toStdString();
        Printer.setOutputFormat(QPrinter::PdfFormat);
        Printer.setOutputFileName(QStringLiteral("printed.pdf"));
        return Accept;
    };
    QTest::mouseClick(Form.ImprimerPapier_Button, Qt::LeftButton);
    EXPECT_EQ(Asked, 1);
    EXPECT_FALSE(fs::exists("printed.pdf"));

    Accept = true;
    QTest::mouseClick(Form.ImprimerPapier_Button, Qt::LeftButton);
    EXPECT_EQ(Asked, 2);
    EXPECT_EQ(DocName, "Releve_0042_" + Today() + ".pdf");
    ExpectStatementPdf(fs::absolute("printed.pdf"), Form);
}

} // namespace test_releve
