#pragma once
// Where the tests find the checkout's Data/ folder and this build's reference server. They
// are compiled into one unit only: a path of the checkout spelled in a test's own flags
// would make each clone compile every test anew instead of taking it from the compiler cache.
#include <string>

namespace TestPaths {

// The checkout's Data/ folder: reference tables, settings, sample statements.
std::string SourceData();
// The reference server's program of this build.
std::string ServerProgram();

} // namespace TestPaths
