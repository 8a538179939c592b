#include "wire/lFraming_Unit.h"

#include <algorithm>

namespace {


// A decimal number without sign or leading zeros, as the sender writes Index and Count.
// Returns -1 when Text is not one; numbers too long to matter read as cMaxFragmentCount + 1.
int ReadDecimal(std::string_view Text)
{
    if (Text.empty() || (Text.size() > 1 && Text[0] == '0'))
        return -1;
    if (!std::all_of(Text.begin(), Text.end(), [](char C) { return C >= '0' && C <= '9'; }))
        return -1;
    if (Text.size() > 9)
        return cMaxFragmentCount + 1;
    int Value = 0;
    for (char C : Text)
        Value = Value * 10 + (C - '0');
    return Value;
}

// The field that starts at From and ends before the next ';' (or at the end); Next receives
// the position of that ';', or npos.
std::string_view FieldAt(std::string_view S, size_t From, size_t& Next)
{
    if (From == std::string_view::npos || From > S.size()) {
        Next = std::string_view::npos;
        return {};
    }
    Next = S.find(';', From);
    return S.substr(From, Next == std::string_view::npos ? std::string_view::npos : Next - From);
}

size_t After(size_t Separator) { return Separator == std::string_view::npos ? std::string_view::npos : Separator + 1; }

TReassemblyResult Ignored(std::string Why, bool Malformed = false, std::string Header = {})
{
    TReassemblyResult R;
    R.Status = TReassemblyStatus::Ignored;
    R.Why = std::move(Why);
    R.Malformed = Malformed;
    R.Header = std::move(Header);
    return R;
}

} // namespace

bool IsFragment(std::string_view Datagram) { return Datagram.substr(0, Datagram.find(';')) == cFragmentMarker; }

size_t FragmentCount(size_t PayloadSize)
{
    return PayloadSize <= static_cast<size_t>(cFragmentChunkSize) ? 1 : PayloadSize / cFragmentChunkSize + 1;
}

std::string FragmentHeader(const std::string& Id, size_t Index, size_t Count)
{
    std::string Header;
    Header.reserve(cFragmentMarker.size() + 24 + Id.size());
    Header.append(cFragmentMarker).append(";").append(std::to_string(Index)).append(";");
    Header.append(std::to_string(Count)).append(";").append(Id).append(";");
    return Header;
}

std::vector<std::string> FrameMessage(const std::string& Id, const std::string& Payload)
{
    std::vector<std::string> Datagrams;
    const size_t Count = FragmentCount(Payload.size());
    if (Count == 1) {
        Datagrams.push_back(Id + ";" + Payload);
        return Datagrams;
    }
    Datagrams.reserve(Count);
    for (size_t I = 0; I < Count; ++I) {
        const size_t From = I * cFragmentChunkSize;
        const size_t Length = std::min<size_t>(cFragmentChunkSize, Payload.size() - From);
        std::string D = FragmentHeader(Id, I + 1, Count);
        D.append(Payload, From, Length);
        Datagrams.push_back(std::move(D));
    }
    return Datagrams;
}

TReassemblyResult SplitMessage(std::string_view Message)
{
    const size_t Sep = Message.find(';');
    if (Sep == std::string_view::npos)
        return Ignored("message sans point virgule");
    const std::string_view Id = Message.substr(0, Sep);
    if (Id == cFragmentMarker)
        return Ignored("identifiant reserve partiel");
    TReassemblyResult R;
    R.Status = TReassemblyStatus::Complete;
    R.Id = std::string(Id);
    R.Payload = std::string(Message.substr(Sep + 1));
    return R;
}

TFragmentReassembler::TFragmentReassembler(int64_t TimeoutMs) : fTimeoutMs(TimeoutMs) { }

TReassemblyResult TFragmentReassembler::Feed(std::string_view Datagram)
{
    fNowMs.reset();
    if (IsFragment(Datagram))
        return FeedFragment(Datagram);
    return SplitMessage(Datagram);
}

TReassemblyResult TFragmentReassembler::Feed(std::string_view Datagram, int64_t NowMs)
{
    std::optional<std::string> Expired = Expire(NowMs);
    TReassemblyResult R;
    if (IsFragment(Datagram)) {
        fNowMs = NowMs;
        R = FeedFragment(Datagram);
    } else {
        R = SplitMessage(Datagram);
    }
    if (Expired)
        R.Abandoned = std::move(Expired);
    return R;
}

std::optional<std::string> TFragmentReassembler::Expire(int64_t NowMs)
{
    if (!Collecting() || !fLastFragmentMs || NowMs - *fLastFragmentMs < fTimeoutMs)
        return std::nullopt;
    return GiveUp();
}

std::optional<std::string> TFragmentReassembler::GiveUp()
{
    std::string Id = std::move(fId);
    Drop();
    return Id;
}

void TFragmentReassembler::Reset()
{
    Drop();
    fClosedId.clear();
    fClosedFilled.clear();
}

void TFragmentReassembler::Drop()
{
    fId.clear();
    fLastFragmentMs.reset();
    fCount = 0;
    fMissing = 0;
    fFilled.clear();
    std::string().swap(fMessage);
    fContiguous = 0;
    fOffsets.clear();
    fAhead.clear();
}

TReassemblyResult TFragmentReassembler::FeedFragment(std::string_view Datagram)
{
    size_t S1 = 0, S2 = 0, S3 = 0, S4 = 0;
    FieldAt(Datagram, 0, S1);
    const std::string_view IndexText = FieldAt(Datagram, After(S1), S2);
    const std::string_view CountText = FieldAt(Datagram, After(S2), S3);
    const std::string_view Id = FieldAt(Datagram, After(S3), S4);
    const auto Header = [&] { return std::string(Datagram.substr(0, std::min<size_t>(S4, 200))); };

    const int Count = ReadDecimal(CountText);
    if (Count < 0)
        return Ignored("Count n'est pas un nombre", true, Header());
    if (Count < 1 || Count > cMaxFragmentCount)
        return Ignored("Count hors limites", true, Header());
    const int Index = ReadDecimal(IndexText);
    if (Index < 0)
        return Ignored("Index n'est pas un nombre", true, Header());
    if (Index < 1 || Index > Count)
        return Ignored("Index hors limites", true, Header());
    // Fragment 1 carries "Id;" before its chunk: without that ';' the message rebuilt would
    // read another Id than the one its fragments name.
    if (Index == 1 && S4 == std::string_view::npos)
        return Ignored("fragment 1 sans ';' apres l'Id", true, Header());

    // Fragment 1 keeps the Id and its ';' in front of its chunk.
    const size_t ChunkStart = After(Index == 1 ? S3 : S4);
    const std::string_view Chunk =
        ChunkStart == std::string_view::npos ? std::string_view() : Datagram.substr(ChunkStart);

    // A late fragment of a sending given up for its gap. Fragment 1, or an entry that sending
    // had, belongs to the next one.
    if (!fClosedFilled.empty()) {
        if (Index > 1 && static_cast<size_t>(Count) == fClosedFilled.size() && Id == fClosedId &&
            !fClosedFilled[static_cast<size_t>(Index - 1)])
            return Ignored("fragment d'un envoi incomplet deja abandonne");
        fClosedId.clear();
        fClosedFilled.clear();
    }
    // Fragment 1 again, with another text or while a gap waits before a later entry: the
    // message is being sent anew (asked again, its data possibly changed since) and the rest
    // of that sending follows. Its fragments must not fill the earlier sending's gaps, which
    // could put two states of a table end to end; an identical copy in an unbroken stream is
    // a duplicate and changes nothing. The earlier sending will not complete: it is told.
    std::optional<std::string> Abandoned;
    if (Collecting() && Count == fCount && Id == fId && Index == 1 && fFilled[0] &&
        (fCount - fMissing > static_cast<int>(fContiguous) || FirstEntry() != Chunk))
        Abandoned = GiveUp();
    // A fragment of another message: the one being collected will not complete from it.
    if (Collecting() && (Count != fCount || Id != fId))
        Abandoned = GiveUp();
    if (!Collecting()) {
        fId = std::string(Id);
        fCount = Count;
        fMissing = Count;
        fFilled.assign(static_cast<size_t>(Count), false);
        fAhead.assign(static_cast<size_t>(Count), std::string());
        fOffsets.assign(1, 0);
        fContiguous = 0;
    }
    fLastFragmentMs = fNowMs;
    const size_t Entry = static_cast<size_t>(Index - 1);
    Place(Entry, Chunk);
    if (!fFilled[Entry]) {
        fFilled[Entry] = true;
        --fMissing;
    }
    TReassemblyResult R;
    if (fMissing > 0) {
        R.Status = TReassemblyStatus::Incomplete;
        if (Index == Count && fGapIsLoss) {
            fClosedId = fId;
            fClosedFilled = fFilled;
            R.Gap = GiveUp();
        }
    } else {
        R = TakeMessage();
    }
    R.Abandoned = std::move(Abandoned);
    return R;
}

std::string_view TFragmentReassembler::FirstEntry() const
{
    if (fContiguous > 0)
        return std::string_view(fMessage).substr(fOffsets[0], fOffsets[1] - fOffsets[0]);
    return fAhead[0];
}

void TFragmentReassembler::Append(std::string_view Chunk)
{
    if (fMessage.capacity() - fMessage.size() < Chunk.size()) {
        // Room for the entries still to come at the sender's chunk size, so that a long
        // message is not copied again at each growth (the system backs the reserved space
        // only as bytes arrive; at most cMaxFragmentCount chunks).
        const size_t Left = static_cast<size_t>(fCount) - fContiguous;
        fMessage.reserve(std::max(fMessage.size() + Chunk.size(), fMessage.size() + Left * cFragmentChunkSize + 64));
    }
    fMessage.append(Chunk);
    fOffsets.push_back(fMessage.size());
    ++fContiguous;
}

void TFragmentReassembler::Place(size_t Entry, std::string_view Chunk)
{
    if (Entry < fContiguous) {
        // Overwrites an entry already joined to the message.
        const size_t From = fOffsets[Entry];
        const size_t OldLength = fOffsets[Entry + 1] - From;
        fMessage.replace(From, OldLength, Chunk);
        for (size_t E = Entry + 1; E < fOffsets.size(); ++E)
            fOffsets[E] = fOffsets[E] - OldLength + Chunk.size();
        return;
    }
    if (Entry > fContiguous) {
        fAhead[Entry].assign(Chunk);
        return;
    }
    Append(Chunk);
    // Joins the entries that were waiting for this one.
    while (fContiguous < static_cast<size_t>(fCount) && fFilled[fContiguous]) {
        std::string Waiting;
        Waiting.swap(fAhead[fContiguous]);
        Append(Waiting);
    }
}

TReassemblyResult TFragmentReassembler::TakeMessage()
{
    // Every entry is filled, so all of them have been joined.
    const size_t Sep = fMessage.find(';');
    if (Sep == std::string::npos) {
        Drop();
        return Ignored("message sans point virgule");
    }
    TReassemblyResult R;
    R.Status = TReassemblyStatus::Complete;
    R.Id = fMessage.substr(0, Sep);
    fMessage.erase(0, Sep + 1);
    R.Payload = std::move(fMessage);
    Drop();
    if (R.Id == cFragmentMarker)
        return Ignored("identifiant reserve partiel");
    return R;
}
