#pragma once
// Reading a text file as lines. Bytes are kept as they are; CR LF, LF and CR each end a
// line, and a final line break adds no line (so an empty file has no line at all).
#include <string>
#include <vector>

std::vector<std::string> SplitTextLines(const std::string& Text);

// False when FileName cannot be opened or read; Lines is then left empty.
bool ReadTextFileLines(const std::string& FileName, std::vector<std::string>& Lines);
