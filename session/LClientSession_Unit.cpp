#include "session/LClientSession_Unit.h"

#include <algorithm>

#include "base/ltrace_unit.h"
#include "session/LChannel_Unit.h"
#include "session/LPaymentInput_Unit.h"
#include "text/LString_Manager_unit.h"
#include "wire/lFraming_Unit.h"
#include "wire/lRecords_Unit.h"
#include "wire/lValues_Unit.h"

using Protocol::TCommandId;

namespace {


bool AllDigits(std::string_view Text)
{
    if (Text.empty())
        return false;
    for (char C : Text)
        if (C < '0' || C > '9')
            return false;
    return true;
}

// « Text », as the windows quote what the user typed.
// What ReadIntoTables answers for a reply it could not read.
const std::string kUnreadable = "\x01illisible";

std::string Quoted(const std::string& Text) { return "\xC2\xAB\xC2\xA0" + Text + "\xC2\xA0\xC2\xBB"; }

} // namespace

TClientSession::TClientSession(const TClock& Now, int64_t ConfirmDelayMs)
    : fReads(
          [this](const std::string& Id, const std::string& Payload, bool Check) {
              Messenger.Trace("Lecture redemandee", Id, Payload);
              if (OnAskAgain)
                  OnAskAgain(Id, Payload, Check);
              TEvent Event;
              Event.Kind = TEvent::TKind::AskedAgain;
              Event.Command = Protocol::IdOf(Id);
              Event.Key = Wire::FieldOf(Payload, 1);
              Event.Payload = Payload;
              fAsideGivenUp = false;
              Tell(Event);
              // A window gave that read up meanwhile.
              if (fAsideGivenUp)
                  return;
              Transmit(Payload, Id, Check);
          },
          Now, ConfirmDelayMs),
      fOutbox([this](const std::string& Id, const std::string& Payload, bool Check) { Transmit(Payload, Id, Check); },
              Now, ConfirmDelayMs),
      fNow(Now)
{
    fOutbox.OnConfirmed = [this](const TOutbox::TEntry& Entry, const std::string& Index) {
        fGroups.Confirmed(Entry.Serial);
        Settled(Entry);
        if (OnConfirmed)
            OnConfirmed(Entry, Index);
    };
    fOutbox.OnRefused = [this](const TOutbox::TEntry& Entry, const std::string& Reason) {
        fGroups.Refused(Entry.Serial);
        Settled(Entry);
        if (OnRefused)
            OnRefused(Entry, Reason);
    };
}

void TClientSession::Transmit(const std::string& Data, const std::string& Id, bool Check)
{
    if (!fChannel)
        return;
    const Protocol::TCommand* Command = Protocol::FindCommand(Id);
    const Protocol::TSupersede Rule = Command ? Command->Supersede : Protocol::TSupersede::Never;
    if (Rule != Protocol::TSupersede::Never && !Check) {
        // ByCommand: any waiting request of that command; ByKey: the one with the same first
        // field. Compared field by field: the entry is "Id;Payload".
        const std::string_view Key = Wire::FieldOf(Data, 1);
        int I = 0;
        while (I < fChannel->SendQueueCount()) {
            const std::string Entry = fChannel->SendQueueEntry(I);
            const std::string Payload = Protocol::WithoutProof(
                Entry.find(';') == std::string::npos ? "" : std::string_view(Entry).substr(Entry.find(';') + 1));
            // Fragments belong to a longer message and are never dropped; a check (the
            // outbox's, or a window's own read) is never replaced by the user's read.
            const bool Same = !IsFragment(Entry) && Wire::FieldOf(Entry, 1) == Id &&
                              (Rule != Protocol::TSupersede::ByKey || Wire::FieldOf(Payload, 1) == Key) &&
                              !fReads.QueuedCheck(Id, Payload);
            if (Same) {
                fChannel->DeleteSendQueueEntry(I);
                if (Command->Kind == Protocol::TKind::Read)
                    fOutbox.Withdrawn(Id, Payload);
            } else {
                ++I;
            }
        }
    }
    if (Command && Command->Id == TCommandId::Anteriorite)
        fAgingAsked = true;
    if (Command && Command->Kind == Protocol::TKind::Read) {
        fOutbox.Asked(Id, Data, Check);
        // A check never replaces the user's read of the same command, nor is replaced by it.
        // The extensions are asked once: a server without them does not answer.
        if (Command->Id != TCommandId::Extensions)
            fReads.Asked(Id, Data, Rule == Protocol::TSupersede::ByCommand && !Check, Check);
    }
    // The address proof, where the server handed one out, goes in front of every request
    // but the question that asks for it (which takes no payload).
    if (!fProof.empty() && !(Command && Command->Id == TCommandId::Extensions))
        fChannel->SendWithLengthManagement(Protocol::WithProof(fProof, Data), Id);
    else
        fChannel->SendWithLengthManagement(Data, Id);
}

void TClientSession::Transmit(TCommandId Id, const std::string& Data, bool Check)
{
    Transmit(Data, std::string(Protocol::Name(Id)), Check);
}

TClientSession::TSendOutcome TClientSession::Send(TCommandId Id, const std::string& Data,
                                                  const std::function<TOutbox::TContext()>& Context)
{
    return Send(Data, std::string(Protocol::Name(Id)), Context);
}

TClientSession::TSendOutcome TClientSession::Send(const std::string& Data, const std::string& Id,
                                                  const std::function<TOutbox::TContext()>& Context)
{
    if (!Protocol::IsChange(Id)) {
        Transmit(Data, Id, false);
        return TSendOutcome::Sent;
    }
    // A row of a payment not yet confirmed has no index on the server to delete.
    if (Protocol::IdOf(Id) == TCommandId::SupprPaiement && !AllDigits(Wire::FieldOf(Data, 2)))
        return TSendOutcome::NoIndexYet;
    fOutbox.Add(Id, Data, Context ? Context() : TOutbox::TContext());
    return TSendOutcome::Sent;
}

TClientSession::TReplyUse TClientSession::Reply(const std::string& Id, const std::string& Payload,
                                                const std::function<TShown(TCommandId)>& Shown)
{
    // The outbox reads every reply first: it may confirm a change or call for one to be sent
    // again. Its account of the reads in flight tells which one an empty table answers.
    const TOutbox::TAttribution Answer = fOutbox.Reply(Id, Payload);
    fReads.Completed(Id, Payload, Answer.Key);
    TReplyUse Use;
    Use.Key = Answer.Key;
    const std::optional<TCommandId> Command = Protocol::IdOf(Id);
    if (!Command) {
        FlushRefresh();
        return Use;
    }
    using enum Protocol::TCommandId;
    TShown What;
    if ((Command == GrillePaiements || Command == GrilleFactures || Command == GetNoteClient) && Shown)
        What = Shown(*Command);
    // A read the outbox asked for another customer or invoice than the one shown only
    // serves that check; a check of what is shown, once it is loaded, updates it in place.
    if (!(Answer.AskedByOutbox && Answer.Key && *Answer.Key != What.Key))
        Use.Use = Answer.Check && Answer.Key && *Answer.Key == What.Key && What.Loaded ? TUse::InPlace : TUse::Show;
    if (Command == Extensions && Use.Use != TUse::Nothing) {
        fExtensions = Payload;
        fProof = Protocol::ProofOf(Payload);
        fProofAt = fNow();
        if (!Speaks(Protocol::kExtensionAging))
            fTables.ForgetAging();
    }
    // A read of a window of its own: theirs, and never a panel's.
    const std::optional<std::string> Aside = TakeAside(Id, Payload, Answer.Key);
    Use.AsideOnly = Aside && (Command == PavePaiements || Command == InfoComptaFacture);
    const std::string Key =
        ReadIntoTables(*Command, Payload, Aside ? Aside : Answer.Key, Use.Use == TUse::Show ? What.Key : "");
    TEvent Event;
    Event.Kind = TEvent::TKind::Reply;
    Event.Command = Command;
    Event.Key = Key;
    Event.Aside = Aside.has_value();
    Event.Unreadable = Key == kUnreadable;
    if (Event.Unreadable)
        Event.Key.clear();
    Event.Payload = Payload;
    Tell(Event);
    FlushRefresh();
    return Use;
}

std::string TClientSession::ReadIntoTables(TCommandId Command, const std::string& Payload,
                                           const std::optional<std::string>& Key, const std::string& Shown)
{
    // Rows name the customer or invoice they belong to; an empty table only through the
    // account of the reads in flight, or as the answer to what is shown.
    std::string Named = Key ? *Key : std::string();
    if (Named.empty() && !Payload.empty())
        Named = Wire::FieldOf(Payload, 1);
    if (Named.empty())
        Named = Shown;
    using enum Protocol::TCommandId;
    switch (Command) {
    case GrilleClients: fTables.CustomersRead(Payload); return {};
    case UpdateGrilleClients: return fTables.CustomerUpdated(Payload);
    case GrilleFactures:
        if (!Named.empty())
            fTables.InvoicesRead(Named, Payload);
        return Named;
    case UpdateGrilleFactures: return fTables.InvoiceUpdated(Payload);
    case GrillePaiements:
        if (!Named.empty())
            fTables.PaymentsRead(Named, Payload);
        return Named;
    case PavePaiements: fTables.RemainingRead(Payload); return std::string(Wire::FieldOf(Payload, 1));
    case InfoComptaFacture: {
        // Our server repeats the number; the documented reply need not.
        std::string Number = Key ? *Key : std::string();
        if (Number.empty() && StringManager.IsInvoiceNumber(std::string(Wire::FieldOf(Payload, 2))))
            Number = Wire::FieldOf(Payload, 2);
        if (!Number.empty())
            fTables.InvoiceInfoRead(Number, Payload);
        return Number;
    }
    case Anteriorite:
        if (!fTables.AgingRead(Payload)) {
            Messenger.Warning("TClientSession.Reply : reponse ANTERIORITE illisible, longueur", int(Payload.size()));
            return kUnreadable;
        }
        return {};
    default: return {};
    }
}

uint64_t TClientSession::Listen(TListener Listener)
{
    fListeners.emplace_back(++fLastListener, std::move(Listener));
    return fLastListener;
}

void TClientSession::StopListening(uint64_t Token)
{
    std::erase_if(fListeners, [Token](const auto& Entry) { return Entry.first == Token; });
}

void TClientSession::Tell(const TEvent& Event)
{
    // A listener may open or close a window meanwhile: they are called from a copy, and each
    // only while it still listens.
    const std::vector<std::pair<uint64_t, TListener>> Listeners = fListeners;
    for (const auto& [Token, Listener] : Listeners) {
        const uint64_t Which = Token;
        if (std::any_of(fListeners.begin(), fListeners.end(),
                        [Which](const auto& Entry) { return Entry.first == Which; }))
            Listener(Event);
    }
}

void TClientSession::AskAside(TCommandId Command, const std::string& Key)
{
    fAsideAsks.emplace_back(std::string(Protocol::Name(Command)), Key);
    // As a check: it replaces no read of the user's, and none of theirs replaces it.
    Transmit(Command, Key, true);
}

void TClientSession::ForgetAside(TCommandId Command, const std::string& Key)
{
    const std::string Name(Protocol::Name(Command));
    const auto It = std::find(fAsideAsks.begin(), fAsideAsks.end(), std::make_pair(Name, Key));
    if (It != fAsideAsks.end())
        fAsideAsks.erase(It);
    fReads.Forget(Name, Key);
    fAsideGivenUp = true;
}

std::optional<std::string> TClientSession::TakeAside(const std::string& Id, const std::string& Payload,
                                                     const std::optional<std::string>& Attributed)
{
    std::optional<std::string> Key;
    const std::optional<TCommandId> Command = Protocol::IdOf(Id);
    if (Command == TCommandId::PavePaiements)
        Key = std::string(Wire::FieldOf(Payload, 1));
    else if (Command == TCommandId::InfoComptaFacture) {
        // Our server repeats the number; the documented reply need not, and is then taken
        // for the oldest one asked (the server answers in order).
        const std::string Number(Wire::FieldOf(Payload, 2));
        if (StringManager.IsInvoiceNumber(Number))
            Key = Number;
        else
            for (const auto& [AskedId, AskedKey] : fAsideAsks)
                if (AskedId == Id) {
                    Key = AskedKey;
                    break;
                }
    } else if (Command == TCommandId::GrillePaiements || Command == TCommandId::GrilleFactures)
        // An empty table names no key: only the outbox's account of the reads in flight
        // can tell which one it answers.
        Key = Attributed;
    if (!Key)
        return std::nullopt;
    const auto It = std::find(fAsideAsks.begin(), fAsideAsks.end(), std::make_pair(Id, *Key));
    if (It == fAsideAsks.end())
        return std::nullopt;
    fAsideAsks.erase(It);
    return Key;
}

bool TClientSession::Speaks(std::string_view Extension) const { return Protocol::Speaks(fExtensions, Extension); }

std::vector<uint64_t> TClientSession::RecordPayments(const std::vector<TPaymentOrder>& Orders,
                                                     const TRecordOptions& Options)
{
    // The same payment already listed, or still awaiting the server's confirmation: a second
    // recording may be a slip, whichever window it comes from.
    std::vector<std::string> Twins;
    bool AnyListed = false;
    for (const TPaymentOrder& Order : Orders) {
        const bool Listed = fTables.PaymentListed(Order.Invoice, Order.Date, Order.Cents, Order.Note);
        if (!Listed && !fOutbox.HasPendingTwin(Order.Invoice, Order.Date, Order.Cents, Order.Note))
            continue;
        AnyListed = AnyListed || Listed;
        Twins.push_back("facture " + Order.Invoice + ", " + Order.Date + ", montant " + FormatCents(Order.Cents) +
                        (Order.Note.empty() ? "" : ", " + Quoted(Order.Note)) +
                        (Orders.size() > 1 ? (Listed ? " : déjà enregistré" : " : en attente de confirmation") : ""));
    }
    if (!Twins.empty()) {
        std::string Question;
        if (Orders.size() == 1)
            Question = "Un paiement identique (" + Twins.front() + ") " +
                       (AnyListed ? "est déjà enregistré" : "attend encore la confirmation du serveur") +
                       ". L'enregistrer une seconde fois ?";
        else {
            Question = std::to_string(Twins.size()) + " paiement(s) identique(s) existent déjà :";
            for (const std::string& Twin : Twins)
                Question += "\n- " + Twin;
            Question += "\nEnregistrer ces " + std::to_string(Orders.size()) + " paiements ?";
        }
        if (!OnAskUser || !OnAskUser("Paiement en double ?", Question))
            return {};
    }
    if (Options.BeforeRecording && !Options.BeforeRecording())
        return {};
    const std::string Id(Protocol::Name(TCommandId::AddPaiement));
    std::vector<uint64_t> Serials;
    for (const TPaymentOrder& Order : Orders) {
        TOutbox::TContext Context;
        Context.ShownIndexes = Order.Indexes;
        Context.ChangeKey = Order.ChangeKey;
        const uint64_t Before = fOutbox.Entries().empty() ? 0 : fOutbox.Entries().back().Serial;
        // The canonical text of the cents: what the server stores is what the outbox compares.
        fOutbox.Add(Id, Wire::PaymentPayload({Order.Invoice, Order.Date, Wire::CentsText(Order.Cents), Order.Note}),
                    Context);
        const uint64_t Serial = fOutbox.Entries().empty() ? 0 : fOutbox.Entries().back().Serial;
        if (Serial == 0 || Serial == Before)
            continue;
        Serials.push_back(Serial);
        const std::string Customer = Order.Customer.empty() ? fTables.CustomerOfInvoice(Order.Invoice) : Order.Customer;
        if (!Customer.empty())
            fPaymentCustomers[Serial] = Customer;
    }
    if (!Options.GroupLabel.empty())
        FollowGroup(Options.GroupLabel, Serials);
    return Serials;
}

void TClientSession::FollowGroup(const std::string& Label, const std::vector<uint64_t>& Serials)
{
    if (Serials.empty())
        return;
    fGroups.Add(Label, Serials);
    TEvent Event;
    Event.Kind = TEvent::TKind::Outbox;
    Tell(Event);
}

void TClientSession::ShowCustomer(const std::string& Code)
{
    TEvent Event;
    Event.Kind = TEvent::TKind::ShowCustomer;
    Event.Key = Code;
    Tell(Event);
}

void TClientSession::Settled(const TOutbox::TEntry& Entry)
{
    using enum Protocol::TConfirm;
    std::string Customer;
    if (const auto Found = fPaymentCustomers.find(Entry.Serial); Found != fPaymentCustomers.end()) {
        Customer = Found->second;
        fPaymentCustomers.erase(Found);
    }
    if (Customer.empty() && (Entry.Confirm == PaymentListed || Entry.Confirm == PaymentGone))
        Customer = fTables.CustomerOfInvoice(Entry.Key);
    else if (Customer.empty() && (Entry.Confirm == InvoiceListed || Entry.Confirm == InvoiceGone))
        Customer = Entry.Key;
    if (!Customer.empty())
        fRefreshDue.insert(Customer);
}

void TClientSession::FlushRefresh()
{
    if (fRefreshDue.empty())
        return;
    const std::set<std::string> Codes = std::move(fRefreshDue);
    fRefreshDue.clear();
    RefreshCustomers(Codes);
}

void TClientSession::RefreshCustomers(const std::set<std::string>& Codes)
{
    for (const std::string& Code : Codes)
        Transmit(TCommandId::UpdateGrilleClients, Code, false);
    if (!Codes.empty() && fAgingAsked && Speaks(Protocol::kExtensionAging))
        Transmit(TCommandId::Anteriorite, "", false);
}

TClientSession::TTick TClientSession::Tick()
{
    fOutbox.Tick();
    FlushRefresh();
    if (!fProof.empty() && fNow() - fProofAt >= kProofAskAgainMs) {
        fProofAt = fNow();
        fOutbox.AskExtensions();
    }
    // Silent: reads left and no datagram at all came for the delay since (a window busy
    // handling a long reply has not been waiting for the server meanwhile).
    TTick Out;
    Out.Silent = fReads.Silent();
    // After the server's port was closed, the system may keep refusing on the same socket
    // even once the server is back: a fresh one is cheap.
    Out.RenewSocket = Out.Silent && fSilentTicks++ % kRenewEveryTicks == 0;
    if (!Out.Silent)
        fSilentTicks = 0;
    return Out;
}

void TClientSession::SocketRenewed()
{
    fReads.Renewed();
    fOutbox.AskExtensions();
    fOutbox.Recheck();
}

std::vector<std::pair<std::string, std::string>> TClientSession::QueuedChanges() const
{
    return fChannel ? PendingChanges(*fChannel) : std::vector<std::pair<std::string, std::string>>();
}

void TClientSession::ChannelRenewed(TServerChannel* Channel,
                                    const std::vector<std::pair<std::string, std::string>>& Queued)
{
    fChannel = Channel;
    fReads.Clear();
    // The server behind the new channel is asked again which extensions it speaks.
    fExtensions.clear();
    fProof.clear();
    if (fChannel)
        for (const auto& [Id, Payload] : Queued)
            fChannel->SendWithLengthManagement(Payload, Id);
    fOutbox.AskExtensions();
}

std::vector<std::pair<std::string, std::string>> PendingChanges(const TServerChannel& Channel)
{
    std::vector<std::pair<std::string, std::string>> Pending;
    for (int I = 0; I < Channel.SendQueueCount(); ++I) {
        const std::string Entry = Channel.SendQueueEntry(I);
        const size_t Semi = Entry.find(';');
        if (Semi != std::string::npos && Protocol::IsChange(Entry.substr(0, Semi)))
            Pending.emplace_back(Entry.substr(0, Semi),
                                 Protocol::WithoutProof(std::string_view(Entry).substr(Semi + 1)));
    }
    return Pending;
}
