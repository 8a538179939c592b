// The "Tableau de bord" window in this process against the real reference server process:
// with the aging read, the aging of every customer is the one the server's own tables give
// (worked out here from its database file); with the server's --no-aging, the window shows
// the selected customer's own and says so.
#include <map>
#include <memory>

#include <QDate>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include <gtest/gtest.h>

#include "app/LProgram_Unit.h"
#include "app/cash/LBankImport_Unit.h"
#include "app/cash/LSpreadPayment_Unit.h"
#include "app/corvane_client_unit.h"
#include "app/dashboard/LDashboard_Unit.h"
#include "grid/LMyStringGrid_Unit.h"
#include "tests/server/ServerProcess.h"
#include "tests/support/DecimalSeparator.h"
#include "tests/support/TestUtils.h"
#include "tests/support/Wait.h"
#include "toolkit/TAsk.h"
#include "toolkit/TControls.h"
#include "toolkit/TEdit.h"
#include "toolkit/TMenu.h"
#include "wire/lValues_Unit.h"

namespace test_e2e_dashboard {

using TestUtils::WaitFor;
using TBuckets = std::array<int64_t, 5>;

namespace {

// The tests take this colour on a grid's fixed cells as the sign that its content has arrived, and
// wait for it before reading cells.
constexpr TColor kGreen = 0x8000;

// What each customer still owes by days past each invoice's due date, read from the
// server's database file.
std::map<std::string, TBuckets> AgingInDatabase(const QString& File)
{
    std::map<std::string, TBuckets> Out;
    {
        // The named connection lives in its own block so that Db and Query are both destroyed
        // before removeDatabase below; Qt warns and leaves queries broken if a connection is
        // removed while still in use.
        QSqlDatabase Db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("aging-view"));
        Db.setDatabaseName(File);
        // The server process has this file open at the same time, so the test opens it for reading
        // only and cannot change what it checks.
        Db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        // EXPECT and not ASSERT: the fatal form needs a function returning void, and this one
        // returns the map.
        EXPECT_TRUE(Db.open());
        QSqlQuery Query(Db);
        // Invoices paid in full are left out, so a customer who owes nothing has no entry at all,
        // not five zeros.
        EXPECT_TRUE(Query.exec(QStringLiteral("SELECT CustomerCode, InvoiceDate, TermsDays, AmountCents - PaidCents"
                                              " FROM Invoices WHERE Followed = 1 AND PaidCents < AmountCents")));
        const QDate Today = QDate::currentDate();
        while (Query.next()) {
            const QDate Due = QDate::fromString(Query.value(1).toString(), Qt::ISODate).addDays(Query.value(2).toInt());
            const qint64 Late = Due.daysTo(Today);
            // Bucket 0 holds what is not yet late, a due date of today included; then up to 30, 60
            // and 90 days, and beyond. An invoice dated 45 days ago on 30-day terms is 15 days
            // late and goes to bucket 1; at exactly 30 days late it is still there, at 31 it moves
            // to bucket 2.
            const size_t Bucket = Late <= 0 ? 0 : Late <= 30 ? 1 : Late <= 60 ? 2 : Late <= 90 ? 3 : 4;
            // The first access to a customer creates five zeroed buckets, so the sum needs no
            // setup.
            Out[Query.value(0).toString().toStdString()][Bucket] += Query.value(3).toLongLong();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("aging-view"));
    return Out;
}

// The oldest followed invoice of Code that still owes at least Cents, from the database file.
std::string OpenInvoiceOf(const QString& File, const std::string& Code, int64_t Cents)
{
    // Stays empty when no invoice qualifies; the caller asserts on that.
    std::string Number;
    {
        QSqlDatabase Db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("open-invoice"));
        Db.setDatabaseName(File);
        Db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        EXPECT_TRUE(Db.open());
        QSqlQuery Query(Db);
        Query.prepare(QStringLiteral("SELECT Number FROM Invoices WHERE Followed = 1 AND CustomerCode = ?"
                                     " AND AmountCents - PaidCents >= ? ORDER BY InvoiceDate LIMIT 1"));
        Query.addBindValue(QString::fromStdString(Code));
        // The cast gives QVariant its own 64-bit type; where int64_t is a long, the conversion
        // would be ambiguous.
        Query.addBindValue(qint64(Cents));
        EXPECT_TRUE(Query.exec());
        if (Query.next())
            Number = Query.value(0).toString().toStdString();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("open-invoice"));
    return Number;
}

int RowOf(TMyStringGrid& Grid, const std::string& Value, const std::string& Column)
{
    // Both start at -1, so a search that leaves them untouched gives -1, which Shown tests for
    // before reading a cell.
    int Col = -1;
    int Row = -1;
    Grid.FindCell(Value, Column, Col, Row);
    return Row;
}

// What the customer list, the dashboard's debtors, its total and its aging say a customer owes.
struct TShownFigures {
    // An empty optional means the customer is absent from that view, which is different from owing
    // 0: the defaulted comparison never takes the two as equal.
    std::optional<int64_t> List, Debtor, Aging;
    int64_t Owed = 0;
    bool operator==(const TShownFigures&) const = default;
};

// Gathers the four figures afresh at each call, two from the text of grid cells and two from the
// dashboard's own figures, so that it can be polled inside WaitFor.
TShownFigures Shown(TDashboard_Form& Board, const std::string& Code)
{
    TShownFigures F;
    if (const int Row = RowOf(*ClientsGrid, Code, "Client"); Row >= 0)
        F.List = Wire::CentsOfExact(ClientsGrid->GetCellByColName("Total Du", Row));
    for (const Dashboard::TCustomerRow& Debtor : Board.Figures().TopDebtors)
        if (Debtor.Code == Code)
            F.Debtor = Debtor.BalanceCents;
    if (const int Row = RowOf(*Board.AnterioriteGrid, Code, "Client"); Row >= 0)
        F.Aging = Wire::CentsOfExact(Board.AnterioriteGrid->GetCellByColName("Total", Row));
    F.Owed = Board.Figures().OwedCents;
    return F;
}

// googletest finds this by argument lookup, so it must stay in the namespace of TShownFigures. An
// absent figure prints as -1.
void PrintTo(const TShownFigures& F, std::ostream* Out)
{
    *Out << "{list " << F.List.value_or(-1) << ", debtor " << F.Debtor.value_or(-1) << ", aging "
         << F.Aging.value_or(-1) << ", owed " << F.Owed << "}";
}

} // namespace

class EndToEndDashboard : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The client goes first, while its server still runs; the server is then killed and waited
        // for, so that the next test does not start beside it. The answerer is global and is
        // cleared last, once no window is left to ask anything.
        Program.reset();
        Server.fProcess.kill();
        Server.fProcess.waitForFinished(5000);
        SetAskAnswerer({});
    }

    void StartBoth(const QStringList& Extra)
    {
        // Every question is answered yes, since nobody is there to close a dialog. The order below
        // matters too: the server's ports are known only once it has started, and the settings
        // file must carry them before the program is built.
        SetAskAnswerer([](const std::string&, const std::string&) { return true; });
        ASSERT_TRUE(Server.Start(QStringLiteral("Data/e2e-dashboard.sqlite"), Extra));
        TestUtils::WriteFile(
            "Data/Parametres.ini",
            "[general]\r\nComptaServerIP=127.0.0.1\r\nComptaServerPort=" + std::to_string(Server.Compta) +
                "\r\nGestionServerIP=127.0.0.1\r\nGestionServerPort=" + std::to_string(Server.Gestion) + "\r\n");
        Program = std::make_unique<TProgram>();
        Program->CreateWindows();
        // ClientsGrid is tested first because it may still be null. More than two rows means the
        // header and at least two customers.
        ASSERT_TRUE(WaitFor([] {
            return ClientsGrid && ClientsGrid->FixedCellColor == kGreen && FacturesGrid->FixedCellColor == kGreen &&
                   ClientsGrid->GetRowCount() > 2;
        }));
        Corvane_Form->TableauDeBord_MenuItem->trigger();
        ASSERT_NE(Corvane_Form->Dashboard(), nullptr);
    }

    // Declared first, so it is set before the program is built and outlives it, members being
    // destroyed in reverse order.
    TestUtils::TDecimalSeparator Separator{','};
    TServerProcess Server;
    std::unique_ptr<TProgram> Program;
};

TEST_F(EndToEndDashboard, AgingOfEveryCustomerIsTheOneOfTheServersTables)
{
    StartBoth({});
    TDashboard_Form& Board = *Corvane_Form->Dashboard();
    ASSERT_TRUE(WaitFor([&] { return Board.AgingOfEveryCustomer(); }));
    const std::map<std::string, TBuckets> Expected = AgingInDatabase(QStringLiteral("Data/e2e-dashboard.sqlite"));
    ASSERT_FALSE(Expected.empty());
    std::map<std::string, TBuckets> Shown;
    TMyStringGrid& Grid = *Board.AnterioriteGrid;
    // Row 0 is the header; column 1 holds the customer code and columns 3 to 7 the five buckets. A
    // cell that does not read as an amount becomes -1, which no expected bucket can equal as they
    // are sums of positive remainders.
    for (int Row = 1; Row < Grid.GetRowCount(); ++Row)
        for (size_t B = 0; B < 5; ++B)
            Shown[Grid.GetCell(1, Row)][B] = Wire::CentsOfExact(Grid.GetCell(int(3 + B), Row)).value_or(-1);
    // Comparing whole maps also catches a customer missing from the grid or shown without owing
    // anything.
    EXPECT_EQ(Shown, Expected);
}

TEST_F(EndToEndDashboard, WithoutTheReadTheSelectedCustomersAgingIsShownAndSaidSo)
{
    StartBoth({QStringLiteral("--no-aging")});
    TDashboard_Form& Board = *Corvane_Form->Dashboard();
    const std::string Selected = ClientsGrid->GetCurrentRowCell("Client");
    ASSERT_TRUE(WaitFor([&] { return Board.AnterioriteGrid->GetCell(1, 1) == Selected; }));
    // rfind from position 0 is a "starts with" test: the caption may go on after the fixed text.
    EXPECT_EQ(Board.AnterioriteSource_Label->Caption().rfind(TDashboard_Form::kAgingOfSelected, 0), 0u);
    // The header and the selected customer, nobody else.
    EXPECT_EQ(Board.AnterioriteGrid->GetRowCount(), 2);
    // The server named the change keys only: the window never waits for an aging.
    EXPECT_TRUE(Corvane_Form->ServerSpeaks("CLES"));
    EXPECT_FALSE(Corvane_Form->ServerSpeaks("ANTERIORITE"));
    EXPECT_FALSE(Board.AgingOfEveryCustomer());
}

// One figure everywhere at once: a bank line, a spread and a payment from the panel each pay
// the largest debtor, and after each one the customer list, the dashboard's debtors, its
// total owed and its aging show the ledger's new figure, without any refresh asked.
TEST_F(EndToEndDashboard, EveryFigureFollowsAnImportASpreadAndAPaymentAtOnce)
{
    StartBoth({});
    TDashboard_Form& Board = *Corvane_Form->Dashboard();
    ASSERT_TRUE(WaitFor([&] { return Board.AgingOfEveryCustomer(); }));
    ASSERT_FALSE(Board.Figures().TopDebtors.empty());
    const std::string Code = Board.Figures().TopDebtors.front().Code;
    const TShownFigures Before = Shown(Board, Code);
    // After dereferences these three optionals, so they must be filled before it is called.
    ASSERT_TRUE(Before.List && Before.Debtor && Before.Aging) << ::testing::PrintToString(Before);
    // 60000 cents is the sum of the three payments below (10000, 20000 and 30000), so the invoice
    // can still take the last one even if the whole spread lands on it.
    const std::string Invoice = OpenInvoiceOf(QStringLiteral("Data/e2e-dashboard.sqlite"), Code, 60000);
    ASSERT_FALSE(Invoice.empty());
    // Paid is the running total since Before, not the latest payment: with 250000 owed at first,
    // After(30000) expects 220000. The same amount comes off all four figures.
    const auto After = [&](int64_t Paid) {
        return TShownFigures{*Before.List - Paid, *Before.Debtor - Paid, *Before.Aging - Paid, Before.Owed - Paid};
    };

    // A line of a bank statement that names the invoice.
    const std::string Statement = ":20:E2E\n:25:10005/00001/00012345678/90\n:28C:1/1\n:60F:C261201XAF0,00\n"
                                  ":61:2612021202C100,00NTRFNONREF//E2E1\n:86:/NAME/CLIENT/REMI/REGLEMENT " +
                                  Invoice + "\n:62F:C261202XAF100,00\n";
    TestUtils::WriteFile("releve-e2e.sta", Statement);
    Corvane_Form->ImporterReleve_MenuItem->trigger();
    TBankImport_Form* Import = Corvane_Form->findChild<TBankImport_Form*>();
    ASSERT_NE(Import, nullptr);
    ASSERT_TRUE(Import->LoadFile("releve-e2e.sta")) << Import->Message();
    ASSERT_TRUE(WaitFor([&] { return Import->Ready(); })) << Import->Message();
    ASSERT_TRUE(Import->Accept(0)) << Import->Message();
    EXPECT_TRUE(WaitFor([&] { return Shown(Board, Code) == After(10000); }))
        << ::testing::PrintToString(Shown(Board, Code)) << " expected " << ::testing::PrintToString(After(10000));
    Import->close();

    // A transfer spread over the customer's invoices.
    ClientsGrid->SetRow(RowOf(*ClientsGrid, Code, "Client"));
    // Selecting the customer reloads the invoices, so the colour alone could still belong to the
    // previous list; the customer code in the first row settles it.
    ASSERT_TRUE(WaitFor(
        [&] { return FacturesGrid->FixedCellColor == kGreen && FacturesGrid->GetCellByColName("Client", 1) == Code; }));
    Corvane_Form->RepartirReglement_MenuItem->trigger();
    TSpreadPayment_Form* Spread = Corvane_Form->findChild<TSpreadPayment_Form*>();
    ASSERT_NE(Spread, nullptr);
    ASSERT_TRUE(WaitFor([&] { return Spread->Ready(); })) << Spread->Message();
    QTest::keyClicks(Spread->Montant_Edit, QStringLiteral("200"));
    QTest::keyClicks(Spread->Reference_Edit, QStringLiteral("VIR-E2E"));
    ASSERT_TRUE(Spread->Enregistrer()) << Spread->Message();
    // 200 more, so 10000 + 20000 cents since the start.
    EXPECT_TRUE(WaitFor([&] { return Shown(Board, Code) == After(30000); }))
        << ::testing::PrintToString(Shown(Board, Code)) << " expected " << ::testing::PrintToString(After(30000));

    // A payment from the panel, on the invoice chosen in the grid.
    FacturesGrid->SetRow(RowOf(*FacturesGrid, Invoice, "Facture"));
    // The payment goes to the invoice the panel names, so the amount is typed only once the label
    // has caught up with the selection.
    ASSERT_TRUE(WaitFor([&] { return Corvane_Form->Paiement_CurFacture_Label->Caption() == Invoice; }));
    Corvane_Form->Paiement_Montant_Edit->SetText("300");
    Corvane_Form->PaiementNote_Edit->SetText("e2e");
    QTest::mouseClick(Corvane_Form->Paiement_Ajouter_Button, Qt::LeftButton);
    EXPECT_TRUE(WaitFor([&] { return Shown(Board, Code) == After(60000); }))
        << ::testing::PrintToString(Shown(Board, Code)) << " expected " << ::testing::PrintToString(After(60000));
    EXPECT_EQ(Corvane_Form->Outbox().Count(), 0);
}

} // namespace test_e2e_dashboard
