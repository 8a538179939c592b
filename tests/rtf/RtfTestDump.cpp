/*
 * Turns a QTextDocument into plain text that a test can compare and print. DumpDocument walks the
 * frame tree from the root: text blocks become one line each, tables become a size line followed
 * by their cells, and other frames are entered recursively. Every helper appends to one shared
 * string, so the output follows document order. CellText takes a narrower path, finding a table by
 * its position and joining the paragraphs of one cell.
 */
#include "RtfTestDump.h"

#include <cmath>
#include <vector>

#include <QTextBlock>
#include <QTextFrame>
#include <QTextTable>

namespace {

// Rounds to the nearest whole number, halves away from zero, so tiny floating-point differences do
// not show up as a changed document.
std::string Num(qreal V) { return std::to_string(std::lround(V)); }

// An unset brush still carries a colour, black by default; "-" keeps it apart from black set on
// purpose.
std::string Color(const QBrush& B) { return B.style() == Qt::NoBrush ? "-" : B.color().name().toStdString(); }

void DumpBlock(const QTextBlock& B, std::string& Out)
{
    const QTextBlockFormat F = B.blockFormat();
    Out += "P[a" + std::to_string(int(F.alignment() & Qt::AlignHorizontal_Mask)) + " l" + Num(F.leftMargin()) + " r" +
           Num(F.rightMargin()) + " i" + Num(F.textIndent()) + " t" + Num(F.topMargin()) + " b" +
           Num(F.bottomMargin()) + (F.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore ? " pb" : "");
    for (const QTextOption::Tab& T : F.tabPositions())
        Out += " tab" + std::to_string(int(T.type)) + "@" + Num(T.position);
    Out += "]";
    for (auto It = B.begin(); !It.atEnd(); ++It) {
        const QTextFragment Fr = It.fragment();
        const QTextCharFormat C = Fr.charFormat();
        const QStringList Fam = C.fontFamilies().toStringList();
        // The point size is doubled before rounding so that half sizes survive: 10.5 gives 21, 10
        // gives 20.
        Out += "(" + std::string(C.fontWeight() >= QFont::DemiBold ? "b" : "") + (C.fontItalic() ? "i" : "") +
               (C.fontUnderline() ? "u" : "") + (C.fontStrikeOut() ? "s" : "") + " " + Num(C.fontPointSize() * 2) +
               " " + (Fam.isEmpty() ? std::string("?") : Fam.front().toStdString()) + " " + Color(C.foreground()) +
               " " + Color(C.background()) + " v" + std::to_string(int(C.verticalAlignment())) + ")" +
               Fr.text().toStdString();
    }
    Out += "\n";
}

void DumpFrame(const QTextFrame* Frame, std::string& Out)
{
    for (auto It = Frame->begin(); !It.atEnd(); ++It) {
        // A table is itself a frame, so this test must come before the plain frame branch, which
        // would lose rows and cells.
        if (const auto* T = qobject_cast<const QTextTable*>(It.currentFrame())) {
            Out += "T " + std::to_string(T->rows()) + "x" + std::to_string(T->columns()) + "\n";
            for (int R = 0; R < T->rows(); ++R)
                for (int C = 0; C < T->columns(); ++C) {
                    const QTextTableCell Cell = T->cellAt(R, C);
                    // cellAt returns the same merged cell for each position it covers. Only its
                    // top-left position is written: a cell spanning columns 0 and 1 is skipped at
                    // column 1.
                    if (Cell.row() != R || Cell.column() != C)
                        continue;
                    const QTextTableCellFormat F = Cell.format().toTableCellFormat();
                    // Borders are scaled before rounding, so thin ones stay distinct: 0.2 gives 3
                    // and 0.4 gives 6.
                    Out += " C" + std::to_string(R) + "," + std::to_string(C) + " span" +
                           std::to_string(Cell.rowSpan()) + "x" + std::to_string(Cell.columnSpan()) + " bg" +
                           Color(F.background()) + " brd" + Num(F.topBorder() * 15) + "/" + Num(F.leftBorder() * 15) +
                           "/" + Num(F.bottomBorder() * 15) + "/" + Num(F.rightBorder() * 15) + " va" +
                           std::to_string(int(F.verticalAlignment())) + "\n";
                    for (auto In = Cell.begin(); !In.atEnd(); ++In) {
                        Out += "  ";
                        if (In.currentBlock().isValid())
                            DumpBlock(In.currentBlock(), Out);
                    }
                }
        } else if (It.currentFrame()) {
            DumpFrame(It.currentFrame(), Out);
        } else {
            DumpBlock(It.currentBlock(), Out);
        }
    }
}

// Looks only at direct children of the root frame, so a table nested in a cell does not shift the
// numbering.
std::vector<const QTextTable*> Tables(const QTextDocument& Doc)
{
    std::vector<const QTextTable*> Found;
    for (auto It = Doc.rootFrame()->begin(); !It.atEnd(); ++It)
        if (const auto* T = qobject_cast<const QTextTable*>(It.currentFrame()))
            Found.push_back(T);
    return Found;
}

} // namespace

std::string DumpDocument(const QTextDocument& Doc)
{
    std::string Out;
    DumpFrame(Doc.rootFrame(), Out);
    return Out;
}

// Indexes count from 0 and must not be negative. One that is too large yields a marker text, which
// then shows in the failed comparison.
std::string CellText(const QTextDocument& Doc, int Table, int Row, int Col)
{
    const auto All = Tables(Doc);
    if (Table >= static_cast<int>(All.size()))
        return "<no table " + std::to_string(Table) + ">";
    const QTextTable* T = All[static_cast<size_t>(Table)];
    if (Row >= T->rows() || Col >= T->columns())
        return "<no cell>";
    const QTextTableCell Cell = T->cellAt(Row, Col);
    std::string Text;
    for (auto In = Cell.begin(); !In.atEnd(); ++In) {
        // The iterator check keeps an empty first paragraph visible: "" and "x" give "\nx".
        if (!Text.empty() || In != Cell.begin())
            Text += "\n";
        Text += In.currentBlock().text().toStdString();
    }
    return Text;
}
