/*
 * Reads and writes files byte for byte, and records messenger output by standing in as its sink.
 */
#include "tests/support/TestUtils.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace TestUtils {

std::filesystem::path WorkDir() { return std::filesystem::current_path(); }

std::string ReadFile(const std::filesystem::path& Path)
{
    std::ifstream In(Path, std::ios::binary);
    std::ostringstream Out;
    Out << In.rdbuf();
    return Out.str();
}

void WriteFile(const std::filesystem::path& Path, const std::string& Content)
{
    std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
    Out << Content;
}

// The previous sink is saved before this one replaces it, so the destructor can put it back.
// Nested recorders must therefore end in reverse order of creation.
TRecordingSink::TRecordingSink() : fPrevious(Messenger.Sink()) { Messenger.AttachSink(this); }

TRecordingSink::~TRecordingSink()
{
    Messenger.DetachSink(this);
    if (fPrevious)
        Messenger.AttachSink(fPrevious);
}

void TRecordingSink::SetLabelCaption(int Number, const std::string& Caption)
{
    // Numbers outside the 11 labels (0 to 10) are ignored.
    if (Number >= 0 && Number < static_cast<int>(fLabels.size()))
        fLabels[static_cast<size_t>(Number)] = Caption;
}

bool TRecordingSink::Has(const std::string& Line) const
{
    return std::find(fLines.begin(), fLines.end(), Line) != fLines.end();
}

int TRecordingSink::ErrorCount() const
{
    // Counts only lines equal to the whole banner, not lines containing it.
    return static_cast<int>(std::count(fLines.begin(), fLines.end(), "----------ERROR----------"));
}

int TRecordingSink::WarningCount() const
{
    return static_cast<int>(std::count(fLines.begin(), fLines.end(), "---Warning---"));
}

} // namespace TestUtils
