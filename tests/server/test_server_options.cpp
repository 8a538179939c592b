// The command line: defaults, the client's settings file, options over the file, errors;
// what the log shows of a request.
#include <QFile>

#include <gtest/gtest.h>

#include "server/LServerLog_Unit.h"
#include "server/LServerOptions_Unit.h"
#include "tests/support/TestUtils.h"

namespace test_server_options {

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
        {QStringLiteral("--demo-customers"), QStringLiteral("100001")},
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

TEST(ServerOptions, TheDatabasePasswordNeverComesFromTheCommandLine)
{
    TServerOptions Options;
    QString Error;
    // Every place libpq or a URL parser would find a password, and the parts a log could
    // show: refused without being repeated.
    const char* const Refused[] = {
        "postgresql://corvane:secret@127.0.0.1:5432/ledger",
        "postgresql://corvane@127.0.0.1:5432/ledger?password=secret",
        "postgresql://corvane@127.0.0.1:5432/ledger?sslmode=require&password=secret",
        "postgres://corvane@127.0.0.1/ledger#secret",
        "postgresql://corvane%3Asecret@127.0.0.1/ledger",
        "postgresql://corvane:@127.0.0.1/ledger",
        "postgresql://password=secret@127.0.0.1/ledger",
        "postgresql://corvane@127.0.0.1:5432/ledger secret",
        "postgresql://corvane@127.0.0.1:99999/ledger",
        "postgresql://corvane@127.0.0.1:5432/",
        "postgresql://corvane@[::1/ledger",
    };
    for (const char* Url : Refused) {
        Error.clear();
        EXPECT_FALSE(Parse({QStringLiteral("--db"), QString::fromUtf8(Url)}, &Options, &Error)) << Url;
        EXPECT_FALSE(Error.isEmpty()) << Url;
        EXPECT_FALSE(Error.contains(QStringLiteral("secret"))) << Error.toStdString();
    }
    const struct {
        const char* Url;
        const char* Shown;
    } Accepted[] = {
        {"postgresql://corvane@127.0.0.1:5432/ledger", "postgresql://corvane@127.0.0.1:5432/ledger"},
        {"postgres://db.example.org/ledger", "postgres://db.example.org:5432/ledger"},
        {"postgresql://corvane@[::1]:5433/ledger_2", "postgresql://corvane@[::1]:5433/ledger_2"},
    };
    for (const auto& Case : Accepted) {
        EXPECT_TRUE(Parse({QStringLiteral("--db"), QString::fromUtf8(Case.Url)}, &Options, &Error))
            << Case.Url << ": " << Error.toStdString();
        EXPECT_EQ(ShownDatabase(Options.DatabasePath).toStdString(), Case.Shown);
    }
    EXPECT_EQ(ShownDatabase(QStringLiteral("Data/x.sqlite")), QStringLiteral("Data/x.sqlite"));
    ASSERT_TRUE(
        Parse({QStringLiteral("--db"), QStringLiteral("postgresql://corvane@127.0.0.1:5432/ledger")}, &Options, &Error))
        << Error.toStdString();

    QString Password;
    qputenv("CORVANE_DB_PASSWORD", "from-env");
    ASSERT_TRUE(ReadDatabasePassword(Options, &Password, &Error));
    EXPECT_EQ(Password, QStringLiteral("from-env"));
    qunsetenv("CORVANE_DB_PASSWORD");

    // A file others may read is refused; the owner's own file gives its first line.
    TestUtils::WriteFile("db.pass", "s3cret\nignored\n");
    QFile File(QStringLiteral("db.pass"));
    const struct {
        QFileDevice::Permissions Mode;
        bool Accepted;
    } Cases[] = {
        {QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther, false},
        {QFileDevice::ReadOwner | QFileDevice::ReadGroup, false},
        {QFileDevice::ReadOwner | QFileDevice::WriteOwner, true},
    };
    ASSERT_TRUE(Parse({QStringLiteral("--db-password-file"), QStringLiteral("db.pass")}, &Options, &Error));
    for (const auto& Case : Cases) {
        ASSERT_TRUE(File.setPermissions(Case.Mode));
        Password.clear();
        Error.clear();
        EXPECT_EQ(ReadDatabasePassword(Options, &Password, &Error), Case.Accepted) << int(Case.Mode);
        EXPECT_EQ(Password, Case.Accepted ? QStringLiteral("s3cret") : QString());
        EXPECT_EQ(Error.isEmpty(), Case.Accepted);
    }
    ASSERT_TRUE(Parse({QStringLiteral("--db-password-file"), QStringLiteral("missing.pass")}, &Options, &Error));
    EXPECT_FALSE(ReadDatabasePassword(Options, &Password, &Error));
}

// What the log shows of a request is UTF-8: accented notes as they are, nothing else that
// could garble the terminal or the file.
TEST(ServerLog, ExcerptKeepsUtf8AndMasksTheRest)
{
    const struct {
        std::string In;
        std::size_t Max;
        std::string Out;
    } Cases[] = {
        {"Esp\xC3\xA8"
         "ces clavier",
         80,
         "Esp\xC3\xA8"
         "ces clavier"},
        {"PHARMACIE \xC3\x89TOILE \xE2\x82\xAC \xF0\x9F\x98\x80", 80,
         "PHARMACIE \xC3\x89TOILE \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"a\tb\x01\x7F", 80, "a?b??"},
        // Latin-1, a lone continuation byte, an overlong form, a surrogate, a cut sequence.
        {"\xE8t\xE9", 80, "?t?"},
        {"\x80x", 80, "?x"},
        {"\xC0\xAF", 80, "??"},
        {"\xED\xA0\x80", 80, "???"},
        {"ab\xC3", 80, "ab?"},
        // Max falls inside a letter: the letter is left out whole.
        {"Esp\xC3\xA8"
         "ces",
         4, "Esp... (8 bytes)"},
        {"Esp\xC3\xA8"
         "ces",
         5, "Esp\xC3\xA8... (8 bytes)"},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(ServerLog::Excerpt(Case.In, Case.Max), Case.Out) << Case.In;
}

} // namespace test_server_options
