// The main window's side of the send path, which is the session's (session/LClientSession_Unit.h):
// the session made with its read tracker and outbox, what a change needs from the grids,
// the outbox kept in the user's file, and what the window shows of it (the rows still
// unconfirmed or to verify, the status line, the silence of the server).
#include <chrono>
#include <filesystem>
#include <set>

#include <QCloseEvent>
#include <QDir>
#include <QLockFile>
#include <QStandardPaths>
#include <QSysInfo>

#include "app/corvane_client_unit.h"
#include "app/corvane_client_unit_debug.h"
#include "app/corvane_client_unit_look.h"
#include "base/ltrace_unit.h"
#include "comm/lCommunicator_Unit.h"
#include "grid/LMyStringGrid_Unit.h"
#include "session/LClientSession_Unit.h"
#include "session/LPaymentGroup_Unit.h"
#include "text/LString_Manager_unit.h"
#include "toolkit/TAsk.h"
#include "toolkit/TGraphics.h"
#include "toolkit/TStatusLine.h"
#include "toolkit/TTimer.h"
#include "toolkit/TUdpSocket.h"
#include "wire/lProtocol_Unit.h"
#include "wire/lValues_Unit.h"

using namespace CorvaneClient;
using Protocol::TCommandId;

namespace {

// The "Index" of a payment row that the server has not shown yet, and of one sent no more.
const std::string kPendingIndex = "en attente";
const std::string kToVerifyIndex = "\xC3\xA0 v\xC3\xA9rifier";
// Pale yellow (0x00BBGGRR) for those rows.
constexpr uint32_t kPendingColor = 0x00B0F0FF;
constexpr uint32_t kDefaultColor = 0x20000000;
// Reads due to be asked again are looked for this often (the first pause is 500 ms).
constexpr int kReadsTickMs = 100;

// Monotonic: a clock stepped by the system neither freezes nor hurries a pending change.
int64_t MonotonicMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool IsPendingIndex(const std::string& Index) { return Index == kPendingIndex || Index == kToVerifyIndex; }

// A name part made of letters, digits, '-', '_' and '.' only: the user's and the machine's
// names come from outside and must not reach elsewhere in the file system.
std::string SafeNamePart(const QString& Text)
{
    std::string Out;
    for (char C : Text.toStdString())
        Out += (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9') || C == '-' || C == '_' ? C
                                                                                                                  : '_';
    return Out.empty() ? std::string("inconnu") : Out;
}

std::string OutboxFileName()
{
    QString User = qEnvironmentVariable("USER");
    if (User.isEmpty())
        User = QDir::home().dirName();
    return "Outbox-" + SafeNamePart(User) + "-" + SafeNamePart(QSysInfo::machineHostName()) + ".txt";
}

// The indexes of a GRILLEPAIEMENTS table.
std::vector<std::string> TableIndexes(const std::string& Table)
{
    std::vector<std::string> Out;
    if (Table.empty())
        return Out;
    for (int N = 2;; N += 5) {
        const std::string Index(Wire::FieldOf(Table, N));
        if (Index.empty())
            return Out;
        Out.push_back(Index);
    }
}

uint32_t PendingPaymentColor(int, int Row)
{
    if (PaiementsGrid && IsPendingIndex(PaiementsGrid->GetCellByColName("Index", Row)))
        return kPendingColor;
    return kDefaultColor;
}

} // namespace

TOutbox& TCorvane_Form::Outbox() const { return fSession->Outbox(); }

TReadTracker& TCorvane_Form::Reads() const { return fSession->Reads(); }

void TCorvane_Form::Transmit(const std::string& Data, const std::string& Id, bool Check)
{
    fSession->Transmit(Data, Id, Check);
}

void TCorvane_Form::CreateSession()
{
    fSession = std::make_unique<TClientSession>(&MonotonicMs, OutboxConfirmDelayMs);
    fSession->OnAskAgain = [this](const std::string& Id, const std::string&, bool Check) { AskAgain(Id, Check); };
    fSession->OnAskUser = [this](const std::string& Title, const std::string& Question) {
        return AskYesNo(this, Title, Question);
    };
    ListenToSession();
    fReadsTimer = std::make_unique<TTimer>(kReadsTickMs, [this] { fSession->Reads().Tick(); });
    fReadsTimer->SetEnabled(true);
}

void TCorvane_Form::FollowReads(TClientCommunicator& Channel)
{
    TReadTracker& Reads = fSession->Reads();
    Channel.OnSent = [&Reads](const std::string& Id) { Reads.Sent(Id); };
    Channel.OnDatagram = [&Reads](bool Fragment) { Reads.Datagram(Fragment); };
    Channel.OnIncomplete = [&Reads](const std::string& Id, bool Answering) { Reads.Incomplete(Id, Answering); };
}

void TCorvane_Form::AskAgain(const std::string& Id, bool Check)
{
    using enum Protocol::TCommandId;
    const std::optional<Protocol::TCommandId> Command = Protocol::IdOf(Id);
    TMyStringGrid* Grid = nullptr;
    if (Command == GrilleClients)
        Grid = ClientsGrid.get();
    else if (Command == GrilleFactures && !Check)
        Grid = FacturesGrid.get();
    else if (Command == GrillePaiements && !Check)
        Grid = PaiementsGrid.get();
    if (Grid) {
        Grid->FixedCellColor = kAwaitedColor;
        Grid->Refresh();
    }
}

void TCorvane_Form::SendWithBufferManagement(const std::string& Data, Protocol::TCommandId Id)
{
    if (fSession->Send(Id, Data, [&] { return ChangeContext(Data, std::string(Protocol::Name(Id))); }) ==
        TClientSession::TSendOutcome::NoIndexYet)
        Status_Line->ShowMessage("Ce paiement n'est pas encore confirmé par le serveur : il ne peut pas être supprimé");
}

void TCorvane_Form::SendWithBufferManagement(const std::string& Data, const std::string& Id)
{
    EnterMethod("TCorvane_Form.SendWithBufferManagement");
    if (fSession->Send(Data, Id, [&] { return ChangeContext(Data, Id); }) == TClientSession::TSendOutcome::NoIndexYet)
        Status_Line->ShowMessage("Ce paiement n'est pas encore confirmé par le serveur : il ne peut pas être supprimé");
    ExitMethod("TCorvane_Form.SendWithBufferManagement");
}

void TCorvane_Form::ListenToSession()
{
    fSessionListener = fSession->Listen([this](const TClientSession::TEvent& Event) {
        using enum TClientSession::TEvent::TKind;
        if (Event.Kind == Outbox)
            OutboxChanged();
        else if (Event.Kind == ShowCustomer && ClientsGrid) {
            // Asked by another window (the dashboard): the customer is selected here.
            int Col = -1;
            int Row = -1;
            ClientsGrid->FindCell(Event.Key, "Client", Col, Row);
            if (Row < 0)
                return;
            ClientsGrid->SetRow(Row);
            raise();
            activateWindow();
        }
    });
}

TOutbox::TContext TCorvane_Form::ChangeContext(const std::string& Data, const std::string& Id)
{
    TOutbox::TContext Context;
    if (Protocol::IdOf(Id) == TCommandId::AddPaiement && PaiementsGrid &&
        PaiementsGrid->FixedCellColor == kLoadedColor && fShownPaymentsInvoice == Wire::FieldOf(Data, 1))
        Context.ShownIndexes = TableIndexes(fShownPayments);
    if (Protocol::IdOf(Id) == TCommandId::SetNoteClient && Wire::FieldOf(Data, 1) == fNoteOwner) {
        // What this edit replaces on the server: a replay must not overwrite a newer text.
        Context.ReplacedNote = fNoteRead;
        fNoteRead = Data.substr(Data.find(';') + 1);
    }
    if (Protocol::IdOf(Id) == TCommandId::SupprPaiement && PaiementsGrid &&
        PaiementsGrid->GetCurrentRowCell("Index") == Wire::FieldOf(Data, 2))
        Context.Row = PaiementsGrid->GetCurrentRowCell("Date") + ";" + PaiementsGrid->GetCurrentRowCell("Montant") +
                      ";" + PaiementsGrid->GetCurrentRowCell("Note");
    if (Protocol::IdOf(Id) == TCommandId::SupprFacture && FacturesGrid) {
        int Col = -1;
        int Row = -1;
        FacturesGrid->FindCell(Data, "Facture", Col, Row);
        Context.Customer = Row >= 0 ? FacturesGrid->GetCellByColName("Client", Row)
                                    : (ClientsGrid ? ClientsGrid->GetCurrentRowCell("Client") : std::string());
    }
    return Context;
}

void TCorvane_Form::CreateOutbox()
{
    std::vector<std::string> Notices;
    // One list per user and machine, held by one window: two instances sharing it would
    // overwrite each other's changes and replay the same ones.
    const QString Folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (!Folder.isEmpty() && QDir().mkpath(Folder)) {
        const std::string Path = Folder.toStdString() + "/" + OutboxFileName();
        auto Lock = std::make_unique<QLockFile>(QString::fromStdString(Path + ".lock"));
        Lock->setStaleLockTime(0);
        if (Lock->tryLock(0)) {
            fOutboxLock = std::move(Lock);
            fOutboxPath = Path;
        } else {
            Notices.push_back("Une autre fenêtre de Corvane utilise déjà la liste des opérations en attente (" + Path +
                              ") : les opérations faites ici ne seront pas conservées après sa fermeture.");
        }
    } else {
        Notices.push_back("Le dossier des données de Corvane n'a pas pu être créé : les opérations en attente ne "
                          "seront pas conservées.");
    }
    if (!fOutboxPath.empty()) {
        // Changes left by the last run come back; the first tick asks their reads.
        std::vector<TOutbox::TFileReport> Reports{Outbox().LoadFrom(fOutboxPath)};
        // The list an earlier version kept in the working folder is taken over once.
        if (std::filesystem::exists(kLegacyOutboxFile)) {
            TOutbox Legacy([](const std::string&, const std::string&, bool) {}, &MonotonicMs);
            Reports.push_back(Legacy.LoadFrom(kLegacyOutboxFile));
            Outbox().Adopt(Legacy);
            std::error_code Error;
            std::filesystem::rename(kLegacyOutboxFile, std::string(kLegacyOutboxFile) + ".repris", Error);
            if (Error)
                std::filesystem::remove(kLegacyOutboxFile, Error);
        }
        for (const TOutbox::TFileReport& Report : Reports)
            if (Report.Bad > 0)
                Notices.push_back(std::to_string(Report.Bad) +
                                  (Report.Bad == 1 ? " opération illisible mise" : " opérations illisibles mises") +
                                  " de côté dans " + Report.Aside);
    }
    Outbox().OnChanged = [this] { OutboxChanged(); };
    Outbox().OnNotice = [this](const std::string& Message) { Status_Line->ShowFailure(Message); };
    fSession->OnRefused = [this](const TOutbox::TEntry& Entry, const std::string& Reason) {
        Messenger.Error("TCorvane_Form : operation refusee par le serveur Compta", Entry.Id, Entry.Payload, Reason);
        // Not a confirmation: the count going down must not read "all confirmed".
        --fLastOutboxCount;
    };
    fSession->OnConfirmed = [this](const TOutbox::TEntry& Entry, const std::string&) {
        if (Protocol::IdOf(Entry.Id) == TCommandId::SupprPaiement)
            PaymentDeletionConfirmed(Entry.Payload);
    };
    if (PaiementsGrid)
        PaiementsGrid->AddColorConstraint(ctCustom, clNone, "", &PendingPaymentColor);
    fOutboxTimer = std::make_unique<TTimer>(kOutboxTickMs, [this] { OutboxTick(); });
    fOutboxTimer->SetEnabled(true);
    OutboxChanged();
    for (const std::string& Message : Notices) {
        Messenger.Error("TCorvane_Form.CreateOutbox :", Message);
        Status_Line->ShowMessage(Message);
    }
}

void TCorvane_Form::OutboxChanged()
{
    if (!fOutboxPath.empty() && !Outbox().SaveTo(fOutboxPath))
        Status_Line->ShowMessage("Les opérations en attente n'ont pas pu être enregistrées dans " + fOutboxPath);
    const int Count = Outbox().Count();
    const int ToVerify = Outbox().CountToVerify();
    // Say when changes made while the server was away or slow are confirmed, so that nobody
    // has to wonder whether a payment recorded earlier reached the server.
    if (Count < fLastOutboxCount && Count == ToVerify)
        Status_Line->ShowMessage(Count == 0 ? "Toutes les opérations sont confirmées par le serveur Compta"
                                            : std::to_string(fLastOutboxCount - Count) +
                                                  " opération(s) confirmée(s) par le serveur Compta",
                                 15000);
    fLastOutboxCount = Count;
    std::string State;
    if (Count > ToVerify)
        State = std::to_string(Count - ToVerify) + (Count - ToVerify == 1 ? " opération" : " opérations") +
                " en attente de confirmation";
    if (ToVerify > 0) {
        // Named, so that the user knows what to look at.
        std::string Names;
        for (const TOutbox::TEntry& E : Outbox().Entries())
            if (E.State == TOutbox::TState::ToVerify)
                Names += (Names.empty() ? "" : ", ") + E.Id + " " + E.Payload;
        State += std::string(State.empty() ? "" : " ; ") + std::to_string(ToVerify) + " à vérifier : " + Names;
    }
    if (fServerSilentShown)
        State += std::string(State.empty() ? "" : " ; ") + "le serveur Compta ne répond pas";
    // Payments recorded together are followed as one.
    std::set<uint64_t> Live;
    for (const TOutbox::TEntry& E : Outbox().Entries())
        Live.insert(E.Serial);
    TPaymentGroups& PaymentGroups = fSession->Groups();
    PaymentGroups.StillPending(Live);
    const std::string Groups = PaymentGroups.StateText();
    if (!Groups.empty())
        State = Groups + (State.empty() ? "" : " ; ") + State;
    const std::vector<std::string> Finished = PaymentGroups.TakeFinished();
    for (const std::string& Message : Finished)
        Status_Line->ShowMessage(Message, 15000);
    // A group touches several invoices: the rows shown are read again, as after one payment.
    if (!Finished.empty() && ClientsGrid && FacturesGrid) {
        const std::string Client = ClientsGrid->GetCurrentRowCell("Client");
        if (StringManager.IsClientCode(Client))
            SendWithBufferManagement(Client, TCommandId::UpdateGrilleClients);
        for (int Row = FacturesGrid->GetFixedRows(); Row < FacturesGrid->GetRowCount(); ++Row) {
            const std::string Invoice = FacturesGrid->GetCellByColName("Facture", Row);
            if (StringManager.IsInvoiceNumber(Invoice))
                SendWithBufferManagement(Invoice, TCommandId::UpdateGrilleFactures);
        }
        const std::string Shown = FacturesGrid->GetCurrentRowCell("Facture");
        if (StringManager.IsInvoiceNumber(Shown))
            SendWithBufferManagement(Shown, TCommandId::GrillePaiements);
    }
    Status_Line->SetStateText(State);
    if (RenvoyerOperations_Button) {
        RenvoyerOperations_Button->setVisible(ToVerify > 0);
        RetirerOperations_Button->setVisible(ToVerify > 0);
    }
    ShowPendingPayments();
}

void TCorvane_Form::SendAgainToVerify()
{
    std::vector<uint64_t> Serials;
    for (const TOutbox::TEntry& E : Outbox().Entries())
        if (E.State == TOutbox::TState::ToVerify)
            Serials.push_back(E.Serial);
    for (uint64_t Serial : Serials)
        Outbox().SendAgain(Serial);
}

void TCorvane_Form::WithdrawToVerify()
{
    std::vector<uint64_t> Serials;
    for (const TOutbox::TEntry& E : Outbox().Entries())
        if (E.State == TOutbox::TState::ToVerify)
            Serials.push_back(E.Serial);
    if (Serials.empty() || !AskYesNo(this, "Opérations à vérifier",
                                     "Retirer " + std::to_string(Serials.size()) +
                                         " opération(s) à vérifier ? Elles ne seront plus envoyées au serveur Compta."))
        return;
    for (uint64_t Serial : Serials)
        Outbox().Withdraw(Serial);
    Status_Line->ShowMessage(std::to_string(Serials.size()) + " opération(s) retirée(s).");
}

void TCorvane_Form::OutboxTick()
{
    const TClientSession::TTick Tick = fSession->Tick();
    const bool Silent = Tick.Silent;
    if (Tick.RenewSocket && LUDPComponent1) {
        // Same handlers on the fresh socket; the replies to what left on the old one will
        // not come.
        LUDPComponent1->Connect(ComptaServerIP,
                                static_cast<uint16_t>(static_cast<uint32_t>(ComptaServerPort) & 0xFFFFu));
        fSession->SocketRenewed();
    }
    if (Silent == fServerSilentShown)
        return;
    fServerSilentShown = Silent;
    if (Silent) {
        // What the grids show may be stale: same look as data not loaded yet.
        for (TMyStringGrid* Grid : {ClientsGrid.get(), FacturesGrid.get(), PaiementsGrid.get()})
            if (Grid) {
                Grid->FixedCellColor = kAwaitedColor;
                Grid->Refresh();
            }
    } else if (ClientsGrid && FacturesGrid) {
        // Back: the shown rows are read again in place (each reply turns its grid green)
        // without moving the selection.
        const std::string Client = ClientsGrid->GetCurrentRowCell("Client");
        const std::string Invoice = FacturesGrid->GetCurrentRowCell("Facture");
        if (StringManager.IsClientCode(Client))
            SendWithBufferManagement(Client, TCommandId::UpdateGrilleClients);
        if (StringManager.IsInvoiceNumber(Invoice)) {
            SendWithBufferManagement(Invoice, TCommandId::UpdateGrilleFactures);
            SendWithBufferManagement(Invoice, TCommandId::GrillePaiements);
        }
    }
    OutboxChanged();
}

void TCorvane_Form::ShowPendingPayments()
{
    if (!PaiementsGrid || !FacturesGrid)
        return;
    fEditingPaymentRows = true;
    for (int Row = PaiementsGrid->GetRowCount() - 1; Row >= PaiementsGrid->GetFixedRows(); --Row)
        if (IsPendingIndex(PaiementsGrid->GetCellByColName("Index", Row))) {
            if (PaiementsGrid->GetRowCount() - PaiementsGrid->GetFixedRows() > 1)
                PaiementsGrid->DeleteLine(Row);
            else
                for (int Col = 1; Col < PaiementsGrid->GetColCount(); ++Col)
                    PaiementsGrid->ForceCell(Col, Row, "");
        }
    const std::string Invoice = FacturesGrid->GetCurrentRowCell("Facture");
    if (!Invoice.empty() && Invoice == fShownPaymentsInvoice) {
        for (const TOutbox::TPendingPayment& Payment : Outbox().PendingPayments(Invoice)) {
            int Last = PaiementsGrid->GetRowCount() - 1;
            // An empty table leaves one empty row: it takes the first pending payment.
            const bool EmptyRow = Last == PaiementsGrid->GetFixedRows() && PaiementsGrid->GetCell(1, Last).empty() &&
                                  PaiementsGrid->GetCell(2, Last).empty();
            if (!EmptyRow) {
                PaiementsGrid->SetRowCount(PaiementsGrid->GetRowCount() + 1);
                ++Last;
            }
            PaiementsGrid->ForceCell(1, Last, Invoice);
            PaiementsGrid->ForceCell(2, Last,
                                     Payment.State == TOutbox::TState::ToVerify ? kToVerifyIndex : kPendingIndex);
            PaiementsGrid->ForceCell(3, Last, Payment.Date);
            PaiementsGrid->ForceCell(4, Last, Payment.Amount);
            PaiementsGrid->ForceCell(5, Last, Payment.Note);
        }
    }
    PaiementsGrid->Refresh();
    fEditingPaymentRows = false;
}

void TCorvane_Form::closeEvent(QCloseEvent* Event)
{
    const int Count = fSession ? Outbox().Count() : 0;
    if (Count > 0 &&
        !AskYesNo(this, "Corvane",
                  std::to_string(Count) +
                      (Count == 1 ? " opération n'est pas encore confirmée par le serveur Compta. Elle sera "
                                    "vérifiée"
                                  : " opérations ne sont pas encore confirmées par le serveur "
                                    "Compta. Elles seront vérifiées") +
                      " au prochain démarrage. Quitter quand même ?")) {
        Event->ignore();
        return;
    }
    TForm::closeEvent(Event);
}
