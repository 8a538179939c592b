#pragma once
// What the payment and invoice panels accept from the user, checked before anything is sent:
// amounts typed the way statements write them ("1 000,00") and invoice numbers typed with
// or without their "FA". Pure text functions (UTF-8 bytes), no Qt.
#include <cstdint>
#include <optional>
#include <string>

#include "text/LDisplayText_unit.h"

enum class TAmountCheck {
    Ok,
    Empty,
    Letters,
    Malformed,
    // More than two decimals: a cent is the smallest amount, and nothing is rounded.
    TooManyDecimals,
    // More whole digits than the server keeps.
    TooLarge
};

struct TAmountInput {
    TAmountCheck Check = TAmountCheck::Empty;
    // The amount in cents when Check is Ok: what is sent (as its canonical text) and compared.
    int64_t Cents = 0;
    // Exactly three digits after a single mark ("12.500", "12,500"): in France the mark may
    // have been meant as a thousands separator; these are the cents of that reading, which
    // the user is asked about (Check is TooManyDecimals then).
    std::optional<int64_t> ThousandsCents;
};

// Reads an amount typed by the user. Blanks (space, no-break space, narrow no-break space)
// are thousands separators only between groups of three digits; anything else with them is
// malformed.
TAmountInput ReadTypedAmount(const std::string& Typed);

// Cents of an amount as the grids and statements show it ("-12,5", "20 000,00"); nullopt
// when it is not one, exactly.
std::optional<int64_t> AmountCents(const std::string& Shown);


// The invoice number typed in the invoice box: the digits alone, or with their "FA" in front
// (capitals or not, surrounding blanks ignored), give "FA" + the digits.
std::string InvoiceNumberOfTyped(const std::string& Typed);
