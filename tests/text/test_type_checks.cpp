// CheckType over every code, and the reference tables behind codes 35 to 39 and 48 to 54.
#include <filesystem>

#include <gtest/gtest.h>

#include "tests/support/DecimalSeparator.h"
#include "tests/support/TestUtils.h"
#include "text/LString_Manager_unit.h"

namespace test_type_checks {

namespace {

// Exercises CheckType, which trims a value, applies the rule of a numeric code and answers true or
// false. SM is the shared StringManager, and the lookup tables it opens outlive a call, so the
// fixture drops them and rewrites their files around each test. One table of cases covers the
// codes that need no file, and a second one covers those that search the fixture files. The
// remaining tests look at what surrounds the answer: when a table is read, what gets logged, and
// what happens with a missing file, a malformed pattern or an unknown code.
TStringManager& SM = StringManager;

// Every test starts with freshly opened tables on small fixture files of its own.
class TypeChecks : public testing::Test {
protected:
    // A table left open by an earlier test would go on answering from its old rows, so the tables
    // are dropped first and the first lookup of the test then opens the files written here.
    void SetUp() override
    {
        SM.FreeLookupTables();
        // FRANCE stands in this file but not in PaysFCFA.db; that difference is what tells
        // ctCountry from ctCountryFCFA in the lookups. The second column shows that a row may
        // carry more than the name searched for.
        TestUtils::WriteFile("Data/Pays.db", "Nom Pays;Capitale\nCAMEROUN;YAOUNDE\nCOTE D'IVOIRE;YAMOUSSOUKRO\n"
                                             "GABON;LIBREVILLE\nFRANCE;PARIS\n");
        TestUtils::WriteFile("Data/PaysFCFA.db", "Nom Pays\nCAMEROUN\nCOTE D'IVOIRE\nGABON\n");
        // One 7-digit and one 13-digit code, both with a valid last digit. 3400930000029 is valid
        // too but is left out of the file, so it can serve as the code that is no psychotrope.
        TestUtils::WriteFile("Data/Psychotropes.db", "Cip;Nom\n3400935;X\n3400930000017;Y\n");
        // This file has Windows line ends, unlike the others. If the '\r' stayed in the cell,
        // 3400936000010 would no longer equal the whole value and the ctStupefiant lookup would
        // fail.
        TestUtils::WriteFile("Data/Stupefiants.db", "Cip\r\n3400936000010\r\n");
    }
    // The manager is shared by the whole test program, so rows of these fixture files must not
    // stay open for tests that run later.
    void TearDown() override { SM.FreeLookupTables(); }

    // Makes the comma the system separator, on which the ctRealTyping rows rest: "12," passes and
    // "12." does not. GoogleTest builds a new fixture object per test, so a test that changes the
    // separator does not disturb the next one.
    TestUtils::TDecimalSeparator fSeparator{','};
};

// Filled by position (value, code, answer) and used both by the file-free table and by the
// lookups.
struct TCase {
    // Kept with its spaces, since the trimming is part of what is tested: " 1234 " must pass
    // ctClientCode just as "1234" does.
    std::string V;
    // Also serves as an index into Covered in EveryCode, so a row of Cases needs a code from 0 to
    // ctAmount. Codes outside that range are tried in UnknownCodeIsReported.
    int Code;
    // The empty value is what separates related codes. For "", ctPhoneOrEmpty is true, ctNotPhone
    // is true and ctBadPhone is false: "Bad" means filled in but wrong, while "Not" also takes in
    // a value that is absent.
    bool Expected;
};

// Values are trimmed of spaces first; codes that refer to others are covered through them.
const TCase Cases[] = {
    {"x", ctNever, false},
    {"", ctNever, false},
    {"   ", ctEmpty, true},
    {"a", ctEmpty, false},
    {" a ", ctNotEmpty, true},
    {"  ", ctNotEmpty, false},
    {"", ctAny, true},
    {"", ctText, true},
    {" 12 ", ctInteger, true},
    {"1.5", ctInteger, false},
    {"", ctNotInteger, true},
    {"12", ctNotInteger, false},
    {"0,5", ctReal, true},
    {"-0.5", ctReal, true},
    {"x", ctReal, false},
    {"abc", ctNotReal, true},
    {"12", ctNotReal, false},
    {"true", ctBoolean, true},
    {"TRUE", ctBoolean, false},
    {"0", ctIntegerPositiveOrZero, true},
    {"-1", ctIntegerPositiveOrZero, false},
    {"123456789012345678", ctIntegerPositiveOrZero, true}, // beyond 32 bits: by its sign
    {"0", ctIntegerPositive, false},
    {"7", ctIntegerPositive, true},
    {"0", ctIntegerNegativeOrZero, true},
    {"-9", ctIntegerNegativeOrZero, true},
    {"3", ctIntegerNegativeOrZero, false},
    {"-12345678901234567", ctIntegerNegativeOrZero, true},
    {"", ctIntegerOrEmpty, true},
    {"5", ctIntegerOrEmpty, true},
    {"5,5", ctIntegerOrEmpty, false},
    {"007", ctDigits, true},
    {"-7", ctDigits, false},
    {"-7", ctNotDigits, true},
    {"", ctNotDigits, true},
    {"abc", ctBadInteger, true},
    {"", ctBadInteger, false},
    {"12", ctBadInteger, false},
    {"", ctIntegerNegativeOrZeroOrEmpty, true},
    {"-3", ctIntegerNegativeOrZeroOrEmpty, true},
    {"3", ctIntegerNegativeOrZeroOrEmpty, false},
    {"0", ctRealPositiveOrZero, true},
    {"-0,1", ctRealPositiveOrZero, false},
    {"", ctRealPositiveOrZeroOrEmpty, true},
    {"2.5", ctRealPositiveOrZeroOrEmpty, true},
    {"-2.5", ctRealPositiveOrZeroOrEmpty, false},
    {"0", ctRealPositive, false},
    {"0,01", ctRealPositive, true},
    {"12,", ctRealTyping, true},
    {"12.", ctRealTyping, false},
    {"12,5", ctRealTyping, true},
    {",", ctRealTyping, false},
    {"", ctRealTyping, false},
    {"", ctRealTypingOrEmpty, true},
    {"-3,", ctRealTypingOrEmpty, true},
    {"1", ctRealAtLeastOne, true},
    {"0,99", ctRealAtLeastOne, false},
    {"0", ctRealNegativeOrZero, true},
    {"0,1", ctRealNegativeOrZero, false},
    {"-0,1", ctRealNegative, true},
    {"0", ctRealNegative, false},
    {"0", ctZeroOrEmpty, true},
    {" ", ctZeroOrEmpty, true},
    {"0,0", ctZeroOrEmpty, false},
    {"", ctNotZero, true},
    {" 0 ", ctNotZero, false},
    {"00", ctNotZero, true},
    {"abc", ctNotRealPositive, true},
    {"-1", ctNotRealPositive, true},
    {"1", ctNotRealPositive, false},
    {"0,5", ctNotRealAtLeastOne, true},
    {"1,5", ctNotRealAtLeastOne, false},
    {"", ctPhoneOrEmpty, true},
    {"01 23 45 67", ctPhoneOrEmpty, true},
    {"12-34", ctPhoneOrEmpty, false},
    {"", ctNotPhone, true},
    {"+237 22 33 44", ctNotPhone, false},
    {"", ctBadPhone, false},
    {"12345", ctBadPhone, true},
    {"", ctEmailOrEmpty, true},
    {"a.b@pharma.cm", ctEmailOrEmpty, true},
    {"A@pharma.cm", ctEmailOrEmpty, false},
    {"", ctBadEmail, false},
    {"x@y", ctBadEmail, true},
    {"1234", ctClientCode, true},
    {" 1234 ", ctClientCode, true},
    {"123", ctClientCode, false},
    {"12345", ctClientCode, false},
    {"12a4", ctClientCode, false},
    {"123", ctNotClientCode, true},
    {"", ctBadClientCode, false},
    {"123", ctBadClientCode, true},
    {"", ctClientCodeOrEmpty, true},
    {"0001", ctClientCodeOrEmpty, true},
    {"1", ctClientCodeOrEmpty, false},
    {"31/02/2021", ctDate, true},
    {"1/2/2021", ctDate, false},
    {"1/2/2021", ctNotDate, true},
    {"3400935", ctCip, true},
    {"3400936", ctCip, false},
    {"3400936", ctNotCip, true},
    {"", ctBadCip, false},
    {"3400936", ctBadCip, true},
    {"3400935", ctBadCip, false},
    {"5000000", ctCipNotThree, true},
    {"3400935", ctCipNotThree, false},
    {"", ctCipNotThree, false},
    {"FA12345", ctInvoiceNumber, true},
    {"FA012345", ctInvoiceNumber, false},
    {"FA12345", ctAnyInvoiceNumber, true},
    {"FA012345", ctAnyInvoiceNumber, true},
    {"FA0123456", ctAnyInvoiceNumber, true},
    {"FA01234", ctAnyInvoiceNumber, false},
    {"FA012345", ctInvoiceNumberZero, true},
    {"FA123456", ctInvoiceNumberSix, true},
    {"FA123456", ctInvoiceNumberZeroOrSix, true},
    {"FA12345", ctInvoiceNumberZeroOrSix, false},
    {"FA01234", ctNotInvoiceNumber, true},
    {"FA123456", ctNotInvoiceNumber, false},
    {"", ctBadInvoiceNumber, false},
    {"FA123456", ctBadInvoiceNumber, true},
    {"DE1234", ctDENumber, true},
    {"", ctBadDENumber, false},
    {"DE123", ctBadDENumber, true},
    {"DE012345", ctDENumberZero, true},
    {"DE1234", ctDENumberZero, false},
    {"AV123", ctAVNumber, true},
    {"", ctBadAVNumber, false},
    {"AV12", ctBadAVNumber, true},
    {"AB12", ctUpperCaseLabel, true},
    {"ab12", ctNotUpperCaseLabel, true},
    {"", ctBadUpperCaseLabel, false},
    {"AB", ctBadUpperCaseLabel, true},
    {"O'NEIL", ctUpperCaseName, true},
    {"AB12", ctNotUpperCaseName, true},
    {"", ctNotUpperCaseNameOrEmpty, true},
    {"DUPONT", ctNotUpperCaseNameOrEmpty, false},
    {"CM12345678901", ctLettersDigitsCode, true},
    {"", ctLettersDigitsCodeOrEmpty, true},
    {"CM1", ctLettersDigitsCodeOrEmpty, false},
    {"CM1", ctNotLettersDigitsCode, true},
    {"", ctBadLettersDigitsCode, false},
    {"CM1", ctBadLettersDigitsCode, true},
    {"comptant", ctPaymentTerms, true},
    {" 30jours ", ctPaymentTerms, true},
    {"30 jours", ctPaymentTerms, false},
    {"1234567890123", ctLength13, true},
    {" abcdefghijklm ", ctLength13, true},
    {"123456789012", ctLength13, false},
    {"PARACETAMOL 500MG", ctProductLabel, true},
    {"SIROP (125ML) 2,5%", ctProductLabel, true},
    {"A-B.C'D/E+F*G", ctProductLabel, true},
    {"PARACETAMOL  500", ctProductLabel, false},
    {"paracetamol", ctProductLabel, false},
    {"A&B", ctProductLabel, false},
    {"", ctProductLabel, false},
    {std::string(53, 'A'), ctProductLabel, true},
    {std::string(54, 'A'), ctProductLabel, false},
    {"12,5", ctAmount, true},
    {"12", ctAmount, true},
    {"12,50", ctAmount, true},
    {"12,555", ctAmount, false},
    {"12.5", ctAmount, false},
    {"0", ctAmount, false},
    {"-3", ctAmount, false},
    {"", ctAmount, false},
    {"0,01", ctAmount, true},
};

// Works in two passes: the first compares the answers and marks the codes met, the second demands
// that a code without a row belongs to a known exception. A code added up to ctAmount without a
// case therefore fails here.
TEST_F(TypeChecks, EveryCode)
{
    TestUtils::TRecordingSink Sink;
    // Sized by ctAmount, taken as the highest code. A code added above it needs this bound and the
    // loop below to move with it, or it goes unchecked.
    bool Covered[ctAmount + 1] = {};
    for (const TCase& C : Cases) {
        // EXPECT lets the loop run on after a failure, so one run lists all the wrong rows; the
        // message gives the value and code because the line number is the same for the whole
        // table.
        EXPECT_EQ(SM.CheckType(C.V, C.Code), C.Expected) << "CheckType(\"" << C.V << "\", " << C.Code << ")";
        Covered[C.Code] = true;
    }
    // Refusing a value is an ordinary answer and must not be logged as an error.
    EXPECT_EQ(Sink.ErrorCount(), 0);
    // The table leaves out only the codes tested with the reference tables and code 78.
    for (int Code = 0; Code <= ctAmount; ++Code) {
        // The two ranges rely on the numeric order of the constants. A code inserted inside one of
        // them is excused from Cases and needs its own row in ReferenceLookups.
        const bool Elsewhere = (Code >= ctCountry && Code <= ctCountryFCFA) || Code == ctCipNotPsychotrope ||
                               Code == ctNotCipOrPsychotrope ||
                               (Code >= ctPsychotrope && Code <= ctBadCipOrPsychotrope) || Code == ctCustom;
        EXPECT_TRUE(Covered[Code] || Elsewhere) << "no case for code " << Code;
    }
}

TEST_F(TypeChecks, RealTypingFollowsTheSystemSeparator)
{
    // Replaces the comma set by the fixture, so the two answers below are the reverse of those in
    // the ctRealTyping rows.
    SM.SetSystemDecimalSeparator('.');
    EXPECT_TRUE(SM.CheckType("12.", ctRealTyping));
    EXPECT_FALSE(SM.CheckType("12,", ctRealTyping));
}

TEST_F(TypeChecks, ReferenceLookups)
{
    TestUtils::TRecordingSink Sink;
    // These answers depend on the files written by SetUp. The value becomes a pattern that must
    // cover a whole cell: "C.MEROUN" finds CAMEROUN because the point stands for any character,
    // while "CAM" finds nothing. ctNotCipOrPsychotrope is true for two different reasons: 3400936
    // has a wrong last digit, and 3400935 is valid but listed.
    const TCase Lookups[] = {
        {"CAMEROUN", ctCountry, true},
        {" cameroun ", ctCountry, true}, // upper-cased, trimmed
        {"Cote d'Ivoire", ctCountry, true},
        {"CAM", ctCountry, false}, // whole values only
        {"C.MEROUN", ctCountry, true},
        {"TCHAD", ctCountry, false}, // the value is a pattern
        {"", ctCountry, false},
        {"", ctCountryOrEmpty, true},
        {"GABON", ctCountryOrEmpty, true},
        {"TCHAD", ctCountryOrEmpty, false},
        {"TCHAD", ctNotCountryNorEmpty, true},
        {"", ctNotCountryNorEmpty, false},
        {"gabon", ctNotCountryNorEmpty, false},
        {"TCHAD", ctNotCountry, true},
        {"FRANCE", ctNotCountry, false},
        {"GABON", ctCountryFCFA, true},
        {"FRANCE", ctCountryFCFA, false},
        {"3400935", ctPsychotrope, true},
        {"3400936", ctPsychotrope, false},
        {"3400935", ctCipNotPsychotrope, false},
        {"3400930000029", ctCipNotPsychotrope, true},
        {"3400936", ctNotCipOrPsychotrope, true},
        {"3400935", ctNotCipOrPsychotrope, true},
        {"3400930000029", ctNotCipOrPsychotrope, false},
        {"3400936000010", ctStupefiant, true},
        {"3400935", ctStupefiant, false},
        {"", ctStupefiantOrEmpty, true},
        {"3400936000010", ctStupefiantOrEmpty, true},
        {"3400935", ctBadCipOrPsychotrope, true},
        {"3400936", ctBadCipOrPsychotrope, true},
        {"", ctBadCipOrPsychotrope, false},
        {"3400930000029", ctBadCipOrPsychotrope, false},
    };
    for (const TCase& C : Lookups)
        EXPECT_EQ(SM.CheckType(C.V, C.Code), C.Expected) << "CheckType(\"" << C.V << "\", " << C.Code << ")";
    // A value that is absent from a table is a normal result, so even the rows that find nothing
    // log no error.
    EXPECT_EQ(Sink.ErrorCount(), 0);
}

TEST_F(TypeChecks, TablesAreReadOnceUntilFreed)
{
    // This call is needed for more than its answer: it opens the table on the old file. Without it
    // the next lookup would read the new file and find TCHAD.
    EXPECT_FALSE(SM.CheckType("TCHAD", ctCountry));
    TestUtils::WriteFile("Data/Pays.db", "Nom Pays\nTCHAD\n");
    EXPECT_FALSE(SM.CheckType("TCHAD", ctCountry)); // the open table does not see the change
    SM.FreeLookupTables();
    EXPECT_TRUE(SM.CheckType("TCHAD", ctCountry));
    // CAMEROUN was in the first file alone, so its absence shows that the old rows were replaced
    // and not added to.
    EXPECT_FALSE(SM.CheckType("CAMEROUN", ctCountry));
}

TEST_F(TypeChecks, MissingCountryFiles)
{
    // SetUp has just freed the tables and nothing has opened them since, so the lookups below are
    // the first to meet the missing files.
    std::filesystem::remove("Data/Pays.db");
    std::filesystem::remove("Data/PaysFCFA.db");
    TestUtils::TRecordingSink Sink;
    for (const std::string V : {"", "CAMEROUN", "X"}) {
        // With no file the table acts as an empty one. The two codes that mention emptiness then
        // depend on the value alone, and ctNotCountry is true even for "".
        const bool Empty = V.empty();
        EXPECT_FALSE(SM.CheckType(V, ctCountry)) << V;
        EXPECT_EQ(SM.CheckType(V, ctCountryOrEmpty), Empty) << V;
        EXPECT_EQ(SM.CheckType(V, ctNotCountryNorEmpty), !Empty) << V;
        EXPECT_TRUE(SM.CheckType(V, ctNotCountry)) << V;
        EXPECT_FALSE(SM.CheckType(V, ctCountryFCFA)) << V;
    }
    // Each missing file is reported once, when its table is first opened.
    int BadFileNames = 0;
    // rfind with position 0 tests the start of the line, so the file name that may follow does not
    // matter.
    for (const std::string& Line : Sink.fLines)
        BadFileNames += Line.rfind("LDatabase_Unit:TMyDatabase.Create : bad filename", 0) == 0 ? 1 : 0;
    // Fifteen calls (three values, five codes) give two reports, one per removed file: a failed
    // opening is remembered and not tried again at each lookup.
    EXPECT_EQ(BadFileNames, 2);
}

TEST_F(TypeChecks, ValueThatIsNotAPatternFindsNothing)
{
    TestUtils::TRecordingSink Sink;
    // The open parenthesis makes the pattern "^CAMEROUN($" malformed. That counts as not found, so
    // ctCountry is false and its opposite, ctNotCountry, is true.
    EXPECT_FALSE(SM.CheckType("CAMEROUN(", ctCountry));
    EXPECT_TRUE(SM.CheckType("CAMEROUN(", ctNotCountry));
    EXPECT_FALSE(SM.CheckType("[3400935", ctPsychotrope));
    // Asks for a lower bound because the number of reports for a malformed value is not part of
    // what this test fixes.
    EXPECT_GE(Sink.ErrorCount(), 1);
    bool PatternReported = false;
    for (const std::string& Line : Sink.fLines)
        PatternReported |= Line.find("^CAMEROUN($") != std::string::npos;
    EXPECT_TRUE(PatternReported);
}

TEST_F(TypeChecks, CustomCodeTracesEachCall)
{
    TestUtils::TRecordingSink Sink;
    EXPECT_FALSE(SM.CheckType("anything", ctCustom));
    EXPECT_FALSE(SM.CheckType("", ctCustom));
    // std::count compares whole lines, so the text must match exactly. Two calls give two lines:
    // the trace is written at each call, for an empty value too.
    EXPECT_EQ(std::count(Sink.fLines.begin(), Sink.fLines.end(),
                         "TMyStringGrid.CheckType: Analyse de ce type pas encore implémentée"),
              2);
    // The line is a trace, so the error count stays at zero although the answer is false.
    EXPECT_EQ(Sink.ErrorCount(), 0);
}

TEST_F(TypeChecks, UnknownCodeIsReported)
{
    TestUtils::TRecordingSink Sink;
    // One code above the known range and one below it: both must be refused with an error, not
    // just answered false.
    EXPECT_FALSE(SM.CheckType("1", 83));
    EXPECT_FALSE(SM.CheckType("1", -1));
    EXPECT_EQ(Sink.ErrorCount(), 2);
    EXPECT_TRUE(Sink.Has("TStringManager.CheckType : type inconnu 83"));
}

TEST_F(TypeChecks, IsClientCode)
{
    // Called directly, without CheckType in front, so the spaced value shows that IsClientCode
    // trims for itself. It wants exactly four digits: three, five or none are refused.
    EXPECT_TRUE(SM.IsClientCode("1234"));
    EXPECT_TRUE(SM.IsClientCode(" 1234 "));
    EXPECT_FALSE(SM.IsClientCode("123"));
    EXPECT_FALSE(SM.IsClientCode("12345"));
    EXPECT_FALSE(SM.IsClientCode(""));
}

} // namespace

} // namespace test_type_checks
