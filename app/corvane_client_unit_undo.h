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

// The deletion of Payment as one undoable command: doing it sends SUPPRPAIEMENT, undoing it
// records the same date, amount and note again.
std::unique_ptr<QUndoCommand> MakeDeletePaymentCommand(TCorvane_Form& Form, TPaymentRow Payment);
// The invoice of a command made by MakeDeletePaymentCommand.
std::string InvoiceOfDeletion(const QUndoCommand& Command);

} // namespace CorvaneClient
