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

// Advance widths of DejaVu Sans, the sans serif most Linux readers put in Arial's place
// (LibreOffice and Qt on a machine without Arial), printable ASCII 32..126 and U+00C0..U+00FF,
// in 1/1000 em rounded up.
constexpr short kDejaVuRegular[95] = {318,  401, 460, 838, 637, 951, 780, 275, 391, 391, 500, 838, 318, 361, 318, 337,
                                      637,  637, 637, 637, 637, 637, 637, 637, 637, 637, 337, 337, 838, 838, 838, 531,
                                      1000, 685, 687, 699, 771, 632, 576, 775, 752, 295, 295, 656, 558, 863, 749, 788,
                                      604,  788, 695, 635, 611, 732, 685, 989, 686, 611, 686, 391, 337, 391, 838, 500,
                                      500,  613, 635, 550, 635, 616, 353, 635, 634, 278, 278, 580, 278, 975, 634, 612,
                                      635,  635, 412, 521, 393, 634, 592, 818, 592, 592, 525, 637, 337, 637, 838};
constexpr short kDejaVuBold[95] = {349,  457, 521, 838, 696, 1002, 873, 307,  458, 458, 523, 838, 380, 416,  380, 366,
                                   696,  696, 696, 696, 696, 696,  696, 696,  696, 696, 400, 400, 838, 838,  838, 581,
                                   1000, 774, 763, 734, 831, 684,  684, 821,  837, 373, 373, 775, 638, 996,  837, 851,
                                   733,  851, 771, 721, 683, 813,  774, 1104, 771, 725, 726, 458, 366, 458,  838, 500,
                                   500,  675, 716, 593, 716, 679,  436, 716,  712, 343, 343, 666, 343, 1042, 712, 688,
                                   716,  716, 494, 596, 479, 712,  652, 924,  646, 652, 583, 712, 366, 712,  838};
constexpr short kDejaVuRegularLatin[64] = {
    685, 685, 685, 685, 685, 685, 975, 699, 632, 632, 632, 632, 295, 295, 295, 295, 775, 749, 788, 788, 788, 788,
    788, 838, 788, 732, 732, 732, 732, 611, 605, 630, 613, 613, 613, 613, 613, 613, 982, 550, 616, 616, 616, 616,
    278, 278, 278, 278, 612, 634, 612, 612, 612, 612, 612, 838, 612, 634, 634, 634, 634, 592, 635, 592};
constexpr short kDejaVuBoldLatin[64] = {
    774, 774, 774, 774, 774, 774, 1085, 734, 684, 684, 684, 684, 373, 373, 373, 373, 838,  837, 851, 851, 851, 851,
    851, 838, 851, 813, 813, 813, 813,  725, 738, 720, 675, 675, 675, 675, 675, 675, 1048, 593, 679, 679, 679, 679,
    343, 343, 343, 343, 688, 712, 688,  688, 688, 688, 688, 838, 688, 712, 712, 712, 712,  652, 716, 652};

// Padding of a cell: the row's gap on both sides, and the borders.
constexpr int kCellPadding = 2 * TStatementRtf::kCellGap + 40;
// Reserve against rounding and kerning.
constexpr int kReservePerMille = 40;
// A flexible column never narrows below this, whatever the page leaves.
constexpr int kMinFlexible = 1000;
// Room a free-text column is given before its text wraps, in em: a usual company name (a
// kind of pharmacy and its name, "PHARMACIE DE L'HÔPITAL") on one line.
constexpr int kOrdinaryTextEm = 15;
// The smallest type (half-points) a table is set in to make that room.
constexpr int kMinHalfPoints = 14;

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

int DejaVuAdvance(std::uint32_t Code, bool Bold)
{
    if (Code >= 32 && Code <= 126)
        return (Bold ? kDejaVuBold : kDejaVuRegular)[Code - 32];
    if (Code == 0xA0)
        return Bold ? 349 : 318;
    if (Code >= 0xC0 && Code <= 0xFF)
        return (Bold ? kDejaVuBoldLatin : kDejaVuRegularLatin)[Code - 0xC0];
    return 1000;
}

// The wider of the two: whichever font the reader sets the statement in, the text fits. A
// flat widening of Arial would reserve a quarter more for every letter and digit, which the
// capitals of the names and the regular amounts never need.
int Advance(std::uint32_t Code, bool Bold) { return std::max(ArialAdvance(Code, Bold), DejaVuAdvance(Code, Bold)); }

} // namespace

namespace {

// Width of UTF-8 Text in 1/1000 em, and in WidestWord that of its widest word (what a
// column must hold for no word to break).
std::int64_t PerMilleOf(const std::string& Utf8, bool Bold, std::int64_t* WidestWord = nullptr)
{
    std::int64_t Total = 0;
    std::int64_t Word = 0;
    std::int64_t Widest = 0;
    std::size_t Pos = 0;
    while (Pos < Utf8.size()) {
        const std::uint32_t Code = NextCodePoint(Utf8, Pos);
        const int Width = Advance(Code, Bold);
        Total += Width;
        Word = Code == ' ' ? 0 : Word + Width;
        Widest = std::max(Widest, Word);
    }
    if (WidestWord)
        *WidestWord = Widest;
    return Total;
}

int TwipsOf(std::int64_t PerMille, int HalfPoints)
{
    // 1 em = the font size; HalfPoints / 2 points of 20 twips each.
    const std::int64_t Twips = PerMille * HalfPoints * 10 / 1000;
    return static_cast<int>(Twips + Twips * kReservePerMille / 1000 + 1);
}

} // namespace

int TextWidthTwips(const std::string& Utf8, int HalfPoints, bool Bold)
{
    return TwipsOf(PerMilleOf(Utf8, Bold), HalfPoints);
}

TStatementTable::TStatementTable(std::vector<bool> Flexible, int HalfPoints)
    : fFlexible(std::move(Flexible)), fHalfPoints(HalfPoints)
{
}

void TStatementTable::Add(std::vector<TStatementRtf::TCell> Cells) { fRows.push_back(std::move(Cells)); }

TStatementTable::TColumns TStatementTable::Measure() const
{
    // Widths scale with the type size: the texts are measured once, in em.
    const std::size_t Count = fFlexible.size();
    TColumns Columns{std::vector<std::int64_t>(Count, 0), std::vector<std::int64_t>(Count, 0)};
    for (const auto& Row : fRows)
        for (std::size_t C = 0; C < Count && C < Row.size(); ++C) {
            std::int64_t Word = 0;
            Columns.Longest[C] = std::max(Columns.Longest[C], PerMilleOf(Row[C].Text, Row[C].Bold, &Word));
            Columns.WidestWord[C] = std::max(Columns.WidestWord[C], Word);
        }
    return Columns;
}

TStatementTable::TLayout TStatementTable::LayoutAt(const TColumns& Columns, int HalfPoints) const
{
    const std::size_t Count = fFlexible.size();
    TLayout Layout{HalfPoints, std::vector<int>(Count, 0), std::vector<int>(Count, 0), 0, 0};
    const int Ordinary = kOrdinaryTextEm * HalfPoints * 10 + kCellPadding;
    for (std::size_t C = 0; C < Count; ++C) {
        Layout.Widths[C] = TwipsOf(Columns.Longest[C], HalfPoints) + kCellPadding;
        Layout.WidestWord[C] = TwipsOf(Columns.WidestWord[C], HalfPoints) + kCellPadding;
        if (fFlexible[C])
            Layout.Wanted += std::max(kMinFlexible, std::min(Layout.Widths[C], Ordinary));
        else
            Layout.Fixed += Layout.Widths[C];
    }
    return Layout;
}

TStatementTable::TLayout TStatementTable::Layout() const
{
    // The type shrinks, a half-point at a time, only while the fixed columns leave the free
    // text less than a usual name: the amounts keep their room whatever the size.
    const TColumns Columns = Measure();
    int Size = fHalfPoints;
    TLayout Result = LayoutAt(Columns, Size);
    while (Size > kMinHalfPoints && Result.Fixed + Result.Wanted > kPageTextWidth)
        Result = LayoutAt(Columns, --Size);

    const std::size_t Count = fFlexible.size();
    std::vector<int>& Widths = Result.Widths;
    int Needed = 0;
    int FlexibleCount = 0;
    for (std::size_t C = 0; C < Count; ++C)
        if (fFlexible[C]) {
            Needed += Widths[C];
            ++FlexibleCount;
        }
    if (FlexibleCount == 0)
        return Result;
    // The flexible columns share what the others leave, in proportion to their own needs,
    // so that a long name wraps rather than an amount; never so narrow that a word breaks.
    const int Left = std::max(kPageTextWidth - Result.Fixed, kMinFlexible * FlexibleCount);
    int Given = 0;
    int LastFlexible = 0;
    for (std::size_t C = 0; C < Count; ++C) {
        if (!fFlexible[C])
            continue;
        const std::int64_t Share = static_cast<std::int64_t>(Left) * Widths[C] / std::max(Needed, 1);
        Widths[C] = std::max({kMinFlexible, Result.WidestWord[C], static_cast<int>(Share)});
        Given += Widths[C];
        LastFlexible = static_cast<int>(C);
    }
    // Rounding leftovers go to the last flexible column, so that the table spans the page.
    if (Given < Left)
        Widths[static_cast<std::size_t>(LastFlexible)] += Left - Given;
    return Result;
}

int TStatementTable::HalfPoints() const { return Layout().HalfPoints; }

std::vector<int> TStatementTable::Widths() const { return Layout().Widths; }

void TStatementTable::WriteTo(TStatementRtf& Writer) const
{
    const TLayout L = Layout();
    for (const auto& Row : fRows)
        Writer.Row(L.Widths, Row, L.HalfPoints);
}

} // namespace Statements
