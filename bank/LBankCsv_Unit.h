#pragma once
// Bank statements in CSV as the banks of the zone export them: the separator, decimal mark,
// date format, encoding and the column of each field vary by bank and are chosen by the
// user in a preview, helped by a guess from the first lines.
#include <string>
#include <string_view>

#include "bank/LBankStatement_Unit.h"

namespace Bank {

enum class TCsvEncoding {
    Utf8,
    Windows1252
};

struct TCsvOptions {
    char fSeparator = ';';
    char fDecimalMark = ',';
    std::string fDateFormat = "jj/mm/aaaa"; // see ParseBankDate
    TCsvEncoding fEncoding = TCsvEncoding::Utf8;
    int fSkipLines = 1;   // header lines
    int fFooterLines = 0; // closing lines after the bookings (balances, totals)
    // Columns from 1; 0 means the file has no such column.
    int fAccountColumn = 0;
    int fDateColumn = 0;
    int fAmountColumn = 0; // a signed amount: negative is a debit
    int fCreditColumn = 0; // or two columns, one of them filled on each line
    int fDebitColumn = 0;
    int fPayerColumn = 0;
    int fReferenceColumn = 0;
    int fBankReferenceColumn = 0;
    std::string fAccount; // the account of every line when there is no account column
};

// The fields of one CSV record (quotes with doubled quotes inside, separators and line
// breaks allowed within quotes). Exposed for the preview.
std::vector<std::vector<std::string>> SplitCsv(std::string_view Text, char Separator,
                                               std::vector<int>* StartLines = nullptr);

TReadResult ReadCsv(std::string_view Bytes, const TCsvOptions& Options);

// Options guessed from the first lines: the encoding, the separator that splits them into
// the same number of fields, the header lines, the date column and format, the amount
// columns and decimal mark, and the text columns by their header words when there are any.
TCsvOptions GuessCsvOptions(std::string_view Bytes);

} // namespace Bank
