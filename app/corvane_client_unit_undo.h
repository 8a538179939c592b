#pragma once
// Payment deletion as an undoable command, and the reads that follow a payment change.
#include <memory>
#include <string>

class QUndoCommand;
class TCorvane_Form;

namespace CorvaneClient {

// After a payment was recorded or deleted: the selected invoice, its payments and the
// selected customer's total are asked for again.
void RequestPaymentFollowUps(TCorvane_Form& Form);

// A payment of the payment grid, as its row shows it.
struct TPaymentRow {
    std::string Invoice, Index, Date, Amount, Note;
};

// The deletion of Payment as one undoable command: the window sends SUPPRPAIEMENT and pushes
// the command once the server confirms it (its first doing sends nothing); undoing it records
// the same date, amount and note again.
std::unique_ptr<QUndoCommand> MakeDeletePaymentCommand(TCorvane_Form& Form, TPaymentRow Payment);
// The invoice of a command made by MakeDeletePaymentCommand, and its "invoice;index".
std::string InvoiceOfDeletion(const QUndoCommand& Command);
std::string DeletionPayload(const QUndoCommand& Command);

} // namespace CorvaneClient
