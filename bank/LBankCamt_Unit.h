#pragma once
// ISO 20022 camt.053 account statements (XML), whatever the version: the elements are found
// by their names, not by their namespace.
#include <string_view>

#include "bank/LBankStatement_Unit.h"

namespace Bank {

// Whether Bytes look like an XML statement (a document element, or the camt.053 name).
bool IsCamt053(std::string_view Bytes);
TReadResult ReadCamt053(std::string_view Bytes);

} // namespace Bank
