// The flat-file table: loading, cells and their errors, indexes, bisection and the six
// search modes, and the reference tables shipped in Data/.
#include <algorithm>
#include <functional>
#include <random>
#include <set>

#include <gtest/gtest.h>

#include "tests/support/TestUtils.h"
#include "text/LString_Manager_unit.h"
#include "text/Ldatabase_unit.h"

namespace test_database {

using TestUtils::TRecordingSink;
using TestUtils::WriteFile;

namespace {

// Loads Content from a file of the working directory.
std::unique_ptr<TMyDatabase> TableOf(const std::string& Content)
{
    WriteFile("table.db", Content);
    return std::make_unique<TMyDatabase>("table.db");
}

std::vector<std::string> ColumnOf(const TMyDatabase& Db, int Field)
{
    std::vector<std::string> Values;
    for (int Pos = 0; Pos < Db.GetRecordCount(); ++Pos)
        Values.push_back(Db.DBGetString(Field, Pos));
    return Values;
}

// Values of one field in the order of its index.
std::vector<std::string> IndexOrder(const TMyDatabase& Db, int Field)
{
    std::vector<std::string> Values;
    const TMyList* Index = Db.GetIndex(Field);
    for (int I = 0; Index && I < Index->getCount(); ++I)
        Values.push_back(static_cast<const TPairOfStringInt*>(Index->GetItem(I))->StringValue);
    return Values;
}

// Values of the records found by the last Find, in the order found.
std::vector<std::string> FoundValues(const TMyDatabase& Db, int Field)
{
    std::vector<std::string> Values;
    for (int Pos : Db.GetFound())
        Values.push_back(Db.DBGetString(Field, Pos));
    return Values;
}

} // namespace

TEST(Database, LoadsFieldsAndRecordsWhateverTheLineBreaks)
{
    // CR LF, LF and CR all end lines; the final break adds no record.
    auto Db = TableOf("F1;F2\r\na;b;extra\nc\r\r\nx\\ny;z\r\n");
    EXPECT_EQ(Db->GetFieldCount(), 2);
    EXPECT_EQ(Db->GetFieldPos("F2"), 1);
    EXPECT_EQ(Db->GetRecordCount(), 4);
    EXPECT_EQ(ColumnOf(*Db, 0), (std::vector<std::string>{"a", "c", "", "x\r\ny"}));
    EXPECT_EQ(ColumnOf(*Db, 1), (std::vector<std::string>{"b", "", "", "z"}));
    EXPECT_EQ(Db->GetFileName(), "table.db");
    EXPECT_FALSE(Db->IsDeleted(3));
}

TEST(Database, MissingFileLeavesAnEmptyTable)
{
    TRecordingSink Sink;
    TMyDatabase Db("./Data/absent.db");
    EXPECT_TRUE(Sink.Has("LDatabase_Unit:TMyDatabase.Create : bad filename ./Data/absent.db"));
    EXPECT_EQ(Db.GetFieldCount(), 0);
    EXPECT_EQ(Db.GetRecordCount(), 0);
    Sink.Clear();
    Db.Find("Nom Pays", "^CAMEROUN$", smRegExpr);
    EXPECT_EQ(Db.GetFoundCount(), 0);
    EXPECT_TRUE(Sink.Has("TMyDatabase.GetFieldPos:impossible de trouver le champ Nom Pays"));
}

TEST(Database, HeaderOnlyTable)
{
    auto Db = TableOf("A;B;C\n");
    EXPECT_EQ(Db->GetFieldCount(), 3);
    EXPECT_EQ(Db->GetRecordCount(), 0);
    TRecordingSink Sink;
    for (int Mode : {smExact, smPrefix}) {
        Sink.Clear();
        Db->Find("B", "x", Mode);
        EXPECT_EQ(Db->GetFoundCount(), 0);
        EXPECT_TRUE(Sink.Has("TMyDatabase.DichotomicFindFirst:Paire Start / Finish non valide : 0,-1"))
            << "mode " << Mode;
    }
    Sink.Clear();
    for (int Mode : {smRegExpr, smSimilarity, smContains, smContainedIn}) {
        Db->Find("B", "x", Mode);
        EXPECT_EQ(Db->GetFoundCount(), 0) << "mode " << Mode;
    }
    EXPECT_TRUE(Sink.fLines.empty());
}

TEST(Database, EmptyFileHasNoFields)
{
    TRecordingSink Sink;
    auto Db = TableOf("");
    EXPECT_EQ(Db->GetFieldCount(), 0);
    EXPECT_EQ(Db->GetRecordCount(), 0);
    EXPECT_EQ(Sink.ErrorCount(), 1);
}

TEST(Database, OutOfRangeCellsAreReportedAndChangeNothing)
{
    auto Db = TableOf("Nom Pays;Code\nGABON;1\nTCHAD;2\n");
    TRecordingSink Sink;
    struct TCase {
        std::function<void()> Call;
        std::string Line;
    };
    const TCase Cases[] = {
        {[&] { Db->SetData(2, 0, "X"); }, "TMyDatabase.SetData: Bad Field / pos :  2 0"},
        {[&] { Db->SetData(0, 2, "X"); }, "TMyDatabase.SetData: Bad Field / pos :  0 2"},
        {[&] { Db->SetData(-1, 0, "X"); }, "TMyDatabase.SetData: Bad Field / pos :  -1 0"},
        {[&] { EXPECT_EQ(Db->DBGetString(2, 0), ""); }, "TMyDatabase.DBGetString: champ hors limites 2"},
        {[&] { EXPECT_EQ(Db->DBGetString(0, 2), ""); }, "TMyDatabase.DBGetString: index hors limites  2"},
        {[&] { EXPECT_FALSE(Db->IsDeleted(2)); },
         "TMyDatabase.IsDeleted:Index 2 en dehors des limites du dynamic array"},
        {[&] { EXPECT_EQ(Db->GetFieldPos("nom pays"), -1); },
         "TMyDatabase.GetFieldPos:impossible de trouver le champ nom pays"},
    };
    for (const TCase& Case : Cases) {
        Sink.Clear();
        Case.Call();
        EXPECT_EQ(Sink.ErrorCount(), 1) << Case.Line;
        EXPECT_TRUE(Sink.Has(Case.Line)) << Case.Line;
    }
    EXPECT_EQ(ColumnOf(*Db, 0), (std::vector<std::string>{"GABON", "TCHAD"}));
    EXPECT_EQ(ColumnOf(*Db, 1), (std::vector<std::string>{"1", "2"}));

    // A table without records has no value arrays for its fields, nor flags.
    auto Empty = TableOf("A\n");
    Sink.Clear();
    EXPECT_EQ(Empty->DBGetString(0, 0), "");
    EXPECT_FALSE(Empty->IsDeleted(0));
    EXPECT_TRUE(Sink.Has("TMyDatabase.DBGetString: fDatas[0] not assigned"));
    EXPECT_TRUE(Sink.Has("TMyDatabase.IsDeleted:trying to acces a non assigned dynamic array"));
    TMyDatabase None("absent.db");
    Sink.Clear();
    EXPECT_EQ(None.DBGetString(0, 0), "");
    EXPECT_TRUE(Sink.Has("TMyDatabase.DBGetString: fDatas not assigned"));
}

TEST(Database, IndexesSortByKindOfValue)
{
    auto Db = TableOf("N;D;T\n10;01/02/2021;b\n9;31/01/2021;a\n-3;15/12/2020;c\n100;02/01/2021;B\n");
    EXPECT_EQ(IndexOrder(*Db, 0), (std::vector<std::string>{"-3", "9", "10", "100"}));
    EXPECT_EQ(IndexOrder(*Db, 1), (std::vector<std::string>{"15/12/2020", "02/01/2021", "31/01/2021", "01/02/2021"}));
    EXPECT_EQ(IndexOrder(*Db, 2), (std::vector<std::string>{"B", "a", "b", "c"}));

    // A changed value is found after the next Find rebuilds the stale index.
    Db->SetData(0, 1, "1000");
    Db->Find("N", "1000", smExact);
    EXPECT_EQ(Db->GetFound(), (std::vector<int>{1}));
    // So is one after the indexes were cleared.
    Db->ClearIndexes();
    Db->Find("T", "c", smExact);
    EXPECT_EQ(Db->GetFound(), (std::vector<int>{2}));
}

TEST(Database, MixedValuesStillGiveAWholeIndex)
{
    // '9' < '10' by value, '10' < '1a' and '1a' < '9' by bytes: the comparison is not a
    // strict order over such values, and the sort must neither lose nor invent entries.
    std::mt19937 Random(7);
    const std::vector<std::string> Pieces = {"9",      "10",  "1a", "01/02/2021", "31/01/2021", "AV999",
                                             "AV1000", "2.5", "-1", "x",          "",           "FA12345"};
    std::string Content = "V\n";
    const int Count = 3000;
    for (int I = 0; I < Count; ++I)
        Content += Pieces[Random() % Pieces.size()] + (Random() % 3 == 0 ? std::to_string(Random() % 50) : "") + "\n";
    auto Db = TableOf(Content);
    ASSERT_EQ(Db->GetRecordCount(), Count);
    const TMyList* Index = Db->GetIndex(0);
    ASSERT_NE(Index, nullptr);
    ASSERT_EQ(Index->getCount(), Count);
    std::set<int> Records;
    for (int I = 0; I < Count; ++I)
        Records.insert(static_cast<const TPairOfStringInt*>(Index->GetItem(I))->IntValue);
    EXPECT_EQ(static_cast<int>(Records.size()), Count);
}

TEST(Database, SearchModes)
{
    auto Db = TableOf("Nom\nABC DEF\nXBY\nABC\nABD\nCDE\nABC\n");
    struct TCase {
        int Mode;
        std::string Value;
        std::vector<std::string> Found; // index order
    };
    const TCase Cases[] = {
        {smExact, "ABC", {"ABC", "ABC"}},
        {smExact, "AB", {}},
        {smExact, "ZZZ", {}},
        {smPrefix, "ABC", {"ABC", "ABC", "ABC DEF"}},
        {smPrefix, "ABC DEF", {"ABC", "ABC", "ABC DEF"}},
        {smPrefix, "A", {"ABC", "ABC", "ABC DEF", "ABD"}},
        {smPrefix, "CD", {"CDE"}},
        {smPrefix, "0", {}},
        {smRegExpr, "^ABC$", {"ABC", "ABC"}},
        {smRegExpr, "B", {"ABC", "ABC", "ABC DEF", "ABD", "XBY"}},
        {smContains, "C.D", {"ABC DEF"}},
        {smContains, "D", {"ABC DEF", "ABD", "CDE"}},
        {smContainedIn, "==ABD==CDE", {"ABD", "CDE"}},
        {smContainedIn, "ABC DEF", {"ABC", "ABC", "ABC DEF"}},
        {7, "ABC", {}},
        {-1, "ABC", {}},
    };
    TRecordingSink Sink;
    for (const TCase& Case : Cases) {
        Db->Find("Nom", Case.Value, Case.Mode);
        EXPECT_EQ(FoundValues(*Db, 0), Case.Found) << "mode " << Case.Mode << " " << Case.Value;
        EXPECT_EQ(Db->GetFoundCount(), static_cast<int>(Case.Found.size()));
    }
    EXPECT_EQ(Sink.ErrorCount(), 0);
}

TEST(Database, ExactSearchKeepsOnlyTheSameBytes)
{
    // Each value sorts equal to its neighbours, so the equal range interleaves them.
    auto Db = TableOf("Montant;Facture\n1.5;FA012345\n1,5;FA0012345\n1.5;FA012345\n1,50;FA12345\n");
    struct TCase {
        std::string Field;
        std::string Value;
        std::vector<int> Found;
    };
    const TCase Cases[] = {
        {"Montant", "1.5", {0, 2}},      {"Montant", "1,5", {1}},       {"Montant", "1,50", {3}},
        {"Facture", "FA012345", {0, 2}}, {"Facture", "FA0012345", {1}},
    };
    TRecordingSink Sink;
    for (const TCase& Case : Cases) {
        Db->Find(Case.Field, Case.Value, smExact);
        EXPECT_EQ(Db->GetFound(), Case.Found) << Case.Field << " " << Case.Value;
    }
    // The prefix search still finds every value that sorts equal.
    Db->Find("Montant", "1.5", smPrefix);
    EXPECT_EQ(Db->GetFoundCount(), 4);
    EXPECT_EQ(Sink.ErrorCount(), 0);
}

TEST(Database, SimilarityOnVeryLongValuesStaysBounded)
{
    const std::string Long(20000, 'x');
    auto Db = TableOf("Nom\n" + Long + "\nxx\n" + Long + "y\n");
    TRecordingSink Sink;
    Db->Find("Nom", Long + "z", smSimilarity);
    EXPECT_EQ(Db->GetFoundCount(), 3);
    EXPECT_GT(Sink.ErrorCount(), 0); // the cut is reported
}

TEST(Database, SimilarityListsEveryRecordBestFirst)
{
    auto Db = TableOf("Nom\nGABON\nCAMEROUN\nCAMBODGE\nTCHAD\nCAMERON\n");
    Db->Find("Nom", "CAMEROUN", smSimilarity);
    const std::vector<std::string> Found = FoundValues(*Db, 0);
    ASSERT_EQ(Found.size(), 5u);
    EXPECT_EQ(Found[0], "CAMEROUN");
    EXPECT_EQ(Found[1], "CAMERON");
    for (size_t I = 1; I < Found.size(); ++I)
        EXPECT_GE(StringManager.Similarity("CAMEROUN", Found[I - 1]), StringManager.Similarity("CAMEROUN", Found[I]));

    // Of two equal scores the later index entry comes first.
    auto Tie = TableOf("Nom\nAX\nAY\n");
    Tie->Find("Nom", "A", smSimilarity);
    EXPECT_EQ(FoundValues(*Tie, 0), (std::vector<std::string>{"AY", "AX"}));
}

TEST(Database, BadPatternsFindNothingAndAreReported)
{
    auto Db = TableOf("Nom\nGABON\n(\nTCHAD\nA(B\n");
    TRecordingSink Sink;
    for (int Mode : {smRegExpr, smContains}) {
        Sink.Clear();
        Db->Find("Nom", "TCHAD(", Mode);
        EXPECT_EQ(Db->GetFoundCount(), 0) << "mode " << Mode;
        // Once per search, not once per record.
        EXPECT_EQ(Sink.ErrorCount(), 1) << "mode " << Mode;
        const bool Named = std::any_of(Sink.fLines.begin(), Sink.fLines.end(),
                                       [](const std::string& L) { return L.find("TCHAD(") != std::string::npos; });
        EXPECT_TRUE(Named) << "mode " << Mode;
    }
    // Each stored value is its own pattern: the two bad ones are reported, the others
    // still match.
    Sink.Clear();
    Db->Find("Nom", "AU TCHAD, A(B", smContainedIn);
    EXPECT_EQ(FoundValues(*Db, 0), (std::vector<std::string>{"TCHAD"}));
    EXPECT_EQ(Sink.ErrorCount(), 2);
}

TEST(Database, DichotomicFindFirst)
{
    auto Db = TableOf("V\n12\n123\n13\n124\n2\nAB\nABC\nB\n");
    const TMyList* Index = Db->GetIndex(0);
    ASSERT_NE(Index, nullptr);
    ASSERT_EQ(IndexOrder(*Db, 0), (std::vector<std::string>{"2", "12", "13", "123", "124", "AB", "ABC", "B"}));
    struct TCase {
        std::string Key;
        int Start, Finish, First, Last;
    };
    const TCase Cases[] = {
        {"AB", 0, 7, 5, 6},
        {"ABCD", 0, 7, 5, 6}, // stored values that begin the key match too
        {"B", 0, 7, 7, 7},
        {"2", 0, 7, 0, 0},
        {"124", 0, 7, 4, 4},
        {"C", 0, 7, -1, -1},
        {"0", 0, 7, -1, -1},
        {"AB", 5, 5, 5, 6}, // the widening runs over the whole list
        {"AB", 0, 4, -1, -1},
        // '13' sorts between '12' and '123': only the run around the hit is returned.
        {"12", 0, 7, 3, 4},
    };
    TRecordingSink Sink;
    for (const TCase& Case : Cases) {
        const TIndexRange Range = Db->DichotomicFindFirst(Index, Case.Key, Case.Start, Case.Finish);
        EXPECT_EQ(Range.First, Case.First) << Case.Key;
        EXPECT_EQ(Range.Last, Case.Last) << Case.Key;
    }
    EXPECT_EQ(Sink.ErrorCount(), 0);

    for (auto [Start, Finish] : {std::pair{-1, 3}, std::pair{0, 8}, std::pair{4, 3}}) {
        Sink.Clear();
        const TIndexRange Range = Db->DichotomicFindFirst(Index, "AB", Start, Finish);
        EXPECT_EQ(Range.First, -1);
        EXPECT_EQ(Range.Last, -1);
        EXPECT_TRUE(Sink.Has("TMyDatabase.DichotomicFindFirst:Paire Start / Finish non valide : " +
                             std::to_string(Start) + "," + std::to_string(Finish)));
    }
    Sink.Clear();
    EXPECT_EQ(Db->DichotomicFindFirst(nullptr, "AB", 0, 0).First, -1);
    EXPECT_TRUE(Sink.Has("TMyDatabase.DichotomicFindFirst:liste index non assignée"));
}

TEST(Database, ShippedReferenceTables)
{
    TRecordingSink Sink;
    TMyDatabase Pays("./Data/Pays.db");
    TMyDatabase Fcfa("./Data/PaysFCFA.db");
    ASSERT_EQ(Pays.GetFieldPos("Nom Pays"), 0);
    ASSERT_EQ(Fcfa.GetFieldPos("Nom Pays"), 0);
    EXPECT_GT(Pays.GetRecordCount(), 190);
    EXPECT_EQ(Fcfa.GetRecordCount(), 14);
    for (const std::string& Name : ColumnOf(Pays, 0))
        EXPECT_EQ(StringManager.KeepChars(Name, "ABCDEFGHIJKLMNOPQRSTUVWXYZ '-"), Name);
    for (const std::string& Name : ColumnOf(Fcfa, 0)) {
        Pays.Find("Nom Pays", Name, smExact);
        EXPECT_EQ(Pays.GetFoundCount(), 1) << Name;
    }
    Pays.Find("Nom Pays", "^COTE D'IVOIRE$", smRegExpr);
    EXPECT_EQ(Pays.GetFoundCount(), 1);

    for (const char* File : {"./Data/Psychotropes.db", "./Data/Stupefiants.db"}) {
        TMyDatabase Products(File);
        const int Cip = Products.GetFieldPos("Cip");
        ASSERT_EQ(Cip, 0) << File;
        EXPECT_GT(Products.GetRecordCount(), 0) << File;
        for (const std::string& Code : ColumnOf(Products, Cip))
            EXPECT_TRUE(StringManager.IsCip7(Code) || StringManager.IsCip13(Code)) << File << " " << Code;
    }
    EXPECT_EQ(Sink.ErrorCount(), 0);
}

} // namespace test_database
