#pragma once
// The statements the accounting side sends as RTF documents: a customer's account, the
// balances of a country or of one of the three Cameroon keys, and the invoices that fell due
// in the last seven days. Pure functions of the records they are given and of the day.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <QDate>

#include "server/LServerRepository_Unit.h"

namespace Statements {

// What remains due, by days past the due date: not yet due, 1-30, 31-60, 61-90, over 90.
// Only invoices with something left to pay count.
struct TAging {
    std::array<std::int64_t, 5> Buckets{};
    std::int64_t Total() const;
};
TAging AgingOf(const std::vector<TInvoiceStanding>& Invoices, const QDate& Today);

// Payments[i] are the payments of Invoices[i].
std::string CustomerStatement(const TCustomer& Customer, const std::vector<TInvoiceStanding>& Invoices,
                              const std::vector<std::vector<TPayment>>& Payments, const QDate& Today);
std::string UnknownCustomerStatement(const std::string& Code, const QDate& Today);
// Balances are those of the customers that match Key.
std::string AreaStatement(const std::string& Key, const std::vector<TCustomerBalance>& Balances, const QDate& Today);
// The first day of the seven that end today.
QDate DueWindowStart(const QDate& Today);
// Invoices are the followed ones due in [DueWindowStart, Today]; those fully paid are left out.
std::string DueInvoicesStatement(const std::vector<TInvoiceStanding>& Invoices, const QDate& Today);

} // namespace Statements
