#pragma once
// Export of a string grid to CSV as a spreadsheet with French settings opens it as it
// stands: UTF-8 with a byte-order mark, ";" between fields, CR LF between rows, a decimal
// comma, and quotes around a field that holds ";", a quote or a line break (quotes inside
// doubled). The title rows are exported, the fixed columns (row markers) are not.
#include <functional>
#include <string>

class TStringGrid;

// The whole grid as CSV text (UTF-8 bytes, byte-order mark first).
std::string GridToCsv(const TStringGrid& Grid);
// One cell as a CSV field: "12.50" becomes "12,50"; quoted when it must be.
std::string CsvField(const std::string& Cell);
// Writes GridToCsv to FileName, replacing it; false when the file cannot be written.
bool ExportGridToCsv(const TStringGrid& Grid, const std::string& FileName);

// Gives Grid the context menu "Exporter en CSV…", which asks for a file and writes it.
// Every TStringGrid installs it when created.
void InstallCsvExport(TStringGrid* Grid);

// Told of each export made from the menu (the file, and whether it was written): the
// program shows it to the user and traces failures. Empty: no one is told.
using TCsvExportReporter = std::function<void(const std::string& FileName, bool Written)>;
void SetCsvExportReporter(TCsvExportReporter Reporter);
