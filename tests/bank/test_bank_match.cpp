// The proposals for the sample statements against the demo data of the reference server,
// and the second import of a statement.
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "bank/LBankCamt_Unit.h"
#include "bank/LBankCsv_Unit.h"
#include "bank/LBankMatch_Unit.h"
#include "bank/LBankMt940_Unit.h"
#include "server/LDemoData_Unit.h"
#include "tests/support/TestPaths.h"
#include "tests/support/TestUtils.h"
#include "text/LDisplayText_unit.h"
#include "text/LString_Manager_unit.h"

namespace test_bank_match {

using namespace Bank;

namespace {

std::string Sample(const char* Name) { return TestUtils::ReadFile(TestPaths::SourceData() + "/exemples/" + Name); }

// What the client learns from the server about the demo data: followed invoices with what
// remains due, and the customer list.
class TDemoBooks {
public:
    // Both lookups below capture this, so an instance must stay where it was built and outlive the
    // matchers that call them; a copy would still ask the first object's invoices.
    TDemoBooks()
    {
        TDemoOptions Options;
        // A fixed day instead of today's keeps the invoice numbers and amounts written in the
        // tests valid whenever they run.
        Options.Today = QDate(2026, 12, 16);
        const TDataSet Data = MakeDemoData(Options);
        std::map<std::string, std::int64_t> Paid;
        for (const TPayment& Payment : Data.Payments)
            Paid[Payment.InvoiceNumber] += Payment.AmountCents;
        const std::set<std::string> Followed(Data.Followed.begin(), Data.Followed.end());
        for (const TInvoice& Invoice : Data.Invoices) {
            if (!Followed.count(Invoice.Number))
                continue;
            TOpenInvoice Open;
            Open.fNumber = Invoice.Number;
            Open.fCustomerCode = Invoice.CustomerCode;
            Open.fDate = {Invoice.Date.day(), Invoice.Date.month(), Invoice.Date.year()};
            // Without any payment operator[] gives 0 and the full amount stays due. A settled
            // invoice is kept with 0 remaining.
            Open.fRemainingCents = Invoice.AmountCents - Paid[Invoice.Number];
            fInvoices[Invoice.Number] = Open;
        }
        for (const TCustomer& Customer : Data.Customers)
            fLookups.fCustomers.push_back({Customer.Code, Customer.Name});
        // The answer is read from fInvoices at the time of the call, so it shows what Record has
        // already taken off. An unknown number gives nullopt.
        fLookups.fInvoice = [this](const std::string& Number) -> std::optional<TOpenInvoice> {
            ++fInvoiceQuestions;
            const auto Found = fInvoices.find(Number);
            return Found == fInvoices.end() ? std::nullopt : std::optional(Found->second);
        };
        // The map hands the invoices out by ascending number, not by date, and those with nothing
        // left due are included.
        fLookups.fCustomerInvoices = [this](const std::string& Code) {
            std::vector<TOpenInvoice> Out;
            for (const auto& [Number, Invoice] : fInvoices)
                if (Invoice.fCustomerCode == Code)
                    Out.push_back(Invoice);
            return Out;
        };
    }

    // Records a proposal as the window would: each line a payment with the bank line's note.
    void Record(const TBankLine& Line, const TProposal& Proposal)
    {
        // Invoices that receive nothing are skipped, with no payment and no note. A line spread
        // over two invoices leaves the same note twice.
        for (const TAllocationLine& Put : Proposal.fAllocation.fLines)
            if (Put.fCents > 0) {
                // The balance drops at once, so the next line is matched against what is left:
                // 34102500 put on FA11669 brings it from 34102500 to 0.
                fInvoices[Put.fInvoice].fRemainingCents -= Put.fCents;
                fNotes.push_back(NoteForLine(Line));
            }
    }

    std::map<std::string, TOpenInvoice> fInvoices;
    TLookups fLookups;
    std::vector<std::string> fNotes;
    int fInvoiceQuestions = 0;
};

// Customer is an empty string when no customer is proposed. Lines names only the invoices that
// receive money, in the order of the allocation, because it is compared as a whole vector.
struct TExpected {
    TProposalKind Kind;
    TConfidence Confidence;
    const char* Customer;
    std::vector<std::pair<const char*, std::int64_t>> Lines; // invoice, cents
};

// Proposes each line in turn and compares it with the row at the same position. Nothing is
// recorded in between, so each line meets the untouched balances, even when two lines pay for the
// same customer.
void ExpectProposals(const TReadResult& Read, const std::vector<TExpected>& Expected)
{
    ASSERT_TRUE(Read.Ok()) << Read.fError;
    ASSERT_EQ(Read.fLines.size(), Expected.size());
    TDemoBooks Books;
    const TMatcher Matcher(Books.fLookups);
    for (size_t K = 0; K < Expected.size(); ++K) {
        SCOPED_TRACE("ligne " + std::to_string(K + 1) + " : " + Read.fLines[K].fPayerName);
        const TProposal Proposal = Matcher.Propose(Read.fLines[K]);
        EXPECT_EQ(Proposal.fKind, Expected[K].Kind);
        EXPECT_EQ(Proposal.fConfidence, Expected[K].Confidence) << Proposal.fNameScore;
        EXPECT_EQ(Proposal.fCustomerCode, Expected[K].Customer);
        std::vector<std::pair<std::string, std::int64_t>> Lines;
        for (const TAllocationLine& Put : Proposal.fAllocation.fLines)
            if (Put.fCents > 0)
                Lines.emplace_back(Put.fInvoice, Put.fCents);
        std::vector<std::pair<std::string, std::int64_t>> Want;
        for (const auto& [Invoice, Cents] : Expected[K].Lines)
            Want.emplace_back(Invoice, Cents);
        EXPECT_EQ(Lines, Want);
    }
}

// The layout is guessed but the account is set by hand. It is part of each line's key, so two
// imports of the file must use the same account for their keys to agree.
TCsvOptions SampleCsvOptions()
{
    TCsvOptions Options = GuessCsvOptions(Sample("releve-banque.csv"));
    Options.fAccount = "CM21 10005 00001";
    return Options;
}

using K = TProposalKind;
using C = TConfidence;

} // namespace

TEST(BankMatch, CsvSampleAgainstTheDemoData)
{
    // Rows follow the order of the lines in the file. In the third, 48135000 + 1865000 makes
    // 50000000 cents: the first invoice takes its share before the remainder goes to the next. The
    // unknown payer and the debit both end without customer, confidence or allocation, and only
    // the kind tells them apart.
    ExpectProposals(ReadCsv(Sample("releve-banque.csv"), SampleCsvOptions()),
                    {
                        {K::Invoices, C::Sure, "1002", {{"FA11669", 34102500}}},
                        // Two invoice numbers: the amount in the order they are written.
                        {K::Invoices, C::Sure, "1005", {{"FA12191", 110324000}, {"FA12207", 130369000}}},
                        // Name only: oldest first over the customer's open invoices.
                        {K::Customer, C::Probable, "1003", {{"FA11478", 48135000}, {"FA12333", 1865000}}},
                        // Accented, cut name in Windows-1252.
                        {K::Customer, C::Probable, "1045", {{"FA11819", 13002000}}},
                        {K::Nothing, C::None, "", {}}, // an unknown payer
                        {K::Debit, C::None, "", {}},
                        // A bare number is found but is less certain than "FA…".
                        {K::Invoices, C::Probable, "1049", {{"FA11825", 88813000}}},
                    });
}

TEST(BankMatch, CamtSampleAgainstTheDemoData)
{
    // The second row shares 150000000 cents, 116316000 and then 33684000. Both invoices are cited,
    // yet the confidence drops to Probable because the second is left partly unpaid.
    ExpectProposals(ReadCamt053(Sample("releve-camt053.xml")),
                    {
                        {K::Invoices, C::Sure, "1006", {{"FA10040", 115299500}}},
                        // Less than the two invoices: the first settled, the rest on the second.
                        {K::Invoices, C::Probable, "1006", {{"FA10481", 116316000}, {"FA11435", 33684000}}},
                        {K::Customer, C::Probable, "1004", {{"FA10185", 30000000}}},
                        {K::Nothing, C::None, "", {}},
                        {K::Debit, C::None, "", {}},
                    });
}

TEST(BankMatch, Mt940SampleAgainstTheDemoData)
{
    ExpectProposals(ReadMt940(Sample("releve-mt940.sta")),
                    {
                        {K::Invoices, C::Sure, "1009", {{"FA10341", 15883500}}},
                        {K::Invoices, C::Sure, "1009", {{"FA11848", 3422000}, {"FA12317", 59196500}}},
                        {K::Customer, C::Probable, "1008", {{"FA12057", 5873500}, {"FA12214", 14126500}}},
                        {K::Nothing, C::None, "", {}},
                        {K::Debit, C::None, "", {}},
                    });
}

TEST(BankMatch, DoubtfulInvoiceProposalsAreToCheck)
{
    TDemoBooks Books;
    const TMatcher Matcher(Books.fLookups);
    TBankLine Line;
    // A payer that matches no customer leaves the reference and the amount alone to decide the
    // confidence.
    Line.fPayerName = "QUELQU'UN";
    struct TCase {
        const char* Reference;
        std::int64_t Cents;
        TConfidence Confidence;
    };
    // FA11669 has 34102500 cents due. With 100 more the surplus stays as a rest, which needs a
    // check. A bare number loses one level: exact it is Probable, partial ToCheck, while a
    // prefixed number paid in part is still Probable.
    const TCase Cases[] = {
        {"FA11669", 34102500 + 100, C::ToCheck},          // more than is due: a rest
        {"FA11669 FA12191", 34102500 + 1000, C::ToCheck}, // two customers
        {"FA11669 FA19999", 34102500, C::ToCheck},        // one number unknown
        {"11669", 34102500, C::Probable},                 // bare, exact
        {"11669", 1000, C::ToCheck},                      // bare, partial
        {"fa-11669", 1000, C::Probable},                  // written otherwise, partial
    };
    for (const TCase& Case : Cases) {
        Line.fReference = Case.Reference;
        Line.fAmountCents = Case.Cents;
        const TProposal Proposal = Matcher.Propose(Line);
        EXPECT_EQ(Proposal.fKind, K::Invoices) << Case.Reference;
        EXPECT_EQ(Proposal.fConfidence, Case.Confidence) << Case.Reference;
        // No cent may vanish: what is put on invoices and what is left over add up to the line's
        // amount, whether it is partial, exact or too large.
        EXPECT_EQ(Proposal.fAllocation.AllocatedCents() + Proposal.fAllocation.RestCents(), Case.Cents);
    }
    // Numbers no invoice has fall back to the payer's name, here unknown.
    Line.fReference = "FA19999 99999";
    EXPECT_EQ(Matcher.Propose(Line).fKind, K::Nothing);
}

TEST(BankMatch, InvoiceNumbersInAText)
{
    struct TCase {
        const char* Text;
        std::vector<std::string> Numbers;
        std::vector<bool> Bare;
    };
    // Each number comes back as FA and five digits, once, at its first place. In the second case
    // 12207 is met bare and the later FA12207 does not clear the flag. The third case is refused
    // throughout: a leading zero, six digits, a letter stuck in front or behind, four digits. The
    // fourth keeps a bank reference and a telephone number from passing as invoices.
    const TCase Cases[] = {
        {"REGL FA12191, fa 12207 et FA-11669", {"FA12191", "FA12207", "FA11669"}, {false, false, false}},
        {"12207/FA12191 FA12207", {"FA12207", "FA12191"}, {true, false}},
        {"FA01234 FA123456 X12345 12345Y 1234", {}, {}},
        {"CM2612100001 tel 699112233", {}, {}},
    };
    for (const TCase& Case : Cases) {
        std::vector<bool> Bare;
        EXPECT_EQ(InvoiceNumbersIn(Case.Text, &Bare), Case.Numbers) << Case.Text;
        EXPECT_EQ(Bare, Case.Bare) << Case.Text;
    }
}

TEST(BankMatch, NamesAreComparedWithoutAccentsNorCase)
{
    // The invoice lookups are left unset, so ClosestCustomer must answer from the customer list
    // alone.
    TLookups Lookups;
    Lookups.fCustomers = {{"1", "PHARMACIE SAINTE THÉRÈSE"}, {"2", "PHARMACIE SAINT PAUL"}, {"3", "OFFICINE DU PORT"}};
    const TMatcher Matcher(Lookups);
    const auto Match = Matcher.ClosestCustomer("pharmacie sainte therese");
    ASSERT_TRUE(Match);
    EXPECT_EQ(Match->fIndex, 0u);
    EXPECT_DOUBLE_EQ(Match->fScore, 100);
    EXPECT_LT(Match->fRunnerUp, 100);
    EXPECT_FALSE(Matcher.ClosestCustomer("  "));
}

TEST(BankMatch, TheBoundedSearchFindsWhatTheFullSearchFinds)
{
    TDemoBooks Books;
    const TMatcher Matcher(Books.fLookups);
    const std::vector<std::string> Names = {"PHCIE DU LYCEE BONANJO",  "PHARMACIE LA GRACE",
                                            "STE THERESE KOTTO",       "MOUSSA",
                                            "CENTRALE ESPOIR BERTOUA", "PHARMACIE DU CENTRE"};
    for (const std::string& Name : Names) {
        const auto Match = Matcher.ClosestCustomer(Name);
        ASSERT_TRUE(Match);
        // Starting below zero lets a score of 0 count. An equal score goes to Second, so with 70,
        // 90, 90 the best and the runner-up are both 90 and the margin is nil.
        double Best = -1, Second = -1;
        for (const TCustomerEntry& Customer : Books.fLookups.fCustomers) {
            const double Score = StringManager.Similarity(FoldForSearch(Name), FoldForSearch(Customer.fName));
            if (Score > Best)
                Second = Best, Best = Score;
            else if (Score > Second)
                Second = Score;
        }
        EXPECT_DOUBLE_EQ(Match->fScore, Best) << Name;
        EXPECT_DOUBLE_EQ(Match->fRunnerUp, Second) << Name;
    }
}

TEST(BankMatch, ASecondImportProposesNothing)
{
    const std::string Files[] = {"releve-banque.csv", "releve-camt053.xml", "releve-mt940.sta"};
    for (const std::string& File : Files) {
        SCOPED_TRACE(File);
        // Each call reads the file again, so the second pass depends on keys built anew, not on
        // the first pass's lines.
        const auto Read = [&] {
            if (File.ends_with(".csv"))
                return ReadCsv(Sample(File.c_str()), SampleCsvOptions());
            return File.ends_with(".xml") ? ReadCamt053(Sample(File.c_str())) : ReadMt940(Sample(File.c_str()));
        };
        TDemoBooks Books;
        int Recorded = 0;
        {
            TMatcher Matcher(Books.fLookups);
            Matcher.SetRecordedNotes(Books.fNotes);
            for (const TBankLine& Line : Read().fLines) {
                const TProposal Proposal = Matcher.Propose(Line);
                // Debits and unknown payers have no confidence and leave no note, so the second
                // pass will not see them as recorded.
                if (Proposal.fConfidence != C::None) {
                    Books.Record(Line, Proposal);
                    ++Recorded;
                }
            }
        }
        EXPECT_GE(Recorded, 3);
        TMatcher Again(Books.fLookups);
        Again.SetRecordedNotes(Books.fNotes);
        int Known = 0;
        for (const TBankLine& Line : Read().fLines) {
            const TProposal Proposal = Again.Propose(Line);
            EXPECT_EQ(Proposal.fConfidence, C::None);
            EXPECT_TRUE(Proposal.fAllocation.fLines.empty());
            // The comparison adds 0 or 1 per bank line, so a line that left two notes still counts
            // once, as it did in Recorded.
            Known += Proposal.fKind == K::AlreadyRecorded;
        }
        EXPECT_EQ(Known, Recorded);
    }
}

// The proposals pass over the names that cannot reach a deciding score: they decide as the
// exact best and runner-up would.
TEST(BankMatch, ProposalsByNameDecideAsTheFullSearch)
{
    TDemoBooks Books;
    const TMatcher Matcher(Books.fLookups);
    const TMatcher Exact(Books.fLookups);
    const std::vector<std::string> Names = {
        "PHCIE DU LYCEE BONANJO", "PHARMACIE LA GRACE",  "STE THERESE KOTTO",   "MOUSSA",
        "ETS NDONGO ET FILS",     "PHARMACIE DU CENTRE", "OFFICINE DE LA PAIX", "CENTRALE ESPOIR BERTOUA"};
    for (const std::string& Name : Names) {
        TBankLine Line;
        Line.fAmountCents = 100;
        Line.fPayerName = Name;
        Line.fKey = "REL:000000000001";
        const auto Full = Exact.ClosestCustomer(Name);
        ASSERT_TRUE(Full);
        const double Margin = Full->fScore - Full->fRunnerUp;
        // The limits restate the matcher's own and must change with them. A best score of 72
        // proposes against a runner-up of 68, margin 4, but not against 70, margin 2.
        const bool Proposes = (Full->fScore >= 85 && Margin >= 8) || (Full->fScore >= 70 && Margin >= 3);
        const TProposal Proposal = Matcher.Propose(Line);
        EXPECT_EQ(Proposal.fKind == TProposalKind::Customer, Proposes) << Name << " " << Full->fScore;
        if (Proposes) {
            EXPECT_EQ(Proposal.fCustomerCode, Books.fLookups.fCustomers[Full->fIndex].fCode) << Name;
            EXPECT_DOUBLE_EQ(Proposal.fNameScore, Full->fScore) << Name;
        }
    }
}

} // namespace test_bank_match
