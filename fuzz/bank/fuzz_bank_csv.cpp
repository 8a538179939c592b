// Feeds arbitrary bytes to the CSV statement reader, with the options guessed from them and
// with both encodings.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bank/LBankCsv_Unit.h"
#include "fuzz/bank/BankFuzzChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const std::string_view Bytes(reinterpret_cast<const char*>(Data), Size);
    Bank::TCsvOptions Options = Bank::GuessCsvOptions(Bytes);
    BankFuzz::CheckResult(Bank::ReadCsv(Bytes, Options));
    // The user may pick the other encoding, or no header, in the preview.
    Options.fEncoding =
        Options.fEncoding == Bank::TCsvEncoding::Utf8 ? Bank::TCsvEncoding::Windows1252 : Bank::TCsvEncoding::Utf8;
    Options.fSkipLines = 0;
    BankFuzz::CheckResult(Bank::ReadCsv(Bytes, Options));
    return 0;
}
