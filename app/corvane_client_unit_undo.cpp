// Putting back a deleted payment: the deletion is one command that knows how to do and undo
// itself; the window keeps the last one while its invoice is shown.
#include "app/corvane_client_unit_undo.h"

#include <QKeySequence>
#include <QShortcut>
#include <QUndoStack>

#include "app/corvane_client_unit.h"
#include "grid/LMyStringGrid_Unit.h"
#include "session/LPaymentInput_Unit.h"
#include "toolkit/TStatusLine.h"
#include "wire/lValues_Unit.h"

using namespace CorvaneClient;
using Protocol::TCommandId;

namespace {

class TDeletePaymentCommand final : public QUndoCommand {
public:
    TDeletePaymentCommand(TCorvane_Form& Form, TPaymentRow Payment)
        : QUndoCommand(QStringLiteral("Suppression du paiement")), fForm(Form), fPayment(std::move(Payment))
    {
    }

    // Pushed once the deletion is confirmed: the first doing is already done.
    void redo() override
    {
        if (fDone) {
            fDone = false;
            return;
        }
        fForm.SendWithBufferManagement(Payload(), TCommandId::SupprPaiement);
        RequestPaymentFollowUps(fForm);
    }

    // The server gives the payment a new index; date, amount and note are those deleted.
    void undo() override
    {
        const std::optional<int64_t> Cents = AmountCents(fPayment.Amount);
        const std::string Amount = Cents ? Wire::CentsText(*Cents) : fPayment.Amount;
        fForm.SendWithBufferManagement(fPayment.Invoice + ";" + fPayment.Date + ";" + Amount + ";" + fPayment.Note,
                                       TCommandId::AddPaiement);
        RequestPaymentFollowUps(fForm);
    }

    const std::string& Invoice() const { return fPayment.Invoice; }
    std::string Payload() const { return fPayment.Invoice + ";" + fPayment.Index; }

private:
    TCorvane_Form& fForm;
    const TPaymentRow fPayment;
    bool fDone = true;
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

std::string CorvaneClient::DeletionPayload(const QUndoCommand& Command)
{
    return static_cast<const TDeletePaymentCommand&>(Command).Payload();
}

void TCorvane_Form::PaymentDeletionConfirmed(const std::string& Payload)
{
    if (!fDeletionAwaited || DeletionPayload(*fDeletionAwaited) != Payload)
        return;
    const std::string Invoice = InvoiceOfDeletion(*fDeletionAwaited);
    // Its invoice must still be shown for the deletion to be put back.
    if (!FacturesGrid || FacturesGrid->GetCurrentRowCell("Facture") != Invoice) {
        fDeletionAwaited.reset();
        return;
    }
    fUndoStack->push(fDeletionAwaited.release());
    Status_Line->ShowMessage("Suppression confirmée par le serveur Compta (Ctrl+Z pour rétablir le paiement).");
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
    RenvoyerOperations_Button = new TButton(Status_Line, "Renvoyer", 0, 0, -1, -1);
    RenvoyerOperations_Button->setText(QStringLiteral("Renvoyer les opérations à vérifier"));
    RenvoyerOperations_Button->setVisible(false);
    Status_Line->addPermanentWidget(RenvoyerOperations_Button);
    connect(RenvoyerOperations_Button, &QPushButton::clicked, this, [this] { SendAgainToVerify(); });
    RetirerOperations_Button = new TButton(Status_Line, "Retirer", 0, 0, -1, -1);
    RetirerOperations_Button->setText(QStringLiteral("Retirer les opérations à vérifier"));
    RetirerOperations_Button->setVisible(false);
    Status_Line->addPermanentWidget(RetirerOperations_Button);
    connect(RetirerOperations_Button, &QPushButton::clicked, this, [this] { WithdrawToVerify(); });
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
    fDeletionAwaited.reset();
    if (fUndoStack)
        fUndoStack->clear();
}
