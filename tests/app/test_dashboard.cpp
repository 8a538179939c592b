// The "Tableau de bord" window against the scripted peer: its figures for the reference
// server's demo data, the aging of every customer from a server that speaks the aging read
// and, from one that does not, the selected customer's own from its invoices, the filter,
// the sort, the double-click that opens a customer, and the exports.
#include <fstream>
#include <map>
#include <sstream>

#include <QCheckBox>
#include <QProcess>
#include <QStandardPaths>

// The server's records come before the fixture, which brings the peer's records of the same
// names into the global namespace.
// clang-format off
#include "server/LDemoData_Unit.h"
#include "server/LRequestDispatcher_Unit.h"
#include "server/LServerRepository_Unit.h"
#include "MainWindowFixture.h"
// clang-format on
#include "app/dashboard/LDashboard_Unit.h"
#include "session/LDashboardFigures_Unit.h"
#include "text/LDisplayText_unit.h"
#include "toolkit/TGridCsv.h"
#include "wire/lValues_Unit.h"

namespace test_dashboard {

using namespace MainWindowTest;

namespace {

// The demo data of the reference server (300 customers, the default seed) and what its
// accounting side answers for them, on a day fixed so that the aging does not move.
struct TDemo {
    TDataSet Data;
    std::string Customers; // GRILLECLIENTS
    std::string Aging;     // ANTERIORITE
    static const TDemo& Get()
    {
        static const TDemo Demo = [] {
            TDemo D;
            TDemoOptions Options;
            Options.Today = QDate(2026, 12, 16);
            D.Data = MakeDemoData(Options);
            TServerRepository Repository;
            EXPECT_TRUE(Repository.Open(QStringLiteral(":memory:")) && Repository.Import(D.Data));
            TRequestDispatcher Dispatcher(Repository, [&] { return Options.Today; });
            Dispatcher.SetAging(true);
            D.Customers = Dispatcher.Handle(TServerSide::Compta, "GRILLECLIENTS", "").Payload;
            D.Aging = Dispatcher.Handle(TServerSide::Compta, "ANTERIORITE", "").Payload;
            return D;
        }();
        return Demo;
    }
};

std::vector<std::string> Split(const std::string& Text)
{
    std::vector<std::string> Fields;
    for (const std::string_view F : Wire::SplitFields(Text))
        Fields.emplace_back(F);
    return Fields;
}

int64_t Cents(const std::string& Text) { return Wire::CentsOfExact(Text).value_or(-1); }

std::string Poppler(const char* Tool, const QStringList& Arguments)
{
    const QString Program = QStandardPaths::findExecutable(QString::fromLatin1(Tool));
    if (Program.isEmpty())
        return {};
    QProcess P;
    P.start(Program, Arguments);
    return P.waitForFinished(60000) ? P.readAllStandardOutput().toStdString() : std::string();
}

std::string ReadFile(const std::string& Name)
{
    std::ifstream File(Name, std::ios::binary);
    std::stringstream Text;
    Text << File.rdbuf();
    return Text.str();
}

} // namespace

class DashboardWindow : public MainWindow {
protected:
    // The peer serves the demo customers (the first has one invoice of its own, so that the
    // cascade ends); with Aging, it speaks the aging read too.
    void StartOnDemo(bool Aging)
    {
        const TDemo& Demo = TDemo::Get();
        const std::vector<std::string> F = Split(Demo.Customers);
        Peer->Ledger = TestPeer::TLedger{};
        for (size_t I = 0; I + 4 < F.size(); I += 5)
            Peer->Ledger.Customers.push_back({F[I], F[I + 1], F[I + 2], F[I + 3], F[I + 4]});
        Peer->Ledger.Invoices = {{F[0], "FA19999", "01/12/2026", "100,00", "due"}};
        if (Aging) {
            Peer->Extensions = "CLES;ANTERIORITE";
            Peer->Override = [](TServer, const std::string& Id, const std::string&) -> std::optional<std::string> {
                if (Id == "ANTERIORITE")
                    return TDemo::Get().Aging;
                return std::nullopt;
            };
        }
        Start();
        ASSERT_TRUE(WaitFor([&] { return AllGreen(); }));
    }

    TDashboard_Form& Open()
    {
        Form->TableauDeBord_MenuItem->trigger();
        TDashboard_Form* Board = Form->Dashboard();
        EXPECT_NE(Board, nullptr);
        return *Board;
    }

    static std::vector<std::string> Column(TMyStringGrid& Grid, const std::string& Name)
    {
        std::vector<std::string> Out;
        for (int Row = Grid.GetFixedRows(); Row < Grid.GetRowCount(); ++Row)
            Out.push_back(Grid.GetCellByColName(Name, Row));
        return Out;
    }
};

TEST_F(DashboardWindow, FiguresAreThoseOfTheDemoData)
{
    StartOnDemo(false);
    TDashboard_Form& Board = Open();
    ASSERT_TRUE(Board.isVisible());

    // Worked out here from the demo records themselves: each customer's followed invoices
    // less their payments.
    const TDataSet& Data = TDemo::Get().Data;
    std::map<std::string, int64_t> Balance;
    std::map<std::string, const ::TCustomer*> Customer;
    for (const ::TCustomer& C : Data.Customers)
        Customer[C.Code] = &C;
    const std::set<std::string> Followed(Data.Followed.begin(), Data.Followed.end());
    std::map<std::string, std::string> OwnerOf;
    for (const ::TInvoice& I : Data.Invoices)
        if (Followed.count(I.Number)) {
            Balance[I.CustomerCode] += I.AmountCents;
            OwnerOf[I.Number] = I.CustomerCode;
        }
    for (const ::TPayment& P : Data.Payments)
        if (OwnerOf.count(P.InvoiceNumber))
            Balance[OwnerOf[P.InvoiceNumber]] -= P.AmountCents;
    int64_t Owed = 0;
    int InCredit = 0;
    std::map<std::string, int64_t> ByCountry;
    std::vector<std::pair<int64_t, std::string>> Debtors;
    for (const auto& [Code, Cents] : Balance) {
        Owed += std::max<int64_t>(Cents, 0);
        InCredit += Cents < 0;
        ByCountry[Customer[Code]->Country] += std::max<int64_t>(Cents, 0);
        if (Cents > 0)
            Debtors.push_back({-Cents, Code});
    }
    std::sort(Debtors.begin(), Debtors.end());
    ASSERT_GT(InCredit, 0) << "the demo data have customers in credit";

    const Dashboard::TFigures& F = Board.Figures();
    EXPECT_EQ(F.Customers, int(Balance.size()));
    EXPECT_EQ(F.OwedCents, Owed);
    EXPECT_EQ(F.InCredit, InCredit);
    EXPECT_EQ(F.Unreadable, 0);
    std::map<std::string, int64_t> Shown;
    for (const Dashboard::TAreaTotal& Area : F.ByCountry)
        Shown[Area.Label] = Area.OwedCents;
    EXPECT_EQ(Shown, ByCountry);
    // The chart's bars, largest first.
    for (size_t I = 1; I < F.ByCountry.size(); ++I)
        EXPECT_GE(F.ByCountry[I - 1].OwedCents, F.ByCountry[I].OwedCents);

    std::vector<std::string> Top;
    for (size_t I = 0; I < 20; ++I)
        Top.push_back(Debtors[I].second);
    EXPECT_EQ(Column(*Board.DebiteursGrid, "Client"), Top);
    EXPECT_EQ(Board.TotalDu_Label->Caption(), "Total dû : " + FormatAmount(Wire::CentsText(Owed)));
    EXPECT_EQ(Board.Crediteurs_Label->Caption().rfind("Clients créditeurs : " + std::to_string(InCredit) + " (", 0),
              0u);
}

TEST_F(DashboardWindow, AgingOfEveryCustomerComesFromTheServerThatSpeaksIt)
{
    StartOnDemo(true);
    Flush();
    TDashboard_Form& Board = Open();
    ASSERT_TRUE(WaitFor([&] { return Board.AgingOfEveryCustomer(); }));
    Flush();
    EXPECT_EQ(std::count(Compta().begin(), Compta().end(), "ANTERIORITE;"), 1);
    EXPECT_EQ(Board.AnterioriteSource_Label->Caption(), TDashboard_Form::kAgingFromServer);

    // Every record of the reply, with the customer's name.
    const std::vector<std::string> F = Split(TDemo::Get().Aging);
    ASSERT_EQ(F.size() % 6, 0u);
    std::vector<std::string> Codes;
    std::vector<std::string> LateCodes;
    for (size_t I = 0; I < F.size(); I += 6) {
        Codes.push_back(F[I]);
        if (Cents(F[I + 2]) + Cents(F[I + 3]) + Cents(F[I + 4]) + Cents(F[I + 5]) > 0)
            LateCodes.push_back(F[I]);
    }
    ASSERT_GT(Codes.size(), LateCodes.size());
    ASSERT_FALSE(LateCodes.empty());
    TMyStringGrid& Grid = *Board.AnterioriteGrid;
    EXPECT_EQ(Column(Grid, "Client"), Codes);
    const int Row = RowOf(Grid, F[0], "Client");
    EXPECT_EQ(Grid.GetCellByColName("Plus de 90 jours", Row), F[5]);
    EXPECT_EQ(Grid.GetCellByColName("Societe", Row),
              ClientsGrid->GetCellByColName("Societe", RowOf(*ClientsGrid, F[0], "Client")));
    EXPECT_EQ(Cents(Grid.GetCellByColName("Total", Row)),
              Cents(F[1]) + Cents(F[2]) + Cents(F[3]) + Cents(F[4]) + Cents(F[5]));

    // "en retard seulement", then every customer again.
    Board.EnRetard_CheckBox->click();
    EXPECT_EQ(Column(Grid, "Client"), LateCodes);
    Board.EnRetard_CheckBox->click();
    EXPECT_EQ(Column(Grid, "Client"), Codes);

    // A click on a title sorts by that column, again reverses it.
    const TRect Title = Board.Anteriorite_StringGrid->CellRect(Grid.GetColIndex("Plus de 90 jours"), 0);
    ASSERT_GT(Title.Right, Title.Left);
    for (const bool Ascending : {true, false}) {
        QTest::mouseClick(Board.Anteriorite_StringGrid->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(Title.Left + 3, Title.Top + 3));
        const std::vector<std::string> Sorted = Column(Grid, "Plus de 90 jours");
        ASSERT_EQ(Sorted.size(), Codes.size());
        for (size_t I = 1; I < Sorted.size(); ++I)
            EXPECT_TRUE(Ascending ? Cents(Sorted[I - 1]) <= Cents(Sorted[I]) : Cents(Sorted[I - 1]) >= Cents(Sorted[I]))
                << I << " " << Sorted[I - 1] << " " << Sorted[I];
    }

    // The CSV holds the table as shown: filtered, in the program's export format.
    Board.EnRetard_CheckBox->click();
    ASSERT_TRUE(Board.ExportCsv("anteriorite.csv"));
    const std::string Csv = ReadFile("anteriorite.csv");
    ASSERT_EQ(Csv.rfind("\xEF\xBB\xBF", 0), 0u);
    std::vector<std::string> Lines;
    std::stringstream Stream(Csv.substr(3));
    for (std::string Line; std::getline(Stream, Line);)
        Lines.push_back(Line);
    ASSERT_EQ(Lines.size(), LateCodes.size() + 1);
    EXPECT_EQ(Lines[0], "Client;Societe;Non échu;1 à 30 jours;31 à 60 jours;61 à 90 jours;Plus de 90 jours;Total\r");
    for (size_t I = 1; I < Lines.size(); ++I) {
        const std::string Code = Lines[I].substr(0, Lines[I].find(';'));
        const int Shown = RowOf(Grid, Code, "Client");
        ASSERT_GT(Shown, 0) << Lines[I];
        std::string Expected;
        for (int Col = 1; Col <= 8; ++Col)
            Expected += (Col > 1 ? ";" : "") + CsvField(Grid.GetCell(Col, Shown));
        EXPECT_EQ(Lines[I], Expected + "\r");
    }

    // The workbook beside it: the same table, the six amount columns typed, the code and the
    // name as text.
    const TXlsxKinds Kinds = AgingKinds(*Board.Anteriorite_StringGrid);
    EXPECT_EQ(Kinds.size(), 6u);
    EXPECT_EQ(Kinds.count("Client") + Kinds.count("Societe"), 0u);
    EXPECT_EQ(Kinds.count("Plus de 90 jours"), 1u);
    ASSERT_TRUE(Board.ExportXlsx("anteriorite.xlsx"));
    EXPECT_EQ(ReadFile("anteriorite.xlsx").rfind("PK", 0), 0u);
    EXPECT_EQ(Board.ExporterXlsx_Button->Caption(), "Exporter vers le tableur (.xlsx)");
}

TEST_F(DashboardWindow, WithoutTheReadTheSelectedCustomersAgingComesFromItsInvoices)
{
    // 0001 owes 130 000: FA10001 (due, 100 000, dated 05/01/2024, so 132 days late on
    // 15/06/2024 at 30 days' terms) and what remains of FA10002 (partly paid, 50 000, dated
    // 20/02/2024: 86 days late), which its balance gives: 30 000. FA10004 is overpaid, so
    // that remainder is said to be estimated.
    Peer->Ledger.Customers[0].Total = "130000";
    StartLoaded();
    TDashboard_Form& Board = Open();
    Board.Today = Wire::TDate{15, 6, 2024};
    Board.Recompute();
    EXPECT_FALSE(Board.AgingOfEveryCustomer());
    EXPECT_EQ(Board.AnterioriteSource_Label->Caption(),
              std::string(TDashboard_Form::kAgingOfSelected) + TDashboard_Form::kAgingEstimated);
    TMyStringGrid& Grid = *Board.AnterioriteGrid;
    ASSERT_EQ(Grid.GetRowCount(), 2);
    const std::vector<std::string> Expected = {
        "0001", "DEPOT MEDICAL DU LAC", "0,00", "0,00", "0,00", "30000,00", "100000,00", "130000,00"};
    for (int Col = 1; Col <= 8; ++Col)
        EXPECT_EQ(Grid.GetCell(Col, 1), Expected[size_t(Col - 1)]) << Col;

    // Another customer selected: its aging once its invoices have come.
    ClientsGrid->SetRow(RowOf(*ClientsGrid, "0003", "Client"));
    ASSERT_TRUE(WaitFor([&] { return Grid.GetCell(1, 1) == "0003"; }));
    // FA20001, due, 2 500, dated 02/02/2024: 104 days late.
    EXPECT_EQ(Grid.GetCellByColName("Plus de 90 jours", 1), "2500,00");
    EXPECT_EQ(Board.AnterioriteSource_Label->Caption(), TDashboard_Form::kAgingOfSelected);
    // The read is never asked of a server that does not name it.
    Flush();
    EXPECT_EQ(LastCompta("ANTERIORITE"), "");
}

TEST_F(DashboardWindow, DoubleClickOnADebtorSelectsItInTheMainWindow)
{
    StartLoaded();
    TDashboard_Form& Board = Open();
    // Sample customers by what they owe: 0001 (12 000), 0003 (2 500), 0120 (1 000); 0002 owes nothing.
    EXPECT_EQ(Column(*Board.DebiteursGrid, "Client"), (std::vector<std::string>{"0001", "0003", "0120"}));
    Board.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Board));
    Board.Debiteurs_StringGrid->grab();
    const TRect Cell = Board.Debiteurs_StringGrid->CellRect(2, 3);
    const QPoint P(Cell.Left + 3, Cell.Top + 3);
    QTest::mouseClick(Board.Debiteurs_StringGrid->viewport(), Qt::LeftButton, Qt::NoModifier, P);
    QCursor::setPos(Board.Debiteurs_StringGrid->viewport()->mapToGlobal(P));
    QTest::mouseDClick(Board.Debiteurs_StringGrid->viewport(), Qt::LeftButton, Qt::NoModifier, P);
    EXPECT_EQ(ClientsGrid->GetCurrentRowCell("Client"), "0120");
    Flush();
    EXPECT_EQ(LastCompta("GRILLEFACTURES"), "GRILLEFACTURES;0120");
}

TEST_F(DashboardWindow, PdfHoldsTheFiguresTheChartsAndTheTables)
{
    StartOnDemo(false);
    TDashboard_Form& Board = Open();
    ASSERT_TRUE(Board.ExportPdf("tableau.pdf"));
    // The amounts' group separators come out as plain spaces.
    const auto Plain = [](std::string Text) {
        for (const std::string Space : {"\xC2\xA0", "\xE2\x80\xAF"})
            for (size_t At = Text.find(Space); At != std::string::npos; At = Text.find(Space, At))
                Text.replace(At, Space.size(), " ");
        return Text;
    };
    const std::string Text = Plain(Poppler("pdftotext", {QStringLiteral("tableau.pdf"), QStringLiteral("-")}));
    if (Text.empty())
        GTEST_SKIP() << "pdftotext missing: scripts/install-deps.sh --test";
    for (const std::string& Word :
         {std::string("Tableau de bord"), Plain(Board.TotalDu_Label->Caption()), std::string("Total dû par pays"),
          std::string("Total dû par ville"), std::string("CAMEROUN"), Board.Figures().TopDebtors[0].Name})
        EXPECT_NE(Text.find(Word), std::string::npos) << Word << "\n" << Text.substr(0, 600);
}

// The figures worked out on views of the table: a town name shared by two countries stays
// two towns, and only the largest debtors are put in order, ties by code.
TEST(DashboardFigures, AreasAndLargestDebtorsOfAFewRows)
{
    const std::vector<Dashboard::TCustomerRow> Rows = {
        {"C3", "Trois", "PARIS", "FRANCE", 10000},   {"C1", "Un", "PARIS", "CANADA", 2500},
        {"C2", "Deux", "LYON", "FRANCE", 10000},     {"C4", "Quatre", "LYON", "FRANCE", -5000},
        {"C5", "Cinq", "DOUALA", "CAMEROUN", 30000}, {"C6", "Six", "DOUALA", "CAMEROUN", 0},
    };
    const Dashboard::TFigures F = Dashboard::ComputeFigures(Rows, 3);
    EXPECT_EQ(F.Customers, 6);
    EXPECT_EQ(F.OwedCents, 52500);
    EXPECT_EQ(F.InCredit, 1);
    EXPECT_EQ(F.CreditCents, -5000);
    std::vector<std::pair<std::string, std::int64_t>> Countries, Cities;
    for (const Dashboard::TAreaTotal& A : F.ByCountry)
        Countries.emplace_back(A.Label, A.OwedCents);
    for (const Dashboard::TAreaTotal& A : F.ByCity)
        Cities.emplace_back(A.Label, A.OwedCents);
    using TAreas = std::vector<std::pair<std::string, std::int64_t>>;
    EXPECT_EQ(Countries, (TAreas{{"CAMEROUN", 30000}, {"FRANCE", 20000}, {"CANADA", 2500}}));
    EXPECT_EQ(Cities,
              (TAreas{{"DOUALA", 30000}, {"LYON", 10000}, {"PARIS (FRANCE)", 10000}, {"PARIS (CANADA)", 2500}}));
    EXPECT_EQ(F.ByCity[1].Customers, 2);
    std::vector<std::string> Top;
    for (const Dashboard::TCustomerRow& Row : F.TopDebtors)
        Top.push_back(Row.Code + " " + Row.Name);
    EXPECT_EQ(Top, (std::vector<std::string>{"C5 Cinq", "C2 Deux", "C3 Trois"}));
}

TEST(DashboardFigures, AgingFromInvoicesAlone)
{
    using namespace Dashboard;
    const Wire::TDate Today{15, 6, 2024};
    struct TCase {
        const char* What;
        std::vector<TInvoiceRow> Invoices;
        int64_t Balance;
        TBuckets Expected;
        bool Estimated;
    };
    const TCase Cases[] = {
        // Dated 16/05: due 15/06, today: not yet late. Dated 15/05: one day late.
        {"boundaries",
         {{"16/05/2024", "10,00", "due"}, {"15/05/2024", "1,00", "due"}},
         1100,
         {1000, 100, 0, 0, 0},
         false},
        {"paid and overpaid owe nothing",
         {{"01/01/2024", "5,00", "paye"}, {"01/01/2024", "5,00", "surpaye"}},
         -100,
         {0, 0, 0, 0, 0},
         false},
        // One partly paid invoice: exactly the balance less the due ones.
        {"one partial",
         {{"01/05/2024", "100,00", "due"}, {"01/03/2024", "80,00", "partiel"}},
         13000,
         {0, 10000, 0, 3000, 0},
         false},
        // Two: shared in proportion to their amounts, 8 000 and 5 000 of 13 000.
        {"two partials",
         {{"01/03/2024", "80,00", "partiel"}, {"01/05/2024", "50,00", "partiel"}},
         6000,
         {0, 2308, 0, 3692, 0},
         true},
        {"unreadable rows left out", {{"xx", "1,00", "due"}, {"01/05/2024", "abc", "due"}}, 0, {0, 0, 0, 0, 0}, false},
    };
    for (const TCase& Case : Cases) {
        const TLocalAging Aging = AgingFromInvoices("0001", Case.Invoices, Case.Balance, Today);
        EXPECT_EQ(Aging.Row.Buckets, Case.Expected) << Case.What;
        EXPECT_EQ(Aging.Estimated, Case.Estimated) << Case.What;
    }
}

TEST(DashboardFigures, MalformedAgingReplyIsRefused)
{
    using namespace Dashboard;
    EXPECT_TRUE(ParseAgingTable("")->empty());
    ASSERT_TRUE(ParseAgingTable("0001;1,00;2,00;3,00;4,00;5,00"));
    EXPECT_EQ(ParseAgingTable("0001;1,00;2,00;3,00;4,00;5,00")->front().Buckets, (TBuckets{100, 200, 300, 400, 500}));
    for (const char* Bad : {"0001;1,00;2,00", "0001;1,00;2,00;3,00;4,00;x", ";1,00;2,00;3,00;4,00;5,00"})
        EXPECT_FALSE(ParseAgingTable(Bad)) << Bad;
}

// The reply to a keyed change comes under the change's own command; it must not be taken
// for the server's answer to EXTENSIONS, or the dashboard would stop asking the aging read.
TEST_F(DashboardWindow, AKeyedPaymentsReplyLeavesTheAgingReadAsked)
{
    StartOnDemo(true);
    Flush();
    Form->DateEdit1->SetText("16/12/2026");
    Form->Paiement_Montant_Edit->SetText("10");
    QTest::mouseClick(Form->Paiement_Ajouter_Button, Qt::LeftButton);
    std::string Sent;
    ASSERT_TRUE(WaitFor([&] {
        for (const std::string& R : Compta())
            if (R.rfind("ADDPAIEMENT;CLE=", 0) == 0)
                Sent = R;
        return !Sent.empty();
    }));
    // The server's answer to that key, as our reference server gives it.
    const std::string Key = Sent.substr(std::string("ADDPAIEMENT;CLE=").size(), 32);
    Peer->Send(TServer::Compta, "ADDPAIEMENT", "CLE=" + Key + ";OK;1");
    ASSERT_TRUE(WaitFor([&] { return Form->Outbox().Count() == 0; }));
    Flush();
    TDashboard_Form& Board = Open();
    ASSERT_TRUE(WaitFor([&] { return Board.AgingOfEveryCustomer(); }));
    EXPECT_EQ(Board.AnterioriteSource_Label->Caption(), TDashboard_Form::kAgingFromServer);
}


} // namespace test_dashboard
