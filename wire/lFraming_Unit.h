#pragma once
// Datagram framing of the request/reply channel, shared by the client and the reference
// server. No Qt: texts are byte strings and lengths count bytes (characters).
//
// A message (Id, Payload) travels as one datagram "Id;Payload" when Payload has at most
// cFragmentChunkSize characters, otherwise as Count numbered fragments
// "partiel;Index;Count;Id;Chunk", Index running from 1 to Count, where
// Count = length / cFragmentChunkSize + 1 (an exact multiple therefore ends with an empty
// chunk). A datagram whose first field is "partiel" is always a fragment.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int cFragmentChunkSize = 20000;
inline constexpr std::string_view cFragmentMarker = "partiel";
// Largest Count a reassembly buffer accepts: 5000 fragments, about 100 MB of payload. A
// fragment announcing more is ignored, so a stray datagram cannot make the receiver
// allocate without bound.
inline constexpr int cMaxFragmentCount = 5000;
// How long a partly received message may go without a fragment before it is given up, in
// milliseconds. The servers send a message's fragments back to back (about 1 ms apart), so
// this is generous.
inline constexpr int64_t cReassemblyTimeoutMs = 2000;

// Whether a datagram (or a send-queue entry) is a fragment: its first field is "partiel".
bool IsFragment(std::string_view Datagram);

// The datagrams that carry (Id, Payload), in sending order. Id is used as given: the caller
// checks it (it must not contain ';').
std::vector<std::string> FrameMessage(const std::string& Id, const std::string& Payload);
// The pieces of FrameMessage, for a sender that sends a long payload from where it lies:
// how many datagrams it takes (1: one datagram "Id;Payload"), and the header put before
// chunk Index (1 to Count), which is Payload's bytes from (Index - 1) * cFragmentChunkSize.
size_t FragmentCount(size_t PayloadSize);
std::string FragmentHeader(const std::string& Id, size_t Index, size_t Count);

enum class TReassemblyStatus {
    Complete,   // a whole message: Id and Payload are set
    Incomplete, // a fragment was stored; more are awaited
    Ignored     // nothing was stored; Why says why
};

struct TReassemblyResult {
    TReassemblyStatus Status = TReassemblyStatus::Ignored;
    std::string Id;
    std::string Payload;
    std::string Why;
    // True when the datagram broke the framing rules (a fragment whose Index or Count is
    // not a number or out of range); false for the datagrams the protocol itself passes
    // over (no ';', the reserved identifier).
    bool Malformed = false;
    // For a malformed fragment: its header (up to the Id), for the report.
    std::string Header;
    // Set when a partly received message was given up on the way (a fragment of another
    // message arrived, or none of its own came for the time-out): its Id. Its owner is told
    // "incomplete: Id" and may ask again. Independent of Status.
    std::optional<std::string> Abandoned;
    // Set when the last fragment of the message being collected came while entries before it
    // were still missing: its Id. The servers send a message's fragments in order, so the gap
    // is a loss, told at once rather than after the time-out; the message is given up.
    std::optional<std::string> Gap;
};

// Rebuilds messages from datagrams fed one at a time. There is one buffer, for one message
// named by its Id and Count: it is created, with Count entries, by the first fragment that
// arrives, a later fragment of the same message with the same Index overwrites its entry,
// and the message is complete once every entry has been filled. Fragment 1 arriving again
// with another text, or after a gap, starts the message anew: a second sending never fills
// the gaps of the first. A fragment of another
// message (another Id or Count) gives the buffer up and starts one of its own: fragments of
// two messages are never joined. A buffer that receives no fragment for the time-out is
// given up too, when the caller passes the time (Feed with NowMs, or Expire).
//
// A message whose last fragment arrives after a gap is given up at once (Gap), and that
// sending is closed: a fragment that could fill one of its gaps is ignored (one overtaken by
// the last is lost with it: the message is asked again), until a fragment 1, or a fragment
// of an entry it had, shows a sending anew. The sending asked again thus never joins entries
// of the earlier one. Fragment 1 keeps its "Id;" in front of its chunk, so the entries end to
// end read "Id;Payload".
//
// Entries that arrive in order are appended straight to the message being rebuilt; only
// those that arrive ahead of a gap are kept apart until the gap is filled. A message thus
// costs about one copy of its bytes.
class TFragmentReassembler final {
public:
    // TimeoutMs: how long a partly received message may go without a fragment.
    explicit TFragmentReassembler(int64_t TimeoutMs = cReassemblyTimeoutMs);

    // Without a time: a partly received message waits for its fragments as long as it takes
    // (or until a fragment of another message arrives).
    TReassemblyResult Feed(std::string_view Datagram);
    // At NowMs (a monotonic clock, milliseconds): a buffer idle for the time-out is given up
    // first (Abandoned), then the datagram is taken.
    TReassemblyResult Feed(std::string_view Datagram, int64_t NowMs);
    // Gives up the buffer when it has received no fragment for the time-out at NowMs;
    // returns its Id then.
    std::optional<std::string> Expire(int64_t NowMs);

    // True between the first fragment of a message and its completion.
    bool Collecting() const { return fCount > 0; }
    // The Id of the message being collected (empty when idle).
    const std::string& CollectingId() const { return fId; }
    // Whether the last fragment after a gap gives the message up at once (Gap, above; the
    // default): right for replies, which a server sends in order. Off, the reassembler waits
    // for a fragment overtaken on the way: the server's, for requests that arrive in any order.
    void SetGapIsLoss(bool GapIsLoss) { fGapIsLoss = GapIsLoss; }
    // Size of the current buffer (0 when idle) and entries still awaited.
    int BufferCount() const { return fCount; }
    int MissingCount() const { return fMissing; }
    // Drops a partly received message (and forgets a closed sending).
    void Reset();

private:
    void Drop();
    TReassemblyResult FeedFragment(std::string_view Datagram);
    std::optional<std::string> GiveUp();
    // The text of entry 1 (filled).
    std::string_view FirstEntry() const;
    void Place(size_t Entry, std::string_view Chunk);
    void Append(std::string_view Chunk);
    TReassemblyResult TakeMessage();

    int64_t fTimeoutMs;
    // When the last fragment was stored, on the caller's clock (none: fed without a time).
    std::optional<int64_t> fLastFragmentMs;
    std::optional<int64_t> fNowMs;
    std::string fId;
    // The sending given up for a gap: its Id, and which entries it had (empty: none closed).
    bool fGapIsLoss = true;
    std::string fClosedId;
    std::vector<bool> fClosedFilled;
    int fCount = 0;
    int fMissing = 0;
    // Filled entries, tracked by flag rather than by a placeholder text ("**"), so that a
    // chunk of any content counts.
    std::vector<bool> fFilled;
    // Entries 0 .. fContiguous - 1, end to end, and where each of them starts in fMessage
    // (one more offset marks the end).
    std::string fMessage;
    size_t fContiguous = 0;
    std::vector<size_t> fOffsets;
    // Entries received beyond the first gap, by position.
    std::vector<std::string> fAhead;
};

// Splits a whole message "Id;Payload" at its first ';'. Ignored when it has no ';' or its Id
// is the reserved "partiel".
TReassemblyResult SplitMessage(std::string_view Message);
