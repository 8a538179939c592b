/*
 * Answers accounting requests from in-memory tables, so that tests can change data and read it
 * back. Handle is the entry point: it sends reads to Read and changes to Apply, and adds the key
 * bookkeeping around keyed ones. Apply edits the tables that Read then searches, so a change shows
 * in the next read. An empty optional means no reply, whereas an empty string is a reply with no
 * rows. ReadGestion stands apart and looks only at its own map.
 */
#include "tests/support/FakeLedger.h"

#include <algorithm>
#include <chrono>
#include <numeric>

#include "wire/lProtocol_Unit.h"
#include "wire/lRecords_Unit.h"
#include "wire/lValues_Unit.h"

namespace TestLedger {

namespace {

std::string Join(const std::vector<std::string>& Fields)
{
    // Rows are joined with the same ';' as fields, so a table reply has no row mark and its reader
    // must count fields.
    std::string Out;
    for (size_t I = 0; I < Fields.size(); ++I) {
        if (I > 0)
            Out += ';';
        Out += Fields[I];
    }
    return Out;
}

std::string Fields(const TCustomer& C) { return Join({C.Code, C.Name, C.Total, C.City, C.Country}); }
std::string Fields(const TInvoice& I)
{
    return Wire::RowText(Wire::TInvoiceRow{I.Client, I.Number, I.Date, I.Amount, I.Status});
}
std::string Fields(const TPayment& P)
{
    return Wire::RowText(Wire::TPaymentRow{P.Invoice, P.Index, P.Date, P.Amount, P.Note});
}

std::string Pad4(int N)
{
    std::string S = std::to_string(N);
    // The size test comes before the subtraction because size_t would wrap: 7 gives "0007", 12345
    // stays as it is.
    return std::string(S.size() < 4 ? 4 - S.size() : 0, '0') + S;
}

// An amount as the server keeps it: in cents, rounded half up when a third decimal comes,
// and shown as "12,35". Any other text is kept as it came.
std::string Stored(const std::string& Amount)
{
    if (const auto Cents = Wire::CentsOfExact(Amount))
        return Wire::CentsText(*Cents);
    // Reached when CentsOfExact does not take the text as it stands. The length is tested before
    // the third decimal is read, so "12,3" or a text without a mark returns unchanged.
    const size_t Mark = Amount.find_first_of(".,");
    if (Mark == std::string::npos || Amount.size() <= Mark + 3 || Amount[Mark + 3] < '0' || Amount[Mark + 3] > '9')
        return Amount;
    const auto Rounded = Wire::CentsOfExact(Amount.substr(0, Mark + 3));
    if (!Rounded)
        return Amount;
    // The sign comes from the text because zero cents carry none: "-0,005" cuts to 0 and must
    // still go down to -1 cent.
    const bool Negative = Amount.starts_with('-');
    // Half rounds away from zero: "12.345" cuts to 1234 cents and becomes 1235, "-12.345" becomes
    // -1235.
    const std::int64_t Up = Amount[Mark + 3] >= '5' ? (Negative ? -1 : 1) : 0;
    return Wire::CentsText(*Rounded + Up);
}

// Day Days after 01/01/2023, as jj/mm/aaaa.
std::string DayAfterStart(int Days)
{
    using namespace std::chrono;
    // Adding on sys_days carries over month ends and leap days: 31 gives 01/02/2023.
    const year_month_day Date{sys_days{year{2023} / January / 1} + days{Days}};
    return Wire::DateText({static_cast<int>(static_cast<unsigned>(Date.day())),
                           static_cast<int>(static_cast<unsigned>(Date.month())), static_cast<int>(Date.year())});
}

} // namespace

TFakeLedger TFakeLedger::Sample()
{
    TFakeLedger L;
    L.Customers = {
        {"0001", "DEPOT MEDICAL DU LAC", "12000", "DOUALA", "CAMEROUN"},
        {"0002", "PHARMACIE CENTRALE", "0", "YAOUNDE", "CAMEROUN"},
        {"0003", "Pharmacie des amis", "2500", "BAFOUSSAM", "CAMEROUN"},
        {"0120", "PHARMACIE ESPOIR", "1000", "LIBREVILLE", "GABON"},
    };
    L.Invoices = {
        {"0001", "FA10001", "05/01/2024", "100000", "due"},       {"0001", "FA10002", "20/02/2024", "50000", "partiel"},
        {"0001", "FA10003", "15/03/2024", "30000", "paye"},       {"0001", "FA10004", "01/12/2023", "20000", "surpaye"},
        {"0001", "FA10005", "10/03/2023", "10000", "Non Suivie"}, {"0003", "FA20001", "02/02/2024", "2500", "due"},
    };
    // These rows bypass fLastIndex; Apply catches up from the table, so the next payment on
    // FA10003 gets index 3.
    L.Payments = {
        {"FA10003", "1", "16/03/2024", "20000", "cheque"},
        {"FA10003", "2", "20/03/2024", "10000", "virement"},
    };
    L.Notes = {{"0001", "a rappeler;le lundi"}, {"0003", "paie en fin de mois"}};
    L.Proposals = {{"FA10003", "0"}, {"FA20001", "2500"}};
    return L;
}

TFakeLedger TFakeLedger::Generated(int CustomerCount, int InvoiceCount, int PaymentCount)
{
    static const char* kCities[] = {"DOUALA", "YAOUNDE", "BAFOUSSAM", "GAROUA", "KRIBI"};
    static const char* kStatuses[] = {"due", "partiel", "paye", "surpaye"};
    TFakeLedger L;
    for (int C = 1; C <= CustomerCount; ++C)
        L.Customers.push_back(
            {Pad4(C), "PHARMACIE NUMERO " + std::to_string(C), std::to_string(C * 1000), kCities[C % 5], "CAMEROUN"});
    std::string Newest;
    // Invoices are three days apart and cycle through the four statuses. Newest ends as the last
    // number, which the payments below need; with no invoices it stays empty and they carry an
    // empty invoice number.
    for (int I = 0; I < InvoiceCount; ++I) {
        Newest = "FA" + std::to_string(10001 + I);
        L.Invoices.push_back({Pad4(1), Newest, DayAfterStart(I * 3), std::to_string(5000 + I * 10), kStatuses[I % 4]});
    }
    for (int P = 1; P <= PaymentCount; ++P)
        L.Payments.push_back({Newest, std::to_string(P), "01/06/2023", std::to_string(100 * P), "versement"});
    return L;
}

int TFakeLedger::AppliedCount() const
{
    return std::accumulate(Applied.begin(), Applied.end(), 0, [](int Sum, const auto& A) { return Sum + A.second; });
}

std::vector<TPayment> TFakeLedger::PaymentsOf(const std::string& Invoice) const
{
    std::vector<TPayment> Out;
    std::copy_if(Payments.begin(), Payments.end(), std::back_inserter(Out),
                 [&](const TPayment& P) { return P.Invoice == Invoice; });
    return Out;
}

std::vector<std::string> TFakeLedger::InvoicesOf(const std::string& Customer) const
{
    std::vector<std::string> Out;
    for (const TInvoice& I : Invoices)
        if (I.Client == Customer)
            Out.push_back(I.Number);
    return Out;
}

std::optional<std::string> TFakeLedger::Handle(const std::string& Id, const std::string& Payload)
{
    if (Down)
        return std::nullopt;
    // Tested after Down, so a lost change leaves the tables and counters untouched.
    if (!Protocol::IsChange(Id))
        return Read(Id, Payload);
    if (!Protocol::StartsKeyed(Payload)) {
        Apply(Id, Payload);
        return std::nullopt; // the documented protocol: no reply that the client reads
    }
    const std::optional<Protocol::TKeyed> Keyed = Protocol::SplitKeyed(Payload);
    if (!SpeaksKeys || !Keyed)
        return std::nullopt;
    auto Kept = Keys.find(Keyed->Key);
    // A key seen before skips Apply and gets the kept outcome again, so a resend adds no second
    // payment. Refusals are kept too: clearing Refuses later does not change the answer for that
    // key. The payload is not compared with the first one.
    if (Kept == Keys.end()) {
        const TApplied Outcome = Apply(Id, Keyed->Rest);
        Kept = Keys.emplace(Keyed->Key, Protocol::OutcomeText({Outcome.Done, Outcome.Detail})).first;
    }
    return Protocol::Keyed(Keyed->Key, Kept->second);
}

TFakeLedger::TApplied TFakeLedger::Apply(const std::string& Id, const std::string& Payload)
{
    // Both refusals return before an index is given or Applied is counted.
    if (Refuses.contains(Id))
        return {false, "refusé par le serveur"};
    auto F = [&](size_t N) { return std::string(Wire::FieldOf(Payload, N)); };
    std::string Index;
    if (Id == "ADDPAIEMENT") {
        const Wire::TPaymentRequest Payment = Wire::PaymentOf(Payload);
        if (RefusesUnfollowed && std::none_of(Invoices.begin(), Invoices.end(),
                                              [&](const TInvoice& I) { return I.Number == Payment.Invoice; }))
            return {false, "facture non suivie"};
        // Takes the higher of the last index given and the highest listed, then adds one. The
        // reference writes the result back to the map. Listed indexes must be numeric, since
        // std::stoi throws otherwise.
        int& Last = fLastIndex[Payment.Invoice];
        for (const TPayment& P : Payments)
            if (P.Invoice == Payment.Invoice)
                Last = std::max(Last, std::stoi(P.Index));
        Index = std::to_string(++Last);
        Payments.push_back(
            {Payment.Invoice, Index, Payment.Date, Stored(Payment.Amount), Wire::TableField(Payment.Note)});
    } else if (Id == "SUPPRPAIEMENT") {
        // The index deleted is not given again.
        for (const TPayment& P : Payments)
            if (P.Invoice == F(1) && P.Index == F(2))
                fLastIndex[P.Invoice] = std::max(fLastIndex[P.Invoice], std::stoi(P.Index));
        // Must follow the loop above, which needs the row to learn its index. With 1 and 2 listed,
        // deleting 2 keeps 2 in fLastIndex, so the next payment gets 3.
        std::erase_if(Payments, [&](const TPayment& P) { return P.Invoice == F(1) && P.Index == F(2); });
    } else if (Id == "ADDFACTURE") {
        // A number already listed adds no second row, yet the change still counts as applied. The
        // amount is kept as sent, without Stored.
        if (std::none_of(Invoices.begin(), Invoices.end(), [&](const TInvoice& I) { return I.Number == F(1); }))
            Invoices.push_back({F(3), F(1), F(2), F(5), "due"});
    } else if (Id == "SUPPRFACTURE") {
        // The invoice's payments stay in their table.
        std::erase_if(Invoices, [&](const TInvoice& I) { return I.Number == F(1); });
    } else if (Id == "SETNOTECLIENT") {
        // Keeps all that follows the first ';', so "0001;a;b" stores "a;b".
        Notes[F(1)] = std::string(Wire::AfterNthSeparator(Payload, 1).value_or(std::string_view()));
    }
    // Counts changes accepted, even when no row matched. Index stays empty except for a payment.
    ++Applied[Id];
    return {true, Index};
}

std::optional<std::string> TFakeLedger::Read(const std::string& Id, const std::string& Payload) const
{
    std::vector<std::string> Out;
    if (Id == "EXTENSIONS") {
        if (SpeaksKeys)
            return std::string(Protocol::kExtensionKeys) +
                   (KeyRetentionDays > 0 ? ";RETENTION=" + std::to_string(KeyRetentionDays) : std::string());
        return OtherExtensions.empty() ? std::nullopt : std::optional<std::string>(OtherExtensions);
    }
    if (Id == "GRILLECLIENTS") {
        for (const TCustomer& C : Customers)
            Out.push_back(Fields(C));
        // With no rows this is an empty string, still a reply.
        return Join(Out);
    }
    if (Id == "GRILLEFACTURES") {
        for (const TInvoice& I : Invoices)
            if (I.Client == Payload)
                Out.push_back(Fields(I));
        return Join(Out);
    }
    if (Id == "GRILLEPAIEMENTS") {
        for (const TPayment& P : Payments)
            if (P.Invoice == Payload)
                Out.push_back(Fields(P));
        return Join(Out);
    }
    if (Id == "PAVEPAIEMENTS") {
        const auto It = Proposals.find(Payload);
        // The invoice number leads the reply, so the caller can tell which read it answers.
        return Payload + ";" + (It == Proposals.end() ? std::string("0") : It->second);
    }
    if (Id == "GETNOTECLIENT") {
        const auto It = Notes.find(Payload);
        return Payload + ";" + (It == Notes.end() ? std::string() : It->second);
    }
    if (Id == "UPDATEGRILLECLIENTS") {
        for (const TCustomer& C : Customers)
            if (C.Code == Payload)
                return Fields(C);
        return Payload + ";del";
    }
    if (Id == "UPDATEGRILLEFACTURES") {
        for (const TInvoice& I : Invoices)
            if (I.Number == Payload)
                return Fields(I);
        // "0000" fills the customer's place, since an invoice row starts with the customer code
        // and the number comes second.
        return std::string("0000;") + Payload + ";del";
    }
    if (Id == "INFOCOMPTAFACTURE") {
        // A reply set by the test wins over the one built from the invoice row.
        const auto It = ComptaDetails.find(Payload);
        if (It != ComptaDetails.end())
            return It->second;
        for (const TInvoice& I : Invoices)
            if (I.Number == Payload)
                return Join({I.Client, "x", "PHARMACIE", I.Date, I.Amount, I.Status});
        return std::nullopt;
    }
    if (Id == "RELEVECLIENT" || Id == "RELEVEPAYSVILLE" || Id == "LISTEFACTURESECHUESUNESEMAINE")
        return Statement;
    return std::nullopt;
}

std::optional<std::string> TFakeLedger::ReadGestion(const std::string& Id, const std::string& Payload) const
{
    if (Id != "INFOCOMPTABLEFACTURE")
        return std::nullopt;
    // No fallback to Invoices: a number absent from GestionDetails gets no reply.
    const auto It = GestionDetails.find(Payload);
    return It == GestionDetails.end() ? std::nullopt : std::optional<std::string>(It->second);
}

} // namespace TestLedger
