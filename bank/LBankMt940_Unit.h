#pragma once
// SWIFT MT940 customer statements: ":25:" gives the account, each ":61:" a booking (value
// date, credit or debit mark, amount with a decimal comma, bank reference after "//") and
// the ":86:" after it the information for the account owner: the payer's name and the
// remittance text, as "/NAME/.../REMI/..." tags, as "?20".."?33" subfields, or free text.
#include <string_view>

#include "bank/LBankStatement_Unit.h"

namespace Bank {

// Whether Bytes look like an MT940 statement (an account tag and a booking tag).
bool IsMt940(std::string_view Bytes);
TReadResult ReadMt940(std::string_view Bytes);

} // namespace Bank
