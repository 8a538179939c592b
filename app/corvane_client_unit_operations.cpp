// What the user does in the main window: selecting, searching, editing the note, adding an
// invoice, recording or deleting a payment, stopping to follow, asking for statements.
// Every action becomes requests; the grids change only when the replies come back.
#include <algorithm>

#include <QUndoCommand>
#include <QUndoStack>

#include "app/corvane_client_unit.h"
#include "app/corvane_client_unit_debug.h"
#include "app/corvane_client_unit_look.h"
#include "app/corvane_client_unit_undo.h"
#include "base/ltrace_unit.h"
#include "comm/lCommunicator_Unit.h"
#include "grid/LMyStringGrid_Unit.h"
#include "session/LClientSession_Unit.h"
#include "session/LOutbox_Unit.h"
#include "session/LPaymentInput_Unit.h"
#include "text/LDisplayText_unit.h"
#include "text/LString_Manager_unit.h"
#include "toolkit/TAsk.h"
#include "toolkit/TDateEdit.h"
#include "toolkit/TEdit.h"
#include "toolkit/TStatusLine.h"
#include "wire/lRecords_Unit.h"
#include "wire/lValues_Unit.h"

using namespace CorvaneClient;
using Protocol::TCommandId;

namespace {

const std::string kDateFormat = "jj/mm/aaaa";

void SetButtonCaption(TButton* Button, const std::string& Caption) { Button->setText(ToQString(Caption)); }

// "« X »": a value quoted in a message to the user.
std::string Quoted(const std::string& Value) { return "\xC2\xAB\xC2\xA0" + Value + "\xC2\xA0\xC2\xBB"; }

} // namespace

void CorvaneClient::SetTextQuietly(TEdit& Box, const std::string& Text)
{
    auto Saved = std::move(Box.OnChange);
    Box.OnChange = nullptr;
    Box.SetText(Text);
    Box.OnChange = std::move(Saved);
}

std::string StatementKey(const std::string& Pays, const std::string& Ville) { return Wire::StatementKey(Pays, Ville); }

void TCorvane_Form::Clients_StringGridSelectCell(QObject*, int, int ARow, bool&)
{
    if (fQuietSelect)
        return;
    EnterMethod("TCorvane_Form.Clients_StringGridSelectCell");
    Messenger.Trace("select");
    if (ClientsLoaded && ClientsGrid && FacturesGrid) {
        const std::string Code = ClientsGrid->GetCellByColName("Client", ARow);
        const std::string Pays = ClientsGrid->GetCellByColName("Pays", ARow);
        const std::string Ville = ClientsGrid->GetCellByColName("Ville", ARow);
        fSession->SetShownCustomer(Code);
        Label17->SetCaption("Notes " + Code);
        // The note box holds nothing editable until this customer's note has arrived: an
        // edit must never carry the previous customer's note under the new code.
        fNoteAwaited = Code;
        fNoteOwner.clear();
        SetTextQuietly(*Note_client_Edit, "");
        Note_client_Edit->setEnabled(false);
        ForgetPaymentDeletion();
        if (!Code.empty()) {
            SendWithBufferManagement(Code, TCommandId::GetNoteClient);
            SendWithBufferManagement(Code, TCommandId::GrilleFactures);
        }
        FacturesGrid->FixedCellColor = kAwaitedColor;
        FacturesGrid->Clear();
        FacturesGrid->Refresh();
        SetButtonCaption(ReleveClient_Button, "Releve Client " + Code);
        SetButtonCaption(RelevePays_Button, "Releve " + StatementKey(Pays, Ville));
        ClearAjouterPaiementPanel();
    }
    NePlusSuivre_Button->setEnabled(false);
    SupprimerPaiement_Button->setEnabled(false);
    ExitMethod("TCorvane_Form.Clients_StringGridSelectCell");
}

void TCorvane_Form::Factures_StringGridSelectCell(QObject*, int, int ARow, bool&)
{
    if (fQuietSelect)
        return;
    EnterMethod("TCorvane_Form.Factures_StringGridSelectCell");
    Messenger.Trace("select facture");
    if (ClientsLoaded && FacturesGrid && PaiementsGrid) {
        const std::string Invoice = FacturesGrid->GetCellByColName("Facture", ARow);
        if (StringManager.IsInvoiceNumber(Invoice)) {
            // A deleted payment can be put back only while its invoice is shown.
            if (fUndoStack && fUndoStack->canUndo() &&
                InvoiceOfDeletion(*fUndoStack->command(fUndoStack->index() - 1)) != Invoice)
                ForgetPaymentDeletion();
            SendWithBufferManagement(Invoice, TCommandId::GrillePaiements);
            SendWithBufferManagement(Invoice, TCommandId::PavePaiements);
            Paiement_CurFacture_Label->SetCaption(Invoice);
            PaiementsGrid->FixedCellColor = kAwaitedColor;
            PaiementsGrid->Clear();
            PaiementsGrid->SetRow(1);
            PaiementsGrid->Refresh();
            NePlusSuivre_Button->setEnabled(true);
            SupprimerPaiement_Button->setEnabled(false);
        }
    }
    ExitMethod("TCorvane_Form.Factures_StringGridSelectCell");
}

void TCorvane_Form::Paiements_StringGridSelectCell(QObject*, int, int ARow, bool&)
{
    // A reply that reloads the grid moves its current row: that is no payment chosen by the user.
    if (!ClientsLoaded || !PaiementsGrid || fQuietSelect)
        return;
    NePlusSuivre_Button->setEnabled(false);
    SupprimerPaiement_Button->setEnabled(true);
    Paiement_CurFacture_Label->SetCaption(PaiementsGrid->GetCellByColName("Facture", ARow));
    const std::string Date = PaiementsGrid->GetCellByColName("Date", ARow);
    if (StringManager.IsDate(Date)) {
        // A date of the right shape may still name no day (31/02/2024): the box then shows
        // it as it is, and the payment check refuses it, rather than another date.
        const QDate Day = TDateEdit::DateFromDayCount(StringManager.MyStrToDate(Date, kDateFormat));
        if (TDateEdit::FormatDate(Day) == Date)
            DateEdit1->SetDate(Day);
        else
            DateEdit1->SetText(Date);
    }
    // In the one format of our amounts; the panel reads it back to the same cents.
    Paiement_Montant_Edit->SetText(FormatAmount(PaiementsGrid->GetCellByColName("Montant", ARow)));
    PaiementNote_Edit->SetText(PaiementsGrid->GetCellByColName("Note", ARow));
}

void TCorvane_Form::ClearAjouterPaiementPanel()
{
    EnterMethod("TCorvane_Form.ClearAjouterPaiementPanel");
    if (PaiementsGrid)
        PaiementsGrid->Clear();
    Paiement_CurFacture_Label->SetCaption("-");
    DateEdit1->SetDate(QDate::currentDate());
    Paiement_Montant_Edit->SetText("0");
    PaiementNote_Edit->SetText("");
    ExitMethod("TCorvane_Form.ClearAjouterPaiementPanel");
}

void TCorvane_Form::Note_client_EditChange(QObject*)
{
    // Only a note read for its customer may be saved, and under that customer's code.
    if (!ClientsLoaded || fNoteOwner.empty())
        return;
    // Every change goes out on its own; none is merged with the next.
    SendWithBufferManagement(fNoteOwner + ";" + Note_client_Edit->Text(), TCommandId::SetNoteClient);
}

void TCorvane_Form::AjouterFacture_EditChange(QObject*)
{
    EnterMethod("TCorvane_Form.AjouterFacture_EditChange");
    const std::string Number = InvoiceNumberOfTyped(AjouterFacture_Edit->Text());
    // The labels describe no invoice until the reply for this number arrives: "Ajouter" must
    // not send the previous invoice's details under the new number.
    for (TLabel* Label : {Facture_CodeClient_Label, Facture_Societe_Label, Facture_date_Label, Facture_Montant_Label,
                          Facture_Status_Label})
        Label->SetCaption("-");
    if (StringManager.IsInvoiceNumber(Number))
        SendWithBufferManagement(Number, TCommandId::InfoComptaFacture);
    ExitMethod("TCorvane_Form.AjouterFacture_EditChange");
}

void TCorvane_Form::NouvelleFactureAjouter_ButtonClick(QObject*)
{
    if (!ClientsGrid)
        return;
    const std::string Number = InvoiceNumberOfTyped(AjouterFacture_Edit->Text());
    if (!StringManager.IsInvoiceNumber(Number)) {
        Refuse("Facture : " + Quoted(Number) +
               " n'est pas un numéro de facture (FA suivi de cinq chiffres, le premier n'étant pas 0).");
        return;
    }
    if (!StringManager.IsClientCode(Facture_CodeClient_Label->Caption())) {
        Refuse("Facture : " + Number + " est inconnue des serveurs, ou leur réponse n'est pas encore arrivée.");
        return;
    }
    SendWithBufferManagement(Number + ";" + Facture_date_Label->Caption() + ";" + Facture_CodeClient_Label->Caption() +
                                 ";" + Facture_Societe_Label->Caption() + ";" + Facture_Montant_Label->Caption(),
                             TCommandId::AddFacture);
    const std::string Code = Facture_CodeClient_Label->Caption();
    int Col = -1;
    int Row = -1;
    ClientsGrid->FindCell(Code, "Client", Col, Row);
    if (Row >= 0)
        ClientsGrid->SetRow(Row);
    SendWithBufferManagement(Code, TCommandId::UpdateGrilleClients);
    SendWithBufferManagement(Code, TCommandId::GrilleFactures);
    SendWithBufferManagement(Number, TCommandId::GrillePaiements);
}

void CorvaneClient::RequestPaymentFollowUps(TCorvane_Form& Form)
{
    const std::string Invoice = FacturesGrid->GetCurrentRowCell("Facture");
    if (StringManager.IsInvoiceNumber(Invoice)) {
        Form.SendWithBufferManagement(Invoice, TCommandId::UpdateGrilleFactures);
        Form.SendWithBufferManagement(Invoice, TCommandId::GrillePaiements);
    }
    const std::string Client = ClientsGrid->GetCurrentRowCell("Client");
    if (StringManager.IsClientCode(Client))
        Form.SendWithBufferManagement(Client, TCommandId::UpdateGrilleClients);
}

void TCorvane_Form::Refuse(const std::string& Message)
{
    RefuseField(AjouterFacture_Edit, Message);
    Messenger.Warning("TCorvane_Form.NouvelleFactureAjouter_ButtonClick :", Message);
}

bool TCorvane_Form::ConfirmUnusualAmount(const std::string& Invoice, int64_t Cents)
{
    // What remains due: the invoice's amount less the payments the grid shows for it.
    std::optional<int64_t> Remaining;
    int Col = -1;
    int Row = -1;
    FacturesGrid->FindCell(Invoice, "Facture", Col, Row);
    if (Row >= 0) {
        Remaining = AmountCents(FacturesGrid->GetCellByColName("Montant TTC", Row));
        for (int R = PaiementsGrid->GetFixedRows(); Remaining && R < PaiementsGrid->GetRowCount(); ++R) {
            if (PaiementsGrid->GetCellByColName("Facture", R) != Invoice)
                continue;
            if (const std::optional<int64_t> Paid = AmountCents(PaiementsGrid->GetCellByColName("Montant", R)))
                *Remaining -= *Paid;
        }
    }
    std::string Why;
    if (Cents < 0)
        Why = "Le montant " + FormatCents(Cents) + " est négatif.";
    else if (Remaining && Cents > *Remaining)
        Why = "Le montant " + FormatCents(Cents) + " dépasse ce qui reste dû sur la facture " + Invoice + " (" +
              FormatCents(*Remaining) + ").";
    else
        return true;
    const std::string Balance =
        Remaining ? " Le reste dû deviendrait " + FormatCents(*Remaining - Cents) + "." : std::string();
    if (AskYesNo(this, "Paiement", Why + Balance + "\nEnregistrer ce paiement ?"))
        return true;
    RefuseField(Paiement_Montant_Edit, "Paiement non enregistré.");
    return false;
}

void TCorvane_Form::Paiement_Ajouter_ButtonClick(QObject*)
{
    if (!ClientsGrid || !FacturesGrid || !PaiementsGrid)
        return;
    const std::string Invoice = Paiement_CurFacture_Label->Caption();
    const std::string DateText = DateEdit1->Text();
    const std::string Typed = Paiement_Montant_Edit->Text();
    const TAmountInput Amount = ReadTypedAmount(Typed);
    // The text must have the date's shape and also name a day of the calendar: 31/02 names none,
    // and no other date may be sent in its place.
    const QDate Date = DateEdit1->Date();
    std::string Refusal;
    QWidget* Refused = Paiement_Montant_Edit;
    if (!StringManager.IsInvoiceNumber(Invoice)) {
        Refusal = "Facture : aucune facture choisie pour ce paiement (" + Quoted(Invoice) + ").";
        Refused = nullptr;
    } else if (!StringManager.IsDate(DateText)) {
        Refusal = "Date : " + Quoted(DateText) + " n'est pas une date jj/mm/aaaa.";
        Refused = DateEdit1->Editor();
    } else if (!Date.isValid()) {
        Refusal = "Date : le " + DateText + " n'existe pas.";
        Refused = DateEdit1->Editor();
    } else if (Amount.Check == TAmountCheck::Empty)
        Refusal = "Montant : le montant est vide.";
    else if (Amount.Check == TAmountCheck::Letters)
        Refusal = "Montant : " + Quoted(Typed) + " contient des lettres.";
    else if (Amount.Check == TAmountCheck::TooLarge)
        Refusal = "Montant : " + Quoted(Typed) + " dépasse le plus grand montant que le serveur Compta enregistre (" +
                  std::to_string(Wire::kAmountWholeDigits) + " chiffres avant la virgule).";
    else if (Amount.Check == TAmountCheck::Malformed)
        Refusal = "Montant : " + Quoted(Typed) + " n'est pas un montant (exemple : 1 000,00).";
    std::optional<int64_t> Cents;
    if (Refusal.empty() && Amount.Check == TAmountCheck::Ok)
        Cents = Amount.Cents;
    // "12.500": three decimals, or twelve thousand five hundred written the French way.
    if (Refusal.empty() && Amount.Check == TAmountCheck::TooManyDecimals && Amount.ThousandsCents &&
        AskYesNo(this, "Montant",
                 "Montant : " + Quoted(Typed) + " a trois décimales. Vouliez-vous dire " +
                     FormatCents(*Amount.ThousandsCents) + " ?"))
        Cents = Amount.ThousandsCents;
    if (Refusal.empty() && !Cents)
        Refusal = "Montant : " + Quoted(Typed) + " a plus de deux décimales (le centime est la plus petite unité).";
    if (Refusal.empty() && *Cents == 0)
        Refusal = "Montant : un paiement de 0,00 n'est pas enregistré.";
    if (!Refusal.empty()) {
        RefuseField(Refused, Refusal);
        Messenger.Error("TCorvane_Form.Paiement_Ajouter_ButtonClick : Erreur de format des donnees du paiement");
        return;
    }
    const std::string Day = TDateEdit::FormatDate(Date);
    const std::string Note = PaiementNote_Edit->Text();
    // The core asks first about the same payment already listed or still awaiting the
    // server's confirmation (a second press may be a slip), then the amount is checked.
    TClientSession::TPaymentOrder Order;
    Order.Customer = ClientsGrid->GetCurrentRowCell("Client");
    Order.Invoice = Invoice;
    Order.Date = Day;
    Order.Cents = *Cents;
    Order.Note = Note;
    Order.Indexes = ChangeContext(Invoice, std::string(Protocol::Name(TCommandId::AddPaiement))).ShownIndexes;
    TClientSession::TRecordOptions Options;
    Options.BeforeRecording = [&] { return ConfirmUnusualAmount(Invoice, *Cents); };
    if (fSession->RecordPayments({Order}, Options).empty())
        return;
    // Recorded: a second Enter must not record it again.
    Paiement_Montant_Edit->SetText("");
    PaiementNote_Edit->SetText("");
    RequestPaymentFollowUps(*this);
}

void TCorvane_Form::SupprimerPaiement_ButtonClick(QObject*)
{
    if (!ClientsGrid || !FacturesGrid || !PaiementsGrid)
        return;
    TPaymentRow Payment{PaiementsGrid->GetCurrentRowCell("Facture"), PaiementsGrid->GetCurrentRowCell("Index"),
                        PaiementsGrid->GetCurrentRowCell("Date"), PaiementsGrid->GetCurrentRowCell("Montant"),
                        PaiementsGrid->GetCurrentRowCell("Note")};
    if (!StringManager.IsInvoiceNumber(Payment.Invoice) || Payment.Index.empty()) {
        Status_Line->ShowMessage("Supprimer Paiement : aucun paiement choisi.");
        SupprimerPaiement_Button->setEnabled(false);
        return;
    }
    const bool Unconfirmed = !StringManager.IsDigits(Payment.Index);
    if (!AskYesNo(this, "Supprimer Paiement",
                  (Unconfirmed ? "Supprimer le paiement non confirmé de la facture "
                               : "Supprimer le paiement n\xC2\xB0" + Payment.Index + " de la facture ") +
                      Payment.Invoice + " (" + Payment.Date + ", " + FormatAmount(Payment.Amount) +
                      (Payment.Note.empty() ? "" : ", " + Payment.Note) + ") ?"))
        return;
    // The button waits for the user to choose a payment again; the panel no longer shows
    // the deleted one.
    SupprimerPaiement_Button->setEnabled(false);
    DateEdit1->SetDate(QDate::currentDate());
    Paiement_Montant_Edit->SetText("");
    PaiementNote_Edit->SetText("");
    const std::string Invoice = Payment.Invoice;
    if (Unconfirmed) {
        // The row stands for a change of the outbox: the pending payments of the invoice are
        // listed in the outbox's order below the server's rows.
        int Rank = 0;
        for (int R = PaiementsGrid->GetFixedRows(); R < PaiementsGrid->GetRow(); ++R)
            Rank += StringManager.IsDigits(PaiementsGrid->GetCellByColName("Index", R)) ? 0 : 1;
        const std::vector<TOutbox::TPendingPayment> Pending = Outbox().PendingPayments(Invoice);
        const TOutbox::TWithdrawal Done = Rank < static_cast<int>(Pending.size())
                                              ? Outbox().DeletePending(Pending[static_cast<size_t>(Rank)].Serial)
                                              : TOutbox::TWithdrawal::NotFound;
        switch (Done) {
        case TOutbox::TWithdrawal::Withdrawn:
            Status_Line->ShowMessage("Paiement retiré : il n'a pas été enregistré par le serveur Compta.");
            break;
        case TOutbox::TWithdrawal::AfterConfirmation:
            Status_Line->ShowMessage("Ce paiement est peut-être déjà enregistré : il sera supprimé de la facture " +
                                     Invoice + " dès que le serveur Compta l'aura confirmé.");
            break;
        case TOutbox::TWithdrawal::NotFound:
            Status_Line->ShowMessage("Ce paiement vient d'être confirmé : choisissez-le à nouveau pour le supprimer.");
            break;
        }
        return;
    }
    ForgetPaymentDeletion();
    fDeletionAwaited = MakeDeletePaymentCommand(*this, std::move(Payment));
    SendWithBufferManagement(DeletionPayload(*fDeletionAwaited), TCommandId::SupprPaiement);
    RequestPaymentFollowUps(*this);
    Status_Line->ShowMessage("Suppression du paiement envoyée pour la facture " + Invoice +
                             " ; une fois confirmée, Ctrl+Z le rétablira.");
}

void TCorvane_Form::NePlusSuivre_ButtonClick(QObject*)
{
    if (!ClientsGrid || !FacturesGrid)
        return;
    const std::string Invoice = FacturesGrid->GetCurrentRowCell("Facture");
    const std::string Client = ClientsGrid->GetCurrentRowCell("Client");
    if (!AskYesNo(this, "Ne Plus Suivre", "Ne plus suivre la facture " + Invoice + " du client " + Client + " ?"))
        return;
    SendWithBufferManagement(Invoice, TCommandId::SupprFacture);
    SendWithBufferManagement(Client, TCommandId::GrilleFactures);
    SendWithBufferManagement(Client, TCommandId::UpdateGrilleClients);
}

void TCorvane_Form::ReleveClient_ButtonClick(QObject*)
{
    EnterMethod("TCorvane_Form.ReleveClient_ButtonClick");
    if (ClientsGrid) {
        RememberStatementKey(TCommandId::ReleveClient, ClientsGrid->GetCurrentRowCell("Client"));
        SendWithBufferManagement(ClientsGrid->GetCurrentRowCell("Client"), TCommandId::ReleveClient);
    }
    ExitMethod("TCorvane_Form.ReleveClient_ButtonClick");
}

void TCorvane_Form::RelevePays_ButtonClick(QObject*)
{
    EnterMethod("TCorvane_Form.RelevePays_ButtonClick");
    if (ClientsGrid) {
        const std::string Key =
            StatementKey(ClientsGrid->GetCurrentRowCell("Pays"), ClientsGrid->GetCurrentRowCell("Ville"));
        RememberStatementKey(TCommandId::RelevePaysVille, Key);
        SendWithBufferManagement(Key, TCommandId::RelevePaysVille);
    }
    ExitMethod("TCorvane_Form.RelevePays_ButtonClick");
}

void TCorvane_Form::MenuItem3Click(QObject*)
{
    // Straight to the channel (this request supersedes nothing), followed like every read
    // until the list comes whole.
    Transmit("", std::string(Protocol::Name(TCommandId::ListeFacturesEchuesUneSemaine)), false);
}
