#pragma once
// TReadTracker: every read asked of the accounting server, by the window or by the outbox,
// until its reply has come whole. A read whose reply is reported incomplete, or that hears
// nothing for the deadline, is asked again after a growing pause (0.5, 1, 2, then every
// 4 s); the new ask takes the place of the earlier one. Reads are safe to repeat, so this
// works with a server that speaks only the documented protocol.
//
// The deadline of a read runs from when it left the socket, not from when it was queued: a
// window busy for seconds after queueing reads has not waited for the server meanwhile.
// Any datagram is a sign of life: the server is silent only when nothing at all has come
// for the deadline since a read left.
//
// No Qt: times are milliseconds from the injected monotonic clock; everything runs on the
// caller's thread.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class TReadTracker final {
public:
    // Asks (Id, Payload) again; Tag is what the caller gave with the first ask.
    using TAsk = std::function<void(const std::string& Id, const std::string& Payload, bool Tag)>;
    using TClock = std::function<int64_t()>;

    // The pauses before asking a read again, by attempt; the last one repeats.
    static constexpr int64_t kBackoffMs[] = {500, 1000, 2000, 4000};

    TReadTracker(TAsk Ask, TClock Now, int64_t DeadlineMs = 3000);

    // A read was queued. The same read (Id and Payload) asked again replaces its earlier ask;
    // with ReplacesCommand, it replaces every earlier read of Id but the checks (only the latest
    // matters). Tag is handed back when the read is asked again.
    void Asked(const std::string& Id, const std::string& Payload, bool ReplacesCommand, bool Tag = false);
    // The caller withdrew a queued read before it left.
    void Withdrawn(const std::string& Id, const std::string& Payload);
    // Nobody waits for that read any more, sent or not: it is asked no more.
    void Forget(const std::string& Id, const std::string& Payload);
    // A request of Id left the socket: the oldest tracked read of Id not yet sent.
    void Sent(const std::string& Id);
    // A datagram arrived; Fragment: it is part of a longer message, which the server sends
    // ahead of the replies to reads asked after it.
    void Datagram(bool Fragment);
    // The whole reply of Id arrived; it completes the read it answers: the one of the key the
    // reply names, else of Attributed (the key the caller knows it answers). A reply that
    // names no key and is attributed to none completes a read only when it can answer no
    // other (the one read of Id outstanding, or a command whose replies name no key); the
    // reads it leaves are asked again in time.
    void Completed(const std::string& Id, const std::string& Payload,
                   const std::optional<std::string>& Attributed = std::nullopt);
    // The reply of Id was given up incomplete: its reads are asked again. AtOnce (the server
    // is answering, a fragment was lost): a read's first ask again goes now, without the pause;
    // later ones keep their pauses, so that a link losing every time is not flooded.
    void Incomplete(const std::string& Id, bool AtOnce = false);
    // Asks again the reads whose pause is over, and schedules those past their deadline.
    // The caller runs it every few hundred milliseconds.
    void Tick();
    // A new socket: the replies to the reads that left on the old one will not come. Every
    // read that left and is still outstanding is asked again now.
    void Renewed();
    // Forgets every read (a refresh asks all that is shown again).
    void Clear();

    // True when a read left the deadline ago or more and no datagram has come since.
    bool Silent() const;
    // True while a read of Id is outstanding.
    bool Waiting(const std::string& Id) const;
    int Count() const { return static_cast<int>(fReads.size()); }
    // True when that read was asked as a check (Tag) and has not left yet.
    bool QueuedCheck(const std::string& Id, const std::string& Payload) const;
    // How many times that read was asked again so far; -1 when it is not tracked.
    int Attempts(const std::string& Id, const std::string& Payload) const;
    // How many times reads were asked again, in all.
    int Reasked() const { return fReasked; }

    // The field of a reply of Id that names the key of the read it answers (the first field
    // of the request), 0 when the reply does not name it.
    static int KeyField(const std::string& Id);

private:
    struct TRead {
        std::string Id;
        std::string Payload;
        std::string Key;
        bool Tag = false;
        std::optional<int64_t> SentAt;
        // A re-ask is due then.
        std::optional<int64_t> AskAgainAt;
        int Attempts = 0;
    };

    void Schedule(TRead& Read, bool AtOnce = false);
    void AskAgain(const std::string& Id, const std::string& Payload);

    TAsk fAsk;
    TClock fNow;
    int64_t fDeadline;
    std::vector<TRead> fReads;
    // The first read sent since the last datagram: silence is counted from it.
    std::optional<int64_t> fFirstSendSinceDatagram;
    std::optional<int64_t> fLastFragment;
    // Set while this tracker itself asks a read again: its attempts are kept.
    bool fReasking = false;
    int fReaskAttempts = 0;
    int fReasked = 0;
};
