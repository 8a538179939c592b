#include "session/LSession_Unit.h"

#include "base/ltrace_unit.h"
#include "session/LChannel_Unit.h"
#include "wire/lFraming_Unit.h"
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

} // namespace

TSession::TSession(const TClock& Now, int64_t ConfirmDelayMs)
    : fReads(
          [this](const std::string& Id, const std::string& Payload, bool Check) {
              Messenger.Trace("Lecture redemandee", Id, Payload);
              if (OnAskAgain)
                  OnAskAgain(Id, Payload, Check);
              Transmit(Payload, Id, Check);
          },
          Now, ConfirmDelayMs),
      fOutbox([this](const std::string& Id, const std::string& Payload, bool Check) { Transmit(Payload, Id, Check); },
              Now, ConfirmDelayMs)
{
}

void TSession::Transmit(const std::string& Data, const std::string& Id, bool Check)
{
    if (!fChannel)
        return;
    const Protocol::TCommand* Command = Protocol::FindCommand(Id);
    const Protocol::TSupersede Rule = Command ? Command->Supersede : Protocol::TSupersede::Never;
    if (Rule != Protocol::TSupersede::Never && !Check) {
        // ByCommand: any waiting request of that command; ByKey: the one with the same first field.
        const std::string Head =
            Rule == Protocol::TSupersede::ByKey ? Id + ";" + std::string(Wire::FieldOf(Data, 1)) + ";" : Id + ";";
        int I = 0;
        while (I < fChannel->SendQueueCount()) {
            const std::string Entry = fChannel->SendQueueEntry(I);
            // Fragments belong to a longer message and are never dropped.
            if (!IsFragment(Entry) && Entry.starts_with(Head)) {
                fChannel->DeleteSendQueueEntry(I);
                if (Command->Kind == Protocol::TKind::Read)
                    fOutbox.Withdrawn(Id, Entry.substr(Id.size() + 1));
            } else {
                ++I;
            }
        }
    }
    if (Command && Command->Kind == Protocol::TKind::Read) {
        fOutbox.Asked(Id, Data, Check);
        // A check never replaces the user's read of the same command, nor is replaced by it.
        // The extensions are asked once: a server without them does not answer.
        if (Command->Id != TCommandId::Extensions)
            fReads.Asked(Id, Data, Rule == Protocol::TSupersede::ByCommand && !Check, Check);
    }
    fChannel->SendWithLengthManagement(Data, Id);
}

TSession::TSendOutcome TSession::Send(const std::string& Data, const std::string& Id,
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

TSession::TReplyUse TSession::Reply(const std::string& Id, const std::string& Payload,
                                    const std::function<TShown(TCommandId)>& Shown)
{
    fReads.Completed(Id, Payload);
    // The outbox reads every reply first: it may confirm a change or call for one to be sent
    // again.
    const TOutbox::TAttribution Answer = fOutbox.Reply(Id, Payload);
    TReplyUse Use;
    Use.Key = Answer.Key;
    const std::optional<TCommandId> Command = Protocol::IdOf(Id);
    if (!Command)
        return Use;
    using enum Protocol::TCommandId;
    TShown What;
    if ((Command == GrillePaiements || Command == GrilleFactures || Command == GetNoteClient) && Shown)
        What = Shown(*Command);
    // A read the outbox asked for another customer or invoice than the one shown only
    // serves that check.
    if (Answer.AskedByOutbox && Answer.Key && *Answer.Key != What.Key)
        return Use;
    // A check of what is shown, once it is loaded, updates it in place.
    Use.Use = Answer.Check && Answer.Key && *Answer.Key == What.Key && What.Loaded ? TUse::InPlace : TUse::Show;
    return Use;
}

TSession::TTick TSession::Tick()
{
    fOutbox.Tick();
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

void TSession::SocketRenewed()
{
    fReads.Renewed();
    fOutbox.AskExtensions();
    fOutbox.Recheck();
}

std::vector<std::pair<std::string, std::string>> TSession::QueuedChanges() const
{
    return fChannel ? PendingChanges(*fChannel) : std::vector<std::pair<std::string, std::string>>();
}

void TSession::ChannelRenewed(TServerChannel* Channel, const std::vector<std::pair<std::string, std::string>>& Queued)
{
    fChannel = Channel;
    fReads.Clear();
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
            Pending.emplace_back(Entry.substr(0, Semi), Entry.substr(Semi + 1));
    }
    return Pending;
}
