#pragma once
// The statement readers, asked in turn whether a file is theirs by its content (never by
// its name): the formats with a mark of their own first, CSV last, since any text may be
// CSV. Another format is one reader file and one row of this table.
#include <span>
#include <string_view>

#include "bank/LBankCsv_Unit.h"
#include "bank/LBankStatement_Unit.h"

namespace Bank {

struct TReader {
    std::string_view Name;
    // Whether Bytes are of this reader's format.
    bool (*Recognises)(std::string_view Bytes);
    // Reads Bytes; only a reader that TakesCsvOptions reads them with Options.
    TReadResult (*Read)(std::string_view Bytes, const TCsvOptions& Options);
    // The file is read with the options the user sets in the CSV preview.
    bool TakesCsvOptions = false;
};

// The readers in the order they are asked.
std::span<const TReader> Readers();
// The first reader that recognises Bytes (CSV when no other does).
const TReader& ReaderFor(std::string_view Bytes);

} // namespace Bank
