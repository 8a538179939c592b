#pragma once
// What became of one request: its reply, or why it has none. Kept apart from the
// dispatcher so that the units it hands requests to (the keyed changes) can say it too.
#include <string>

enum class TDispatchOutcome {
    Reply,   // Payload goes back under the request's identifier
    Ignored, // malformed, unknown, too long or for the other side: no reply, no change
    // A change refused for what it names (not for a database failure): no reply in the
    // documented protocol, the reason for a keyed one.
    Refused,
    Failed, // the database failed: no reply, nothing changed; the client asks again
    Pending // the reply is not ready: it goes to the request's Later when it is
};

struct TDispatchResult {
    TDispatchOutcome Outcome = TDispatchOutcome::Ignored;
    std::string Payload;  // the reply
    bool Changed = false; // a change was committed
    std::string Problem;  // why the request has no reply (for the log); empty when served
    std::string Reason;   // Refused: the reason the user is shown (French)

    bool Replies() const { return Outcome == TDispatchOutcome::Reply; }
};
