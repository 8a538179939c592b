#pragma once
// Shared by the main window's source files only.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/ldebug_unit.h"

class TClientCommunicator;
class TMyStringGrid;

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

// Keeping the user's place over "Rafraichir" (corvane_client_keyboard.cpp). Before the
// reload, the selected customer and invoice (by code and number) and the two grids' top
// rows are remembered; the reply handlers then select them again where they still exist.
void RememberPlace();
// Selects the remembered customer (invoice) in its reloaded grid, raising the select-cell
// event as a first-row selection would, and scrolls back; false when nothing was
// remembered or it is gone, and the caller selects the first row as usual.
bool ReselectKeptClient(TMyStringGrid& Grid);
bool ReselectKeptInvoice(TMyStringGrid& Grid);

} // namespace CorvaneClient
