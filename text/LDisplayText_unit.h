#pragma once
// Text as the user searches and reads it, without touching what the servers wrote:
// folding for searches that ignore case and accents, and grouping of amounts for display.
// Texts are UTF-8 bytes.
#include <cstdint>
#include <string>
#include <string_view>

// Capitals without accents: "Thérèse" and "THÉRÈSE" both give "THERESE", "œ" gives "OE".
// Letters of Latin-1 and Latin Extended-A lose their accents, combining accents are
// dropped; every other byte (digits, signs, other scripts, broken sequences) stays.
std::string FoldForSearch(std::string_view Text);

// "1975355,00" → "1 975 355,00": the integer part of a plain decimal number (optional
// '-', digits, optional '.' or ',' and digits) grouped by three with Separator (a
// no-break space by default, so that an amount never wraps). Any other text is returned
// unchanged: the display never invents a number.
std::string GroupThousands(std::string_view Amount, std::string_view Separator = "\xC2\xA0");

// "1975355" or "1 975 355,5" → "1 975 355,50": an amount as the program writes it for the
// user, grouped by three with no-break spaces and with two decimals after a comma. Reads a
// plain decimal number (optional '-', digits, optional '.' or ',' and digits) whose whole
// part may already be grouped by spaces, no-break or narrow no-break spaces; a third
// decimal rounds half up. Any other text is returned unchanged.
std::string FormatAmount(std::string_view Amount);
// A count of cents as FormatAmount shows it: "-10 050,00", thousands separated by no-break
// spaces, a decimal comma, two decimals.
std::string FormatCents(std::int64_t Cents);
