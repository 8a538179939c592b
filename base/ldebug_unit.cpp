/*
 * Calls to these hooks do nothing, and DebugManager starts out null.
 */
#include "base/ldebug_unit.h"

std::unique_ptr<TDebugManager> DebugManager;

TDebugManager::TDebugManager(const std::string&, const std::string&, int) { }

void TDebugManager::EnterMethod(const std::string&) { }

void TDebugManager::ExitMethod(const std::string&) { }
