#pragma once
// Command line of corvane-server. Address and ports may also come from an INI file in the
// client's layout (section "general": ComptaServerIP, ComptaServerPort, GestionServerIP,
// GestionServerPort); options given on the command line win.
#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <cstdint>

struct TServerOptions {
    QString DatabasePath = QStringLiteral("Data/corvane-server.sqlite");
    QHostAddress ComptaAddress = QHostAddress(QHostAddress::LocalHost);
    QHostAddress GestionAddress = QHostAddress(QHostAddress::LocalHost);
    quint16 ComptaPort = 7001;
    quint16 GestionPort = 7002;
    bool Demo = true;               // fill an empty database with demo data
    int DemoCustomers = 300;
    std::uint64_t DemoSeed = 20240917;
};

// Parses Arguments (program name first). On failure returns false with the reason in
// Error; "--help" returns false with the usage text in Error and Help set.
bool ParseServerOptions(const QStringList& Arguments, TServerOptions* Options, QString* Error, bool* Help);
