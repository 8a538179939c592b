// The corvane-server executable: it starts on ephemeral ports, a change acknowledged before
// a SIGKILL is there after a restart, and SIGTERM stops it cleanly.
#include <QRegularExpression>

#include <gtest/gtest.h>

#include "LoopbackClient.h"
#include "ServerProcess.h"
#include "server/LServerFormat_Unit.h"
#include "tests/support/TestUtils.h"
#include "tests/support/Wait.h"

namespace test_server_process {

namespace {

// Codes and names of a customer table: what a second demo run would have changed.
std::vector<std::string> Names(const std::string& Table)
{
    std::vector<std::string> Out;
    std::vector<std::string_view> Fields = ServerFormat::SplitFields(Table);
    for (std::size_t I = 0; I + 1 < Fields.size(); I += 5)
        Out.push_back(std::string(Fields[I]) + " " + std::string(Fields[I + 1]));
    return Out;
}

} // namespace

TEST(ServerProcess, AnAcknowledgedPaymentSurvivesAKillAndSigtermStopsCleanly)
{
    const QString Database = QString::fromStdString((TestUtils::WorkDir() / "kill.sqlite").string());
    std::string Customers;
    std::string Invoice;
    {
        TServerProcess Server;
        ASSERT_TRUE(Server.Start(Database, {QStringLiteral("--log-level"), QStringLiteral("request")}));
        TLoopbackClient Client;
        Customers = Client.Request(Server.Compta, "GRILLECLIENTS", "");
        ASSERT_GT(Customers.size(), 100u) << Customers;
        const std::string Code = Customers.substr(0, 4);
        const std::string Invoices = Client.Request(Server.Compta, "GRILLEFACTURES", Code);
        ASSERT_EQ(Invoices.substr(0, 5), Code + ";") << Invoices;
        Invoice = Invoices.substr(5, 7);
        ASSERT_EQ(Client.Request(Server.Compta, "ADDPAIEMENT", Invoice + ";15/06/2024;1234,56;avant le crash"), "OK");
        Server.fProcess.kill(); // SIGKILL right after the acknowledgement
        ASSERT_TRUE(Server.fProcess.waitForFinished(10000));
        EXPECT_EQ(Server.fProcess.exitStatus(), QProcess::CrashExit);
    }
    TServerProcess Restarted;
    ASSERT_TRUE(Restarted.Start(Database, {QStringLiteral("--log-level"), QStringLiteral("request")}));
    TLoopbackClient Client;
    const std::string Payments = Client.Request(Restarted.Compta, "GRILLEPAIEMENTS", Invoice);
    EXPECT_NE(Payments.find(";15/06/2024;1234,56;avant le crash"), std::string::npos) << Payments;
    EXPECT_EQ(Payments.rfind(Invoice + ";", 0), 0u) << Payments;
    // The demo data is made only once: the customers are those of the first run.
    EXPECT_EQ(Names(Client.Request(Restarted.Compta, "GRILLECLIENTS", "")), Names(Customers));
    EXPECT_EQ(Client.Request(Restarted.Gestion, "INFOCOMPTABLEFACTURE", Invoice).substr(0, 8), Invoice + ";");

    Restarted.fProcess.terminate(); // SIGTERM
    ASSERT_TRUE(Restarted.fProcess.waitForFinished(10000));
    EXPECT_EQ(Restarted.fProcess.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(Restarted.fProcess.exitCode(), 0);
    // Every log line is stamped, and the request level shows reads and changes alike.
    const QStringList Log =
        QString::fromUtf8(Restarted.fProcess.readAllStandardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QRegularExpression Stamped(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} "));
    ASSERT_FALSE(Log.isEmpty());
    for (const QString& Line : Log)
        EXPECT_TRUE(Stamped.match(Line).hasMatch()) << Line.toStdString();
    EXPECT_TRUE(Log.last().contains(QStringLiteral("corvane-server stopped")));
    EXPECT_FALSE(
        Log.filter(QStringLiteral("request: served GRILLEPAIEMENTS ") + QString::fromStdString(Invoice)).isEmpty());
}

} // namespace test_server_process
