// The payload values shared by the client, the server and the test peer.
#include <gtest/gtest.h>

#include "wire/lValues_Unit.h"

namespace test_values {

namespace {

TEST(WireValues, AmountsAreExactCentsWithOneCanonicalText)
{
    // A single decimal is tenths, so 12,5 gives 1250. The whole part stops at 13 digits:
    // 10000000000000 is refused although its cents would fit in an int64_t.
    const struct {
        const char* Text;
        std::optional<int64_t> Cents;
    } Cases[] = {
        {"12,5", 1250},
        {"12.50", 1250},
        {"-0,05", -5},
        {"0", 0},
        {"9999999999999,99", 999999999999999},
        // Nothing is rounded: a third decimal is no amount of cents.
        {"12,345", std::nullopt},
        {"10000000000000", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"12,", std::nullopt},
        {",5", std::nullopt},
        {"1 000", std::nullopt},
        {"1,2,3", std::nullopt},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Text);
        EXPECT_EQ(Wire::CentsOfExact(C.Text), C.Cents);
        // Refused texts hold no value to dereference. The others must survive rewriting: 12,5
        // becomes 1250, then 12,50, then 1250 again.
        if (C.Cents) {
            EXPECT_EQ(Wire::CentsOfExact(Wire::CentsText(*C.Cents)), C.Cents);
        }
    }
    EXPECT_EQ(Wire::CentsText(1234550), "12345,50");
    // -5 / 100 is 0 and loses the sign, so the minus has to be written separately.
    EXPECT_EQ(Wire::CentsText(-5), "-0,05");
    EXPECT_EQ(Wire::CentsText(INT64_MIN), "-92233720368547758,08");
}

TEST(WireValues, FieldsAndDates)
{
    // Empty text is one empty field, not zero fields.
    EXPECT_EQ(Wire::SplitFields(""), std::vector<std::string_view>{""});
    EXPECT_EQ(Wire::SplitFields("a;;b"), (std::vector<std::string_view>{"a", "", "b"}));
    EXPECT_EQ(Wire::FieldOf("a;b;c", 2), "b");
    // Fields count from 1, and one past the end reads as empty, whereas AfterNthSeparator returns
    // nullopt when separators run out.
    EXPECT_EQ(Wire::FieldOf("a;b", 3), "");
    EXPECT_EQ(Wire::AfterNthSeparator("FA1;d;5;note;avec;", 3), std::optional<std::string_view>("note;avec;"));
    EXPECT_EQ(Wire::AfterNthSeparator("a", 1), std::nullopt);

    EXPECT_EQ(Wire::ParseDate("29/02/2024"), (Wire::TDate{29, 2, 2024}));
    for (const char* Bad :
         {"29/02/2023", "31/04/2024", "00/01/2024", "1/01/2024", "01/13/2024", "01/01/0999", "aa/bb/cccc"})
        EXPECT_EQ(Wire::ParseDate(Bad), std::nullopt) << Bad;
    // Day and month are padded to two digits, the form ParseDate requires: it refuses 1/01/2024.
    EXPECT_EQ(Wire::DateText({5, 4, 2024}), "05/04/2024");
}

} // namespace

} // namespace test_values
