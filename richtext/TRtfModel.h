#pragma once
// What the RTF reader gathers before it fills a QTextDocument: paragraphs and tables with
// their formats, in document order. Tables are kept whole because their shape (columns,
// spans) is known only once their last row has been read. Lengths are in twips (1/20 pt)
// unless said otherwise.
#include <vector>

#include <QColor>
#include <QString>
#include <QTextBlockFormat>
#include <QTextCharFormat>

class QTextDocument;

namespace RtfModel {

struct TRun {
    QString Text;
    int Format = 0; // index into TDocument::CharFormats
};

struct TParagraph {
    int Format = 0;     // index into TDocument::BlockFormats
    int CharFormat = 0; // the format in force at the paragraph mark
    std::vector<TRun> Runs;
};

struct TBorder {
    bool On = false;
    int Width = 0; // twips; 0 for the thinnest line
    QColor Color;  // invalid: automatic
};

enum TSide {
    sTop,
    sLeft,
    sBottom,
    sRight
};
enum TVAlign {
    vaTop,
    vaCenter,
    vaBottom
};

struct TCellDef {
    int Right = 0; // right edge from the row's origin
    TBorder Borders[4];
    QColor Shading; // invalid: none
    TVAlign VAlign = vaTop;
    bool MergeFirst = false, Merge = false;   // horizontal merge
    bool VMergeFirst = false, VMerge = false; // vertical merge
};

struct TRowDef {
    int Left = 0;
    int Gap = 0; // half the space between the texts of two cells
    Qt::Alignment Align = Qt::AlignLeft;
    std::vector<TCellDef> Cells;
};

struct TCell {
    std::vector<TParagraph> Paragraphs;
};

struct TRow {
    TRowDef Def;
    std::vector<TCell> Cells;
};

struct TTable {
    std::vector<TRow> Rows;
};

struct TItem {
    bool IsTable = false;
    TParagraph Paragraph;
    TTable Table;
};

struct TDocument {
    std::vector<QTextCharFormat> CharFormats;
    std::vector<QTextBlockFormat> BlockFormats;
    std::vector<TItem> Items;
};

// Most columns a table may get; cells beyond them join the last column.
constexpr int MaxColumns = 256;
// Widest column and farthest cell edge, in twips: what the writer writes stays within
// what the reader reads.
constexpr int MaxColumnWidth = 1 << 16;
constexpr int MaxCellEdge = MaxColumns * MaxColumnWidth;

// Replaces Doc's content by Model in one edit block; the undo history is cleared.
void Emit(const TDocument& Model, QTextDocument* Doc);

// A font name as the font table keeps it: no control characters, no spaces at its ends.
QString CleanFontName(QString Name);

// Twips to the document's pixels (96 per inch) and back.
inline qreal TwipsToPixels(int Twips) { return Twips / 15.0; }
int PixelsToTwips(qreal Pixels);

} // namespace RtfModel
