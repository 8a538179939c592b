#pragma once
// What every statement reader promises, whatever the bytes: either a message and no line,
// or lines that are all well formed, each with its own key.
#include <cstdlib>
#include <set>

#include "bank/LBankStatement_Unit.h"

namespace BankFuzz {

inline void Check(bool Condition)
{
    if (!Condition)
        std::abort();
}

inline void CheckResult(const Bank::TReadResult& Read)
{
    if (!Read.Ok()) {
        Check(Read.fLines.empty());
        return;
    }
    std::set<std::string> Keys;
    for (const Bank::TBankLine& Line : Read.fLines) {
        Check(Line.fAmountCents > 0);
        Check(Wire::ParseDate(Wire::DateText(Line.fBookingDate)).has_value());
        Check(Line.fKey.size() == 16 && Line.fKey.rfind("REL:", 0) == 0);
        Check(Bank::KeysInText("note " + Line.fKey + " fin") == std::vector<std::string>{Line.fKey});
        Check(Keys.insert(Line.fKey).second);
    }
}

} // namespace BankFuzz
