#pragma once
// Shared by the main window's source files only.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/ldebug_unit.h"

class TClientCommunicator;

namespace CorvaneClient {

// Title-row colours: red while a grid's data is awaited, green once it has arrived.
constexpr uint32_t kAwaitedColor = 255;
constexpr uint32_t kLoadedColor = 0x8000;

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

// The requests still queued in Channel that change data on the server (payments, invoices
// followed, notes), as (Id, Payload), oldest first. A refresh hands them to the new channel:
// a payment recorded while the server was unreachable must not be lost with the old one.
std::vector<std::pair<std::string, std::string>> PendingChanges(const TClientCommunicator& Channel);

// The key of the statement last asked for with command Id (a customer code, a statement
// key), so that the statement window can name the file of the statement that comes back.
void RememberStatementKey(const std::string& Id, const std::string& Key);
std::string StatementKeyOf(const std::string& Id);

} // namespace CorvaneClient
