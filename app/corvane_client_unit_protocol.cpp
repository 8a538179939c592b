// The main window's side of the protocol: the replies of both servers (what the session
// says each reply of the accounting server is for), and the status colours of the invoice grid.
#include <array>
#include <map>
#include <set>

#include "app/Releve_unit.h"
#include "app/corvane_client_unit.h"
#include "app/corvane_client_unit_debug.h"
#include "app/corvane_client_unit_look.h"
#include "base/ltrace_unit.h"
#include "comm/lCommunicator_Unit.h"
#include "grid/LMyStringGrid_Unit.h"
#include "session/LClientSession_Unit.h"
#include "session/LPaymentInput_Unit.h"
#include "text/LDisplayText_unit.h"
#include "text/LString_Manager_unit.h"
#include "toolkit/TDateEdit.h"
#include "toolkit/TEdit.h"
#include "wire/lRecords_Unit.h"

using namespace CorvaneClient;
using Protocol::TCommandId;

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
    if (!Corvane_Form || !Corvane_Form->ReselectKeptClient(*ClientsGrid))
        ReselectFirstRow(*ClientsGrid);
    ShowLoaded(*ClientsGrid);
}

void ReceiveClientUpdate(TCorvane_Form& Form, const std::string& Payload)
{
    const std::string Key = Field(Payload, 1);
    const bool Deletion = Field(Payload, 2) == "del";
    const int Row = FindRow(*ClientsGrid, Key, "Client");
    if (Row >= 0 && Deletion) {
        const std::string Current = ClientsGrid->GetCurrentRowCell("Client");
        ClientsGrid->DeleteLine(Row);
        Form.CustomerRowDeleted(Current);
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
    // Newest first, unless the user sorted by a column of their choice.
    if (FacturesGrid->GetSortColName().empty()) {
        FacturesGrid->SortAscending = false;
        FacturesGrid->TrierColonne(std::string("Date"));
    }
    if (!Corvane_Form || !Corvane_Form->ReselectKeptInvoice(*FacturesGrid))
        ReselectFirstRow(*FacturesGrid);
    FacturesGrid->FixedCellColor = kLoadedColor;
    FacturesGrid->AdjustColWidths();
    FacturesGrid->Refresh();
}

void ReceiveInvoiceUpdate(TCorvane_Form& Form, const std::string& Payload)
{
    const int Row = FindRow(*FacturesGrid, Field(Payload, 2), "Facture");
    if (Row < 0)
        return;
    if (Field(Payload, 3) == "del") {
        const std::string Current = FacturesGrid->GetCurrentRowCell("Facture");
        FacturesGrid->DeleteLine(Row);
        Form.InvoiceRowDeleted(Current);
    } else {
        const int Count = StringManager.CountFields(Payload, kSep);
        for (int N = 1; N <= Count; ++N)
            FacturesGrid->ForceCell(N, Row, Field(Payload, N));
    }
    ShowLoaded(*FacturesGrid);
}

void ReceivePayments(TCorvane_Form& Form, const std::string& Payload)
{
    PaiementsGrid->LoadLinesFromString(Payload, kSep, nullptr);
    Form.SelectFirstPaymentQuietly();
    ShowLoaded(*PaiementsGrid);
}

// A check's answer for the invoices shown: rows updated, added or removed where they are;
// the current invoice stays current unless it is the one gone.
void UpdateInvoicesInPlace(TCorvane_Form& Form, const std::string& Payload)
{
    std::set<std::string> Listed;
    const int Count = Payload.empty() ? 0 : StringManager.CountFields(Payload, kSep);
    for (int First = 1; First + 4 <= Count; First += 5) {
        std::string Record;
        for (int N = First; N < First + 5; ++N)
            Record += (N == First ? "" : std::string(1, kSep)) + Field(Payload, N);
        const std::string Number = Field(Record, 2);
        Listed.insert(Number);
        int Row = FindRow(*FacturesGrid, Number, "Facture");
        if (Row < 0) {
            FacturesGrid->SetRowCount(FacturesGrid->GetRowCount() + 1);
            Row = FacturesGrid->GetRowCount() - 1;
        }
        for (int N = 1; N <= 5; ++N)
            FacturesGrid->ForceCell(N, Row, Field(Record, N));
    }
    for (int Row = FacturesGrid->GetRowCount() - 1; Row >= FacturesGrid->GetFixedRows(); --Row) {
        const std::string Number = FacturesGrid->GetCellByColName("Facture", Row);
        if (!Number.empty() && !Listed.contains(Number))
            ReceiveInvoiceUpdate(Form, FacturesGrid->GetCellByColName("Client", Row) + ";" + Number + ";del");
    }
    ShowLoaded(*FacturesGrid);
}

// A check's answer for the payments shown: the payment the user chose stays chosen.
void UpdatePaymentsInPlace(TCorvane_Form& Form, const std::string& Payload)
{
    const std::string Chosen = PaiementsGrid->GetCurrentRowCell("Index");
    const bool Enabled = Form.SupprimerPaiement_Button->isEnabled();
    PaiementsGrid->LoadLinesFromString(Payload, kSep, nullptr);
    Form.KeepChosenPaymentQuietly(Chosen, Enabled);
    ShowLoaded(*PaiementsGrid);
}

void ReceivePaymentProposal(TCorvane_Form& Form, const std::string& Payload)
{
    // A late proposal for an invoice selected before (a read asked again after a loss can
    // come after the newer one) must not take the panel, whose invoice "Ajouter" pays.
    const std::string Answered = Field(Payload, 1);
    if (StringManager.IsInvoiceNumber(Answered) && FacturesGrid &&
        Answered != FacturesGrid->GetCurrentRowCell("Facture")) {
        Messenger.Trace("PAVEPAIEMENTS ignored: answer for " + Answered);
        return;
    }
    Form.Paiement_CurFacture_Label->SetCaption(Answered);
    Form.DateEdit1->SetDate(QDate::currentDate());
    Form.Paiement_Montant_Edit->SetText(FormatAmount(Field(Payload, 2)));
    Form.PaiementNote_Edit->SetText("");
}

void ReceiveInvoiceDetails(TCorvane_Form& Form, const std::string& Payload)
{
    // A late answer for a number typed before must not describe the number now typed (the
    // reference server repeats the number in field 2; a server that does not is believed).
    const std::string Number = InvoiceNumberOfTyped(Form.AjouterFacture_Edit->Text());
    const std::string Answered = Field(Payload, 2);
    if (StringManager.IsInvoiceNumber(Answered) && Answered != Number) {
        Messenger.Trace("INFOCOMPTAFACTURE ignored: answer for " + Answered);
        return;
    }
    Form.Facture_CodeClient_Label->SetCaption(Field(Payload, 1));
    Form.Facture_Societe_Label->SetCaption(Field(Payload, 3));
    Form.Facture_date_Label->SetCaption(Field(Payload, 4));
    Form.Facture_Montant_Label->SetCaption(Field(Payload, 5));
    Form.Facture_Status_Label->SetCaption(Field(Payload, 6));
    // An invoice not followed yet is known to the management server only.
    if (Form.Facture_Status_Label->Caption() == "Non Suivie" && StringManager.IsInvoiceNumber(Number) &&
        GestionCommunicator)
        GestionCommunicator->SendWithLengthManagement(Number,
                                                      std::string(Protocol::Name(TCommandId::InfoComptableFacture)));
}

void ReceiveStatement(const std::string& Id, const std::string& Payload)
{
    if (!Releve_Form)
        return;
    Releve_Form->LoadReleve(Payload, Corvane_Form ? Corvane_Form->StatementKeyOf(Id) : std::string());
    Releve_Form->show();
    Releve_Form->raise();
    Releve_Form->activateWindow();
    Releve_Form->setFocus();
}

} // namespace

void TCorvane_Form::RememberStatementKey(Protocol::TCommandId Id, const std::string& Key) { fStatementKeys[Id] = Key; }

std::string TCorvane_Form::StatementKeyOf(const std::string& Id) const
{
    // The due-invoice list has no key of its own: it is named after what it holds.
    if (Protocol::IdOf(Id) == TCommandId::ListeFacturesEchuesUneSemaine)
        return "FacturesEchues";
    const std::optional<TCommandId> Command = Protocol::IdOf(Id);
    if (!Command)
        return {};
    const auto It = fStatementKeys.find(*Command);
    return It == fStatementKeys.end() ? std::string() : It->second;
}

void TCorvane_Form::ReceiveNote(const std::string& Payload)
{
    // A late answer for a customer no longer selected must not land in the box.
    const std::string Code = Field(Payload, 1);
    if (Code.empty() || Code != fNoteAwaited) {
        Messenger.Trace("GETNOTECLIENT ignored: not the selected customer " + Code);
        return;
    }
    // The note is everything after "code;", ";" included.
    const size_t Semi = Payload.find(kSep);
    const std::string Note = Semi == std::string::npos ? std::string() : Payload.substr(Semi + 1);
    // Showing the note is not editing it: no SETNOTECLIENT goes back.
    SetTextQuietly(*Note_client_Edit, Note);
    fNoteOwner = Code;
    fNoteRead = Note;
    Note_client_Edit->setEnabled(true);
}

void TCorvane_Form::SelectFirstPaymentQuietly()
{
    MoveQuietly(*PaiementsGrid, 1);
    // The rows changed under any payment chosen before: it must be chosen again.
    SupprimerPaiement_Button->setEnabled(false);
}

bool TCorvane_Form::KeepChosenPaymentQuietly(const std::string& Index, bool Chosen)
{
    const int Row = Index.empty() ? -1 : FindRow(*PaiementsGrid, Index, "Index");
    if (Row < 0) {
        SelectFirstPaymentQuietly();
        return false;
    }
    MoveQuietly(*PaiementsGrid, Row);
    SupprimerPaiement_Button->setEnabled(Chosen);
    return true;
}

void TCorvane_Form::MoveQuietly(TMyStringGrid& Grid, int Row)
{
    fQuietSelect = true;
    Grid.SetRow(Row);
    fQuietSelect = false;
}

// After a deletion the grid keeps the current row's position, not its record. The record
// selected before stays selected when it is still there; otherwise the row now current goes
// through its select handler, so that the panels, captions and requests follow it.
bool TCorvane_Form::FollowSelectionAfterDeletion(TMyStringGrid& Grid, const std::string& ColName,
                                                 const std::string& Previous)
{
    const int Still = FindRow(Grid, Previous, ColName);
    if (Still >= 0) {
        if (Still != Grid.GetRow())
            MoveQuietly(Grid, Still);
        return false;
    }
    return Grid.GetRowCount() > Grid.GetFixedRows();
}

void TCorvane_Form::CustomerRowDeleted(const std::string& PreviousCode)
{
    bool CanSelect = true;
    if (ClientsGrid->GetRowCount() > ClientsGrid->GetFixedRows()) {
        if (FollowSelectionAfterDeletion(*ClientsGrid, "Client", PreviousCode))
            Clients_StringGridSelectCell(Clients_StringGrid, ClientsGrid->GetCol(), ClientsGrid->GetRow(), CanSelect);
        return;
    }
    // No customer left: nothing may be edited or asked for the removed one.
    fNoteAwaited.clear();
    fNoteOwner.clear();
    Note_client_Edit->setEnabled(false);
    NePlusSuivre_Button->setEnabled(false);
    SupprimerPaiement_Button->setEnabled(false);
}

void TCorvane_Form::InvoiceRowDeleted(const std::string& PreviousInvoice)
{
    bool CanSelect = true;
    if (FacturesGrid->GetRowCount() > FacturesGrid->GetFixedRows()) {
        if (FollowSelectionAfterDeletion(*FacturesGrid, "Facture", PreviousInvoice))
            Factures_StringGridSelectCell(Factures_StringGrid, FacturesGrid->GetCol(), FacturesGrid->GetRow(),
                                          CanSelect);
        return;
    }
    // No invoice left: the payment panel and the buttons no longer point at the removed one.
    NePlusSuivre_Button->setEnabled(false);
    SupprimerPaiement_Button->setEnabled(false);
    ClearAjouterPaiementPanel();
}

void OnReceivePaiements(const std::string& Id, const std::string& Payload)
{
    const std::string Method = "OnReceivePaiements " + Id;
    EnterMethod(Method);
    TCorvane_Form* Form = Corvane_Form;
    if (Form && ClientsGrid && FacturesGrid && PaiementsGrid) {
        // The session reads every reply first (it may confirm a change or call for one to be
        // sent again), then says whether it is shown, updated in place or only a check.
        using enum Protocol::TCommandId;
        const TClientSession::TReplyUse Answer =
            Form->fSession->Reply(Id, Payload, [Form](Protocol::TCommandId Command) {
                TClientSession::TShown Shown;
                if (Command == GrillePaiements) {
                    Shown.Key = FacturesGrid->GetCurrentRowCell("Facture");
                    Shown.Loaded =
                        PaiementsGrid->FixedCellColor == kLoadedColor && Form->fShownPaymentsInvoice == Shown.Key;
                } else if (Command == GrilleFactures) {
                    Shown.Key = ClientsGrid->GetCurrentRowCell("Client");
                    Shown.Loaded = FacturesGrid->FixedCellColor == kLoadedColor;
                } else if (Command == GetNoteClient) {
                    Shown.Key = ClientsGrid->GetCurrentRowCell("Client");
                    Shown.Loaded = Form->fNoteOwner == Shown.Key;
                }
                return Shown;
            });
        const std::optional<Protocol::TCommandId> Command = Protocol::IdOf(Id);
        // A read of another window's own (the core told it): never a panel's.
        const bool AsideOnly = Answer.AsideOnly;
        // The server answers again: no need to wait for the next tick to say so.
        if (Form->fServerSilentShown)
            Form->OutboxTick();
        if (Answer.Use == TClientSession::TUse::Nothing || !Command || AsideOnly) {
            // nothing shown
        } else if (Answer.Use == TClientSession::TUse::InPlace) {
            if (Command == GrilleFactures)
                UpdateInvoicesInPlace(*Form, Payload);
            if (Command == GrillePaiements) {
                UpdatePaymentsInPlace(*Form, Payload);
                Form->fShownPayments = Payload;
                Form->ShowPendingPayments();
            }
        } else {
            switch (*Command) {
            case GrilleClients: ReceiveClients(Payload); break;
            case UpdateGrilleClients: ReceiveClientUpdate(*Form, Payload); break;
            case GrilleFactures: ReceiveInvoices(Payload); break;
            case UpdateGrilleFactures: ReceiveInvoiceUpdate(*Form, Payload); break;
            case GrillePaiements:
                ReceivePayments(*Form, Payload);
                Form->fShownPayments = Payload;
                Form->fShownPaymentsInvoice = Answer.Key ? *Answer.Key : FacturesGrid->GetCurrentRowCell("Facture");
                Form->ShowPendingPayments();
                break;
            case PavePaiements: ReceivePaymentProposal(*Form, Payload); break;
            case InfoComptaFacture: ReceiveInvoiceDetails(*Form, Payload); break;
            case GetNoteClient: Form->ReceiveNote(Payload); break;
            case ReleveClient:
            case RelevePaysVille:
            case ListeFacturesEchuesUneSemaine: ReceiveStatement(Id, Payload); break;
            // Changes get no reply in the documented protocol; the other server's read
            // comes on its own channel.
            case InfoComptableFacture:
            case SetNoteClient:
            case AddFacture:
            case AddPaiement:
            case SupprFacture:
            case SupprPaiement: break;
            // The core keeps what these answer; the dashboard follows it.
            case Extensions:
            case Anteriorite: break;
            }
        }
    }
    ExitMethod(Method);
}

void OnReceiveGestion(const std::string& Id, const std::string& Payload)
{
    EnterMethod("OnReceiveGestion");
    if (Corvane_Form && Protocol::IdOf(Id) == TCommandId::InfoComptableFacture) {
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
    constexpr uint32_t kDefaultColor = 0x20000000; // the grid's normal background
    if (!FacturesGrid)
        return kDefaultColor;
    const std::optional<Wire::TInvoiceStatus> Status =
        Wire::StatusOfWord(FacturesGrid->GetCellByColName("Status", Row));
    if (!Status)
        return kDefaultColor;
    using enum Wire::TInvoiceStatus;
    switch (*Status) {
    case Due: return 0x005C61FA;      // salmon
    case Partial: return 0x0073BAFF;  // orange
    case Paid: return 0x0078F789;     // green
    case Overpaid: return 0x00F8C864; // light blue
    }
    return kDefaultColor;
}
