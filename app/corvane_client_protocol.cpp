// The main window's side of the protocol: sending to the accounting server with the
// superseding of queued requests, the replies of both servers, and the status colours of
// the invoice grid.
#include <array>

#include "app/LOutbox_Unit.h"

#include "app/Releve_unit.h"
#include "app/corvane_client_private.h"
#include "app/corvane_client_unit.h"
#include "comm/lCommunicator_Unit.h"
#include "grid/LMyStringGrid_Unit.h"
#include "text/LString_Manager_unit.h"
#include "toolkit/TDateEdit.h"
#include "toolkit/TEdit.h"

using namespace CorvaneClient;

namespace {

constexpr char kSep = ';';

std::string Field(const std::string& Payload, int N) { return StringManager.GetField(Payload, N, kSep); }

// Row of the first data cell of column ColName equal to Value; -1 when there is none.
int FindRow(TMyStringGrid& Grid, const std::string& Value, const std::string& ColName)
{
    int Col = -1;
    int Row = -1;
    Grid.FindCell(Value, ColName, Col, Row);
    return Row;
}

// Raises the select-cell event for the first data row even when it is already current:
// row 0 is clamped to the first data row by the grid, the second call then changes nothing.
void ReselectFirstRow(TMyStringGrid& Grid)
{
    Grid.SetRow(0);
    Grid.SetRow(1);
}

void ShowLoaded(TMyStringGrid& Grid)
{
    Grid.AdjustColWidths();
    Grid.FixedCellColor = kLoadedColor;
    Grid.Refresh();
}

void ReceiveClients(const std::string& Payload)
{
    ClientsGrid->LoadLinesFromString(Payload, kSep, nullptr);
    ClientsLoaded = true;
    ReselectFirstRow(*ClientsGrid);
    ShowLoaded(*ClientsGrid);
}

void ReceiveClientUpdate(const std::string& Payload)
{
    const std::string Key = Field(Payload, 1);
    const bool Deletion = Field(Payload, 2) == "del";
    const int Row = FindRow(*ClientsGrid, Key, "Client");
    if (Row >= 0 && Deletion) {
        ClientsGrid->DeleteLine(Row);
    } else if (Row >= 0) {
        ClientsGrid->LoadLineFromStringList(Payload, kSep, Row);
    } else if (!Deletion) {
        // A customer not shown yet (its first followed invoice): it joins as the last row.
        ClientsGrid->SetRowCount(ClientsGrid->GetRowCount() + 1);
        const int Last = ClientsGrid->GetRowCount() - 1;
        const int Count = StringManager.CountFields(Payload, kSep);
        for (int N = 1; N <= Count; ++N)
            ClientsGrid->ForceCell(N, Last, Field(Payload, N));
    }
    ShowLoaded(*ClientsGrid);
}

void ReceiveInvoices(const std::string& Payload)
{
    FacturesGrid->LoadLinesFromString(Payload, kSep, nullptr);
    // Newest first.
    FacturesGrid->SortAscending = false;
    FacturesGrid->TrierColonne(std::string("Date"));
    ReselectFirstRow(*FacturesGrid);
    FacturesGrid->FixedCellColor = kLoadedColor;
    FacturesGrid->AdjustColWidths();
    FacturesGrid->Refresh();
}

void ReceiveInvoiceUpdate(const std::string& Payload)
{
    const int Row = FindRow(*FacturesGrid, Field(Payload, 2), "Facture");
    if (Row < 0)
        return;
    if (Field(Payload, 3) == "del") {
        FacturesGrid->DeleteLine(Row);
    } else {
        const int Count = StringManager.CountFields(Payload, kSep);
        for (int N = 1; N <= Count; ++N)
            FacturesGrid->ForceCell(N, Row, Field(Payload, N));
    }
    ShowLoaded(*FacturesGrid);
}

void ReceivePayments(const std::string& Payload)
{
    PaiementsGrid->LoadLinesFromString(Payload, kSep, nullptr);
    PaiementsGrid->SetRow(1);
    ShowLoaded(*PaiementsGrid);
}

void ReceivePaymentProposal(TCorvane_Form& Form, const std::string& Payload)
{
    Form.Paiement_CurFacture_Label->SetCaption(Field(Payload, 1));
    Form.DateEdit1->SetDate(QDate::currentDate());
    Form.Paiement_Montant_Edit->SetText(Field(Payload, 2));
    Form.PaiementNote_Edit->SetText("");
}

void ReceiveInvoiceDetails(TCorvane_Form& Form, const std::string& Payload)
{
    Form.Facture_CodeClient_Label->SetCaption(Field(Payload, 1));
    Form.Facture_Societe_Label->SetCaption(Field(Payload, 3));
    Form.Facture_date_Label->SetCaption(Field(Payload, 4));
    Form.Facture_Montant_Label->SetCaption(Field(Payload, 5));
    Form.Facture_Status_Label->SetCaption(Field(Payload, 6));
    // An invoice not followed yet is known to the management server only.
    const std::string Number = "FA" + Form.AjouterFacture_Edit->Text();
    if (Form.Facture_Status_Label->Caption() == "Non Suivie" && StringManager.IsInvoiceNumber(Number) &&
        GestionCommunicator)
        GestionCommunicator->SendWithLengthManagement(Number, "INFOCOMPTABLEFACTURE");
}

void ReceiveNote(TCorvane_Form& Form, const std::string& Payload)
{
    // Showing the note is not editing it: no SETNOTECLIENT goes back.
    auto Saved = std::move(Form.Note_client_Edit->OnChange);
    Form.Note_client_Edit->OnChange = nullptr;
    Form.Note_client_Edit->SetText(Field(Payload, 2));
    Form.Note_client_Edit->OnChange = std::move(Saved);
}

void ReceiveStatement(const std::string& Payload)
{
    if (!Releve_Form)
        return;
    Releve_Form->LoadReleve(Payload);
    Releve_Form->show();
    Releve_Form->raise();
    Releve_Form->activateWindow();
    Releve_Form->setFocus();
}

} // namespace

void OnReceivePaiements(const std::string& Id, const std::string& Payload)
{
    const std::string Method = "OnReceivePaiements " + Id;
    EnterMethod(Method);
    TCorvane_Form* Form = Corvane_Form;
    if (Form && ClientsGrid && FacturesGrid && PaiementsGrid) {
        // The outbox reads every reply first: it may confirm a change or call for one to be
        // sent again. A read it asked for another customer or invoice than the one shown
        // only serves that check.
        const TOutbox::TAttribution Answer = Form->fOutbox->Reply(Id, Payload);
        std::string Shown;
        if (Id == "GRILLEPAIEMENTS")
            Shown = FacturesGrid->GetCurrentRowCell("Facture");
        else if (Id == "GRILLEFACTURES" || Id == "GETNOTECLIENT")
            Shown = ClientsGrid->GetCurrentRowCell("Client");
        const bool CheckOnly = Answer.AskedByOutbox && Answer.Key && *Answer.Key != Shown;
        // The server answers again: no need to wait for the next tick to say so.
        if (Form->fServerSilentShown)
            Form->OutboxTick();
        if (CheckOnly) {
            // nothing shown
        } else if (Id == "GRILLECLIENTS")
            ReceiveClients(Payload);
        else if (Id == "UPDATEGRILLECLIENTS")
            ReceiveClientUpdate(Payload);
        else if (Id == "GRILLEFACTURES")
            ReceiveInvoices(Payload);
        else if (Id == "UPDATEGRILLEFACTURES")
            ReceiveInvoiceUpdate(Payload);
        else if (Id == "GRILLEPAIEMENTS") {
            ReceivePayments(Payload);
            Form->fShownPayments = Payload;
            Form->fShownPaymentsInvoice = Answer.Key ? *Answer.Key : FacturesGrid->GetCurrentRowCell("Facture");
            Form->ShowPendingPayments();
        }
        else if (Id == "PAVEPAIEMENTS")
            ReceivePaymentProposal(*Form, Payload);
        else if (Id == "INFOCOMPTAFACTURE")
            ReceiveInvoiceDetails(*Form, Payload);
        else if (Id == "GETNOTECLIENT")
            ReceiveNote(*Form, Payload);
        else if (Id == "RELEVECLIENT" || Id == "RELEVEPAYSVILLE" || Id == "LISTEFACTURESECHUESUNESEMAINE")
            ReceiveStatement(Payload);
    }
    ExitMethod(Method);
}

void OnReceiveGestion(const std::string& Id, const std::string& Payload)
{
    EnterMethod("OnReceiveGestion");
    if (Corvane_Form && Id == "INFOCOMPTABLEFACTURE") {
        // The status stays "Non Suivie": the management server knows nothing of following.
        Corvane_Form->Facture_CodeClient_Label->SetCaption(Field(Payload, 3));
        Corvane_Form->Facture_Societe_Label->SetCaption(Field(Payload, 4));
        Corvane_Form->Facture_date_Label->SetCaption(Field(Payload, 2));
        Corvane_Form->Facture_Montant_Label->SetCaption(Field(Payload, 5));
    }
    ExitMethod("OnReceiveGestion");
}

uint32_t InvoiceStatusColor(int, int Row)
{
    struct TStatusColor {
        const char* Status;
        uint32_t Color;
    };
    static constexpr std::array<TStatusColor, 4> kColors = {{
        {"due", 0x005C61FA},      // salmon
        {"partiel", 0x0073BAFF},  // orange
        {"paye", 0x0078F789},     // green
        {"surpaye", 0x00F8C864},  // light blue
    }};
    constexpr uint32_t kDefaultColor = 0x20000000;  // the grid's normal background
    if (!FacturesGrid)
        return kDefaultColor;
    const std::string Status = FacturesGrid->GetCellByColName("Status", Row);
    for (const TStatusColor& Entry : kColors)
        if (Status == Entry.Status)
            return Entry.Color;
    return kDefaultColor;
}
