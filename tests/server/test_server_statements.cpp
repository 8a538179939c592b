// Statements: RTF that other readers accept (LibreOffice reads them back as text), the
// aging buckets and the statement keys.
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <algorithm>
#include <gtest/gtest.h>

#include "ServerFixture.h"
#include "rtf/TRtfEncoding.h"
#include "server/LStatements_Unit.h"
#include "tests/support/TestUtils.h"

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
    const std::pair<const char*, const char*> Requests[] = {
        {"RELEVECLIENT", "1001"}, {"RELEVECLIENT", "9999"}, {"RELEVEPAYSVILLE", "GABON"},
        {"RELEVEPAYSVILLE", "NOWHERE"}, {"LISTEFACTURESECHUESUNESEMAINE", ""}};
    for (const auto& [Id, Payload] : Requests) {
        const TDispatchResult Result = Compta(Id, Payload);
        ASSERT_TRUE(Result.Reply) << Id;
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
        {"CAMEROUN-DOUALA", "CAMEROUN", "DOUALA", true},      {"CAMEROUN-DOUALA", "CAMEROUN", "YAOUNDE", false},
        {"CAMEROUN-YAOUNDE", "CAMEROUN", "YAOUNDE", true},    {"CAMEROUN-EXTERIEUR", "CAMEROUN", "GAROUA", true},
        {"CAMEROUN-EXTERIEUR", "CAMEROUN", "", true},         {"CAMEROUN-EXTERIEUR", "CAMEROUN", "DOUALA", false},
        {"CAMEROUN-EXTERIEUR", "GABON", "GAROUA", false},     {"CAMEROUN", "CAMEROUN", "DOUALA", true},
        {"GABON", "GABON", "LIBREVILLE", true},               {"GABON", "gabon", "LIBREVILLE", false},
        {"CAMEROUN-DOUALA", "GABON", "DOUALA", false},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(Statements::MatchesKey(Case.Key, Case.Country, Case.City), Case.Match)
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
                             QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                             QStringLiteral("txt:Text (encoded):UTF8"), QStringLiteral("--outdir"),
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
