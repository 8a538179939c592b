#pragma once
// Export of a string grid to CSV as a spreadsheet with French settings opens it as it
// stands: UTF-8 with a byte-order mark, ";" between fields, CR LF between rows, a decimal
// comma, and quotes around a field that holds ";", a quote or a line break (quotes inside
// doubled). A text that a spreadsheet would run as a formula (one beginning with "=", "+",
// "-", "@", a tab or a carriage return, and not a number) gets a leading apostrophe, so that
// it opens as text. The title rows are exported, the fixed columns (row markers) are not.
#include <functional>
#include <string>

#include "toolkit/TGridXlsx.h"

class TStringGrid;

// The whole grid as CSV text (UTF-8 bytes, byte-order mark first).
std::string GridToCsv(const TStringGrid& Grid);
// One cell as a CSV field: "12.50" becomes "12,50", "=1+1" becomes "'=1+1"; quoted when it
// must be.
std::string CsvField(const std::string& Cell);
// Writes GridToCsv to FileName, replacing it; false when the file cannot be written.
bool ExportGridToCsv(const TStringGrid& Grid, const std::string& FileName);

// "<What>_<yyyy-mm-dd>.csv" for today, characters that do not belong in a file name (path
// separators, controls, reserved punctuation) replaced by "_".
std::string CsvExportName(const std::string& What);

// The file name proposed when the menu is used (asked each time: it may follow the selection).
using TCsvSuggestedName = std::function<std::string()>;
// Told of each export made from the menu (the file, and whether it was written).
using TCsvExportReporter = std::function<void(const std::string& FileName, bool Written)>;

// The caption of the spreadsheet export, beside "Exporter en CSV…".
inline constexpr const char* kXlsxExportCaption = "Exporter vers le tableur (.xlsx)";

// Gives Grid the context menu "Exporter en CSV…" and "Exporter vers le tableur (.xlsx)",
// which ask for a file (SuggestedName proposed, with ".xlsx" for the workbook) and write it,
// then tell Reporter (which may be empty). Kinds types the workbook's columns. The grid owns
// the menu's connection: it ends with the grid.
void InstallCsvExport(TStringGrid* Grid, TCsvSuggestedName SuggestedName, TCsvExportReporter Reporter,
                      TXlsxKinds Kinds = {});
