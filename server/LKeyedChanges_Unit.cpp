#include "server/LKeyedChanges_Unit.h"

#include "server/LServerRepository_Unit.h"
#include "wire/lProtocol_Unit.h"

namespace {

TDispatchResult Reply(std::string Payload)
{
    TDispatchResult Result;
    Result.Outcome = TDispatchOutcome::Reply;
    Result.Payload = std::move(Payload);
    return Result;
}

// No reply: the client sends the key again.
TDispatchResult ReadFailed()
{
    TDispatchResult Result;
    Result.Outcome = TDispatchOutcome::Failed;
    Result.Problem = "database failure while reading";
    return Result;
}

} // namespace

TDispatchResult TKeyedChanges::Apply(const std::string& Key, std::int64_t Now, int RetentionDays,
                                     const std::function<TDispatchResult()>& Change)
{
    if (!fLastPrune || Now - *fLastPrune >= PruneEverySeconds) {
        const int Pruned = fRepository.PruneChangeKeys(Now - std::int64_t(RetentionDays) * 86400);
        if (Pruned >= 0)
            fLastPrune = Now;
    }
    const std::string Head = std::string(Protocol::kKeyPrefix) + Key + ";";
    const TLookup<std::string> Seen = fRepository.FindChangeKey(Key);
    if (Seen.Failed)
        return ReadFailed();
    if (Seen.Row)
        return Reply(Head + *Seen.Row);
    TServerRepository::TChangeKey Scope;
    Scope.Key = Key;
    Scope.Now = Now;
    fRepository.SetChangeKey(&Scope);
    TDispatchResult Result = Change();
    fRepository.SetChangeKey(nullptr);
    if (Scope.Stored) {
        // Applied with its key, or found stored by the change's own transaction (another
        // server took the same key a moment before).
        TDispatchResult Out = Reply(Head + Scope.Outcome);
        Out.Changed = Result.Changed && !Scope.Replayed;
        return Out;
    }
    std::string Outcome;
    if (Result.Outcome == TDispatchOutcome::Reply)
        Outcome = Protocol::OutcomeText({}); // nothing to do: already so
    else if (Result.Outcome == TDispatchOutcome::Refused)
        Outcome = Protocol::OutcomeText({false, Result.Reason});
    else
        return Result; // the database failed: no answer, the client sends the key again
    const TLookup<std::string> Stored = fRepository.RecordChangeKey(Key, Outcome, Now);
    if (Stored.Failed || !Stored.Row)
        return ReadFailed();
    return Reply(Head + *Stored.Row);
}
