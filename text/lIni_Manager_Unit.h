#pragma once
// Read-only settings in INI form: the file is read once, by the constructor, and then
// answers lookups of a text or an integer by section and key. Problems are reported
// through Messenger; lookups then give empty text or 0.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/LTypes_unit.h"

class TIniSection : public TObject {
public:
    TIniSection();
    ~TIniSection() override;
    TIniSection(const TIniSection&) = delete;
    TIniSection& operator=(const TIniSection&) = delete;

    std::string Name;
    // Sorted by key, keys unique.
    std::unique_ptr<TListOfPairOfStrings> Pairs;
};

class TIniManager : public TObject {
public:
    explicit TIniManager(const std::string& FileName);
    ~TIniManager() override;
    TIniManager(const TIniManager&) = delete;
    TIniManager& operator=(const TIniManager&) = delete;

    void LoadFromFile(const std::string& FileName);
    // Lignes may be null (reported).
    void AnalyseStrings(const std::vector<std::string>* Lignes);
    // Takes ownership of Section.
    void AddSection(std::unique_ptr<TIniSection> Section);
    // Position of the first section whose name is not below Name (byte order); the
    // section count when there is none.
    int FindSection(const std::string& Name) const;
    std::string Get(const std::string& Section, const std::string& Key) const;
    int32_t GetInt(const std::string& Section, const std::string& Key) const;

    int GetSectionCount() const;
    // The section at Pos, or null.
    const TIniSection* GetSection(int Pos) const;

private:
    std::unique_ptr<TMyList> fSections; // of TIniSection, sorted by Name
};
