// The RTF reader: text in its code pages and Unicode, formats, paragraphs, destinations,
// tables, and what bad input does.
#include <QTextBlock>
#include <QTextDocument>
#include <QTextTable>

#include <gtest/gtest.h>

#include "RtfTestDump.h"
#include "richtext/TRtfReader.h"

namespace test_rtf_reader {

namespace {

std::string Utf8(const QString& S) { return S.toStdString(); }

// Text of the document with blocks separated by '|'.
std::string Text(const QTextDocument& Doc)
{
    // The raw text keeps no-break spaces and U+2028 as they are, while toPlainText would turn them
    // into plain spaces and line feeds, so the expected strings can tell "\~" from a space and
    // "\line" from "\par".
    QString Raw = Doc.toRawText();
    Raw.replace(QChar::ParagraphSeparator, QLatin1Char('|'));
    return Utf8(Raw);
}

// The document sits behind a pointer because QTextDocument can be neither copied nor moved. This
// lets Read return the pair by value and lets a test assign a new result over an old one,
// replacing document and warnings together.
struct TRead {
    std::unique_ptr<QTextDocument> Doc = std::make_unique<QTextDocument>();
    TRtfReadResult Result;
};

TRead Read(const std::string& Rtf, const TRtfReadOptions& Options = {})
{
    TRead R;
    R.Result = ReadRtf(Rtf, R.Doc.get(), Options);
    return R;
}

} // namespace

TEST(RtfReader, TextInCodePagesAndUnicode)
{
    const struct {
        std::string Rtf, Expected;
    } Cases[] = {
        {"{\\rtf1\\ansi caf\\'e9 \\'80}", "café €"},
        {"{\\rtf1\\ansi\\ansicpg1251 \\'c0\\'e1}", "Аб"},
        {"{\\rtf1\\mac \\'8e}", "é"},
        {"{\\rtf1\\pc \\'82}", "é"},
        // The font's character set wins over the document's code page.
        {"{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset238 Arial CE;}}a\\'e6{\\f1 \\'e6}}", "aæć"},
        // Shift_JIS: lead and trail bytes in separate escapes.
        {"{\\rtf1\\ansi{\\fonttbl{\\f1\\fcharset128 MS Mincho;}}\\f1 \\'82\\'a0x}", "あx"},
        {"{\\rtf1 \\u233?t\\u8364 ?}", "ét€"},
        {"{\\rtf1\\uc2 \\u233\\'e9\\'e9x}", "éx"},
        {"{\\rtf1 {\\uc2 \\u233 xy}\\u233 z!}", "éé!"},
        {"{\\rtf1 \\u233{x}}", "éx"},
        {"{\\rtf1\\uc0 \\u233 x}", "éx"},
        {"{\\rtf1 \\u-10179?\\u-8704?}", "😀"},
        {"{\\rtf1 \\u-10179?x\\u-8704?}", "\uFFFDx\uFFFD"},
        {"{\\rtf1 a\\\\b\\{c\\}d\\~e\\-f\\_g}", "a\\b{c}d\u00A0e\u00ADf\u2011g"},
        {"{\\rtf1 \\emdash\\endash\\bullet\\lquote\\rquote\\ldblquote\\rdblquote}", "—–•‘’“”"},
        {"{\\rtf1 a\\tab b\\line c\tx\r\nd}", "a\tb\u2028c\txd"},
        {"{\\rtf1 a\x01\x7f"
         "b}",
         "a\x7f"
         "b"},
        {"{\\rtf1 a\\'00\\'09b}", "a\tb"},
    };
    for (const auto& C : Cases) {
        const TRead R = Read(C.Rtf);
        // Both checks are non-fatal, so one failing case does not hide those after it; the RTF
        // source is printed because the cases have no names.
        EXPECT_TRUE(R.Result.IsRtf);
        EXPECT_EQ(Text(*R.Doc), C.Expected) << C.Rtf;
    }
}

TEST(RtfReader, CharacterFormats)
{
    // Sizes are in half-points: "\fs40" shows as 40, and "\plain" goes back to 24, which is 12
    // points. Colour index 0 is the empty entry before the first semicolon, so "\cf1" is red and
    // "\highlight2" blue. Hidden text leaves no run at all, and "\ab" in the right-to-left part
    // must not make the z bold.
    const TRead R = Read("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\froman Times New Roman;}}"
                         "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}"
                         "{\\b bold}{\\i it}{\\ul u}{\\strike s}\\fs40 big\\plain n{\\f1\\cf1\\highlight2 col}"
                         "\\b on\\b0 off\\ul x\\ulnone y{\\super 2}{\\v hidden}{\\rtlch\\ab\\ltrch z}}");
    EXPECT_EQ(DumpDocument(*R.Doc),
              "P[a1 l0 r0 i0 t0 b0]"
              "(b 24 Arial - - v0)bold(i 24 Arial - - v0)it(u 24 Arial - - v0)u(s 24 Arial - - v0)s"
              "( 40 Arial - - v0)big( 24 Arial - - v0)n( 24 Times New Roman #ff0000 #0000ff v0)col"
              "(b 24 Arial - - v0)on( 24 Arial - - v0)off(u 24 Arial - - v0)x( 24 Arial - - v0)y"
              "( 24 Arial - - v1)2( 24 Arial - - v0)z\n");
}

TEST(RtfReader, ParagraphsAndTheirFormats)
{
    // Lengths come in twips and are dumped at 96 units to the inch, so they are divided by 15: 720
    // gives 48, -360 gives -24 and 4500 gives 300. "\tqr" applies to the next "\tx" alone, hence
    // tab1@300 but tab0@400. Tab stops last until the next "\pard", so the empty paragraph has
    // them too, whereas the page break belongs only to the paragraph after "\page".
    const TRead R = Read("{\\rtf1 \\qc centered\\par\\pard\\qr right\\par\\pard\\li720\\ri300\\fi-360\\sb120\\sa240 "
                         "indented\\par\\pard\\tqr\\tx4500\\tx6000 a\\tab b\\page after\\par\\par last\\par}");
    EXPECT_EQ(DumpDocument(*R.Doc), "P[a4 l0 r0 i0 t0 b0]( 24 ? - - v0)centered\n"
                                    "P[a2 l0 r0 i0 t0 b0]( 24 ? - - v0)right\n"
                                    "P[a1 l48 r20 i-24 t8 b16]( 24 ? - - v0)indented\n"
                                    "P[a1 l0 r0 i0 t0 b0 tab1@300 tab0@400]( 24 ? - - v0)a\tb\n"
                                    "P[a1 l0 r0 i0 t0 b0 pb tab1@300 tab0@400]( 24 ? - - v0)after\n"
                                    "P[a1 l0 r0 i0 t0 b0 tab1@300 tab0@400]\n"
                                    "P[a1 l0 r0 i0 t0 b0 tab1@300 tab0@400]( 24 ? - - v0)last\n");
    // The text after the last paragraph mark makes a paragraph of its own.
    EXPECT_EQ(Text(*Read("{\\rtf1 one\\par two}").Doc), "one|two");
    // A final "\par" ends its paragraph without opening another: the two marks make "one" and one
    // empty paragraph, not two.
    EXPECT_EQ(Text(*Read("{\\rtf1 one\\par\\par}").Doc), "one|");
}

TEST(RtfReader, SkipsDestinationsWithoutBodyText)
{
    // "\bin6" makes the next six bytes raw data, here "}}{{\x", whose braces must not count as
    // groups. The brace after them closes the picture, and the a still lies inside "\shppict", so
    // it is dropped. If the bytes were parsed as RTF, the group depth would be wrong for all that
    // follows. A field keeps its result but not its instruction, and "\listtext" is body text even
    // when starred.
    const TRead R =
        Read("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial{\\*\\panose 020b}{\\*\\falt Helv};}}{\\stylesheet{\\s1 Heading;}}"
             "{\\info{\\title T}{\\author A}}{\\*\\generator G;}{\\header H}{\\footer F}{\\*\\unknown U{\\x y}}"
             "{\\pict\\pngblip 89504e47{}}{\\*\\shppict{\\pict\\bin6 }}{{\\x}a}"
             "{\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt link}}{\\fldinst PAGE}"
             "{\\listtext 1.\\tab}item{\\*\\listtext ignored? no: kept}{\\footnote N}{\\nonesttables X}.}");
    EXPECT_EQ(Text(*R.Doc), "link1.\titemignored? no: kept.");
    // Skipping a destination, known or not, is normal reading and must not count as a problem.
    EXPECT_TRUE(R.Result.Warnings.empty());
}

TEST(RtfReader, Tables)
{
    // Word-like: the row definition first; LibreOffice-like: repeated before each row;
    // and one written again inside a group just before \row.
    const TRead R =
        Read("{\\rtf1{\\colortbl;\\red255\\green0\\blue0;\\red0\\green128\\blue0;}Title\\par"
             "\\trowd\\trgaph108\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw30\\brdrcf1"
             "\\clbrdrr\\brdrs\\brdrw10\\cellx1500\\clcbpat2\\clvertalc\\cellx3000"
             "\\pard\\intbl Facture\\cell Montant\\par second line\\cell\\row"
             "\\trowd\\cellx1500\\cellx3000\\pard\\intbl FA1\\cell 12,50\\cell"
             "{\\trowd\\cellx1500\\cellx3000\\row}"
             "\\pard after\\par}");
    // Cell properties belong to the next "\cellx" only: the borders go to the first cell, the
    // shading and vertical centring to the second. "\trowd" clears them, so the second row has
    // none. The definition repeated in the group before "\row" must neither add a row nor lose the
    // cells already read.
    EXPECT_EQ(DumpDocument(*R.Doc), "P[a1 l0 r0 i0 t0 b0]( 24 ? - - v0)Title\n"
                                    "T 2x2\n"
                                    " C0,0 span1x1 bg- brd10/10/30/10 va0\n"
                                    "  P[a1 l0 r0 i0 t0 b0]( 24 ? - - v0)Facture\n"
                                    " C0,1 span1x1 bg#008000 brd0/0/0/0 va3\n"
                                    "  P[a1 l0 r0 i0 t0 b0]( 24 ? - - v0)Montant\n"
                                    "  P[a1 l0 r0 i0 t0 b0]( 24 ? - - v0)second line\n"
                                    " C1,0 span1x1 bg- brd0/0/0/0 va0\n"
                                    "  P[a1 l0 r0 i0 t0 b0]( 24 ? - - v0)FA1\n"
                                    " C1,1 span1x1 bg- brd0/0/0/0 va0\n"
                                    "  P[a1 l0 r0 i0 t0 b0]( 24 ? - - v0)12,50\n"
                                    "P[a1 l0 r0 i0 t0 b0]( 24 ? - - v0)after\n");
}

TEST(RtfReader, TableShapes)
{
    // A title cell over three columns, a row whose cells split the columns differently,
    // merged cells both ways, and more cells than definitions.
    const TRead R =
        Read("{\\rtf1"
             "\\trowd\\cellx4500\\intbl Releve\\cell\\row"
             "\\trowd\\cellx1500\\cellx3000\\cellx4500\\intbl a\\cell b\\cell c\\cell\\row"
             "\\trowd\\clmgf\\cellx1500\\clmrg\\cellx3000\\clvmgf\\cellx4500\\intbl ab\\cell\\cell v\\cell\\row"
             "\\trowd\\cellx3000\\clvmrg\\cellx4500\\intbl x\\cell\\cell\\row"
             "\\trowd\\cellx1500\\intbl 1\\cell 2\\cell 3\\cell\\row"
             "\\pard}");
    // The grid is made of all the right edges together: 1500, 3000 and 4500 give three columns. A
    // cell spans the columns up to its own edge, so the title ending at 4500 covers all three, and
    // the x ending at 3000 covers two.
    const auto& Doc = *R.Doc;
    EXPECT_EQ(CellText(Doc, 0, 0, 0), "Releve");
    EXPECT_EQ(CellText(Doc, 0, 1, 2), "c");
    EXPECT_EQ(CellText(Doc, 0, 2, 0), "ab");
    EXPECT_EQ(CellText(Doc, 0, 2, 2), "v");
    // The last row defines one cell but holds three; the two without a definition take the next
    // columns instead of being lost.
    EXPECT_EQ(CellText(Doc, 0, 4, 2), "3");
    const std::string Dump = DumpDocument(Doc);
    EXPECT_NE(Dump.find("T 5x3\n C0,0 span1x3"), std::string::npos) << Dump;
    EXPECT_NE(Dump.find(" C2,0 span1x2"), std::string::npos) << Dump;
    // Spans are rows by columns: v starts at "\clvmgf" and goes on through the "\clvmrg" cell of
    // the row below, giving 2x1.
    EXPECT_NE(Dump.find(" C2,2 span2x1"), std::string::npos) << Dump;
    EXPECT_NE(Dump.find(" C3,0 span1x2"), std::string::npos) << Dump;
}

TEST(RtfReader, BadInputKeepsWhatCanBeRead)
{
    // Missing closing braces: the text is kept and the problem reported.
    TRead R = Read("{\\rtf1 {\\b kept\\par more");
    EXPECT_EQ(Text(*R.Doc), "kept|more");
    // Two groups are left open, but there is a single warning for the document, not one for each
    // group.
    ASSERT_EQ(R.Result.Warnings.size(), 1u);

    // Whatever follows the document's closing brace is ignored.
    R = Read(std::string("{\\rtf1 doc}tail{x}\0", 19));
    // The explicit length of 19 keeps the final zero byte in the input; building the string from
    // the literal alone would stop before it.
    EXPECT_EQ(Text(*R.Doc), "doc");
    EXPECT_TRUE(R.Result.Warnings.empty());

    // Deep nesting: the inner groups are skipped, the text around them kept.
    R = Read("{\\rtf1 a" + std::string(5000, '{') + "deep" + std::string(5000, '}') + "b}");
    // The b is kept only if the braces of skipped groups are still counted, so that the reader
    // knows when it is back in the outer group.
    EXPECT_EQ(Text(*R.Doc), "ab");
    // This check is fatal because the next line indexes the first warning, which should name the
    // nesting limit.
    ASSERT_EQ(R.Result.Warnings.size(), 1u);
    EXPECT_NE(R.Result.Warnings[0].find("1000"), std::string::npos);

    // Out-of-range numbers are clamped; indexes that do not exist are ignored.
    R = Read("{\\rtf1{\\colortbl;\\red999\\green-5\\blue3;}\\fs99999999 \\cf7\\f99 \\li-99999999 x\\cf1 y}");
    // Red 999 becomes ff and green -5 becomes 00, giving #ff0003. The size stops at 3000
    // half-points, and the indent of -2133 is about -32000 twips divided by 15. "\cf7" is beyond
    // the colour table, so x keeps no colour, and the unknown font 99 leaves the family as "?".
    EXPECT_EQ(DumpDocument(*R.Doc), "P[a1 l-2133 r0 i0 t0 b0]( 3000 ? - - v0)x( 3000 ? #ff0003 - v0)y\n");

    // Cells beyond the limit are dropped with their rows.
    TRtfReadOptions Small;
    // The cells a, b and c use up the three allowed, so d is the one dropped and its place reads
    // as empty. The second row has no "\trowd" and reuses the definition of the first.
    Small.MaxCells = 3;
    R = Read("{\\rtf1\\trowd\\cellx100\\cellx200\\intbl a\\cell b\\cell\\row\\intbl c\\cell d\\cell\\row\\pard x}",
             Small);
    EXPECT_EQ(CellText(*R.Doc, 0, 1, 0), "c");
    EXPECT_EQ(CellText(*R.Doc, 0, 1, 1), "");
    EXPECT_EQ(R.Result.Warnings.size(), 1u);

    // Not RTF at all.
    R = Read("Releve indisponible");
    // Input without an RTF header is not loaded as plain text: the document stays empty, and IsRtf
    // is how a caller tells this from an empty RTF document.
    EXPECT_FALSE(R.Result.IsRtf);
    EXPECT_EQ(Text(*R.Doc), "");
}

} // namespace test_rtf_reader
