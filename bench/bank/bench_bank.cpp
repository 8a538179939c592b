// Proposals for a 2,000-line statement once the lookups have answered (budget: under one
// second of CPU), against the demo data of 300 and of 10,000 customers. A third of the
// lines name invoices, a third carry a payer's name written otherwise than in the customer
// table, a third come from unknown payers (the costliest: every name is compared). Reading
// the same statement as CSV is timed beside it for scale.
#include <cstdio>
#include <map>
#include <set>

#include <benchmark/benchmark.h>

#include "bank/LBankCsv_Unit.h"
#include "bank/LBankMatch_Unit.h"
#include "bench/support/BenchRatios.h"
#include "server/LDemoData_Unit.h"

namespace {

constexpr int LineCount = 2000;

// The two functions in Lookups hold a reference to the TBooks they belong to, so a filled object
// must stay where it is: a copy would go on asking the original's maps.
struct TBooks {
    std::map<std::string, Bank::TOpenInvoice> Invoices;
    std::map<std::string, std::vector<Bank::TOpenInvoice>> ByCustomer;
    Bank::TLookups Lookups;
    std::string Csv; // the statement
};

// Builds the books for a customer count on the first call and hands out the same object on later
// calls, so both benchmarks work on identical data and the reference stays good between them.
const TBooks& Books(int Customers)
{
    // A std::map keeps its elements in place when another size is added, which the lookups'
    // captured references depend on.
    static std::map<int, TBooks> Made;
    auto [It, New] = Made.try_emplace(Customers);
    TBooks& B = It->second;
    if (!New)
        return B;
    TDemoOptions Options;
    Options.Customers = Customers;
    Options.Today = QDate(2026, 12, 16);
    const TDataSet Data = MakeDemoData(Options);
    // Sums the payments per invoice. An invoice without payments reads as 0 below: 50000 cents
    // with payments of 20000 and 10000 leaves 20000 open, without payments the full 50000.
    std::map<std::string, std::int64_t> Paid;
    for (const TPayment& Payment : Data.Payments)
        Paid[Payment.InvoiceNumber] += Payment.AmountCents;
    const std::set<std::string> Followed(Data.Followed.begin(), Data.Followed.end());
    // Only followed invoices become known to the lookups, while the statement below draws on all
    // invoices, so a line may name one that the lookup answers with nullopt.
    for (const TInvoice& Invoice : Data.Invoices)
        if (Followed.count(Invoice.Number)) {
            Bank::TOpenInvoice Open{Invoice.Number,
                                    Invoice.CustomerCode,
                                    {Invoice.Date.day(), Invoice.Date.month(), Invoice.Date.year()},
                                    Invoice.AmountCents - Paid[Invoice.Number]};
            B.Invoices[Invoice.Number] = Open;
            B.ByCustomer[Invoice.CustomerCode].push_back(Open);
        }
    for (const TCustomer& Customer : Data.Customers)
        B.Lookups.fCustomers.push_back({Customer.Code, Customer.Name});
    B.Lookups.fInvoice = [&B](const std::string& Number) -> std::optional<Bank::TOpenInvoice> {
        const auto Found = B.Invoices.find(Number);
        return Found == B.Invoices.end() ? std::nullopt : std::optional(Found->second);
    };
    B.Lookups.fCustomerInvoices = [&B](const std::string& Code) {
        const auto Found = B.ByCustomer.find(Code);
        return Found == B.ByCustomer.end() ? std::vector<Bank::TOpenInvoice>() : Found->second;
    };
    B.Csv = "Date;Libelle;Donneur d'ordre;Reference;Montant\n";
    for (int K = 0; K < LineCount; ++K) {
        const TInvoice& Invoice = Data.Invoices[size_t(K * 7) % Data.Invoices.size()];
        const TCustomer& Customer = Data.Customers[size_t(K * 13) % Data.Customers.size()];
        std::string Reference = "VIREMENT", Payer;
        switch (K % 3) {
        case 0:
            Reference = "REGLEMENT " + Invoice.Number;
            Payer = "CLIENT";
            break;
        // Replaces the first word, so "Pharmacie Akwa" becomes "PHCIE Akwa". For a name without a
        // space, npos + 1 wraps to 0 and the whole name is kept.
        case 1: Payer = "PHCIE " + Customer.Name.substr(Customer.Name.find(' ') + 1); break;
        default: Payer = "ETS NDONGO ET FILS " + std::to_string(K); break;
        }
        // Bank references run from BQ100000 to BQ101999, one per line, and amounts from 1000,00 to
        // 74963,00, whatever the named invoice still owes.
        B.Csv += "14/12/2026;" + Reference + ";" + Payer + ";BQ" + std::to_string(100000 + K) + ";" +
                 std::to_string(1000 + K * 37) + ",00\n";
    }
    return B;
}

Bank::TCsvOptions Options()
{
    // Columns count from 1 in the order of the header written by Books. The "Libelle" text goes in
    // as the reference, and the column headed "Reference" as the bank's own.
    Bank::TCsvOptions O;
    O.fDateColumn = 1;
    O.fReferenceColumn = 2;
    O.fPayerColumn = 3;
    O.fBankReferenceColumn = 4;
    O.fAmountColumn = 5;
    return O;
}

void BM_ReadCsv(benchmark::State& State)
{
    // Fetched before the loop, so that making the demo data is not timed.
    const TBooks& B = Books(static_cast<int>(State.range(0)));
    for (auto _ : State) {
        const Bank::TReadResult Read = Bank::ReadCsv(B.Csv, Options());
        benchmark::DoNotOptimize(Read.fLines.data());
    }
}

void BM_Propose(benchmark::State& State)
{
    const TBooks& B = Books(static_cast<int>(State.range(0)));
    const Bank::TReadResult Read = Bank::ReadCsv(B.Csv, Options());
    // A statement read only in part would make the proposals look cheaper than they are, so
    // anything but the full 2,000 lines stops the run.
    if (!Read.Ok() || Read.fLines.size() != LineCount) {
        State.SkipWithError("statement unreadable");
        return;
    }
    int Proposed = 0;
    for (auto _ : State) {
        // Made anew in each iteration, so whatever the matcher prepares from the customer table
        // counts towards the time.
        const Bank::TMatcher Matcher(B.Lookups);
        // Starts again at 0 in each iteration, so the counter shows the proposals of one pass and
        // not their sum.
        Proposed = 0;
        for (const Bank::TBankLine& Line : Read.fLines)
            Proposed += Matcher.Propose(Line).fConfidence != Bank::TConfidence::None;
    }
    State.counters["proposed"] = Proposed;
}

BENCHMARK(BM_ReadCsv)->Arg(300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Propose)->Arg(300)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return BenchSupport::RunBenchmarks(argc, argv, [](const BenchSupport::TRatioReporter& R) {
        // The figure passed is a time in seconds, not a quotient, so the budget "1" means one
        // second. A run that was filtered out is not found and prints nothing.
        for (const char* Name : {"BM_Propose/300", "BM_Propose/10000"})
            if (const BenchSupport::TRunTimes* Times = R.Find(Name))
                BenchSupport::TRatioReporter::PrintRatio(std::string("proposals for 2000 lines, CPU seconds, ") + Name,
                                                         Times->Cpu, "1");
        R.Ratio("proposals / reading the CSV, 300 customers", "BM_Propose/300", "BM_ReadCsv/300", "none, for scale");
    });
}
