#include "server/LKeyedChanges_Unit.h"

#include <charconv>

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

// The index of "OK;<index>"; nothing for any other outcome.
std::optional<int> RecordedIndex(const std::string& Outcome)
{
    const std::optional<Protocol::TOutcome> Read = Protocol::OutcomeOf(Outcome);
    if (!Read || !Read->Done || Read->Detail.empty())
        return std::nullopt;
    int Index = 0;
    const char* Last = Read->Detail.data() + Read->Detail.size();
    const auto [End, Error] = std::from_chars(Read->Detail.data(), Last, Index);
    if (Error != std::errc() || End != Last)
        return std::nullopt;
    return Index;
}

} // namespace

TDispatchResult TKeyedChanges::Apply(const std::string& SentKey, const std::string& Source, std::int64_t Now,
                                     int RetentionDays, const std::function<TDispatchResult()>& Change,
                                     const TPaymentKept& PaymentKept)
{
    if (!fLastPrune || Now - *fLastPrune >= PruneEverySeconds) {
        const int Pruned = fRepository.PruneChangeKeys(Now - std::int64_t(RetentionDays) * 86400, PruneBatch);
        if (Pruned >= 0 && Pruned < PruneBatch)
            fLastPrune = Now;
    }
    // The answer names the key as it was sent; it is stored and looked up in lower case,
    // so that the same key in upper case is not a change of its own.
    const std::string Head = std::string(Protocol::kKeyPrefix) + SentKey + ";";
    std::string Key = SentKey;
    for (char& C : Key)
        C = C >= 'A' && C <= 'Z' ? char(C - 'A' + 'a') : C;
    const TLookup<std::string> Seen = fRepository.FindChangeKey(Key);
    if (Seen.Failed)
        return ReadFailed();
    if (Seen.Row)
        return Replayed(Head, *Seen.Row, PaymentKept);
    TServerRepository::TChangeKey Scope;
    Scope.Key = Key;
    Scope.Now = Now;
    fRepository.SetChangeKey(&Scope);
    TDispatchResult Result = Change();
    fRepository.SetChangeKey(nullptr);
    if (Scope.Replayed) // another server took the same key a moment before
        return Replayed(Head, Scope.Outcome, PaymentKept);
    if (Scope.Stored) {
        TDispatchResult Out = Reply(Head + Scope.Outcome);
        Out.Changed = Result.Changed;
        return Out;
    }
    std::string Outcome;
    if (Result.Outcome == TDispatchOutcome::Reply)
        Outcome = Protocol::OutcomeText({}); // nothing to do: already so
    else if (Result.Outcome == TDispatchOutcome::Refused)
        Outcome = Protocol::OutcomeText({false, Result.Reason});
    else
        return Result; // the database failed: no answer, the client sends the key again
    TDispatchResult Out;
    if (MayStoreOutcome(Source, Now)) {
        const TLookup<std::string> Stored = fRepository.RecordChangeKey(Key, Outcome, Now);
        if (Stored.Failed || !Stored.Row)
            return ReadFailed();
        Out = Reply(Head + *Stored.Row);
    } else {
        // Nothing was applied: answered the same, and a repeat is decided again.
        Out = Reply(Head + Outcome);
    }
    // A refusal is answered with its reason, which the log also says.
    if (Result.Outcome == TDispatchOutcome::Refused)
        Out.Reason = Result.Reason;
    return Out;
}

TDispatchResult TKeyedChanges::Replayed(const std::string& Head, const std::string& Outcome,
                                        const TPaymentKept& PaymentKept)
{
    // A payment recorded under the key: still there, or deleted since (a bank line's key
    // sent again after its payment was deleted would else be told "OK" and record nothing).
    if (const std::optional<int> Index = PaymentKept ? RecordedIndex(Outcome) : std::nullopt) {
        const std::optional<bool> Kept = PaymentKept(*Index);
        if (!Kept)
            return ReadFailed();
        if (!*Kept) {
            const std::string Reason = "le paiement enregistré sous cette clé a été supprimé depuis";
            TDispatchResult Out = Reply(Head + Protocol::OutcomeText({false, Reason}));
            Out.Reason = Reason;
            return Out;
        }
    }
    return Reply(Head + Outcome);
}

bool TKeyedChanges::MayStoreOutcome(const std::string& Source, std::int64_t Now)
{
    if (fOutcomeQuotas.size() >= MaxQuotaAddresses && !fOutcomeQuotas.contains(Source))
        fOutcomeQuotas.clear();
    TQuota& Quota = fOutcomeQuotas[Source];
    if (Now - Quota.Since >= 3600)
        Quota = TQuota{Now, 0};
    if (Quota.Stored >= StoredOutcomesPerAddress)
        return false;
    ++Quota.Stored;
    return true;
}
