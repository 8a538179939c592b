#pragma once
// One amount received spread over a customer's invoices: oldest first, each up to what
// remains due on it, the rest reported. The user may change any line; the total allocated
// never exceeds the amount received.
#include <cstdint>
#include <string>
#include <vector>

#include "wire/lValues_Unit.h"

namespace Bank {

// An open invoice as the lookups give it.
struct TOpenInvoice {
    std::string fNumber;
    std::string fCustomerCode;
    Wire::TDate fDate;
    std::int64_t fRemainingCents = 0; // what remains due; zero or less is settled
};

struct TAllocationLine {
    std::string fInvoice;
    std::int64_t fDueCents = 0; // what remained due before this payment
    std::int64_t fCents = 0;    // what this payment puts on it
};

struct TAllocation {
    std::int64_t fReceivedCents = 0;
    std::vector<TAllocationLine> fLines;
    std::int64_t AllocatedCents() const;
    std::int64_t RestCents() const { return fReceivedCents - AllocatedCents(); }
};

// Oldest first (by date, then by number); settled invoices get a line of zero so that the
// user can still choose them.
TAllocation AllocateOldestFirst(std::int64_t ReceivedCents, std::vector<TOpenInvoice> Invoices);

// In the order given (the order the invoices appear in a transfer's reference).
TAllocation AllocateInOrder(std::int64_t ReceivedCents, const std::vector<TOpenInvoice>& Invoices);

// The user sets line Index to Cents. A negative amount, or one above what remains due on
// the invoice, is refused (false, nothing changed). When the lines would then exceed the
// amount received, the excess is taken back from the other lines, newest first; what is
// left over shows as the rest.
bool SetLineCents(TAllocation& Allocation, size_t Index, std::int64_t Cents);

} // namespace Bank
