#pragma once
// Command line of corvane-server. The database is a SQLite file (the default) or
// postgresql://user@host:port/dbname; its password never comes from the command line but
// from CORVANE_DB_PASSWORD, a file only its owner may read (--db-password-file), or the
// driver's own PGPASSWORD and ~/.pgpass. Address and ports may also come from an INI file in the
// client's layout (section "general": ComptaServerIP, ComptaServerPort, GestionServerIP,
// GestionServerPort); options given on the command line win.
#include <cstdint>

#include <QHostAddress>
#include <QString>
#include <QStringList>

#include "server/LServerLog_Unit.h"

struct TServerOptions {
    QString DatabasePath = QStringLiteral("Data/corvane-server.sqlite");
    QHostAddress ComptaAddress = QHostAddress(QHostAddress::LocalHost);
    QHostAddress GestionAddress = QHostAddress(QHostAddress::LocalHost);
    quint16 ComptaPort = 7001;
    quint16 GestionPort = 7002;
    bool Demo = true; // fill an empty database with demo data
    int DemoCustomers = 300;
    std::uint64_t DemoSeed = 20240917;
    ServerLog::TLevel LogLevel = ServerLog::TLevel::Info;
    QString DatabasePasswordFile;
    bool SharedPort = false; // several servers on the same ports (SO_REUSEPORT)
};

// The database password from the file named in Options or from the environment; empty when
// neither gives one. False with the reason in Error when the file cannot be read or others
// than its owner may read it.
bool ReadDatabasePassword(const TServerOptions& Options, QString* Password, QString* Error);

// Parses Arguments (program name first). On failure returns false with the reason in
// Error; "--help" returns false with the usage text in Error and Help set.
bool ParseServerOptions(const QStringList& Arguments, TServerOptions* Options, QString* Error, bool* Help);
