/*
 * Reads RTF in one pass over the lexer's tokens and fills a QTextDocument at the end. Braces push
 * and pop copies of the group state on fStack, so formatting and destination end with their group.
 * Every other token goes through Dispatch, which drops skipped content and hands the rest on by
 * token kind; the handlers then act by the group's destination: body, font table or color table.
 * Fonts, colors, the document code page and the row definition belong to the reader, not to a
 * group, and outlast the brace that set them.
 */
#include "richtext/TRtfReader.h"

#include <QTextDocument>

#include "richtext/TRtfReaderState.h"

namespace RtfReading {

// Keeps each text once, so a condition met a thousand times in one input leaves a single entry.
void TReader::Warn(const std::string& Text)
{
    if (std::find(fResult.Warnings.begin(), fResult.Warnings.end(), Text) == fResult.Warnings.end())
        fResult.Warnings.push_back(Text);
}

// Works once per reader: it trims fIn and moves fResult out. Doc is either cleared, when the input
// is refused, or filled by Emit after the loop.
TRtfReadResult TReader::Read(QTextDocument* Doc)
{
    size_t Start = 0;
    if (fIn.substr(0, 3) == "\xEF\xBB\xBF")
        Start = 3;
    while (Start < fIn.size() && (fIn[Start] == ' ' || fIn[Start] == '\t' || fIn[Start] == '\r' || fIn[Start] == '\n'))
        ++Start;
    fIn = fIn.substr(Start);
    if (fIn.substr(0, 5) != "{\\rtf") {
        Doc->clear();
        return fResult;
    }
    fResult.IsRtf = true;
    // IsRtf is already set here, so the caller can tell input that is too large from input that is
    // not RTF.
    if (fIn.size() > fOptions.MaxInputBytes) {
        Warn("input larger than " + std::to_string(fOptions.MaxInputBytes) + " bytes: not read");
        Doc->clear();
        return fResult;
    }

    fStack.reserve(64);
    // With this entry at the bottom, the document's own group is the second one, which is why a
    // closing brace at size 2 ends the reading.
    fStack.emplace_back(); // outside the document
    TRtfLexer Lexer(fIn);
    bool Closed = false;
    while (!Closed) {
        const TRtfToken T = Lexer.Next();
        switch (T.Kind) {
        case TRtfTokenKind::End:
            // Finish still runs, so what was read before the input broke off is kept.
            Warn("missing closing brace at the end of the input");
            Finish();
            Closed = true;
            break;
        case TRtfTokenKind::GroupOpen: OpenGroup(); break;
        case TRtfTokenKind::GroupClose:
            if (fOverflow > 0) {
                // This brace belongs to a group that OpenGroup only counted, so nothing may be
                // popped for it.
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
    // The bottom entry makes the size one more than the depth: with MaxDepth 2, groups open at
    // sizes 1 and 2, and the third is refused at size 3. Refused groups are counted so that their
    // closing braces can be matched.
    if (fOverflow > 0 || static_cast<int>(fStack.size()) > fOptions.MaxDepth) {
        ++fOverflow;
        Warn("groups nested deeper than " + std::to_string(fOptions.MaxDepth) + ": skipped");
        return;
    }
    // The new group starts with its parent's formatting and destination. The push may move the
    // stack, so references from Top() must not be used after it.
    fStack.push_back(fStack.back());
    // A \* acts on its own group only and must not pass to one opened right after it.
    Top().StarPending = false;
}

void TReader::CloseGroup()
{
    fSkip = 0;
    const TGroup& Leaving = Top();
    // Must come before pop_back, since Leaving refers to the entry that goes away.
    if (Leaving.Dest == TDest::FontTable && fFontDef >= 0 && fFontNamed)
        CommitFont(); // old files may omit the ';' before the brace
    // An entry in its own braces has the font table as parent, and so may a group inside an entry;
    // the current font is forgotten only when the table itself ends.
    if (Leaving.Dest == TDest::FontTable && fStack[fStack.size() - 2].Dest != TDest::FontTable)
        fFontDef = -1;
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
    case TRtfTokenKind::Text: HandleText(T.Name); break;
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
    case TRtfTokenKind::Symbol: HandleSymbol(T.Byte); break;
    case TRtfTokenKind::Word: HandleWord(T); break;
    default: break; // binary data has been consumed by the lexer
    }
}

void TReader::HandleText(std::string_view Run)
{
    TGroup& G = Top();
    if (G.Dest == TDest::FontTable) {
        // One run can hold several names or part of one. "Arial;" adds the name and commits it;
        // text without a semicolon waits for later tokens.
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
        // The components arrive as words, so in the text only the semicolons matter.
        for (const char C : Run)
            if (C == ';')
                CommitColor();
        return;
    }
    // Control bytes other than tab carry nothing in RTF text.
    size_t From = 0;
    // Goes one step past the end so that the last stretch is written too: for "ab", tab, "c",
    // index 2 writes "ab" and the tab, index 4 writes "c".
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
    case '}': AppendChar(C); break;
    case '~': AppendChar(0x00A0); break;
    case '-': AppendChar(0x00AD); break;
    case '_': AppendChar(0x2011); break;
    default: break; // \: and \| mark index entries and formulas
    }
}

// Handles words valid in every destination first, then those of the font table, the color table
// and the body. Unknown words are ignored.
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
    // The last of these words wins, so \ansi\ansicpg1250 ends with 1250.
    case wAnsiCpg:
        if (T.HasParam && T.Param > 0)
            fDocCodePage = T.Param;
        return;
    case wDeff: fDefaultFont = std::max(0, T.Param); return;
    // Kept in the group, so the count returns to its former value at the closing brace.
    case wUc: G.Uc = T.HasParam ? Clamp(T.Param, 0, 16) : 1; return;
    case wU:
        if (T.HasParam) {
            if (G.Dest == TDest::Body) {
                AppendUnicode(T.Param);
            } else if (G.Dest == TDest::FontTable && fFontName.size() < MaxFontNameChars) {
                // Values above 32767 are written as negative numbers: -10179 becomes 55357
                // (0xD83D), half of a surrogate pair, which a font name gets as U+FFFD.
                const char16_t U = static_cast<char16_t>(T.Param < 0 ? T.Param + 65536 : T.Param);
                // Bytes still held by the decoder precede this character and must be written
                // first.
                fNameDecoder.Flush(fFontName);
                fFontName.append(QChar::isSurrogate(U) ? QChar(QChar::ReplacementCharacter) : QChar(U));
                fFontNamed = true;
            }
            // Set for every destination, so the fallback is dropped even where the character is
            // not used.
            fSkip = G.Uc;
        }
        return;
    case wFontTable:
        G.Dest = TDest::FontTable;
        fFontDef = -1;
        return;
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
        const int V = Clamp(T.Param, 0, 255);
        if (W.Id == wRed)
            fRed = V;
        else if (W.Id == wGreen)
            fGreen = V;
        else if (W.Id == wBlue)
            fBlue = V;
        else
            return;
        fColorSet = true;
        return;
    }
    if (G.Dest != TDest::Body)
        return;

    TCharProps& C = G.Char;
    TParaProps& P = G.Para;
    switch (W.Id) {
    case wPlain: C = TCharProps(); break;
    case wBold: C.Bold = ToggleOn(T); break;
    case wItalic: C.Italic = ToggleOn(T); break;
    case wUnderline: C.Underline = ToggleOn(T); break;
    case wUnderlineNone: C.Underline = false; break;
    case wStrike: C.Strike = ToggleOn(T); break;
    // Both kinds of capitals share one field: the later word replaces the earlier, and turning
    // either off clears both.
    case wCaps: C.Caps = ToggleOn(T) ? 1 : 0; break;
    case wSmallCaps: C.Caps = ToggleOn(T) ? 2 : 0; break;
    case wHidden: C.Hidden = ToggleOn(T); break;
    case wFontSize: C.FontSize = T.HasParam ? Clamp(T.Param, 1, 3000) : 24; break;
    case wFont: C.Font = std::max(0, T.Param); break;
    // CommitColor stores at most MaxColors entries, so a larger index ends up one past the last
    // possible entry.
    case wForeColor: C.Fore = Clamp(T.Param, 0, MaxColors); break;
    case wBackColor: C.Back = Clamp(T.Param, 0, MaxColors); break;
    case wSuper: C.Script = 1; break;
    case wSub: C.Script = 2; break;
    case wNoSuperSub: C.Script = 0; break;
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
        // The kind comes before its position and holds for one tab: after \tqr\tx1440, a following
        // \tx2880 is a left tab again.
        if (static_cast<int>(P.Tabs.size()) < MaxTabs)
            P.Tabs.push_back({Clamp(T.Param, 0, 32000), G.TabKind});
        G.TabKind = QTextOption::LeftTab;
        break;
    case wPageBreakBefore: P.PageBreakBefore = ToggleOn(T); break;
    case wInTable: G.InTable = true; break;
    case wPar: EndParagraph(); break;
    case wPage:
        if (fParaStarted)
            EndParagraph();
        fPageBreakNext = true;
        break;
    case wCell: EndCell(); break;
    case wRow: EndRow(); break;
    // Nested tables get no grid of their own; a tab keeps the texts of their cells apart.
    case wNestCell: AppendChar('\t'); break;
    case wChar: AppendChar(static_cast<char32_t>(W.Value)); break;
    default: HandleTableWord(W, T); break;
    }
}

void TReader::HandleFontTableWord(const TWordInfo& W, const TRtfToken& T)
{
    switch (W.Id) {
    case wFont:
        // The previous entry had no semicolon, so its name is stored before the new one starts.
        if (fFontDef >= 0 && fFontNamed)
            CommitFont();
        fFontDef = Clamp(T.Param, 0, 1 << 30);
        fFontName.clear();
        fFontNamed = false;
        // Past the limit a new number gets no entry, and -1 makes its later words and name go
        // nowhere. A known number may still be defined again. Code page 0 means the document's.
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
    default: break;
    }
}

void TReader::HandleTableWord(const TWordInfo& W, const TRtfToken& T)
{
    // Border words act on the side chosen last. After a border that is not a cell's, Border is
    // null and they change nothing.
    TBorder* Border = fBorderSide >= 0 ? &fCellDef.Borders[fBorderSide] : nullptr;
    // Index 0 or one outside the table gives an invalid color. It is looked up at once, so the
    // color table must have been read before.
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
    // Ends a cell definition: the properties before it belong to this cell, and the next one
    // starts from defaults. Beyond MaxColumns the definition is dropped but still reset.
    case wCellX:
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
    // The limit is checked before adding, so the run that crosses it is still taken whole.
    if (Bytes.empty() || fFontName.size() >= MaxFontNameChars)
        return;
    const auto Font = fFontDef >= 0 ? fFonts.find(fFontDef) : fFonts.end();
    const int Page = Font != fFonts.end() && Font->second.CodePage > 0 ? Font->second.CodePage : fDocCodePage;
    fNameDecoder.Append(Page, Bytes, fFontName);
    fFontNamed = true;
}

void TReader::CommitFont()
{
    // Comes first, or bytes held for this name would end up in the next one.
    fNameDecoder.Flush(fFontName);
    if (fFontDef >= 0) {
        fFonts[fFontDef].Name = CleanFontName(fFontName);
    }
    fFontName.clear();
    fFontNamed = false;
    fFontDef = -1;
}

// Stores an invalid color for an entry without components: "{\colortbl;\red255;}" gives an invalid
// color at 0 and red at 1. The components are reset even when the table is full, so they do not
// leak into the next entry.
void TReader::CommitColor()
{
    if (static_cast<int>(fColors.size()) < MaxColors)
        fColors.push_back(fColorSet ? QColor(fRed, fGreen, fBlue) : QColor());
    fRed = fGreen = fBlue = 0;
    fColorSet = false;
}

} // namespace RtfReading

TRtfReadResult ReadRtf(std::string_view Rtf, QTextDocument* Doc, const TRtfReadOptions& Options)
{
    RtfReading::TReader Reader(Rtf, Options);
    return Reader.Read(Doc);
}
