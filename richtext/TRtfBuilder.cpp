// Fills a QTextDocument from what the RTF reader gathered.
#include <algorithm>
#include <cmath>

#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include "richtext/TRtfModel.h"

namespace RtfModel {

namespace {

// Width given to a cell whose right edge is missing or not right of its left edge.
constexpr int DefaultCellWidth = 1440;

// One cell of the table grid: where it sits and what it spans.
struct TPlaced {
    int Row = 0, Col = 0, RowSpan = 1, ColSpan = 1;
    int Left = 0, Right = 0;
    const TCellDef* Def = nullptr;
    std::vector<const TCell*> Contents;
};

struct TLayout {
    std::vector<int> Edges; // right edges of the columns; the first column starts at Origin
    int Origin = 0;
    std::vector<TPlaced> Cells;
};

const TCellDef& NoDef()
{
    static const TCellDef Def;
    return Def;
}

TLayout Layout(const TTable& Table)
{
    TLayout L;
    // Columns are the distinct right edges of the defined cells. A cell without a usable
    // definition ends at the next of those edges, or one default width further.
    L.Origin = Table.Rows.front().Def.Left;
    std::vector<int> Defined;
    for (const TRow& Row : Table.Rows) {
        L.Origin = std::min(L.Origin, Row.Def.Left);
        int Prev = Row.Def.Left;
        for (size_t I = 0; I < Row.Cells.size() && I < Row.Def.Cells.size(); ++I) {
            if (Row.Def.Cells[I].Right > Prev)
                Defined.push_back(Prev = Row.Def.Cells[I].Right);
        }
    }
    std::sort(Defined.begin(), Defined.end());
    std::vector<std::vector<TPlaced>> Rows(Table.Rows.size());
    for (size_t R = 0; R < Table.Rows.size(); ++R) {
        const TRow& Row = Table.Rows[R];
        int Prev = Row.Def.Left;
        for (size_t I = 0; I < Row.Cells.size(); ++I) {
            const TCellDef& Def = I < Row.Def.Cells.size() ? Row.Def.Cells[I] : NoDef();
            int Right = Def.Right;
            if (I >= Row.Def.Cells.size() || Right <= Prev) {
                const auto Next = std::upper_bound(Defined.begin(), Defined.end(), Prev);
                Right = Next != Defined.end() ? *Next : Prev + DefaultCellWidth;
            }
            if (Def.Merge && !Rows[R].empty()) {
                // Horizontally merged: widens the cell on its left.
                Rows[R].back().Right = Right;
                Rows[R].back().Contents.push_back(&Row.Cells[I]);
            } else {
                TPlaced P;
                P.Row = static_cast<int>(R);
                P.Left = Prev;
                P.Right = Right;
                P.Def = &Def;
                P.Contents.push_back(&Row.Cells[I]);
                Rows[R].push_back(std::move(P));
            }
            Prev = Right;
        }
    }
    for (const auto& Row : Rows)
        for (const TPlaced& P : Row)
            L.Edges.push_back(P.Right);
    std::sort(L.Edges.begin(), L.Edges.end());
    L.Edges.erase(std::unique(L.Edges.begin(), L.Edges.end()), L.Edges.end());
    const bool ByIndex = static_cast<int>(L.Edges.size()) > MaxColumns;
    if (ByIndex) {
        // Too many distinct edges: one column per cell, in order.
        size_t Widest = 0;
        for (const auto& Row : Rows)
            Widest = std::max(Widest, Row.size());
        L.Edges.clear();
        for (size_t I = 0; I < Widest; ++I)
            L.Edges.push_back(L.Origin + static_cast<int>(I + 1) * DefaultCellWidth);
    }

    // Column -> index in L.Cells of the cell that covers it in the previous row.
    std::vector<int> Above(L.Edges.size(), -1);
    for (auto& Row : Rows) {
        std::vector<int> Here(L.Edges.size(), -1);
        for (size_t I = 0; I < Row.size(); ++I) {
            TPlaced& P = Row[I];
            if (ByIndex) {
                P.Col = static_cast<int>(I);
                P.ColSpan = 1;
            } else {
                P.Col = static_cast<int>(std::upper_bound(L.Edges.begin(), L.Edges.end(), P.Left) - L.Edges.begin());
                const int Last =
                    static_cast<int>(std::lower_bound(L.Edges.begin(), L.Edges.end(), P.Right) - L.Edges.begin());
                P.ColSpan = std::max(1, Last - P.Col + 1);
            }
            const int Origin = Above[static_cast<size_t>(P.Col)];
            if (P.Def->VMerge && Origin >= 0 && L.Cells[static_cast<size_t>(Origin)].Col == P.Col &&
                L.Cells[static_cast<size_t>(Origin)].ColSpan == P.ColSpan) {
                // Vertically merged: lengthens the cell above.
                TPlaced& Top = L.Cells[static_cast<size_t>(Origin)];
                Top.RowSpan = P.Row - Top.Row + 1;
                Top.Contents.insert(Top.Contents.end(), P.Contents.begin(), P.Contents.end());
                for (int C = P.Col; C < P.Col + P.ColSpan; ++C)
                    Here[static_cast<size_t>(C)] = Origin;
                continue;
            }
            const int Index = static_cast<int>(L.Cells.size());
            for (int C = P.Col; C < P.Col + P.ColSpan; ++C)
                Here[static_cast<size_t>(C)] = Index;
            L.Cells.push_back(std::move(P));
        }
        Above = std::move(Here);
    }
    return L;
}

// InCurrentBlock: the paragraph takes the cursor's (empty) block; FirstInCell: that block
// starts a table cell, whose character format holds the cell's own (spans, borders).
void WriteParagraph(QTextCursor& C, const TDocument& M, const TParagraph& P, bool InCurrentBlock,
                    bool FirstInCell = false)
{
    const QTextBlockFormat& Block = M.BlockFormats[static_cast<size_t>(P.Format)];
    const QTextCharFormat& Mark = M.CharFormats[static_cast<size_t>(P.CharFormat)];
    if (InCurrentBlock) {
        C.setBlockFormat(Block);
        if (FirstInCell)
            C.mergeBlockCharFormat(Mark);
        else
            C.setBlockCharFormat(Mark);
    } else {
        C.insertBlock(Block, Mark);
    }
    for (const TRun& Run : P.Runs)
        C.insertText(Run.Text, M.CharFormats[static_cast<size_t>(Run.Format)]);
}

QTextTableCellFormat CellFormat(const TCellDef& Def, bool& Plain)
{
    QTextTableCellFormat F;
    Plain = true;
    const TBorder& T = Def.Borders[sTop];
    const TBorder& L = Def.Borders[sLeft];
    const TBorder& B = Def.Borders[sBottom];
    const TBorder& R = Def.Borders[sRight];
    auto Width = [](const TBorder& X) { return X.On ? TwipsToPixels(X.Width > 0 ? X.Width : 15) : 0.0; };
    auto Brush = [](const TBorder& X) { return QBrush(X.Color.isValid() ? X.Color : QColor(Qt::black)); };
    F.setTopBorder(Width(T));
    F.setLeftBorder(Width(L));
    F.setBottomBorder(Width(B));
    F.setRightBorder(Width(R));
    F.setTopBorderStyle(T.On ? QTextFrameFormat::BorderStyle_Solid : QTextFrameFormat::BorderStyle_None);
    F.setLeftBorderStyle(L.On ? QTextFrameFormat::BorderStyle_Solid : QTextFrameFormat::BorderStyle_None);
    F.setBottomBorderStyle(B.On ? QTextFrameFormat::BorderStyle_Solid : QTextFrameFormat::BorderStyle_None);
    F.setRightBorderStyle(R.On ? QTextFrameFormat::BorderStyle_Solid : QTextFrameFormat::BorderStyle_None);
    F.setTopBorderBrush(Brush(T));
    F.setLeftBorderBrush(Brush(L));
    F.setBottomBorderBrush(Brush(B));
    F.setRightBorderBrush(Brush(R));
    Plain = !T.On && !L.On && !B.On && !R.On;
    if (Def.Shading.isValid()) {
        F.setBackground(Def.Shading);
        Plain = false;
    }
    if (Def.VAlign != vaTop) {
        F.setVerticalAlignment(Def.VAlign == vaCenter ? QTextCharFormat::AlignMiddle : QTextCharFormat::AlignBottom);
        Plain = false;
    }
    return F;
}

void WriteTable(QTextCursor& C, const TDocument& M, const TTable& Table)
{
    const TLayout L = Layout(Table);
    const TRowDef& First = Table.Rows.front().Def;

    QTextTableFormat Format;
    Format.setCellSpacing(0);
    Format.setCellPadding(TwipsToPixels(First.Gap));
    Format.setBorderCollapse(true);
    Format.setBorder(0);
    Format.setBorderStyle(QTextFrameFormat::BorderStyle_None);
    Format.setAlignment(First.Align);
    if (L.Origin > 0 && First.Align == Qt::AlignLeft)
        Format.setLeftMargin(TwipsToPixels(L.Origin));
    QList<QTextLength> Widths;
    int Prev = L.Origin;
    for (const int Edge : L.Edges) {
        Widths.append(QTextLength(QTextLength::FixedLength, TwipsToPixels(Edge - Prev)));
        Prev = Edge;
    }
    Format.setColumnWidthConstraints(Widths);

    QTextTable* T = C.insertTable(static_cast<int>(Table.Rows.size()), static_cast<int>(L.Edges.size()), Format);
    for (const TPlaced& P : L.Cells)
        if (P.RowSpan > 1 || P.ColSpan > 1)
            T->mergeCells(P.Row, P.Col, P.RowSpan, P.ColSpan);
    for (const TPlaced& P : L.Cells) {
        QTextTableCell Cell = T->cellAt(P.Row, P.Col);
        bool Plain = true;
        const QTextTableCellFormat CellFmt = CellFormat(*P.Def, Plain);
        if (!Plain)
            Cell.setFormat(CellFmt);
        QTextCursor In = Cell.firstCursorPosition();
        bool FirstParagraph = true;
        for (const TCell* Content : P.Contents) {
            for (const TParagraph& Para : Content->Paragraphs) {
                // Paragraphs of merged-away cells add nothing when empty.
                if (!FirstParagraph && Content != P.Contents.front() && Para.Runs.empty())
                    continue;
                WriteParagraph(In, M, Para, FirstParagraph, FirstParagraph);
                FirstParagraph = false;
            }
        }
    }
    C = T->lastCursorPosition();
    C.movePosition(QTextCursor::NextBlock);
}

} // namespace

QString CleanFontName(QString Name)
{
    Name.removeIf([](QChar C) { return C.unicode() < 0x20; });
    qsizetype From = 0, To = Name.size();
    while (From < To && Name[From] == QLatin1Char(' '))
        ++From;
    while (To > From && Name[To - 1] == QLatin1Char(' '))
        --To;
    return Name.mid(From, To - From);
}

int PixelsToTwips(qreal Pixels)
{
    // Far beyond any page; keeps the conversion defined for any value.
    constexpr qreal Limit = 1e8;
    return static_cast<int>(std::lround(std::clamp(Pixels, -Limit, Limit) * 15.0));
}

void Emit(const TDocument& Model, QTextDocument* Doc)
{
    Doc->setUndoRedoEnabled(false);
    Doc->clear();
    QTextCursor C(Doc);
    C.beginEditBlock();
    bool Fresh = true;      // the cursor's block is empty and unused
    bool EmptyLast = false; // the cursor's block holds an empty paragraph
    for (const TItem& Item : Model.Items) {
        if (Item.IsTable) {
            // An empty block just before a table is not drawn: an empty paragraph there
            // gets another block after it, so that it stays visible.
            if (EmptyLast)
                C.insertBlock();
            WriteTable(C, Model, Item.Table);
            Fresh = true;
            EmptyLast = false;
        } else {
            WriteParagraph(C, Model, Item.Paragraph, Fresh);
            Fresh = false;
            EmptyLast = Item.Paragraph.Runs.empty();
        }
    }
    C.endEditBlock();
    Doc->setUndoRedoEnabled(true);
}

} // namespace RtfModel
