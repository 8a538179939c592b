#pragma once
// TReplyStage: the channel's reassembly, run where the datagrams are read (the socket's
// reading thread), so that the GUI thread is handed whole messages and the reports of
// replies given up, never a pile of fragments to join. Everything it holds is guarded by
// one mutex; Take runs on the reading thread, the rest on the GUI thread.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "toolkit/TUdpSocket.h"
#include "wire/lFraming_Unit.h"

class TReplyStage final : public TReceiveStage {
public:
    // What one datagram came to, in order of arrival: whether it was a fragment (every
    // datagram is a sign of life), and the reassembler's answer (Complete with the whole
    // message, Abandoned or Gap for a reply told incomplete, Ignored with why).
    struct TArrival {
        bool Fragment = false;
        TReassemblyResult Result;
    };

    // Bytes of whole messages that may wait for the GUI thread; past it further messages
    // are dropped (and counted), as the socket's own queue drops datagrams.
    static constexpr size_t cMaxWaitingBytes = 64 * 1024 * 1024;
    // Arrivals that may wait; past it those that bring nothing (a datagram ignored) are
    // dropped and counted, so that a flood of bad fragments takes bounded memory.
    static constexpr size_t cMaxWaitingArrivals = 65536;

    // TimeoutMs: how long a partly received reply may go without a fragment.
    explicit TReplyStage(int64_t TimeoutMs, size_t MaxWaitingBytes = cMaxWaitingBytes);

    bool Take(std::string_view Datagram) override;
    void Discard() override;

    // What arrived since the last call, oldest first: at most Max arrivals, the others
    // staying for the next call.
    std::deque<TArrival> Collect(size_t Max = SIZE_MAX);
    // Whether arrivals wait to be collected.
    bool Waiting() const;
    // Gives up a reply that has had no fragment for the time-out at NowMs; its Id then.
    std::optional<std::string> Expire(int64_t NowMs);
    // Moves on at each Discard: arrivals collected before it belong to a socket gone.
    uint64_t Epoch() const;
    // Whole messages dropped because too many bytes waited, and ignored datagrams dropped
    // because too many arrivals waited.
    uint64_t Dropped() const;

private:
    mutable std::mutex fMutex;
    TFragmentReassembler fReassembler;
    std::deque<TArrival> fArrived;
    size_t fMaxWaitingBytes;
    size_t fWaitingBytes = 0;
    uint64_t fEpoch = 0;
    uint64_t fDropped = 0;
};

// Milliseconds of a monotonic clock, the one the channel's time-outs count in.
int64_t ChannelClockMs();
