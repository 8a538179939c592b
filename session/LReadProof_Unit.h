#pragma once
// What a read proves about a change that awaits it. The servers do not promise a reply to a
// change, so a change is confirmed by the reads that follow it: the invoice's payments list
// a row with the payment's fields under an index the invoice did not have when the payment
// was sent, or no longer list the deleted index; the customer's invoices list the invoice,
// or no longer list it; the note reads back. A keyed change is confirmed by its key alone,
// but a keyed note edit kept from an earlier run first needs a read of the note. No state
// of its own: the outbox acts on the verdicts.
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "session/LOutbox_Unit.h"
#include "wire/lRecords_Unit.h"

namespace ReadProof {

// A confirming read's reply, read once: the rows of a table, or the text of a note.
struct TRead {
    std::vector<Wire::TPaymentRow> Payments;
    std::vector<Wire::TInvoiceRow> Invoices;
    std::string Note;
};
TRead ReadOf(std::string_view Id, const std::string& Payload);

enum class TVerdict {
    Confirmed,   // the change is there (Index: the payment's, for a payment recorded)
    Unconfirmed, // not there: absent when the read was asked late enough after the sending
    // A payment whose baseline was unknown: Indexes are the invoice's before it, and it may go.
    Baseline,
    // A keyed note of an earlier run: the server still has the text it replaced, or already
    // this one, so its key may go again (the key, not this read, confirms it).
    NoteClear,
    // Someone wrote another text since the one this edit replaced: replaying it would
    // overwrite theirs.
    NoteOverwritten
};

struct TProof {
    TVerdict Verdict = TVerdict::Unconfirmed;
    std::string Index;
    std::set<std::string> Indexes;
};

// What one read has shown so far, across the changes it decides in turn.
struct TPass {
    // Rows taken by a payment confirmed by this read: a twin cannot take the same one.
    std::set<std::string> Claimed;
    // Payments of the first file version: payments alike that precede, per payment text.
    std::map<std::string, int> EarlierAlike;
};

// A keyed note edit kept from an earlier run may have been overtaken by a colleague's text
// since: it waits for a read of the note before it is sent again, as on the documented path.
bool AwaitsNoteCheck(const TOutbox::TEntry& E);
// Whether the read Id of Key decides anything about E (sent, and confirmed by reads).
bool Awaits(const TOutbox::TEntry& E, std::string_view Id, const std::string& Key);
// What Read shows of E, which Awaits it. Decisive: the read was asked long enough after E
// was sent for an absence to count. Pass carries what earlier changes took of the read.
TProof Prove(const TOutbox::TEntry& E, const TRead& Read, bool Decisive, TPass& Pass);

} // namespace ReadProof
