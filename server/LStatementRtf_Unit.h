#pragma once
// A small RTF writer for the statements: paragraphs and bordered tables, text given as UTF-8.
// The document begins with RtfEncoding::kDocumentHeader, and text goes through the same
// encoder as the client's writer. Sizes are in twips (1/20 point) and font sizes in
// half-points.
#include <string>
#include <vector>

class TStatementRtf final {
public:
    enum class TAlign {
        Left,
        Center,
        Right
    };

    // Indexes into the colour table (0 is the automatic colour).
    enum TColor : int {
        clAuto = 0,
        clBlack = 1,
        clTitle = 2,
        clHeader = 3,
        clTotal = 4,
        clAlert = 5
    };

    struct TCell {
        std::string Text;
        bool Bold = false;
        TAlign Align = TAlign::Left;
        int Background = clAuto;
    };

    TStatementRtf();

    // Space between a cell's text and its borders, on each side (\trgaph), in twips.
    static constexpr int kCellGap = 72;

    void Paragraph(const std::string& Text, bool Bold = false, int HalfPoints = 20, int Color = clAuto,
                   TAlign Align = TAlign::Left);
    void EmptyParagraph();
    // One table row; Widths[i] is the width of cell i. Missing cells are written empty.
    void Row(const std::vector<int>& Widths, const std::vector<TCell>& Cells, int HalfPoints = 18);
    // Ends a table: the next paragraph is outside it.
    void EndTable();

    // Closes the document and returns it; the writer is then empty.
    std::string Finish();

private:
    std::string fOut;
    bool fInTable = false;
};
