#pragma once
// corvane-server as a child process on ephemeral loopback ports: started, its ports read
// from its ready line; killed or stopped by the test.
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include "tests/support/TestPaths.h"

class TServerProcess final {
public:
    // Starts the server on the database file and waits for its ready line.
    // Extra: more options. LogFile: where its log goes (else a pipe that the test reads).
    bool Start(const QString& Database, const QStringList& Extra = {}, const QString& LogFile = {})
    {
        fProcess.setProgram(Program);
        // A test that aborts leaves no server behind.
        fProcess.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        fProcess.setArguments(QStringList{QStringLiteral("--db"), Database, QStringLiteral("--demo-customers"),
                                          QStringLiteral("30"), QStringLiteral("--compta-port"), QStringLiteral("0"),
                                          QStringLiteral("--gestion-port"), QStringLiteral("0")} +
                              RootOption() + Extra);
        if (!LogFile.isEmpty())
            fProcess.setStandardErrorFile(LogFile, QIODevice::Append);
        fProcess.setProcessChannelMode(QProcess::SeparateChannels);
        fProcess.start();
        if (!fProcess.waitForStarted(10000))
            return false;
        QElapsedTimer Clock;
        Clock.start();
        while (!fProcess.canReadLine() && Clock.elapsed() < 30000)
            fProcess.waitForReadyRead(100);
        const QString Line = QString::fromUtf8(fProcess.readLine());
        const QRegularExpressionMatch Match =
            QRegularExpression(QStringLiteral("^corvane-server ready: compta 127\\.0\\.0\\.1:(\\d+), gestion "
                                              "127\\.0\\.0\\.1:(\\d+), database "))
                .match(Line);
        if (!Match.hasMatch())
            return false;
        Compta = quint16(Match.captured(1).toUInt());
        Gestion = quint16(Match.captured(2).toUInt());
        return true;
    }

    // The server refuses root unless told; the tests run as root in CI.
    static QStringList RootOption()
    {
        return ::geteuid() == 0 ? QStringList{QStringLiteral("--allow-root")} : QStringList{};
    }

    // The server started: the one built beside the tests unless set before Start.
    QString Program = QString::fromStdString(TestPaths::ServerProgram());
    QProcess fProcess;
    quint16 Compta = 0;
    quint16 Gestion = 0;
};
