#pragma once
// Command line of corvane-server. The database is a SQLite file (the default) or
// postgresql://user@host:port/dbname (nothing more: no options, no password); its password
// never comes from the command line but
// from CORVANE_DB_PASSWORD, a file only its owner may read (--db-password-file), or the
// driver's own PGPASSWORD and ~/.pgpass. Address and ports may also come from an INI file in the
// client's layout (section "general": ComptaServerIP, ComptaServerPort, GestionServerIP,
// GestionServerPort); options given on the command line win.
#include <cstdint>
#include <utility>
#include <vector>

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
    // Networks whose datagrams are read at all; the rest are dropped unread.
    std::vector<std::pair<QHostAddress, int>> Allowed = DefaultAllowed();
    bool AllowRoot = false;                // run even as root
    QString LogFile;                       // empty: standard error
    qint64 LogMaxBytes = 10 * 1024 * 1024; // the log file is rotated past this size
    qint64 LogFiles = 10;                  // files of the log kept, the current one included
    int DatabaseOutageLimitS = 60;         // exit past this long without the database; 0: never
    int StatementTimeoutMs = 5000;         // longest wait for one statement
    // Sized so that a client alone on its address loses no reply at 100,000 customers (its
    // start, a statement of every country, the due invoices: about 200 MB in a row).
    qint64 ReplyRate = 32 * 1000 * 1000;   // reply bytes per second per source address
    qint64 ReplyBurst = 256 * 1000 * 1000; // reply bytes a source may take at once
    bool ChangeKeys = true;                // speak the change-key extension
    int ChangeKeyDays = 30;                // keep change keys this many days
    bool Aging = true;                     // speak the aging extension (ANTERIORITE)
    bool AddressProof = true;              // hand out address proofs with EXTENSIONS
    qint64 UnprovenRate = 8 * 1000 * 1000; // long replies to addresses not proven, bytes/s

    // Loopback only, in both families.
    static std::vector<std::pair<QHostAddress, int>> DefaultAllowed();
};

// The database as the log may show it: a SQLite path as given, a PostgreSQL URL as
// scheme://user@host:port/dbname.
QString ShownDatabase(const QString& Target);

// The database password from the file named in Options or from the environment; empty when
// neither gives one. False with the reason in Error when the file cannot be read or others
// than its owner may read it.
bool ReadDatabasePassword(const TServerOptions& Options, QString* Password, QString* Error);

// Parses Arguments (program name first). On failure returns false with the reason in
// Error; "--help" returns false with the usage text in Error and Help set.
bool ParseServerOptions(const QStringList& Arguments, TServerOptions* Options, QString* Error, bool* Help);
