#pragma once
// Field splitting, validation and formatting of the values that travel in the server's
// payloads. Amounts are kept as signed 64-bit counts of cents; dates travel as jj/mm/aaaa.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QDate>

#include "wire/lRecords_Unit.h"

namespace ServerFormat {

// Fields of a ';'-separated payload; an empty text is one empty field.
std::vector<std::string_view> SplitFields(std::string_view Text, char Sep = ';');
// The text after the N-th separator (N >= 1), or nothing when there are fewer separators.
std::optional<std::string_view> AfterNthSeparator(std::string_view Text, int N, char Sep = ';');

// Exactly four digits.
bool IsClientCode(std::string_view S);
// "FA" then five digits, the first not 0.
bool IsInvoiceNumber(std::string_view S);

// A decimal number as the client writes it (optional '-', no leading zeros, point or comma
// as decimal mark), rounded half away from zero to cents. Nothing when the shape is wrong or
// the integer part has more than 13 digits.
std::optional<std::int64_t> ParseAmount(std::string_view S);
// "1234,50", "-0,05": a comma and exactly two decimals, no grouping (what the grids read).
std::string FormatAmount(std::int64_t Cents);
// "1 234,50" with no-break spaces (UTF-8) between thousands, for statements.
std::string FormatAmountGrouped(std::int64_t Cents);

// jj/mm/aaaa with two-digit day and month and a real calendar date.
std::optional<QDate> ParseDate(std::string_view S);
std::string FormatDate(const QDate& Date);

// A table field, an invoice's status and its word are the wire's.
using Wire::StatusOf;
using Wire::StatusWord;
using Wire::TableField;
using Wire::TInvoiceStatus;

} // namespace ServerFormat
