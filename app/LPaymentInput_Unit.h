#pragma once
// What the payment and invoice panels accept from the user, checked before anything is sent:
// amounts typed the way statements write them ("1 000,00") and invoice numbers typed with
// or without their "FA". Pure text functions (UTF-8 bytes), no Qt.
#include <cstdint>
#include <optional>
#include <string>

enum class TAmountCheck {
    Ok,
    Empty,
    Letters,
    Malformed
};

struct TAmountInput {
    TAmountCheck Check = TAmountCheck::Empty;
    // The amount as the server reads it: no thousands separators, the decimal mark as typed.
    std::string Plain;
};

// Reads an amount typed by the user. Blanks (space, no-break space, narrow no-break space)
// are thousands separators only between groups of three digits; anything else with them is
// malformed.
TAmountInput ReadTypedAmount(const std::string& Typed);

// Cents of a plain amount ("-12,5", "20000.00"); nullopt when it is not one.
std::optional<int64_t> AmountCents(const std::string& Plain);

// "-10 050,00": thousands separated by no-break spaces, a decimal comma, two decimals.
std::string FormatCents(int64_t Cents);

// The invoice number typed in the invoice box: the digits alone, or with their "FA" in front
// (capitals or not, surrounding blanks ignored), give "FA" + the digits.
std::string InvoiceNumberOfTyped(const std::string& Typed);
