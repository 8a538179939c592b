/*
 * Turns datagrams into arrivals under one lock. Take feeds the reassembler and queues its answer;
 * Collect hands the queue over in batches, and Expire reports a reply that has gone quiet.
 * fWaitingBytes follows the payloads of the complete messages in fArrived, so Take, Collect and
 * Discard must each keep it in step with the queue.
 */
#include "comm/lReplyStage_Unit.h"

#include <algorithm>
#include <chrono>
#include <utility>

int64_t ChannelClockMs()
{
    // A steady clock, so that setting the system time neither expires a reply nor prolongs it.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

TReplyStage::TReplyStage(int64_t TimeoutMs, size_t MaxWaitingBytes)
    : fReassembler(TimeoutMs), fMaxWaitingBytes(MaxWaitingBytes)
{
}

bool TReplyStage::Take(std::string_view Datagram)
{
    TArrival Arrival;
    // The size test makes the index of the ';' valid; the marker alone, or followed by another
    // character, is no fragment.
    Arrival.Fragment = Datagram.size() > cFragmentMarker.size() &&
                       Datagram.substr(0, cFragmentMarker.size()) == cFragmentMarker &&
                       Datagram[cFragmentMarker.size()] == ';';
    // The time of arrival, not of the GUI thread's next pass: a window busy for a moment
    // does not make a reply look stale.
    const int64_t Now = ChannelClockMs();
    std::lock_guard<std::mutex> Lock(fMutex);
    Arrival.Result = fReassembler.Feed(Datagram, Now);
    TReassemblyResult& Result = Arrival.Result;
    if (Result.Status == TReassemblyStatus::Complete) {
        // With a limit of 64 MiB and 60 waiting, a 4 MiB message still fits and a 5 MiB one is
        // dropped.
        if (fWaitingBytes + Result.Payload.size() > fMaxWaitingBytes) {
            // The datagram still counts as a sign of life, and a reply given up on the way
            // is still told.
            ++fDropped;
            Result.Status = TReassemblyStatus::Ignored;
            Result.Why = "trop de reponses en attente";
            Result.Id.clear();
            Result.Payload.clear();
        } else {
            fWaitingBytes += Result.Payload.size();
        }
    }
    if (fArrived.size() >= cMaxWaitingArrivals && Result.Status == TReassemblyStatus::Ignored && !Result.Abandoned) {
        ++fDropped;
        return true;
    }
    fArrived.push_back(std::move(Arrival));
    return true;
}

void TReplyStage::Discard()
{
    std::lock_guard<std::mutex> Lock(fMutex);
    fArrived.clear();
    fWaitingBytes = 0;
    // Tells a caller still working through a collected batch that the rest of it is out of date.
    ++fEpoch;
}

std::deque<TReplyStage::TArrival> TReplyStage::Collect(size_t Max)
{
    std::lock_guard<std::mutex> Lock(fMutex);
    // With Max at 64 and 100 waiting, the first call takes the loop below and returns 64, the next
    // returns the other 36 here.
    if (fArrived.size() <= Max) {
        fWaitingBytes = 0;
        return std::exchange(fArrived, {});
    }
    std::deque<TArrival> Out;
    for (size_t I = 0; I < Max; ++I) {
        TArrival& Next = fArrived.front();
        // Only complete messages were added to the count, so only they are taken off; min keeps
        // the unsigned count from passing below zero.
        if (Next.Result.Status == TReassemblyStatus::Complete)
            fWaitingBytes -= std::min(fWaitingBytes, Next.Result.Payload.size());
        Out.push_back(std::move(Next));
        fArrived.pop_front();
    }
    return Out;
}

bool TReplyStage::Waiting() const
{
    std::lock_guard<std::mutex> Lock(fMutex);
    return !fArrived.empty();
}

std::optional<std::string> TReplyStage::Expire(int64_t NowMs)
{
    std::lock_guard<std::mutex> Lock(fMutex);
    return fReassembler.Expire(NowMs);
}

uint64_t TReplyStage::Epoch() const
{
    std::lock_guard<std::mutex> Lock(fMutex);
    return fEpoch;
}

uint64_t TReplyStage::Dropped() const
{
    std::lock_guard<std::mutex> Lock(fMutex);
    return fDropped;
}
