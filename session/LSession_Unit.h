#pragma once
// TSession: the client's send path to the accounting server, without Qt. Every request the
// window or the outbox makes goes through Transmit, which drops the requests still waiting
// in the channel's queue that the new one supersedes (by the protocol table), tells the
// read tracker and the outbox which reads were asked or withdrawn, and queues the request.
// A change goes through the outbox, which keeps it until a read (or its key's reply) shows
// it on the server. A reply is read by the tracker and the outbox first; the session then
// says what the window should do with it, given what the window shows.
//
// The channel is replaced on a refresh and may be absent (nothing leaves then). Times are
// milliseconds from the injected monotonic clock; everything runs on the caller's thread.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "session/LOutbox_Unit.h"
#include "session/LReads_Unit.h"
#include "wire/lProtocol_Unit.h"

class TServerChannel;

class TSession final {
public:
    using TClock = std::function<int64_t()>;

    // While the server is silent, a new socket is asked for every this many ticks.
    static constexpr int kRenewEveryTicks = 4;

    TSession(const TClock& Now, int64_t ConfirmDelayMs);
    TSession(const TSession&) = delete;
    TSession& operator=(const TSession&) = delete;

    TOutbox& Outbox() { return fOutbox; }
    const TOutbox& Outbox() const { return fOutbox; }
    TReadTracker& Reads() { return fReads; }
    const TReadTracker& Reads() const { return fReads; }

    void SetChannel(TServerChannel* Channel) { fChannel = Channel; }
    TServerChannel* Channel() const { return fChannel; }

    // Queues (Id, Data), superseding what the protocol table says it supersedes. Check marks
    // a read asked by the outbox for its own confirmation: it never takes the place of a
    // request of the user's, nor is replaced by one.
    void Transmit(const std::string& Data, const std::string& Id, bool Check);

    enum class TSendOutcome {
        Sent,
        // A deletion of a payment row that has no index on the server yet: nothing is sent.
        NoIndexYet
    };
    // A request of the user's: a read is transmitted, a change handed to the outbox with the
    // context the window gives (asked only for a change that goes).
    TSendOutcome Send(const std::string& Data, const std::string& Id,
                      const std::function<TOutbox::TContext()>& Context);

    // A read asked again by the tracker, before it leaves (the window shows that it waits).
    std::function<void(const std::string& Id, const std::string& Payload, bool Check)> OnAskAgain;

    // What the window shows for a read's key: the customer (invoices, note) or the invoice
    // (payments) selected, and whether what it shows for that key is loaded from the server.
    struct TShown {
        std::string Key;
        bool Loaded = false;
    };
    enum class TUse {
        // A check of another key than the one shown, or no command of the protocol: nothing shown.
        Nothing,
        // A check of what is shown: rows updated in place, no selection moves, the panels
        // and the note being typed are left alone.
        InPlace,
        // Shown as a reply to the user's own read.
        Show
    };
    struct TReplyUse {
        TUse Use = TUse::Nothing;
        // The key the reply answers, when certain.
        std::optional<std::string> Key;
    };
    // A whole reply of the accounting server. Shown is asked once the outbox has read the
    // reply (a confirmation may have changed what is shown).
    TReplyUse Reply(const std::string& Id, const std::string& Payload,
                    const std::function<TShown(Protocol::TCommandId)>& Shown);

    // Run about every half confirmation delay: the outbox's due checks; says whether the
    // server is silent and whether a new socket should be tried now.
    struct TTick {
        bool Silent = false;
        bool RenewSocket = false;
    };
    TTick Tick();
    // The socket was renewed after a silence: every outstanding read is asked again, the
    // extensions and the checks at once, so the first answer after an outage is a check.
    void SocketRenewed();

    // The changes still queued in the channel, as (Id, Payload), oldest first.
    std::vector<std::pair<std::string, std::string>> QueuedChanges() const;
    // A new channel after a refresh: the reads are forgotten (all that is shown is asked
    // again), the changes still queued on the old one (QueuedChanges(), taken before it went)
    // leave on it first, and the server behind it is asked which extensions it speaks.
    void ChannelRenewed(TServerChannel* Channel, const std::vector<std::pair<std::string, std::string>>& Queued);

private:
    TServerChannel* fChannel = nullptr;
    TReadTracker fReads;
    TOutbox fOutbox;
    int fSilentTicks = 0;
};

// The requests queued in Channel that change data on the server, as (Id, Payload), oldest first.
std::vector<std::pair<std::string, std::string>> PendingChanges(const TServerChannel& Channel);
