/*
 * Switches the separator held by the shared StringManager for one test and puts the old one back,
 * either by object lifetime or through SetUp and TearDown. Nested objects unwind in reverse order.
 */
#include "tests/support/DecimalSeparator.h"

#include "text/LString_Manager_unit.h"

namespace TestUtils {

TDecimalSeparator::TDecimalSeparator(char Separator) : fPrevious(StringManager.SystemDecimalSeparator())
{
    StringManager.SetSystemDecimalSeparator(Separator);
}

TDecimalSeparator::~TDecimalSeparator() { StringManager.SetSystemDecimalSeparator(fPrevious); }

void TBothSeparators::SetUp()
{
    fPrevious = StringManager.SystemDecimalSeparator();
    StringManager.SetSystemDecimalSeparator(GetParam());
}

void TBothSeparators::TearDown() { StringManager.SetSystemDecimalSeparator(fPrevious); }

std::string TBothSeparators::Local(std::string S)
{
    // Replaces each comma, even one in plain text: under '.', "12,50" becomes "12.50".
    for (char& C : S)
        if (C == ',')
            C = GetParam();
    return S;
}

std::string SeparatorName(const testing::TestParamInfo<char>& Info) { return Info.param == ',' ? "Comma" : "Point"; }

} // namespace TestUtils
