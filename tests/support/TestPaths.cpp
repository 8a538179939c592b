/*
 * Returns paths that the build passes in as macros.
 */
#include "tests/support/TestPaths.h"

namespace TestPaths {

std::string SourceData() { return CORVANE_SOURCE_DATA_DIR; }

std::string ServerProgram() { return CORVANE_SERVER_PROGRAM; }

} // namespace TestPaths
