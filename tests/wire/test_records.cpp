// The records of the tables, the payment payload, the status words, the statement key and
// the keyed outcome: one text each for the client, the server and the test peer.
#include <gtest/gtest.h>

#include "wire/lFraming_Unit.h"
#include "wire/lProtocol_Unit.h"
#include "wire/lRecords_Unit.h"

namespace test_records {

namespace {

// A table is one flat run of ';' fields with no mark between rows, so only counting by five finds
// where a row ends.
TEST(WireRecords, TablesReadAsWholeRowsAndWriteBackByteForByte)
{
    const std::string Invoices = "0001;FA10001;05/01/2024;1000,00;due;0001;FA10002;20/02/2024;500,00;partiel";
    const std::vector<Wire::TInvoiceRow> Rows = Wire::InvoiceRows(Invoices);
    ASSERT_EQ(Rows.size(), 2u);
    EXPECT_EQ(Rows[1], (Wire::TInvoiceRow{"0001", "FA10002", "20/02/2024", "500,00", "partiel"}));
    std::string Back;
    // AppendRecord supplies the ';' between records: nothing goes before the first one or after
    // the last, or Back would differ from Invoices.
    for (const Wire::TInvoiceRow& Row : Rows)
        Wire::AppendRecord(Back, Wire::RowText(Row));
    EXPECT_EQ(Back, Invoices);

    // The closing ';' matters: it makes the empty tenth field, the second payment's note. A split
    // that dropped it would leave nine fields and lose that row.
    const std::string Payments = "FA10003;1;16/03/2024;200,00;cheque, remis;FA10003;2;20/03/2024;100,00;";
    const std::vector<Wire::TPaymentRow> Paid = Wire::PaymentRows(Payments);
    ASSERT_EQ(Paid.size(), 2u);
    EXPECT_EQ(Paid[0], (Wire::TPaymentRow{"FA10003", "1", "16/03/2024", "200,00", "cheque, remis"}));
    EXPECT_EQ(Paid[1].Note, "");
    EXPECT_EQ(Wire::RowText(Paid[0]) + ";" + Wire::RowText(Paid[1]), Payments);

    // An empty table has no rows; fields short of a whole row are not one.
    EXPECT_TRUE(Wire::InvoiceRows("").empty());
    EXPECT_TRUE(Wire::PaymentRows("FA10003;1;16/03/2024;200,00").empty());
    // Seven fields: the first five make a row and the two left over are dropped without spoiling
    // it.
    EXPECT_EQ(Wire::PaymentRows("FA10003;1;16/03/2024;200,00;a;FA10003;2").size(), 1u);
}

// Unlike a table row, a payload holds a single payment with the note last, so the note is all that
// follows the third ';' and may hold more of them.
TEST(WireRecords, PaymentPayloadKeepsTheNoteWhole)
{
    const Wire::TPaymentRequest Payment{"FA10003", "10/12/2026", "12,50", "virement; ref 42"};
    const std::string Payload = Wire::PaymentPayload(Payment);
    EXPECT_EQ(Payload, "FA10003;10/12/2026;12,50;virement; ref 42");
    EXPECT_EQ(Wire::PaymentOf(Payload), Payment);
    EXPECT_EQ(Wire::PaymentOf("FA10003;10/12/2026;12,50;"),
              (Wire::TPaymentRequest{"FA10003", "10/12/2026", "12,50", ""}));
    // Three fields are not a payment: what is missing reads empty.
    const Wire::TPaymentRequest Short = Wire::PaymentOf("FA10003;10/12/2026;12,50");
    // A missing note and an empty one both read as "", so Complete is what reports the absent
    // third ';'.
    EXPECT_FALSE(Short.Complete);
    EXPECT_EQ(Short.Amount, "12,50");
    EXPECT_EQ(Short.Note, "");
}

TEST(WireRecords, APaymentRowListsThePaymentAsTheServerStoredIt)
{
    const Wire::TPaymentRequest Payment = Wire::PaymentOf("FA10003;10/12/2026;12.5;a;b");
    // The first row matches: 12.5 and 12,50 are both 1250 cents, and the note a;b is listed as
    // a,b. Each later row changes one field of it: amount, date, invoice, then note. The row's
    // number 4 has no counterpart in the request.
    const struct {
        Wire::TPaymentRow Row;
        bool Lists;
    } Cases[] = {
        {{"FA10003", "4", "10/12/2026", "12,50", "a,b"}, true}, // cents, and ';' shown as ','
        {{"FA10003", "4", "10/12/2026", "12,51", "a,b"}, false},
        {{"FA10003", "4", "11/12/2026", "12,50", "a,b"}, false},
        {{"FA10004", "4", "10/12/2026", "12,50", "a,b"}, false},
        {{"FA10003", "4", "10/12/2026", "12,50", "a;b"}, false},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(Wire::Lists(C.Row, Payment), C.Lists) << Wire::RowText(C.Row);
    // A text that is no amount matches only itself.
    EXPECT_TRUE(Wire::SameAmount("abc", "abc"));
    EXPECT_FALSE(Wire::SameAmount("abc", "12,50"));
    // Every ';' is replaced, the last one too, so a note cannot add a field and shift the rows
    // after it.
    EXPECT_EQ(Wire::TableField("x;y;"), "x,y,");
}

TEST(WireRecords, StatusWordsRoundTrip)
{
    // An unknown word gives an empty optional, which equals no status, so a word missing from
    // either direction fails here. The list is written by hand: a new status has to be added to
    // it.
    for (const Wire::TInvoiceStatus Status : {Wire::TInvoiceStatus::Due, Wire::TInvoiceStatus::Partial,
                                              Wire::TInvoiceStatus::Paid, Wire::TInvoiceStatus::Overpaid})
        EXPECT_EQ(Wire::StatusOfWord(Wire::StatusWord(Status)), Status);
    EXPECT_EQ(Wire::StatusWord(Wire::TInvoiceStatus::Partial), "partiel");
    EXPECT_FALSE(Wire::StatusOfWord("Non Suivie"));
    EXPECT_FALSE(Wire::StatusOfWord("Paye"));
}

TEST(WireRecords, StatementKeyAndTheCustomersItTakes)
{
    // Only the exact country CAMEROUN is divided by city, and its empty, unlisted or lower-case
    // cities fall under EXTERIEUR. Other countries are their own key, whatever the city.
    const struct {
        const char* Country;
        const char* City;
        const char* Key;
    } Cases[] = {
        {"CAMEROUN", "DOUALA", "CAMEROUN-DOUALA"},    {"CAMEROUN", "YAOUNDE", "CAMEROUN-YAOUNDE"},
        {"CAMEROUN", "GAROUA", "CAMEROUN-EXTERIEUR"}, {"CAMEROUN", "", "CAMEROUN-EXTERIEUR"},
        {"CAMEROUN", "douala", "CAMEROUN-EXTERIEUR"}, {"GABON", "LIBREVILLE", "GABON"},
        {"cameroun", "DOUALA", "cameroun"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(std::string(C.Country) + " " + C.City);
        EXPECT_EQ(Wire::StatementKey(C.Country, C.City), C.Key);
        // Whatever the client asks for a customer takes that customer on the server.
        EXPECT_TRUE(Wire::MatchesStatementKey(Wire::StatementKey(C.Country, C.City), C.Country, C.City));
    }
    // A country that looks like a town's key is only its own.
    EXPECT_FALSE(Wire::MatchesStatementKey("CAMEROUN-DOUALA", "CAMEROUN-DOUALA", ""));
    // CAMEROUN-NORD is not a key that StatementKey builds from a city, so it is matched as a plain
    // country name.
    EXPECT_TRUE(Wire::MatchesStatementKey("CAMEROUN-NORD", "CAMEROUN-NORD", ""));
}

TEST(WireRecords, KeyedOutcomesAndFragments)
{
    // A success without text drops the ';', a refusal keeps it even when empty. Only the first ';'
    // separates, so the reason a;b comes back whole.
    const struct {
        Protocol::TOutcome Outcome;
        const char* Text;
    } Cases[] = {
        {{true, ""}, "OK"},
        {{true, "7"}, "OK;7"},
        {{false, "facture non suivie"}, "REFUSE;facture non suivie"},
        {{false, "a;b"}, "REFUSE;a;b"},
        {{false, ""}, "REFUSE;"},
    };
    for (const auto& C : Cases) {
        EXPECT_EQ(Protocol::OutcomeText(C.Outcome), C.Text);
        EXPECT_EQ(Protocol::OutcomeOf(C.Text), C.Outcome) << C.Text;
    }
    EXPECT_FALSE(Protocol::OutcomeOf("OUI"));
    EXPECT_FALSE(Protocol::OutcomeOf(""));

    EXPECT_TRUE(IsFragment("partiel;1;2;RELEVECLIENT;x"));
    EXPECT_TRUE(IsFragment(FragmentHeader("RELEVECLIENT", 2, 2)));
    // The whole first field must be the word: a bare prefix test would accept this one. Position
    // counts too, since "partiel" is also an invoice status inside tables.
    EXPECT_FALSE(IsFragment("partielle;1"));
    EXPECT_FALSE(IsFragment("GRILLEFACTURES;partiel"));
}

} // namespace

} // namespace test_records
