// The "Tableau de bord" window in this process against the real reference server process:
// with the aging read, the aging of every customer is the one the server's own tables give
// (worked out here from its database file); with the server's --no-aging, the window shows
// the selected customer's own and says so.
#include <map>
#include <memory>

#include <QDate>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include "app/LDashboard_Unit.h"
#include "app/LProgram_Unit.h"
#include "app/corvane_client_unit.h"
#include "grid/LMyStringGrid_Unit.h"
#include "tests/server/ServerProcess.h"
#include "tests/support/DecimalSeparator.h"
#include "tests/support/TestUtils.h"
#include "tests/support/Wait.h"
#include "toolkit/TAsk.h"
#include "toolkit/TMenu.h"
#include "wire/lValues_Unit.h"

namespace test_e2e_dashboard {

using TestUtils::WaitFor;
using TBuckets = std::array<int64_t, 5>;

namespace {

constexpr TColor kGreen = 0x8000;

// What each customer still owes by days past each invoice's due date, read from the
// server's database file.
std::map<std::string, TBuckets> AgingInDatabase(const QString& File)
{
    std::map<std::string, TBuckets> Out;
    {
        QSqlDatabase Db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("aging-view"));
        Db.setDatabaseName(File);
        Db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        EXPECT_TRUE(Db.open());
        QSqlQuery Query(Db);
        EXPECT_TRUE(Query.exec(QStringLiteral("SELECT CustomerCode, InvoiceDate, TermsDays, AmountCents - PaidCents"
                                              " FROM Invoices WHERE Followed = 1 AND PaidCents < AmountCents")));
        const QDate Today = QDate::currentDate();
        while (Query.next()) {
            const QDate Due = QDate::fromString(Query.value(1).toString(), Qt::ISODate).addDays(Query.value(2).toInt());
            const qint64 Late = Due.daysTo(Today);
            const size_t Bucket = Late <= 0 ? 0 : Late <= 30 ? 1 : Late <= 60 ? 2 : Late <= 90 ? 3 : 4;
            Out[Query.value(0).toString().toStdString()][Bucket] += Query.value(3).toLongLong();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("aging-view"));
    return Out;
}

} // namespace

class EndToEndDashboard : public ::testing::Test {
protected:
    void TearDown() override
    {
        Program.reset();
        Server.fProcess.kill();
        Server.fProcess.waitForFinished(5000);
        SetAskAnswerer({});
    }

    void StartBoth(const QStringList& Extra)
    {
        SetAskAnswerer([](const std::string&, const std::string&) { return true; });
        ASSERT_TRUE(Server.Start(QStringLiteral("Data/e2e-dashboard.sqlite"), Extra));
        TestUtils::WriteFile(
            "Data/Parametres.ini",
            "[general]\r\nComptaServerIP=127.0.0.1\r\nComptaServerPort=" + std::to_string(Server.Compta) +
                "\r\nGestionServerIP=127.0.0.1\r\nGestionServerPort=" + std::to_string(Server.Gestion) + "\r\n");
        Program = std::make_unique<TProgram>();
        Program->CreateWindows();
        ASSERT_TRUE(WaitFor([] {
            return ClientsGrid && ClientsGrid->FixedCellColor == kGreen && FacturesGrid->FixedCellColor == kGreen &&
                   ClientsGrid->GetRowCount() > 2;
        }));
        Corvane_Form->TableauDeBord_MenuItem->trigger();
        ASSERT_NE(Corvane_Form->Dashboard(), nullptr);
    }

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
    for (int Row = 1; Row < Grid.GetRowCount(); ++Row)
        for (size_t B = 0; B < 5; ++B)
            Shown[Grid.GetCell(1, Row)][B] = Wire::CentsOfExact(Grid.GetCell(int(3 + B), Row)).value_or(-1);
    EXPECT_EQ(Shown, Expected);
}

TEST_F(EndToEndDashboard, WithoutTheReadTheSelectedCustomersAgingIsShownAndSaidSo)
{
    StartBoth({QStringLiteral("--no-aging")});
    TDashboard_Form& Board = *Corvane_Form->Dashboard();
    const std::string Selected = ClientsGrid->GetCurrentRowCell("Client");
    ASSERT_TRUE(WaitFor([&] { return Board.AnterioriteGrid->GetCell(1, 1) == Selected; }));
    EXPECT_EQ(Board.AnterioriteSource_Label->Caption().rfind(TDashboard_Form::kAgingOfSelected, 0), 0u);
    EXPECT_EQ(Board.AnterioriteGrid->GetRowCount(), 2);
    // The server named the change keys only: the window never waits for an aging.
    EXPECT_TRUE(Corvane_Form->ServerSpeaks("CLES"));
    EXPECT_FALSE(Corvane_Form->ServerSpeaks("ANTERIORITE"));
    EXPECT_FALSE(Board.AgingOfEveryCustomer());
}

} // namespace test_e2e_dashboard
