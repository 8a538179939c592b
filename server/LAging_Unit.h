#pragma once
// The reply to our aging read (ANTERIORITE, see wire/lProtocol_Unit.h): what each customer
// still owes on its followed invoices, by days past the due date, with the statements' own
// rule (Statements::AgingOf). A pure function of the invoices and the day.
#include <string>
#include <vector>

#include <QDate>

#include "server/LServerRecords_Unit.h"

namespace Aging {

// Invoices are grouped by customer code as given (OutstandingInvoices gives them in that
// order); a customer owing nothing gets no record. Six fields per record.
std::string AgingTable(const std::vector<TInvoiceStanding>& Invoices, const QDate& Today);

} // namespace Aging
