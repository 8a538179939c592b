// Reals, decimal marks and dates, under both regional decimal separators.
#include <gtest/gtest.h>

#include "tests/support/DecimalSeparator.h"
#include "tests/support/TestUtils.h"
#include "text/LString_Manager_unit.h"

namespace test_conversions {

namespace {

TStringManager& SM = StringManager;

class Conversions : public TestUtils::TBothSeparators { };
INSTANTIATE_BOTH_SEPARATORS(Conversions);

TEST_P(Conversions, MyStrToFloatAcceptsEitherMark)
{
    TestUtils::TRecordingSink Sink;
    struct TCase {
        std::string S;
        double Value;
    };
    const TCase Cases[] = {
        {"1.5", 1.5},
        {"1,5", 1.5},
        {"-0.25", -0.25},
        {"0", 0.0},
        {"12", 12.0},
        {"-12,50", -12.5},
        {"123456789012345678901234", 1.2345678901234568e23},
    };
    for (const TCase& C : Cases)
        EXPECT_EQ(SM.MyStrToFloat(C.S), C.Value) << C.S;
    // Below the smallest double is still a number: it reads as 0 without complaint.
    EXPECT_EQ(SM.MyStrToFloat("0," + std::string(400, '0') + "1"), 0.0);
    EXPECT_EQ(Sink.ErrorCount(), 0);
}

TEST_P(Conversions, MyStrToFloatReportsWhatIsNotAReal)
{
    // Beyond the range of a double is as unreadable as the rest, not infinity.
    const std::string Huge(400, '9');
    const std::vector<std::string> Texts = {".5",  "5.", "1e3", "+1", "1 000",
                                            "012", "",   "abc", Huge, "-" + Huge + ",5"};
    for (const std::string& S : Texts) {
        TestUtils::TRecordingSink Sink;
        EXPECT_EQ(SM.MyStrToFloat(S), 0.0) << S;
        EXPECT_EQ(Sink.ErrorCount(), 1) << S;
        // The message shows the value after the decimal-mark conversion.
        std::string Converted = S;
        for (char& C : Converted)
            if (C == '.' || C == ',')
                C = GetParam();
        EXPECT_TRUE(Sink.Has("TStringManager.MyStrToFloat : " + Converted + " is not a real")) << S;
    }
}

TEST_P(Conversions, LimitDecimals)
{
    struct TCase {
        std::string S;
        char Sep;
        int Decimals;
        std::string Expected; // with "," standing for the system separator when rounded
        bool Rounded;
    };
    const TCase Cases[] = {
        {"0,125", ',', 2, "0,12", true}, // halfway goes to the even neighbour
        {"0,375", ',', 2, "0,38", true},
        {"0.625", '.', 2, "0,62", true},
        {"-0,125", ',', 2, "-0,12", true},
        {"2,5", ',', 0, "2", true},
        {"3,5", ',', 0, "4", true},
        {"12,555", ',', 2, "12,56", true}, // scaled to 1255.5: the even neighbour is above
        {"10,001", ',', 2, "10", true},
        {"0,0000012345", ',', 7, "1,2E-6", true},
        {"0,000012345", ',', 6, "0,000012", true},
        {"1234567890123456,789", ',', 1, "1,23456789012346E15", true},
        {"123456789012345,6", ',', 0, "123456789012346", true},
        {"1,2", ',', 2, "1,2", false}, // not more places than allowed: unchanged
        {"1.2", ',', 2, "1,2", false}, // but brought to the asked mark
        {"1,2", '.', 2, "1.2", false},
        {"12", ',', 2, "12", false},
        {"abc", ',', 2, "abc", false},
        {"1.2.3", ',', 1, "1,2,3", false},
    };
    for (const TCase& C : Cases)
        EXPECT_EQ(SM.LimitDecimals(C.S, C.Sep, C.Decimals), C.Rounded ? Local(C.Expected) : C.Expected)
            << C.S << " " << C.Sep << " " << C.Decimals;
}

TEST(Dates, DayCounts)
{
    TestUtils::TRecordingSink Sink;
    struct TCase {
        std::string S, Format;
        double Days;
    };
    const TCase Cases[] = {
        {"30/12/1899", "jj/mm/aaaa", 0},       {"01/01/1900", "jj/mm/aaaa", 2},
        {"29/02/2020", "jj/mm/aaaa", 43890},   {"05/03/2021", "jj/mm/aaaa", 44260},
        {"2021-03-05", "aaaa-mm-jj", 44260},   {"03/05/2021", "mm/jj/aaaa", 44260},
        {"29/02/2000", "jj/mm/aaaa", 36585},   {"01/01/0001", "jj/mm/aaaa", -693593},
        {"31/12/9999", "jj/mm/aaaa", 2958465}, {"le 05/03/2021", "le jj/mm/aaaa", 44260},
    };
    for (const TCase& C : Cases)
        EXPECT_EQ(SM.MyStrToDate(C.S, C.Format), C.Days) << C.S << " " << C.Format;
    EXPECT_EQ(Sink.ErrorCount(), 0);
}

TEST(Dates, BadDatesAreReportedAndGiveZero)
{
    // Wrong shape, out of range, or no calendar date at all (31/02, 29/02 outside leap
    // years): all reported the same way, none escapes to the caller.
    for (const std::string S : {"00/03/2021", "32/01/2021", "05/13/2021", "05/00/2021", "05/03/0000", "31/02/2021",
                                "29/02/2021", "29/02/1900", "31/04/2021", "5/3/2021", "ab/cd/efgh", ""}) {
        TestUtils::TRecordingSink Sink;
        EXPECT_EQ(SM.MyStrToDate(S, "jj/mm/aaaa"), 0.0) << S;
        EXPECT_EQ(Sink.ErrorCount(), 1) << S;
        // Two parts, the value after one space; an empty value adds nothing.
        EXPECT_TRUE(Sink.Has(S.empty() ? "erreur encodage date : " : "erreur encodage date :  " + S)) << S;
    }
}

} // namespace

} // namespace test_conversions
