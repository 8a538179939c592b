/*
 * Loads a whole file into memory and cuts it into lines in one pass.
 */
#include "text/LTextFile_unit.h"

#include <fstream>
#include <iterator>

std::vector<std::string> SplitTextLines(const std::string& Text)
{
    std::vector<std::string> Lines;
    size_t Start = 0;
    const size_t Length = Text.size();
    for (size_t I = 0; I < Length; ++I) {
        const char C = Text[I];
        if (C != '\r' && C != '\n')
            continue;
        Lines.emplace_back(Text, Start, I - Start);
        // The LF of a CR LF pair is skipped here, or it would add an empty line.
        if (C == '\r' && I + 1 < Length && Text[I + 1] == '\n')
            ++I;
        Start = I + 1;
    }
    // Text after the last break still forms a line; "a\n" leaves Start equal to Length and adds
    // none.
    if (Start < Length)
        Lines.emplace_back(Text, Start, Length - Start);
    return Lines;
}

bool ReadTextFileLines(const std::string& FileName, std::vector<std::string>& Lines)
{
    Lines.clear();
    // Binary mode keeps the platform from translating line ends before SplitTextLines sees them.
    std::ifstream File(FileName, std::ios::binary);
    if (!File)
        return false;
    std::string Text((std::istreambuf_iterator<char>(File)), std::istreambuf_iterator<char>());
    if (File.bad())
        return false;
    Lines = SplitTextLines(Text);
    return true;
}
