// One amount over several invoices, and the user's changes to it.
#include <gtest/gtest.h>

#include "bank/LAllocation_Unit.h"

namespace test_allocation {

using namespace Bank;

namespace {

std::vector<TOpenInvoice> Invoices()
{
    // Given newest first on purpose; the third is settled.
    return {
        {"FA12003", "1", {3, 3, 2026}, 30000},
        {"FA12002", "1", {2, 2, 2026}, 20000},
        {"FA12005", "1", {1, 1, 2026}, 0},
        {"FA12001", "1", {1, 1, 2026}, 10000},
    };
}

std::vector<std::int64_t> Cents(const TAllocation& Allocation)
{
    std::vector<std::int64_t> Out;
    for (const TAllocationLine& Line : Allocation.fLines)
        Out.push_back(Line.fCents);
    return Out;
}

} // namespace

TEST(Allocation, OldestFirstEachUpToWhatRemainsDue)
{
    struct TCase {
        std::int64_t Received;
        std::vector<std::int64_t> Lines; // FA12001, FA12005, FA12002, FA12003
        std::int64_t Rest;
    };
    const TCase Cases[] = {
        {0, {0, 0, 0, 0}, 0},
        {5000, {5000, 0, 0, 0}, 0},
        {10000, {10000, 0, 0, 0}, 0},
        {25000, {10000, 0, 15000, 0}, 0},
        {60000, {10000, 0, 20000, 30000}, 0},
        {75000, {10000, 0, 20000, 30000}, 15000},
    };
    for (const TCase& Case : Cases) {
        const TAllocation Allocation = AllocateOldestFirst(Case.Received, Invoices());
        ASSERT_EQ(Allocation.fLines.size(), 4u);
        EXPECT_EQ(Allocation.fLines[0].fInvoice, "FA12001");
        EXPECT_EQ(Allocation.fLines[1].fInvoice, "FA12005");
        EXPECT_EQ(Allocation.fLines[3].fInvoice, "FA12003");
        EXPECT_EQ(Cents(Allocation), Case.Lines) << Case.Received;
        EXPECT_EQ(Allocation.RestCents(), Case.Rest) << Case.Received;
    }
}

TEST(Allocation, OverpaidInvoicesTakeNothing)
{
    std::vector<TOpenInvoice> Open = Invoices();
    Open[3].fRemainingCents = -500; // paid 5,00 too much
    const TAllocation Allocation = AllocateOldestFirst(1000, Open);
    EXPECT_EQ(Cents(Allocation), (std::vector<std::int64_t>{0, 0, 1000, 0}));
    EXPECT_EQ(Allocation.fLines[0].fDueCents, 0);
}

TEST(Allocation, AUsersEditKeepsTheTotalWithinTheAmountReceived)
{
    struct TCase {
        std::int64_t Received;
        size_t Index;
        std::int64_t Cents;
        bool Accepted;
        std::vector<std::int64_t> Lines;
        std::int64_t Rest;
    };
    const TCase Cases[] = {
        // Lowering a line leaves a rest for the user to place.
        {25000, 0, 4000, true, {4000, 0, 15000, 0}, 6000},
        // Raising one takes the excess back from the others, newest first.
        {25000, 3, 20000, true, {5000, 0, 0, 20000}, 0},
        {25000, 3, 12000, true, {10000, 0, 3000, 12000}, 0},
        {60000, 0, 0, true, {0, 0, 20000, 30000}, 10000},
        // Refused: negative, above what remains due, above the amount received, no such line.
        {25000, 2, -1, false, {10000, 0, 15000, 0}, 0},
        {25000, 2, 20001, false, {10000, 0, 15000, 0}, 0},
        {5000, 3, 6000, false, {5000, 0, 0, 0}, 0},
        {25000, 1, 1, false, {10000, 0, 15000, 0}, 0},
        {25000, 9, 0, false, {10000, 0, 15000, 0}, 0},
    };
    for (const TCase& Case : Cases) {
        TAllocation Allocation = AllocateOldestFirst(Case.Received, Invoices());
        EXPECT_EQ(SetLineCents(Allocation, Case.Index, Case.Cents), Case.Accepted) << Case.Index << " " << Case.Cents;
        EXPECT_EQ(Cents(Allocation), Case.Lines) << Case.Index << " " << Case.Cents;
        EXPECT_EQ(Allocation.RestCents(), Case.Rest) << Case.Index << " " << Case.Cents;
        EXPECT_LE(Allocation.AllocatedCents(), Case.Received);
    }
}

} // namespace test_allocation
