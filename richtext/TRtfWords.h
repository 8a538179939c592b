#pragma once
// The RTF control words that the reader acts on, and what each stands for.
#include <cstdint>
#include <string_view>

namespace RtfWords {

enum TWordId : uint8_t {
    wAnsi,
    wMac,
    wPc,
    wPca,
    wAnsiCpg,
    wDeff,
    wUc,
    wU,
    wFontTable,
    wColorTable,
    wSkipDest,
    wKeepDest,
    wFCharset,
    wCpg,
    wRed,
    wGreen,
    wBlue,
    wPlain,
    wBold,
    wItalic,
    wUnderline,
    wUnderlineNone,
    wStrike,
    wCaps,
    wSmallCaps,
    wHidden,
    wFontSize,
    wFont,
    wForeColor,
    wBackColor,
    wSuper,
    wSub,
    wNoSuperSub,
    wPard,
    wAlign,
    wLeftIndent,
    wRightIndent,
    wFirstIndent,
    wSpaceBefore,
    wSpaceAfter,
    wTabPos,
    wTabKind,
    wPageBreakBefore,
    wInTable,
    wPar,
    wPage,
    wCell,
    wRow,
    wNestCell,
    wChar,
    wRowDef,
    wRowGap,
    wRowPadding,
    wRowLeft,
    wRowAlign,
    wCellX,
    wCellBorder,
    wOtherBorder,
    wBorderStyle,
    wBorderNone,
    wBorderWidth,
    wBorderColor,
    wCellShading,
    wCellVAlign,
    wMergeFirst,
    wMerge,
    wVMergeFirst,
    wVMerge,
};

struct TWordInfo {
    TWordId Id;
    int Value = 0; // a character, an alignment, a side: depends on Id
};

// The word named Name, or null when the reader ignores it.
const TWordInfo* Find(std::string_view Name);

} // namespace RtfWords
