#pragma once
// From datagrams to requests: plain datagrams are split into identifier and payload,
// fragments are reassembled per sender. A fragmented request may not announce more than a
// request may hold; partly received requests are dropped when idle too long or when too
// many senders have one. No Qt and no sockets, so that tests and the fuzzer drive it.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "wire/lFraming_Unit.h"

class TRequestIntake final {
public:
    // Senders whose fragmented requests are reassembled at once; beyond it the one idle
    // longest is dropped.
    static constexpr std::size_t MaxPeers = 64;
    // A partly received request idle this long is dropped, in milliseconds.
    static constexpr std::int64_t TimeoutMs = 60000;

    // MaxPayload: the longest request payload accepted, in bytes.
    explicit TRequestIntake(std::size_t MaxPayload);

    // One datagram from Peer (any text naming the sender) at NowMs (a monotonic clock).
    // Complete: Id and Payload are set. Ignored: Why says why.
    TReassemblyResult Feed(const std::string& Peer, std::string_view Datagram, std::int64_t NowMs);

    std::size_t PeersCollecting() const { return fPeers.size(); }

private:
    struct TPeer {
        TFragmentReassembler Reassembler;
        std::int64_t LastSeenMs = 0;
    };

    std::size_t fMaxFragments;
    std::map<std::string, TPeer> fPeers;
};
