// TMyStringGrid: column widths. Columns fit their contents and share the grid's free width,
// except those the user sized, which keep their width through every reload and resize.
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "grid/LMyStringGrid_Unit.h"

namespace {

// Pixels added to a fitted data column's widest text (LastColTakesRest): narrow grids
// must still show every column.
constexpr int kFitPadding = 8;

} // namespace

bool TMyStringGrid::IsUserColWidth(int Width)
{
    return Width >= TStringGrid::MinDraggedColWidth && Width <= kMaxUserColWidth;
}

void TMyStringGrid::AdjustColWidths()
{
    const int Cols = GetColCount();
    const int Rows = GetRowCount();
    if (Cols <= 0)
        return;
    const int ScrollBar = fGrid->VisibleRowCount() + GetFixedRows() < Rows ? 1 : 0;
    TCanvas& Canvas = GetCanvas();
    std::vector<int> Widths(static_cast<size_t>(Cols));
    // Columns repeat many values (dates, statuses): each distinct text is measured once.
    std::unordered_map<std::string, int> Measured;
    // Fitted columns get room on both sides of their widest text, at least the margins the
    // drawing leaves.
    const int Padding = LastColTakesRest ? kFitPadding : 2 * kCellTextMargin;
    // A column is fitted unless the user sized it.
    const auto Fitted = [this](int C) { return GetUserColWidth(C) <= 0; };
    for (int C = 0; C < Cols; ++C) {
        if (!Fitted(C)) {
            Widths[static_cast<size_t>(C)] = GetUserColWidth(C);
            continue;
        }
        // A column shown through a format is measured as shown.
        const bool Formatted =
            static_cast<size_t>(C) < fColDisplay.size() && fColDisplay[static_cast<size_t>(C)].Format;
        int Width = 25;
        for (int R = 0; R < Rows; ++R) {
            const std::string& Text = fGrid->Cells(C, R);
            if (Text.empty())
                continue;
            const std::string Shown = Formatted && R >= GetFixedRows() ? GetDisplayText(C, R) : Text;
            auto [It, New] = Measured.try_emplace(Shown, 0);
            if (New) {
                // Measured in the font the cell is drawn in, not the one the last paint left.
                UseCellFont(C, R, R < GetFixedRows() || C < GetFixedCols() ? gdFixed : 0);
                It->second = Canvas.TextWidth(Shown);
            }
            Width = std::max(Width, It->second + (C < GetFixedCols() ? 0 : Padding));
        }
        Widths[static_cast<size_t>(C)] = Width;
    }
    auto TotalOf = [&Widths] {
        int Total = 0;
        for (int W : Widths)
            Total += W;
        return Total;
    };
    int Free = GetWidth() - TotalOf() - 15 * ScrollBar - 12 - Cols;
    // Only fitted columns share the free width, in proportion to their contents; what
    // rounding leaves goes to the last fitted one.
    int FittedTotal = 0;
    int Rest = -1;
    for (int C = 0; C < Cols; ++C)
        if (Fitted(C)) {
            FittedTotal += Widths[static_cast<size_t>(C)];
            Rest = C;
        }
    if (Free > 0 && !LastColTakesRest && FittedTotal > 0) {
        for (int C = 0; C < Cols; ++C)
            if (Fitted(C)) {
                int& W = Widths[static_cast<size_t>(C)];
                W += static_cast<int>(std::trunc(static_cast<double>(W) / FittedTotal * Free));
            }
        Free = GetWidth() - TotalOf() - 15 * ScrollBar - 12 - Cols;
    }
    // The last column takes the rest only while it is fitted: a width the user chose stays.
    if (LastColTakesRest)
        Rest = Fitted(Cols - 1) ? Cols - 1 : -1;
    if ((Free > 0 || LastColTakesRest) && Rest >= 0)
        Widths[static_cast<size_t>(Rest)] = std::max(25, Widths[static_cast<size_t>(Rest)] + Free);
    for (int C = 0; C < Cols; ++C)
        fGrid->SetColWidths(C, Widths[static_cast<size_t>(C)]);
}

// ---------------------------------------------------------------------------------------
// Widths the user chose

int TMyStringGrid::GetUserColWidth(int Col) const
{
    if (Col < 0 || static_cast<size_t>(Col) >= fUserColWidths.size())
        return 0;
    return fUserColWidths[static_cast<size_t>(Col)];
}

void TMyStringGrid::SetUserColWidth(int Col, int Width)
{
    if (Col < 0 || static_cast<size_t>(Col) >= fUserColWidths.size())
        return;
    if (Width != 0 && !IsUserColWidth(Width))
        return;
    fUserColWidths[static_cast<size_t>(Col)] = Width;
    AdjustColWidths();
}

std::map<std::string, int> TMyStringGrid::GetUserColWidths() const
{
    std::map<std::string, int> Widths;
    for (size_t C = 0; C < fUserColWidths.size() && C < fColNames.size(); ++C)
        if (fUserColWidths[C] > 0 && !fColNames[C].empty())
            Widths[fColNames[C]] = fUserColWidths[C];
    return Widths;
}

void TMyStringGrid::SetUserColWidths(const std::map<std::string, int>& Widths)
{
    for (const auto& [Name, Width] : Widths) {
        const int Col = Name.empty() ? -1 : FindColIndex(Name);
        if (Col >= 0 && static_cast<size_t>(Col) < fUserColWidths.size() && IsUserColWidth(Width))
            fUserColWidths[static_cast<size_t>(Col)] = Width;
    }
    AdjustColWidths();
}

void TMyStringGrid::GridColWidthChanged(QObject* Sender, int Col, int Width)
{
    if (Col >= 0 && static_cast<size_t>(Col) < fUserColWidths.size())
        fUserColWidths[static_cast<size_t>(Col)] = std::clamp(Width, TStringGrid::MinDraggedColWidth, kMaxUserColWidth);
    // The other columns take their share of what the drag freed or took.
    AdjustColWidths();
    if (fSavedOnColWidthChanged)
        fSavedOnColWidthChanged(Sender, Col, Width);
}

void TMyStringGrid::GridColWidthReset(QObject* Sender, int Col)
{
    if (Col >= 0 && static_cast<size_t>(Col) < fUserColWidths.size())
        fUserColWidths[static_cast<size_t>(Col)] = 0;
    AdjustColWidths();
    if (fSavedOnColWidthReset)
        fSavedOnColWidthReset(Sender, Col);
}
