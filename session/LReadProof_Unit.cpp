/*
 * Weighs one confirming read against the changes that wait for it. ReadOf parses the reply, Awaits
 * tells whether it concerns an entry, and Prove gives a verdict according to the entry's Confirm.
 * The Prove calls on one read share a TPass, earlier changes first, because each may use up a row
 * or raise the count that a later twin needs.
 */
#include "session/LReadProof_Unit.h"

#include "wire/lProtocol_Unit.h"
#include "wire/lValues_Unit.h"

namespace ReadProof {

namespace {

using Protocol::TConfirm;

std::string Field(const std::string& Text, size_t N) { return std::string(Wire::FieldOf(Text, N)); }

// Everything after the N-th ';' (a note may hold ';').
std::string AfterSeparator(const std::string& Text, int N)
{
    return std::string(Wire::AfterNthSeparator(Text, N).value_or(std::string_view()));
}

// The row a deletion aims at, compared on what the user saw: "date;amount;note".
bool RowMatches(const Wire::TPaymentRow& Row, const std::string& Seen)
{
    // An empty Seen leaves the index as the only criterion; otherwise the invoice is put in front
    // to form a whole payment text.
    return Seen.empty() || Wire::Lists(Row, Wire::PaymentOf(Row.Invoice + ';' + Seen));
}

TProof Verdict(TVerdict V) { return TProof{V, {}, {}}; }

TProof Confirmed(std::string Index, TPass& Pass)
{
    // An empty Index stands for a change that takes no payment row, so nothing is claimed.
    if (!Index.empty())
        Pass.Claimed.insert(Index);
    return TProof{TVerdict::Confirmed, std::move(Index), {}};
}

TProof PaymentListed(const TOutbox::TEntry& E, const TRead& Read, TPass& Pass)
{
    const Wire::TPaymentRequest Payment = Wire::PaymentOf(E.Payload);
    // With Before {4} and rows 4 and 7 alike, 7 proves the payment; a twin judged next finds 7
    // claimed and stays unconfirmed.
    if (E.BeforeKnown) {
        for (const Wire::TPaymentRow& Row : Read.Payments)
            if (Wire::Lists(Row, Payment) && !E.Before.contains(Row.Index) && !Pass.Claimed.contains(Row.Index))
                return Confirmed(Row.Index, Pass);
        return Verdict(TVerdict::Unconfirmed);
    }
    int Alike = 0;
    std::string Last;
    for (const Wire::TPaymentRow& Row : Read.Payments)
        if (Wire::Lists(Row, Payment) && !Pass.Claimed.contains(Row.Index)) {
            ++Alike;
            Last = Row.Index;
        }
    const std::string Text = AfterSeparator(E.Payload, 1);
    // With a baseline of 1 and three rows alike, the first of two twins needs 2, counts 3 and
    // claims one; the second needs 2 and still counts 2.
    if (E.LegacyBaseline >= 0 && Alike >= E.LegacyBaseline + 1 + Pass.EarlierAlike[Text])
        // Taken over from the first version's count: recorded before the restart.
        return Confirmed(Last, Pass);
    // A payment left unproven raises by one the count that later payments with the same text need.
    if (E.LegacyBaseline >= 0)
        ++Pass.EarlierAlike[Text];
    // All rows are kept, not just those alike: an index listed now cannot be that of a payment
    // sent later.
    TProof Proof = Verdict(TVerdict::Baseline);
    for (const Wire::TPaymentRow& Row : Read.Payments)
        Proof.Indexes.insert(Row.Index);
    return Proof;
}

} // namespace

TRead ReadOf(std::string_view Id, const std::string& Payload)
{
    using enum Protocol::TCommandId;
    TRead Read;
    // An unknown Id falls to the default case through Extensions and gives an empty TRead.
    switch (Protocol::IdOf(Id).value_or(Extensions)) {
    case GrillePaiements: Read.Payments = Wire::PaymentRows(Payload); break;
    case GrilleFactures: Read.Invoices = Wire::InvoiceRows(Payload); break;
    case GetNoteClient: Read.Note = AfterSeparator(Payload, 1); break;
    default: break;
    }
    return Read;
}

bool AwaitsNoteCheck(const TOutbox::TEntry& E)
{
    return !E.ChangeKey.empty() && E.Confirm == TConfirm::NoteReadBack && E.SentEarlier && !E.SentAt &&
           !E.NoteChecked && E.Replaced;
}

bool Awaits(const TOutbox::TEntry& E, std::string_view Id, const std::string& Key)
{
    // A keyed change is confirmed by its key alone; a held one has not left.
    return Protocol::ConfirmingRead(E.Confirm) == Id && E.Key == Key && (E.ChangeKey.empty() || AwaitsNoteCheck(E)) &&
           !E.Held;
}

TProof Prove(const TOutbox::TEntry& E, const TRead& Read, bool Decisive, TPass& Pass)
{
    switch (E.Confirm) {
    case TConfirm::PaymentListed: return PaymentListed(E, Read, Pass);
    case TConfirm::PaymentGone: {
        // A row that has the deleted index but other contents than the user saw is another
        // payment, so the deletion still counts as done.
        const std::string Deleted = Field(E.Payload, 2);
        for (const Wire::TPaymentRow& Row : Read.Payments)
            if (Row.Index == Deleted && RowMatches(Row, E.Row))
                return Verdict(TVerdict::Unconfirmed);
        return Confirmed({}, Pass);
    }
    case TConfirm::InvoiceListed:
    case TConfirm::InvoiceGone: {
        const std::string Number = Field(E.Payload, 1);
        bool Present = false;
        for (const Wire::TInvoiceRow& Row : Read.Invoices)
            Present = Present || Row.Number == Number;
        // Confirmed when presence is what the change wanted: listed and present, or gone and
        // absent.
        return (E.Confirm == TConfirm::InvoiceListed) == Present ? Confirmed({}, Pass) : Verdict(TVerdict::Unconfirmed);
    }
    case TConfirm::NoteReadBack: {
        const std::string Mine = AfterSeparator(E.Payload, 1);
        // AwaitsNoteCheck is tested first since it ensures that Replaced holds a value.
        if (AwaitsNoteCheck(E) && (Read.Note == *E.Replaced || Read.Note == Mine))
            return Verdict(TVerdict::NoteClear);
        if (E.ChangeKey.empty() && Read.Note == Mine)
            return Confirmed({}, Pass);
        // A third text counts as a colleague's only in a decisive read; before that the edit is
        // merely unconfirmed.
        if (Decisive && E.Replaced && Read.Note != *E.Replaced)
            return Verdict(TVerdict::NoteOverwritten);
        return Verdict(TVerdict::Unconfirmed);
    }
    case TConfirm::None: break;
    }
    return Verdict(TVerdict::Unconfirmed);
}

} // namespace ReadProof
