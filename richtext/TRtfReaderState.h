#pragma once
// The state of one RTF read, shared by the two halves of the reader: TRtfReader.cpp reads
// groups and control words, TRtfReader_Text.cpp turns text, paragraphs and tables into the
// document model. Private to the reader.
#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <QColor>
#include <QString>
#include <QTextOption>

#include "richtext/TRtfCodePages.h"
#include "richtext/TRtfModel.h"
#include "richtext/TRtfReader.h"
#include "richtext/TRtfWords.h"
#include "rtf/TRtfLexer.h"

class QTextDocument;

namespace RtfReading {

using namespace RtfModel;
using namespace RtfWords;

enum class TDest : uint8_t {
    Body,
    FontTable,
    ColorTable,
    Skip
};

struct TCharProps {
    bool Bold = false, Italic = false, Underline = false, Strike = false, Hidden = false;
    uint8_t Caps = 0;       // 1 all capitals, 2 small capitals
    uint8_t Script = 0;     // 1 superscript, 2 subscript
    int FontSize = 24;      // half-points
    int Font = -1;          // -1: the default font
    int Fore = 0, Back = 0; // colour table indexes, 0 automatic
    auto operator<=>(const TCharProps&) const = default;
};

struct TTab {
    int Pos = 0;
    int Kind = QTextOption::LeftTab;
    auto operator<=>(const TTab&) const = default;
};

struct TParaProps {
    int Align = Qt::AlignLeft;
    int Left = 0, Right = 0, First = 0, Before = 0, After = 0;
    bool PageBreakBefore = false;
    std::vector<TTab> Tabs;
    auto operator<=>(const TParaProps&) const = default;
};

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

constexpr int MaxFonts = 4096;
constexpr int MaxColors = 4096;
constexpr int MaxTabs = 64;
constexpr qsizetype MaxFontNameChars = 256;

inline int Clamp(int V, int Lo, int Hi) { return std::min(std::max(V, Lo), Hi); }
inline int Twips(const TRtfToken& T) { return Clamp(T.Param, -32000, 32000); }
inline bool ToggleOn(const TRtfToken& T) { return !T.HasParam || T.Param != 0; }

class TReader final {
public:
    TReader(std::string_view Rtf, const TRtfReadOptions& Options) : fIn(Rtf), fOptions(Options) { }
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
    bool fFontNamed = false;  // bytes or characters of the name have come
    TRtfDecoder fNameDecoder; // apart from the body's, whose bytes may be pending
    std::vector<QColor> fColors;
    int fRed = 0, fGreen = 0, fBlue = 0;
    bool fColorSet = false;

    TDocument fDoc;
    std::map<TCharProps, int> fCharPool;
    std::map<TParaProps, int> fBlockPool;
    TCharProps fLastProps;
    int fLastFormat = -1;

    TRtfDecoder fDecoder;
    TParagraph fPara; // paragraph being read
    QString fText;    // text of its last run
    int fTextFormat = -1;
    bool fParaStarted = false;
    bool fPageBreakNext = false;
    int fChars = 0;
    bool fCharsWarned = false;

    TRowDef fRowDef;
    TCellDef fCellDef;
    int fBorderSide = -1;
    std::vector<TParagraph> fCellParas;
    std::vector<TCell> fRowCells;
    TTable fTable;
    int fCells = 0;
};

} // namespace RtfReading
