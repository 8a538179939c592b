/*
 * Turns the lines of an INI file into sections of key and value pairs and looks settings up in
 * them. The constructor runs LoadFromFile, which hands the lines to AnalyseStrings; that builds
 * one section at a time and passes it to AddSection. AddSection uses FindSection to choose where
 * to insert and Get uses it to choose where to look, so fSections has to stay sorted by name in
 * byte order.
 */
#include "text/lIni_Manager_Unit.h"

#include <charconv>
#include <filesystem>
#include <system_error>

#include "base/ltrace_unit.h"
#include "text/LString_Manager_unit.h"
#include "text/LTextFile_unit.h"

namespace {

// Section names are matched without regard to ASCII letter case and to blanks and control
// characters at either end.
std::string LooseName(const std::string& Name)
{
    size_t Start = 0;
    size_t End = Name.size();
    // Without the cast, bytes above 127 would be negative where char is signed and would be
    // stripped as blanks.
    while (Start < End && static_cast<unsigned char>(Name[Start]) <= 32)
        ++Start;
    while (End > Start && static_cast<unsigned char>(Name[End - 1]) <= 32)
        --End;
    std::string Result = Name.substr(Start, End - Start);
    for (char& C : Result)
        if (C >= 'A' && C <= 'Z')
            C = static_cast<char>(C - 'A' + 'a');
    return Result;
}

} // namespace

TIniSection::TIniSection() : Pairs(std::make_unique<TListOfPairOfStrings>()) { }

TIniSection::~TIniSection() = default;

TIniManager::TIniManager(const std::string& FileName) : fSections(std::make_unique<TMyList>())
{
    LoadFromFile(FileName);
}

TIniManager::~TIniManager() = default;

void TIniManager::LoadFromFile(const std::string& FileName)
{
    std::error_code Ignored;
    if (!std::filesystem::is_regular_file(FileName, Ignored)) {
        Messenger.Error("Ini_Manager_Unit:LoadFromFile:Bad filename : " + FileName);
        return;
    }
    std::vector<std::string> Lines;
    if (!ReadTextFileLines(FileName, Lines)) {
        Messenger.Error("Ini_Manager_Unit:LoadFromFile:Lecture impossible : " + FileName);
        return;
    }
    if (Lines.empty()) {
        Messenger.Error("Ini_Manager_Unit:LoadFromFile:Fichier ini vide");
        return;
    }
    AnalyseStrings(&Lines);
}

void TIniManager::AnalyseStrings(const std::vector<std::string>* Lignes)
{
    if (!Lignes) {
        Messenger.Error("TIniManager.AnalyseStrings: parametre Lignes vide");
        return;
    }
    // Null until the first section line, so keys above it are ignored. A section is stored when
    // the next one begins, which is why the last needs the extra step after the loop.
    std::unique_ptr<TIniSection> Current;
    for (const std::string& Line : *Lignes) {
        const std::string Type = StringManager.GetIniLineType(Line);
        if (Type == "section") {
            // A section without a name is dropped with the keys that follow it.
            if (Current && !Current->Name.empty())
                AddSection(std::move(Current));
            Current = std::make_unique<TIniSection>();
            Current->Name = StringManager.TrimChar(StringManager.GetIniSectionName(Line), ' ');
        } else if (Type == "keyvalue" && Current) {
            const std::string Key = StringManager.TrimChar(StringManager.GetIniKey(Line), ' ');
            const std::string Value = StringManager.TrimChar(StringManager.GetIniValue(Line), ' ');
            if (!Key.empty() && !Value.empty())
                Current->Pairs->add(Key, Value);
        }
    }
    if (Current && !Current->Name.empty())
        AddSection(std::move(Current));
}

void TIniManager::AddSection(std::unique_ptr<TIniSection> Section)
{
    if (!Section)
        return;
    // Taken in its own statement because the name has to be read before Section is moved away. A
    // repeated name goes in front of the older section, so Get reads the newer one.
    const int Pos = FindSection(Section->Name);
    fSections->Insert(Pos, std::move(Section));
}

int TIniManager::FindSection(const std::string& Name) const
{
    const int Count = GetSectionCount();
    for (int Pos = 0; Pos < Count; ++Pos)
        if (GetSection(Pos)->Name >= Name)
            return Pos;
    return Count;
}

int TIniManager::GetSectionCount() const { return fSections ? fSections->getCount() : 0; }

const TIniSection* TIniManager::GetSection(int Pos) const
{
    if (Pos < 0 || Pos >= GetSectionCount())
        return nullptr;
    return static_cast<const TIniSection*>(fSections->GetItem(Pos));
}

std::string TIniManager::Get(const std::string& Section, const std::string& Key) const
{
    if (!fSections) {
        Messenger.Error("Ini_Manager_Unit:TIniManager.Get:Pas de sections");
        return {};
    }
    // FindSection gives an insertion point, not a match, so the name is checked afterwards. With
    // sections A and C, asking for B lands on C, which is refused; asking for D lands past the
    // end, where GetSection gives null.
    const TIniSection* Found = GetSection(FindSection(Section));
    if (!Found || LooseName(Found->Name) != LooseName(Section))
        return {};
    return Found->Pairs->getValue(Key);
}

int32_t TIniManager::GetInt(const std::string& Section, const std::string& Key) const
{
    const std::string Text = Get(Section, Key);
    if (StringManager.IsInteger(Text)) {
        // IsInteger admits up to 18 characters; a value beyond 32 bits is no usable setting.
        int32_t Value = 0;
        // "3000000000" passes IsInteger but exceeds 2147483647, so from_chars returns an error and
        // the call ends in the report and 0. "007" gets there sooner, since IsInteger refuses
        // leading zeros.
        const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
        if (Error == std::errc() && End == Text.data() + Text.size())
            return Value;
    }
    Messenger.Error("Ini_Manager_Unit:TIniManager:GetInt:Can't Find " + Section + " " + Key);
    return 0;
}
