// What a confirming read proves of a change, without the outbox around it: the rows of the
// reply against the change's fields, what other changes took of the same read, and whether
// the read came late enough for an absence to count.
#include <gtest/gtest.h>

#include "session/LReadProof_Unit.h"

namespace test_read_proof {

namespace {

using ReadProof::TVerdict;

TOutbox::TEntry Change(const std::string& Id, const std::string& Payload, Protocol::TConfirm Confirm,
                       const std::string& Key)
{
    TOutbox::TEntry E;
    E.Id = Id;
    E.Payload = Payload;
    E.Confirm = Confirm;
    E.Key = Key;
    E.SentAt = 0;
    return E;
}

TOutbox::TEntry Payment(const std::string& Payload, std::set<std::string> Before)
{
    TOutbox::TEntry E = Change("ADDPAIEMENT", Payload, Protocol::TConfirm::PaymentListed, "FA10003");
    E.BeforeKnown = true;
    E.Before = std::move(Before);
    return E;
}

TEST(ReadProof, APaymentIsShownByARowAlikeUnderAnIndexNewToItAndTakenOnce)
{
    const ReadProof::TRead Read = ReadProof::ReadOf(
        "GRILLEPAIEMENTS", "FA10003;1;10/12/2026;12,50;a,b;FA10003;4;10/12/2026;12,50;a,b;FA10003;5;10/12/2026;9,00;");
    ReadProof::TPass Pass;
    // Two payments alike sent after index 1: the first takes 4, its twin finds none left.
    const ReadProof::TProof First = ReadProof::Prove(Payment("FA10003;10/12/2026;12.5;a;b", {"1"}), Read, true, Pass);
    EXPECT_EQ(First.Verdict, TVerdict::Confirmed);
    EXPECT_EQ(First.Index, "4");
    const ReadProof::TProof Twin = ReadProof::Prove(Payment("FA10003;10/12/2026;12,50;a;b", {"1"}), Read, true, Pass);
    EXPECT_EQ(Twin.Verdict, TVerdict::Unconfirmed);
    // Shown under an index it already had: not this payment.
    ReadProof::TPass Fresh;
    EXPECT_EQ(ReadProof::Prove(Payment("FA10003;10/12/2026;9,00;", {"5"}), Read, true, Fresh).Verdict,
              TVerdict::Unconfirmed);
    // Without its baseline, the read gives it.
    TOutbox::TEntry Unknown = Payment("FA10003;10/12/2026;1,00;", {});
    Unknown.BeforeKnown = false;
    const ReadProof::TProof Baseline = ReadProof::Prove(Unknown, Read, true, Fresh);
    EXPECT_EQ(Baseline.Verdict, TVerdict::Baseline);
    EXPECT_EQ(Baseline.Indexes, (std::set<std::string>{"1", "4", "5"}));
}

TEST(ReadProof, DeletionsInvoicesAndNotes)
{
    using Protocol::TConfirm;
    TOutbox::TEntry Deletion = Change("SUPPRPAIEMENT", "FA10003;4", TConfirm::PaymentGone, "FA10003");
    Deletion.Row = "10/12/2026;12,50;x";
    TOutbox::TEntry Note = Change("SETNOTECLIENT", "0001;la mienne", TConfirm::NoteReadBack, "0001");
    Note.Replaced = "ancienne";
    const struct {
        const char* Why;
        TOutbox::TEntry Entry;
        const char* Id;
        const char* Payload;
        bool Decisive;
        TVerdict Verdict;
    } Cases[] = {
        {"the deleted row is still there", Deletion, "GRILLEPAIEMENTS", "FA10003;4;10/12/2026;12,50;x", true,
         TVerdict::Unconfirmed},
        {"its index names another payment now", Deletion, "GRILLEPAIEMENTS", "FA10003;4;11/12/2026;3,00;y", true,
         TVerdict::Confirmed},
        {"gone", Deletion, "GRILLEPAIEMENTS", "", true, TVerdict::Confirmed},
        {"the invoice is listed",
         Change("ADDFACTURE", "FA12345;01/01/2024;0003;P;100", TConfirm::InvoiceListed, "0003"), "GRILLEFACTURES",
         "0003;FA12345;01/01/2024;100,00;due", true, TVerdict::Confirmed},
        {"the invoice is still listed", Change("SUPPRFACTURE", "FA12345", TConfirm::InvoiceGone, "0003"),
         "GRILLEFACTURES", "0003;FA12345;01/01/2024;100,00;due", true, TVerdict::Unconfirmed},
        {"the note reads back", Note, "GETNOTECLIENT", "0001;la mienne", true, TVerdict::Confirmed},
        {"a colleague's note, read late enough", Note, "GETNOTECLIENT", "0001;la sienne", true,
         TVerdict::NoteOverwritten},
        {"a colleague's note, read too soon to tell", Note, "GETNOTECLIENT", "0001;la sienne", false,
         TVerdict::Unconfirmed},
        {"the note it replaced, still", Note, "GETNOTECLIENT", "0001;ancienne", true, TVerdict::Unconfirmed},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Why);
        ReadProof::TPass Pass;
        EXPECT_TRUE(ReadProof::Awaits(C.Entry, C.Id, C.Entry.Key));
        EXPECT_EQ(ReadProof::Prove(C.Entry, ReadProof::ReadOf(C.Id, C.Payload), C.Decisive, Pass).Verdict, C.Verdict);
    }
}

TEST(ReadProof, AKeyedChangeWaitsForItsKeyNotForReads)
{
    TOutbox::TEntry Keyed = Payment("FA10003;10/12/2026;12,50;", {});
    Keyed.ChangeKey = std::string(32, 'a');
    EXPECT_FALSE(ReadProof::Awaits(Keyed, "GRILLEPAIEMENTS", "FA10003"));
    // A keyed note kept from an earlier run is checked by a read before it goes again.
    TOutbox::TEntry Note = Change("SETNOTECLIENT", "0001;la mienne", Protocol::TConfirm::NoteReadBack, "0001");
    Note.ChangeKey = std::string(32, 'b');
    Note.SentAt.reset();
    Note.SentEarlier = true;
    Note.Replaced = "ancienne";
    ASSERT_TRUE(ReadProof::Awaits(Note, "GETNOTECLIENT", "0001"));
    ReadProof::TPass Pass;
    EXPECT_EQ(ReadProof::Prove(Note, ReadProof::ReadOf("GETNOTECLIENT", "0001;ancienne"), true, Pass).Verdict,
              TVerdict::NoteClear);
    EXPECT_EQ(ReadProof::Prove(Note, ReadProof::ReadOf("GETNOTECLIENT", "0001;la sienne"), true, Pass).Verdict,
              TVerdict::NoteOverwritten);
    // Another read, or the same read of another key, decides nothing about it.
    EXPECT_FALSE(ReadProof::Awaits(Note, "GETNOTECLIENT", "0002"));
    EXPECT_FALSE(ReadProof::Awaits(Note, "GRILLEFACTURES", "0001"));
}

} // namespace

} // namespace test_read_proof
