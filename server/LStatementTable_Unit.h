#pragma once
// A statement table whose columns are sized from their longest cell, so that an amount, a
// date or a code never wraps. Rows are collected first and written once the widths are
// known. Widths are in twips; text is measured with the advance widths of the statements'
// font (Arial), widened to cover the sans serif that a reader without Arial puts instead.
#include <string>
#include <vector>

#include "server/LStatementRtf_Unit.h"

namespace Statements {

// Width of UTF-8 Text at HalfPoints in Arial or its usual substitutes, in twips: never less
// than what they need.
int TextWidthTwips(const std::string& Utf8, int HalfPoints, bool Bold);

// The width between the margins of an A4 page with the statements' 1134-twip margins.
constexpr int kPageTextWidth = 11909 - 2 * 1134;

class TStatementTable final {
public:
    // Flexible[i]: column i holds free text (names, labels) that may wrap; it takes what the
    // page has left, and gives up room first when the page is too narrow.
    explicit TStatementTable(std::vector<bool> Flexible, int HalfPoints = 18);

    void Add(std::vector<TStatementRtf::TCell> Cells);
    // Each column's width: the longest cell plus the cell padding; flexible columns share
    // what remains of kPageTextWidth.
    std::vector<int> Widths() const;
    void WriteTo(TStatementRtf& Writer) const;

private:
    std::vector<bool> fFlexible;
    int fHalfPoints;
    std::vector<std::vector<TStatementRtf::TCell>> fRows;
};

} // namespace Statements
