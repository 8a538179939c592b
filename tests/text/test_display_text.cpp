// Folding for searches and grouping of amounts for display.
#include <gtest/gtest.h>

#include "text/LDisplayText_unit.h"

namespace test_display_text {

namespace {

struct TFoldCase {
    const char* Text;
    const char* Folded;
};

TEST(FoldForSearch, CapitalsWithoutAccents)
{
    const TFoldCase Cases[] = {
        {"therese", "THERESE"},
        {"TH\xC3\x89R\xC3\x88SE", "THERESE"},           // THÉRÈSE
        {"h\xC3\xB4pital", "HOPITAL"},                  // hôpital
        {"H\xC3\x94PITAL", "HOPITAL"},                  // HÔPITAL
        {"Fran\xC3\xA7ois", "FRANCOIS"},                // François
        {"\xC5\x93uvre \xC3\x86gide", "OEUVRE AEGIDE"}, // œuvre Ægide
        {"Stra\xC3\x9F"
         "e",
         "STRASSE"}, // Straße
        {"\xC5\xBD"
         "ofia \xC4\x8D",
         "ZOFIA C"},                                  // Žofia č (Latin Extended-A)
        {"TH\x45\xCC\x81RE\xCC\x80SE", "THERESE"},    // decomposed: E + combining accents
        {"n\xC2\xB0 12 & 3;4", "N\xC2\xB0 12 & 3;4"}, // signs and digits stay
        {"2\xC3\x97"
         "3",
         "2\xC3\x97"
         "3"},                                    // × is not a letter
        {"\xD0\xB4\xD0\xB0", "\xD0\xB4\xD0\xB0"}, // another script stays as it is
        {"bad \xC3", "BAD \xC3"},                 // a cut sequence stays, no overrun
        {"\xC3\x28", "\xC3("},                    // lead byte without continuation
        {"", ""},
    };
    for (const TFoldCase& Case : Cases)
        EXPECT_EQ(FoldForSearch(Case.Text), Case.Folded) << Case.Text;
}

// Spaces in the expected texts stand for no-break spaces.
std::string WithNbsp(std::string Text)
{
    for (size_t At = Text.find(' '); At != std::string::npos; At = Text.find(' ', At))
        Text.replace(At, 1, "\xC2\xA0");
    return Text;
}

TEST(GroupThousands, GroupsTheIntegerPart)
{
    const TFoldCase Cases[] = {
        {"1975355,00", "1 975 355,00"},
        {"-1975355.5", "-1 975 355.5"},
        {"100000", "100 000"},
        {"1000", "1 000"},
        {"999", "999"},
        {"0,05", "0,05"},
        {"-12", "-12"},
    };
    for (const TFoldCase& Case : Cases)
        EXPECT_EQ(GroupThousands(Case.Text), WithNbsp(Case.Folded)) << Case.Text;
    EXPECT_EQ(GroupThousands("1234567", "."), "1.234.567");
}

TEST(GroupThousands, LeavesAnythingElseAsWritten)
{
    for (const char* Text : {"", "-", "12,", ",50", "1 000,00", "12a", "1,2,3", "FA10003", "--5", "1e6"})
        EXPECT_EQ(GroupThousands(Text), Text) << Text;
}

// One format for every amount the program writes: the server's "200000,00", a typed
// "25 000", a proposal "2142880" all read the same way.
TEST(FormatAmount, GroupedWithTwoDecimalsAfterAComma)
{
    const std::string Nbsp = "\xC2\xA0";
    const struct {
        std::string In, Out;
    } Cases[] = {
        {"200000,00", "200" + Nbsp + "000,00"},
        {"2142880", "2" + Nbsp + "142" + Nbsp + "880,00"},
        {"25 000", "25" + Nbsp + "000,00"},
        {"25" + Nbsp + "000,5", "25" + Nbsp + "000,50"},
        {"1\xE2\x80\xAF"
         "975\xE2\x80\xAF"
         "355.00",
         "1" + Nbsp + "975" + Nbsp + "355,00"},
        {"-150", "-150,00"},
        {"0", "0,00"},
        {"007,5", "7,50"},
        {"12.345", "12,35"},
        {"99.995", "100,00"},
        {"999999,999", "1" + Nbsp + "000" + Nbsp + "000,00"},
        {"-0,001", "0,00"},
        // Anything else stays as written.
        {"", ""},
        {"abc", "abc"},
        {"12 34", "12 34"},
        {"1234 567", "1234 567"},
        {" 12", " 12"},
        {"12,", "12,"},
        {"1,2,3", "1,2,3"},
        {"-", "-"},
        {"en attente", "en attente"},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(FormatAmount(Case.In), Case.Out) << Case.In;
}

} // namespace

} // namespace test_display_text
