// Demo data: deterministic, valid for the client's checks, every status present.
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "server/LDemoData_Unit.h"
#include "server/LServerFormat_Unit.h"
#include "server/LServerRepository_Unit.h"

namespace test_server_demo {

namespace {

// Checks byte by byte, so an accented letter in UTF-8 fails on its first byte, as do lower case,
// digits and an empty string. "YAOUNDE" passes, "YAOUNDÉ" does not.
bool CapitalsWithoutAccents(const std::string& S)
{
    if (S.empty())
        return false;
    for (char C : S)
        if (!((C >= 'A' && C <= 'Z') || C == ' ' || C == '-' || C == '\''))
            return false;
    return true;
}

} // namespace

TEST(ServerDemo, SameOptionsGiveTheSameDatabase)
{
    TDemoOptions Options;
    Options.Customers = 40;
    // A fixed day, so the dates generated do not depend on when the test runs.
    Options.Today = QDate(2024, 6, 15);
    std::string Dumps[3];
    for (int I = 0; I < 3; ++I) {
        // Passes 0 and 1 share a seed and must give equal dumps; pass 2 takes the next seed and
        // must differ, which shows that the seed really reaches the data.
        if (I == 2)
            Options.Seed += 1;
        // A new in-memory database for each pass, so no dump holds rows from an earlier one.
        TServerRepository Repository;
        ASSERT_TRUE(Repository.Open(QStringLiteral(":memory:")));
        ASSERT_TRUE(Repository.Import(MakeDemoData(Options)));
        Dumps[I] = Repository.Dump();
    }
    EXPECT_EQ(Dumps[0], Dumps[1]);
    EXPECT_NE(Dumps[0], Dumps[2]);
}

// Checks the records one by one, then derives each followed invoice's status from its amount and
// the sum of its payments, to see that all four statuses are well represented.
TEST(ServerDemo, RecordsPassTheClientsChecksAndCoverEveryStatus)
{
    TDemoOptions Options;
    Options.Today = QDate(2024, 6, 15);
    const TDataSet Data = MakeDemoData(Options);
    ASSERT_EQ(Data.Customers.size(), 300u);

    std::set<std::string> Codes, Countries, CameroonTowns;
    for (const TCustomer& C : Data.Customers) {
        EXPECT_TRUE(ServerFormat::IsClientCode(C.Code)) << C.Code;
        // insert reports false in second for a code already present, so this line rejects
        // duplicates; the invoice numbers below are checked the same way.
        EXPECT_TRUE(Codes.insert(C.Code).second) << C.Code;
        EXPECT_TRUE(CapitalsWithoutAccents(C.City)) << C.City;
        EXPECT_TRUE(CapitalsWithoutAccents(C.Country)) << C.Country;
        // The semicolon separates fields in the protocol's payloads, so one inside a name would
        // shift the fields after it.
        EXPECT_EQ(C.Name.find(';'), std::string::npos) << C.Name;
        Countries.insert(C.Country);
        if (C.Country == "CAMEROUN")
            CameroonTowns.insert(C.City);
    }
    EXPECT_GE(Countries.size(), 4u);
    EXPECT_TRUE(CameroonTowns.count("DOUALA") && CameroonTowns.count("YAOUNDE"));
    EXPECT_GE(CameroonTowns.size(), 5u);

    // The pointers refer to elements of Data.Invoices, which is const and outlives this map, so
    // they stay valid.
    std::map<std::string, const TInvoice*> Invoices;
    for (const TInvoice& I : Data.Invoices) {
        EXPECT_TRUE(ServerFormat::IsInvoiceNumber(I.Number)) << I.Number;
        EXPECT_TRUE(Invoices.emplace(I.Number, &I).second) << I.Number;
        EXPECT_TRUE(Codes.count(I.CustomerCode));
        // The window is the 183 days up to Today: from 15/12/2023 to 15/06/2024, both ends
        // included.
        EXPECT_TRUE(I.Date <= Options.Today && I.Date >= Options.Today.addDays(-183)) << I.Number;
        EXPECT_GT(I.AmountCents, 0);
    }
    EXPECT_LT(Data.Followed.size(), Data.Invoices.size()); // some are left to add

    std::map<std::string, std::int64_t> Paid;
    for (const TPayment& P : Data.Payments) {
        // Asserted rather than expected: for an unknown number, the lookup on the next line would
        // insert a null pointer and then read through it.
        ASSERT_TRUE(Invoices.count(P.InvoiceNumber));
        EXPECT_TRUE(P.Date >= Invoices[P.InvoiceNumber]->Date && P.Date <= Options.Today);
        EXPECT_GT(P.AmountCents, 0);
        // An invoice may have several payments, so they are added up before its status is judged.
        Paid[P.InvoiceNumber] += P.AmountCents;
    }
    // Only followed invoices are counted. One without payments has no entry in Paid yet, and
    // operator[] supplies 0 for it.
    std::map<std::string, int> Statuses;
    for (const std::string& Number : Data.Followed)
        ++Statuses[std::string(
            ServerFormat::StatusWord(ServerFormat::StatusOf(Invoices[Number]->AmountCents, Paid[Number])))];
    for (const char* Status : {"due", "partiel", "paye", "surpaye"})
        EXPECT_GE(Statuses[Status], 20) << Status;
}

// At the largest customer count the protocol's codes can hold, every invoice number must still
// have the valid form, and neither codes nor numbers may repeat.
TEST(ServerDemo, TenThousandCustomersFitTheNumberRanges)
{
    TDemoOptions Options;
    Options.Customers = TDemoOptions::ProtocolCustomers;
    Options.Today = QDate(2024, 6, 15);
    const TDataSet Data = MakeDemoData(Options);
    std::set<std::string> Codes, Numbers;
    for (const TCustomer& C : Data.Customers)
        Codes.insert(C.Code);
    for (const TInvoice& I : Data.Invoices) {
        EXPECT_TRUE(ServerFormat::IsInvoiceNumber(I.Number)) << I.Number;
        Numbers.insert(I.Number);
    }
    // A set drops repeats, so its size equals the expected count only when all codes differ.
    EXPECT_EQ(Codes.size(), 10000u);
    EXPECT_EQ(Numbers.size(), Data.Invoices.size());
}

// Past the protocol's codes (a stress case): the four-digit customers and their invoices stay
// within the protocol's ranges, the others follow them.
TEST(ServerDemo, AHundredThousandCustomersKeepTheFirstTenThousandWithinTheProtocol)
{
    TDemoOptions Options;
    Options.Customers = TDemoOptions::MaxCustomers;
    Options.Today = QDate(2024, 6, 15);
    const TDataSet Data = MakeDemoData(Options);
    std::set<std::string> Codes, Numbers;
    std::size_t ShortCodes = 0;
    for (const TCustomer& C : Data.Customers) {
        Codes.insert(C.Code);
        // Counts the codes the protocol accepts; the other 90,000 of the 100,000 are longer and
        // must not match.
        ShortCodes += ServerFormat::IsClientCode(C.Code) ? 1 : 0;
    }
    EXPECT_EQ(Codes.size(), 100000u);
    EXPECT_EQ(ShortCodes, 10000u);
    for (const TInvoice& I : Data.Invoices) {
        Numbers.insert(I.Number);
        // Only invoices of customers with a protocol code are held to the protocol's number form;
        // for the rest, being unique is enough.
        if (ServerFormat::IsClientCode(I.CustomerCode)) {
            EXPECT_TRUE(ServerFormat::IsInvoiceNumber(I.Number)) << I.Number;
        }
    }
    EXPECT_EQ(Numbers.size(), Data.Invoices.size());

    // The database takes the longer codes and numbers.
    std::map<std::string, std::string> CustomerOf;
    // Followed holds invoice numbers alone, so this map is needed to get back to the customer of
    // each.
    for (const TInvoice& I : Data.Invoices)
        CustomerOf[I.Number] = I.CustomerCode;
    // A set, because a customer with several followed invoices counts once. Its size is the number
    // of balances expected from the database: one for each customer with at least one followed
    // invoice.
    std::set<std::string> Following;
    for (const std::string& Number : Data.Followed)
        Following.insert(CustomerOf[Number]);
    TServerRepository Repository;
    ASSERT_TRUE(Repository.Open(QStringLiteral(":memory:")));
    ASSERT_TRUE(Repository.Import(Data));
    EXPECT_EQ(Repository.CustomerBalances().value().size(), Following.size());
}

} // namespace test_server_demo
