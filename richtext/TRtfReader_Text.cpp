// The reader's output half: text runs in their formats, paragraphs, cells, rows and tables.
#include <QTextDocument>

#include "richtext/TRtfReaderState.h"

namespace RtfReading {

// Makes the current run take the group's character format. False for hidden text.
bool TReader::BeginText()
{
    // Hidden text leaves before anything is touched, so it starts no paragraph, breaks no run and
    // adds nothing to the character count.
    if (Top().Char.Hidden)
        return false;
    if (fChars >= fOptions.MaxChars) {
        if (!fCharsWarned)
            Warn("more than " + std::to_string(fOptions.MaxChars) + " characters: the rest is dropped");
        fCharsWarned = true;
        return false;
    }
    const int Format = CharFormat();
    if (Format != fTextFormat) {
        // FinishRun resets fTextFormat to -1, so the new format has to be set after it.
        FinishRun();
        fTextFormat = Format;
    }
    // A high half still waiting here has lost its partner: AppendUnicode clears fHigh before it
    // calls this for a complete pair. U+FFFD takes its place.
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
    const auto Font = fFonts.find(Top().Char.Font < 0 ? fDefaultFont : Top().Char.Font);
    const int Page = Font != fFonts.end() && Font->second.CodePage > 0 ? Font->second.CodePage : fDocCodePage;
    fDecoder.Append(Page, Bytes, fText);
    // Bytes are counted, not decoded characters, so a two-byte character uses up two of MaxChars.
    fChars += static_cast<int>(Bytes.size());
}

void TReader::AppendChar(char32_t C)
{
    if (!BeginText())
        return;
    // Bytes still held by the decoder came earlier in the input and must reach fText before this
    // character does.
    fDecoder.Flush(fText);
    // Characters that would split a block or look like the document's frame marks.
    if (C == '\r' || C == '\n' || C == 0x2029 || C == 0xFDD0 || C == 0xFDD1 || C == 0xFFFC || (C < 0x20 && C != '\t'))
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
            // Cleared first, or BeginText would take this half for an unpaired one and put U+FFFD
            // before the pair.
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
            // Set after BeginText, which would otherwise replace the new half at once.
            fHigh = U;
        }
        return;
    }
    AppendChar(U);
}

void TReader::FinishRun()
{
    // Flushed while fTextFormat still names the run that these bytes belong to.
    fDecoder.Flush(fText);
    if (!fText.isEmpty()) {
        fPara.Runs.push_back({fText, fTextFormat});
        fText.clear();
    }
    fTextFormat = -1;
}

int TReader::CharFormat()
{
    const TCharProps& P = Top().Char;
    // Neighbouring runs often have the same properties, so one comparison can save the map lookup;
    // fCharPool gives equal properties one shared index into fDoc.CharFormats.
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
        for (const TTab& T : Props.Tabs)
            Tabs.append(QTextOption::Tab(TwipsToPixels(T.Pos), QTextOption::TabType(T.Kind),
                                         T.Kind == QTextOption::DelimiterTab ? QLatin1Char(',') : QChar()));
        F.setTabPositions(Tabs);
    }
    const int Index = static_cast<int>(fDoc.BlockFormats.size());
    fDoc.BlockFormats.push_back(F);
    // Props is the map key and is moved from last, once F has been built from it.
    fBlockPool.emplace(std::move(Props), Index);
    return Index;
}

void TReader::EndParagraph()
{
    // The last run must be closed before fPara is moved away, or its text would land in the next
    // paragraph.
    FinishRun();
    if (fHigh) {
        fHigh = 0;
        Warn("unpaired surrogate in \\u");
    }
    TParaProps Props = Top().Para;
    Props.PageBreakBefore = Props.PageBreakBefore || fPageBreakNext;
    fPageBreakNext = false;
    TParagraph P = std::move(fPara);
    fPara = TParagraph();
    fParaStarted = false;
    P.Format = BlockFormat(std::move(Props));
    P.CharFormat = CharFormat();
    // Inside a table the paragraph waits in fCellParas until PushCell takes it. Outside, it first
    // ends a table still open, so that items keep their order in the document.
    if (Top().InTable) {
        fCellParas.push_back(std::move(P));
        return;
    }
    CloseTable();
    TItem Item;
    Item.Paragraph = std::move(P);
    fDoc.Items.push_back(std::move(Item));
}

void TReader::EndCell()
{
    const bool Saved = Top().InTable;
    Top().InTable = true; // a \cell always ends a cell, whatever \intbl said
    EndParagraph();
    Top().InTable = Saved;
    PushCell();
}

// Moves the paragraphs read for the current cell into the current row.
void TReader::PushCell()
{
    // With the cell budget spent, the waiting paragraphs are discarded by the clear below and the
    // row stays as it is.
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
    if (!fRowCells.empty()) {
        // fRowDef is copied, not moved, so that it still describes a following row that brings no
        // definition of its own.
        fTable.Rows.push_back({fRowDef, std::move(fRowCells)});
        fRowCells.clear();
    }
}

void TReader::CloseTable()
{
    // Picks up a cell or row that the input left unfinished, so its text is kept even without a
    // closing \cell or \row.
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
    fTable = TTable();
    fDoc.Items.push_back(std::move(Item));
}

void TReader::Finish()
{
    FinishRun();
    const bool Empty = fDoc.Items.empty() && fTable.Rows.empty() && fRowCells.empty() && fCellParas.empty();
    // Text without a final \par still becomes a paragraph, and input without content yields one
    // empty paragraph. CloseTable comes last because that paragraph may itself belong to a cell.
    if (fParaStarted || Empty)
        EndParagraph();
    CloseTable();
}

} // namespace RtfReading
