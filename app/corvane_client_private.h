#pragma once
// Shared by the main window's source files only.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/ldebug_unit.h"

class QUndoCommand;
class TClientCommunicator;
class TCorvane_Form;
class TEdit;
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

// The key of the statement last asked for with command Id (a customer code, a statement
// key), so that the statement window can name the file of the statement that comes back.
void RememberStatementKey(const std::string& Id, const std::string& Key);
std::string StatementKeyOf(const std::string& Id);

// Sets the box's text without running its change handler.
void SetTextQuietly(TEdit& Box, const std::string& Text);

// After a payment was recorded or deleted: the selected invoice, its payments and the
// selected customer's total are asked for again.
void RequestPaymentFollowUps(TCorvane_Form& Form);

// A payment of the payment grid, as its row shows it.
struct TPaymentRow {
    std::string Invoice, Index, Date, Amount, Note;
};

// The deletion of Payment as one undoable command: doing it sends SUPPRPAIEMENT, undoing it
// records the same date, amount and note again.
std::unique_ptr<QUndoCommand> MakeDeletePaymentCommand(TCorvane_Form& Form, TPaymentRow Payment);
// The invoice of a command made by MakeDeletePaymentCommand.
std::string InvoiceOfDeletion(const QUndoCommand& Command);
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
