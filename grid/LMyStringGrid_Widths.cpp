// TMyStringGrid: column widths. Columns fit their contents and share the grid's free width,
// except those the user sized, which keep their width through every reload and resize.
#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>

#include <QFont>
#include <QFontMetricsF>

#include "grid/LMyStringGrid_Unit.h"

namespace {

// Pixels added to a fitted data column's widest text (LastColTakesRest): narrow grids
// must still show every column.
constexpr int kFitPadding = 8;

// The next code point of Text from Pos, which moves past it; -1 for a malformed sequence.
int32_t NextCodePoint(const std::string& Text, size_t& Pos)
{
    const auto Byte = [&Text](size_t I) { return static_cast<unsigned char>(Text[I]); };
    const unsigned char Lead = Byte(Pos);
    size_t Length = 1;
    int32_t Code = Lead;
    if (Lead >= 0xF0 && Lead < 0xF8) {
        Length = 4;
        Code = Lead & 0x07;
    } else if (Lead >= 0xE0) {
        Length = 3;
        Code = Lead & 0x0F;
    } else if (Lead >= 0xC0) {
        Length = 2;
        Code = Lead & 0x1F;
    } else if (Lead >= 0x80) {
        ++Pos;
        return -1;
    }
    if (Lead >= 0xF8 || Pos + Length > Text.size()) {
        Pos = Text.size();
        return -1;
    }
    for (size_t I = 1; I < Length; ++I) {
        if ((Byte(Pos + I) & 0xC0) != 0x80) {
            Pos += I;
            return -1;
        }
        Code = (Code << 6) | (Byte(Pos + I) & 0x3F);
    }
    Pos += Length;
    return Code;
}

// Estimates the width of texts in one font from the advances of their characters and a
// correction for each pair of neighbours (kerning, ligatures), each asked of the font once.
// Shaping a whole text costs microseconds; the estimate, a few table reads per character.
class TWidthEstimator final {
public:
    explicit TWidthEstimator(const QFontMetricsF& Metrics) : fMetrics(Metrics)
    {
        fAscii.fill(kUnknown);
        fAsciiPairs.assign(128 * 128, static_cast<float>(kUnknown));
    }

    // In fractional pixels; negative when the text is not well-formed UTF-8 (it is then
    // measured whole).
    double Estimate(const std::string& Text)
    {
        double Width = 0;
        int32_t Previous = -1;
        for (size_t Pos = 0; Pos < Text.size();) {
            const auto Byte = static_cast<unsigned char>(Text[Pos]);
            // Most texts are ASCII: their characters and pairs are read straight from the
            // tables once known.
            if (Byte < 128 && Previous < 128) {
                const double Char = fAscii[Byte];
                const float Pair = Previous >= 0 ? fAsciiPairs[static_cast<size_t>(Previous) * 128 + Byte] : 0.0F;
                if (Char != kUnknown && Pair != static_cast<float>(kUnknown)) {
                    Width += Char;
                    if (Previous >= 0)
                        Width += Pair;
                    Previous = Byte;
                    ++Pos;
                    continue;
                }
            }
            const int32_t Code = NextCodePoint(Text, Pos);
            if (Code < 0)
                return -1;
            Width += Advance(Code);
            if (Previous >= 0)
                Width += PairCorrection(Previous, Code);
            Previous = Code;
        }
        return Width;
    }

    // No estimate of a text of N bytes exceeds N times this: an ASCII character is one byte
    // and at most the widest ASCII advance; any other is two bytes or more, and no wider than
    // the font's widest character (nor than twice its height, for a glyph another font lends);
    // each neighbour pair may widen the text by a fraction of a pixel.
    double PerByteBound()
    {
        if (fPerByte < 0) {
            double Widest = std::max(fMetrics.maxWidth(), 2 * fMetrics.height()) / 2;
            for (int32_t Code = 0; Code < 128; ++Code)
                Widest = std::max(Widest, Advance(Code));
            fPerByte = Widest + kPairAllowance;
        }
        return fPerByte;
    }

private:
    static constexpr double kUnknown = -1e9;
    static constexpr double kPairAllowance = 0.5;

    static QString Of(int32_t Code)
    {
        const auto Ucs4 = static_cast<char32_t>(Code);
        return QString::fromUcs4(&Ucs4, 1);
    }

    double Advance(int32_t Code)
    {
        if (Code < 128) {
            double& Width = fAscii[static_cast<size_t>(Code)];
            if (Width == kUnknown)
                Width = fMetrics.horizontalAdvance(Of(Code));
            return Width;
        }
        auto [It, New] = fOther.try_emplace(Code, 0.0);
        if (New)
            It->second = fMetrics.horizontalAdvance(Of(Code));
        return It->second;
    }

    double PairCorrection(int32_t A, int32_t B)
    {
        if (A < 128 && B < 128) {
            float& Correction = fAsciiPairs[static_cast<size_t>(A) * 128 + static_cast<size_t>(B)];
            if (Correction == static_cast<float>(kUnknown))
                Correction = static_cast<float>(MeasurePair(A, B));
            return Correction;
        }
        const uint64_t Key = static_cast<uint64_t>(static_cast<uint32_t>(A)) << 32 | static_cast<uint32_t>(B);
        auto [It, New] = fOtherPairs.try_emplace(Key, 0.0);
        if (New)
            It->second = MeasurePair(A, B);
        return It->second;
    }

    double MeasurePair(int32_t A, int32_t B)
    {
        return fMetrics.horizontalAdvance(Of(A) + Of(B)) - Advance(A) - Advance(B);
    }

    QFontMetricsF fMetrics;
    std::array<double, 128> fAscii{};
    std::vector<float> fAsciiPairs;
    std::unordered_map<int32_t, double> fOther;
    std::unordered_map<uint64_t, double> fOtherPairs;
    double fPerByte = -1;
};

// What the pair model may miss (contexts wider than two characters, rounding of the
// sums), in pixels: a text whose estimate is that close to the widest measure so far is
// measured too.
constexpr double kEstimateSlack = 0.75;

} // namespace

// The estimators by font, and the grid's fonts they were made for: another grid font makes
// every estimate and every measure stale.
struct TMyStringGrid::TWidthCache {
    std::map<std::string, std::unique_ptr<TWidthEstimator>> Estimators; // by QFont key
    TFont GridFont;
    QFont WidgetFont;
};

bool TMyStringGrid::IsUserColWidth(int Width)
{
    return Width >= TStringGrid::MinDraggedColWidth && Width <= kMaxUserColWidth;
}

const std::string& TMyStringGrid::MeasuredText(int Col, int Row, bool Formatted, std::string& Scratch) const
{
    if (IsRowNumber(Col, Row))
        return Scratch = std::to_string(Row);
    if (Formatted && Row >= GetFixedRows())
        return Scratch = fColDisplay[static_cast<size_t>(Col)].Format(fGrid->Cells(Col, Row));
    return fGrid->Cells(Col, Row);
}

int TMyStringGrid::ContentWidth(int Col)
{
    const size_t C = static_cast<size_t>(Col);
    if (C < fContentWidths.size() && fContentWidths[C] != kStaleWidth)
        return fContentWidths[C];
    const int Rows = GetRowCount();
    TCanvas& Canvas = GetCanvas();
    // A column shown through a format is measured as shown.
    const bool Formatted = C < fColDisplay.size() && fColDisplay[C].Format;
    const auto FontOf = [this, Col](int R) {
        // Measured in the font the cell is drawn in, not the one the last paint left.
        UseCellFont(Col, R, R < GetFixedRows() || Col < GetFixedCols() ? gdFixed : 0);
    };
    const auto EstimatorOf = [this, &Canvas]() -> TWidthEstimator& {
        std::unique_ptr<TWidthEstimator>& Estimator = fWidthCache->Estimators[Canvas.FontKey()];
        if (!Estimator)
            Estimator = std::make_unique<TWidthEstimator>(Canvas.FractionalMetrics());
        return *Estimator;
    };
    // Every text is estimated; only those that could be the widest are measured, widest
    // estimate first, until no estimate left can beat the widest measure.
    struct TCandidate {
        double Estimate;
        int Row;
    };
    // Estimates this far below the widest one cannot beat its measure.
    constexpr double kWindow = 2 * kEstimateSlack + 1;
    std::vector<TCandidate> Candidates;
    Candidates.reserve(static_cast<size_t>(std::max(0, Rows)));
    int Widest = -1;
    TCellFont LastFont;
    TWidthEstimator* Estimator = nullptr;
    double Top = -1;
    std::string Scratch;
    for (int R = 0; R < Rows; ++R) {
        const std::string& Text = MeasuredText(Col, R, Formatted, Scratch);
        if (Text.empty())
            continue;
        // Titles are few: measured whole.
        if (R < GetFixedRows() && !IsRowNumber(Col, R)) {
            FontOf(R);
            Widest = std::max(Widest, Canvas.TextWidth(Text));
            Estimator = nullptr;
            continue;
        }
        const TCellFont Font = GetCellFont(Col, R);
        if (!Estimator || !(Font == LastFont)) {
            FontOf(R);
            Estimator = &EstimatorOf();
            LastFont = Font;
        }
        // Too short to come near the widest estimate so far, whatever its characters: not even
        // estimated.
        if (static_cast<double>(Text.size()) * Estimator->PerByteBound() < Top - kWindow)
            continue;
        const double Estimate = Estimator->Estimate(Text);
        if (Estimate < 0) {
            FontOf(R);
            Widest = std::max(Widest, Canvas.TextWidth(Text));
            Estimator = nullptr;
            continue;
        }
        if (Estimate < Top - kWindow)
            continue;
        Top = std::max(Top, Estimate);
        Candidates.push_back({Estimate, R});
    }
    // Anything that could still beat the widest estimate's own measure.
    std::erase_if(Candidates, [Top](const TCandidate& Cand) { return Cand.Estimate < Top - kWindow; });
    std::sort(Candidates.begin(), Candidates.end(),
              [](const TCandidate& A, const TCandidate& B) { return A.Estimate > B.Estimate; });
    double LastMeasured = -1;
    TCellFont LastMeasuredFont;
    for (const TCandidate& Cand : Candidates) {
        if (std::lround(Cand.Estimate + kEstimateSlack) <= Widest)
            break;
        // Equal estimates in one font are the same characters in shaping terms (codes,
        // dates, amounts of one length): one measure stands for all.
        const TCellFont Font = GetCellFont(Col, Cand.Row);
        if (Cand.Estimate == LastMeasured && Font == LastMeasuredFont)
            continue;
        FontOf(Cand.Row);
        Widest = std::max(Widest, Canvas.TextWidth(MeasuredText(Col, Cand.Row, Formatted, Scratch)));
        LastMeasured = Cand.Estimate;
        LastMeasuredFont = Font;
    }
    if (C < fContentWidths.size())
        fContentWidths[C] = Widest;
    return Widest;
}

void TMyStringGrid::AdjustColWidths()
{
    const int Cols = GetColCount();
    const int Rows = GetRowCount();
    if (Cols <= 0)
        return;
    if (!fWidthCache)
        fWidthCache = std::make_shared<TWidthCache>();
    if (!(fWidthCache->GridFont == fGrid->Font()) || fWidthCache->WidgetFont != fGrid->font()) {
        fWidthCache->Estimators.clear();
        fWidthCache->GridFont = fGrid->Font();
        fWidthCache->WidgetFont = fGrid->font();
        std::fill(fContentWidths.begin(), fContentWidths.end(), kStaleWidth);
    }
    const int ScrollBar = fGrid->VisibleRowCount() + GetFixedRows() < Rows ? 1 : 0;
    std::vector<int> Widths(static_cast<size_t>(Cols));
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
        const int Content = ContentWidth(C);
        Widths[static_cast<size_t>(C)] = Content < 0 ? 25 : std::max(25, Content + (C < GetFixedCols() ? 0 : Padding));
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
