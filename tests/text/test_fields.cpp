// Fields, searching, cutting and the INI line operations of the shared string manager.
#include <gtest/gtest.h>

#include "tests/support/TestUtils.h"
#include "text/LString_Manager_unit.h"

namespace test_fields {

namespace {

TStringManager& SM = StringManager;

TEST(Fields, CountAndGet)
{
    struct TCase {
        std::string S;
        int Count;
        std::vector<std::string> Fields; // fields 1..Count
    };
    const TCase Cases[] = {
        {"", 0, {}},
        {"a", 1, {"a"}},
        {";", 2, {"", ""}},
        {"a;b;", 3, {"a", "b", ""}},
        {"a;;c", 3, {"a", "", "c"}},
        {";x;;yy;", 5, {"", "x", "", "yy", ""}},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.S);
        EXPECT_EQ(SM.CountFields(C.S, ';'), C.Count);
        for (int N = 1; N <= C.Count; ++N)
            EXPECT_EQ(SM.GetField(C.S, N, ';'), C.Fields[static_cast<size_t>(N - 1)]) << N;
        // Outside 1..Count there is nothing.
        EXPECT_EQ(SM.GetField(C.S, 0, ';'), "");
        EXPECT_EQ(SM.GetField(C.S, -1, ';'), "");
        EXPECT_EQ(SM.GetField(C.S, C.Count + 1, ';'), "");

        std::vector<std::string> List = {"stale"};
        SM.FieldsToStringList(C.S, ';', &List);
        EXPECT_EQ(List, C.Fields);
    }
    EXPECT_EQ(SM.GetField("k=v=w", 2, '='), "v");
}

TEST(Fields, ListWithoutListIsReported)
{
    TestUtils::TRecordingSink Sink;
    SM.FieldsToStringList("a;b", ';', nullptr);
    EXPECT_EQ(Sink.ErrorCount(), 1);
    EXPECT_TRUE(Sink.Has("TStringManager.FieldsToStringList:CREE LE STRINGLIST ABRUTI !! "));
}

TEST(Searching, Positions)
{
    EXPECT_EQ(SM.FindPos("", "abc"), 0);
    EXPECT_EQ(SM.FindPos("c", ""), 0);
    EXPECT_EQ(SM.FindPos("c", "abc"), 3);
    EXPECT_EQ(SM.FindPos("bc", "abcbc"), 2);
    EXPECT_EQ(SM.FindPos("B", "abc"), 0); // case-sensitive
    EXPECT_EQ(SM.FindPos("abcd", "abc"), 0);

    EXPECT_EQ(SM.FindNthPos("aa", "aaaa", 1), 1);
    EXPECT_EQ(SM.FindNthPos("aa", "aaaa", 3), 3); // overlapping matches count
    EXPECT_EQ(SM.FindNthPos("aa", "aaaa", 4), 0);
    EXPECT_EQ(SM.FindNthPos("a", "abc", 0), 0);
    EXPECT_EQ(SM.FindNthPos("", "abc", 1), 0);
    EXPECT_EQ(SM.FindNthPos("}", "{a}{b}{c}", 2), 6);
}

TEST(Searching, BeginsEndsReverse)
{
    struct TCase {
        std::string S, Affix;
        bool Begins, Ends;
    };
    const TCase Cases[] = {
        {"abc", "ab", true, false},    {"abc", "bc", false, true}, {"abc", "abc", true, true},
        {"abc", "abcd", false, false}, {"", "", false, false},     {"abc", "", false, false},
        {"", "a", false, false},       {"aXa", "a", true, true},
    };
    for (const TCase& C : Cases) {
        EXPECT_EQ(SM.BeginsWith(C.S, C.Affix), C.Begins) << C.S << " / " << C.Affix;
        EXPECT_EQ(SM.EndsWith(C.S, C.Affix), C.Ends) << C.S << " / " << C.Affix;
    }
    EXPECT_EQ(SM.ReverseString("abc"), "cba");
    EXPECT_EQ(SM.ReverseString(""), "");
}

TEST(Cutting, SubString)
{
    struct TCase {
        std::string S;
        int From, To;
        std::string Expected;
    };
    const TCase Cases[] = {
        {"abcdef", 0, 3, "abc"}, {"abc", 2, 10, "bc"}, {"abc", 3, 2, ""}, {"abc", 2, 2, "b"},
        {"abc", -5, -1, ""},     {"abc", 4, 9, ""},    {"", 1, 3, ""},    {"abc", -2147483647 - 1, 2147483647, "abc"},
    };
    for (const TCase& C : Cases)
        EXPECT_EQ(SM.SubString(C.S, C.From, C.To), C.Expected) << C.S << " " << C.From << ".." << C.To;
}

TEST(Cutting, ReplaceTrimKeep)
{
    EXPECT_EQ(SM.ReplaceAll("aXbXc", "X", "--"), "a--b--c");
    EXPECT_EQ(SM.ReplaceAll("aaa", "aa", "b"), "ba");
    EXPECT_EQ(SM.ReplaceAll("abc", "", "x"), "abc");
    EXPECT_EQ(SM.ReplaceAll("aa", "a", "aa"), "aaaa"); // replacement text is not rescanned
    EXPECT_EQ(SM.ReplaceAll("XabX", "X", ""), "ab");

    EXPECT_EQ(SM.ExpandLineBreaks("a\\nb"), "a\r\nb");
    EXPECT_EQ(SM.ExpandLineBreaks("\\\\n\\"), "\\\r\n\\");

    EXPECT_EQ(SM.TrimChar("  a b  ", ' '), "a b");
    EXPECT_EQ(SM.TrimChar("xxxx", 'x'), "");
    EXPECT_EQ(SM.TrimChar("\t a \t", ' '), "\t a \t"); // only the given character goes
    EXPECT_EQ(SM.TrimChar("", ' '), "");

    EXPECT_EQ(SM.KeepChars("a1b2-c3", "0123456789"), "123");
    EXPECT_EQ(SM.KeepChars("\xC3\xA9t\xC3\xA9", "t"), "t");
    EXPECT_EQ(SM.KeepChars("abc", ""), "");

    EXPECT_EQ(SM.PointsToCommas("1.2.3"), "1,2,3");
    EXPECT_EQ(SM.CommasToPoints("1,2,3"), "1.2.3");
}

TEST(IniLines, Classification)
{
    struct TCase {
        std::string Line, Type;
    };
    const TCase Cases[] = {
        {"[general]", "section"}, {"  [a b]  ", "section"}, {"[]", "section"},    {"  ; x", "comment"},
        {"'x", "comment"},        {"   ", "comment"},       {"", "comment"},      {";a=b", "comment"},
        {"=x", "keyvalue"},       {"key = v", "keyvalue"},  {"[a=b", "keyvalue"}, {"[a", "error"},
        {"abc", "error"},         {"\tabc", "error"},
    };
    for (const TCase& C : Cases)
        EXPECT_EQ(SM.GetIniLineType(C.Line), C.Type) << '"' << C.Line << '"';

    EXPECT_EQ(SM.GetIniSectionName("[general]"), "general");
    EXPECT_EQ(SM.GetIniSectionName("  [ a b ] x"), " a b ");
    EXPECT_EQ(SM.GetIniKey("key = v"), "key ");
    EXPECT_EQ(SM.GetIniKey("=v"), "");
    EXPECT_EQ(SM.GetIniValue("key = v"), " v");
    EXPECT_EQ(SM.GetIniValue("a=b=c"), "b");
    EXPECT_EQ(SM.GetIniValue("a="), "");
}

} // namespace

} // namespace test_fields
