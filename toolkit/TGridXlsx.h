#pragma once
// Export of a string grid to a spreadsheet workbook (.xlsx) with typed cells, so that no
// spreadsheet guesses: codes and invoice numbers stay text ("0042" is not 42), amounts are
// numbers shown with two decimals and a thousands separator (they add up), dates are dates
// (jj/mm/aaaa). The title row is bold and stays in view when scrolling; each column is as
// wide as its longest value. The title rows are exported, the fixed columns (row markers)
// are not. Written with libxlsxwriter.
#include <map>
#include <string>

class TStringGrid;

// What a column holds, named by its title.
enum class TXlsxKind {
    Text,
    Amount,
    Date
};
// Kinds by column title; a column not named holds text.
using TXlsxKinds = std::map<std::string, TXlsxKind>;

// Writes Grid to FileName, replacing it. A cell of an amount or date column that does not
// read as one ("12.50", "-3", "1 234,50"; "15/03/2024") is written as text, as it stands.
// False when the file cannot be written.
bool ExportGridToXlsx(const TStringGrid& Grid, const TXlsxKinds& Kinds, const std::string& FileName);

// An amount cell as a number: "1234.50", "-12,5", "1 234,50" (spaces and no-break spaces
// between digit groups); false for anything else, an empty text included.
bool ReadXlsxAmount(const std::string& Cell, double& Value);

// The name proposed for an export: "x.csv" becomes "x.xlsx"; another name gets ".xlsx".
std::string XlsxExportName(const std::string& CsvName);
