#pragma once
// A small read-only table loaded from a ';'-separated text file whose first line names the
// fields. Values are kept field by field with one index per field, sorted by
// CompareValues, and searched on one field at a time. Record and field numbers are 0-based.
#include <memory>
#include <string>
#include <vector>

#include "base/LTypes_unit.h"

// Search modes of Search and Find; any other value finds nothing.
enum TSearchMode : int {
    smExact = 0,      // value equals the key byte for byte
    smPrefix = 1,     // value begins with the key, or the key begins with the value
    smRegExpr = 2,    // value matches the key as a pattern (not anchored)
    smSimilarity = 3, // every live record, best Similarity first
    smContains = 4,   // value contains a match of the key taken as a pattern
    smContainedIn = 5 // the key contains a match of the value taken as a pattern
};

// Inclusive range of index positions; (-1, -1) when nothing matched.
struct TIndexRange {
    int First = -1;
    int Last = -1;
};

class TMyDatabase : public TObject {
public:
    // Loads FileName when it exists; otherwise reports it and stays without fields.
    explicit TMyDatabase(const std::string& FileName);
    ~TMyDatabase() override;
    TMyDatabase(const TMyDatabase&) = delete;
    TMyDatabase& operator=(const TMyDatabase&) = delete;

    void LoadFromFile(const std::string& FileName);
    // Lines[0] is the header line.
    void LoadFromStrings(const std::vector<std::string>& Lines);
    void SetFieldNames(const std::string& HeaderLine);

    void SetData(int Field, int Pos, const std::string& Value);
    std::string DBGetString(int Field, int Pos) const;
    bool IsDeleted(int Pos) const;
    int GetFieldPos(const std::string& FieldName) const;
    int GetFieldCount() const;
    int GetRecordCount() const;
    const std::string& GetFileName() const { return fFileName; }

    void BuildIndex(int Field);
    void BuildIndexes();
    void ClearIndexes();
    void PrepareSearch();

    // Index is one field's index (a list of TPairOfStringInt sorted by CompareValues).
    TIndexRange DichotomicFindFirst(const TMyList* Index, const std::string& Key, int Start, int Finish) const;
    // The index of Field, or null when Field is out of range or has none.
    const TMyList* GetIndex(int Field) const;

    void Search(const std::string& FieldName, const std::string& Value, int Mode);
    void Find(const std::string& FieldName, const std::string& Value, int Mode);
    int GetFoundCount() const;
    // Record numbers found by the last Find, in the order of the mode.
    const std::vector<int>& GetFound() const { return fFound; }

private:
    std::vector<std::vector<std::string>> fDatas; // [field][record]
    std::unique_ptr<std::vector<std::string>> fFieldNames;
    std::vector<bool> fDeleted;
    std::vector<std::unique_ptr<TMyList>> fIndexes; // per field, TPairOfStringInt entries
    std::string fFileName;
    std::vector<int> fFound;
    std::vector<int> fResults;
    std::vector<bool> fIndexBuilt;
};
