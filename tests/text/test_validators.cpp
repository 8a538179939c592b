// The value validators and the one-shot pattern test.
#include <gtest/gtest.h>

#include "tests/support/TestUtils.h"
#include "text/LString_Manager_unit.h"

namespace test_validators {

namespace {

// Checks the value validators of the shared StringManager and the MatchesRegExpr call that tests a
// value against a pattern given at run time. The validators run from one ordered table through
// member pointers, each row twice, so that state kept between calls would show up as a changed
// answer. The check digit of CIP codes is tested by trying all ten last digits. The MatchesRegExpr
// tests fix how anchors, line breaks and zero bytes behave, then how malformed and runaway
// patterns are reported.
TStringManager& SM = StringManager;

using TValidator = bool (TStringManager::*)(const std::string&) const;

// One call and its answer. The pointer type fits const members that take one string and return
// bool, so a validator with another signature needs a test of its own.
struct TCase {
    // A member pointer has no printable name, so the name is repeated as text for the failure
    // trace and must be kept in step with the pointer by hand.
    const char* Name;
    TValidator Validator;
    // A std::string so that a value can hold a zero byte: the IsDigits row builds "12", zero, "3"
    // with an explicit length of 4. Its literal is split in two because "\03" would be read as a
    // single octal escape.
    std::string Value;
    // Some answers are about shape alone: "39/19/2999" passes IsDate though no calendar has that
    // day. Others mark a limit: IsInteger takes 18 digits and refuses 19, which keeps accepted
    // values within 64 bits. Outer white space is dropped by IsCip but refused by IsPaymentTerms,
    // so "30jours " passes only where the caller trims first.
    bool Expected;
};

// Run in this order on purpose: a validator's answer must not depend on which ran before.
const TCase Cases[] = {
    {"IsInteger", &TStringManager::IsInteger, "0", true},
    {"IsInteger", &TStringManager::IsInteger, "-12", true},
    {"IsInteger", &TStringManager::IsInteger, "123456789012345678", true},
    {"IsInteger", &TStringManager::IsInteger, "-12345678901234567", true},
    {"IsInteger", &TStringManager::IsInteger, "1234567890123456789", false},
    {"IsInteger", &TStringManager::IsInteger, "00", false},
    {"IsInteger", &TStringManager::IsInteger, "+1", false},
    {"IsInteger", &TStringManager::IsInteger, "-0", false},
    {"IsInteger", &TStringManager::IsInteger, "", false},
    {"IsInteger", &TStringManager::IsInteger, "12\n", false},
    {"IsReal", &TStringManager::IsReal, "0", true},
    {"IsReal", &TStringManager::IsReal, "0,5", true},
    {"IsReal", &TStringManager::IsReal, "-0.25", true},
    {"IsReal", &TStringManager::IsReal, "12", true},
    {"IsReal", &TStringManager::IsReal, "12.50", true},
    {"IsReal", &TStringManager::IsReal, "-0", false},
    {"IsReal", &TStringManager::IsReal, ".5", false},
    {"IsReal", &TStringManager::IsReal, "5.", false},
    {"IsReal", &TStringManager::IsReal, "012", false},
    {"IsReal", &TStringManager::IsReal, "1e3", false},
    {"IsReal", &TStringManager::IsReal, "1 000", false},
    {"IsReal", &TStringManager::IsReal, "1.2.3", false},
    {"IsDate", &TStringManager::IsDate, "31/12/2021", true},
    {"IsDate", &TStringManager::IsDate, "39/19/2999", true},
    {"IsDate", &TStringManager::IsDate, "1/1/2021", false},
    {"IsDate", &TStringManager::IsDate, "01/01/3021", false},
    {"IsDate", &TStringManager::IsDate, "31/12/2021\n", false}, // '$' is the very end only
    {"IsDate", &TStringManager::IsDate, "31/12/2021 ", false},
    {"IsDigits", &TStringManager::IsDigits, "0012", true},
    {"IsDigits", &TStringManager::IsDigits, "", false},
    {"IsDigits", &TStringManager::IsDigits, "-1", false},
    {"IsDigits", &TStringManager::IsDigits,
     std::string("12\0"
                 "3",
                 4),
     false},
    {"IsEmail", &TStringManager::IsEmail, "jean.dupont@pharma-sud.cm", true},
    {"IsEmail", &TStringManager::IsEmail, "a_b@ab.info", true},
    {"IsEmail", &TStringManager::IsEmail, "Jean.dupont@pharma-sud.cm", false},
    {"IsEmail", &TStringManager::IsEmail, "jean@p.cm", false},
    {"IsEmail", &TStringManager::IsEmail, "jean@pharma.abcde", false},
    {"IsEmail", &TStringManager::IsEmail, "jean@pharma.c", false},
    {"IsPhoneNumber", &TStringManager::IsPhoneNumber, "01 23 45 67", true},
    {"IsPhoneNumber", &TStringManager::IsPhoneNumber, "+237 22 33 44", true},
    {"IsPhoneNumber", &TStringManager::IsPhoneNumber, "22.33.44", true},
    {"IsPhoneNumber", &TStringManager::IsPhoneNumber, "12345", false},
    {"IsPhoneNumber", &TStringManager::IsPhoneNumber, "+12345", false},
    {"IsPhoneNumber", &TStringManager::IsPhoneNumber, "01-23-45", false},
    {"IsInvoiceNumber", &TStringManager::IsInvoiceNumber, "FA12345", true},
    {"IsInvoiceNumberZero", &TStringManager::IsInvoiceNumberZero, "FA12345", false},
    {"IsInvoiceNumberSix", &TStringManager::IsInvoiceNumberSix, "FA12345", false},
    {"IsInvoiceNumber", &TStringManager::IsInvoiceNumber, "FA01234", false},
    {"IsInvoiceNumberZero", &TStringManager::IsInvoiceNumberZero, "FA01234", false},
    {"IsInvoiceNumberSix", &TStringManager::IsInvoiceNumberSix, "FA01234", false},
    {"IsInvoiceNumber", &TStringManager::IsInvoiceNumber, "FA012345", false},
    {"IsInvoiceNumberZero", &TStringManager::IsInvoiceNumberZero, "FA012345", true},
    {"IsInvoiceNumberSix", &TStringManager::IsInvoiceNumberSix, "FA012345", true},
    {"IsInvoiceNumber", &TStringManager::IsInvoiceNumber, "FA123456", false},
    {"IsInvoiceNumberZero", &TStringManager::IsInvoiceNumberZero, "FA123456", false},
    {"IsInvoiceNumberSix", &TStringManager::IsInvoiceNumberSix, "FA123456", true},
    {"IsInvoiceNumberZero", &TStringManager::IsInvoiceNumberZero, "FA0123456", false},
    {"IsInvoiceNumberSix", &TStringManager::IsInvoiceNumberSix, "FA0123456", true},
    {"IsInvoiceNumber", &TStringManager::IsInvoiceNumber, "fa12345", false},
    {"IsAVNumber", &TStringManager::IsAVNumber, "AV123", true},
    {"IsAVNumber", &TStringManager::IsAVNumber, "AV1234", true},
    {"IsAVNumber", &TStringManager::IsAVNumber, "AV12", false},
    {"IsAVNumber", &TStringManager::IsAVNumber, "AV12345", false},
    {"IsDENumber", &TStringManager::IsDENumber, "DE1234", true},
    {"IsDENumber", &TStringManager::IsDENumber, "DE12345", true},
    {"IsDENumber", &TStringManager::IsDENumber, "DE123", false},
    {"IsDENumberZero", &TStringManager::IsDENumberZero, "DE012345", true},
    {"IsDENumberZero", &TStringManager::IsDENumberZero, "DE112345", false},
    {"IsBoolean", &TStringManager::IsBoolean, "DE1234", false},
    {"IsBoolean", &TStringManager::IsBoolean, "true", true},
    {"IsBoolean", &TStringManager::IsBoolean, "false", true},
    {"IsBoolean", &TStringManager::IsBoolean, "True", false},
    {"IsBoolean", &TStringManager::IsBoolean, "truefalse", false},
    {"IsUpperCaseLabel", &TStringManager::IsUpperCaseLabel, "ABC", false},
    {"IsUpperCaseName", &TStringManager::IsUpperCaseName, "ABC", false},
    {"IsUpperCaseLabel", &TStringManager::IsUpperCaseLabel, "AB12", true},
    {"IsUpperCaseName", &TStringManager::IsUpperCaseName, "AB12", false},
    {"IsUpperCaseLabel", &TStringManager::IsUpperCaseLabel, "ABCD1", true},
    {"IsUpperCaseName", &TStringManager::IsUpperCaseName, "ABCD1", true},
    {"IsUpperCaseLabel", &TStringManager::IsUpperCaseLabel, "O'NEIL", true},
    {"IsUpperCaseName", &TStringManager::IsUpperCaseName, "O'NEIL", true},
    {"IsUpperCaseName", &TStringManager::IsUpperCaseName, "ST-JEAN. D", true},
    {"IsUpperCaseLabel", &TStringManager::IsUpperCaseLabel, "ABCd", false},
    {"IsUpperCaseLabel", &TStringManager::IsUpperCaseLabel, "AB\nCD", false},
    {"IsLettersDigitsCode", &TStringManager::IsLettersDigitsCode, "CM12345678901", true},
    {"IsLettersDigitsCode", &TStringManager::IsLettersDigitsCode, "CM1234567890", false},
    {"IsLettersDigitsCode", &TStringManager::IsLettersDigitsCode, "Cm12345678901", false},
    {"IsCip", &TStringManager::IsCip, "3400935", true},
    {"IsCip", &TStringManager::IsCip, "3400930000017", true},
    {"IsCip", &TStringManager::IsCip, "3400936", false},
    {"IsCip", &TStringManager::IsCip, " 3400935 ", true},
    {"IsCip", &TStringManager::IsCip, "\t3400935\r\n", true},
    {"IsCip", &TStringManager::IsCip, "3400 935", false},
    {"IsCip", &TStringManager::IsCip, "340093", false},
    {"IsCip7", &TStringManager::IsCip7, "3400935", true},
    {"IsCip7", &TStringManager::IsCip7, "3400930000017", false},
    {"IsCip13", &TStringManager::IsCip13, "3400930000017", true},
    {"IsCip13", &TStringManager::IsCip13, "3400930000018", false},
    {"IsCip13", &TStringManager::IsCip13, "3400935", false},
    {"IsPaymentTerms", &TStringManager::IsPaymentTerms, "comptant", true},
    {"IsPaymentTerms", &TStringManager::IsPaymentTerms, "30jours", true},
    {"IsPaymentTerms", &TStringManager::IsPaymentTerms, "Comptant", false},
    {"IsPaymentTerms", &TStringManager::IsPaymentTerms, "30jours ", false},
};

// The rows put related validators side by side on the same value, where a mix-up between their
// patterns would show. "FA012345" passes IsInvoiceNumberZero and IsInvoiceNumberSix but not
// IsInvoiceNumber, while "FA0123456" passes IsInvoiceNumberSix alone of the three.
TEST(Validators, Table)
{
    TestUtils::TRecordingSink Sink;
    for (const TCase& C : Cases) {
        // Both checks below sit on the same lines for the whole table, so this trace is what
        // identifies the failing row.
        SCOPED_TRACE(std::string(C.Name) + "(\"" + C.Value + "\")");
        // The inner parentheses are required: a call binds tighter than ".*", so without them the
        // expression does not compile.
        EXPECT_EQ((SM.*C.Validator)(C.Value), C.Expected);
        // Repeated calls reuse the compiled pattern and give the same answer.
        EXPECT_EQ((SM.*C.Validator)(C.Value), C.Expected);
    }
    // Looks at all lines, not just errors: a validator must not leave even a trace, whether it
    // accepts or refuses.
    EXPECT_TRUE(Sink.fLines.empty()) << "validators log nothing";
}

TEST(Validators, CipCheckDigitOverEveryLastDigit)
{
    // Exactly one last digit makes each body a valid code.
    for (const std::string Body : {"340093", "123456", "999999", "340093000001", "000000000000"}) {
        int Valid = 0;
        for (char D = '0'; D <= '9'; ++D)
            Valid += SM.IsCip(Body + D) ? 1 : 0;
        // Counting catches both kinds of mistake: 0 means that no digit is accepted, 2 or more
        // that the check lets wrong codes through. The body of zeros must have its one digit as
        // well.
        EXPECT_EQ(Valid, 1) << Body;
    }
}

TEST(MatchesRegExpr, WholeValueAnchorsAndLineBreaks)
{
    TestUtils::TRecordingSink Sink;
    // The call itself searches anywhere in the value; a caller that wants the whole value compared
    // has to write both anchors.
    EXPECT_TRUE(SM.MatchesRegExpr("^ABC$", "ABC"));
    EXPECT_FALSE(SM.MatchesRegExpr("^ABC$", "ABC DEF"));
    EXPECT_TRUE(SM.MatchesRegExpr("B", "ABC DEF"));     // unanchored: anywhere
    EXPECT_FALSE(SM.MatchesRegExpr("b", "ABC"));        // case-sensitive
    // "\r\n" is two bytes, so "a\r\nb" has four and a single point leaves one over; the next
    // pattern, with two points, fits.
    EXPECT_FALSE(SM.MatchesRegExpr("^a.b$", "a\r\nb")); // the point is one byte
    EXPECT_TRUE(SM.MatchesRegExpr("^a..b$", "a\r\nb")); // ... line breaks included
    // The point also crosses line breaks here, so ".*" can reach over "line1\n" to the X and on to
    // the end.
    EXPECT_TRUE(SM.MatchesRegExpr("^.*X.*$", "line1\nX\nline3"));
    // Many engines let '$' match before a final line break. Here that would let a value with a
    // stray "\n" pass as a whole match.
    EXPECT_FALSE(SM.MatchesRegExpr("^ABC$", "ABC\n")); // '$' only at the very end
    EXPECT_FALSE(SM.MatchesRegExpr("^B", "A\nB"));     // '^' only at the start
    // An empty pattern matches at the first position, so it accepts the value and is not reported
    // as malformed.
    EXPECT_TRUE(SM.MatchesRegExpr("", "anything"));
    EXPECT_TRUE(SM.MatchesRegExpr("^C.TE D'IVOIRE$", "COTE D'IVOIRE"));
    // The explicit lengths keep the zero byte: 5 bytes of pattern and 3 of value. Built from plain
    // C strings, both would stop after the 'a'.
    EXPECT_TRUE(SM.MatchesRegExpr(std::string("^a\0b$", 5), std::string("a\0b", 3)));
    // "123" satisfies the two-to-three repetition and ",45" the optional group, so counted repeats
    // and groups work together.
    EXPECT_TRUE(SM.MatchesRegExpr("^[0-9]{2,3}(,[0-9]+)?$", "123,45"));
    EXPECT_EQ(Sink.ErrorCount(), 0);
}

TEST(MatchesRegExpr, BadPatternIsReportedAsNoMatch)
{
    // Five different syntax errors: an unclosed group, an unclosed set, a repeat whose minimum 2
    // exceeds its maximum 1, a repeat with nothing before it, and a lone backslash at the end.
    for (const std::string Pattern : {"(", "^CAM[", "a{2,1}", "*", "\\"}) {
        // Created anew for each pattern, so the count of 1 below belongs to this pattern alone.
        TestUtils::TRecordingSink Sink;
        EXPECT_FALSE(SM.MatchesRegExpr(Pattern, "CAMEROUN(")) << Pattern;
        // ASSERT and not EXPECT, because the next step reads the last line, which does not exist
        // if nothing was logged.
        ASSERT_EQ(Sink.ErrorCount(), 1) << Pattern;
        // The pattern is a part of the message.
        const std::string& Line = Sink.fLines.back();
        // Compares the start of the line, up to the space after the pattern. What follows is left
        // open, as the wording of the engine's own explanation is not fixed here.
        EXPECT_EQ(Line.rfind("TStringManager.MatchesRegExpr : expression invalide : " + Pattern + " ", 0), 0u) << Line;
    }
}

TEST(MatchesRegExpr, RunawayMatchStopsAtTheLimit)
{
    // Nested repetition against a value that almost matches: exponential backtracking
    // that would run for ages without the engine's limits.
    TestUtils::TRecordingSink Sink;
    // Forty letters can be cut into groups in 2 to the power 39 ways, and the final "b" makes each
    // of them fail. The answer is false because the search was given up, not because a mismatch
    // was proved.
    EXPECT_FALSE(SM.MatchesRegExpr("^(a+)+$", std::string(40, 'a') + "b"));
    ASSERT_EQ(Sink.ErrorCount(), 1);
    // The wording differs from that of a malformed pattern, so the log tells a search that was
    // abandoned from an expression that is invalid.
    EXPECT_EQ(Sink.fLines.back().rfind("TStringManager.MatchesRegExpr : recherche abandonnée : ^(a+)+$ ", 0), 0u)
        << Sink.fLines.back();
    // The engine is still usable afterwards.
    EXPECT_TRUE(SM.MatchesRegExpr("^(a+)+$", std::string(40, 'a')));
}

} // namespace

} // namespace test_validators
