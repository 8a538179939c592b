/*
 * Turns RTF text into a QTextDocument in two stages: the lexer's tokens first fill an intermediate
 * document, which Emit then writes into the Qt one. A stack of groups holds the formatting state,
 * so a closing brace brings back what held before its group opened. The destination of the top
 * group decides whether text goes to the body, names a font, ends a colour or is dropped. Body
 * text gathers into runs and runs into paragraphs, which go either straight to the document or
 * through cells and rows into a table.
 */
#include "toolkit/TRtfReader.h"

#include <QTextDocument>
#include <QTextOption>
#include <algorithm>
#include <map>

#include "toolkit/TRtfCodePages.h"
#include "rtf/TRtfLexer.h"
#include "toolkit/TRtfModel.h"
#include "toolkit/TRtfWords.h"

namespace {

using namespace RtfModel;
using namespace RtfWords;

// Where the text of a group goes. Groups inherit it, so Skip drops a group together with all the
// groups inside it.
enum class TDest : uint8_t { Body, FontTable, ColorTable, Skip };

// The defaulted comparison makes this the key of fCharPool: stretches of text with equal values
// share one format.
struct TCharProps {
    bool Bold = false, Italic = false, Underline = false, Strike = false, Hidden = false;
    uint8_t Caps = 0;   // 1 all capitals, 2 small capitals
    uint8_t Script = 0; // 1 superscript, 2 subscript
    int FontSize = 24;  // half-points
    int Font = -1;      // -1: the default font
    int Fore = 0, Back = 0; // colour table indexes, 0 automatic
    auto operator<=>(const TCharProps&) const = default;
};

struct TTab {
    int Pos = 0;
    int Kind = QTextOption::LeftTab;
    auto operator<=>(const TTab&) const = default;
};

// Lengths are in twips and become pixels in BlockFormat. The whole struct, tabs included, is the
// key of fBlockPool.
struct TParaProps {
    int Align = Qt::AlignLeft;
    int Left = 0, Right = 0, First = 0, Before = 0, After = 0;
    bool PageBreakBefore = false;
    std::vector<TTab> Tabs;
    auto operator<=>(const TParaProps&) const = default;
};

// What an opening brace copies and the closing one restores. InTable and TabKind are no part of
// the paragraph format, but \pard resets them with it.
struct TGroup {
    TCharProps Char;
    TParaProps Para;
    bool InTable = false;
    int TabKind = QTextOption::LeftTab; // kind of the next \tx
    TDest Dest = TDest::Body;
    int Uc = 1;
    bool StarPending = false;
};

struct TFont {
    QString Name;
    int CodePage = 0; // 0: the document's
};

// Bounds on what the reader stores from one input; further entries are dropped and reading goes
// on.
constexpr int MaxFonts = 4096;
constexpr int MaxColors = 4096;
constexpr int MaxTabs = 64;
constexpr qsizetype MaxFontNameChars = 256;

int Clamp(int V, int Lo, int Hi) { return std::min(std::max(V, Lo), Hi); }
int Twips(const TRtfToken& T) { return Clamp(T.Param, -32000, 32000); }
// \b and \b1 switch on, \b0 switches off.
bool ToggleOn(const TRtfToken& T) { return !T.HasParam || T.Param != 0; }

class TReader final {
public:
    TReader(std::string_view Rtf, const TRtfReadOptions& Options) : fIn(Rtf), fOptions(Options) {}
    TRtfReadResult Read(QTextDocument* Doc);

private:
    void OpenGroup();
    void CloseGroup();
    void Dispatch(TRtfToken T);
    void HandleText(std::string_view Run);
    void HandleSymbol(unsigned char C);
    void HandleWord(const TRtfToken& T);
    void HandleFontTableWord(const TWordInfo& W, const TRtfToken& T);
    void HandleTableWord(const TWordInfo& W, const TRtfToken& T);

    // Text of the body
    bool BeginText();
    void AppendBytes(std::string_view Bytes);
    void AppendChar(char32_t C);
    void AppendUnicode(int Unit);
    void FinishRun();
    int CharFormat();
    int BlockFormat(TParaProps Props);

    // Paragraphs and tables
    void EndParagraph();
    void EndCell();
    void PushCell();
    void EndRow();
    void CloseTable();
    void Finish();

    void AppendFontName(std::string_view Bytes);
    void CommitFont();
    void CommitColor();
    void Warn(const std::string& Text);
    TGroup& Top() { return fStack.back(); }

    std::string_view fIn;
    TRtfReadOptions fOptions;
    TRtfReadResult fResult;
    std::vector<TGroup> fStack;
    int fOverflow = 0; // groups opened beyond the depth limit and not closed yet
    int fSkip = 0;     // fallback units still to skip after \u
    char16_t fHigh = 0;

    int fDocCodePage = 1252;
    int fDefaultFont = 0;
    std::map<int, TFont> fFonts;
    int fFontDef = -1; // font table entry being read
    QString fFontName;
    bool fFontNamed = false;   // bytes or characters of the name have come
    TRtfDecoder fNameDecoder;  // apart from the body's, whose bytes may be pending
    std::vector<QColor> fColors;
    int fRed = 0, fGreen = 0, fBlue = 0;
    bool fColorSet = false;

    TDocument fDoc;
    std::map<TCharProps, int> fCharPool;
    std::map<TParaProps, int> fBlockPool;
    // The last properties looked up and their format index, which spare CharFormat the map search
    // while the formatting stays the same.
    TCharProps fLastProps;
    int fLastFormat = -1;

    TRtfDecoder fDecoder;
    TParagraph fPara; // paragraph being read
    QString fText;    // text of its last run
    int fTextFormat = -1;
    bool fParaStarted = false;
    // Set by \page and used up by the next paragraph that ends.
    bool fPageBreakNext = false;
    // Encoded text counts by its bytes, so a character of two bytes counts twice.
    int fChars = 0;
    bool fCharsWarned = false;

    // Stays in force after a row ends, until the next row definition: a row without one of its own
    // takes the last one.
    TRowDef fRowDef;
    TCellDef fCellDef;
    // Index of the border that style, width and colour words change; at -1 they change nothing.
    int fBorderSide = -1;
    std::vector<TParagraph> fCellParas;
    std::vector<TCell> fRowCells;
    TTable fTable;
    int fCells = 0;
};

void TReader::Warn(const std::string& Text)
{
    // Each text is kept once, so a fault repeated throughout the input gives a single entry.
    if (std::find(fResult.Warnings.begin(), fResult.Warnings.end(), Text) == fResult.Warnings.end())
        fResult.Warnings.push_back(Text);
}

TRtfReadResult TReader::Read(QTextDocument* Doc)
{
    size_t Start = 0;
    if (fIn.substr(0, 3) == "\xEF\xBB\xBF")
        Start = 3;
    while (Start < fIn.size() && (fIn[Start] == ' ' || fIn[Start] == '\t' || fIn[Start] == '\r' || fIn[Start] == '\n'))
        ++Start;
    fIn = fIn.substr(Start);
    // Anything else returns before IsRtf is set, with the document emptied, so the caller can show
    // the text some other way.
    if (fIn.substr(0, 5) != "{\\rtf") {
        Doc->clear();
        return fResult;
    }
    fResult.IsRtf = true;
    if (fIn.size() > fOptions.MaxInputBytes) {
        Warn("input larger than " + std::to_string(fOptions.MaxInputBytes) + " bytes: not read");
        Doc->clear();
        return fResult;
    }

    fStack.reserve(64);
    // This entry stays below the whole document. The first brace makes the stack two high, which
    // is how the loop below knows the brace that closes the document, and CloseGroup can count on
    // a parent entry.
    fStack.emplace_back(); // outside the document
    TRtfLexer Lexer(fIn);
    bool Closed = false;
    while (!Closed) {
        const TRtfToken T = Lexer.Next();
        switch (T.Kind) {
        case TRtfTokenKind::End:
            // A truncated input still gives all that was read up to its end, the unfinished
            // paragraph or table included.
            Warn("missing closing brace at the end of the input");
            Finish();
            Closed = true;
            break;
        case TRtfTokenKind::GroupOpen:
            OpenGroup();
            break;
        case TRtfTokenKind::GroupClose:
            // Groups beyond the limit were never pushed, so their braces are counted off here.
            // Popping for them would take the state of a group that is still open.
            if (fOverflow > 0) {
                --fOverflow;
                fSkip = 0;
            } else if (fStack.size() == 2) {
                // The brace that closes the document: whatever follows is not RTF.
                Finish();
                Closed = true;
            } else {
                CloseGroup();
            }
            break;
        default:
            if (fOverflow == 0)
                Dispatch(T);
            break;
        }
    }
    Emit(fDoc, Doc);
    return std::move(fResult);
}

void TReader::OpenGroup()
{
    fSkip = 0;
    // The stack also holds the entry outside the document: with MaxDepth 3, three nested groups
    // are pushed and the fourth is counted in fOverflow.
    if (fOverflow > 0 || static_cast<int>(fStack.size()) > fOptions.MaxDepth) {
        ++fOverflow;
        Warn("groups nested deeper than " + std::to_string(fOptions.MaxDepth) + ": skipped");
        return;
    }
    fStack.push_back(fStack.back());
    // The mark belongs to the group it was read in, so the copy starts without it.
    Top().StarPending = false;
}

void TReader::CloseGroup()
{
    fSkip = 0;
    const TGroup& Leaving = Top();
    if (Leaving.Dest == TDest::FontTable && fFontDef >= 0 && fFontNamed)
        CommitFont(); // old files may omit the ';' before the brace
    // Font entries may stand in braces of their own within the table. The entry is forgotten only
    // when the parent is no font table, that is, when the table itself ends.
    if (Leaving.Dest == TDest::FontTable && fStack[fStack.size() - 2].Dest != TDest::FontTable)
        fFontDef = -1;
    // The current run is not finished here: BeginText compares formats when the next text comes
    // and starts a new run if they differ. Leaving refers to the entry removed, so it must not be
    // used after this.
    fStack.pop_back();
}

void TReader::Dispatch(TRtfToken T)
{
    TGroup& G = Top();
    if (G.Dest == TDest::Skip)
        return;
    if (G.StarPending) {
        // {\*\word ...}: skipped unless the word is a destination whose text we keep.
        G.StarPending = false;
        const TWordInfo* Word = T.Kind == TRtfTokenKind::Word ? Find(T.Name) : nullptr;
        if (!Word || Word->Id != wKeepDest) {
            G.Dest = TDest::Skip;
            return;
        }
    }
    if (fSkip > 0) {
        if (T.Kind == TRtfTokenKind::Text) {
            if (T.Name.size() <= static_cast<size_t>(fSkip)) {
                fSkip -= static_cast<int>(T.Name.size());
                return;
            }
            T.Name.remove_prefix(static_cast<size_t>(fSkip));
            fSkip = 0;
        } else {
            --fSkip;
            return;
        }
    }
    switch (T.Kind) {
    case TRtfTokenKind::Text:
        HandleText(T.Name);
        break;
    case TRtfTokenKind::HexByte: {
        const char B = static_cast<char>(T.Byte);
        if (G.Dest == TDest::Body && T.Byte == '\t')
            AppendChar('\t');
        else if (G.Dest == TDest::Body && T.Byte >= 0x20) // no code page has text below 0x20
            AppendBytes(std::string_view(&B, 1));
        else if (G.Dest == TDest::FontTable)
            AppendFontName(std::string_view(&B, 1));
        break;
    }
    case TRtfTokenKind::Symbol:
        HandleSymbol(T.Byte);
        break;
    case TRtfTokenKind::Word:
        HandleWord(T);
        break;
    default:
        break; // binary data has been consumed by the lexer
    }
}

void TReader::HandleText(std::string_view Run)
{
    TGroup& G = Top();
    if (G.Dest == TDest::FontTable) {
        // A ';' ends a name. One run may hold several names or only a part of one, so what follows
        // the last ';' waits in fFontName for more.
        while (!Run.empty()) {
            const size_t Semicolon = Run.find(';');
            AppendFontName(Run.substr(0, Semicolon));
            if (Semicolon == std::string_view::npos)
                break;
            CommitFont();
            Run.remove_prefix(Semicolon + 1);
        }
        return;
    }
    if (G.Dest == TDest::ColorTable) {
        for (const char C : Run)
            if (C == ';')
                CommitColor();
        return;
    }
    // Control bytes other than tab carry nothing in RTF text.
    size_t From = 0;
    // Runs one step past the end so that the last stretch is appended by the same branch. For
    // "ab", a tab and "cd", it appends "ab" and the tab at index 2, then "cd" at index 5.
    for (size_t I = 0; I <= Run.size(); ++I) {
        if (I < Run.size() && static_cast<unsigned char>(Run[I]) >= 0x20)
            continue;
        if (I > From)
            AppendBytes(Run.substr(From, I - From));
        if (I < Run.size() && Run[I] == '\t')
            AppendChar('\t');
        From = I + 1;
    }
}

void TReader::HandleSymbol(unsigned char C)
{
    TGroup& G = Top();
    if (C == '*') {
        // Dispatch looks at the next token of this group to decide whether the group is kept.
        G.StarPending = true;
        return;
    }
    if (G.Dest == TDest::FontTable && (C == '\\' || C == '{' || C == '}')) {
        const char Literal = static_cast<char>(C);
        AppendFontName(std::string_view(&Literal, 1));
        return;
    }
    if (G.Dest != TDest::Body)
        return;
    switch (C) {
    case '\\':
    case '{':
    case '}':
        AppendChar(C);
        break;
    // The three symbols below become the no-break space, the soft hyphen and the non-breaking
    // hyphen.
    case '~':
        AppendChar(0x00A0);
        break;
    case '-':
        AppendChar(0x00AD);
        break;
    case '_':
        AppendChar(0x2011);
        break;
    default:
        break; // \: and \| mark index entries and formulas
    }
}

// Tries words in layers: those that count in every destination, then those of the font or colour
// table, and last those of the body, with row and cell words left to HandleTableWord. Unknown
// words change nothing.
void TReader::HandleWord(const TRtfToken& T)
{
    const TWordInfo* Found = Find(T.Name);
    if (!Found)
        return;
    const TWordInfo& W = *Found;
    TGroup& G = Top();

    // Words that mean the same in every destination.
    switch (W.Id) {
    case wAnsi: fDocCodePage = 1252; return;
    case wMac: fDocCodePage = 10000; return;
    case wPc: fDocCodePage = 437; return;
    case wPca: fDocCodePage = 850; return;
    case wAnsiCpg:
        if (T.HasParam && T.Param > 0)
            fDocCodePage = T.Param;
        return;
    case wDeff: fDefaultFont = std::max(0, T.Param); return;
    case wUc: G.Uc = T.HasParam ? Clamp(T.Param, 0, 16) : 1; return;
    case wU:
        if (T.HasParam) {
            if (G.Dest == TDest::Body) {
                AppendUnicode(T.Param);
            } else if (G.Dest == TDest::FontTable && fFontName.size() < MaxFontNameChars) {
                // The parameter is a signed 16-bit number: -3913 stands for 61623.
                const char16_t U = static_cast<char16_t>(T.Param < 0 ? T.Param + 65536 : T.Param);
                // Bytes still held by the decoder come before this character in the name.
                fNameDecoder.Flush(fFontName);
                fFontName.append(QChar::isSurrogate(U) ? QChar(QChar::ReplacementCharacter) : QChar(U));
                fFontNamed = true;
            }
            // Set even where the character itself is not used, so that its fallback is not taken
            // for text.
            fSkip = G.Uc;
        }
        return;
    case wFontTable: G.Dest = TDest::FontTable; fFontDef = -1; return;
    case wColorTable:
        G.Dest = TDest::ColorTable;
        fColors.clear();
        fColorSet = false;
        return;
    case wSkipDest: G.Dest = TDest::Skip; return;
    default: break;
    }
    if (G.Dest == TDest::FontTable) {
        HandleFontTableWord(W, T);
        return;
    }
    if (G.Dest == TDest::ColorTable) {
        // A component that is not given stays 0, since CommitColor clears all three after each
        // entry.
        const int V = Clamp(T.Param, 0, 255);
        if (W.Id == wRed) fRed = V;
        else if (W.Id == wGreen) fGreen = V;
        else if (W.Id == wBlue) fBlue = V;
        else return;
        fColorSet = true;
        return;
    }
    if (G.Dest != TDest::Body)
        return;

    // Both refer to the top group's own copies, so the changes below end with its closing brace.
    TCharProps& C = G.Char;
    TParaProps& P = G.Para;
    switch (W.Id) {
    case wPlain: C = TCharProps(); break;
    case wBold: C.Bold = ToggleOn(T); break;
    case wItalic: C.Italic = ToggleOn(T); break;
    case wUnderline: C.Underline = ToggleOn(T); break;
    case wUnderlineNone: C.Underline = false; break;
    case wStrike: C.Strike = ToggleOn(T); break;
    case wCaps: C.Caps = ToggleOn(T) ? 1 : 0; break;
    case wSmallCaps: C.Caps = ToggleOn(T) ? 2 : 0; break;
    case wHidden: C.Hidden = ToggleOn(T); break;
    case wFontSize: C.FontSize = T.HasParam ? Clamp(T.Param, 1, 3000) : 24; break;
    case wFont: C.Font = std::max(0, T.Param); break;
    case wForeColor: C.Fore = Clamp(T.Param, 0, MaxColors); break;
    case wBackColor: C.Back = Clamp(T.Param, 0, MaxColors); break;
    case wSuper: C.Script = 1; break;
    case wSub: C.Script = 2; break;
    case wNoSuperSub: C.Script = 0; break;
    // Character formatting stays as it is. Table membership goes too, so a later paragraph must
    // say \intbl again to belong to a cell.
    case wPard:
        P = TParaProps();
        G.InTable = false;
        G.TabKind = QTextOption::LeftTab;
        break;
    case wAlign: P.Align = W.Value; break;
    case wLeftIndent: P.Left = Twips(T); break;
    case wRightIndent: P.Right = Twips(T); break;
    case wFirstIndent: P.First = Twips(T); break;
    case wSpaceBefore: P.Before = Clamp(T.Param, 0, 32000); break;
    case wSpaceAfter: P.After = Clamp(T.Param, 0, 32000); break;
    case wTabKind: G.TabKind = W.Value; break;
    case wTabPos:
        // The kind set before holds for this one tab only; the next \tx makes a left tab unless
        // another kind word comes first.
        if (static_cast<int>(P.Tabs.size()) < MaxTabs)
            P.Tabs.push_back({Clamp(T.Param, 0, 32000), G.TabKind});
        G.TabKind = QTextOption::LeftTab;
        break;
    case wPageBreakBefore: P.PageBreakBefore = ToggleOn(T); break;
    case wInTable: G.InTable = true; break;
    case wPar: EndParagraph(); break;
    case wPage:
        // Without text there is no paragraph to end: the break then goes to the next one without
        // an empty paragraph before it.
        if (fParaStarted)
            EndParagraph();
        fPageBreakNext = true;
        break;
    case wCell: EndCell(); break;
    case wRow: EndRow(); break;
    // Cells of a nested table are not built as cells; a tab keeps their texts apart within the
    // outer cell.
    case wNestCell: AppendChar('\t'); break;
    case wChar: AppendChar(static_cast<char32_t>(W.Value)); break;
    default: HandleTableWord(W, T); break;
    }
}

void TReader::HandleFontTableWord(const TWordInfo& W, const TRtfToken& T)
{
    switch (W.Id) {
    case wFont:
        // An entry whose ';' is missing is saved before the next one starts.
        if (fFontDef >= 0 && fFontNamed)
            CommitFont();
        fFontDef = Clamp(T.Param, 0, 1 << 30);
        fFontName.clear();
        fFontNamed = false;
        // Creates the entry before its name is known, because AppendFontName needs its code page.
        // Once the table is full, a number already in it can still be defined again, while a new
        // one is ignored up to the next \f.
        if (static_cast<int>(fFonts.size()) < MaxFonts || fFonts.count(fFontDef))
            fFonts[fFontDef].CodePage = 0;
        else
            fFontDef = -1;
        break;
    case wFCharset:
        if (fFontDef >= 0)
            fFonts[fFontDef].CodePage = RtfCodePages::FromCharset(T.Param);
        break;
    case wCpg:
        if (fFontDef >= 0 && T.Param > 0)
            fFonts[fFontDef].CodePage = T.Param;
        break;
    default:
        break;
    }
}

void TReader::HandleTableWord(const TWordInfo& W, const TRtfToken& T)
{
    // Null while no cell side is chosen, hence the tests in the border words below.
    TBorder* Border = fBorderSide >= 0 ? &fCellDef.Borders[fBorderSide] : nullptr;
    // Index 0 and indexes outside the table give an invalid colour, which stands for automatic.
    auto Color = [&](int Index) {
        return Index > 0 && Index < static_cast<int>(fColors.size()) ? fColors[static_cast<size_t>(Index)] : QColor();
    };
    switch (W.Id) {
    case wRowDef:
        fRowDef = TRowDef();
        fCellDef = TCellDef();
        fBorderSide = -1;
        break;
    case wRowGap: fRowDef.Gap = Clamp(T.Param, 0, 32000); break;
    case wRowPadding:
        // Padding given per side or per cell instead of \trgaph: one value for the table.
        if (fRowDef.Gap == 0)
            fRowDef.Gap = Clamp(T.Param, 0, 32000);
        break;
    case wRowLeft: fRowDef.Left = Twips(T); break;
    case wRowAlign: fRowDef.Align = Qt::Alignment(W.Value); break;
    case wCellX:
        // The cell words come before the \cellx that ends their cell. The definition gathered so
        // far is stored with this right edge, and the next cell starts from the defaults.
        fCellDef.Right = Clamp(T.Param, -MaxCellEdge, MaxCellEdge);
        if (static_cast<int>(fRowDef.Cells.size()) < MaxColumns)
            fRowDef.Cells.push_back(fCellDef);
        fCellDef = TCellDef();
        fBorderSide = -1;
        break;
    case wCellBorder: fBorderSide = W.Value; break;
    case wOtherBorder: fBorderSide = -1; break;
    case wBorderStyle:
        if (Border)
            Border->On = true;
        break;
    case wBorderNone:
        if (Border)
            Border->On = false;
        break;
    case wBorderWidth:
        if (Border)
            Border->Width = Clamp(T.Param, 0, 255);
        break;
    case wBorderColor:
        if (Border)
            Border->Color = Color(T.Param);
        break;
    case wCellShading: fCellDef.Shading = Color(T.Param); break;
    case wCellVAlign: fCellDef.VAlign = TVAlign(W.Value); break;
    case wMergeFirst: fCellDef.MergeFirst = true; break;
    case wMerge: fCellDef.Merge = true; break;
    case wVMergeFirst: fCellDef.VMergeFirst = true; break;
    case wVMerge: fCellDef.VMerge = true; break;
    default: break;
    }
}

void TReader::AppendFontName(std::string_view Bytes)
{
    if (Bytes.empty() || fFontName.size() >= MaxFontNameChars)
        return;
    const auto Font = fFontDef >= 0 ? fFonts.find(fFontDef) : fFonts.end();
    // The font's own code page wins over the document's, but only for bytes that come after the
    // word that sets it.
    const int Page = Font != fFonts.end() && Font->second.CodePage > 0 ? Font->second.CodePage : fDocCodePage;
    fNameDecoder.Append(Page, Bytes, fFontName);
    fFontNamed = true;
}

void TReader::CommitFont()
{
    // Must come before the name is stored, or bytes still held by the decoder would be missing
    // from it.
    fNameDecoder.Flush(fFontName);
    if (fFontDef >= 0) {
        fFonts[fFontDef].Name = CleanFontName(fFontName);
    }
    fFontName.clear();
    fFontNamed = false;
    // Text that comes after the ';' and before the next \f then has no entry to rename.
    fFontDef = -1;
}

void TReader::CommitColor()
{
    // An entry without components is the automatic colour. The table ";\red255\green0\blue0;"
    // gives an invalid colour at index 0 and red at index 1.
    if (static_cast<int>(fColors.size()) < MaxColors)
        fColors.push_back(fColorSet ? QColor(fRed, fGreen, fBlue) : QColor());
    fRed = fGreen = fBlue = 0;
    fColorSet = false;
}

// Makes the current run take the group's character format. False for hidden text.
bool TReader::BeginText()
{
    if (Top().Char.Hidden)
        return false;
    // Tested before text is added, so a piece that starts below the limit is taken whole and may
    // pass it.
    if (fChars >= fOptions.MaxChars) {
        if (!fCharsWarned)
            Warn("more than " + std::to_string(fOptions.MaxChars) + " characters: the rest is dropped");
        fCharsWarned = true;
        return false;
    }
    const int Format = CharFormat();
    if (Format != fTextFormat) {
        // Stores the text under the old format, and resets fTextFormat, so the new index is set
        // after it.
        FinishRun();
        fTextFormat = Format;
    }
    // Other text came where the low half was due, so a replacement character takes the place of
    // the lone high half.
    if (fHigh) {
        fHigh = 0;
        fDecoder.Flush(fText);
        fText.append(QChar(0xFFFD));
        Warn("unpaired surrogate in \\u");
    }
    fParaStarted = true;
    return true;
}

void TReader::AppendBytes(std::string_view Bytes)
{
    if (!BeginText())
        return;
    // Bytes have a meaning only in a code page: that of the current font, else of the default font
    // when none was chosen, else the document's.
    const auto Font = fFonts.find(Top().Char.Font < 0 ? fDefaultFont : Top().Char.Font);
    const int Page = Font != fFonts.end() && Font->second.CodePage > 0 ? Font->second.CodePage : fDocCodePage;
    fDecoder.Append(Page, Bytes, fText);
    fChars += static_cast<int>(Bytes.size());
}

void TReader::AppendChar(char32_t C)
{
    if (!BeginText())
        return;
    // Keeps the order of the text: bytes the decoder still holds come before C.
    fDecoder.Flush(fText);
    // Characters that would split a block or look like the document's frame marks.
    if (C == '\r' || C == '\n' || C == 0x2029 || C == 0xFDD0 || C == 0xFDD1 || C == 0xFFFC ||
        (C < 0x20 && C != '\t'))
        return;
    fText.append(QChar(static_cast<char16_t>(C)));
    ++fChars;
}

void TReader::AppendUnicode(int Unit)
{
    const char16_t U = static_cast<char16_t>(Unit < 0 ? Unit + 65536 : Unit);
    if (QChar::isLowSurrogate(U)) {
        if (fHigh) {
            const char16_t High = fHigh;
            // Cleared before BeginText, which would otherwise take the high half for an unpaired
            // one.
            fHigh = 0;
            if (!BeginText())
                return;
            fDecoder.Flush(fText);
            fText.append(QChar(High));
            fText.append(QChar(U));
            fChars += 2;
        } else {
            Warn("unpaired surrogate in \\u");
            AppendChar(0xFFFD);
        }
        return;
    }
    if (QChar::isHighSurrogate(U)) {
        if (!Top().Char.Hidden) {
            BeginText(); // settles a previous unpaired one
            fHigh = U;
        }
        return;
    }
    AppendChar(U);
}

void TReader::FinishRun()
{
    fDecoder.Flush(fText);
    if (!fText.isEmpty()) {
        fPara.Runs.push_back({fText, fTextFormat});
        fText.clear();
    }
    // No format has this index, so the next text sets its format anew.
    fTextFormat = -1;
}

int TReader::CharFormat()
{
    const TCharProps& P = Top().Char;
    // Asked for each piece of text, hence the two steps: first the properties of the last call,
    // then the pool. A Qt format is built only for a combination not met before.
    if (fLastFormat >= 0 && P == fLastProps)
        return fLastFormat;
    fLastProps = P;
    const auto Found = fCharPool.find(P);
    if (Found != fCharPool.end())
        return fLastFormat = Found->second;

    QTextCharFormat F;
    const auto Font = fFonts.find(P.Font < 0 ? fDefaultFont : P.Font);
    if (Font != fFonts.end() && !Font->second.Name.isEmpty())
        F.setFontFamilies(QStringList{Font->second.Name});
    // RTF gives half-points: 25 is 12.5 points.
    F.setFontPointSize(P.FontSize / 2.0);
    F.setFontWeight(P.Bold ? QFont::Bold : QFont::Normal);
    F.setFontItalic(P.Italic);
    F.setFontUnderline(P.Underline);
    F.setFontStrikeOut(P.Strike);
    if (P.Caps)
        F.setFontCapitalization(P.Caps == 1 ? QFont::AllUppercase : QFont::SmallCaps);
    if (P.Script)
        F.setVerticalAlignment(P.Script == 1 ? QTextCharFormat::AlignSuperScript : QTextCharFormat::AlignSubScript);
    auto Color = [this](int Index) {
        return Index > 0 && Index < static_cast<int>(fColors.size()) ? fColors[static_cast<size_t>(Index)] : QColor();
    };
    // An automatic colour leaves the property unset, so the text takes the colour of the place
    // where it is shown.
    if (const QColor Fore = Color(P.Fore); Fore.isValid())
        F.setForeground(Fore);
    if (const QColor Back = Color(P.Back); Back.isValid())
        F.setBackground(Back);
    const int Index = static_cast<int>(fDoc.CharFormats.size());
    fDoc.CharFormats.push_back(F);
    fCharPool.emplace(P, Index);
    return fLastFormat = Index;
}

int TReader::BlockFormat(TParaProps Props)
{
    const auto Found = fBlockPool.find(Props);
    if (Found != fBlockPool.end())
        return Found->second;
    QTextBlockFormat F;
    F.setAlignment(Qt::Alignment(Props.Align));
    F.setLeftMargin(TwipsToPixels(Props.Left));
    F.setRightMargin(TwipsToPixels(Props.Right));
    F.setTextIndent(TwipsToPixels(Props.First));
    F.setTopMargin(TwipsToPixels(Props.Before));
    F.setBottomMargin(TwipsToPixels(Props.After));
    if (Props.PageBreakBefore)
        F.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    if (!Props.Tabs.empty()) {
        QList<QTextOption::Tab> Tabs;
        // A delimiter tab lines its text up on the comma; the other kinds need no character.
        for (const TTab& T : Props.Tabs)
            Tabs.append(QTextOption::Tab(TwipsToPixels(T.Pos), QTextOption::TabType(T.Kind),
                                         T.Kind == QTextOption::DelimiterTab ? QLatin1Char(',') : QChar()));
        F.setTabPositions(Tabs);
    }
    const int Index = static_cast<int>(fDoc.BlockFormats.size());
    fDoc.BlockFormats.push_back(F);
    // Props is moved from here, so this stays after its last use.
    fBlockPool.emplace(std::move(Props), Index);
    return Index;
}

void TReader::EndParagraph()
{
    FinishRun();
    // The low half cannot come from another paragraph: the waiting one is dropped with a warning.
    if (fHigh) {
        fHigh = 0;
        Warn("unpaired surrogate in \\u");
    }
    // The properties in force at the end of the paragraph count, even when their words came after
    // its text.
    TParaProps Props = Top().Para;
    Props.PageBreakBefore = Props.PageBreakBefore || fPageBreakNext;
    fPageBreakNext = false;
    TParagraph P = std::move(fPara);
    fPara = TParagraph();
    fParaStarted = false;
    P.Format = BlockFormat(std::move(Props));
    // Kept apart from the runs, so a paragraph without text has a character format too.
    P.CharFormat = CharFormat();
    if (Top().InTable) {
        fCellParas.push_back(std::move(P));
        return;
    }
    // A paragraph outside a table ends the one still open, which must be added first to stand
    // before it.
    CloseTable();
    TItem Item;
    Item.Paragraph = std::move(P);
    fDoc.Items.push_back(std::move(Item));
}

void TReader::EndCell()
{
    const bool Saved = Top().InTable;
    Top().InTable = true; // a \cell always ends a cell, whatever \intbl said
    // Runs even when the cell has no text, so each \cell gives at least one paragraph.
    EndParagraph();
    Top().InTable = Saved;
    PushCell();
}

// Moves the paragraphs read for the current cell into the current row.
void TReader::PushCell()
{
    // The paragraphs of a cell beyond the limit are discarded by the clear at the end.
    if (fCells >= fOptions.MaxCells) {
        Warn("more than " + std::to_string(fOptions.MaxCells) + " table cells: later rows dropped");
    } else if (static_cast<int>(fRowCells.size()) >= MaxColumns) {
        // Too many cells in one row: their text joins the last one.
        auto& Last = fRowCells.back().Paragraphs;
        Last.insert(Last.end(), std::make_move_iterator(fCellParas.begin()), std::make_move_iterator(fCellParas.end()));
    } else {
        fRowCells.push_back({std::move(fCellParas)});
        ++fCells;
    }
    fCellParas.clear();
}

void TReader::EndRow()
{
    if (fParaStarted)
        EndCell(); // text after the last \cell makes one more cell
    else if (!fCellParas.empty())
        PushCell();
    // The row definition is copied only now, so one given after the cell texts, just before \row,
    // is used as well.
    if (!fRowCells.empty()) {
        fTable.Rows.push_back({fRowDef, std::move(fRowCells)});
        fRowCells.clear();
    }
}

void TReader::CloseTable()
{
    // Paragraphs and cells left without their \cell or \row still make a last row.
    if (!fCellParas.empty())
        PushCell();
    if (!fRowCells.empty()) {
        fTable.Rows.push_back({fRowDef, std::move(fRowCells)});
        fRowCells.clear();
    }
    if (fTable.Rows.empty())
        return;
    TItem Item;
    Item.IsTable = true;
    Item.Table = std::move(fTable);
    // Leaves a table in a known empty state after the move, ready for the next one.
    fTable = TTable();
    fDoc.Items.push_back(std::move(Item));
}

void TReader::Finish()
{
    FinishRun();
    // Input without any content still gives one empty paragraph. Otherwise only a paragraph with
    // text is ended here, so a final \par adds no empty one after it.
    const bool Empty = fDoc.Items.empty() && fTable.Rows.empty() && fRowCells.empty() && fCellParas.empty();
    if (fParaStarted || Empty)
        EndParagraph();
    // Comes last, because the paragraph just ended may belong to a cell of the open table.
    CloseTable();
}

} // namespace

TRtfReadResult ReadRtf(std::string_view Rtf, QTextDocument* Doc, const TRtfReadOptions& Options)
{
    // A reader serves one call: Read does not reset the members, and they rely on their initial
    // values. It refers to the caller's bytes without copying them.
    TReader Reader(Rtf, Options);
    return Reader.Read(Doc);
}
