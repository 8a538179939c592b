#pragma once
// Helpers shared by the test executables.
#include <filesystem>
#include <string>
#include <vector>

#include "base/ltrace_unit.h"

namespace TestUtils {

// The temporary working directory of the running test.
std::filesystem::path WorkDir();

std::string ReadFile(const std::filesystem::path& Path);
void WriteFile(const std::filesystem::path& Path, const std::string& Content);

// Records what the messenger writes while it is alive (it attaches itself as the sink).
class TRecordingSink final : public TTraceSink {
public:
    TRecordingSink();
    ~TRecordingSink() override;
    TRecordingSink(const TRecordingSink&) = delete;
    TRecordingSink& operator=(const TRecordingSink&) = delete;

    void AppendLine(const std::string& Line) override { fLines.push_back(Line); }
    std::vector<std::string> Lines() const override { return fLines; }
    void SetLabelCaption(int Number, const std::string& Caption) override;
    void Repaint() override { ++fRepaints; }

    void Clear() { fLines.clear(); }
    // True when one of the lines equals Line.
    bool Has(const std::string& Line) const;
    // Number of error banners recorded.
    int ErrorCount() const;
    int WarningCount() const;

    std::vector<std::string> fLines;
    std::vector<std::string> fLabels = std::vector<std::string>(11);
    int fRepaints = 0;

private:
    TTraceSink* fPrevious = nullptr;
};

} // namespace TestUtils
