#pragma once
// A statement table whose columns are sized from their longest cell, so that an amount, a
// date or a code never wraps. Rows are collected first and written once the widths are
// known. Widths are in twips; text is measured with the advance widths of the statements'
// font (Arial) or of the sans serif that a reader without Arial puts instead (DejaVu Sans),
// whichever is wider. When the page is too narrow for the fixed columns and a usual name
// beside them, the table is set in smaller type (down to 7 pt) rather than break a name.
#include <cstdint>
#include <string>
#include <vector>

#include "server/LStatementRtf_Unit.h"

namespace Statements {

// Width of UTF-8 Text at HalfPoints in Arial or its usual substitute, in twips: never less
// than what either needs.
int TextWidthTwips(const std::string& Utf8, int HalfPoints, bool Bold);

// The width between the margins of an A4 page with the statements' 1134-twip margins.
constexpr int kPageTextWidth = 11909 - 2 * 1134;

class TStatementTable final {
public:
    // Flexible[i]: column i holds free text (names, labels) that may wrap; it takes what the
    // page has left, and gives up room first when the page is too narrow.
    explicit TStatementTable(std::vector<bool> Flexible, int HalfPoints = 18);

    void Add(std::vector<TStatementRtf::TCell> Cells);
    // The type size the rows are set in: the size asked for, or smaller when the fixed
    // columns would leave a flexible one too little room for a usual name.
    int HalfPoints() const;
    // Each column's width at HalfPoints(): the longest cell plus the cell padding; flexible
    // columns share what remains of kPageTextWidth, each at least as wide as its widest word.
    std::vector<int> Widths() const;
    void WriteTo(TStatementRtf& Writer) const;

private:
    // Each column's longest cell and widest word, in 1/1000 em.
    struct TColumns {
        std::vector<std::int64_t> Longest;
        std::vector<std::int64_t> WidestWord;
    };
    // Twips at one type size, cell padding included.
    struct TLayout {
        int HalfPoints;
        std::vector<int> Widths;     // each column's longest cell; flexible ones: their share
        std::vector<int> WidestWord; // each column's widest word
        int Fixed;                   // the fixed columns together
        int Wanted;                  // the flexible ones, each with room for a usual name
    };
    TColumns Measure() const;
    TLayout LayoutAt(const TColumns& Columns, int HalfPoints) const;
    TLayout Layout() const;

    std::vector<bool> fFlexible;
    int fHalfPoints;
    std::vector<std::vector<TStatementRtf::TCell>> fRows;
};

} // namespace Statements
