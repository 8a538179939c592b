#pragma once
// The values that travel in payloads, written once for the client, the server and the test
// peer: field splitting, amounts as whole cents and their canonical text, dates jj/mm/aaaa.
// Amounts are signed 64-bit counts of cents.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Wire {

// Fields of a ';'-separated payload; an empty text is one empty field.
std::vector<std::string_view> SplitFields(std::string_view Text, char Sep = ';');
// Field N (1-based), empty when there are fewer.
std::string_view FieldOf(std::string_view Text, size_t N, char Sep = ';');
// The text after the N-th separator (N >= 1), or nothing when there are fewer separators.
std::optional<std::string_view> AfterNthSeparator(std::string_view Text, int N, char Sep = ';');

// The most digits the whole part of an amount may have (the server's bound).
constexpr size_t kAmountWholeDigits = 13;

// An exact amount: optional '-', digits (no grouping), then optionally a point or a comma
// and one or two decimals. Nothing for any other shape, a third decimal or more than
// kAmountWholeDigits digits: nothing is rounded, so the cents are the ones typed.
std::optional<std::int64_t> CentsOfExact(std::string_view Text);
// "1234,50", "-0,05": a comma and exactly two decimals, no grouping. What the server stores
// and shows, and so what the client sends and compares.
std::string CentsText(std::int64_t Cents);

// A calendar date as three numbers, checked against the calendar.
struct TDate {
    int Day = 0;
    int Month = 0;
    int Year = 0;
    bool operator==(const TDate&) const = default;
};
// "dd/mm/yyyy" with two-digit day and month, four-digit year from 1000, a real date.
std::optional<TDate> ParseDate(std::string_view Text);
std::string DateText(const TDate& Date);

} // namespace Wire
