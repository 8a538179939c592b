#pragma once
// A bank statement as the readers give it: one line per booking, credits and debits, with a
// key that names the booking for good (account, booking date, amount, the bank's own
// reference). The key is what a recorded payment carries in its note, so that importing the
// same statement again records nothing. Texts are UTF-8 bytes.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wire/lValues_Unit.h"

namespace Bank {

struct TBankLine {
    int fSourceLine = 0; // 1-based line of the file where the booking starts
    std::string fAccount;
    Wire::TDate fBookingDate;
    std::int64_t fAmountCents = 0; // always positive; the direction says which way
    bool fCredit = true;           // debits are read but never proposed
    std::string fPayerName;
    std::string fReference; // the remittance text
    std::string fBankReference;
    std::string fKey; // "REL:" + 12 hexadecimal digits, see AssignKeys
};

// Either lines or a French message naming the line and the field; never both: a file with
// one bad line gives no line at all.
struct TReadResult {
    std::vector<TBankLine> fLines;
    std::string fError;
    bool Ok() const { return fError.empty(); }
};

TReadResult Failure(int Line, const std::string& What);

// Gives every line its key. Two bookings with the same account, date, amount and bank
// reference in one file get different keys (the second and later ones count their rank),
// and the same file read again gives the same keys.
void AssignKeys(std::vector<TBankLine>& Lines);

// The keys "REL:xxxxxxxxxxxx" found in a text (a payment's note), in order.
std::vector<std::string> KeysInText(std::string_view Text);

// Byte helpers shared by the readers.
std::string Trim(std::string_view Text);
// Windows-1252 to UTF-8 (the five unassigned bytes become U+FFFD).
std::string Windows1252ToUtf8(std::string_view Bytes);
// The 1-based line of the first broken UTF-8 sequence, 0 when the text is valid.
int FirstBadUtf8Line(std::string_view Bytes);
// An amount in a bank's notation: optional sign, digits grouped by spaces (also no-break and
// narrow no-break), DecimalMark and at most two decimals. Nothing for any other shape.
std::optional<std::int64_t> ParseBankAmount(std::string_view Text, char DecimalMark);
// A date by a pattern of "jj", "mm", "aaaa", "aa" (20xx) and literal characters.
std::optional<Wire::TDate> ParseBankDate(std::string_view Text, std::string_view Format);
// « text » quoting for messages, cut to a readable length.
std::string Quoted(std::string_view Text);

} // namespace Bank
