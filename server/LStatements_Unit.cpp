/*
 * Turns invoice standings, payments and balances into finished RTF strings. Each statement creates
 * its own writer, puts the title first, and either ends early with a sentence when there is
 * nothing to list or collects rows in a TStatementTable while adding up its totals. The table
 * reaches the document only at WriteTo, because its column widths depend on every row, so text
 * meant to follow it must be written after that call. Amounts stay in whole cents until they are
 * formatted, and no state is kept between calls.
 */
#include "server/LStatements_Unit.h"

#include "server/LStatementRtf_Unit.h"
#include "server/LStatementTable_Unit.h"

namespace Statements {

namespace {

using ServerFormat::FormatAmountGrouped;
using ServerFormat::FormatDate;
using TCell = TStatementRtf::TCell;
using TAlign = TStatementRtf::TAlign;

TCell Header(const std::string& Text, TAlign Align = TAlign::Left)
{
    return TCell{Text, true, Align, TStatementRtf::clHeader};
}

TCell Text(const std::string& Text) { return TCell{Text, false, TAlign::Left, TStatementRtf::clAuto}; }

// Right alignment lines the figures up by their last digit. Bold matters beyond looks: the table
// measures bold text with wider advances, so the flag has to be set before the cell is added.
TCell Amount(std::int64_t Cents, bool Bold = false, int Background = TStatementRtf::clAuto)
{
    return TCell{FormatAmountGrouped(Cents), Bold, TAlign::Right, Background};
}

TCell TotalLabel(const std::string& Text) { return TCell{Text, true, TAlign::Left, TStatementRtf::clTotal}; }
TCell TotalBlank() { return TCell{std::string(), false, TAlign::Left, TStatementRtf::clTotal}; }

void Title(TStatementRtf& Writer, const std::string& Caption, const QDate& Today)
{
    Writer.Paragraph(Caption, true, 32, TStatementRtf::clTitle);
    Writer.Paragraph("Édité le " + FormatDate(Today), false, 18);
    Writer.EmptyParagraph();
}

} // namespace

std::int64_t TAging::Total() const
{
    std::int64_t Sum = 0;
    for (std::int64_t Bucket : Buckets)
        Sum += Bucket;
    return Sum;
}

// Sorts what is left to pay into buckets by lateness. Remainders at or below zero are skipped
// rather than netted, so -2000 and 5000 cents give a total of 5000, not 3000; the total can
// therefore differ from a balance computed as debit minus credit.
TAging AgingOf(const std::vector<TInvoiceStanding>& Invoices, const QDate& Today)
{
    TAging Aging;
    for (const TInvoiceStanding& Invoice : Invoices) {
        const std::int64_t Remaining = Invoice.RemainingCents();
        if (Remaining <= 0)
            continue;
        // Positive once the due date is past. Due on 1 March, an invoice is 0 days late that day
        // (bucket 0), 30 days late on 31 March (bucket 1) and 31 days late on 1 April (bucket 2).
        // With an invalid date daysTo gives 0, which counts as not yet due.
        const qint64 Late = Invoice.Invoice.DueDate().daysTo(Today);
        const std::size_t Bucket = Late <= 0 ? 0 : Late <= 30 ? 1 : Late <= 60 ? 2 : Late <= 90 ? 3 : 4;
        Aging.Buckets[Bucket] += Remaining;
    }
    return Aging;
}

// Lists each invoice as a debit followed directly by its own payments as credits, so rows follow
// the order of Invoices and are not merged by date. The balance comes from these two sums, while
// the aging table below it comes from RemainingCents().
std::string CustomerStatement(const TCustomer& Customer, const std::vector<TInvoiceStanding>& Invoices,
                              const std::vector<std::vector<TPayment>>& Payments, const QDate& Today)
{
    TStatementRtf Writer;
    Title(Writer, "Relevé de compte client", Today);
    Writer.Paragraph("Client : " + Customer.Code + " – " + Customer.Name, true, 22);
    Writer.Paragraph("Ville : " + Customer.City + "    Pays : " + Customer.Country);
    Writer.EmptyParagraph();

    if (Invoices.empty()) {
        Writer.Paragraph("Aucune facture suivie pour ce client.");
        return Writer.Finish();
    }

    // Date, Pièce, Libellé (free text), Échéance, Débit, Crédit.
    TStatementTable Table({false, false, true, false, false, false});
    // The captions are an ordinary row, so they count in the column widths as well. Each row needs
    // its cells in the order of the flags above: cells past the sixth would not be written.
    Table.Add({Header("Date"), Header("Pièce"), Header("Libellé"), Header("Échéance"), Header("Débit", TAlign::Right),
               Header("Crédit", TAlign::Right)});
    std::int64_t Debit = 0;
    std::int64_t Credit = 0;
    for (std::size_t I = 0; I < Invoices.size(); ++I) {
        const TInvoiceStanding& Invoice = Invoices[I];
        Debit += Invoice.Invoice.AmountCents;
        Table.Add({Text(FormatDate(Invoice.Invoice.Date)), TCell{Invoice.Invoice.Number, true},
                   Text("Facture (" + std::string(ServerFormat::StatusWord(Invoice.Status())) + ")"),
                   Text(FormatDate(Invoice.Invoice.DueDate())), Amount(Invoice.Invoice.AmountCents), Text("")});
        // Payments may be shorter than Invoices; an invoice without an entry keeps its debit row
        // and simply gets no credits.
        if (I >= Payments.size())
            continue;
        for (const TPayment& Payment : Payments[I]) {
            Credit += Payment.AmountCents;
            std::string Label = "Paiement n° " + std::to_string(Payment.Index);
            if (!Payment.Note.empty())
                Label += " : " + Payment.Note;
            Table.Add({Text(FormatDate(Payment.Date)), Text(Payment.InvoiceNumber), Text(Label), Text(""), Text(""),
                       Amount(Payment.AmountCents)});
        }
    }
    // Added before WriteTo so that the bold totals, often the longest amounts, are measured with
    // the rest.
    Table.Add({TotalLabel("Totaux"), TotalBlank(), TotalBlank(), TotalBlank(),
               Amount(Debit, true, TStatementRtf::clTotal), Amount(Credit, true, TStatementRtf::clTotal)});
    Table.WriteTo(Writer);
    Writer.EmptyParagraph();
    // Only a positive balance is in the alert colour: 120000 debit and 50000 credit leave 70000,
    // in red. Zero or a negative balance, where payments exceed invoices, keeps the automatic
    // colour.
    Writer.Paragraph("Solde dû : " + FormatAmountGrouped(Debit - Credit), true, 24,
                     Debit - Credit > 0 ? TStatementRtf::clAlert : TStatementRtf::clAuto);
    Writer.EmptyParagraph();

    Writer.Paragraph("Antériorité du reste dû", true, 22);
    const TAging Aging = AgingOf(Invoices, Today);
    // No column is flexible, so each is as wide as its longest cell and the table is not stretched
    // to the page width.
    TStatementTable AgingTable(std::vector<bool>(6, false));
    AgingTable.Add({Header("Non échu", TAlign::Right), Header("1 à 30 jours", TAlign::Right),
                    Header("31 à 60 jours", TAlign::Right), Header("61 à 90 jours", TAlign::Right),
                    Header("Plus de 90 jours", TAlign::Right), Header("Total", TAlign::Right)});
    AgingTable.Add({Amount(Aging.Buckets[0]), Amount(Aging.Buckets[1]), Amount(Aging.Buckets[2]),
                    Amount(Aging.Buckets[3]), Amount(Aging.Buckets[4]),
                    Amount(Aging.Total(), true, TStatementRtf::clTotal)});
    AgingTable.WriteTo(Writer);
    return Writer.Finish();
}

std::string UnknownCustomerStatement(const std::string& Code, const QDate& Today)
{
    TStatementRtf Writer;
    Title(Writer, "Relevé de compte client", Today);
    Writer.Paragraph("Client inconnu : " + Code, true, 22, TStatementRtf::clAlert);
    return Writer.Finish();
}

// Key is used only in the wording; the balances are listed as given, without any check that they
// match it.
std::string AreaStatement(const std::string& Key, const std::vector<TCustomerBalance>& Balances, const QDate& Today)
{
    TStatementRtf Writer;
    Title(Writer, "Relevé " + Key, Today);
    if (Balances.empty()) {
        Writer.Paragraph("Aucun client n'a de facture suivie pour " + Key + ".");
        return Writer.Finish();
    }
    // Client, Société (free text), Ville, Factures, Montant TTC, Payé, Solde dû.
    TStatementTable Table({false, true, false, false, false, false, false});
    Table.Add({Header("Client"), Header("Société"), Header("Ville"), Header("Factures", TAlign::Right),
               Header("Montant TTC", TAlign::Right), Header("Payé", TAlign::Right), Header("Solde dû", TAlign::Right)});
    std::int64_t Invoiced = 0;
    std::int64_t Paid = 0;
    int Count = 0;
    for (const TCustomerBalance& Balance : Balances) {
        Invoiced += Balance.InvoicedCents;
        Paid += Balance.PaidCents;
        // Invoices are counted here, whereas the label of the total row counts customers, one for
        // each balance.
        Count += Balance.FollowedCount;
        Table.Add({Text(Balance.Customer.Code), Text(Balance.Customer.Name), Text(Balance.Customer.City),
                   TCell{std::to_string(Balance.FollowedCount), false, TAlign::Right}, Amount(Balance.InvoicedCents),
                   Amount(Balance.PaidCents), Amount(Balance.BalanceCents(), true)});
    }
    // The overall balance is derived from the two sums, not by adding up BalanceCents() row by
    // row.
    Table.Add({TotalLabel("Total"), TotalLabel(std::to_string(Balances.size()) + " clients"), TotalBlank(),
               TCell{std::to_string(Count), true, TAlign::Right, TStatementRtf::clTotal},
               Amount(Invoiced, true, TStatementRtf::clTotal), Amount(Paid, true, TStatementRtf::clTotal),
               Amount(Invoiced - Paid, true, TStatementRtf::clTotal)});
    Table.WriteTo(Writer);
    return Writer.Finish();
}

// Six days back, because today is itself the seventh: on 10 March the window runs from 4 to 10
// March.
QDate DueWindowStart(const QDate& Today) { return Today.addDays(-6); }

// Filters on the remainder alone. Due dates are not compared with the window named in the text, so
// the caller must pass only invoices that fall in it.
std::string DueInvoicesStatement(const std::vector<TInvoiceStanding>& Invoices, const QDate& Today)
{
    TStatementRtf Writer;
    Title(Writer, "Factures échues ces 7 derniers jours", Today);
    Writer.Paragraph("Échéances du " + FormatDate(DueWindowStart(Today)) + " au " + FormatDate(Today) +
                     ", factures suivies restant dues");
    Writer.EmptyParagraph();
    // Échéance, Facture, Client, Société (free text), Date, Montant TTC, Reste dû.
    TStatementTable Table({false, false, false, true, false, false, false});
    bool Any = false;
    std::int64_t Amounts = 0;
    std::int64_t Remaining = 0;
    for (const TInvoiceStanding& Invoice : Invoices) {
        if (Invoice.RemainingCents() <= 0)
            continue;
        // The header waits for the first unpaid invoice, so an empty list and a list of fully paid
        // invoices both end in the sentence below, with no table.
        if (!Any) {
            Table.Add({Header("Échéance"), Header("Facture"), Header("Client"), Header("Société"), Header("Date"),
                       Header("Montant TTC", TAlign::Right), Header("Reste dû", TAlign::Right)});
            Any = true;
        }
        // Summed after the skip above, so the invoiced total covers just the rows shown.
        Amounts += Invoice.Invoice.AmountCents;
        Remaining += Invoice.RemainingCents();
        Table.Add({Text(FormatDate(Invoice.Invoice.DueDate())), TCell{Invoice.Invoice.Number, true},
                   Text(Invoice.Invoice.CustomerCode), Text(Invoice.CustomerName),
                   Text(FormatDate(Invoice.Invoice.Date)), Amount(Invoice.Invoice.AmountCents),
                   Amount(Invoice.RemainingCents(), true)});
    }
    if (!Any) {
        Writer.Paragraph("Aucune facture suivie n'est arrivée à échéance sur la période.");
        return Writer.Finish();
    }
    // One label, four blanks and two amounts fill the seven columns, which keeps the sums under
    // their own captions.
    Table.Add({TotalLabel("Total"), TotalBlank(), TotalBlank(), TotalBlank(), TotalBlank(),
               Amount(Amounts, true, TStatementRtf::clTotal), Amount(Remaining, true, TStatementRtf::clTotal)});
    Table.WriteTo(Writer);
    return Writer.Finish();
}

} // namespace Statements
