// Feeds arbitrary bytes to the INI reader as the lines of a settings file, and checks what
// the reader built against the rules of the format.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "text/LString_Manager_unit.h"
#include "text/LTextFile_unit.h"
#include "text/lIni_Manager_Unit.h"

namespace {

void Check(bool Condition)
{
    if (!Condition)
        std::abort();
}

bool Trimmed(const std::string& S) { return S.empty() || (S.front() != ' ' && S.back() != ' '); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const std::string Text(reinterpret_cast<const char*>(Data), Size);
    const std::vector<std::string> Lines = SplitTextLines(Text);

    for (const std::string& Line : Lines) {
        const std::string Type = StringManager.GetIniLineType(Line);
        const std::string T = StringManager.TrimChar(Line, ' ');
        Check(Type == "section" || Type == "comment" || Type == "keyvalue" || Type == "error");
        if (Type == "section")
            Check(T.size() >= 2 && T.front() == '[' && T.back() == ']');
        if (Type == "keyvalue")
            Check(Line.find('=') != std::string::npos);
        const std::string Value = StringManager.GetIniValue(Line);
        Check(Value.find('=') == std::string::npos);
        Check(StringManager.GetIniKey(Line).find('=') == std::string::npos);
        (void)StringManager.GetIniSectionName(Line);
    }

    // No file of that name: the manager starts empty and reads the lines it is given.
    TIniManager Ini("");
    Ini.AnalyseStrings(&Lines);

    const int Count = Ini.GetSectionCount();
    for (int Pos = 0; Pos < Count; ++Pos) {
        const TIniSection* Section = Ini.GetSection(Pos);
        Check(Section && !Section->Name.empty() && Trimmed(Section->Name));
        if (Pos > 0)
            Check(Ini.GetSection(Pos - 1)->Name <= Section->Name);
        const TListOfPairOfStrings& Pairs = *Section->Pairs;
        for (int I = 0; I < Pairs.getCount(); ++I) {
            const TPairOfStrings* Pair = Pairs.GetPair(I);
            Check(!Pair->Key.empty() && !Pair->Value.empty());
            Check(Trimmed(Pair->Key) && Trimmed(Pair->Value));
            Check(Pair->Value.find('=') == std::string::npos);
            if (I > 0)
                Check(Pairs.GetPair(I - 1)->Key < Pair->Key);
            // The first section of a name is the one lookups see.
            if (Ini.FindSection(Section->Name) == Pos)
                Check(Ini.Get(Section->Name, Pair->Key) == Pair->Value);
        }
    }
    (void)Ini.GetInt("general", "ComptaServerPort");
    return 0;
}
