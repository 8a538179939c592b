/*
 * Turns the name of an RTF control word into an id and, for some words, a value, so that the
 * reader can work with ids instead of strings. Find is the one way in; behind it stands a single
 * hash map, filled on the first lookup and unchanged after that. Synonyms and words that the
 * reader does not tell apart share an id, while Value separates words that differ in one detail,
 * such as an alignment or a border side. A name without an entry yields null, which means that the
 * word is ignored.
 */
#include "richtext/TRtfWords.h"

#include <unordered_map>

#include <QTextOption>

#include "richtext/TRtfModel.h"

namespace RtfWords {

namespace {

using namespace RtfModel;

// The map sits inside a function so that it exists before its first use, whatever the order in
// which globals elsewhere are set up. The language has the first call build it once, even with
// several threads, and later calls just return it. Keys are views of string literals, which live
// as long as the program; a key made from a temporary string would dangle.
const std::unordered_map<std::string_view, TWordInfo>& Table()
{
    // The lambda lets a const map be filled in steps: first the literal list, then the loops,
    // which add groups of names that share one id.
    static const std::unordered_map<std::string_view, TWordInfo> Table = [] {
        // Names stand without backslash or parameter, so \b0 is looked up as b, and they match
        // exactly, upper and lower case included. Where Value is left out it is 0. \line gives
        // U+2028, which breaks a line inside a block, whereas U+2029 would split the block and is
        // dropped by AppendChar. \nestrow shares the id of \par, so a nested table's row ends like
        // a paragraph.
        std::unordered_map<std::string_view, TWordInfo> W = {
            {"ansi", {wAnsi}},
            {"mac", {wMac}},
            {"pc", {wPc}},
            {"pca", {wPca}},
            {"ansicpg", {wAnsiCpg}},
            {"deff", {wDeff}},
            {"uc", {wUc}},
            {"u", {wU}},
            {"fonttbl", {wFontTable}},
            {"colortbl", {wColorTable}},
            {"listtext", {wKeepDest}},
            {"pntext", {wKeepDest}},
            {"fcharset", {wFCharset}},
            {"cpg", {wCpg}},
            {"red", {wRed}},
            {"green", {wGreen}},
            {"blue", {wBlue}},
            {"plain", {wPlain}},
            {"b", {wBold}},
            {"i", {wItalic}},
            {"ulnone", {wUnderlineNone}},
            {"strike", {wStrike}},
            {"striked", {wStrike}},
            {"caps", {wCaps}},
            {"scaps", {wSmallCaps}},
            {"v", {wHidden}},
            {"fs", {wFontSize}},
            {"f", {wFont}},
            {"cf", {wForeColor}},
            {"cb", {wBackColor}},
            {"chcbpat", {wBackColor}},
            {"highlight", {wBackColor}},
            {"super", {wSuper}},
            {"sub", {wSub}},
            {"nosupersub", {wNoSuperSub}},
            {"pard", {wPard}},
            {"ql", {wAlign, Qt::AlignLeft}},
            {"qc", {wAlign, Qt::AlignHCenter}},
            {"qr", {wAlign, Qt::AlignRight}},
            {"qj", {wAlign, Qt::AlignJustify}},
            {"qd", {wAlign, Qt::AlignJustify}},
            {"li", {wLeftIndent}},
            {"lin", {wLeftIndent}},
            {"ri", {wRightIndent}},
            {"rin", {wRightIndent}},
            {"fi", {wFirstIndent}},
            {"sb", {wSpaceBefore}},
            {"sa", {wSpaceAfter}},
            {"tx", {wTabPos}},
            {"tqr", {wTabKind, QTextOption::RightTab}},
            {"tqc", {wTabKind, QTextOption::CenterTab}},
            {"tqdec", {wTabKind, QTextOption::DelimiterTab}},
            {"pagebb", {wPageBreakBefore}},
            {"intbl", {wInTable}},
            {"par", {wPar}},
            {"sect", {wPar}},
            {"page", {wPage}},
            {"cell", {wCell}},
            {"row", {wRow}},
            {"nestcell", {wNestCell}},
            {"nestrow", {wPar}},
            {"line", {wChar, 0x2028}},
            {"tab", {wChar, '\t'}},
            {"emdash", {wChar, 0x2014}},
            {"endash", {wChar, 0x2013}},
            {"bullet", {wChar, 0x2022}},
            {"lquote", {wChar, 0x2018}},
            {"rquote", {wChar, 0x2019}},
            {"ldblquote", {wChar, 0x201C}},
            {"rdblquote", {wChar, 0x201D}},
            {"emspace", {wChar, 0x2003}},
            {"enspace", {wChar, 0x2002}},
            {"qmspace", {wChar, 0x2005}},
            {"zwj", {wChar, 0x200D}},
            {"zwnj", {wChar, 0x200C}},
            {"ltrmark", {wChar, 0x200E}},
            {"rtlmark", {wChar, 0x200F}},
            {"trowd", {wRowDef}},
            {"trgaph", {wRowGap}},
            {"trleft", {wRowLeft}},
            {"trpaddl", {wRowPadding}},
            {"trpaddr", {wRowPadding}},
            {"clpadl", {wRowPadding}},
            {"clpadr", {wRowPadding}},
            {"trql", {wRowAlign, Qt::AlignLeft}},
            {"trqc", {wRowAlign, Qt::AlignHCenter}},
            {"trqr", {wRowAlign, Qt::AlignRight}},
            {"cellx", {wCellX}},
            {"clbrdrt", {wCellBorder, sTop}},
            {"clbrdrl", {wCellBorder, sLeft}},
            {"clbrdrb", {wCellBorder, sBottom}},
            {"clbrdrr", {wCellBorder, sRight}},
            {"brdrnone", {wBorderNone}},
            {"brdrw", {wBorderWidth}},
            {"brdrcf", {wBorderColor}},
            {"clcbpat", {wCellShading}},
            {"clvertalt", {wCellVAlign, vaTop}},
            {"clvertalc", {wCellVAlign, vaCenter}},
            {"clvertalb", {wCellVAlign, vaBottom}},
            {"clmgf", {wMergeFirst}},
            {"clmrg", {wMerge}},
            {"clvmgf", {wVMergeFirst}},
            {"clvmrg", {wVMerge}},
        };
        // The underline kinds fold into one id, because TCharProps knows just underlined or not: a
        // wavy line is read as a plain one. emplace leaves an existing key alone, so a name
        // repeated here could not change an entry from the list above.
        for (const char* U : {"ul", "uld", "uldb", "ulw", "ulwave", "uldash", "uldashd", "uldashdd", "ulth", "ulthd",
                              "ulthdash", "ulthdashd", "ulthdashdd", "ulhwave", "ululdbwave", "ulldash", "ulthldash"})
            W.emplace(U, TWordInfo{wUnderline});
        // Line styles of a border. The entry carries just the id, so \brdrdb and \brdrdot cannot
        // be told apart from \brdrs. \brdrnone has its own id above because it stands for no line
        // at all.
        for (const char* B : {"brdrs", "brdrth", "brdrsh", "brdrdb", "brdrdot", "brdrdash", "brdrhair", "brdrdashsm",
                              "brdrdashd", "brdrdashdd", "brdrtriple", "brdrwavy", "brdrinset", "brdroutset",
                              "brdremboss", "brdrengrave", "brdrframe"})
            W.emplace(B, TWordInfo{wBorderStyle});
        // Borders of rows and paragraphs: their \brdr words must not touch a cell's.
        for (const char* B :
             {"trbrdrt", "trbrdrl", "trbrdrb", "trbrdrr", "trbrdrh", "trbrdrv", "brdrt", "brdrl", "brdrb", "brdrr",
              "brdrbtw", "brdrbar", "box", "chbrdr", "pgbrdrt", "pgbrdrl", "pgbrdrb", "pgbrdrr"})
            W.emplace(B, TWordInfo{wOtherBorder});
        // Destinations that hold no body text, also when they come without \*.
        for (const char* D : {"info",        "stylesheet",
                              "footer",      "footerl",
                              "footerr",     "footerf",
                              "header",      "headerl",
                              "headerr",     "headerf",
                              "footnote",    "pict",
                              "object",      "objdata",
                              "listtable",   "listoverridetable",
                              "nonshppict",  "fldinst",
                              "xe",          "tc",
                              "txe",         "rxe",
                              "annotation",  "atnid",
                              "atnauthor",   "atndate",
                              "atnref",      "comment",
                              "author",      "operator",
                              "title",       "subject",
                              "keywords",    "doccomm",
                              "creatim",     "revtim",
                              "printim",     "buptim",
                              "company",     "manager",
                              "category",    "hlinkbase",
                              "revtbl",      "filetbl",
                              "rsidtbl",     "pgdsctbl",
                              "themedata",   "colorschememapping",
                              "datastore",   "latentstyles",
                              "generator",   "xmlnstbl",
                              "mmathPr",     "nonesttables",
                              "ftnsep",      "ftnsepc",
                              "ftncn",       "aftnsep",
                              "aftnsepc",    "aftncn",
                              "template",    "bkmkstart",
                              "bkmkend",     "userprops",
                              "docvar",      "shpinst",
                              "shprslt",     "sp",
                              "sn",          "sv",
                              "pn",          "pntxta",
                              "pntxtb",      "panose",
                              "falt",        "fname",
                              "fchars",      "lchars",
                              "protusertbl", "wgrffmtfilter",
                              "listpicture", "nesttableprops"})
            W.emplace(D, TWordInfo{wSkipDest});
        return W;
    }();
    // A reference, because Find hands out pointers into the map; with a copy they would dangle.
    return Table;
}

} // namespace

// The pointer stays valid for the rest of the program, since the map is static and gains no
// entries once built; the caller must not free it. Unknown words are normal in RTF, hence null and
// not an error.
const TWordInfo* Find(std::string_view Name)
{
    const auto& T = Table();
    const auto Found = T.find(Name);
    return Found == T.end() ? nullptr : &Found->second;
}

} // namespace RtfWords
