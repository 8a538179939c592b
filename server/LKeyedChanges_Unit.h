#pragma once
// Changes sent with a key ("CLE=<key>;<payload>"), applied at most once: the key is looked
// up first (without regard to case: stored in lower case) and a repeated one is answered
// with the first outcome; a change that commits something stores its key with its outcome
// in its own transaction (see TServerRepository::SetChangeKey); a change refused, or with
// nothing to do, has its outcome stored here, within a quota per source address (past it,
// answered the same without storing: a repeat is then decided again). The answer is
// "CLE=<key>;" then "OK", "OK;<index>" or "REFUSE;<reason>"; a payment's key whose payment
// was deleted since is refused saying so. Keys older than the retention are pruned a batch
// at a time, at most once an interval until the backlog is gone.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>

#include "server/LDispatchResult_Unit.h"

class TServerRepository;

class TKeyedChanges final {
public:
    // Keys are pruned at most this often, on the first keyed change past it (seconds), at
    // most PruneBatch keys a change: a backlog goes a batch at each keyed change until done.
    static constexpr std::int64_t PruneEverySeconds = 3600;
    static constexpr int PruneBatch = 500;
    // Outcomes of keyed changes that committed nothing stored per source address an hour.
    static constexpr int StoredOutcomesPerAddress = 200;
    // Source addresses whose quota is kept; past it every count starts again.
    static constexpr std::size_t MaxQuotaAddresses = 4096;

    // For a payment: whether the payment recorded under the key at Index is still there;
    // nothing when the database failed.
    using TPaymentKept = std::function<std::optional<bool>(int Index)>;

    explicit TKeyedChanges(TServerRepository& Repository) : fRepository(Repository) { }

    // Applies the change (Change runs its documented handler) under SentKey at Now (seconds
    // since 1970) for Source (the sender's address), keys older than RetentionDays being
    // pruned first when due. PaymentKept: set for a payment.
    TDispatchResult Apply(const std::string& SentKey, const std::string& Source, std::int64_t Now, int RetentionDays,
                          const std::function<TDispatchResult()>& Change, const TPaymentKept& PaymentKept = {});

private:
    // The answer to a key found stored with Outcome.
    TDispatchResult Replayed(const std::string& Head, const std::string& Outcome, const TPaymentKept& PaymentKept);
    // Whether Source may store one more outcome now.
    bool MayStoreOutcome(const std::string& Source, std::int64_t Now);

    TServerRepository& fRepository;
    std::optional<std::int64_t> fLastPrune;
    struct TQuota {
        std::int64_t Since = 0;
        int Stored = 0;
    };
    std::unordered_map<std::string, TQuota> fOutcomeQuotas; // by source address
};
