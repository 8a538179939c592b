// The server's start: it refuses root unless told, refuses a database it cannot write with
// the reason, and keeps what it creates (folder, database files, log) to its own user.
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "LoopbackClient.h"
#include "ServerFixture.h"
#include "ServerProcess.h"
#include "tests/support/TestPaths.h"
#include "tests/support/TestUtils.h"

namespace test_server_startup {

namespace {

QString InWorkDir(const char* Name) { return QString::fromStdString((TestUtils::WorkDir() / Name).string()); }

unsigned Mode(const QString& Path)
{
    struct stat Info = {};
    if (::stat(QFile::encodeName(Path).constData(), &Info) != 0)
        return 0;
    return unsigned(Info.st_mode & 07777);
}

// Runs the server to its end on Arguments; its exit code and what it wrote.
struct TRun {
    int Code = -1;
    QString Output;
};
TRun RunToEnd(const QStringList& Arguments)
{
    QProcess Process;
    Process.setProcessChannelMode(QProcess::MergedChannels);
    Process.start(QString::fromStdString(TestPaths::ServerProgram()),
                  QStringList{QStringLiteral("--compta-port"), QStringLiteral("0"), QStringLiteral("--gestion-port"),
                              QStringLiteral("0"), QStringLiteral("--demo-customers"), QStringLiteral("5")} +
                      Arguments);
    TRun Run;
    if (!Process.waitForFinished(30000)) {
        Process.kill();
        Process.waitForFinished(5000);
        Run.Output = QStringLiteral("(still running) ");
    }
    Run.Output += QString::fromUtf8(Process.readAll());
    Run.Code = Process.exitStatus() == QProcess::NormalExit ? Process.exitCode() : -1;
    return Run;
}

void MakeDatabase(const QString& Path)
{
    TServerRepository Repository;
    ASSERT_TRUE(Repository.Open(Path));
    ASSERT_TRUE(Repository.Import(ServerFixture::Data()));
}

} // namespace

TEST(ServerStartup, RootIsRefusedUnlessTheFlagSaysSo)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can check the refusal of root";
    const TRun Run = RunToEnd({QStringLiteral("--db"), InWorkDir("root.sqlite")});
    EXPECT_EQ(Run.Code, 2) << Run.Output.toStdString();
    EXPECT_TRUE(Run.Output.contains(QStringLiteral("refusing to run as root"))) << Run.Output.toStdString();
    EXPECT_FALSE(QFile::exists(InWorkDir("root.sqlite")));
}

// A database the server could read but not change is refused at the start, with the file
// that is read-only, the database itself or the -wal or -shm that SQLite left beside it.
TEST(ServerStartup, ADatabaseItCannotWriteIsRefusedWithTheReason)
{
    for (const char* Suffix : {"", "-wal", "-shm"}) {
        const QString Path = InWorkDir("readonly.sqlite");
        for (const char* Any : {"", "-wal", "-shm"})
            QFile::remove(Path + QLatin1String(Any));
        MakeDatabase(Path);
        const QString File = Path + QLatin1String(Suffix);
        if (!QFile::exists(File))
            TestUtils::WriteFile(File.toStdString(), "");
        ASSERT_EQ(::chmod(QFile::encodeName(File).constData(), 0444), 0);
        const TRun Run = RunToEnd(TServerProcess::RootOption() + QStringList{QStringLiteral("--db"), Path});
        EXPECT_EQ(Run.Code, 1) << Suffix << ": " << Run.Output.toStdString();
        EXPECT_FALSE(Run.Output.contains(QStringLiteral("ready"))) << Suffix << ": " << Run.Output.toStdString();
        EXPECT_TRUE(Run.Output.contains(QStringLiteral("read-only"))) << Suffix << ": " << Run.Output.toStdString();
        EXPECT_TRUE(Run.Output.contains(File)) << Suffix << ": " << Run.Output.toStdString();
    }
}

TEST(ServerStartup, WhatItCreatesIsItsUsersAlone)
{
    // A database made readable by all before is tightened too.
    const QString Old = InWorkDir("old.sqlite");
    MakeDatabase(Old);
    ASSERT_EQ(::chmod(QFile::encodeName(Old).constData(), 0644), 0);

    for (const QString& Database : {InWorkDir("new/folder/ledger.sqlite"), Old}) {
        const QString Log = InWorkDir("server.log");
        TServerProcess Server;
        ASSERT_TRUE(Server.Start(Database, {QStringLiteral("--log-file"), Log}));
        TLoopbackClient Client;
        // A change, so that the -wal and -shm exist.
        const std::string Customers = Client.Request(Server.Compta, "GRILLECLIENTS", "");
        ASSERT_GT(Customers.size(), 4u);
        ASSERT_EQ(Client.Request(Server.Compta, "SETNOTECLIENT", Customers.substr(0, 4) + ";note"), "OK");
        for (const QString& File :
             {Database, Database + QStringLiteral("-wal"), Database + QStringLiteral("-shm"), Log})
            EXPECT_EQ(Mode(File), 0600u) << File.toStdString();
        if (Database != Old) {
            EXPECT_EQ(Mode(InWorkDir("new")), 0700u);
            EXPECT_EQ(Mode(InWorkDir("new/folder")), 0700u);
        }
        EXPECT_TRUE(TestUtils::ReadFile(Log.toStdString()).find("corvane-server ready") != std::string::npos);
        Server.fProcess.terminate();
        ASSERT_TRUE(Server.fProcess.waitForFinished(10000));
    }
}

} // namespace test_server_startup
