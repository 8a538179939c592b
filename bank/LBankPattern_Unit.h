#pragma once
// A PCRE2 pattern compiled once and matched under limits, for the readers and the matcher.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Bank {

class TPattern final {
public:
    explicit TPattern(const char* Source, bool Caseless = false);
    ~TPattern();
    TPattern(const TPattern&) = delete;
    TPattern& operator=(const TPattern&) = delete;

    // Every match of the whole pattern (Group 0) or of a capture group, in order.
    std::vector<std::string> FindAll(std::string_view Subject, int Group = 0) const;
    bool Matches(std::string_view Subject) const;
    // The capture groups of the first match (index 0 is the whole match, an unset group is
    // empty), or nothing when there is no match.
    std::optional<std::vector<std::string>> Groups(std::string_view Subject) const;

private:
    void* fCode = nullptr;
};

} // namespace Bank
