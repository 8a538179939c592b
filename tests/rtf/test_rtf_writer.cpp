// The RTF writer: the header, text escapes, and documents that read back unchanged.
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

#include "RtfTestDump.h"
#include "richtext/TRtfReader.h"
#include "richtext/TRtfWriter.h"

namespace test_rtf_writer {

namespace {

// Reads RTF that must be free of problems. The tests pass the writer's output through here too, so
// anything the reader warns about fails the test even when the resulting text is right.
std::unique_ptr<QTextDocument> Read(const std::string& Rtf)
{
    auto Doc = std::make_unique<QTextDocument>();
    const TRtfReadResult R = ReadRtf(Rtf, Doc.get());
    EXPECT_TRUE(R.IsRtf);
    // The message after the check is evaluated only when the check fails, so front() is never
    // called on an empty list.
    EXPECT_TRUE(R.Warnings.empty()) << R.Warnings.front();
    return Doc;
}

// A statement as the accounting side might send it: fonts, colours, a title, tab stops,
// a table with a shaded bold header, borders, merged cells, and text in several scripts.
const std::string Statement =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\fmodern Courier New;}}"
    "{\\colortbl;\\red0\\green0\\blue0;\\red200\\green200\\blue200;\\red192\\green0\\blue0;}"
    "\\pard\\qc{\\b\\fs32 Relev\\'e9 client 0042}\\par"
    "\\pard\\li360\\sb120\\sa120 Pharmacie du Centre\\line DOUALA \\endash  CAMEROUN\\par"
    "\\pard\\tqr\\tx8000 Solde d\\u251\\'fb :\\tab{\\cf3\\b 1 234,50 \\u8364\\'80}\\par"
    "\\trowd\\trgaph108\\trqc"
    "\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10\\clbrdrr\\brdrs\\brdrw10\\clcbpat2\\ce"
    "llx2000"
    "\\clbrdrt\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10\\clcbpat2\\cellx4000"
    "\\clbrdrt\\brdrs\\brdrw10\\clbrdrr\\brdrs\\brdrw10\\clcbpat2\\clvertalc\\cellx6000"
    "\\pard\\intbl{\\b Facture}\\cell{\\b Date}\\cell\\qr{\\b Montant}\\cell\\row"
    "\\trowd\\trgaph108\\trqc\\cellx2000\\cellx4000\\clvmgf\\cellx6000"
    "\\pard\\intbl FA000123\\cell 01/02/2024\\cell\\qr 1 000,00\\cell\\row"
    "\\trowd\\trgaph108\\trqc\\clmgf\\cellx2000\\clmrg\\cellx4000\\clvmrg\\cellx6000"
    "\\pard\\intbl{\\i Total sur deux colonnes}\\cell\\cell\\cell\\row"
    "\\pard\\page{\\f1 \\u1055?\\u1088?\\u1080? {\\ul soulign\\'e9} {\\strike barr\\'e9} x{\\super 2}}\\par"
    "\\pard\\qj\\fi-200\\li400\\ri100 {\\highlight2 fond} \\{\\}\\\\ \\~\\u-10179?\\u-8704?\\par}";

} // namespace

TEST(RtfWriter, HeaderLetsControlWordsBeInsertedBeforeTheFourthBackslash)
{
    QTextDocument Doc;
    QTextCursor(&Doc).insertText(QStringLiteral("x"));
    const std::string Rtf = WriteRtf(Doc);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // It is fatal because the loop below relies on the header having at least four backslashes.
    ASSERT_EQ(Rtf.rfind("{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0", 0), 0u) << Rtf;
    size_t Fourth = std::string::npos;
    // Each pass starts one past the last backslash found. In this header they are at offsets 1, 6,
    // 11 and 23, so the fourth is the one that begins "\deff0".
    for (int N = 0, From = 0; N < 4; ++N, From = static_cast<int>(Fourth) + 1)
        Fourth = Rtf.find('\\', static_cast<size_t>(From));
    // The fourth backslash stays in the first part and now begins "\paperw11909"; the inserted
    // text ends with a backslash of its own, which "deff0" needs.
    const std::string Inserted = Rtf.substr(0, Fourth + 1) + "paperw11909\\paperh16834\\" + Rtf.substr(Fourth + 1);
    EXPECT_EQ(Inserted.rfind("{\\rtf1\\ansi\\ansicpg1252\\paperw11909\\paperh16834\\deff0{\\fonttbl", 0), 0u);
    EXPECT_EQ(Rtf.back(), '}');
    EXPECT_EQ(Read(Inserted)->toPlainText(), QStringLiteral("x"));
}

TEST(RtfWriter, EscapesText)
{
    QTextDocument Doc;
    QTextCursor C(&Doc);
    QTextCharFormat Bold;
    Bold.setFontWeight(QFont::Bold);
    C.insertText(QStringLiteral("a\\b{c}"));
    C.insertText(QStringLiteral("12 -3"), Bold); // digits, a space and '-' right after a control word
    C.insertText(QString::fromUtf8("\td\u2028e\u00A0f\u00ADg é€😀"));
    QTextCharFormat Font;
    // A font name goes into the font table, where an unescaped closing brace would end the entry
    // early and damage the rest of the header.
    Font.setFontFamilies({QString::fromUtf8("Fonte spéciale {1}")});
    C.insertText(QStringLiteral("x"), Font);
    const std::string Rtf = WriteRtf(Doc);
    EXPECT_NE(Rtf.find("a\\\\b\\{c\\}"), std::string::npos) << Rtf;
    EXPECT_NE(Rtf.find("\\tab d\\line e\\~f\\-g \\u233\\'e9\\u8364\\'80\\u-10179\\'3f\\u-8704\\'3f"), std::string::npos)
        << Rtf;
    const auto Back = Read(Rtf);
    // This also covers the bold "12 -3": without a delimiter after the control word, the digits
    // would be read as its parameter and vanish from the text.
    EXPECT_EQ(Back->toRawText(), Doc.toRawText());
    EXPECT_NE(DumpDocument(*Back).find("Fonte spéciale {1} - - v0)x"), std::string::npos) << DumpDocument(*Back);
}

TEST(RtfWriter, TablesBeyondThePageReadBackWithTheirShape)
{
    // Both edges lie far beyond any page, and the third cell has no definition at all, so the
    // writer has to produce edges that still read back as three separate columns. The d ends at
    // the second edge and therefore spans two of them.
    const auto First =
        Read("{\\rtf1{\\fonttbl{\\f0 Arial;}}\\trowd\\cellx40000\\cellx99999999\\intbl a\\cell b\\cell c\\cell\\row"
             "\\trowd\\cellx99999999\\intbl d\\cell\\row\\pard}");
    const std::string Dump = DumpDocument(*First);
    EXPECT_NE(Dump.find("T 2x3"), std::string::npos) << Dump;
    EXPECT_NE(Dump.find(" C1,0 span1x2"), std::string::npos) << Dump;
    EXPECT_EQ(DumpDocument(*Read(WriteRtf(*First))), Dump);
}

TEST(RtfWriter, StatementReadsBackUnchanged)
{
    const auto First = Read(Statement);
    const std::string Written = WriteRtf(*First);
    const auto Second = Read(Written);
    const std::string Dump = DumpDocument(*First);
    // The source is not compared with the written text, since the same document can be written in
    // many ways; what must match is the document read from each.
    EXPECT_EQ(DumpDocument(*Second), Dump);
    // Writing is a fixed point after the first pass.
    EXPECT_EQ(WriteRtf(*Second), Written);

    // What the comparison covered.
    EXPECT_NE(Dump.find("(b 32 Arial - - v0)Relevé client 0042"), std::string::npos) << Dump;
    // These checks are needed because the two dumps would also agree if the reader lost the same
    // thing both times. Red 192 is c0 in hexadecimal.
    EXPECT_NE(Dump.find("(b 24 Arial #c00000 - v0)1 234,50 €"), std::string::npos) << Dump;
    EXPECT_NE(Dump.find("T 3x3\n C0,0 span1x1 bg#c8c8c8 brd10/10/10/10"), std::string::npos) << Dump;
    // "\clvmgf" in the second row and "\clvmrg" in the third make the amount's cell two rows high.
    EXPECT_NE(Dump.find(" C1,2 span2x1"), std::string::npos) << Dump;
    EXPECT_NE(Dump.find(" C2,0 span1x2"), std::string::npos) << Dump;
    // "\page" comes before any text of its paragraph, so the break is a property of that paragraph
    // (pb) and no empty one appears before it.
    EXPECT_NE(Dump.find("P[a1 l0 r0 i0 t0 b0 pb]( 24 Courier New - - v0)При "), std::string::npos) << Dump;
    // Twips that do not divide evenly by 15 are rounded: 400 gives 27, 100 gives 7 and -200 gives
    // -13.
    EXPECT_NE(Dump.find("P[a8 l27 r7 i-13 t0 b0]( 24 Arial - #c8c8c8 v0)fond( 24 Arial - - v0) {}\\ \u00A0😀"),
              std::string::npos)
        << Dump;
}

TEST(RtfWriter, DocumentFromHtmlReadsBackWithItsTextBoldAndCells)
{
    QTextDocument Html;
    Html.setHtml(QStringLiteral("<h1>Relev&eacute;</h1><p>Un <b>gras</b> et <i>italique</i></p>"
                                "<table border=1><tr><th>Facture</th><th>Montant</th></tr>"
                                "<tr><td>FA1</td><td align=right>12,50</td></tr></table><p>Fin</p>"));
    const auto Back = Read(WriteRtf(Html));
    EXPECT_EQ(Back->toPlainText(), Html.toPlainText());
    EXPECT_EQ(CellText(*Back, 0, 0, 0), "Facture");
    EXPECT_EQ(CellText(*Back, 0, 1, 1), "12,50");
    const std::string Dump = DumpDocument(*Back);
    // The default font differs between machines, so the expected sizes and family are taken from
    // the document itself. Sizes are dumped in half-points, hence the factor of two, and the
    // heading is expected at twice the body size.
    const int Half = static_cast<int>(Html.defaultFont().pointSizeF() * 2);
    const std::string Font = " " + Html.defaultFont().family().toStdString() + " - - v0)";
    EXPECT_NE(Dump.find("(b " + std::to_string(Half * 2) + Font + "Relevé"), std::string::npos) << Dump;
    EXPECT_NE(Dump.find("(b " + std::to_string(Half) + Font + "gras"), std::string::npos) << Dump;
    EXPECT_NE(Dump.find("(i " + std::to_string(Half) + Font + "italique"), std::string::npos) << Dump;
    // The border of one pixel comes back as 15 twips, since 96 pixels and 1440 twips both make an
    // inch.
    EXPECT_NE(Dump.find(" brd15/15/15/15"), std::string::npos) << Dump;
}

TEST(RtfWriter, EmptyParagraphBeforeATableStaysOneParagraph)
{
    // The document keeps an extra, undrawn block before a table; it is not written.
    const auto First =
        Read("{\\rtf1{\\fonttbl{\\f0 Arial;}}A\\par\\par\\trowd\\cellx2000\\intbl x\\cell\\row\\pard B\\par}");
    const std::string Written = WriteRtf(*First);
    const size_t A = Written.find("A}\\par");
    const size_t Row = Written.find("\\trowd");
    // If the first text is not found, its position is the largest value and this fails; it also
    // keeps the length in the next line from wrapping around.
    ASSERT_LT(A, Row);
    // Exactly one empty paragraph may stand between A and the table. Writing the extra block as
    // well would add a paragraph each time the document is saved and read again.
    EXPECT_EQ(Written.substr(A, Row - A), "A}\\par\r\n\\pard\\plain\\f1\\par\r\n") << Written;
    EXPECT_EQ(DumpDocument(*Read(Written)), DumpDocument(*First));
}

} // namespace test_rtf_writer
