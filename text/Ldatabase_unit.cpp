/*
 * Turns ';'-separated lines into one column of values per field, keeps a sorted index beside each
 * column and answers searches from an index. Loading runs from the constructor through
 * LoadFromFile to LoadFromStrings, which fills cells with SetData and ends with BuildIndexes.
 * SetData only marks its field's index stale; Search and PrepareSearch rebuild it before use, so a
 * list taken straight from GetIndex may lag behind the data. Search collects record numbers in
 * fResults, and Find copies them to fFound, which callers read. Names, columns, indexes and their
 * flags share the same field number.
 */
#include "text/Ldatabase_unit.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "base/ltrace_unit.h"
#include "text/LString_Manager_unit.h"
#include "text/LTextFile_unit.h"

namespace {

// The cast is unchecked, so the list may hold nothing but TPairOfStringInt entries, as BuildIndex
// makes them. The reference points into the entry and dies with the index when the field is
// rebuilt.
const std::string& IndexValue(const TMyList* Index, int Pos)
{
    return static_cast<const TPairOfStringInt*>(Index->GetItem(Pos))->StringValue;
}

int IndexRecord(const TMyList* Index, int Pos)
{
    return static_cast<const TPairOfStringInt*>(Index->GetItem(Pos))->IntValue;
}

// Whether Pattern compiles with the options the string manager matches with. The search
// modes that use one pattern for every entry test this once, so that a bad pattern is
// reported once per search instead of once per record.
bool PatternCompiles(const std::string& Pattern)
{
    int ErrorCode = 0;
    PCRE2_SIZE ErrorOffset = 0;
    // The options have to stay equal to those MatchesRegExpr compiles with, or a pattern could
    // pass here and then be reported for each record.
    pcre2_code* Code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(Pattern.data()), Pattern.size(),
                                     PCRE2_DOTALL | PCRE2_DOLLAR_ENDONLY, &ErrorCode, &ErrorOffset, nullptr);
    if (!Code)
        return false;
    pcre2_code_free(Code);
    return true;
}

} // namespace

// When there is no such file, fFieldNames stays null and GetFieldCount gives 0. fFileName is set
// before loading because LoadFromStrings quotes it when the header is missing.
TMyDatabase::TMyDatabase(const std::string& FileName)
{
    std::error_code Ignored;
    if (!std::filesystem::is_regular_file(FileName, Ignored)) {
        Messenger.Error("LDatabase_Unit:TMyDatabase.Create : bad filename", FileName);
        return;
    }
    fFileName = FileName;
    LoadFromFile(FileName);
}

TMyDatabase::~TMyDatabase() = default;

void TMyDatabase::LoadFromFile(const std::string& FileName)
{
    std::vector<std::string> Lines;
    if (!ReadTextFileLines(FileName, Lines)) {
        Messenger.Error("TMyDatabase.LoadFromFile:lecture impossible", FileName);
        return;
    }
    LoadFromStrings(Lines);
}

void TMyDatabase::LoadFromStrings(const std::vector<std::string>& Lines)
{
    // A reload starts from an empty table rather than adding to the previous one.
    fDatas.clear();
    fDeleted.clear();
    fIndexes.clear();
    fIndexBuilt.clear();
    fFound.clear();
    fResults.clear();
    if (!fFieldNames)
        fFieldNames = std::make_unique<std::vector<std::string>>();
    fFieldNames->clear();
    if (Lines.empty()) {
        Messenger.Error("TMyDatabase.LoadFromStrings:pas de ligne d'en-tete", fFileName);
        return;
    }

    const int FieldCount = StringManager.CountFields(Lines[0], ';');
    fFieldNames->resize(static_cast<size_t>(FieldCount));
    SetFieldNames(Lines[0]);

    const size_t RecordCount = Lines.size() - 1;
    fDeleted.assign(RecordCount, false);
    // Every column gets its full length before a cell is written, since SetData rejects positions
    // outside the table. Cells that a short line does not reach stay empty: under a header of 3
    // fields, a line of 2 pieces leaves field 2 blank.
    fDatas.assign(static_cast<size_t>(FieldCount), std::vector<std::string>(RecordCount));
    fIndexBuilt.assign(static_cast<size_t>(FieldCount), false);

    std::vector<std::string> Pieces;
    for (size_t R = 0; R < RecordCount; ++R) {
        // One split per line gives the same pieces as reading field by field.
        StringManager.FieldsToStringList(Lines[R + 1], ';', &Pieces);
        const size_t Count = std::min(Pieces.size(), static_cast<size_t>(FieldCount));
        for (size_t K = 0; K < Count; ++K)
            SetData(static_cast<int>(K), static_cast<int>(R), StringManager.ExpandLineBreaks(Pieces[K]));
    }
    BuildIndexes();
}

// Fills the slots that exist and adds none, so fFieldNames has to be sized first. GetField counts
// from 1, hence the shift.
void TMyDatabase::SetFieldNames(const std::string& HeaderLine)
{
    if (!fFieldNames)
        return;
    for (size_t I = 0; I < fFieldNames->size(); ++I)
        (*fFieldNames)[I] = StringManager.GetField(HeaderLine, static_cast<int>(I) + 1, ';');
}

void TMyDatabase::SetData(int Field, int Pos, const std::string& Value)
{
    if (Field < 0 || Field >= GetFieldCount() || Pos < 0 || Pos >= GetRecordCount()) {
        Messenger.Error("TMyDatabase.SetData: Bad Field / pos : ", Field, Pos);
        return;
    }
    fDeleted[static_cast<size_t>(Pos)] = false;
    fDatas[static_cast<size_t>(Field)][static_cast<size_t>(Pos)] = Value;
    // The index keeps the old text until Search or PrepareSearch sees this flag, so many writes to
    // a field cost a single rebuild.
    fIndexBuilt[static_cast<size_t>(Field)] = false;
}

std::string TMyDatabase::DBGetString(int Field, int Pos) const
{
    if (Pos >= 0 && static_cast<size_t>(Pos) < fDeleted.size() && fDeleted[static_cast<size_t>(Pos)]) {
        Messenger.Error("TMyDatabase.DBGetString:Trying to Get deleted Data at pos " + std::to_string(Pos));
        return {};
    }
    if (fDatas.empty()) {
        Messenger.Error("TMyDatabase.DBGetString: fDatas not assigned");
        return {};
    }
    if (Field < 0 || static_cast<size_t>(Field) >= fDatas.size()) {
        Messenger.Error("TMyDatabase.DBGetString: champ hors limites", Field);
        return {};
    }
    const std::vector<std::string>& Values = fDatas[static_cast<size_t>(Field)];
    if (Values.empty()) {
        Messenger.Error("TMyDatabase.DBGetString: fDatas[" + std::to_string(Field) + "] not assigned");
        return {};
    }
    if (Pos < 0 || static_cast<size_t>(Pos) >= Values.size()) {
        Messenger.Error("TMyDatabase.DBGetString: index hors limites ", Pos);
        return {};
    }
    return Values[static_cast<size_t>(Pos)];
}

bool TMyDatabase::IsDeleted(int Pos) const
{
    if (fDeleted.empty()) {
        Messenger.Error("TMyDatabase.IsDeleted:trying to acces a non assigned dynamic array");
        return false;
    }
    if (Pos < 0 || static_cast<size_t>(Pos) >= fDeleted.size()) {
        Messenger.Error("TMyDatabase.IsDeleted:Index " + std::to_string(Pos) +
                        " en dehors des limites du dynamic array");
        return false;
    }
    return fDeleted[static_cast<size_t>(Pos)];
}

// Names are compared byte for byte, and the leftmost wins when the header repeats one. Test for -1
// before using the result as a subscript.
int TMyDatabase::GetFieldPos(const std::string& FieldName) const
{
    if (fFieldNames) {
        const auto It = std::find(fFieldNames->begin(), fFieldNames->end(), FieldName);
        if (It != fFieldNames->end())
            return static_cast<int>(It - fFieldNames->begin());
    }
    Messenger.Error("TMyDatabase.GetFieldPos:impossible de trouver le champ " + FieldName);
    return -1;
}

int TMyDatabase::GetFieldCount() const { return fFieldNames ? static_cast<int>(fFieldNames->size()) : 0; }

int TMyDatabase::GetRecordCount() const { return fDatas.empty() ? 0 : static_cast<int>(fDatas[0].size()); }

// Replaces one field's index with a newly sorted list of its live records; an unknown field is
// ignored without a report. The old list is destroyed, so pointers that GetIndex gave for this
// field end here.
void TMyDatabase::BuildIndex(int Field)
{
    if (Field < 0 || Field >= GetFieldCount())
        return;
    const size_t F = static_cast<size_t>(Field);
    // Records and Values run in parallel because skipped records make slots differ from record
    // numbers: with record 1 of 0..2 deleted, Records holds 0 and 2, and slot 1 means record 2.
    std::vector<int> Records;
    std::vector<std::string> Values;
    const int RecordCount = GetRecordCount();
    for (int Pos = 0; Pos < RecordCount; ++Pos) {
        if (fDeleted[static_cast<size_t>(Pos)])
            continue;
        Records.push_back(Pos);
        Values.push_back(fDatas[F][static_cast<size_t>(Pos)]);
    }
    // Each value is classified once; the sort is a merge sort, which stays within bounds
    // although CompareValues is not transitive across kinds ('9' < '10' < '1a' < '9').
    const std::vector<int> Order = StringManager.SortOrderByCompareValues(Values);
    auto Index = std::make_unique<TMyList>();
    int Count = 0;
    for (const int I : Order) {
        auto Entry = std::make_unique<TPairOfStringInt>();
        Entry->IntValue = Records[static_cast<size_t>(I)];
        // Moving the text out relies on Order naming each slot once; a repeated slot would index
        // an emptied string.
        Entry->StringValue = std::move(Values[static_cast<size_t>(I)]);
        Index->Insert(Count++, std::move(Entry));
    }

    if (fIndexes.size() < fFieldNames->size())
        fIndexes.resize(fFieldNames->size());
    if (fIndexBuilt.size() < fFieldNames->size())
        fIndexBuilt.resize(fFieldNames->size(), false);
    fIndexes[F] = std::move(Index);
    fIndexBuilt[F] = true;
}

void TMyDatabase::BuildIndexes()
{
    Messenger.RefreshTrace();
    ClearIndexes();
    const size_t FieldCount = static_cast<size_t>(GetFieldCount());
    fIndexes.resize(FieldCount);
    fIndexBuilt.assign(FieldCount, false);
    for (int Field = 0; Field < GetFieldCount(); ++Field)
        BuildIndex(Field);
}

void TMyDatabase::ClearIndexes()
{
    fIndexes.clear();
    // The indexes are gone: the next search must build them again, not read freed lists.
    std::fill(fIndexBuilt.begin(), fIndexBuilt.end(), false);
}

void TMyDatabase::PrepareSearch()
{
    for (int Field = 0; Field < GetFieldCount(); ++Field)
        if (!fIndexBuilt[static_cast<size_t>(Field)])
            BuildIndex(Field);
    fFound.clear();
    fResults.clear();
}

const TMyList* TMyDatabase::GetIndex(int Field) const
{
    if (Field < 0 || static_cast<size_t>(Field) >= fIndexes.size())
        return nullptr;
    return fIndexes[static_cast<size_t>(Field)].get();
}

// Bisects for one entry that ComparePrefixed finds equal to Key, then widens from it to both
// sides. Start and Finish bound the bisection only; the widening may run over the whole index. An
// empty index, passed by Search as 0 and -1, is reported and gives (-1, -1).
TIndexRange TMyDatabase::DichotomicFindFirst(const TMyList* Index, const std::string& Key, int Start, int Finish) const
{
    if (!Index) {
        Messenger.Error("TMyDatabase.DichotomicFindFirst:liste index non assignée");
        return {};
    }
    const int Count = Index->getCount();
    if (Start < 0 || Start >= Count || Finish < 0 || Finish >= Count || Start > Finish) {
        Messenger.Error("TMyDatabase.DichotomicFindFirst:Paire Start / Finish non valide : " + std::to_string(Start) +
                        "," + std::to_string(Finish));
        return {};
    }
    auto Compare = [&](int Pos) { return StringManager.ComparePrefixed(Key, IndexValue(Index, Pos)); };

    // The bisection narrows Start..Finish until one of its probes matches.
    int Hit = -1;
    for (;;) {
        const int CS = Compare(Start);
        const int CF = Compare(Finish);
        if (CS < 0 || CF > 0)
            return {};
        if (CS == 0)
            Hit = Start;
        if (CF == 0)
            Hit = Finish;
        const int Mid = (Start + Finish) / 2;
        const int CM = Compare(Mid);
        if (CM == 0)
            Hit = Mid;
        if (Hit != -1)
            break;
        // With two neighbours left, Mid equals Start and both have been probed; going on could
        // leave Start unchanged and loop forever. From 0..4 the probes are 0, 4 and 2; a key above
        // entry 2 leaves 2..4, which probes 3, and the next pair ends the search.
        if (Finish - Start <= 1)
            return {};
        if (CM < 0)
            Finish = Mid;
        else
            Start = Mid;
    }

    TIndexRange Range;
    int First = Hit;
    while (First >= 0 && Compare(First) == 0)
        --First;
    // The loop stops one step before the run, possibly at -1, hence the correction. With matches
    // at 3, 4 and 5 and Hit at 4, First stops at 2 and Last at 6, which gives 3..5.
    Range.First = First + 1;
    int Last = Hit;
    while (Last < Count && Compare(Last) == 0)
        ++Last;
    Range.Last = Last - 1;
    return Range;
}

// Fills fResults in index order, or by score for smSimilarity, and leaves fFound alone. An unknown
// field, already reported by GetFieldPos, or an unknown mode leaves fResults empty.
void TMyDatabase::Search(const std::string& FieldName, const std::string& Value, int Mode)
{
    fResults.clear();
    const int Field = GetFieldPos(FieldName);
    if (Field == -1)
        return;
    if (!fIndexBuilt[static_cast<size_t>(Field)])
        BuildIndex(Field);
    const TMyList* Index = GetIndex(Field);
    const int Count = Index ? Index->getCount() : 0;

    switch (Mode) {
    case smPrefix:
    case smExact: {
        TIndexRange Range = DichotomicFindFirst(Index, Value, 0, Count - 1);
        if (Range.First == -1)
            return;
        // Values that compare equal are not all the same bytes ("1,5" and "1.5",
        // "FA0012345" and "FA012345") and may interleave in the range: an exact search
        // tests every entry of it.
        for (int Pos = Range.First; Pos <= Range.Last; ++Pos)
            if (Mode != smExact || IndexValue(Index, Pos) == Value)
                fResults.push_back(IndexRecord(Index, Pos));
        return;
    }
    case smRegExpr:
    case smContains: {
        const std::string Pattern = Mode == smContains ? "^.*" + Value + ".*$" : Value;
        if (Count > 0 && !PatternCompiles(Pattern)) {
            // Let the string manager report the pattern, once; nothing matches.
            StringManager.MatchesRegExpr(Pattern, IndexValue(Index, 0));
            return;
        }
        for (int Pos = 0; Pos < Count; ++Pos)
            if (StringManager.MatchesRegExpr(Pattern, IndexValue(Index, Pos)))
                fResults.push_back(IndexRecord(Index, Pos));
        return;
    }
    // Each entry is its own pattern here, so nothing can be tested up front: an entry that does
    // not compile is reported and passed over, and the others still count. An empty entry gives
    // "^.*.*$", which matches whatever Value holds.
    case smContainedIn:
        for (int Pos = 0; Pos < Count; ++Pos)
            if (StringManager.MatchesRegExpr("^.*" + IndexValue(Index, Pos) + ".*$", Value))
                fResults.push_back(IndexRecord(Index, Pos));
        return;
    case smSimilarity: {
        // Scores decrease along the list; an entry goes before the first one that does not
        // score higher, so of two equal scores the later entry comes first.
        std::vector<TPairOfRealInt> Ordered;
        Ordered.reserve(static_cast<size_t>(Count));
        for (int Pos = 0; Pos < Count; ++Pos) {
            TPairOfRealInt Pair;
            Pair.IntValue = IndexRecord(Index, Pos);
            Pair.RealValue = StringManager.Similarity(Value, IndexValue(Index, Pos));
            // With 0.9, 0.5 and 0.2 already held, a new 0.5 finds only 0.9 above it and goes in at
            // position 1, ahead of the older 0.5.
            const auto Where = std::partition_point(Ordered.begin(), Ordered.end(), [&](const TPairOfRealInt& Other) {
                return Other.RealValue > Pair.RealValue;
            });
            Ordered.insert(Where, Pair);
        }
        for (const TPairOfRealInt& Pair : Ordered)
            fResults.push_back(Pair.IntValue);
        return;
    }
    default: return;
    }
}

void TMyDatabase::Find(const std::string& FieldName, const std::string& Value, int Mode)
{
    PrepareSearch();
    Search(FieldName, Value, Mode);
    // The copy keeps what GetFound returns steady when Search is later called on its own.
    fFound = fResults;
}

int TMyDatabase::GetFoundCount() const { return static_cast<int>(fFound.size()); }
