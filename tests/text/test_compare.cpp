// CompareValues, ComparePrefixed, the classify-once sort and Similarity.
#include <algorithm>
#include <random>

#include <gtest/gtest.h>

#include "tests/support/DecimalSeparator.h"
#include "tests/support/TestUtils.h"
#include "text/LString_Manager_unit.h"

namespace test_compare {

namespace {

TStringManager& SM = StringManager;

int Sign(int X) { return (X > 0) - (X < 0); }

class Comparing : public TestUtils::TBothSeparators { };
INSTANTIATE_BOTH_SEPARATORS(Comparing);

TEST_P(Comparing, CompareValuesByKind)
{
    TestUtils::TRecordingSink Sink;
    struct TCase {
        std::string A, B;
        int Sign;
    };
    const TCase Cases[] = {
        {"x", "x", 0},
        {"10", "9", 1}, // integers by value
        {"-5", "3", -1},
        {"123456789012345678", "123456789012345677", 1}, // beyond a double's precision
        {"9.5", "10", -1},                               // reals by value, either mark
        {"9,5", "10", -1},
        {"1,5", "1.5", 0},
        {"1.0", "1", 0},
        {"1234567890123456789", "2", 1}, // too long for an integer, still a real
        {"01/02/2021", "31/01/2021", 1}, // dates by date
        {"31/12/2020", "01/01/2021", -1},
        {"AV999", "AV1000", -1}, // document numbers by their digits
        {"DE9999", "DE10000", -1},
        {"FA99999", "FA10000", 1},
        {"FA012345", "FA0123456", -1}, // both pass the six-digit form
        {"FA12345", "FA012345", 1},    // no common form: bytes
        {"DE012345", "DE1234", -1},    // the zero form does not count
        {"AV999", "DE1000", -1},
        {"10", "abc", -1}, // mixed kinds: bytes
        {"10", "10/01/2020", -1},
        {"2", "10/01/2020", 1},
        {"abc", "abd", -1},
        {"ab", "abc", -1},
        {"", "a", -1},
        {"\xE9", "z", 1}, // unsigned bytes
    };
    for (const TCase& C : Cases) {
        EXPECT_EQ(Sign(SM.CompareValues(C.A, C.B)), C.Sign) << C.A << " / " << C.B;
        EXPECT_EQ(Sign(SM.CompareValues(C.B, C.A)), -C.Sign) << C.B << " / " << C.A;
    }
    EXPECT_EQ(Sink.ErrorCount(), 0);
}

TEST(CompareValues, CalendarInvalidDateSortsFirstAndIsReported)
{
    TestUtils::TRecordingSink Sink;
    EXPECT_LT(SM.CompareValues("31/02/2021", "01/01/2021"), 0);
    EXPECT_GT(SM.CompareValues("01/01/2021", "39/19/2021"), 0);
    EXPECT_EQ(SM.CompareValues("31/02/2021", "31/02/2021"), 0); // identical: nothing converted
    EXPECT_EQ(Sink.ErrorCount(), 2);
    EXPECT_TRUE(Sink.Has("erreur encodage date :  31/02/2021"));
    EXPECT_TRUE(Sink.Has("erreur encodage date :  39/19/2021"));
}

TEST(CompareValues, ComparePrefixed)
{
    EXPECT_EQ(SM.ComparePrefixed("CAM", "CAMEROUN"), 0);
    EXPECT_EQ(SM.ComparePrefixed("CAMEROUN", "CAM"), 0);
    EXPECT_EQ(SM.ComparePrefixed("1", "10"), 0);
    EXPECT_LT(SM.ComparePrefixed("", "A"), 0); // an empty string is nobody's prefix
    EXPECT_GT(SM.ComparePrefixed("A", ""), 0);
    EXPECT_EQ(SM.ComparePrefixed("", ""), 0);
    EXPECT_GT(SM.ComparePrefixed("GABON", "CAMEROUN"), 0);
    EXPECT_LT(SM.ComparePrefixed("9", "10"), 0);
}

// Values of every kind CompareValues tells apart, with near-misses of each kind and
// texts that sit between kinds ('10' against '10/01/2020').
std::vector<std::string> RandomKeys(std::mt19937& Random, size_t Count)
{
    auto Pick = [&](int N) { return static_cast<int>(Random() % static_cast<unsigned>(N)); };
    auto Digits = [&](int N) {
        std::string S;
        for (int I = 0; I < N; ++I)
            S += static_cast<char>('0' + Pick(10));
        return S;
    };
    auto TwoDigits = [&](int Max) {
        const int V = Pick(Max + 1);
        return std::string(1, static_cast<char>('0' + V / 10)) + static_cast<char>('0' + V % 10);
    };
    std::vector<std::string> Keys;
    while (Keys.size() < Count) {
        std::string K;
        switch (Pick(14)) {
        case 0: K = std::to_string(Pick(2000) - 1000); break;
        case 1: K = std::to_string(static_cast<int64_t>(Random()) * 1000003 + Pick(1000)); break;
        case 2: K = std::to_string(Pick(100) + 1) + Digits(17 + Pick(3)); break; // 18 to 22 digits
        case 3:
            K = (Pick(2) ? "-" : "") + std::to_string(Pick(500)) + (Pick(2) ? "," : ".") + Digits(1 + Pick(3));
            break;
        case 4: K = "0" + std::string(Pick(2) ? "," : ".") + Digits(1 + Pick(3)); break;
        case 5: K = TwoDigits(31) + "/" + TwoDigits(12) + "/" + std::to_string(1990 + Pick(40)); break;
        case 6: K = TwoDigits(39) + "/" + TwoDigits(19) + "/" + (Pick(2) ? "1" : "2") + Digits(3); break;
        case 7: K = "AV" + Digits(3 + Pick(2)); break;
        case 8: K = "DE" + Digits(4 + Pick(3)); break;
        case 9: K = "FA" + Digits(5 + Pick(3)); break;
        case 10: K = "FA0" + Digits(5 + Pick(2)); break;
        case 11: {
            static const char* Words[] = {
                "CAMEROUN", "GABON", "PHARMACIE DU LAC", "pharmacie", "", "10", "10/01", "AV", "FA", "-",
                "0",        "00",    "\xC3\xA9t\xC3\xA9"};
            K = Words[Pick(13)];
            break;
        }
        case 12: K = std::to_string(Pick(40)) + (Pick(2) ? "/01/2020" : "abc"); break;
        default: {
            const char Alphabet[] = "0123456789/,.-AFVDE a";
            for (int I = 0, N = Pick(9); I < N; ++I)
                K += Alphabet[Pick(sizeof Alphabet - 1)];
            break;
        }
        }
        Keys.push_back(K);
    }
    return Keys;
}

TEST_P(Comparing, KeysGiveTheSignOfCompareValuesForEveryPair)
{
    std::mt19937 Random(20240611);
    const std::vector<std::string> Keys = RandomKeys(Random, 450);
    std::vector<TCompareKey> Classified;
    for (const std::string& K : Keys)
        Classified.push_back(SM.MakeCompareKey(K));
    int Mismatches = 0;
    for (size_t I = 0; I < Keys.size(); ++I)
        for (size_t J = 0; J < Keys.size(); ++J) {
            const int Expected = Sign(SM.CompareValues(Keys[I], Keys[J]));
            const int Got = Sign(TStringManager::CompareKeys(Classified[I], Classified[J]));
            if (Expected != Got && ++Mismatches <= 10)
                ADD_FAILURE() << '"' << Keys[I] << "\" / \"" << Keys[J] << "\": CompareValues " << Expected << ", keys "
                              << Got;
        }
    EXPECT_EQ(Mismatches, 0);
}

TEST_P(Comparing, SortOrderIsThatOfPairwiseCompareValues)
{
    std::mt19937 Random(7);
    for (int Round = 0; Round < 3; ++Round) {
        const std::vector<std::string> Keys = RandomKeys(Random, 2000);
        // The reference: the same stable merge sort, asking CompareValues for every pair.
        std::vector<int> Expected(Keys.size());
        for (size_t I = 0; I < Keys.size(); ++I)
            Expected[I] = static_cast<int>(I);
        std::stable_sort(Expected.begin(), Expected.end(), [&](int A, int B) {
            return SM.CompareValues(Keys[static_cast<size_t>(A)], Keys[static_cast<size_t>(B)]) < 0;
        });
        EXPECT_EQ(SM.SortOrderByCompareValues(Keys), Expected);

        std::vector<std::string> Sorted = Keys;
        SM.SortKeysByCompareValues(Sorted);
        for (size_t I = 0; I < Keys.size(); ++I)
            ASSERT_EQ(Sorted[I], Keys[static_cast<size_t>(Expected[I])]) << I;
    }
}

TEST(CompareValues, SortWithinOneKindIsAscending)
{
    std::vector<std::string> Dates = {"05/03/2021", "31/12/2020", "01/01/2021", "05/03/2021",
                                      "29/02/2020", "01/02/2021", "31/01/2021"};
    SM.SortKeysByCompareValues(Dates);
    EXPECT_EQ(Dates, (std::vector<std::string>{"29/02/2020", "31/12/2020", "01/01/2021", "31/01/2021", "01/02/2021",
                                               "05/03/2021", "05/03/2021"}));
    std::vector<std::string> Mixed = {"AV1000", "10", "9", "AV999", "-1.5", "abc"};
    SM.SortKeysByCompareValues(Mixed);
    EXPECT_EQ(Mixed, (std::vector<std::string>{"-1.5", "9", "10", "AV999", "AV1000", "abc"}));
    EXPECT_TRUE(SM.SortOrderByCompareValues({}).empty());
}

TEST(CompareValues, NumbersBeyondADoubleSortAfterTheOthersSilently)
{
    TestUtils::TRecordingSink Sink;
    const std::string Huge(400, '9');
    const std::string Large = "1" + std::string(300, '0'); // still a double
    std::vector<std::string> Keys = {Huge, Large, "-" + Huge, "12,5", "0"};
    SM.SortKeysByCompareValues(Keys);
    EXPECT_EQ(Keys, (std::vector<std::string>{"-" + Huge, "0", "12,5", Large, Huge}));
    EXPECT_EQ(SM.CompareValues(Huge, Large), 1);
    EXPECT_EQ(SM.CompareValues(Large, Huge + ",5"), -1);
    EXPECT_EQ(Sink.ErrorCount(), 0);
}

// A plain, slow scoring to check the library's against. Every pair of equal characters
// (i in A, j in B) is a candidate link, listed in (i, j) order. Two links cross when one
// lies before the other in A and after it (or at the same place) in B. Each pass adds to
// every candidate the number of candidates it crosses (the counts carry over from pass to
// pass), keeps the first candidate with the fewest, and drops every candidate that crosses
// it. The score is 200 times the links kept over the two lengths together (100 for two
// empty values). The library counts its conflicts another way and must agree on the score.
double ReferenceSimilarity(const std::string& A, const std::string& B)
{
    std::vector<TLink> Candidates;
    for (size_t I = 0; I < A.size(); ++I)
        for (size_t J = 0; J < B.size(); ++J)
            if (A[I] == B[J])
                Candidates.push_back({static_cast<int>(I + 1), static_cast<int>(J + 1), 0});
    auto Cross = [](const TLink& P, const TLink& Q) {
        return (P.Pos1 <= Q.Pos1 && P.Pos2 >= Q.Pos2) || (P.Pos1 >= Q.Pos1 && P.Pos2 <= Q.Pos2);
    };
    std::vector<TLink> Result;
    while (!Candidates.empty()) {
        for (TLink& P : Candidates)
            for (const TLink& Q : Candidates)
                P.Conflicts += Cross(P, Q) ? 1 : 0;
        size_t Best = 0;
        for (size_t I = 1; I < Candidates.size(); ++I)
            if (Candidates[I].Conflicts < Candidates[Best].Conflicts)
                Best = I;
        const TLink Chosen = Candidates[Best];
        Result.push_back(Chosen);
        std::erase_if(Candidates, [&](const TLink& Q) { return Cross(Chosen, Q); });
    }
    if (A.size() + B.size() == 0)
        return 100.0;
    return static_cast<double>(Result.size()) * 200.0 / static_cast<double>(A.size() + B.size());
}

TEST(Similarity, Examples)
{
    EXPECT_DOUBLE_EQ(SM.Similarity("", ""), 100.0);
    EXPECT_DOUBLE_EQ(SM.Similarity("abc", "abc"), 100.0);
    EXPECT_DOUBLE_EQ(SM.Similarity("ab", "ba"), 50.0);
    EXPECT_DOUBLE_EQ(SM.Similarity("abc", "axc"), 400.0 / 6.0);
    EXPECT_DOUBLE_EQ(SM.Similarity("abc", ""), 0.0);
    EXPECT_DOUBLE_EQ(SM.Similarity("", "abc"), 0.0);
    EXPECT_DOUBLE_EQ(SM.Similarity("ABC", "abc"), 0.0);
    EXPECT_DOUBLE_EQ(SM.Similarity("CAMEROUN", "CAMEROUN"), 100.0);
}

TEST(Similarity, LongValuesCompareTheirFirstCharactersAndAreReported)
{
    // 20,000 characters each: the whole table would take gigabytes.
    std::string A, B;
    for (int I = 0; I < 20000; ++I) {
        A += static_cast<char>('a' + I % 7);
        B += static_cast<char>('a' + I % 5);
    }
    // Values of the longest length compared are scored whole and silently (the pairwise
    // test above checks the score itself on short values).
    const size_t Max = TStringManager::kSimilarityMaxLength;
    TestUtils::TRecordingSink Sink;
    const double Prefixes = SM.Similarity(A.substr(0, Max), B.substr(0, Max));
    EXPECT_GT(Prefixes, 0.0);
    EXPECT_EQ(Sink.ErrorCount(), 0);
    EXPECT_DOUBLE_EQ(SM.Similarity(A, B), Prefixes);
    EXPECT_EQ(Sink.ErrorCount(), 1);
}

TEST(Similarity, SameScoreAsThePairwiseAlgorithm)
{
    // Small alphabets give many equal characters, so many crossings and ties.
    std::mt19937 Random(99);
    for (int Round = 0; Round < 400; ++Round) {
        const char* Alphabet = Round % 2 ? "ab" : "abcdE ";
        const size_t Letters = std::char_traits<char>::length(Alphabet);
        std::string A, B;
        for (size_t I = 0, N = Random() % 13; I < N; ++I)
            A += Alphabet[Random() % Letters];
        for (size_t I = 0, N = Random() % 13; I < N; ++I)
            B += Alphabet[Random() % Letters];
        ASSERT_DOUBLE_EQ(SM.Similarity(A, B), ReferenceSimilarity(A, B)) << '"' << A << "\" / \"" << B << '"';
    }
}

} // namespace

} // namespace test_compare
