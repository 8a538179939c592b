/*
 * Holds the latest server replies in memory as tables keyed by customer code or invoice number,
 * filled by the methods that take a payload and looked up by the const ones. fCustomers keeps the
 * rows in order while fCustomerIndex maps a code to its position there, so both must change
 * together. A missing entry means that nothing has been read yet and comes back as null or
 * nullopt, whereas a table read without rows gives an empty list. For that reason InvoiceUpdated
 * changes only a list that InvoicesRead has already created.
 */
#include "session/LLedgerTables_Unit.h"

#include <algorithm>

#include "session/LPaymentInput_Unit.h"
#include "text/LString_Manager_unit.h"
#include "wire/lValues_Unit.h"

namespace {

// Walks a flat run of ';'-separated fields, Width at a time: a table reply.
template <typename TRow> void ForEachRecord(std::string_view Payload, std::size_t Width, TRow&& Row)
{
    if (Payload.empty())
        return;
    std::vector<std::string_view> Fields;
    Fields.reserve(Width);
    std::size_t From = 0;
    while (true) {
        const std::size_t Semi = Payload.find(';', From);
        Fields.push_back(Payload.substr(From, Semi == std::string_view::npos ? std::string_view::npos : Semi - From));
        if (Fields.size() == Width) {
            Row(Fields);
            Fields.clear();
        }
        // The test comes after the field is stored, so the text behind the last semicolon still
        // counts, even when it is empty.
        if (Semi == std::string_view::npos)
            return;
        From = Semi + 1;
    }
}

// F must hold at least five fields. The balance is kept as text even when it does not read as an
// amount; only BalanceCents is then empty.
TCustomerRecord CustomerOf(const std::vector<std::string_view>& F)
{
    TCustomerRecord C{std::string(F[0]), std::string(F[1]), std::string(F[2]),
                      std::string(F[3]), std::string(F[4]), std::nullopt};
    C.BalanceCents = Wire::CentsOfExact(C.Balance);
    return C;
}

} // namespace

// Rebuilds every position from scratch. If a code appears twice, emplace keeps the first row, so
// that is the one Customer finds.
void TLedgerTables::IndexCustomers()
{
    fCustomerIndex.clear();
    fCustomerIndex.reserve(fCustomers.size());
    for (std::size_t I = 0; I < fCustomers.size(); ++I)
        fCustomerIndex.emplace(fCustomers[I].Code, I);
}

void TLedgerTables::CustomersRead(std::string_view Payload)
{
    fCustomers.clear();
    ForEachRecord(Payload, 5, [this](const std::vector<std::string_view>& F) {
        // The empty row an empty table leaves is no customer.
        if (!F[0].empty())
            fCustomers.push_back(CustomerOf(F));
    });
    IndexCustomers();
    // Set even when the table had no rows, so that an empty table can be told from one not read
    // yet.
    fCustomersLoaded = true;
}

// An empty code changes nothing and is returned as it is. Removing an unknown code also does
// nothing, but the code is still returned.
std::string TLedgerTables::CustomerUpdated(std::string_view Payload)
{
    std::string Code(Wire::FieldOf(Payload, 1));
    if (Code.empty())
        return Code;
    const auto Found = fCustomerIndex.find(Code);
    if (Wire::FieldOf(Payload, 2) == "del") {
        if (Found != fCustomerIndex.end()) {
            fCustomers.erase(fCustomers.begin() + std::ptrdiff_t(Found->second));
            // Erasing moves each later row down by one, so their stored positions would otherwise
            // point to the wrong customer.
            IndexCustomers();
        }
    } else {
        std::vector<std::string_view> F;
        for (std::size_t N = 1; N <= 5; ++N)
            F.push_back(Wire::FieldOf(Payload, N));
        if (Found != fCustomerIndex.end())
            fCustomers[Found->second] = CustomerOf(F);
        else {
            // The size before the push is the position the new row will take, so this line has to
            // come first.
            fCustomerIndex.emplace(Code, fCustomers.size());
            fCustomers.push_back(CustomerOf(F));
        }
    }
    return Code;
}

void TLedgerTables::InvoicesRead(const std::string& Customer, std::string_view Payload)
{
    // Creates the entry even when no row follows, which is how InvoicesOf tells a customer without
    // invoices from one whose table was not read.
    std::vector<Wire::TInvoiceRow>& List = fInvoices[Customer];
    List.clear();
    for (Wire::TInvoiceRow& Row : Wire::InvoiceRows(Payload))
        if (Row.Customer == Customer && !Row.Number.empty())
            List.push_back(std::move(Row));
}

std::string TLedgerTables::InvoiceUpdated(std::string_view Payload)
{
    std::string Customer(Wire::FieldOf(Payload, 1));
    const std::string Number(Wire::FieldOf(Payload, 2));
    const auto Table = fInvoices.find(Customer);
    // An update for a customer whose table was not read is dropped: storing it would make a list
    // of one row look like the full one.
    if (Table == fInvoices.end() || Number.empty())
        return Customer;
    std::vector<Wire::TInvoiceRow>& List = Table->second;
    const auto Row =
        std::find_if(List.begin(), List.end(), [&](const Wire::TInvoiceRow& R) { return R.Number == Number; });
    if (Wire::FieldOf(Payload, 3) == "del") {
        if (Row != List.end())
            List.erase(Row);
        return Customer;
    }
    std::vector<Wire::TInvoiceRow> Updated = Wire::InvoiceRows(Payload);
    if (Updated.empty())
        return Customer;
    // Replacing in place keeps the invoice at its position in the list; a new number goes to the
    // end.
    if (Row != List.end())
        *Row = std::move(Updated.front());
    else
        List.push_back(std::move(Updated.front()));
    return Customer;
}

void TLedgerTables::PaymentsRead(const std::string& Invoice, std::string_view Payload)
{
    // As with invoices, the entry is created even without rows, so PaymentsOf then returns an
    // empty list and not null.
    std::vector<Wire::TPaymentRow>& List = fPayments[Invoice];
    List.clear();
    for (Wire::TPaymentRow& Row : Wire::PaymentRows(Payload))
        if (Row.Invoice == Invoice)
            List.push_back(std::move(Row));
}

void TLedgerTables::RemainingRead(std::string_view Payload)
{
    const std::string Invoice(Wire::FieldOf(Payload, 1));
    // An amount that does not read leaves the previous figure for the invoice in place.
    if (const auto Cents = AmountCents(std::string(Wire::FieldOf(Payload, 2))); Cents && !Invoice.empty())
        fRemaining[Invoice] = *Cents;
}

void TLedgerTables::InvoiceInfoRead(const std::string& Invoice, std::string_view Payload)
{
    TInvoiceInfo Info;
    Info.Customer = Wire::FieldOf(Payload, 1);
    Info.Date = Wire::FieldOf(Payload, 4);
    // Both conditions are needed: the reply must not carry the not-followed mark, and the customer
    // field must pass as a client code.
    Info.Followed = Wire::FieldOf(Payload, 6) != Wire::kNotFollowed && StringManager.IsClientCode(Info.Customer);
    fInvoiceInfo[Invoice] = std::move(Info);
}

bool TLedgerTables::AgingRead(std::string_view Payload)
{
    std::optional<std::vector<Dashboard::TAgingRow>> Rows = Dashboard::ParseAgingTable(Payload);
    // Parsing goes to a local first, so a malformed reply leaves the aging read earlier untouched.
    if (!Rows)
        return false;
    fAging = std::move(Rows);
    return true;
}

// The pointer leads into fCustomers, so it must not be kept across CustomersRead or
// CustomerUpdated, which can move or erase the rows.
const TCustomerRecord* TLedgerTables::Customer(const std::string& Code) const
{
    const auto Found = fCustomerIndex.find(Code);
    return Found == fCustomerIndex.end() ? nullptr : &fCustomers[Found->second];
}

// Map entries stay where they are when others are added, so the pointer outlives later reads, but
// the rows behind it change with them.
const std::vector<Wire::TInvoiceRow>* TLedgerTables::InvoicesOf(const std::string& Code) const
{
    const auto Found = fInvoices.find(Code);
    return Found == fInvoices.end() ? nullptr : &Found->second;
}

const std::vector<Wire::TPaymentRow>* TLedgerTables::PaymentsOf(const std::string& Invoice) const
{
    const auto Found = fPayments.find(Invoice);
    return Found == fPayments.end() ? nullptr : &Found->second;
}

std::optional<std::int64_t> TLedgerTables::Remaining(const std::string& Invoice) const
{
    const auto Found = fRemaining.find(Invoice);
    return Found == fRemaining.end() ? std::nullopt : std::optional<std::int64_t>(Found->second);
}

std::optional<TInvoiceInfo> TLedgerTables::InvoiceInfo(const std::string& Invoice) const
{
    const auto Found = fInvoiceInfo.find(Invoice);
    return Found == fInvoiceInfo.end() ? std::nullopt : std::optional<TInvoiceInfo>(Found->second);
}

std::string TLedgerTables::CustomerOfInvoice(const std::string& Invoice) const
{
    // The invoice's own reply comes first because it needs a single look-up. The scan through
    // every invoice list is for invoices without such a reply, or with one that names no customer.
    if (const auto Info = InvoiceInfo(Invoice); Info && !Info->Customer.empty())
        return Info->Customer;
    for (const auto& [Code, List] : fInvoices)
        for (const Wire::TInvoiceRow& Row : List)
            if (Row.Number == Invoice)
                return Code;
    return {};
}

bool TLedgerTables::PaymentListed(const std::string& Invoice, const std::string& Date, std::int64_t Cents,
                                  const std::string& Note) const
{
    const std::vector<Wire::TPaymentRow>* List = PaymentsOf(Invoice);
    if (!List)
        return false;
    // The cents are turned back into text so that the payment can be compared with the rows in the
    // form of a request.
    const Wire::TPaymentRequest Payment{Invoice, Date, Wire::CentsText(Cents), Note};
    return std::any_of(List->begin(), List->end(),
                       [&](const Wire::TPaymentRow& Row) { return Wire::Lists(Row, Payment); });
}
