// Putting back a deleted payment: the deletion is one command that knows how to do and undo
// itself; the window keeps the last one while its invoice is shown.
#include "app/corvane_client_unit_undo.h"

#include <QKeySequence>
#include <QShortcut>
#include <QUndoStack>

#include "app/LPaymentInput_Unit.h"
#include "app/corvane_client_unit.h"
#include "grid/LMyStringGrid_Unit.h"
#include "toolkit/TStatusLine.h"

using namespace CorvaneClient;

namespace {

class TDeletePaymentCommand final : public QUndoCommand {
public:
    TDeletePaymentCommand(TCorvane_Form& Form, TPaymentRow Payment)
        : QUndoCommand(QStringLiteral("Suppression du paiement")), fForm(Form), fPayment(std::move(Payment))
    {
    }

    void redo() override
    {
        fForm.SendWithBufferManagement(fPayment.Invoice + ";" + fPayment.Index, "SUPPRPAIEMENT");
        RequestPaymentFollowUps(fForm);
    }

    // The server gives the payment a new index; date, amount and note are those deleted.
    void undo() override
    {
        const TAmountInput Amount = ReadTypedAmount(fPayment.Amount);
        const std::string Plain = Amount.Check == TAmountCheck::Ok ? Amount.Plain : fPayment.Amount;
        fForm.SendWithBufferManagement(fPayment.Invoice + ";" + fPayment.Date + ";" + Plain + ";" + fPayment.Note,
                                       "ADDPAIEMENT");
        RequestPaymentFollowUps(fForm);
    }

    const std::string& Invoice() const { return fPayment.Invoice; }

private:
    TCorvane_Form& fForm;
    const TPaymentRow fPayment;
};

} // namespace

std::unique_ptr<QUndoCommand> CorvaneClient::MakeDeletePaymentCommand(TCorvane_Form& Form, TPaymentRow Payment)
{
    return std::make_unique<TDeletePaymentCommand>(Form, std::move(Payment));
}

std::string CorvaneClient::InvoiceOfDeletion(const QUndoCommand& Command)
{
    return static_cast<const TDeletePaymentCommand&>(Command).Invoice();
}

void TCorvane_Form::CreateUndo()
{
    fUndoStack = new QUndoStack(this);
    // Only the last deletion can be put back.
    fUndoStack->setUndoLimit(1);
    RetablirPaiement_Button = new TButton(Status_Line, "Retablir le paiement supprime", 0, 0, -1, -1);
    RetablirPaiement_Button->setText(QStringLiteral("Rétablir le paiement supprimé (Ctrl+Z)"));
    RetablirPaiement_Button->setVisible(false);
    Status_Line->addPermanentWidget(RetablirPaiement_Button);
    connect(fUndoStack, &QUndoStack::canUndoChanged, RetablirPaiement_Button, &QWidget::setVisible);
    connect(RetablirPaiement_Button, &QPushButton::clicked, this, [this] { UndoPaymentDeletion(); });
    // In a text box Ctrl+Z undoes the typing: the box takes the key before the window does.
    fUndoShortcut = new QShortcut(QKeySequence::Undo, this);
    connect(fUndoShortcut, &QShortcut::activated, this, [this] { UndoPaymentDeletion(); });
}

bool TCorvane_Form::UndoPaymentDeletion()
{
    if (!fUndoStack || !fUndoStack->canUndo() || !FacturesGrid)
        return false;
    const QUndoCommand* Last = fUndoStack->command(fUndoStack->index() - 1);
    const std::string Invoice = InvoiceOfDeletion(*Last);
    if (FacturesGrid->GetCurrentRowCell("Facture") != Invoice) {
        ForgetPaymentDeletion();
        return false;
    }
    fUndoStack->undo();
    // Recorded again, the payment has a new index: deleting it again is a new deletion.
    fUndoStack->clear();
    Status_Line->ShowMessage("Paiement rétabli sur la facture " + Invoice + ".", 5000);
    return true;
}

void TCorvane_Form::ForgetPaymentDeletion()
{
    if (fUndoStack)
        fUndoStack->clear();
}
