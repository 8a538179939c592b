#include "server/LStatementTable_Unit.h"

#include <algorithm>
#include <cstdint>

namespace Statements {

namespace {

// Advance widths of Arial (and Liberation Sans), printable ASCII 32..126, in 1/1000 em.
constexpr short kRegular[95] = {278,  278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278,
                                556,  556, 556, 556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556,
                                1015, 667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833, 722, 778,
                                667,  778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 278, 278, 278, 469, 556,
                                333,  556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556,
                                556,  556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584};
constexpr short kBold[95] = {278, 333, 474, 556, 556, 889, 722, 238, 333, 333, 389, 584, 278, 333, 278, 278,
                             556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 333, 333, 584, 584, 584, 611,
                             975, 722, 722, 722, 722, 667, 611, 778, 722, 278, 556, 722, 611, 833, 722, 778,
                             667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 333, 278, 333, 584, 556,
                             333, 556, 611, 556, 611, 556, 333, 611, 611, 278, 278, 556, 278, 889, 611, 611,
                             611, 611, 389, 556, 333, 611, 556, 778, 556, 556, 500, 389, 280, 389, 584};

// Padding of a cell: \trgaph108 on both sides, and the borders.
constexpr int kCellPadding = 2 * 108 + 40;
// Reserve against rounding and a substitute font a little wider than the metrics.
constexpr int kReservePerMille = 40;
// A flexible column never narrows below this, whatever the page leaves.
constexpr int kMinFlexible = 1000;

std::uint32_t NextCodePoint(const std::string& S, std::size_t& Pos)
{
    const unsigned char Lead = static_cast<unsigned char>(S[Pos++]);
    int Extra = Lead >= 0xF0 ? 3 : Lead >= 0xE0 ? 2 : Lead >= 0xC0 ? 1 : 0;
    std::uint32_t Code = Extra == 3 ? Lead & 0x07u : Extra == 2 ? Lead & 0x0Fu : Extra == 1 ? Lead & 0x1Fu : Lead;
    while (Extra-- > 0 && Pos < S.size())
        Code = (Code << 6) | (static_cast<unsigned char>(S[Pos++]) & 0x3Fu);
    return Code;
}

int ArialAdvance(std::uint32_t Code, bool Bold)
{
    if (Code >= 32 && Code <= 126)
        return (Bold ? kBold : kRegular)[Code - 32];
    if (Code == 0xA0)
        return 278; // no-break space, the amounts' thousands separator
    if (Code >= 0xC0 && Code <= 0xDE)
        return 778; // accented capitals: as wide as the widest plain ones
    if (Code >= 0xDF && Code <= 0xFF)
        return Bold ? 611 : 556;
    return 1000; // anything else: a full em, never too narrow
}

// A reader without Arial or a metric-compatible font sets the text in its default sans
// serif, DejaVu Sans on most Linux machines, whose digits are a quarter wider and some
// letters (t, r, i, l) up to 30 % wider: the width reserved covers both.
int Advance(std::uint32_t Code, bool Bold)
{
    const bool Numeric = (Code >= '0' && Code <= '9') || Code == ' ' || Code == ',' || Code == '.' || Code == 0xA0;
    return ArialAdvance(Code, Bold) * (Numeric ? 1260 : 1300) / 1000;
}

} // namespace

int TextWidthTwips(const std::string& Utf8, int HalfPoints, bool Bold)
{
    std::int64_t PerMille = 0;
    std::size_t Pos = 0;
    while (Pos < Utf8.size())
        PerMille += Advance(NextCodePoint(Utf8, Pos), Bold);
    // 1 em = the font size; HalfPoints / 2 points of 20 twips each.
    const std::int64_t Twips = PerMille * HalfPoints * 10 / 1000;
    return static_cast<int>(Twips + Twips * kReservePerMille / 1000 + 1);
}

TStatementTable::TStatementTable(std::vector<bool> Flexible, int HalfPoints)
    : fFlexible(std::move(Flexible)), fHalfPoints(HalfPoints)
{
}

void TStatementTable::Add(std::vector<TStatementRtf::TCell> Cells) { fRows.push_back(std::move(Cells)); }

std::vector<int> TStatementTable::Widths() const
{
    const std::size_t Count = fFlexible.size();
    std::vector<int> Widths(Count, 0);
    for (const auto& Row : fRows)
        for (std::size_t C = 0; C < Count && C < Row.size(); ++C)
            Widths[C] = std::max(Widths[C], TextWidthTwips(Row[C].Text, fHalfPoints, Row[C].Bold));
    int Fixed = 0;
    int FlexibleCount = 0;
    for (std::size_t C = 0; C < Count; ++C) {
        Widths[C] += kCellPadding;
        if (fFlexible[C])
            ++FlexibleCount;
        else
            Fixed += Widths[C];
    }
    if (FlexibleCount == 0)
        return Widths;
    // The flexible columns share what the others leave, in proportion to their own needs,
    // so that a long name wraps rather than an amount.
    int Needed = 0;
    for (std::size_t C = 0; C < Count; ++C)
        if (fFlexible[C])
            Needed += Widths[C];
    const int Left = std::max(kPageTextWidth - Fixed, kMinFlexible * FlexibleCount);
    int Given = 0;
    int LastFlexible = 0;
    for (std::size_t C = 0; C < Count; ++C) {
        if (!fFlexible[C])
            continue;
        const std::int64_t Share = static_cast<std::int64_t>(Left) * Widths[C] / std::max(Needed, 1);
        Widths[C] = std::max(kMinFlexible, static_cast<int>(Share));
        Given += Widths[C];
        LastFlexible = static_cast<int>(C);
    }
    // Rounding leftovers go to the last flexible column, so that the table spans the page.
    if (Given < Left)
        Widths[static_cast<std::size_t>(LastFlexible)] += Left - Given;
    return Widths;
}

void TStatementTable::WriteTo(TStatementRtf& Writer) const
{
    const std::vector<int> W = Widths();
    for (const auto& Row : fRows)
        Writer.Row(W, Row, fHalfPoints);
}

} // namespace Statements
