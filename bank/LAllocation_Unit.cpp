/*
 * Spreads a received amount over invoices in one greedy pass, and rebalances the lines when one of
 * them is edited. The oldest-first form only sorts, then hands over to the in-order form, so line
 * order is also payment order.
 */
#include "bank/LAllocation_Unit.h"

#include <algorithm>
#include <tuple>

namespace Bank {

std::int64_t TAllocation::AllocatedCents() const
{
    std::int64_t Sum = 0;
    for (const TAllocationLine& Line : fLines)
        Sum += Line.fCents;
    return Sum;
}

TAllocation AllocateInOrder(std::int64_t ReceivedCents, const std::vector<TOpenInvoice>& Invoices)
{
    TAllocation Allocation;
    Allocation.fReceivedCents = ReceivedCents;
    // A negative receipt pays nothing, yet each invoice still gets its line.
    std::int64_t Left = std::max<std::int64_t>(0, ReceivedCents);
    for (const TOpenInvoice& Invoice : Invoices) {
        const std::int64_t Due = std::max<std::int64_t>(0, Invoice.fRemainingCents);
        const std::int64_t Put = std::min(Left, Due);
        Left -= Put;
        Allocation.fLines.push_back({Invoice.fNumber, Due, Put});
    }
    return Allocation;
}

TAllocation AllocateOldestFirst(std::int64_t ReceivedCents, std::vector<TOpenInvoice> Invoices)
{
    const auto Order = [](const TOpenInvoice& I) {
        // Number length is compared before the text, so on one date "99" comes before "100".
        return std::make_tuple(I.fDate.Year, I.fDate.Month, I.fDate.Day, I.fNumber.size(), I.fNumber);
    };
    std::stable_sort(Invoices.begin(), Invoices.end(),
                     [&](const TOpenInvoice& A, const TOpenInvoice& B) { return Order(A) < Order(B); });
    return AllocateInOrder(ReceivedCents, Invoices);
}

bool SetLineCents(TAllocation& Allocation, size_t Index, std::int64_t Cents)
{
    // Refusing more than the receipt ensures the other lines can absorb the whole excess.
    if (Index >= Allocation.fLines.size() || Cents < 0 || Cents > Allocation.fLines[Index].fDueCents ||
        Cents > Allocation.fReceivedCents)
        return false;
    Allocation.fLines[Index].fCents = Cents;
    std::int64_t Excess = Allocation.AllocatedCents() - Allocation.fReceivedCents;
    for (size_t K = Allocation.fLines.size(); K-- > 0 && Excess > 0;) {
        if (K == Index)
            continue;
        const std::int64_t Back = std::min(Excess, Allocation.fLines[K].fCents);
        Allocation.fLines[K].fCents -= Back;
        Excess -= Back;
    }
    return true;
}

} // namespace Bank
