// The command line: defaults, the client's settings file, options over the file, errors.
#include <gtest/gtest.h>

#include "server/LServerOptions_Unit.h"
#include "tests/support/TestUtils.h"

namespace {

bool Parse(QStringList Arguments, TServerOptions* Options, QString* Error)
{
    bool Help = false;
    Arguments.prepend(QStringLiteral("corvane-server"));
    return ParseServerOptions(Arguments, Options, Error, &Help);
}

} // namespace

TEST(ServerOptions, FileThenOptionsSetAddressesAndPorts)
{
    TServerOptions Options;
    QString Error;
    ASSERT_TRUE(Parse({}, &Options, &Error)) << Error.toStdString();
    EXPECT_EQ(Options.DatabasePath, QStringLiteral("Data/corvane-server.sqlite"));
    EXPECT_EQ(Options.ComptaAddress, QHostAddress(QHostAddress::LocalHost));
    EXPECT_EQ(Options.ComptaPort, 7001);
    EXPECT_EQ(Options.GestionPort, 7002);
    EXPECT_TRUE(Options.Demo);
    EXPECT_EQ(Options.LogLevel, ServerLog::TLevel::Info);

    TestUtils::WriteFile("server.ini", "[general]\r\nComptaServerIP=127.0.0.2\r\nComptaServerPort=8001\r\n"
                                       "GestionServerIP=localhost\r\nGestionServerPort=8002\r\n");
    TServerOptions FromFile;
    ASSERT_TRUE(Parse({QStringLiteral("--config"), QStringLiteral("server.ini"), QStringLiteral("--gestion-port"),
                       QStringLiteral("0"), QStringLiteral("--demo-customers"), QStringLiteral("10000"),
                       QStringLiteral("--no-demo"), QStringLiteral("--log-level"), QStringLiteral("request")},
                      &FromFile, &Error))
        << Error.toStdString();
    EXPECT_EQ(FromFile.ComptaAddress, QHostAddress(QStringLiteral("127.0.0.2")));
    EXPECT_EQ(FromFile.GestionAddress, QHostAddress(QHostAddress::LocalHost));
    EXPECT_EQ(FromFile.ComptaPort, 8001);
    EXPECT_EQ(FromFile.GestionPort, 0);
    EXPECT_EQ(FromFile.DemoCustomers, 10000);
    EXPECT_FALSE(FromFile.Demo);
    EXPECT_EQ(FromFile.LogLevel, ServerLog::TLevel::Request);

    TServerOptions Both;
    ASSERT_TRUE(Parse({QStringLiteral("--config"), QStringLiteral("server.ini"), QStringLiteral("--address"),
                       QStringLiteral("127.0.0.1")},
                      &Both, &Error));
    EXPECT_EQ(Both.ComptaAddress, QHostAddress(QHostAddress::LocalHost));
    EXPECT_EQ(Both.GestionAddress, QHostAddress(QHostAddress::LocalHost));
}

TEST(ServerOptions, BadValuesAreRefusedWithAReason)
{
    const QStringList Bad[] = {
        {QStringLiteral("--compta-port"), QStringLiteral("70000")},
        {QStringLiteral("--gestion-port"), QStringLiteral("x")},
        {QStringLiteral("--address"), QStringLiteral("not an address")},
        {QStringLiteral("--demo-customers"), QStringLiteral("0")},
        {QStringLiteral("--demo-customers"), QStringLiteral("10001")},
        {QStringLiteral("--config"), QStringLiteral("missing.ini")},
        {QStringLiteral("--unknown")},
        {QStringLiteral("extra")},
        {QStringLiteral("--log-level"), QStringLiteral("verbose")},
    };
    for (const QStringList& Arguments : Bad) {
        TServerOptions Options;
        QString Error;
        EXPECT_FALSE(Parse(Arguments, &Options, &Error)) << Arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_FALSE(Error.isEmpty());
    }
}
