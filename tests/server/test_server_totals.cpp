// Totals that would overflow 64 bits: the change that would take the ledger past its bound
// is refused (logged, no reply), and a read the database cannot answer gets no reply rather
// than a table cut short.
#include <gtest/gtest.h>

#include "ServerFixture.h"
#include "server/LServerFormat_Unit.h"

namespace test_server_totals {

using ServerFixture::TServerEngineTest;

namespace {

constexpr std::int64_t LargestAmount = 999'999'999'999'999; // 9 999 999 999 999,99
constexpr std::int64_t FixturePaid = 2000050 + 1000000 + 2000000 + 1200000;
constexpr std::int64_t FixtureInvoiced = 10000000 + 5000000 + 3000000 + 1000000 + 700000 + 800000;

// Count payments of Cents each on FA10001 with indexes from 1, beside the fixture's.
TDataSet LargePayments(int Count, std::int64_t Cents)
{
    TDataSet Data;
    for (int I = 1; I <= Count; ++I)
        Data.Payments.push_back(ServerFixture::Payment("FA10001", I, QDate(2024, 6, 1), Cents, ""));
    return Data;
}

std::size_t CustomerRows(const std::string& Table) { return ServerFormat::SplitFields(Table).size() / 5; }

bool Logged(const std::vector<std::string>& Log, const std::string& Text)
{
    for (const std::string& Line : Log)
        if (Line.find(Text) != std::string::npos)
            return true;
    return false;
}

} // namespace

TEST_P(TServerEngineTest, APaymentThatWouldPassTheLedgerBoundIsRefusedAndReadsStayWhole)
{
    const struct {
        const char* Name;
        int Imported; // payments already on FA10001
        std::int64_t ImportedCents;
    } Cases[] = {
        // Room for some more of the largest payments, then refusals.
        {"near the bound", 3, 1'300'000'000'000'000'000},
        // Already past the bound: a few hundred more of the largest would overflow 64 bits.
        {"past the bound", 9, 1'000'000'000'000'000'000},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        fLog.clear();
        ASSERT_TRUE(Reopen());
        ASSERT_TRUE(fRepository.Import(LargePayments(Case.Imported, Case.ImportedCents)));
        const std::int64_t Imported = Case.Imported * Case.ImportedCents + FixturePaid;
        const std::int64_t Room = TServerRepository::MaxLedgerCents - Imported - FixtureInvoiced;
        const int Expected = Room > 0 ? int(Room / LargestAmount) : 0;

        int Accepted = 0;
        int Refused = 0;
        for (int I = 0; I < 400; ++I) {
            const TDispatchResult Result = Compta("ADDPAIEMENT", "FA10001;14/06/2024;9999999999999,99;gros");
            if (Result.Replies()) {
                ASSERT_EQ(Result.Payload, "OK");
                ASSERT_EQ(Refused, 0) << "accepted after a refusal";
                ++Accepted;
            } else {
                ++Refused;
            }
        }
        EXPECT_EQ(Accepted, Expected);
        EXPECT_EQ(Refused, 400 - Expected);
        EXPECT_TRUE(Logged(fLog, "bound")) << "the refusal is logged";

        // Every read still answers whole, and the balance is the sum of what was accepted.
        EXPECT_EQ(CustomerRows(Compta("GRILLECLIENTS", "").Payload), 3u);
        EXPECT_EQ(Compta("INFOCOMPTAFACTURE", "FA10001").Payload,
                  "1001;FA10001;PHARMACIE DU CENTRE;20/05/2024;100000,00;surpaye");
        const TLookup<TCustomerBalance> Balance = fRepository.CustomerBalance("1001");
        ASSERT_TRUE(Balance.Row);
        EXPECT_EQ(Balance.Row->PaidCents, Imported - 1000000 - 2000000 - 1200000 + Accepted * LargestAmount);
    }
}

TEST_P(TServerEngineTest, AReadTheDatabaseCannotAnswerGetsNoReply)
{
    // Imported past any bound: each of two invoices of 1002 holds 5e18 cents of payments,
    // which fits, but the customer's sums no longer fit in 64 bits.
    TDataSet Data;
    Data.Invoices = {{"FA10007", QDate(2024, 4, 2), "1002", 3000000, 30}};
    Data.Followed = {"FA10007"};
    for (int I = 3; I <= 7; ++I)
        Data.Payments.push_back(ServerFixture::Payment("FA10003", I, QDate(2024, 6, 1), 1'000'000'000'000'000'000, ""));
    for (int I = 1; I <= 5; ++I)
        Data.Payments.push_back(ServerFixture::Payment("FA10007", I, QDate(2024, 6, 1), 1'000'000'000'000'000'000, ""));
    ASSERT_TRUE(fRepository.Import(Data));
    for (const auto& [Id, Payload] :
         {std::pair{"GRILLECLIENTS", ""}, {"UPDATEGRILLECLIENTS", "1002"}, {"RELEVEPAYSVILLE", "CAMEROUN"}}) {
        const TDispatchResult Result = Compta(Id, Payload);
        EXPECT_FALSE(Result.Replies()) << Id << " replied " << Result.Payload;
        EXPECT_NE(Result.Problem.find("database failure"), std::string::npos) << Id << ": " << Result.Problem;
        EXPECT_EQ(Result.Outcome, TDispatchOutcome::Failed) << Id;
    }
    // An invoice's own total still fits: what shows invoices one by one answers whole.
    EXPECT_EQ(CustomerRows(Compta("GRILLEFACTURES", "1002").Payload), 2u);
    EXPECT_EQ(Compta("INFOCOMPTAFACTURE", "FA10003").Payload,
              "1002;FA10003;PHARMACIE DE L'AMITIÉ;01/04/2024;30000,00;surpaye");
    // A customer whose sums still fit is answered as before.
    EXPECT_EQ(Compta("UPDATEGRILLECLIENTS", "2001").Payload, "2001;PHARMACIE DE LA GARE;-2000,00;LIBREVILLE;GABON");
}

TEST_P(TServerEngineTest, AnImportThatWouldTakeOneInvoicePastSixtyFourBitsIsRefusedWhole)
{
    const std::string Before = fRepository.Dump();
    const std::string Invoices = Compta("GRILLEFACTURES", "1002").Payload;
    TDataSet Data;
    for (int I = 3; I <= 12; ++I)
        Data.Payments.push_back(ServerFixture::Payment("FA10003", I, QDate(2024, 6, 1), 1'000'000'000'000'000'000, ""));
    EXPECT_FALSE(fRepository.Import(Data));
    EXPECT_EQ(fRepository.Dump(), Before);
    EXPECT_EQ(Compta("GRILLEFACTURES", "1002").Payload, Invoices);
}

} // namespace test_server_totals
