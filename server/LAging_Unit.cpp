/*
 * Joins the aging records of all customers into one string, collecting invoices until the customer
 * code changes and then writing that group. Fields and records share the separator ';', so a
 * reader must count fields.
 */
#include "server/LAging_Unit.h"

#include "server/LServerFormat_Unit.h"
#include "server/LStatements_Unit.h"

namespace Aging {

std::string AgingTable(const std::vector<TInvoiceStanding>& Invoices, const QDate& Today)
{
    std::string Out;
    std::vector<TInvoiceStanding> Group;
    auto Flush = [&] {
        if (Group.empty())
            return;
        const Statements::TAging Buckets = Statements::AgingOf(Group, Today);
        if (Buckets.Total() > 0) {
            if (!Out.empty())
                Out += ';';
            Out += Group.front().Invoice.CustomerCode;
            for (const std::int64_t Cents : Buckets.Buckets) {
                Out += ';';
                Out += ServerFormat::FormatAmount(Cents);
            }
        }
        Group.clear();
    };
    for (const TInvoiceStanding& Invoice : Invoices) {
        // Compares neighbours only: a code that comes back after another starts a second record.
        if (!Group.empty() && Group.front().Invoice.CustomerCode != Invoice.Invoice.CustomerCode)
            Flush();
        Group.push_back(Invoice);
    }
    // No change of code follows the last group, so it is written here.
    Flush();
    return Out;
}

} // namespace Aging
