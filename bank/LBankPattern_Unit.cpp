// Wraps PCRE2 so that callers deal only in strings. The constructor compiles the pattern once;
// each call then makes its own match data and frees it before returning, so one static pattern can
// serve many calls. Matching runs under shared limits, and going over one gives a negative code
// that is treated like a mismatch. The width macro must come before pcre2.h, which uses it to
// choose the 8-bit functions.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "bank/LBankPattern_Unit.h"

#include <pcre2.h>

namespace Bank {

namespace {

// A pathological subject ends as "no match" rather than freezing the import.
pcre2_match_context* Limits()
{
    // Built on first use and kept for the life of the program; the language makes this
    // initialisation run once even with several threads.
    static pcre2_match_context* Context = [] {
        pcre2_match_context* Made = pcre2_match_context_create(nullptr);
        pcre2_set_match_limit(Made, 1'000'000);
        pcre2_set_depth_limit(Made, 100'000);
        return Made;
    }();
    return Context;
}

} // namespace

TPattern::TPattern(const char* Source, bool Caseless)
{
    int ErrorCode = 0;
    PCRE2_SIZE ErrorOffset = 0;
    // A pattern that does not compile leaves fCode null, and each method then answers as if
    // nothing matched.
    fCode = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(Source), PCRE2_ZERO_TERMINATED, Caseless ? PCRE2_CASELESS : 0u,
                          &ErrorCode, &ErrorOffset, nullptr);
}

TPattern::~TPattern() { pcre2_code_free(static_cast<pcre2_code*>(fCode)); }

std::vector<std::string> TPattern::FindAll(std::string_view Subject, int Group) const
{
    std::vector<std::string> Found;
    auto* Code = static_cast<pcre2_code*>(fCode);
    if (!Code)
        return Found;
    pcre2_match_data* Data = pcre2_match_data_create_from_pattern(Code, nullptr);
    const auto* Text = reinterpret_cast<PCRE2_SPTR>(Subject.data());
    PCRE2_SIZE Start = 0;
    while (Start <= Subject.size()) {
        // The whole subject is passed with an offset, not a shortened text, so that a lookbehind
        // still sees the bytes before Start.
        const int Rc = pcre2_match(Code, Text, Subject.size(), Start, 0, Data, Limits());
        if (Rc < 0)
            break;
        const PCRE2_SIZE* Ovector = pcre2_get_ovector_pointer(Data);
        // Rc is one more than the highest group set. A match where Group is unset adds no entry,
        // so lists for different groups can differ in length.
        if (Rc > Group && Ovector[2 * Group] != PCRE2_UNSET)
            Found.emplace_back(Subject.substr(Ovector[2 * Group], Ovector[2 * Group + 1] - Ovector[2 * Group]));
        // An empty match moves on by one byte so that the scan always ends.
        Start = Ovector[1] > Ovector[0] ? Ovector[1] : Ovector[0] + 1;
    }
    pcre2_match_data_free(Data);
    return Found;
}

bool TPattern::Matches(std::string_view Subject) const
{
    auto* Code = static_cast<pcre2_code*>(fCode);
    if (!Code)
        return false;
    pcre2_match_data* Data = pcre2_match_data_create_from_pattern(Code, nullptr);
    const int Rc =
        pcre2_match(Code, reinterpret_cast<PCRE2_SPTR>(Subject.data()), Subject.size(), 0, 0, Data, Limits());
    pcre2_match_data_free(Data);
    return Rc >= 0;
}

std::optional<std::vector<std::string>> TPattern::Groups(std::string_view Subject) const
{
    auto* Code = static_cast<pcre2_code*>(fCode);
    if (!Code)
        return std::nullopt;
    pcre2_match_data* Data = pcre2_match_data_create_from_pattern(Code, nullptr);
    const int Rc =
        pcre2_match(Code, reinterpret_cast<PCRE2_SPTR>(Subject.data()), Subject.size(), 0, 0, Data, Limits());
    std::optional<std::vector<std::string>> Out;
    if (Rc >= 0) {
        uint32_t Count = 0;
        pcre2_pattern_info(Code, PCRE2_INFO_CAPTURECOUNT, &Count);
        const PCRE2_SIZE* Ovector = pcre2_get_ovector_pointer(Data);
        Out.emplace();
        // Counting the pattern's groups, not those that matched, fixes the size of the result:
        // eight groups give nine entries, and callers may index them without a check.
        for (uint32_t Group = 0; Group <= Count; ++Group) {
            const bool Set = static_cast<int>(Group) < Rc && Ovector[2 * Group] != PCRE2_UNSET;
            Out->push_back(
                Set ? std::string(Subject.substr(Ovector[2 * Group], Ovector[2 * Group + 1] - Ovector[2 * Group]))
                    : std::string());
        }
    }
    pcre2_match_data_free(Data);
    return Out;
}

} // namespace Bank
