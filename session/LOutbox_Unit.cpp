#include "session/LOutbox_Unit.h"

#include <algorithm>
#include <chrono>
#include <random>
#include <utility>

#include "base/ltrace_unit.h"
#include "session/LOutboxFile_Unit.h"
#include "session/LReadProof_Unit.h"
#include "wire/lRecords_Unit.h"
#include "wire/lValues_Unit.h"

using Protocol::TConfirm;

namespace {

// Reads asked longer ago than this many delays are taken as lost: they no longer count
// when deciding what an empty table answers.
constexpr int64_t kAskLifetimeDelays = 4;

std::string Field(const std::string& Text, size_t N) { return std::string(Wire::FieldOf(Text, N)); }

// 128 bits from the system's entropy source, as 32 hexadecimal digits.
std::string NewChangeKey()
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::random_device Source;
    std::string Key;
    for (int Word = 0; Word < 4; ++Word) {
        const uint32_t Bits = Source();
        for (int Shift = 28; Shift >= 0; Shift -= 4)
            Key += kDigits[(Bits >> Shift) & 0xF];
    }
    return Key;
}

// Everything after the N-th ';' (a note may hold ';').
std::string AfterSeparator(const std::string& Text, int N)
{
    return std::string(Wire::AfterNthSeparator(Text, N).value_or(std::string_view()));
}

// What a change does, in the user's words.
std::string Described(const TOutbox::TEntry& E)
{
    using enum Protocol::TCommandId;
    switch (Protocol::IdOf(E.Id).value_or(Extensions)) {
    case AddPaiement: {
        const Wire::TPaymentRequest Payment = Wire::PaymentOf(E.Payload);
        return "paiement de " + Payment.Amount + " du " + Payment.Date + " sur la facture " + Payment.Invoice;
    }
    case SupprPaiement:
        return "suppression du paiement " + Field(E.Payload, 2) + " de la facture " + Field(E.Payload, 1);
    case AddFacture: return "suivi de la facture " + Field(E.Payload, 1);
    case SupprFacture: return "fin du suivi de la facture " + Field(E.Payload, 1);
    case SetNoteClient: return "note du client " + Field(E.Payload, 1);
    default: return E.Id + " " + E.Payload;
    }
}

// Following and no longer following the same invoice undo each other.
bool Opposite(const TOutbox::TEntry& E, const std::string& Id, const std::string& Payload)
{
    using enum Protocol::TCommandId;
    const std::optional<Protocol::TCommandId> New = Protocol::IdOf(Id);
    if (New != AddFacture && New != SupprFacture)
        return false;
    return Protocol::IdOf(E.Id) == (New == AddFacture ? SupprFacture : AddFacture) &&
           Field(E.Payload, 1) == Field(Payload, 1);
}

} // namespace

TOutbox::TOutbox(TSend Send, TClock Now, int64_t ConfirmDelayMs)
    : WallSeconds([] {
          return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
              .count();
      }),
      fSend(std::move(Send)), fNow(std::move(Now)), fDelay(ConfirmDelayMs)
{
}

void TOutbox::Add(const std::string& Id, const std::string& Payload, const TContext& Context)
{
    const Protocol::TCommand* Command = Protocol::FindCommand(Id);
    if (!Command || Command->Kind != Protocol::TKind::Change)
        return;
    TEntry Entry;
    Entry.Serial = fNextSerial++;
    Entry.Id = Id;
    Entry.Payload = Payload;
    Entry.Confirm = Command->Confirm;
    Entry.MadeAt = WallSeconds();
    if (Protocol::IsChangeKey(Context.ChangeKey))
        Entry.WantedKey = Context.ChangeKey;
    switch (Command->Confirm) {
    case TConfirm::PaymentListed:
        Entry.Key = Field(Payload, 1);
        if (Context.ShownIndexes) {
            Entry.BeforeKnown = true;
            Entry.Before.insert(Context.ShownIndexes->begin(), Context.ShownIndexes->end());
        }
        break;
    case TConfirm::PaymentGone:
        Entry.Key = Field(Payload, 1);
        Entry.Row = Context.Row;
        break;
    case TConfirm::InvoiceListed:
    case TConfirm::InvoiceGone: {
        Entry.Key = Command->Confirm == TConfirm::InvoiceListed ? Field(Payload, 3) : Context.Customer;
        // The user's latest choice for the invoice is the one that stands: the opposite
        // change still unconfirmed is sent no more, and this one is confirmed on its own.
        std::erase_if(fEntries, [&](const TEntry& E) { return Opposite(E, Id, Payload); });
        break;
    }
    case TConfirm::NoteReadBack: {
        Entry.Key = Field(Payload, 1);
        Entry.Replaced = Context.ReplacedNote;
        // Only the customer's latest text matters; what it replaced is what the first
        // unconfirmed edit replaced.
        for (const TEntry& E : fEntries)
            if (E.Id == Id && E.Key == Entry.Key)
                Entry.Replaced = E.Replaced;
        std::erase_if(fEntries, [&](const TEntry& E) { return E.Id == Id && E.Key == Entry.Key; });
        break;
    }
    case TConfirm::None: return;
    }
    fEntries.push_back(std::move(Entry));
    TEntry& Added = fEntries.back();
    if (fKeys == TKeys::Asking)
        Added.Held = true;
    else
        Start(Added);
    Changed();
}

void TOutbox::Start(TEntry& Entry)
{
    Entry.Held = false;
    // A change that may have left without a key keeps its style: sent again keyed, it
    // could be applied twice.
    if (fKeys == TKeys::Spoken && Entry.ChangeKey.empty() && !Entry.SentAt && !Entry.SentEarlier)
        Entry.ChangeKey = Entry.WantedKey.empty() ? NewChangeKey() : Entry.WantedKey;
    if (Entry.ChangeKey.empty() && Entry.Confirm == TConfirm::PaymentListed && !Entry.BeforeKnown)
        AskCheck(Entry);
    else
        Transmit(Entry);
}

void TOutbox::AskExtensions()
{
    // What the server said stands while it is asked again: a server that keeps keys does
    // not stop with a new socket, and a lost answer says nothing.
    if (fKeys == TKeys::Unused)
        fKeys = TKeys::Asking;
    fExtensionsOpen = true;
    fExtensionsSends = 0;
    fExtensionsIgnored = 0;
    SendExtensions();
}

void TOutbox::SendExtensions()
{
    fExtensionsAskedAt = fNow();
    ++fExtensionsSends;
    fSend(std::string(Protocol::Name(Protocol::TCommandId::Extensions)), "", true);
}

void TOutbox::ExtensionsAnswered(const std::string& Payload)
{
    // Only the answer awaited counts: a late or stray one changes nothing.
    if (!fExtensionsOpen)
        return;
    fExtensionsOpen = false;
    Messenger.Trace("Outbox : extensions du serveur Compta", Payload);
    if (Protocol::Speaks(Payload, Protocol::kExtensionKeys)) {
        fKeys = TKeys::Spoken;
        fRetentionDays = Protocol::KeyRetentionDays(Payload);
    } else {
        fKeys = TKeys::None;
        // Kept keys are heard no more: what they carry is checked by reads.
        for (TEntry& E : fEntries)
            Unkey(E, "le serveur Compta ne garde plus les clés");
    }
    Release();
    Changed();
}

void TOutbox::ExtensionsUnanswered()
{
    const int64_t Wait = kExtensionsWaitMs << std::min(fExtensionsSends - 1, 1);
    if (fNow() - *fExtensionsAskedAt < Wait)
        return;
    // A question counts as ignored only when the server answered other requests meanwhile:
    // one away ignores nothing.
    if (fLastReplyAt && *fLastReplyAt >= *fExtensionsAskedAt)
        ++fExtensionsIgnored;
    // A server that named the keys is given longer: a run of lost answers is no refusal.
    const int Bound = fKeys == TKeys::Spoken ? 2 * kExtensionsAsks : kExtensionsAsks;
    if (fExtensionsIgnored < Bound) {
        Messenger.Trace("Outbox : pas de reponse a EXTENSIONS, demande a nouveau");
        SendExtensions();
        // With changes waiting, the read of the first one goes beside the question: its answer
        // tells a server that is there (and ignores the question) from one that is away.
        for (TEntry& E : fEntries)
            if (E.Held) {
                AskCheck(E);
                break;
            }
        return;
    }
    fExtensionsOpen = false;
    Messenger.Warning("Outbox : EXTENSIONS sans reponse d'un serveur qui repond au reste");
    if (fKeys == TKeys::Spoken) {
        fKeys = TKeys::None;
        for (TEntry& E : fEntries)
            Unkey(E, "le serveur Compta ne répond plus sur ses clés");
        Changed();
        return;
    }
    fKeys = TKeys::None;
    const int Held = CountHeld();
    if (Held > 0)
        Notice("Le serveur Compta ne dit pas s'il garde les clés des opérations : " +
               (Held == 1 ? std::string("l'opération en attente part")
                          : "les " + std::to_string(Held) + " opérations en attente partent") +
               " sans clé, vérifiée(s) par relecture.");
    Release();
}

void TOutbox::Unkey(TEntry& E, const std::string& Why)
{
    if (E.ChangeKey.empty())
        return;
    const bool MayHaveLeft = E.SentAt || E.SentEarlier;
    E.ChangeKey.clear();
    E.NoteChecked = false;
    if (!MayHaveLeft) {
        // Never left: it leaves now, in the style of the moment.
        if (!E.Held && E.State == TState::Pending)
            Start(E);
        return;
    }
    if (E.State == TState::ToVerify)
        return;
    if (E.Confirm == TConfirm::PaymentListed && !E.BeforeKnown && E.LegacyBaseline < 0) {
        // Without the indexes the invoice had before it, no read can tell it from a twin.
        SetToVerify(E, Why + " et ce paiement ne peut pas être vérifié par relecture");
        return;
    }
    Messenger.Trace("Outbox : cle abandonnee, verifie par relecture", E.Id, E.Payload, Why);
    // Its check comes due: a read asked at least the delay after its last sending decides,
    // and one documented sending is left if it shows the change absent.
    E.CheckAskedAt.reset();
    E.Sends = std::min(E.Sends, kMaxSends - 1);
    E.FirstSentAt.reset();
}

void TOutbox::SetToVerify(TEntry& E, const std::string& Reason)
{
    E.State = TState::ToVerify;
    Messenger.Warning("Outbox : a verifier", E.Id, E.Payload, Reason);
    Notice("Opération à vérifier : " + Described(E) + " (" + Reason + "). Retirez-la ou renvoyez-la.");
}

bool TOutbox::SpanSpent(const TEntry& E) const { return E.FirstSentAt && fNow() - *E.FirstSentAt >= kMaxSendSpanMs; }

bool TOutbox::KeyExpired(const TEntry& E) const
{
    if (E.ChangeKey.empty() || (!E.SentAt && !E.SentEarlier))
        return false;
    // Of unknown age (a file of an earlier version): checked as an old one.
    return E.MadeAt <= 0 || WallSeconds() - E.MadeAt > static_cast<int64_t>(fRetentionDays) * 86400;
}

int TOutbox::CountHeld() const
{
    int Count = 0;
    for (const TEntry& E : fEntries)
        Count += E.Held ? 1 : 0;
    return Count;
}

void TOutbox::Release()
{
    bool Any = false;
    for (TEntry& E : fEntries)
        if (E.Held) {
            Start(E);
            Any = true;
        }
    if (Any)
        Changed();
}

void TOutbox::Add(const std::string& Id, const std::string& Payload) { Add(Id, Payload, TContext()); }

void TOutbox::Transmit(TEntry& Entry)
{
    Entry.SentAt = fNow();
    if (!Entry.FirstSentAt)
        Entry.FirstSentAt = Entry.SentAt;
    ++Entry.Sends;
    if (Entry.ChangeKey.empty()) {
        fSend(Entry.Id, Entry.Payload, false);
        return;
    }
    // Its reply is awaited as a read's is: a server that answers none is silent.
    if (!fFirstAskSinceReply)
        fFirstAskSinceReply = Entry.SentAt;
    fSend(Entry.Id, Protocol::Keyed(Entry.ChangeKey, Entry.Payload), false);
}

void TOutbox::AskCheck(TEntry& Entry)
{
    Entry.CheckAskedAt = fNow();
    fSend(std::string(Protocol::ConfirmingRead(Entry.Confirm)), Entry.Key, true);
}

void TOutbox::Asked(const std::string& Id, const std::string& Key, bool ByOutbox)
{
    // Not answered by a server without extensions: no sign of silence.
    if (Protocol::IdOf(Id) == Protocol::TCommandId::Extensions)
        return;
    const int64_t Now = fNow();
    std::deque<TAsk>& Asks = fAsks[Id];
    std::erase_if(Asks, [&](const TAsk& A) { return Now - A.At > kAskLifetimeDelays * fDelay; });
    Asks.push_back({Key, Now, ByOutbox});
    if (!fFirstAskSinceReply)
        fFirstAskSinceReply = Now;
}

void TOutbox::Withdrawn(const std::string& Id, const std::string& Key)
{
    std::deque<TAsk>& Asks = fAsks[Id];
    for (auto It = Asks.begin(); It != Asks.end(); ++It)
        if (It->Key == Key) {
            Asks.erase(It);
            return;
        }
}

TOutbox::TAttribution TOutbox::Reply(const std::string& Id, const std::string& Payload)
{
    fFirstAskSinceReply.reset();
    fLastReplyAt = fNow();
    const std::optional<Protocol::TCommandId> Read = Protocol::IdOf(Id);
    using enum Protocol::TCommandId;
    if (Read == Extensions) {
        ExtensionsAnswered(Payload);
        return {};
    }
    if (Protocol::IsChange(Id)) {
        if (Protocol::StartsKeyed(Payload))
            KeyedReply(Id, Payload);
        return {};
    }
    // Only the confirming reads decide anything.
    if (Read != GrillePaiements && Read != GrilleFactures && Read != GetNoteClient)
        return {};
    const int64_t Now = fNow();
    std::deque<TAsk>& Asks = fAsks[Id];
    std::erase_if(Asks, [&](const TAsk& A) { return Now - A.At > kAskLifetimeDelays * fDelay; });

    // The payload names its key when it has rows (or, for a note, always); an empty table
    // answers the one key still awaited, if only one is.
    std::optional<std::string> Key;
    if (!Payload.empty())
        Key = Field(Payload, 1);
    else if (!Asks.empty()) {
        bool OneKey = true;
        for (const TAsk& A : Asks)
            OneKey = OneKey && A.Key == Asks.front().Key;
        if (OneKey)
            Key = Asks.front().Key;
    }
    TAttribution Result;
    if (!Key)
        return Result;
    Result.Key = Key;
    // The oldest ask of that key is the one answered (requests and replies keep their order
    // unless the network reorders them; the oldest is the cautious choice for a decision).
    std::optional<int64_t> AskedAt;
    for (auto It = Asks.begin(); It != Asks.end(); ++It)
        if (It->Key == *Key) {
            AskedAt = It->At;
            Result.AskedByOutbox = It->ByOutbox;
            Result.Check = It->ByOutbox;
            // A reply that names its key also closes the asks of other keys made before it:
            // their replies came first (an empty table that could not be told apart) or were
            // lost, and a read lost is asked again. Left open, they would make every later
            // empty table look ambiguous.
            if (!Payload.empty())
                It = Asks.erase(Asks.begin(), It);
            Asks.erase(It);
            break;
        }
    // A read of a key whose change the outbox awaits is its check, whoever asked it first.
    for (const TEntry& E : fEntries)
        Result.AskedByOutbox = Result.AskedByOutbox || (Protocol::ConfirmingRead(E.Confirm) == Id && E.Key == *Key);
    Decide(Id, *Key, Payload, AskedAt);
    return Result;
}

void TOutbox::KeyedReply(const std::string& Id, const std::string& Payload)
{
    const std::optional<Protocol::TKeyed> Keyed = Protocol::SplitKeyed(Payload);
    if (!Keyed)
        return;
    // Only the key sent confirms or refuses: a late copy of an answered reply, or a reply
    // forged without the key, finds no entry.
    const auto It = std::find_if(fEntries.begin(), fEntries.end(),
                                 [&](const TEntry& E) { return E.ChangeKey == Keyed->Key && E.Id == Id; });
    if (It == fEntries.end())
        return;
    const std::optional<Protocol::TOutcome> Outcome = Protocol::OutcomeOf(Keyed->Rest);
    if (!Outcome)
        return;
    if (Outcome->Done) {
        TEntry Entry = std::move(*It);
        fEntries.erase(It);
        Messenger.Trace("Outbox : confirme par sa cle", Entry.Id, Entry.Payload);
        const std::string Index = Entry.Confirm == TConfirm::PaymentListed ? Outcome->Detail : std::string();
        const std::string Read(Protocol::ConfirmingRead(Entry.Confirm));
        const std::string Key = Entry.Key;
        Confirmed({{std::move(Entry), Index}});
        Changed();
        // Its read, as a check: what is shown takes the change in place (the read the window
        // asked after it may have been answered before the change arrived).
        fSend(Read, Key, true);
    } else {
        TEntry Entry = std::move(*It);
        fEntries.erase(It);
        const std::string& Reason = Outcome->Detail;
        Messenger.Warning("Outbox : refuse par le serveur Compta", Entry.Id, Entry.Payload, Reason);
        Notice("Opération refusée par le serveur Compta : " + Described(Entry) + " (" + Reason + ").");
        if (OnRefused)
            OnRefused(Entry, Reason);
        Changed();
    }
}

bool TOutbox::ResendKeyed(TEntry& E, bool Always)
{
    const int64_t Now = fNow();
    if (E.SentAt && Now - *E.SentAt < (Always ? fDelay : fDelay * std::clamp(E.Sends, 1, kMaxKeyedSpacing)))
        return false;
    // Older than the server keeps keys: the key may be forgotten, and the change applied
    // twice under it. A read tells.
    if (KeyExpired(E)) {
        Unkey(E, "clé plus ancienne que les " + std::to_string(fRetentionDays) + " jours où le serveur la garde");
        return true;
    }
    // A sending counts against the bound when the server answered other requests after it:
    // one it did not hear while away costs nothing.
    const bool Counted = !E.SentAt || (fLastReplyAt && *fLastReplyAt > *E.SentAt);
    if (Counted && E.Sends >= kMaxKeyedSends) {
        E.State = TState::ToVerify;
        Messenger.Warning("Outbox : sans reponse a sa cle, a verifier", E.Id, E.Payload);
        Notice("Opération à vérifier : " + E.Id + " " + E.Payload + " n'a pas de réponse du serveur Compta après " +
               std::to_string(E.Sends) + " envois. Retirez-la ou renvoyez-la.");
        return true;
    }
    if (SpanSpent(E)) {
        SetToVerify(E, "sans réponse du serveur Compta depuis " + std::to_string(kMaxSendSpanMs / 60000) +
                           " minutes, après " + std::to_string(E.Sends) + " envois");
        return true;
    }
    Messenger.Trace("Outbox : sans reponse, renvoi avec sa cle", E.Id, E.Payload);
    Transmit(E);
    if (!Counted)
        --E.Sends;
    return false;
}

void TOutbox::Confirmed(const std::vector<std::pair<TEntry, std::string>>& Confirmations)
{
    for (const auto& [Entry, Index] : Confirmations) {
        if (Entry.DeleteOnConfirm && !Index.empty())
            // Deleted by the user while unconfirmed: now that it has an index, it goes.
            Add(std::string(Protocol::Name(Protocol::TCommandId::SupprPaiement)), Entry.Key + ";" + Index,
                TContext::DeletedRow(AfterSeparator(Entry.Payload, 1)));
        if (OnConfirmed)
            OnConfirmed(Entry, Index);
    }
}

void TOutbox::Absent(TEntry& E)
{
    if (E.State == TState::ToVerify)
        return;
    if (E.Sends >= kMaxSends) {
        E.State = TState::ToVerify;
        Messenger.Warning("Outbox : toujours absent du serveur, a verifier", E.Id, E.Payload);
        Notice("Opération à vérifier : " + E.Id + " " + E.Payload + " n'apparaît pas sur le serveur Compta après " +
               std::to_string(E.Sends) + " envois. Retirez-la ou renvoyez-la.");
        return;
    }
    if (SpanSpent(E)) {
        SetToVerify(E, "absente du serveur Compta depuis " + std::to_string(kMaxSendSpanMs / 60000) +
                           " minutes, après " + std::to_string(E.Sends) + " envois");
        return;
    }
    // Spaced further at each sending: a server that drops this change is not flooded.
    if (E.SentAt && fNow() - *E.SentAt < fDelay * E.Sends)
        return;
    Messenger.Trace("Outbox : absent du serveur, renvoi", E.Id, E.Payload);
    Transmit(E);
    // Its read right behind it, as the window asks after a change: it confirms at once.
    AskCheck(E);
}

void TOutbox::Decide(const std::string& Id, const std::string& Key, const std::string& Payload,
                     std::optional<int64_t> AskedAt)
{
    using ReadProof::TVerdict;
    const ReadProof::TRead Read = ReadProof::ReadOf(Id, Payload);
    // A read shows a change absent only when it was asked long enough after the change was
    // sent: before that, the change may still be on its way.
    auto Decisive = [&](const TEntry& E) {
        return AskedAt && (E.SentAt ? *AskedAt >= *E.SentAt + fDelay : E.SentEarlier);
    };
    bool Modified = false;
    ReadProof::TPass Pass;
    std::vector<std::pair<TEntry, std::string>> Confirmations;
    for (auto It = fEntries.begin(); It != fEntries.end();) {
        TEntry& E = *It;
        if (!ReadProof::Awaits(E, Id, Key)) {
            ++It;
            continue;
        }
        ReadProof::TProof Proof = ReadProof::Prove(E, Read, Decisive(E), Pass);
        switch (Proof.Verdict) {
        case TVerdict::Confirmed:
            Messenger.Trace("Outbox : confirme", E.Id, E.Payload);
            Confirmations.emplace_back(std::move(E), std::move(Proof.Index));
            It = fEntries.erase(It);
            Modified = true;
            continue;
        case TVerdict::Baseline:
            E.BeforeKnown = true;
            E.Before.insert(Proof.Indexes.begin(), Proof.Indexes.end());
            Transmit(E);
            AskCheck(E);
            Modified = true;
            break;
        case TVerdict::NoteClear:
            E.NoteChecked = true;
            Modified = true;
            break;
        case TVerdict::NoteOverwritten:
            Messenger.Warning("Outbox : note changee sur le serveur depuis, modification abandonnee", E.Payload);
            Notice("La note du client " + E.Key +
                   " a été modifiée sur le serveur depuis votre modification : celle-ci n'est pas envoyée.");
            It = fEntries.erase(It);
            Modified = true;
            continue;
        case TVerdict::Unconfirmed:
            if (Decisive(E)) {
                Absent(E);
                Modified = true;
            }
            break;
        }
        ++It;
    }
    // A row taken by a confirmed payment is one of the invoice's own from now on.
    for (TEntry& E : fEntries)
        if (E.Confirm == TConfirm::PaymentListed && E.Key == Key && E.BeforeKnown)
            E.Before.insert(Pass.Claimed.begin(), Pass.Claimed.end());
    Confirmed(Confirmations);
    if (Modified)
        Changed();
}

void TOutbox::Tick()
{
    if (fExtensionsOpen)
        ExtensionsUnanswered();
    AskDue(false);
}

void TOutbox::Recheck() { AskDue(true); }

void TOutbox::AskDue(bool Always)
{
    const int64_t Now = fNow();
    std::set<std::pair<std::string, std::string>> Asked;
    bool Modified = false;
    for (TEntry& E : fEntries) {
        if (E.State == TState::ToVerify || E.Held)
            continue;
        if (ReadProof::AwaitsNoteCheck(E)) {
            if (Always || !E.CheckAskedAt || Now - *E.CheckAskedAt >= fDelay)
                AskCheck(E);
            continue;
        }
        if (!E.ChangeKey.empty()) {
            // Sending it again is its check.
            Modified = ResendKeyed(E, Always) || Modified;
            continue;
        }
        const bool SentLongAgo = !E.SentAt || Now - *E.SentAt >= fDelay;
        const bool CheckDue = Always || !E.CheckAskedAt || Now - *E.CheckAskedAt >= fDelay;
        if (!SentLongAgo || !CheckDue)
            continue;
        const std::pair<std::string, std::string> Read(std::string(Protocol::ConfirmingRead(E.Confirm)), E.Key);
        if (Asked.insert(Read).second)
            AskCheck(E);
        else
            E.CheckAskedAt = Now;
    }
    if (Modified)
        Changed();
}

bool TOutbox::Withdraw(uint64_t Serial)
{
    const size_t Before = fEntries.size();
    std::erase_if(fEntries, [&](const TEntry& E) { return E.Serial == Serial; });
    if (fEntries.size() == Before)
        return false;
    Changed();
    return true;
}

bool TOutbox::SendAgain(uint64_t Serial)
{
    for (TEntry& E : fEntries)
        if (E.Serial == Serial) {
            E.State = TState::Pending;
            E.Sends = 0;
            E.FirstSentAt.reset();
            if (E.Held)
                return true;
            Start(E);
            Changed();
            return true;
        }
    return false;
}

TOutbox::TWithdrawal TOutbox::DeletePending(uint64_t Serial)
{
    for (TEntry& E : fEntries)
        if (E.Serial == Serial && E.Confirm == TConfirm::PaymentListed) {
            // Not left yet, or set aside: withdrawing it is all the user asks.
            if ((!E.SentAt && !E.SentEarlier) || E.State == TState::ToVerify) {
                Withdraw(Serial);
                return TWithdrawal::Withdrawn;
            }
            E.DeleteOnConfirm = true;
            Changed();
            return TWithdrawal::AfterConfirmation;
        }
    return TWithdrawal::NotFound;
}

bool TOutbox::ServerSilent() const { return fFirstAskSinceReply && fNow() - *fFirstAskSinceReply >= fDelay; }

int TOutbox::CountToVerify() const
{
    int Count = 0;
    for (const TEntry& E : fEntries)
        Count += E.State == TState::ToVerify ? 1 : 0;
    return Count;
}

std::vector<TOutbox::TPendingPayment> TOutbox::PendingPayments(const std::string& Invoice) const
{
    std::vector<TPendingPayment> Out;
    for (const TEntry& E : fEntries)
        if (E.Confirm == TConfirm::PaymentListed && E.Key == Invoice && !E.DeleteOnConfirm) {
            Wire::TPaymentRequest Payment = Wire::PaymentOf(E.Payload);
            Out.push_back(
                {E.Serial, std::move(Payment.Date), std::move(Payment.Amount), std::move(Payment.Note), E.State});
        }
    return Out;
}

bool TOutbox::HasPendingTwin(const std::string& Invoice, const std::string& Date, int64_t Cents,
                             const std::string& Note) const
{
    for (const TEntry& E : fEntries) {
        if (E.Confirm != TConfirm::PaymentListed || E.Key != Invoice || E.DeleteOnConfirm)
            continue;
        const Wire::TPaymentRequest Payment = Wire::PaymentOf(E.Payload);
        if (Payment.Date == Date && Wire::CentsOfExact(Payment.Amount) == Cents && Payment.Note == Note)
            return true;
    }
    return false;
}

void TOutbox::Changed()
{
    if (OnChanged)
        OnChanged();
}

void TOutbox::Notice(const std::string& Message)
{
    if (OnNotice)
        OnNotice(Message);
}

std::string TOutbox::Serialize() const { return OutboxFile::Text(fEntries); }

TOutbox::TLoadReport TOutbox::Load(const std::string& Text)
{
    TLoadReport Report;
    fEntries = OutboxFile::Read(Text, Report);
    for (TEntry& E : fEntries)
        E.Serial = fNextSerial++;
    Changed();
    return Report;
}

bool TOutbox::SaveTo(const std::string& Path) const { return OutboxFile::Write(Path, Serialize()); }

TOutbox::TFileReport TOutbox::LoadFrom(const std::string& Path)
{
    TFileReport Report;
    const std::optional<std::string> Text = OutboxFile::ReadText(Path);
    if (!Text)
        return Report;
    const TLoadReport Loaded = Load(*Text);
    Report.Loaded = Loaded.Loaded;
    Report.Bad = static_cast<int>(Loaded.BadLines.size()) - (Loaded.HeaderAside ? 1 : 0);
    if (Loaded.BadLines.empty())
        return Report;
    // The next save writes only what was read: the lines that were not are kept aside for
    // someone to look at.
    Report.Aside = OutboxFile::SetAside(Path, Loaded.BadLines);
    Messenger.Error("TOutbox.LoadFrom : lignes illisibles mises de cote", Path, Report.Aside);
    return Report;
}

void TOutbox::Adopt(TOutbox& Other)
{
    for (TEntry& E : Other.fEntries) {
        E.Serial = fNextSerial++;
        fEntries.push_back(std::move(E));
    }
    Other.fEntries.clear();
    Changed();
}
