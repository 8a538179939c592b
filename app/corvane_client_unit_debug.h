#pragma once
// The debug manager's method marks, which do nothing while it does not exist.
#include <string>

#include "base/ldebug_unit.h"

namespace CorvaneClient {

inline void EnterMethod(const std::string& Name)
{
    if (DebugManager)
        DebugManager->EnterMethod(Name);
}

inline void ExitMethod(const std::string& Name)
{
    if (DebugManager)
        DebugManager->ExitMethod(Name);
}

} // namespace CorvaneClient
