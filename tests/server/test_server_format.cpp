// Values as they travel in the payloads: amounts, dates, statuses, fields.
#include <climits>

#include <gtest/gtest.h>

#include "server/LServerFormat_Unit.h"

namespace test_server_format {

using namespace ServerFormat;

// Comma and point are both accepted, and the result is a whole number of cents. Extra decimals are
// rounded, halves away from zero: 2,345 gives 235 and -2,345 gives -235.
TEST(ServerFormat, ParsesAmountsAsTheClientWritesThem)
{
    const struct {
        const char* Text;
        // Empty when the text is refused, which keeps a refusal distinct from a valid 0. Thirteen
        // whole digits pass, fourteen do not.
        std::optional<std::int64_t> Cents;
    } Cases[] = {
        {"0", 0},
        {"0,5", 50},
        {"-0.25", -25},
        {"12", 1200},
        {"12.50", 1250},
        {"12,5", 1250},
        {"1234567,891", 123456789},
        {"2,345", 235},
        {"-2,345", -235},
        {"0,004", 0},
        {"9999999999999", 999999999999900},
        {"99999999999999", std::nullopt},
        {".5", std::nullopt},
        {"5.", std::nullopt},
        {"012", std::nullopt},
        {"1e3", std::nullopt},
        {"1 000", std::nullopt},
        {"-0", std::nullopt},
        {"+1", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"1,2,3", std::nullopt},
        {"12,", std::nullopt},
        {"1.5x", std::nullopt},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(ParseAmount(Case.Text), Case.Cents) << Case.Text;
}

TEST(ServerFormat, WritesAmountsWithACommaAndTwoDecimals)
{
    EXPECT_EQ(FormatAmount(0), "0,00");
    EXPECT_EQ(FormatAmount(5), "0,05");
    // The sign must be written separately: the whole part is 0 and cannot carry it.
    EXPECT_EQ(FormatAmount(-5), "-0,05");
    EXPECT_EQ(FormatAmount(123456789), "1234567,89");
    // The lowest 64-bit value has no positive counterpart, so simply negating it before formatting
    // would overflow.
    EXPECT_EQ(FormatAmount(LLONG_MIN), "-92233720368547758,08");
    // Groups are separated by a no-break space in UTF-8. The literal is split because the digits
    // that follow would otherwise be read as part of the \xA0 escape.
    EXPECT_EQ(FormatAmountGrouped(123456789), "1\xC2\xA0"
                                              "234\xC2\xA0"
                                              "567,89");
    EXPECT_EQ(FormatAmountGrouped(-100000), "-1\xC2\xA0"
                                            "000,00");
    EXPECT_EQ(FormatAmountGrouped(99999), "999,99");
}

TEST(ServerFormat, ParsesOnlyRealDatesInDayMonthYear)
{
    EXPECT_EQ(ParseDate("31/12/2021"), QDate(2021, 12, 31));
    EXPECT_EQ(ParseDate("29/02/2024"), QDate(2024, 2, 29));
    // Some have the right shape but name no real day, such as 29/02/2023; others lack the
    // two-digit day and month or the four-digit year.
    for (const char* Bad :
         {"29/02/2023", "39/19/2999", "1/1/2021", "01/01/0999", "01-01-2021", "01/01/21", "aa/bb/cccc", ""})
        EXPECT_FALSE(ParseDate(Bad)) << Bad;
    EXPECT_EQ(FormatDate(QDate(2024, 3, 5)), "05/03/2024");
    EXPECT_EQ(FormatDate(QDate(1999, 12, 31)), "31/12/1999");
    // Formatting pads the year to four digits, although parsing refuses years as early as 0999.
    EXPECT_EQ(FormatDate(QDate(987, 10, 1)), "01/10/0987");
}

// Nothing paid on a zero amount is paye, not due, so equality has to win over the "nothing paid"
// case. A negative total paid counts as due.
TEST(ServerFormat, StatusFollowsWhatWasPaid)
{
    const struct {
        std::int64_t Amount, Paid;
        const char* Status;
    } Cases[] = {{1000, 0, "due"},     {1000, -10, "due"},      {1000, 1, "partiel"}, {1000, 999, "partiel"},
                 {1000, 1000, "paye"}, {1000, 1001, "surpaye"}, {0, 0, "paye"}};
    for (const auto& Case : Cases)
        EXPECT_EQ(StatusWord(StatusOf(Case.Amount, Case.Paid)), Case.Status) << Case.Amount << " " << Case.Paid;
}

TEST(ServerFormat, ValidatesCodesAndNumbersAndSplitsFields)
{
    EXPECT_TRUE(IsClientCode("0042"));
    EXPECT_FALSE(IsClientCode("123"));
    EXPECT_FALSE(IsClientCode(" 1234"));
    EXPECT_TRUE(IsInvoiceNumber("FA12345"));
    for (const char* Bad : {"FA01234", "FA1234", "FA123456", "fa12345", "FB12345", "FA1234x"})
        EXPECT_FALSE(IsInvoiceNumber(Bad)) << Bad;

    // Empty text is one empty field, not zero fields; likewise a final ';' below yields a last
    // empty field.
    EXPECT_EQ(SplitFields(""), std::vector<std::string_view>{""});
    EXPECT_EQ(SplitFields("a;;b;"), (std::vector<std::string_view>{"a", "", "b", ""}));
    // The rest is returned uncut, which lets a last field contain ';' itself. With fewer
    // separators than asked for, there is no result.
    EXPECT_EQ(AfterNthSeparator("a;b;c;d;e", 3), "d;e");
    EXPECT_FALSE(AfterNthSeparator("a;b", 2));
    EXPECT_EQ(TableField("x;y"), "x,y");
}

} // namespace test_server_format
