#pragma once
// A benchmark of the program runs in a folder of its own, with a copy of the reference Data/
// folder, as the program's working folder; the folder goes when the object does.
#include <filesystem>
#include <string>

namespace BenchSupport {

class TScratchData {
public:
    explicit TScratchData(const std::string& DataDir);
    ~TScratchData();
    TScratchData(const TScratchData&) = delete;
    TScratchData& operator=(const TScratchData&) = delete;

private:
    std::filesystem::path fHome;
    std::filesystem::path fDir;
};

} // namespace BenchSupport
