#pragma once
// The decimal separator of the tests: the string manager reads the user's separator, so
// every test that depends on it sets it here and gets the previous one back afterwards.
#include <string>

#include <gtest/gtest.h>

namespace TestUtils {

// Sets the separator for the lifetime of the object.
class TDecimalSeparator final {
public:
    explicit TDecimalSeparator(char Separator);
    ~TDecimalSeparator();
    TDecimalSeparator(const TDecimalSeparator&) = delete;
    TDecimalSeparator& operator=(const TDecimalSeparator&) = delete;

private:
    char fPrevious;
};

// Tests run once under each separator: INSTANTIATE_BOTH_SEPARATORS(Suite) instantiates them
// as Separators/Suite.Name/Comma and /Point.
class TBothSeparators : public testing::TestWithParam<char> {
protected:
    void SetUp() override;
    void TearDown() override;
    // Text written with ',' as the mark, as a user of the current separator types it.
    static std::string Local(std::string S);

private:
    char fPrevious = '.';
};

std::string SeparatorName(const testing::TestParamInfo<char>& Info);

} // namespace TestUtils

#define INSTANTIATE_BOTH_SEPARATORS(Suite)                                                                             \
    INSTANTIATE_TEST_SUITE_P(Separators, Suite, testing::Values(',', '.'), TestUtils::SeparatorName)
