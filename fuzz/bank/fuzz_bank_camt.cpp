// Feeds arbitrary bytes to the camt.053 statement reader.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bank/LBankCamt_Unit.h"
#include "fuzz/bank/BankFuzzChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    BankFuzz::CheckResult(Bank::ReadCamt053(std::string_view(reinterpret_cast<const char*>(Data), Size)));
    return 0;
}
