/*
 * Keeps the reads still waiting for a reply and has them asked again through fAsk. A read normally
 * passes through Asked, Sent and Completed; Tick, Incomplete and Renewed lead to AskAgain, whose
 * callback may come back into Asked and replace the entry. As that changes fReads, those three
 * first collect copies of Id and Payload and ask only once their loop is over.
 */
#include "session/LReads_Unit.h"

#include <algorithm>

#include "wire/lProtocol_Unit.h"
#include "wire/lValues_Unit.h"

TReadTracker::TReadTracker(TAsk Ask, TClock Now, int64_t DeadlineMs)
    : fAsk(std::move(Ask)), fNow(std::move(Now)), fDeadline(DeadlineMs)
{
}

int TReadTracker::KeyField(const std::string& Id)
{
    using enum Protocol::TCommandId;
    // With 0, Completed has only the attribution or the order of the reads to go by.
    const std::optional<Protocol::TCommandId> Command = Protocol::IdOf(Id);
    if (!Command)
        return 0;
    switch (*Command) {
    case UpdateGrilleClients:
    case GrilleFactures:
    case GrillePaiements:
    case PavePaiements:
    case GetNoteClient: return 1;
    case UpdateGrilleFactures: return 2;
    default: return 0;
    }
}

void TReadTracker::Asked(const std::string& Id, const std::string& Payload, bool ReplacesCommand, bool Tag)
{
    TRead Read;
    Read.Id = Id;
    Read.Payload = Payload;
    Read.Key = Wire::FieldOf(Payload, 1);
    Read.Tag = Tag;
    // A re-ask inherits its count so that the pauses keep growing; any other ask starts again at
    // 0.
    Read.Attempts = fReasking ? fReaskAttempts : 0;
    // The user's newer read replaces the user's earlier ones, never a check still awaited.
    std::erase_if(fReads,
                  [&](const TRead& R) { return R.Id == Id && ((ReplacesCommand && !R.Tag) || R.Payload == Payload); });
    // Added at the end, so fReads stays in asking order, which Sent and Completed rely on to find
    // the oldest read.
    fReads.push_back(std::move(Read));
}

void TReadTracker::Withdrawn(const std::string& Id, const std::string& Payload)
{
    // A read that already left is kept, as its reply may still come.
    const auto It = std::find_if(fReads.begin(), fReads.end(),
                                 [&](const TRead& R) { return R.Id == Id && R.Payload == Payload && !R.SentAt; });
    if (It != fReads.end())
        fReads.erase(It);
}

void TReadTracker::Forget(const std::string& Id, const std::string& Payload)
{
    std::erase_if(fReads, [&](const TRead& R) { return R.Id == Id && R.Payload == Payload; });
}

bool TReadTracker::QueuedCheck(const std::string& Id, const std::string& Payload) const
{
    return std::any_of(fReads.begin(), fReads.end(),
                       [&](const TRead& R) { return R.Id == Id && R.Payload == Payload && R.Tag && !R.SentAt; });
}

int TReadTracker::Attempts(const std::string& Id, const std::string& Payload) const
{
    const auto It =
        std::find_if(fReads.begin(), fReads.end(), [&](const TRead& R) { return R.Id == Id && R.Payload == Payload; });
    return It == fReads.end() ? -1 : It->Attempts;
}

void TReadTracker::Sent(const std::string& Id)
{
    const int64_t Now = fNow();
    const auto It = std::find_if(fReads.begin(), fReads.end(), [&](const TRead& R) { return R.Id == Id && !R.SentAt; });
    if (It == fReads.end())
        return;
    It->SentAt = Now;
    // Later sends must not move this time forward, or steady asking would hide a silent server.
    if (!fFirstSendSinceDatagram)
        fFirstSendSinceDatagram = Now;
}

void TReadTracker::Datagram(bool Fragment)
{
    const int64_t Now = fNow();
    // Silence is measured again only from the next read that leaves.
    fFirstSendSinceDatagram.reset();
    if (Fragment)
        fLastFragment = Now;
}

void TReadTracker::Completed(const std::string& Id, const std::string& Payload,
                             const std::optional<std::string>& Attributed)
{
    const int Field = KeyField(Id);
    std::string Named = Field > 0 ? std::string(Wire::FieldOf(Payload, static_cast<size_t>(Field))) : std::string();
    if (Named.empty() && Attributed)
        Named = *Attributed;
    auto It = fReads.end();
    if (!Named.empty()) {
        // A reply naming another key answers a read no longer tracked (replaced by a newer one).
        It = std::find_if(fReads.begin(), fReads.end(), [&](const TRead& R) { return R.Id == Id && R.Key == Named; });
    } else {
        // Which of several keys an empty table answers cannot be told: none is taken for
        // answered, and each is asked again in time.
        if (Field > 0) {
            const auto First = std::find_if(fReads.begin(), fReads.end(), [&](const TRead& R) { return R.Id == Id; });
            // With reads of keys 12 and 15 outstanding, a reply that names neither removes
            // neither; two reads of the same key do not block it.
            if (std::any_of(fReads.begin(), fReads.end(),
                            [&](const TRead& R) { return R.Id == Id && First != fReads.end() && R.Key != First->Key; }))
                return;
        }
        // The server answers in order: the oldest read of Id that left, else the oldest one.
        It = std::find_if(fReads.begin(), fReads.end(), [&](const TRead& R) { return R.Id == Id && R.SentAt; });
        if (It == fReads.end())
            It = std::find_if(fReads.begin(), fReads.end(), [&](const TRead& R) { return R.Id == Id; });
    }
    if (It != fReads.end())
        fReads.erase(It);
}

void TReadTracker::Incomplete(const std::string& Id, bool AtOnce)
{
    std::vector<std::pair<std::string, std::string>> Now;
    for (TRead& Read : fReads) {
        if (Read.Id != Id || !Read.SentAt)
            continue;
        Schedule(Read, AtOnce);
        // True at once for a first AtOnce re-ask, whose pause is 0; the others are left to Tick.
        if (Read.AskAgainAt && *Read.AskAgainAt <= fNow())
            Now.emplace_back(Read.Id, Read.Payload);
    }
    for (const auto& [ReadId, Payload] : Now)
        AskAgain(ReadId, Payload);
}

void TReadTracker::Schedule(TRead& Read, bool AtOnce)
{
    // A pause already running is neither prolonged nor counted as another attempt.
    if (Read.AskAgainAt)
        return;
    // Attempts 0, 1, 2 and 3 give 500, 1000, 2000 and 4000 ms; the min keeps later ones on the
    // last entry.
    const size_t Step = std::min<size_t>(static_cast<size_t>(Read.Attempts), std::size(kBackoffMs) - 1);
    Read.AskAgainAt = fNow() + (AtOnce && Read.Attempts == 0 ? 0 : kBackoffMs[Step]);
    ++Read.Attempts;
}

void TReadTracker::Tick()
{
    const int64_t Now = fNow();
    std::vector<std::pair<std::string, std::string>> Due;
    for (TRead& Read : fReads) {
        // A read still queued has no SentAt and so cannot pass its deadline.
        if (!Read.AskAgainAt && Read.SentAt) {
            // A longer message on its way holds back the replies behind it.
            const int64_t Life = std::max(*Read.SentAt, fLastFragment.value_or(*Read.SentAt));
            // Sent at 1000 with the last fragment at 2500 and a deadline of 3000, a read is
            // scheduled at 5500, not 4000, and asked again from 6000 on.
            if (Now - Life >= fDeadline)
                Schedule(Read);
        }
        if (Read.AskAgainAt && Now >= *Read.AskAgainAt)
            Due.emplace_back(Read.Id, Read.Payload);
    }
    for (const auto& [Id, Payload] : Due)
        AskAgain(Id, Payload);
}

void TReadTracker::AskAgain(const std::string& Id, const std::string& Payload)
{
    const auto It =
        std::find_if(fReads.begin(), fReads.end(), [&](const TRead& R) { return R.Id == Id && R.Payload == Payload; });
    // An earlier ask of the same round may have replaced this read.
    if (It == fReads.end())
        return;
    // Until the caller queues it again, it is a read not yet sent.
    It->SentAt.reset();
    It->AskAgainAt.reset();
    // Copied before fAsk runs, because Asked may erase the entry and leave It dangling. For the
    // same reason Id and Payload must not refer into fReads.
    const bool Tag = It->Tag;
    // Covers only the call itself: Asked has to run inside fAsk, or the read starts again with no
    // attempts.
    fReasking = true;
    fReaskAttempts = It->Attempts;
    ++fReasked;
    fAsk(Id, Payload, Tag);
    fReasking = false;
}

void TReadTracker::Renewed()
{
    // Those still queued leave on the new socket as they are.
    std::vector<std::pair<std::string, std::string>> All;
    // Schedule is bypassed, so a new socket cuts short a running pause and adds no attempt.
    for (const TRead& Read : fReads)
        if (Read.SentAt)
            All.emplace_back(Read.Id, Read.Payload);
    for (const auto& [Id, Payload] : All)
        AskAgain(Id, Payload);
}

void TReadTracker::Clear() { fReads.clear(); }

bool TReadTracker::Silent() const
{
    // With no read outstanding there is nothing to wait for, so a quiet server is not called
    // silent.
    return !fReads.empty() && fFirstSendSinceDatagram && fNow() - *fFirstSendSinceDatagram >= fDeadline;
}

bool TReadTracker::Waiting(const std::string& Id) const
{
    return std::any_of(fReads.begin(), fReads.end(), [&](const TRead& R) { return R.Id == Id; });
}
