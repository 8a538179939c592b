// LibreOffice Writer as an independent RTF peer, both ways: RTF that it writes loads into
// the rich-text box with its text, bold and cells; RTF that the box writes (after an edit)
// converts to text in LibreOffice with the same text and cells.
#include <filesystem>

#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

#include "RtfTestDump.h"
#include "tests/support/TestUtils.h"
#include "toolkit/TRichMemo.h"

namespace test_rtf_libreoffice {

namespace fs = std::filesystem;
using TestUtils::ReadFile;
using TestUtils::WriteFile;

namespace {

// Runs soffice headless on a private profile; each call costs a few seconds of start-up.
void Soffice(const QStringList& Arguments)
{
    const QString Program = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    // ASSERT macros need a void function and leave only this helper, not the test that called it.
    // That is why the test checks for the output files after each run.
    ASSERT_FALSE(Program.isEmpty()) << "LibreOffice Writer (soffice) is needed: scripts/install-deps.sh --test";
    // The profile sits under the working directory, apart from the user's own, so an office
    // already open there does not take over the call. The path is made absolute because it goes
    // into a file URL.
    const QString Profile =
        QStringLiteral("-env:UserInstallation=file://") + QString::fromStdString(fs::absolute("lo-profile").string());
    QProcess P;
    // Joins error output to standard output, so the readAll below shows both when the exit code is
    // not 0.
    P.setProcessChannelMode(QProcess::MergedChannels);
    P.start(Program, QStringList{Profile, QStringLiteral("--headless"), QStringLiteral("--norestore")} + Arguments);
    ASSERT_TRUE(P.waitForStarted(30000));
    ASSERT_TRUE(P.waitForFinished(240000)) << "soffice did not end";
    EXPECT_EQ(P.exitCode(), 0) << P.readAll().toStdString();
}

// Lines of a text file that LibreOffice wrote (UTF-8 with a BOM), empty ones dropped.
std::vector<std::string> Lines(const fs::path& Path)
{
    std::string Text = ReadFile(Path);
    // Left in place, the three BOM bytes would become part of the first line and break its
    // comparison.
    if (Text.rfind("\xEF\xBB\xBF", 0) == 0)
        Text.erase(0, 3);
    std::vector<std::string> Out;
    size_t From = 0;
    // The bound includes the size itself, so a last line without a newline is handled like the
    // rest. For "a\n" the second pass starts at 2, finds an empty line, drops it, and From becomes
    // 3, which ends the loop.
    while (From <= Text.size()) {
        size_t End = Text.find('\n', From);
        if (End == std::string::npos)
            End = Text.size();
        std::string Line = Text.substr(From, End - From);
        if (!Line.empty() && Line.back() == '\r')
            Line.pop_back();
        if (!Line.empty())
            Out.push_back(Line);
        From = End + 1;
    }
    return Out;
}

// Judges the first block whose text is exactly Text: each of its fragments must be at least
// DemiBold, so a partly bold title fails. No matching block also gives false, which is why the
// test looks for the texts in the document before it relies on a false answer.
bool BlockIsBold(const QTextDocument& Doc, const QString& Text)
{
    for (QTextBlock B = Doc.begin(); B.isValid(); B = B.next()) {
        if (B.text() != Text)
            continue;
        for (auto It = B.begin(); !It.atEnd(); ++It)
            if (It.fragment().charFormat().fontWeight() < QFont::DemiBold)
                return false;
        return true;
    }
    return false;
}

} // namespace

// The two halves are linked: the document loaded from LibreOffice's RTF in the first is written
// out again in the second. File names are relative, so the helper process and the test must share
// a working directory.
TEST(RtfLibreOffice, ReadsWhatItWritesAndItReadsWhatWeWrite)
{
    // 1. LibreOffice makes RTF from a document with a bold title, paragraphs and a table.
    WriteFile("peer.html", "<html><head><meta charset=\"utf-8\"></head><body>"
                           "<p><b>Relevé client 0042</b></p>"
                           "<p>Pharmacie du Centre, DOUALA – CAMEROUN</p><p>Solde dû : 1 234,50 €</p>"
                           "<table border=\"1\"><tr><td>Facture</td><td>Date</td><td>Montant</td></tr>"
                           "<tr><td>FA000123</td><td>01/02/2024</td><td>1 000,00</td></tr>"
                           "<tr><td>FA000124</td><td>15/02/2024</td><td>234,50</td></tr></table>"
                           "<p>Fin du relevé</p></body></html>");
    // Names the import filter because LibreOffice otherwise opens HTML as a Writer/Web document,
    // which has its own set of export filters.
    Soffice({QStringLiteral("--infilter=HTML (StarWriter)"), QStringLiteral("--convert-to"), QStringLiteral("rtf"),
             QStringLiteral("--outdir"), QStringLiteral("from-lo"), QStringLiteral("peer.html")});
    ASSERT_TRUE(fs::exists("from-lo/peer.rtf")) << "LibreOffice wrote no RTF";

    TRichMemo FromPeer(nullptr);
    const TRtfReadResult Read = FromPeer.LoadRtf(ReadFile("from-lo/peer.rtf"));
    EXPECT_TRUE(Read.IsRtf);
    EXPECT_TRUE(Read.Warnings.empty());
    const QTextDocument& Doc = *FromPeer.document();
    const QString Plain = Doc.toPlainText();
    for (const char* Expected :
         {"Relevé client 0042", "Pharmacie du Centre, DOUALA – CAMEROUN", "Solde dû : 1 234,50 €", "Fin du relevé"})
        EXPECT_TRUE(Plain.contains(QString::fromUtf8(Expected))) << Expected << "\n" << Plain.toStdString();
    EXPECT_TRUE(BlockIsBold(Doc, QStringLiteral("Relevé client 0042")));
    // The counterpart of the check above: bold has to end with the title, not run on through the
    // document.
    EXPECT_FALSE(BlockIsBold(Doc, QStringLiteral("Fin du relevé")));
    const char* Cells[3][3] = {
        {"Facture", "Date", "Montant"}, {"FA000123", "01/02/2024", "1 000,00"}, {"FA000124", "15/02/2024", "234,50"}};
    for (int R = 0; R < 3; ++R)
        for (int C = 0; C < 3; ++C)
            EXPECT_EQ(CellText(Doc, 0, R, C), Cells[R][C]) << R << "," << C;

    // 2. Our RTF of a statement with a table, after an edit, read by LibreOffice.
    TRichMemo Ours(nullptr);
    Ours.LoadRtf(
        "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}"
        "\\pard\\qc{\\b\\fs28 Relev\\'e9 client 0042}\\par\\pard Solde d\\u251\\'fb : 1 234,50 \\u8364\\'80\\par"
        "\\trowd\\trgaph108\\clbrdrt\\brdrs\\brdrw10\\cellx2500\\clbrdrt\\brdrs\\brdrw10\\cellx5000"
        "\\pard\\intbl{\\b Facture}\\cell{\\b Montant}\\cell\\row"
        "\\trowd\\trgaph108\\cellx2500\\cellx5000\\pard\\intbl FA000123\\cell 1 000,00\\cell\\row"
        "\\pard Fin\\par}");
    // This cursor is separate from the one the box shows, so moving it changes nothing on screen
    // until setTextCursor hands it over. Without that step the keys would be typed at the box's
    // own position instead of after "Fin".
    QTextCursor Cursor(Ours.document());
    Cursor.movePosition(QTextCursor::End);
    Ours.setTextCursor(Cursor);
    QTest::keyClicks(&Ours, QStringLiteral(" - vu le 12/03"));
    WriteFile("ours.rtf", Ours.Rtf());
    // And LibreOffice's own document after a pass through the box.
    WriteFile("peer-back.rtf", FromPeer.Rtf());
    // Both files go through one run to pay the start-up only once. The filter option fixes the
    // output as UTF-8, so accents and the euro sign do not depend on the machine's locale.
    Soffice({QStringLiteral("--convert-to"), QStringLiteral("txt:Text (encoded):UTF8"), QStringLiteral("--outdir"),
             QStringLiteral("txt"), QStringLiteral("ours.rtf"), QStringLiteral("peer-back.rtf")});
    ASSERT_TRUE(fs::exists("txt/ours.txt") && fs::exists("txt/peer-back.txt")) << "LibreOffice wrote no text";

    // The text export puts each table cell on a line of its own, so the cells appear row by row
    // among the paragraphs. Blank lines are dropped by Lines and take no part in the comparison.
    EXPECT_EQ(Lines("txt/ours.txt"),
              (std::vector<std::string>{"Relevé client 0042", "Solde dû : 1 234,50 €", "Facture", "Montant", "FA000123",
                                        "1 000,00", "Fin - vu le 12/03"}));
    // The same content has now passed through LibreOffice, the box and LibreOffice again, so a
    // loss in either the box's reading or its writing shows here.
    EXPECT_EQ(Lines("txt/peer-back.txt"),
              (std::vector<std::string>{"Relevé client 0042", "Pharmacie du Centre, DOUALA – CAMEROUN",
                                        "Solde dû : 1 234,50 €", "Facture", "Date", "Montant", "FA000123", "01/02/2024",
                                        "1 000,00", "FA000124", "15/02/2024", "234,50", "Fin du relevé"}));
}

} // namespace test_rtf_libreoffice
