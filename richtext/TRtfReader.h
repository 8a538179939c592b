#pragma once
// Reads an RTF document into a QTextDocument: text in its code pages and Unicode, fonts,
// colours, character and paragraph formats, tab stops, page breaks and tables. Headers,
// footers, notes, pictures, styles and other destinations that hold no body text are
// skipped. Bad input never throws: what was wrong is listed in the result's warnings and
// as much of the text as could be read is kept.
#include <string>
#include <string_view>
#include <vector>

class QTextDocument;

struct TRtfReadOptions {
    // Deeper groups are skipped (their braces are still counted).
    int MaxDepth = 1000;
    // Longest input read; a longer one is refused.
    size_t MaxInputBytes = 64u << 20;
    // Table cells kept over the whole document; later rows are dropped.
    int MaxCells = 500000;
    // Characters kept over the whole document; later text is dropped.
    int MaxChars = 32 << 20;
};

struct TRtfReadResult {
    // False when the input does not begin with {\rtf: the document is then left empty.
    bool IsRtf = false;
    // Problems found, in English, one per kind of problem.
    std::vector<std::string> Warnings;
};

TRtfReadResult ReadRtf(std::string_view Rtf, QTextDocument* Doc, const TRtfReadOptions& Options = {});
