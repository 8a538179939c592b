// Feeds arbitrary bytes to the MT940 statement reader, and the remittance texts it finds to
// the search for invoice numbers.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bank/LBankMatch_Unit.h"
#include "bank/LBankMt940_Unit.h"
#include "fuzz/bank/BankFuzzChecks.h"
#include "text/LString_Manager_unit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const std::string_view Bytes(reinterpret_cast<const char*>(Data), Size);
    const Bank::TReadResult Read = Bank::ReadMt940(Bytes);
    BankFuzz::CheckResult(Read);
    for (const Bank::TBankLine& Line : Read.fLines)
        for (const std::string& Number : Bank::InvoiceNumbersIn(Line.fReference))
            BankFuzz::Check(StringManager.IsInvoiceNumber(Number));
    return 0;
}
