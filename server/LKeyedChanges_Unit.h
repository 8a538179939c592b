#pragma once
// Changes sent with a key ("CLE=<key>;<payload>"), applied at most once: the key is looked
// up first and a repeated one is answered with the first outcome; a change that commits
// something stores its key with its outcome in its own transaction (see
// TServerRepository::SetChangeKey); a change refused, or with nothing to do, has its
// outcome stored here. The answer is "CLE=<key>;" then "OK", "OK;<index>" or
// "REFUSE;<reason>". Keys older than the retention are pruned, at most once an interval.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "server/LDispatchResult_Unit.h"

class TServerRepository;

class TKeyedChanges final {
public:
    // Keys are pruned at most this often, on the first keyed change past it (seconds).
    static constexpr std::int64_t PruneEverySeconds = 3600;

    explicit TKeyedChanges(TServerRepository& Repository) : fRepository(Repository) { }

    // Applies the change (Change runs its documented handler) under Key at Now (seconds
    // since 1970), keys older than RetentionDays being pruned first when due.
    TDispatchResult Apply(const std::string& Key, std::int64_t Now, int RetentionDays,
                          const std::function<TDispatchResult()>& Change);

private:
    TServerRepository& fRepository;
    std::optional<std::int64_t> fLastPrune;
};
