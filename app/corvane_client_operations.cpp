// What the user does in the main window: selecting, searching, editing the note, adding an
// invoice, recording or deleting a payment, stopping to follow, asking for statements.
// Every action becomes requests; the grids change only when the replies come back.
#include "app/LOutbox_Unit.h"
#include "app/corvane_client_private.h"
#include "app/corvane_client_unit.h"
#include "base/ltrace_unit.h"
#include "comm/lCommunicator_Unit.h"
#include "grid/LMyStringGrid_Unit.h"
#include "text/LString_Manager_unit.h"
#include "toolkit/TAsk.h"
#include "toolkit/TDateEdit.h"
#include "toolkit/TEdit.h"

using namespace CorvaneClient;

namespace {

// Day, month and year in French letters, the shape MyStrToDate is given to read the Date cells.
const std::string kDateFormat = "jj/mm/aaaa";

void SetButtonCaption(TButton* Button, const std::string& Caption) { Button->setText(ToQString(Caption)); }

// Letters a to z become capitals; every other byte stays.
std::string UpperAscii(std::string Text)
{
    // A plain range test, independent of the locale: dupont becomes DUPONT.
    for (char& C : Text)
        if (C >= 'a' && C <= 'z')
            C = static_cast<char>(C - 'a' + 'A');
    return Text;
}

} // namespace

// Chooses the key a country statement is asked by. Only CAMEROUN is divided by town: with DOUALA
// it gives CAMEROUN-DOUALA, with BAFOUSSAM it gives CAMEROUN-EXTERIEUR, while GABON stays GABON
// whatever the town. The comparison is exact, so capitals matter.
std::string StatementKey(const std::string& Pays, const std::string& Ville)
{
    if (Pays != "CAMEROUN")
        return Pays;
    if (Ville == "DOUALA" || Ville == "YAOUNDE")
        return Pays + "-" + Ville;
    return "CAMEROUN-EXTERIEUR";
}

// Switches the window to the customer of row ARow: asks for the note and invoices, then empties
// what belonged to the customer before.
void TCorvane_Form::Clients_StringGridSelectCell(QObject*, int, int ARow, bool&)
{
    // EnterMethod and ExitMethod are kept in pairs: the methods that use them wrap their work in a
    // condition and have no early return.
    EnterMethod("TCorvane_Form.Clients_StringGridSelectCell");
    Messenger.Trace("select");
    // A selection made before the customers are loaded or the grids exist asks for nothing.
    if (ClientsLoaded && ClientsGrid && FacturesGrid) {
        const std::string Code = ClientsGrid->GetCellByColName("Client", ARow);
        const std::string Pays = ClientsGrid->GetCellByColName("Pays", ARow);
        const std::string Ville = ClientsGrid->GetCellByColName("Ville", ARow);
        Label17->SetCaption("Notes " + Code);
        // A row without a code sends no request, but the invoices and the payment panel are
        // cleared all the same.
        if (!Code.empty()) {
            SendWithBufferManagement(Code, "GETNOTECLIENT");
            SendWithBufferManagement(Code, "GRILLEFACTURES");
        }
        FacturesGrid->FixedCellColor = kAwaitedColor;
        FacturesGrid->Clear();
        FacturesGrid->Refresh();
        SetButtonCaption(ReleveClient_Button, "Releve Client " + Code);
        SetButtonCaption(RelevePays_Button, "Releve " + StatementKey(Pays, Ville));
        // Also takes the previous customer's invoice off the label from which
        // Paiement_Ajouter_ButtonClick reads its target.
        ClearAjouterPaiementPanel();
    }
    // No invoice or payment is chosen yet for this customer; the two other selection handlers
    // enable these buttons again.
    NePlusSuivre_Button->setEnabled(false);
    SupprimerPaiement_Button->setEnabled(false);
    ExitMethod("TCorvane_Form.Clients_StringGridSelectCell");
}

void TCorvane_Form::Factures_StringGridSelectCell(QObject*, int, int ARow, bool&)
{
    EnterMethod("TCorvane_Form.Factures_StringGridSelectCell");
    Messenger.Trace("select facture");
    if (ClientsLoaded && FacturesGrid && PaiementsGrid) {
        const std::string Invoice = FacturesGrid->GetCellByColName("Facture", ARow);
        // A row without an invoice number, such as an empty one, changes nothing: the panel keeps
        // the invoice chosen before.
        if (StringManager.IsInvoiceNumber(Invoice)) {
            SendWithBufferManagement(Invoice, "GRILLEPAIEMENTS");
            SendWithBufferManagement(Invoice, "PAVEPAIEMENTS");
            // This label decides which invoice a new payment is recorded on.
            Paiement_CurFacture_Label->SetCaption(Invoice);
            PaiementsGrid->FixedCellColor = kAwaitedColor;
            PaiementsGrid->Clear();
            PaiementsGrid->SetRow(1);
            PaiementsGrid->Refresh();
            // A selected invoice can be dropped, but deleting waits until
            // Paiements_StringGridSelectCell has a payment row.
            NePlusSuivre_Button->setEnabled(true);
            SupprimerPaiement_Button->setEnabled(false);
        }
    }
    ExitMethod("TCorvane_Form.Factures_StringGridSelectCell");
}

void TCorvane_Form::Paiements_StringGridSelectCell(QObject*, int, int ARow, bool&)
{
    if (!ClientsLoaded || !PaiementsGrid)
        return;
    NePlusSuivre_Button->setEnabled(false);
    SupprimerPaiement_Button->setEnabled(true);
    // The payment's own invoice becomes the target of a new payment, and its date, amount and note
    // fill the entry boxes.
    Paiement_CurFacture_Label->SetCaption(PaiementsGrid->GetCellByColName("Facture", ARow));
    const std::string Date = PaiementsGrid->GetCellByColName("Date", ARow);
    // Only a cell shaped like a date is converted; otherwise DateEdit1 keeps the date it had.
    if (StringManager.IsDate(Date))
        DateEdit1->SetDate(TDateEdit::DateFromDayCount(StringManager.MyStrToDate(Date, kDateFormat)));
    Paiement_Montant_Edit->SetText(PaiementsGrid->GetCellByColName("Montant", ARow));
    PaiementNote_Edit->SetText(PaiementsGrid->GetCellByColName("Note", ARow));
}

// Returns the panel to the state where no invoice is chosen, with today's date and an amount of 0.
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

void TCorvane_Form::Recherche_EditChange(QObject*)
{
    EnterMethod("TCorvane_Form.Recherche_EditChange");
    if (ClientsGrid) {
        // Only the typed text is raised to capitals; the cells are searched as the grid holds
        // them.
        const std::string Needle = UpperAscii(Recherche_Edit->Text());
        bool Found = false;
        // Column by column: a customer code matching wins over a name matching in an earlier row.
        for (int C = ClientsGrid->GetFixedCols(); C < ClientsGrid->GetColCount() && !Found; ++C) {
            // The search starts after the fixed rows, as it does after the fixed columns, so
            // headings are not matched.
            for (int R = ClientsGrid->GetFixedRows(); R < ClientsGrid->GetRowCount(); ++R) {
                // A position above 0 is a match. The break ends the rows and Found ends the
                // columns; with no match the selection stays where it was.
                if (StringManager.FindPos(Needle, ClientsGrid->GetCell(C, R)) > 0) {
                    ClientsGrid->SetRow(R);
                    Found = true;
                    break;
                }
            }
        }
    }
    ExitMethod("TCorvane_Form.Recherche_EditChange");
}

// The note goes to the customer of the current row, and changes made before the customers are
// loaded are not sent.
void TCorvane_Form::Note_client_EditChange(QObject*)
{
    if (!ClientsLoaded || !ClientsGrid)
        return;
    // Every change goes out on its own; none is merged with the next.
    SendWithBufferManagement(ClientsGrid->GetCurrentRowCell("Client") + ";" + Note_client_Edit->Text(),
                             "SETNOTECLIENT");
}

void TCorvane_Form::AjouterFacture_EditChange(QObject*)
{
    EnterMethod("TCorvane_Form.AjouterFacture_EditChange");
    // The user types only what follows FA. NouvelleFactureAjouter_ButtonClick adds the same
    // prefix, and the two must agree.
    const std::string Number = "FA" + AjouterFacture_Edit->Text();
    if (StringManager.IsInvoiceNumber(Number)) {
        SendWithBufferManagement(Number, "INFOCOMPTAFACTURE");
    } else {
        // An incomplete number wipes the details shown, because NouvelleFactureAjouter_ButtonClick
        // sends these captions as the invoice's own.
        for (TLabel* Label : {Facture_CodeClient_Label, Facture_Societe_Label, Facture_date_Label,
                              Facture_Montant_Label, Facture_Status_Label})
            Label->SetCaption("-");
    }
    ExitMethod("TCorvane_Form.AjouterFacture_EditChange");
}

void TCorvane_Form::NouvelleFactureAjouter_ButtonClick(QObject*)
{
    const std::string Number = "FA" + AjouterFacture_Edit->Text();
    if (!StringManager.IsInvoiceNumber(Number) || !ClientsGrid)
        return;
    // The fields go in the order number, date, customer code, company, amount; all but the number
    // come from the labels.
    SendWithBufferManagement(Number + ";" + Facture_date_Label->Caption() + ";" + Facture_CodeClient_Label->Caption() +
                                 ";" + Facture_Societe_Label->Caption() + ";" + Facture_Montant_Label->Caption(),
                             "ADDFACTURE");
    const std::string Code = Facture_CodeClient_Label->Caption();
    int Col = -1;
    int Row = -1;
    // Row stays below 0 when the customer is not in the grid, and the selection is then left
    // alone.
    ClientsGrid->FindCell(Code, "Client", Col, Row);
    if (Row >= 0)
        ClientsGrid->SetRow(Row);
    // These requests follow ADDFACTURE, so the customer's row, the invoices and the payments are
    // asked for once the addition has gone out.
    SendWithBufferManagement(Code, "UPDATEGRILLECLIENTS");
    SendWithBufferManagement(Code, "GRILLEFACTURES");
    SendWithBufferManagement(Number, "GRILLEPAIEMENTS");
}

// After a payment was recorded or deleted: the selected invoice, its payments and the
// selected customer's total are asked for again.
static void RequestPaymentFollowUps(TCorvane_Form& Form)
{
    // Both grids are used without a null test, so callers must check them first. A row without a
    // valid invoice number or customer code drops only its own requests.
    const std::string Invoice = FacturesGrid->GetCurrentRowCell("Facture");
    if (StringManager.IsInvoiceNumber(Invoice)) {
        Form.SendWithBufferManagement(Invoice, "UPDATEGRILLEFACTURES");
        Form.SendWithBufferManagement(Invoice, "GRILLEPAIEMENTS");
    }
    const std::string Client = ClientsGrid->GetCurrentRowCell("Client");
    if (StringManager.IsClientCode(Client))
        Form.SendWithBufferManagement(Client, "UPDATEGRILLECLIENTS");
}

void TCorvane_Form::Paiement_Ajouter_ButtonClick(QObject*)
{
    if (!ClientsGrid || !FacturesGrid)
        return;
    // The target comes from the label set by the last invoice or payment selected, not from the
    // current row of the invoices grid.
    const std::string Invoice = Paiement_CurFacture_Label->Caption();
    const std::string Amount = Paiement_Montant_Edit->Text();
    // The text must have the date's shape and also name a day of the calendar: 31/02 names none,
    // and no other date may be sent in its place.
    const QDate Date = DateEdit1->Date();
    if (!StringManager.IsInvoiceNumber(Invoice) || !StringManager.IsDate(DateEdit1->Text()) || !Date.isValid() ||
        !StringManager.IsReal(Amount)) {
        // A refusal is only reported through Messenger; nothing is sent and the boxes keep their
        // contents.
        Messenger.Error("TCorvane_Form.Paiement_Ajouter_ButtonClick : Erreur de format des donnees du paiement");
        return;
    }
    // The same payment still awaiting the server's confirmation: a second press may be a slip.
    if (Outbox().HasPendingTwin(Invoice, Amount, PaiementNote_Edit->Text()) &&
        !AskYesNo(this, "Paiement en double ?",
                  "Un paiement identique (facture " + Invoice + ", montant " + Amount +
                      ") attend encore la confirmation du serveur. L'enregistrer une seconde fois ?"))
        return;
    // The date is written out from the parsed QDate, not copied from the box. The fields go in the
    // order invoice, date, amount, note.
    SendWithBufferManagement(Invoice + ";" + TDateEdit::FormatDate(Date) + ";" + Amount + ";" + PaiementNote_Edit->Text(),
                             "ADDPAIEMENT");
    RequestPaymentFollowUps(*this);
}

void TCorvane_Form::SupprimerPaiement_ButtonClick(QObject*)
{
    if (!ClientsGrid || !FacturesGrid || !PaiementsGrid)
        return;
    // The payment is named by the invoice and Index of its own grid row, not by the entry boxes,
    // which the user may have changed since.
    SendWithBufferManagement(PaiementsGrid->GetCurrentRowCell("Facture") + ";" + PaiementsGrid->GetCurrentRowCell("Index"),
                             "SUPPRPAIEMENT");
    RequestPaymentFollowUps(*this);
}

void TCorvane_Form::NePlusSuivre_ButtonClick(QObject*)
{
    if (!ClientsGrid || !FacturesGrid)
        return;
    // Goes out before the two requests below, which ask again for the customer's invoices and grid
    // row.
    SendWithBufferManagement(FacturesGrid->GetCurrentRowCell("Facture"), "SUPPRFACTURE");
    const std::string Client = ClientsGrid->GetCurrentRowCell("Client");
    SendWithBufferManagement(Client, "GRILLEFACTURES");
    SendWithBufferManagement(Client, "UPDATEGRILLECLIENTS");
}

void TCorvane_Form::ReleveClient_ButtonClick(QObject*)
{
    EnterMethod("TCorvane_Form.ReleveClient_ButtonClick");
    if (ClientsGrid)
        SendWithBufferManagement(ClientsGrid->GetCurrentRowCell("Client"), "RELEVECLIENT");
    ExitMethod("TCorvane_Form.ReleveClient_ButtonClick");
}

// Uses the same key function as the caption set on selection, so the button asks for the statement
// it names.
void TCorvane_Form::RelevePays_ButtonClick(QObject*)
{
    EnterMethod("TCorvane_Form.RelevePays_ButtonClick");
    if (ClientsGrid)
        SendWithBufferManagement(
            StatementKey(ClientsGrid->GetCurrentRowCell("Pays"), ClientsGrid->GetCurrentRowCell("Ville")),
            "RELEVEPAYSVILLE");
    ExitMethod("TCorvane_Form.RelevePays_ButtonClick");
}

// The request carries no data, as it concerns no single customer or invoice; without a channel the
// click does nothing.
void TCorvane_Form::MenuItem3Click(QObject*)
{
    // Straight to the channel: this request supersedes nothing.
    if (ComptaCommunicator)
        ComptaCommunicator->SendWithLengthManagement("", "LISTEFACTURESECHUESUNESEMAINE");
}
