// TMyStringGrid: colour rules, owner drawing and sorting by column.
#include <algorithm>
#include <cmath>

#include <QCollator>
#include <QLocale>

#include "base/ltrace_unit.h"
#include "grid/LMyStringGrid_Unit.h"
#include "text/LString_Manager_unit.h"

// ---------------------------------------------------------------------------------------
// Colour rules

void TMyStringGrid::AddColorConstraint(int32_t Type, TColor Color, const std::string& Hint, TSimpleColorFunction Simple)
{
    for (int C = GetFixedCols(); C < GetColCount(); ++C)
        AddColColorConstraint(C, Type, Color, Hint, Simple);
}

void TMyStringGrid::AddColColorConstraint(int Col, int32_t Type, TColor Color, const std::string& Hint,
                                          TSimpleColorFunction Simple)
{
    if (Col < 0 || Col > GetColCount() - 1 || static_cast<size_t>(Col) >= fGridColorConstraints.size()) {
        Messenger.Error("TMyStringGrid.AddColColorConstraint : Bad Col Param : ", Col);
        return;
    }
    const TQuadrupletTypeSimpleColorHintContrainte Rule{Type, Color, Hint, Simple};
    TTableVector<TSharedConstraints>& Column = fGridColorConstraints[static_cast<size_t>(Col)];
    const size_t Rows = std::min(Column.size(), static_cast<size_t>(std::max(0, GetRowCount())));
    // Cells that shared a list before share the extended one after.
    TSharedConstraints LastOld;
    TSharedConstraints LastNew;
    for (size_t R = 0; R < Rows; ++R) {
        TSharedConstraints& Cell = Column[R];
        if (LastNew && Cell == LastOld) {
            Cell = LastNew;
            continue;
        }
        auto Extended = Cell ? std::make_shared<TColorConstraintList>(*Cell) : std::make_shared<TColorConstraintList>();
        Extended->push_back(Rule);
        LastOld = Cell;
        LastNew = std::move(Extended);
        Cell = LastNew;
    }
    ColorsChanged();
}

void TMyStringGrid::ClearColorConstraints()
{
    for (TTableVector<TSharedConstraints>& Column : fGridColorConstraints)
        std::fill(Column.begin(), Column.end(), nullptr);
    ColorsChanged();
}

void TMyStringGrid::InitColors()
{
    for (int C = 0; C < GetColCount(); ++C)
        InitColors(C);
}

void TMyStringGrid::InitColors(int Col)
{
    for (int R = 0; R < GetRowCount(); ++R)
        InitColors(Col, R);
}

void TMyStringGrid::InitColors(int Col, int Row)
{
    if (!fColorsActive)
        return;
    if (!InGrid(Col, Row)) {
        Messenger.Error("TMyStringGrid.InitColors: Bad Params ", Col, Row);
        return;
    }
    // The tables catch up with the grid at the next AdjustArrays.
    if (static_cast<size_t>(Col) < fGridBackColor.size() &&
        static_cast<size_t>(Row) < fGridBackColor[static_cast<size_t>(Col)].size())
        fGridBackColor[static_cast<size_t>(Col)][static_cast<size_t>(Row)] = DefaultBackColor;
    MarkColorsFresh(Col, Row);
}

// The rules run for each cell when it is next painted or read: a long table pays only for
// the rows shown.
void TMyStringGrid::ExecuteColorconstraints() { ColorsChanged(); }

void TMyStringGrid::ExecuteColorconstraints(int Col)
{
    if (Col < 0 || Col > GetColCount() - 1) {
        Messenger.Error("TMyStringGrid.ExecuteColorconstraints: Bad Params col ", Col);
        return;
    }
    for (int R = 0; R < GetRowCount(); ++R)
        ExecuteColorconstraints(Col, R);
}

void TMyStringGrid::ExecuteColorconstraints(int Col, int Row)
{
    if (!fColorsActive)
        return;
    if (Col < 0 || Col > GetColCount() - 1) {
        Messenger.Error("TMyStringGrid.ExecuteColorconstraints: Bad Params Col ", Col);
        return;
    }
    if (Row < 0 || Row > GetRowCount() - 1) {
        Messenger.Error("TMyStringGrid.ExecuteColorconstraints: Bad Params Row ", Row);
        return;
    }
    MarkColorsFresh(Col, Row);
    if (Col < GetFixedCols() || Row < GetFixedRows())
        return;
    const size_t C = static_cast<size_t>(Col);
    const size_t R = static_cast<size_t>(Row);
    if (C >= fGridBackColor.size() || R >= fGridBackColor[C].size() || C >= fGridHint.size() ||
        R >= fGridHint[C].size() || C >= fGridColorConstraints.size() || R >= fGridColorConstraints[C].size())
        return;
    std::string& Hint = fGridHint[C][R];
    Hint = fDefaultHint;
    const TSharedConstraints& Rules = fGridColorConstraints[C][R];
    if (!Rules)
        return;
    // Copied: a colour function may write to the grid while the rules run.
    const TSharedConstraints Keep = Rules;
    TColor Back = fGridBackColor[C][R];
    std::string NewHint = Hint;
    for (const TQuadrupletTypeSimpleColorHintContrainte& Rule : *Keep) {
        if (Rule.Type == ctCustom) {
            if (Rule.Simple)
                Back = Rule.Simple(Col, Row);
        } else if (StringManager.CheckType(fGrid->Cells(Col, Row), Rule.Type)) {
            Back = Rule.Color;
            if (NewHint.empty())
                NewHint = Rule.Hint;
            else
                NewHint += "-" + Rule.Hint;
        }
    }
    if (C < fGridBackColor.size() && R < fGridBackColor[C].size())
        fGridBackColor[C][R] = Back;
    if (C < fGridHint.size() && R < fGridHint[C].size())
        fGridHint[C][R] = std::move(NewHint);
}

// ---------------------------------------------------------------------------------------
// Drawing

namespace {
// After the title of the column the rows are sorted by.
const std::string kAscendingMark = " \u25B2";
const std::string kDescendingMark = " \u25BC";
} // namespace

void TMyStringGrid::SetColDisplay(int Col, TDisplayFormat Format, bool RightAligned)
{
    if (Col < 0 || Col > GetColCount() - 1) {
        Messenger.Error("TMyStringGrid.SetColDisplay : Bad Col Param : ", Col);
        return;
    }
    if (static_cast<size_t>(Col) >= fColDisplay.size())
        fColDisplay.resize(static_cast<size_t>(Col) + 1);
    fColDisplay[static_cast<size_t>(Col)] = TColDisplay{std::move(Format), RightAligned};
    if (static_cast<size_t>(Col) < fContentWidths.size())
        fContentWidths[static_cast<size_t>(Col)] = kStaleWidth;
    fGrid->Invalidate();
}

std::string TMyStringGrid::GetDisplayText(int Col, int Row) const
{
    std::string Text = GetCell(Col, Row);
    if (Row < GetFixedRows() || Col < 0 || static_cast<size_t>(Col) >= fColDisplay.size())
        return Text;
    const TColDisplay& Display = fColDisplay[static_cast<size_t>(Col)];
    return Display.Format ? Display.Format(Text) : Text;
}

std::string TMyStringGrid::GetTitleText(int Col, int Row) const
{
    std::string Text = GetCell(Col, Row);
    if (fSorted && Col == fLastSortCol && Row == GetFixedRows() - 1)
        Text += SortAscending ? kAscendingMark : kDescendingMark;
    return Text;
}

namespace {
// Pixels a data cell's text may take in a cell rectangle CellWidth wide: the margin on the
// side it is aligned on, and one pixel clear of the other edge.
int TextRoom(int CellWidth) { return CellWidth - TMyStringGrid::kCellTextMargin - 1; }
} // namespace

bool TMyStringGrid::IsRightAligned(int Col, int Row) const
{
    return Row >= GetFixedRows() && Col >= 0 && static_cast<size_t>(Col) < fColDisplay.size() &&
           fColDisplay[static_cast<size_t>(Col)].RightAligned;
}

void TMyStringGrid::UseCellFont(int Col, int Row, TGridDrawState State)
{
    TCanvas& Canvas = GetCanvas();
    const TCellFont Font = GetCellFont(Col, Row);
    Canvas.Font.Color = Font.Color;
    Canvas.Font.Size = Font.Size;
    Canvas.Font.Style = Font.Style;
    if (State & gdFixed)
        Canvas.Font.Color = fDefaultFont->Color;
    if (State & gdSelected)
        Canvas.Font.Color = clWhite;
}

bool TMyStringGrid::IsCellClipped(int Col, int Row)
{
    if (!InGrid(Col, Row) || Row < GetFixedRows() || Col < GetFixedCols())
        return false;
    UseCellFont(Col, Row, 0);
    // The cell's rectangle leaves out the grid line.
    return GetCanvas().TextWidth(GetDisplayText(Col, Row)) > TextRoom(fGrid->ColWidths(Col) - 1);
}

void TMyStringGrid::OnDrawCell(QObject* Sender, int Col, int Row, const TRect& Rect, TGridDrawState State)
{
    (void)Sender;
    const std::string Shown = GetDisplayText(Col, Row);
    if (fGridBackColor.empty()) {
        Messenger.Error("TMyStringGrid.OnDrawCell: fGridBackColor not assigned");
        return;
    }
    if (Col < 0 || static_cast<size_t>(Col) >= fGridBackColor.size()) {
        Messenger.Error("TMyStringGrid.OnDrawCell: bad Col ", Col);
        return;
    }
    if (Row < 0 || static_cast<size_t>(Row) >= fGridBackColor[static_cast<size_t>(Col)].size()) {
        Messenger.Error("TMyStringGrid.OnDrawCell: bad Row ", Row);
        return;
    }
    EnsureColors(Col, Row);
    TCanvas& Canvas = GetCanvas();
    const bool Fixed = (State & gdFixed) != 0;
    const bool Selected = (State & gdSelected) != 0;
    Canvas.Brush.Color = fGridBackColor[static_cast<size_t>(Col)][static_cast<size_t>(Row)];
    if (Fixed)
        Canvas.Brush.Color = FixedCellColor;
    if (Selected)
        Canvas.Brush.Color = SelectedColor;
    Canvas.FillRect(Rect);
    UseCellFont(Col, Row, State);

    const int Y = static_cast<int>(std::trunc((Rect.Top + Rect.Bottom - Canvas.TextHeight("")) * 0.5));
    if (Row < GetFixedRows() || Col < GetFixedCols()) {
        // Titles and row numbers stay centred.
        const std::string Text = GetTitleText(Col, Row);
        const int X = static_cast<int>(std::trunc((Rect.Left + Rect.Right - Canvas.TextWidth(Text)) * 0.5));
        Canvas.TextRect(Rect, X, Y, Text);
        return;
    }
    // Amounts against the right edge, texts from the left; what does not fit ends in an
    // ellipsis (the cell's tooltip shows it whole).
    const std::string Text = Canvas.ElideRight(Shown, TextRoom(Rect.Width()));
    const int X =
        IsRightAligned(Col, Row) ? Rect.Right - Canvas.TextWidth(Text) - kCellTextMargin : Rect.Left + kCellTextMargin;
    Canvas.TextRect(Rect, X, Y, Text);
}

// ---------------------------------------------------------------------------------------
// Sorting

namespace {

// Letters first, then accents, then case, as in a French dictionary.
const QCollator& FrenchCollator()
{
    static const QCollator Collator = [] {
        QCollator French{QLocale(QLocale::French, QLocale::France)};
        French.setCaseSensitivity(Qt::CaseSensitive);
        French.setNumericMode(false);
        return French;
    }();
    return Collator;
}

// Two values that are not numbers, dates or document numbers of one kind compare as texts.
bool ComparedAsTexts(const TCompareKey& A, const TCompareKey& B)
{
    return (A.Kinds & B.Kinds) == 0 && (A.DocKinds & B.DocKinds) == 0 && A.Text != B.Text;
}

// Quicksort of Order with the middle element as pivot; Less(A, B) compares the items that
// the positions A and B stand for, negative, zero or positive. Every scan compares against
// the same pivot, which stops it, so the scans stay in bounds even when the comparison
// mixes kinds of values. The smaller part is sorted first and the larger one in the loop,
// which bounds the depth of recursion; the order found is the same either way.
template <class TCompare> void QuickSort(std::vector<int>& Order, TCompare Compare)
{
    auto Sort = [&Order, &Compare](auto&& Self, int L, int R) -> void {
        while (L < R) {
            int I = L;
            int J = R;
            const int Pivot = Order[static_cast<size_t>(L) + static_cast<size_t>(R - L) / 2];
            do {
                while (Compare(Order[static_cast<size_t>(I)], Pivot) < 0)
                    ++I;
                while (Compare(Order[static_cast<size_t>(J)], Pivot) > 0)
                    --J;
                if (I <= J) {
                    std::swap(Order[static_cast<size_t>(I)], Order[static_cast<size_t>(J)]);
                    ++I;
                    --J;
                }
            } while (I <= J);
            if (J - L < R - I) {
                Self(Self, L, J);
                L = I;
            } else {
                Self(Self, I, R);
                R = J;
            }
        }
    };
    Sort(Sort, 0, static_cast<int>(Order.size()) - 1);
}

} // namespace

int CompareCellValues(const TPairOfStringInt& A, const TPairOfStringInt& B)
{
    if (ComparedAsTexts(StringManager.MakeCompareKey(A.StringValue), StringManager.MakeCompareKey(B.StringValue))) {
        const int Text = FrenchCollator().compare(QString::fromUtf8(A.StringValue), QString::fromUtf8(B.StringValue));
        if (Text != 0)
            return Text;
    }
    return StringManager.CompareValues(A.StringValue, B.StringValue);
}

void TMyStringGrid::SortRows(std::vector<TPairOfStringInt>& Pairs, TPairCompare Compare) const
{
    std::vector<int> Order(Pairs.size());
    for (size_t I = 0; I < Order.size(); ++I)
        Order[I] = static_cast<int>(I);
    if (Compare == CompareCellValues) {
        // The default order, with each value classified once instead of at every comparison.
        // Two texts that are neither numbers, dates nor document numbers of one kind compare
        // as French does; equal there, by their bytes, so that the order stays total.
        std::vector<TCompareKey> Keys;
        std::vector<QCollatorSortKey> TextKeys;
        Keys.reserve(Pairs.size());
        TextKeys.reserve(Pairs.size());
        const QCollator& Collator = FrenchCollator();
        for (const TPairOfStringInt& P : Pairs) {
            Keys.push_back(StringManager.MakeCompareKey(P.StringValue));
            TextKeys.push_back(Collator.sortKey(QString::fromUtf8(P.StringValue)));
        }
        QuickSort(Order, [&Keys, &TextKeys](int A, int B) {
            const TCompareKey& KeyA = Keys[static_cast<size_t>(A)];
            const TCompareKey& KeyB = Keys[static_cast<size_t>(B)];
            if (ComparedAsTexts(KeyA, KeyB)) {
                const int Text = TextKeys[static_cast<size_t>(A)].compare(TextKeys[static_cast<size_t>(B)]);
                if (Text != 0)
                    return Text;
            }
            return TStringManager::CompareKeys(KeyA, KeyB);
        });
    } else
        QuickSort(Order, [&Pairs, Compare](int A, int B) {
            return Compare(Pairs[static_cast<size_t>(A)], Pairs[static_cast<size_t>(B)]);
        });
    std::vector<TPairOfStringInt> Sorted(Pairs.size());
    for (size_t I = 0; I < Order.size(); ++I)
        Sorted[I] = std::move(Pairs[static_cast<size_t>(Order[I])]);
    Pairs = std::move(Sorted);
}

void TMyStringGrid::TrierColonne(int Col, TPairCompare Compare)
{
    if (Col < 0 || Col > GetColCount() - 1) {
        Messenger.Error("TMyStringGrid.TrierColonne: bad col : ", Col);
        fGrid->Repaint();
        return;
    }
    if (!Compare)
        Compare = CompareCellValues;
    fLastSortCol = Col;
    fSorted = true;
    const int FixedCols = GetFixedCols();
    const int FixedRows = GetFixedRows();
    const int Cols = GetColCount();
    const int Rows = GetRowCount();

    std::vector<std::string> Selected;
    for (int C = FixedCols; C < Cols; ++C)
        Selected.push_back(fGrid->Cells(C, GetRow()));
    const int Offset = GetRow() - GetTopRow();

    fNotifyCellChanges = false;
    fColorsActive = false;
    fArraysActive = false;
    fRememberText = false;
    fSelectActive = false;

    std::vector<TPairOfStringInt> Pairs(static_cast<size_t>(std::max(0, Rows - FixedRows)));
    for (int R = FixedRows; R < Rows; ++R) {
        TPairOfStringInt& P = Pairs[static_cast<size_t>(R - FixedRows)];
        P.StringValue = fGrid->Cells(Col, R);
        P.IntValue = R;
    }
    SortRows(Pairs, Compare);

    // The data cells in their new order, row by row, before any of them is overwritten.
    const size_t DataCols = static_cast<size_t>(Cols - FixedCols);
    std::vector<std::string> Scratch(Pairs.size() * DataCols);
    for (size_t I = 0; I < Pairs.size(); ++I) {
        const size_t Target = SortAscending ? I : Pairs.size() - 1 - I;
        for (size_t C = 0; C < DataCols; ++C)
            Scratch[Target * DataCols + C] = fGrid->Cells(FixedCols + static_cast<int>(C), Pairs[I].IntValue);
    }
    Pairs.clear();
    for (int R = FixedRows; R < Rows; ++R)
        for (int C = FixedCols; C < Cols; ++C)
            fGrid->SetCells(
                C, R,
                std::move(Scratch[static_cast<size_t>(R - FixedRows) * DataCols + static_cast<size_t>(C - FixedCols)]));
    Scratch.clear();
    // The same texts in another order: the widths stay, the colours follow their rows.

    // The selected row follows its content; with twins, the lowest one wins.
    int Found = -1;
    for (int R = FixedRows; R < Rows; ++R) {
        bool Same = true;
        for (int C = FixedCols; C < Cols && Same; ++C)
            Same = fGrid->Cells(C, R) == Selected[static_cast<size_t>(C - FixedCols)];
        if (Same)
            Found = R;
    }
    if (Found >= 0)
        SetRow(Found);
    SetTopRow(std::min(std::max(GetRow() - Offset, FixedRows), GetRowCount() - fGrid->VisibleRowCount()));

    fNotifyCellChanges = true;
    fColorsActive = true;
    fArraysActive = true;
    fRememberText = true;
    fSelectActive = true;
    ColorsChanged();
    fGrid->Repaint();
}

void TMyStringGrid::TrierColonne(int Col) { TrierColonne(Col, CompareCellValues); }

void TMyStringGrid::TrierColonne(const std::string& ColName) { TrierColonne(GetColIndex(ColName), CompareCellValues); }

std::string TMyStringGrid::GetSortColName() const
{
    if (!fSorted || fLastSortCol < 0 || static_cast<size_t>(fLastSortCol) >= fColNames.size())
        return {};
    return fColNames[static_cast<size_t>(fLastSortCol)];
}

bool TMyStringGrid::SetSort(const std::string& ColName, bool Ascending)
{
    const int Col = FindColIndex(ColName);
    if (Col < GetFixedCols())
        return false;
    SortAscending = Ascending;
    TrierColonne(Col);
    return true;
}
