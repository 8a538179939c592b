/*
 * Checks the integer helpers, the owning object list and the sorted list of string pairs. The
 * lists report misuse to the log instead of throwing, so a test that expects such a report builds
 * a recording sink first and then reads the lines it caught. Ownership is checked through an
 * object that counts its live instances: the count shows whether a list kept, released or freed an
 * item.
 */
#include <gtest/gtest.h>

#include "base/LTypes_unit.h"
#include "tests/support/TestUtils.h"

namespace test_types {

using TestUtils::TRecordingSink;

namespace {

// Counts live instances so that tests can see what a list frees.
struct TCounted : TObject {
    // The counter must outlive the instance, so the tests declare it before the list.
    explicit TCounted(int* Alive) : fAlive(Alive) { ++*fAlive; }
    ~TCounted() override { --*fAlive; }
    int* fAlive;
};

std::vector<std::string> Keys(const TListOfPairOfStrings& L)
{
    std::vector<std::string> R;
    for (int I = 0; I < L.getCount(); ++I)
        R.push_back(L.GetPair(I)->Key);
    return R;
}

} // namespace

TEST(Integers, MinMaxBetween)
{
    EXPECT_EQ(Min(3, -2), -2);
    EXPECT_EQ(Max(3, -2), 3);
    // The bounds are inclusive and may come in either order.
    struct {
        int Value, B1, B2;
        bool Expected;
    } Cases[] = {{5, 10, 1, true},  {5, 1, 10, true},  {1, 1, 10, true},
                 {10, 1, 10, true}, {0, 1, 10, false}, {11, 10, 1, false}};
    for (const auto& C : Cases)
        EXPECT_EQ(Between(C.Value, C.B1, C.B2), C.Expected) << C.Value << " " << C.B1 << " " << C.B2;
}

TEST(MyList, InsertAppendsAndRejectsBadIndexes)
{
    TRecordingSink Sink;
    int Alive = 0;
    TMyList L;
    for (int I = 0; I < 3; ++I)
        L.Insert(L.getCount(), std::make_unique<TCounted>(&Alive));
    // Only the address is kept for the comparison; the next line gives the object to the list.
    TObject* Fourth = new TCounted(&Alive);
    L.Insert(3, std::unique_ptr<TObject>(Fourth));
    EXPECT_EQ(L.getCount(), 4);
    EXPECT_EQ(L.GetItem(3), Fourth);

    L.Insert(5, std::make_unique<TCounted>(&Alive));
    EXPECT_EQ(L.getCount(), 4);
    EXPECT_TRUE(Sink.Has("llTypes_Unit:TMyList.Insert: index trop grand  5"));
    L.Insert(-1, std::make_unique<TCounted>(&Alive));
    EXPECT_TRUE(Sink.Has("llTypes_Unit:TMyList.Insert: index negatif  -1"));
    L.Insert(0, nullptr);
    EXPECT_TRUE(Sink.Has("llTypes_Unit:TMyList.Insert:Non Assigned Item"));
    EXPECT_EQ(L.getCount(), 4);
    EXPECT_EQ(Alive, 4); // rejected items are not kept alive
}

TEST(MyList, DeleteLeavesTheItemAliveAndClearFreesAll)
{
    TRecordingSink Sink;
    int Alive = 0;
    {
        TMyList L;
        for (int I = 0; I < 3; ++I)
            L.Insert(I, std::make_unique<TCounted>(&Alive));
        // The pointer has to be taken before Delete, which removes the item without freeing it;
        // otherwise nothing would own the object.
        TObject* Second = L.GetItem(1);
        L.Delete(1);
        std::unique_ptr<TObject> Owned(Second); // the deleter now owns it
        EXPECT_EQ(L.getCount(), 2);
        EXPECT_EQ(Alive, 3);

        L.Delete(5);
        EXPECT_EQ(Sink.fLines.back(), "lTypes_Unit:TMyList.Delete : Bad index  5");
        EXPECT_EQ(L.getCount(), 2);
    }
    EXPECT_EQ(Alive, 0); // the list freed its two items, the test freed the third
}

TEST(MyList, GetItemOutOfRangeLogsTwoErrors)
{
    TRecordingSink Sink;
    TMyList L;
    EXPECT_EQ(L.GetItem(-1), nullptr);
    // One bad index logs two blocks of three lines: the range error, then the null result.
    const std::vector<std::string> Expected = {
        "", "----------ERROR----------", "TMyList.GetItem[ -1 ] : index hors limites",
        "", "----------ERROR----------", "TMyList.GetItem : Result est nil"};
    EXPECT_EQ(Sink.fLines, Expected);
}

TEST(PairList, SortedUniqueCaseSensitiveKeys)
{
    TRecordingSink Sink;
    TListOfPairOfStrings L;
    EXPECT_EQ(L.FindKey("x"), 0);
    L.add("b", "2");
    L.add("a", "1");
    L.add("c", "3");
    L.add("B", "upper");
    L.add("port", "p");
    L.add("Port", "P");
    EXPECT_EQ(Keys(L), (std::vector<std::string>{"B", "Port", "a", "b", "c", "port"}));
    EXPECT_EQ(L.getValue("Port"), "P");
    EXPECT_EQ(L.getValue("port"), "p");
    EXPECT_EQ(Sink.ErrorCount(), 0);
    // FindKey gives the place where a missing key would go: B, Port, a and b come before bb, hence
    // 4, and z goes to the end, 6.
    EXPECT_EQ(L.FindKey("bb"), 4);
    EXPECT_EQ(L.FindKey("z"), 6);
}

TEST(PairList, FindKeyAgreesWithALinearScan)
{
    TListOfPairOfStrings L;
    std::vector<std::string> Sorted;
    // The keys run from k100 to k138. Order is by text, so k95 comes after k138 and is expected at
    // 20, the count, while k101 gives 1.
    for (int I = 0; I < 40; I += 2) {
        const std::string K = "k" + std::to_string(100 + I);
        L.add(K, "v");
        Sorted.push_back(K);
    }
    for (int I = 95; I < 145; ++I) {
        const std::string K = "k" + std::to_string(I);
        const int Expected = static_cast<int>(std::lower_bound(Sorted.begin(), Sorted.end(), K) - Sorted.begin());
        EXPECT_EQ(L.FindKey(K), Expected) << K;
    }
}

TEST(PairList, DuplicateEmptyAndMissingKeys)
{
    TRecordingSink Sink;
    TListOfPairOfStrings L;
    L.add("k", "1");
    // A duplicate key logs an error but still replaces the value.
    L.add("k", "2");
    EXPECT_EQ(L.getCount(), 1);
    EXPECT_EQ(L.getValue("k"), "2");
    EXPECT_EQ(Sink.ErrorCount(), 1);
    EXPECT_TRUE(Sink.Has("LTypes_Unit:TListOfPairOfStrings.add:clé deja existante : k"));

    Sink.Clear();
    L.add("", "x");
    EXPECT_EQ(L.getCount(), 1);
    EXPECT_TRUE(Sink.Has("LTypes_Unit:TListOfPairOfStrings.add: cle vide"));

    Sink.Clear();
    // An empty value only earns a warning and is stored, unlike an empty key.
    L.add("e", "");
    EXPECT_EQ(L.getCount(), 2);
    EXPECT_EQ(Sink.fLines,
              (std::vector<std::string>{"---Warning---", "LTypes_Unit:TListOfPairOfStrings.add: data vide"}));

    Sink.Clear();
    TListOfPairOfStrings Empty;
    EXPECT_EQ(Empty.getValue("zz"), "");
    EXPECT_EQ(Sink.fLines, (std::vector<std::string>{"---Warning---",
                                                     "TListOfPairOfStrings.getValue: parametre n'existe pas : zz"}));
}

} // namespace test_types
