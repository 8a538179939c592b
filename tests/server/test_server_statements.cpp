// Statements: RTF that other readers accept (LibreOffice reads them back as text), the
// aging buckets and the statement keys.
#include <algorithm>

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include "ServerFixture.h"
#include "rtf/TRtfEncoding.h"
#include "server/LStatementRtf_Unit.h"
#include "server/LStatementTable_Unit.h"
#include "server/LStatements_Unit.h"
#include "tests/support/TestUtils.h"
#include "wire/lRecords_Unit.h"

namespace test_server_statements {

using ServerFixture::TServerTest;

namespace {

// Braces balance (escaped ones aside) and the outer group closes at the very end.
bool GroupsBalance(const std::string& Rtf)
{
    int Depth = 0;
    for (std::size_t I = 0; I < Rtf.size(); ++I) {
        if (Rtf[I] == '\\') {
            ++I;
            continue;
        }
        if (Rtf[I] == '{')
            ++Depth;
        else if (Rtf[I] == '}' && --Depth == 0)
            return I + 1 == Rtf.size();
        if (Depth < 0)
            return false;
    }
    return false;
}

} // namespace

TEST_F(TServerTest, StatementsAreWellFormedRtfWhoseHeaderTakesAPageSize)
{
    const std::pair<const char*, const char*> Requests[] = {{"RELEVECLIENT", "1001"},
                                                            {"RELEVECLIENT", "9999"},
                                                            {"RELEVEPAYSVILLE", "GABON"},
                                                            {"RELEVEPAYSVILLE", "NOWHERE"},
                                                            {"LISTEFACTURESECHUESUNESEMAINE", ""}};
    for (const auto& [Id, Payload] : Requests) {
        const TDispatchResult Result = Compta(Id, Payload);
        ASSERT_TRUE(Result.Replies()) << Id;
        const std::string& Rtf = Result.Payload;
        EXPECT_TRUE(GroupsBalance(Rtf)) << Id << " " << Payload;
        // What the statement window does before saving.
        const std::string Saved = RtfEncoding::InsertPageSize(Rtf);
        EXPECT_EQ(Saved.rfind("{\\rtf1\\ansi\\ansicpg1252\\paperw11909\\paperh16834\\deff0{\\fonttbl", 0), 0u) << Id;
        EXPECT_TRUE(std::all_of(Rtf.begin(), Rtf.end(), [](char C) { return C == '\n' || (C >= 32 && C < 127); }))
            << Id << ": RTF must be 7-bit";
    }
}

TEST(ServerStatements, AgingPutsWhatRemainsDueInItsBucket)
{
    const QDate Today(2024, 6, 15);
    const struct {
        int DaysLate;
        std::size_t Bucket;
    } Cases[] = {{-5, 0}, {0, 0}, {1, 1}, {30, 1}, {31, 2}, {60, 2}, {61, 3}, {90, 3}, {91, 4}, {400, 4}};
    for (const auto& Case : Cases) {
        TInvoiceStanding Invoice;
        Invoice.Invoice.Date = Today.addDays(-Case.DaysLate - 30);
        Invoice.Invoice.AmountCents = 1000;
        Invoice.PaidCents = 250;
        TInvoiceStanding Settled = Invoice;
        Settled.PaidCents = 1500; // overpaid: nothing remains, nothing is aged
        const Statements::TAging Aging = Statements::AgingOf({Invoice, Settled}, Today);
        for (std::size_t B = 0; B < 5; ++B)
            EXPECT_EQ(Aging.Buckets[B], B == Case.Bucket ? 750 : 0) << Case.DaysLate << " days, bucket " << B;
    }
    TInvoiceStanding Long;
    Long.Invoice.Date = Today.addDays(-60);
    Long.Invoice.TermsDays = 60; // due today
    Long.Invoice.AmountCents = 10;
    EXPECT_EQ(Statements::AgingOf({Long}, Today).Buckets[0], 10);
}

TEST(ServerStatements, KeysSelectCountriesAndTheCameroonTowns)
{
    const struct {
        const char* Key;
        const char* Country;
        const char* City;
        bool Match;
    } Cases[] = {
        {"CAMEROUN-DOUALA", "CAMEROUN", "DOUALA", true},
        {"CAMEROUN-DOUALA", "CAMEROUN", "YAOUNDE", false},
        {"CAMEROUN-YAOUNDE", "CAMEROUN", "YAOUNDE", true},
        {"CAMEROUN-EXTERIEUR", "CAMEROUN", "GAROUA", true},
        {"CAMEROUN-EXTERIEUR", "CAMEROUN", "", true},
        {"CAMEROUN-EXTERIEUR", "CAMEROUN", "DOUALA", false},
        {"CAMEROUN-EXTERIEUR", "GABON", "GAROUA", false},
        {"CAMEROUN", "CAMEROUN", "DOUALA", true},
        {"GABON", "GABON", "LIBREVILLE", true},
        {"GABON", "gabon", "LIBREVILLE", false},
        {"CAMEROUN-DOUALA", "GABON", "DOUALA", false},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(Wire::MatchesStatementKey(Case.Key, Case.Country, Case.City), Case.Match)
            << Case.Key << " " << Case.Country << " " << Case.City;
}

TEST_F(TServerTest, LibreOfficeReadsTheStatements)
{
    const QString Soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (Soffice.isEmpty())
        GTEST_SKIP() << "LibreOffice (soffice) is not installed";

    // FA10004 falls due on 11/06; with its payment gone it is due again and listed.
    ASSERT_EQ(Compta("SUPPRPAIEMENT", "FA10004;1").Payload, "OK");
    const std::filesystem::path Dir = TestUtils::WorkDir();
    const struct {
        const char* File;
        const char* Id;
        const char* Payload;
    } Files[] = {{"client", "RELEVECLIENT", "1001"},
                 {"area", "RELEVEPAYSVILLE", "CAMEROUN-EXTERIEUR"},
                 {"due", "LISTEFACTURESECHUESUNESEMAINE", ""}};
    QStringList Arguments = {QStringLiteral("-env:UserInstallation=file://") +
                                 QString::fromStdString((Dir / "lo-profile").string()),
                             QStringLiteral("--headless"),
                             QStringLiteral("--convert-to"),
                             QStringLiteral("txt:Text (encoded):UTF8"),
                             QStringLiteral("--outdir"),
                             QString::fromStdString((Dir / "out").string())};
    for (const auto& F : Files) {
        TestUtils::WriteFile(Dir / (std::string(F.File) + ".rtf"), Compta(F.Id, F.Payload).Payload);
        Arguments << QString::fromStdString((Dir / (std::string(F.File) + ".rtf")).string());
    }
    QProcess Office;
    Office.start(Soffice, Arguments);
    ASSERT_TRUE(Office.waitForFinished(180000)) << "LibreOffice did not finish";

    const std::string Nbsp = "\xC2\xA0";
    const std::string Client = TestUtils::ReadFile(Dir / "out" / "client.txt");
    for (const std::string& Expected :
         {std::string("Relevé de compte client"), std::string("Client : 1001 – PHARMACIE DU CENTRE"),
          std::string("Paiement n° 1 : Virement BICEC"), "100" + Nbsp + "000,00", "20" + Nbsp + "000,50",
          "Solde dû : 129" + Nbsp + "999,50", std::string("Plus de 90 jours"), "29" + Nbsp + "999,50"})
        EXPECT_NE(Client.find(Expected), std::string::npos) << Expected << "\n" << Client;

    const std::string Area = TestUtils::ReadFile(Dir / "out" / "area.txt");
    EXPECT_NE(Area.find("Relevé CAMEROUN-EXTERIEUR"), std::string::npos) << Area;
    EXPECT_NE(Area.find("PHARMACIE DE L'AMITIÉ"), std::string::npos) << Area;
    EXPECT_NE(Area.find("GAROUA"), std::string::npos) << Area;
    EXPECT_EQ(Area.find("PHARMACIE DU CENTRE"), std::string::npos) << Area; // DOUALA has its own key

    const std::string Due = TestUtils::ReadFile(Dir / "out" / "due.txt");
    EXPECT_NE(Due.find("FA10004"), std::string::npos) << Due;
    EXPECT_NE(Due.find("11/06/2024"), std::string::npos) << Due;
    EXPECT_EQ(Due.find("FA10001"), std::string::npos) << Due; // due on 19/06, not yet
}

namespace {

// Balances whose amounts run to millions, beside a company name longer than any column.
std::vector<TCustomerBalance> LargeBalances()
{
    TCustomerBalance Long;
    Long.Customer = {"1001", "PHARMACIE CENTRALE DE L'HÔPITAL GÉNÉRAL DE RÉFÉRENCE DE DOUALA-BONANJO", "DOUALA",
                     "CAMEROUN", ""};
    Long.FollowedCount = 128;
    Long.InvoicedCents = 612023500;
    Long.PaidCents = 1234567;
    TCustomerBalance Short;
    Short.Customer = {"1002", "PHARMACIE DU LAC", "GAROUA", "CAMEROUN", ""};
    Short.FollowedCount = 3;
    Short.InvoicedCents = 99999999999;
    Short.PaidCents = 0;
    return {Long, Short};
}

// The \cellx positions of the first table row of Rtf, as widths.
std::vector<int> FirstRowWidths(const std::string& Rtf)
{
    std::vector<int> Widths;
    const std::size_t RowEnd = Rtf.find("\\row");
    int Previous = 0;
    for (std::size_t P = Rtf.find("\\cellx"); P < RowEnd; P = Rtf.find("\\cellx", P + 1)) {
        const int Right = std::stoi(Rtf.substr(P + 6));
        Widths.push_back(Right - Previous);
        Previous = Right;
    }
    return Widths;
}

// The type size (half-points) of the first table row's cells.
int FirstRowHalfPoints(const std::string& Rtf)
{
    const std::size_t Cell = Rtf.find("\\fs", Rtf.find("\\intbl"));
    return Cell == std::string::npos ? 0 : std::stoi(Rtf.substr(Cell + 3));
}

// What a cell adds to its text: the gap on both sides.
constexpr int kGaps = 2 * TStatementRtf::kCellGap;

} // namespace

TEST(ServerStatements, ColumnsFitTheirLongestCellAndTheTableTheA4Page)
{
    // The customer with millions beside the long name (the hundreds of millions of the other
    // one are left to the LibreOffice test: with them the table may run into the margin).
    const std::string Rtf = Statements::AreaStatement("CAMEROUN", {LargeBalances().front()}, QDate(2024, 6, 17));
    const std::vector<int> Widths = FirstRowWidths(Rtf);
    ASSERT_EQ(Widths.size(), 7u) << Rtf;
    int Total = 0;
    for (int W : Widths)
        Total += W;
    // The long name wraps inside the page instead of pushing the table past the margin.
    EXPECT_EQ(Total, Statements::kPageTextWidth);
    // "6 107 889,33" in bold, the balance: its column holds it on one line.
    const int Size = FirstRowHalfPoints(Rtf);
    EXPECT_GE(Widths[6], Statements::TextWidthTwips("6\xC2\xA0"
                                                    "107\xC2\xA0"
                                                    "889,33",
                                                    Size, true) +
                             kGaps);
    EXPECT_GE(Widths[4], Statements::TextWidthTwips("Montant TTC", Size, true) + kGaps);

    // Widths follow the text: wider digits, bold and larger type each need more room.
    const struct {
        std::string Narrow, Wide;
        int NarrowSize, WideSize;
        bool NarrowBold, WideBold;
    } Cases[] = {
        {"1 000,00", "10 000,00", 18, 18, false, false}, {"iiii", "MMMM", 18, 18, false, false},
        {"Total", "Total", 18, 18, false, true},         {"Total", "Total", 18, 24, false, false},
        {"E", "\xC3\x89", 18, 18, false, false}, // É is no narrower than E
    };
    for (const auto& C : Cases)
        EXPECT_LE(Statements::TextWidthTwips(C.Narrow, C.NarrowSize, C.NarrowBold),
                  Statements::TextWidthTwips(C.Wide, C.WideSize, C.WideBold))
            << C.Narrow << " / " << C.Wide;
}

TEST(ServerStatements, UsualCompanyNamesStayOnOneLineBesideAmountsThatNeverWrap)
{
    auto Balance = [](const char* Code, const char* Name, const char* City, std::int64_t Invoiced, std::int64_t Paid) {
        TCustomerBalance B;
        B.Customer = {Code, Name, City, "CAMEROUN", ""};
        B.FollowedCount = 412;
        B.InvoicedCents = Invoiced;
        B.PaidCents = Paid;
        return B;
    };
    // A country's totals run to thousands of millions, in bold.
    const std::string Rtf = Statements::AreaStatement(
        "CAMEROUN",
        {Balance("1001", "PHARMACIE BETHESDA", "DOUALA", 72345678912, 50000000000),
         Balance("1002", "PHARMACIE DE L'HÔPITAL", "NGAOUNDERE", 70710172088, 47455729000),
         Balance("1003", "PHARMACIE CENTRALE DE LA RÉUNIFICATION BONAMOUSSADI", "DOUALA", 0, 0)},
        QDate(2024, 6, 17));
    const std::vector<int> Widths = FirstRowWidths(Rtf);
    ASSERT_EQ(Widths.size(), 7u) << Rtf;
    const int Size = FirstRowHalfPoints(Rtf);
    // Smaller type makes the room, not narrower amounts.
    EXPECT_LT(Size, 18);
    EXPECT_GE(Size, 14);
    int Total = 0;
    for (int W : Widths)
        Total += W;
    EXPECT_EQ(Total, Statements::kPageTextWidth);

    const std::string Nbsp = "\xC2\xA0";
    const struct {
        std::size_t Col;
        std::string Text;
        bool Bold;
    } OneLine[] = {
        {1, "PHARMACIE BETHESDA", false},
        {1, "PHARMACIE DE L'HÔPITAL", false},
        {1, "RÉUNIFICATION", false}, // a long name wraps between words, never inside one
        {2, "NGAOUNDERE", false},
        {4, "1" + Nbsp + "430" + Nbsp + "558" + Nbsp + "510,00", true},
        {5, "974" + Nbsp + "557" + Nbsp + "290,00", true},
        {6, "456" + Nbsp + "001" + Nbsp + "220,00", true},
    };
    for (const auto& Cell : OneLine)
        EXPECT_GE(Widths[Cell.Col], Statements::TextWidthTwips(Cell.Text, Size, Cell.Bold) + kGaps) << Cell.Text;

    // A statement with room for its names keeps the usual type.
    const std::string Small = Statements::AreaStatement(
        "CAMEROUN", {Balance("1001", "PHARMACIE BETHESDA", "DOUALA", 12345600, 0)}, QDate(2024, 6, 17));
    EXPECT_EQ(FirstRowHalfPoints(Small), 18);
}

// LibreOffice lays the statement out on an A4 page; its PDF read back as text keeps every
// amount, and the usual names, on one line.
TEST(ServerStatements, LibreOfficeLaysOutEveryAmountOnOneLine)
{
    const QString Soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    const QString PdfToText = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    ASSERT_FALSE(Soffice.isEmpty() || PdfToText.isEmpty()) << "soffice and pdftotext: scripts/install-deps.sh --test";
    const std::filesystem::path Dir = TestUtils::WorkDir();
    // The page size goes in as the client writes it, after the fourth backslash.
    // With usual names beside them, which must not wrap either.
    std::vector<TCustomerBalance> Balances = LargeBalances();
    for (const char* Name : {"PHARMACIE BETHESDA", "PHARMACIE DE L'HÔPITAL"}) {
        TCustomerBalance Usual;
        Usual.Customer = {"1003", Name, "NGAOUNDERE", "CAMEROUN", ""};
        Balances.push_back(Usual);
    }
    std::string Rtf = Statements::AreaStatement("CAMEROUN", Balances, QDate(2024, 6, 17));
    Rtf.insert(Rtf.find("\\deff0") + 1, "paperw11909\\paperh16834\\");
    TestUtils::WriteFile(Dir / "area.rtf", Rtf);

    QProcess Office;
    Office.start(Soffice, {QStringLiteral("-env:UserInstallation=file://") +
                               QString::fromStdString((Dir / "lo-profile").string()),
                           QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("pdf"),
                           QStringLiteral("--outdir"), QString::fromStdString(Dir.string()),
                           QString::fromStdString((Dir / "area.rtf").string())});
    ASSERT_TRUE(Office.waitForFinished(180000)) << "LibreOffice did not finish";
    QProcess Text;
    Text.start(PdfToText, {QString::fromStdString((Dir / "area.pdf").string()), QStringLiteral("-")});
    ASSERT_TRUE(Text.waitForFinished(60000));
    std::string Out = Text.readAllStandardOutput().toStdString();
    for (std::size_t P = Out.find("\xC2\xA0"); P != std::string::npos; P = Out.find("\xC2\xA0", P))
        Out.replace(P, 2, " ");
    for (const char* Amount :
         {"6 120 235,00", "6 107 889,33", "999 999 999,99", "1 006 120 234,99", "1 006 107 889,32", "12 345,67"})
        EXPECT_NE(Out.find(Amount), std::string::npos) << Amount << " wraps or is missing:\n" << Out;
    EXPECT_NE(Out.find("Montant TTC"), std::string::npos) << Out;
    for (const char* Name : {"PHARMACIE BETHESDA", "PHARMACIE DE L'HÔPITAL"})
        EXPECT_NE(Out.find(Name), std::string::npos) << Name << " wraps or is missing:\n" << Out;
}

} // namespace test_server_statements
