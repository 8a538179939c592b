// Loads arbitrary bytes as a flat-file table and searches it in every mode.
// Input: one byte choosing the mode, the key up to the first line feed, then the file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "text/LString_Manager_unit.h"
#include "text/LTextFile_unit.h"
#include "text/Ldatabase_unit.h"

namespace {

void Check(bool Condition)
{
    if (!Condition)
        std::abort();
}

// Keeps each run short: the sort is n log n comparisons per field, and the similarity
// score is meant for short values (its cost grows with the fourth power of their length).
constexpr size_t MaxCells = 4096;
constexpr size_t MaxSimilarityLength = 24;
constexpr int MaxSimilarityRecords = 64;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    if (Size < 1)
        return 0;
    const int Mode = static_cast<int>(Data[0] % 8) - 1; // -1 and 6 find nothing
    const std::string Rest(reinterpret_cast<const char*>(Data + 1), Size - 1);
    const size_t Break = Rest.find('\n');
    const std::string Key = Rest.substr(0, Break);
    const std::string File = Break == std::string::npos ? std::string() : Rest.substr(Break + 1);

    const std::vector<std::string> Lines = SplitTextLines(File);
    if (!Lines.empty()) {
        const size_t Fields = static_cast<size_t>(StringManager.CountFields(Lines[0], ';'));
        if (Fields * Lines.size() > MaxCells)
            return 0;
    }

    TMyDatabase Db(""); // no such file: an empty table, filled from the lines below
    Db.LoadFromStrings(Lines);
    const int FieldCount = Db.GetFieldCount();
    const int RecordCount = Db.GetRecordCount();
    Check(Lines.empty() || RecordCount == (FieldCount > 0 ? static_cast<int>(Lines.size()) - 1 : 0));

    size_t Longest = Key.size();
    for (int Field = 0; Field < FieldCount; ++Field) {
        const TMyList* Index = Db.GetIndex(Field);
        Check(Index && Index->getCount() == RecordCount);
        std::set<int> Records;
        for (int I = 0; I < RecordCount; ++I) {
            const auto* Entry = static_cast<const TPairOfStringInt*>(Index->GetItem(I));
            Check(Entry->StringValue == Db.DBGetString(Field, Entry->IntValue));
            Records.insert(Entry->IntValue);
            Longest = std::max(Longest, Entry->StringValue.size());
        }
        Check(static_cast<int>(Records.size()) == RecordCount);
    }
    if (Mode == smSimilarity && (Longest > MaxSimilarityLength || RecordCount > MaxSimilarityRecords))
        return 0;

    for (int Field = 0; Field < FieldCount; ++Field) {
        // Field names may repeat; searches use the first field of a name.
        const std::string Name = StringManager.GetField(Lines[0], Field + 1, ';');
        const int Searched = Db.GetFieldPos(Name);
        Check(Searched >= 0 && Searched <= Field);
        Db.Find(Name, Key, Mode);
        const std::vector<int>& Found = Db.GetFound();
        Check(Db.GetFoundCount() == static_cast<int>(Found.size()));
        std::set<int> Distinct(Found.begin(), Found.end());
        Check(Distinct.size() == Found.size());
        for (int Record : Found) {
            Check(Record >= 0 && Record < RecordCount);
            const std::string Value = Db.DBGetString(Searched, Record);
            if (Mode == smExact)
                Check(Value == Key);
            if (Mode == smPrefix)
                Check(StringManager.ComparePrefixed(Key, Value) == 0);
        }
        if (Mode == smSimilarity)
            Check(static_cast<int>(Found.size()) == RecordCount);
        if (Mode < 0 || Mode > smContainedIn)
            Check(Found.empty());

        // Bisection on a range chosen from the key's length.
        const TMyList* Index = Db.GetIndex(Searched);
        if (RecordCount > 0) {
            const int Start = static_cast<int>(Key.size() % static_cast<size_t>(RecordCount));
            const TIndexRange Range = Db.DichotomicFindFirst(Index, Key, Start, RecordCount - 1);
            Check((Range.First == -1) == (Range.Last == -1));
            for (int I = Range.First; Range.First != -1 && I <= Range.Last; ++I)
                Check(StringManager.ComparePrefixed(
                          Key, static_cast<const TPairOfStringInt*>(Index->GetItem(I))->StringValue) == 0);
        }
    }
    return 0;
}
