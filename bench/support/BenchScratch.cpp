/*
 * Gives a benchmark a randomly numbered temporary folder holding a copy of DataDir.
 */
#include "bench/support/BenchScratch.h"

#include <random>
#include <system_error>

namespace fs = std::filesystem;

namespace BenchSupport {

TScratchData::TScratchData(const std::string& DataDir) : fHome(fs::current_path())
{
    std::random_device Rd;
    fDir = fs::temp_directory_path() / ("corvane-bench-" + std::to_string(Rd()));
    fs::create_directories(fDir);
    // Copied before the move: a relative DataDir is resolved against the starting folder.
    fs::copy(DataDir, fDir / "Data", fs::copy_options::recursive);
    fs::current_path(fDir);
}

TScratchData::~TScratchData()
{
    std::error_code Ignored;
    // Left first, since some systems refuse to remove a working folder.
    fs::current_path(fHome, Ignored);
    fs::remove_all(fDir, Ignored);
}

} // namespace BenchSupport
