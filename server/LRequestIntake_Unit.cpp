/*
 * Turns incoming datagrams into requests: whole messages are split at once, while fragments are
 * collected by one reassembler per sender until its message ends. The number of senders, their
 * idle time and the announced fragment count are all bounded.
 */
#include "server/LRequestIntake_Unit.h"

#include <algorithm>

namespace {

// Count announced by a fragment's header, or -1 when it is not a plain decimal number.
long FragmentCount(std::string_view Datagram)
{
    // For "a;b;12;x" the separators are at 1, 3 and 6, so the count is "12". If the first is
    // missing, npos is passed on, since npos + 1 would wrap to 0.
    const std::size_t S1 = Datagram.find(';');
    const std::size_t S2 = S1 == std::string_view::npos ? S1 : Datagram.find(';', S1 + 1);
    if (S2 == std::string_view::npos)
        return -1;
    const std::size_t S3 = Datagram.find(';', S2 + 1);
    const std::string_view Count =
        Datagram.substr(S2 + 1, S3 == std::string_view::npos ? std::string_view::npos : S3 - S2 - 1);
    if (Count.empty() || Count.size() > 9)
        return -1;
    long Value = 0;
    for (char C : Count) {
        if (C < '0' || C > '9')
            return -1;
        Value = Value * 10 + (C - '0');
    }
    return Value;
}

TReassemblyResult IgnoredDatagram(std::string Why)
{
    TReassemblyResult Result;
    Result.Status = TReassemblyStatus::Ignored;
    Result.Why = std::move(Why);
    return Result;
}

} // namespace

TRequestIntake::TRequestIntake(std::size_t MaxPayload) : fMaxFragments(MaxPayload / std::size_t(cFragmentChunkSize) + 1)
{
}

TReassemblyResult TRequestIntake::Feed(const std::string& Peer, std::string_view Datagram, std::int64_t NowMs)
{
    if (!IsFragment(Datagram))
        return SplitMessage(Datagram);

    const long Count = FragmentCount(Datagram);
    // Checked before a sender gets an entry, so a bad header cannot push another sender out.
    if (Count < 1 || static_cast<std::size_t>(Count) > fMaxFragments)
        return IgnoredDatagram("fragment count missing or beyond the longest request");

    std::erase_if(fPeers, [NowMs](const auto& Entry) { return NowMs - Entry.second.LastSeenMs > TimeoutMs; });
    auto Found = fPeers.find(Peer);
    if (Found == fPeers.end()) {
        // When full, the sender silent for longest gives up its place.
        if (fPeers.size() >= MaxPeers)
            fPeers.erase(std::min_element(fPeers.begin(), fPeers.end(), [](const auto& A, const auto& B) {
                return A.second.LastSeenMs < B.second.LastSeenMs;
            }));
        Found = fPeers.emplace(Peer, TPeer()).first;
        // A client's fragments may be overtaken on the way: a gap before the last is waited for.
        Found->second.Reassembler.SetGapIsLoss(false);
    }
    Found->second.LastSeenMs = NowMs;
    TReassemblyResult Result = Found->second.Reassembler.Feed(Datagram);
    // Nothing is left to collect, so the entry goes; Result is a separate value and survives it.
    if (!Found->second.Reassembler.Collecting())
        fPeers.erase(Found);
    return Result;
}
