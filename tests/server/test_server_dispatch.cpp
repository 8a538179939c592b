// Every command's reply as the client parses it, changes followed by what the tables then
// show, and requests that must be ignored without changing anything.
#include <gtest/gtest.h>

#include "ServerFixture.h"

namespace test_server_dispatch {

using ServerFixture::TServerEngineTest;

// Runs read-only commands through the dispatcher and compares the complete reply text, so field
// order, decimal comma, separators and the absence of a final ';' are all pinned. The expected
// figures agree with each other: customer 1001 owes 100000,00 on FA10001 plus 29999,50 left on
// FA10002, hence 129999,50. FA10005 is not followed, so its 7000,00 is not in that balance.
TEST_P(TServerEngineTest, RepliesHaveTheLayoutsTheClientReads)
{
    // Customer 3001, who has no followed invoice, and the unknown 9999 both get a "del" row.
    // FA10004 is overpaid: the surplus makes the balance of 2001 negative (-2000,00), while
    // PAVEPAIEMENTS shows 0,00 left to pay rather than a negative amount.
    const struct {
        TServerSide Side;
        const char* Id;
        const char* Payload;
        // The payload alone, without the command name. An empty string here still means that a
        // reply is sent, with nothing in it.
        const char* Reply;
    } Cases[] = {
        {TServerSide::Compta, "GRILLECLIENTS", "",
         "1001;PHARMACIE DU CENTRE;129999,50;DOUALA;CAMEROUN;"
         "1002;PHARMACIE DE L'AMITIÉ;0,00;GAROUA;CAMEROUN;"
         "2001;PHARMACIE DE LA GARE;-2000,00;LIBREVILLE;GABON"},
        {TServerSide::Compta, "UPDATEGRILLECLIENTS", "1001", "1001;PHARMACIE DU CENTRE;129999,50;DOUALA;CAMEROUN"},
        {TServerSide::Compta, "UPDATEGRILLECLIENTS", "3001", "3001;del"},
        {TServerSide::Compta, "UPDATEGRILLECLIENTS", "9999", "9999;del"},
        {TServerSide::Compta, "GRILLEFACTURES", "1001",
         "1001;FA10001;20/05/2024;100000,00;due;1001;FA10002;01/02/2024;50000,00;partiel"},
        {TServerSide::Compta, "GRILLEFACTURES", "3001", ""},
        {TServerSide::Compta, "UPDATEGRILLEFACTURES", "FA10003", "1002;FA10003;01/04/2024;30000,00;paye"},
        {TServerSide::Compta, "UPDATEGRILLEFACTURES", "FA10004", "2001;FA10004;12/05/2024;10000,00;surpaye"},
        {TServerSide::Compta, "UPDATEGRILLEFACTURES", "FA10005", "1001;FA10005;del"},
        {TServerSide::Compta, "UPDATEGRILLEFACTURES", "FA99999", ";FA99999;del"},
        {TServerSide::Compta, "GRILLEPAIEMENTS", "FA10003",
         "FA10003;1;10/04/2024;10000,00;Espèces;FA10003;2;20/04/2024;20000,00;"},
        {TServerSide::Compta, "GRILLEPAIEMENTS", "FA10001", ""},
        {TServerSide::Compta, "PAVEPAIEMENTS", "FA10002", "FA10002;29999,50"},
        {TServerSide::Compta, "PAVEPAIEMENTS", "FA10004", "FA10004;0,00"},
        {TServerSide::Compta, "PAVEPAIEMENTS", "FA99999", "FA99999;0,00"},
        {TServerSide::Compta, "INFOCOMPTAFACTURE", "FA10002",
         "1001;FA10002;PHARMACIE DU CENTRE;01/02/2024;50000,00;partiel"},
        {TServerSide::Compta, "INFOCOMPTAFACTURE", "FA10005", ";FA10005;;;;Non Suivie"},
        {TServerSide::Compta, "GETNOTECLIENT", "1001", "1001;Bon payeur"},
        {TServerSide::Compta, "GETNOTECLIENT", "9999", "9999;"},
        {TServerSide::Gestion, "INFOCOMPTABLEFACTURE", "FA10005",
         "FA10005;01/05/2024;1001;PHARMACIE DU CENTRE;7000,00"},
        {TServerSide::Gestion, "INFOCOMPTABLEFACTURE", "FA99999", "FA99999;;;;"},
    };
    for (const auto& Case : Cases) {
        const TDispatchResult Result = fDispatcher.Handle(Case.Side, Case.Id, Case.Payload);
        // Checked apart from the payload because an empty table and an ignored request could both
        // leave the payload empty; only Replies() tells them apart.
        EXPECT_TRUE(Result.Replies()) << Case.Id << " " << Case.Payload << ": " << Result.Problem;
        EXPECT_EQ(Result.Payload, Case.Reply) << Case.Id << " " << Case.Payload;
        // A read must not report a change. The cases also share one repository, so a change made
        // by one would alter what later ones read.
        EXPECT_FALSE(Result.Changed);
    }
}

// Follows one invoice through due, paye, surpaye and back to due, reading the tables after the
// steps. The order matters: payments are numbered as they are added, and the deletions below name
// those numbers.
TEST_P(TServerEngineTest, APaymentChangesStatusAndBalanceAndItsDeletionRestoresThem)
{
    // The note holds a ';': the payment table must still have five fields per row.
    const TDispatchResult Added = Compta("ADDPAIEMENT", "FA10001;14/06/2024;100000;Chèque; n°5");
    // Stops the test here on failure, since the figures that follow all depend on this payment.
    ASSERT_TRUE(Added.Replies()) << Added.Problem;
    EXPECT_EQ(Added.Payload, "OK");
    EXPECT_TRUE(Added.Changed);
    // The ';' of the note comes back as ',', because a raw one would add a sixth field and shift
    // the rows after it. The amount sent as 100000 is shown with two decimals.
    EXPECT_EQ(Compta("GRILLEPAIEMENTS", "FA10001").Payload, "FA10001;1;14/06/2024;100000,00;Chèque, n°5");
    EXPECT_EQ(Compta("UPDATEGRILLEFACTURES", "FA10001").Payload, "1001;FA10001;20/05/2024;100000,00;paye");
    // 129999,50 less the 100000,00 just paid leaves 29999,50, which is what remains on FA10002.
    EXPECT_EQ(Compta("UPDATEGRILLECLIENTS", "1001").Payload, "1001;PHARMACIE DU CENTRE;29999,50;DOUALA;CAMEROUN");
    EXPECT_EQ(Compta("PAVEPAIEMENTS", "FA10001").Payload, "FA10001;0,00");

    // Half a unit more brings the total paid to 100000,50 against 100000,00, enough to turn paye
    // into surpaye. The last field is an empty note, but its separator is still required.
    ASSERT_EQ(Compta("ADDPAIEMENT", "FA10001;15/06/2024;0.5;").Payload, "OK"); // a point works too
    EXPECT_EQ(Compta("UPDATEGRILLEFACTURES", "FA10001").Payload, "1001;FA10001;20/05/2024;100000,00;surpaye");

    ASSERT_EQ(Compta("SUPPRPAIEMENT", "FA10001;1").Payload, "OK");
    // Payment 2 keeps its number after payment 1 is gone. "OK" alone would not prove it, since
    // deleting a missing payment answers "OK" too; the empty table below does.
    ASSERT_EQ(Compta("SUPPRPAIEMENT", "FA10001;2").Payload, "OK");
    EXPECT_EQ(Compta("SUPPRPAIEMENT", "FA10001;2").Payload, "OK"); // already gone: nothing to do
    EXPECT_EQ(Compta("GRILLEPAIEMENTS", "FA10001").Payload, "");
    EXPECT_EQ(Compta("UPDATEGRILLEFACTURES", "FA10001").Payload, "1001;FA10001;20/05/2024;100000,00;due");
    EXPECT_EQ(Compta("UPDATEGRILLECLIENTS", "1001").Payload, "1001;PHARMACIE DU CENTRE;129999,50;DOUALA;CAMEROUN");
}

// Covers an invoice being followed and then dropped, and a customer note being set and then
// cleared. Customer 3001 starts without a followed invoice, so its row appears and disappears with
// FA10006.
TEST_P(TServerEngineTest, FollowingAndNotesChangeWhatTheTablesShow)
{
    ASSERT_EQ(Compta("ADDFACTURE", "FA10006;02/05/2024;3001;PHARMACIE BASTOS;8000,00").Payload, "OK");
    // Town and country were not in the request: the server takes them from its own customer data.
    EXPECT_EQ(Compta("UPDATEGRILLECLIENTS", "3001").Payload, "3001;PHARMACIE BASTOS;8000,00;YAOUNDE;CAMEROUN");
    EXPECT_EQ(Compta("GRILLEFACTURES", "3001").Payload, "3001;FA10006;02/05/2024;8000,00;due");
    EXPECT_EQ(Compta("INFOCOMPTAFACTURE", "FA10006").Payload, "3001;FA10006;PHARMACIE BASTOS;02/05/2024;8000,00;due");
    // Following an invoice twice is accepted, and 8000 matches the earlier 8000,00 because amounts
    // are compared by value, not as text.
    EXPECT_EQ(Compta("ADDFACTURE", "FA10006;02/05/2024;3001;PHARMACIE BASTOS;8000").Payload, "OK"); // again

    ASSERT_EQ(Compta("SUPPRFACTURE", "FA10006").Payload, "OK");
    EXPECT_EQ(Compta("UPDATEGRILLECLIENTS", "3001").Payload, "3001;del");
    // The deleted row still names customer 3001, whereas INFOCOMPTAFACTURE below leaves the
    // customer field empty for the same invoice.
    EXPECT_EQ(Compta("UPDATEGRILLEFACTURES", "FA10006").Payload, "3001;FA10006;del");
    EXPECT_EQ(Compta("INFOCOMPTAFACTURE", "FA10006").Payload, ";FA10006;;;;Non Suivie");

    // The note is everything after the code: it comes back as it was typed.
    ASSERT_EQ(Compta("SETNOTECLIENT", "1002;rappeler; lundi").Payload, "OK");
    // Unlike a payment's note, this one keeps its ';': it is the last field of the reply, so
    // nothing after it can be shifted.
    EXPECT_EQ(Compta("GETNOTECLIENT", "1002").Payload, "1002;rappeler; lundi");
    // An empty note is valid and clears the old one. The separator makes the difference: "1001"
    // without it is refused in the next test.
    ASSERT_EQ(Compta("SETNOTECLIENT", "1002;").Payload, "OK");
    EXPECT_EQ(Compta("GETNOTECLIENT", "1002").Payload, "1002;");
}

// Mixes bad syntax, impossible dates such as 31/04/2024, well-formed requests that contradict the
// stored data, and commands sent to the wrong side. Each must go unanswered, yet leave a reason
// for the server's own use.
TEST_P(TServerEngineTest, MalformedUnknownAndRefusedRequestsAreIgnoredWithoutChange)
{
    // Taken before the first case and compared once after the last, so a write by any of them
    // shows, even one that Changed failed to report.
    const std::string Before = fRepository.Dump();
    const struct {
        TServerSide Side;
        std::string Id;
        // Owned strings, because some payloads are built at run time to pass a limit: the long
        // note exceeds MaxPayload by the five characters of "1001;", the long key exceeds MaxKey
        // by one.
        std::string Payload;
    } Cases[] = {
        {TServerSide::Compta, "GRILLECLIENTS", "x"},
        {TServerSide::Compta, "UPDATEGRILLECLIENTS", "123"},
        {TServerSide::Compta, "GRILLEFACTURES", "12345"},
        {TServerSide::Compta, "UPDATEGRILLEFACTURES", "FA01234"},
        {TServerSide::Compta, "GRILLEPAIEMENTS", ""},
        {TServerSide::Compta, "PAVEPAIEMENTS", "FA1"},
        {TServerSide::Compta, "INFOCOMPTAFACTURE", "FA10001;x"},
        {TServerSide::Compta, "GETNOTECLIENT", "abcd"},
        {TServerSide::Compta, "SETNOTECLIENT", "1001"},
        {TServerSide::Compta, "SETNOTECLIENT", "9999;unknown customer"},
        {TServerSide::Compta, "SETNOTECLIENT", "1001;" + std::string(TRequestDispatcher::MaxPayload, 'n')},
        {TServerSide::Compta, "RELEVECLIENT", "1"},
        {TServerSide::Compta, "RELEVEPAYSVILLE", ""},
        {TServerSide::Compta, "RELEVEPAYSVILLE", std::string(TRequestDispatcher::MaxKey + 1, 'A')},
        {TServerSide::Compta, "RELEVEPAYSVILLE", "CAMEROUN\nDOUALA"},
        {TServerSide::Compta, "LISTEFACTURESECHUESUNESEMAINE", "x"},
        {TServerSide::Compta, "ADDFACTURE", "FA10005;01/05/2024;1001;PHARMACIE DU CENTRE"},
        {TServerSide::Compta, "ADDFACTURE", "FA10005;31/04/2024;1001;PHARMACIE DU CENTRE;7000"},
        {TServerSide::Compta, "ADDFACTURE", "FA10005;-;-;-;-"},
        {TServerSide::Compta, "ADDFACTURE", "FA99999;01/05/2024;1001;X;7000"},    // unknown invoice
        {TServerSide::Compta, "ADDFACTURE", "FA10005;01/05/2024;1002;X;7000"},    // another customer's
        {TServerSide::Compta, "ADDFACTURE", "FA10005;01/05/2024;1001;X;7000,01"}, // another amount
        {TServerSide::Compta, "ADDFACTURE", "FA10005;02/05/2024;1001;X;7000"},    // another date
        {TServerSide::Compta, "ADDPAIEMENT", "FA10001;14/06/2024;1 000;x"},
        {TServerSide::Compta, "ADDPAIEMENT", "FA10001;1/6/2024;10;x"},
        {TServerSide::Compta, "ADDPAIEMENT", "FA10001;14/06/2024;10"},
        {TServerSide::Compta, "ADDPAIEMENT", "FA10005;14/06/2024;10;not followed"},
        {TServerSide::Compta, "SUPPRPAIEMENT", "FA10002;0"},
        {TServerSide::Compta, "SUPPRPAIEMENT", "FA10002;01"},
        {TServerSide::Compta, "SUPPRPAIEMENT", "FA10002;1;x"},
        {TServerSide::Compta, "SUPPRFACTURE", "FA1000"},
        {TServerSide::Compta, "grilleclients", ""},
        {TServerSide::Compta, "", ""},
        {TServerSide::Compta, "INFOCOMPTABLEFACTURE", "FA10005"}, // belongs to the management side
        {TServerSide::Gestion, "GRILLECLIENTS", ""},
        {TServerSide::Gestion, "SUPPRFACTURE", "FA10001"},
    };
    for (const auto& Case : Cases) {
        const TDispatchResult Result = fDispatcher.Handle(Case.Side, Case.Id, Case.Payload);
        // Cut to 60 characters so that a failure on the oversized note does not flood the test
        // output.
        EXPECT_FALSE(Result.Replies()) << Case.Id << " " << Case.Payload.substr(0, 60);
        EXPECT_FALSE(Result.Changed);
        EXPECT_FALSE(Result.Problem.empty()) << Case.Id;
    }
    EXPECT_EQ(fRepository.Dump(), Before);
}

} // namespace test_server_dispatch
