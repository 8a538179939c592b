/*
 * Holds the table of statement readers and picks one by asking each, in table order, whether the
 * bytes are in its format.
 */
#include "bank/LBankReaders_Unit.h"

#include <array>

#include "bank/LBankCamt_Unit.h"
#include "bank/LBankMt940_Unit.h"

namespace Bank {

namespace {

// Adapters that drop the options, so that these readers fit the function type in TReader.
TReadResult Camt053(std::string_view Bytes, const TCsvOptions&) { return ReadCamt053(Bytes); }
TReadResult Mt940(std::string_view Bytes, const TCsvOptions&) { return ReadMt940(Bytes); }
bool AnyText(std::string_view) { return true; }

constexpr std::array<TReader, 3> kReaders = {{
    {"camt.053", &IsCamt053, &Camt053, false},
    {"MT940", &IsMt940, &Mt940, false},
    // Last: it takes whatever the others do not.
    {"CSV", &AnyText, &ReadCsv, true},
}};

} // namespace

std::span<const TReader> Readers() { return kReaders; }

const TReader& ReaderFor(std::string_view Bytes)
{
    for (const TReader& Reader : kReaders)
        if (Reader.Recognises(Bytes))
            return Reader;
    // Reached only if the last row stops accepting every text.
    return kReaders.back();
}

} // namespace Bank
