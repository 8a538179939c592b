/*
 * Builds the server's settings from the command line, with addresses and ports also taken from an
 * INI file that is applied first and so loses to the options. Ports, addresses and size limits go
 * through small readers that check shape and range and store only on success. The database
 * password takes a separate path: parsing records just the name of its file, and
 * ReadDatabasePassword opens that file later, from the filled options. A database URL is checked
 * during parsing, before other code gets to use or show it.
 */
#include "server/LServerOptions_Unit.h"

#include <unistd.h>

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>

#include "server/LDatabaseUrl_Unit.h"
#include "server/LDemoData_Unit.h"
#include "text/lIni_Manager_Unit.h"

namespace {

// Parsed as a wider integer first, so that 70000 is refused instead of wrapping to 4464 in 16
// bits. 0 is accepted and means any free port; Port is left alone on failure.
bool ReadPort(const QString& Text, quint16* Port)
{
    bool Ok = false;
    const uint Value = Text.trimmed().toUInt(&Ok);
    if (!Ok || Value > 65535)
        return false;
    *Port = quint16(Value);
    return true;
}

bool ReadAddress(const QString& Text, QHostAddress* Address)
{
    QHostAddress Parsed;
    const QString Trimmed = Text.trimmed();
    // setAddress takes only numeric addresses and looks no name up, so "localhost" is the one name
    // understood, in any case, and gives the IPv4 loopback.
    if (Trimmed.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        Parsed = QHostAddress(QHostAddress::LocalHost);
    else if (!Parsed.setAddress(Trimmed))
        return false;
    *Address = Parsed;
    return true;
}

// Min and Max are both accepted values. Value changes only on success, so a default already there
// survives a refused text.
bool ReadCount(const QString& Text, qint64 Min, qint64 Max, qint64* Value)
{
    bool Ok = false;
    const qint64 Parsed = Text.trimmed().toLongLong(&Ok);
    if (!Ok || Parsed < Min || Parsed > Max)
        return false;
    *Value = Parsed;
    return true;
}

} // namespace

std::vector<std::pair<QHostAddress, int>> TServerOptions::DefaultAllowed()
{
    return {{QHostAddress(QStringLiteral("127.0.0.0")), 8}, {QHostAddress(QHostAddress::LocalHostIPv6), 128}};
}

QString ShownDatabase(const QString& Target)
{
    const std::string Text = Target.toStdString();
    if (!DatabaseUrl::IsPostgres(Text))
        return Target;
    TDatabaseUrl Url;
    std::string Ignored;
    // A URL that does not parse may hold a password in a place nobody expects, so a fixed text
    // replaces it and the parser's reason is dropped too.
    if (!DatabaseUrl::Parse(Text, &Url, &Ignored))
        return QStringLiteral("(PostgreSQL URL not shown)");
    return QString::fromStdString(Url.Shown());
}

// Fields whose option is absent mostly keep what the caller put in Options, so its defaults
// matter. The work stops at the first error, with the fields read before it already changed: after
// false, Options is not a usable set of settings.
bool ParseServerOptions(const QStringList& Arguments, TServerOptions* Options, QString* Error, bool* Help)
{
    *Help = false;
    // The parser is used through parse(), which returns to the caller, and not process(), which
    // would print and exit by itself. That is why help is an ordinary option here, handled below.
    QCommandLineParser Parser;
    Parser.setApplicationDescription(
        QStringLiteral("Accounting (Compta) and management (Gestion) server of Corvane, over UDP."));
    const QCommandLineOption HelpOption(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("Show this help."));
    // The current DatabasePath is given as the option's default, so Parser.value(Db) can be read
    // without asking whether --db was set.
    const QCommandLineOption Db(
        QStringLiteral("db"),
        QStringLiteral("SQLite database file (created when missing), or a PostgreSQL database as "
                       "postgresql://user@host:port/dbname."),
        QStringLiteral("path"), Options->DatabasePath);
    const QCommandLineOption Config(QStringLiteral("config"),
                                    QStringLiteral("INI file whose [general] section gives addresses and ports."),
                                    QStringLiteral("file"));
    const QCommandLineOption Address(QStringLiteral("address"), QStringLiteral("Address of both ports."),
                                     QStringLiteral("ip"));
    const QCommandLineOption ComptaPort(QStringLiteral("compta-port"),
                                        QStringLiteral("Port of the accounting commands (0: any)."),
                                        QStringLiteral("port"));
    const QCommandLineOption GestionPort(QStringLiteral("gestion-port"),
                                         QStringLiteral("Port of INFOCOMPTABLEFACTURE (0: any)."),
                                         QStringLiteral("port"));
    const QCommandLineOption DemoCustomers(QStringLiteral("demo-customers"),
                                           QStringLiteral("Customers of the demo data put in an empty database."),
                                           QStringLiteral("n"));
    const QCommandLineOption Seed(QStringLiteral("seed"), QStringLiteral("Seed of the demo data."),
                                  QStringLiteral("n"));
    const QCommandLineOption NoDemo(QStringLiteral("no-demo"), QStringLiteral("Leave an empty database empty."));
    const QCommandLineOption LogLevel(QStringLiteral("log-level"),
                                      QStringLiteral("error, warning, info (default) or request: every request "
                                                     "with its outcome."),
                                      QStringLiteral("level"));
    const QCommandLineOption PasswordFile(
        QStringLiteral("db-password-file"),
        QStringLiteral(
            "File holding the PostgreSQL password, readable by its owner only (or set CORVANE_DB_PASSWORD)."),
        QStringLiteral("file"));
    const QCommandLineOption SharedPort(
        QStringLiteral("reuse-port"),
        QStringLiteral("Let several servers on one PostgreSQL database listen on the same ports (IPv4)."));
    const QCommandLineOption Allow(
        QStringLiteral("allow"),
        QStringLiteral("Network allowed to reach the ports, as address/prefix (repeatable; default: loopback only)."),
        QStringLiteral("cidr"));
    const QCommandLineOption AllowRoot(QStringLiteral("allow-root"),
                                       QStringLiteral("Run even as root (refused otherwise)."));
    const QCommandLineOption LogFile(QStringLiteral("log-file"),
                                     QStringLiteral("Write the log to this file, rotated by size, instead of "
                                                    "standard error."),
                                     QStringLiteral("file"));
    const QCommandLineOption LogMaxBytes(QStringLiteral("log-max-bytes"),
                                         QStringLiteral("Size past which the log file is moved to <file>.1."),
                                         QStringLiteral("bytes"));
    const QCommandLineOption LogFiles(QStringLiteral("log-files"),
                                      QStringLiteral("Files of the log kept, the current one included (default 10)."),
                                      QStringLiteral("count"));
    const QCommandLineOption OutageLimit(
        QStringLiteral("db-outage-limit"),
        QStringLiteral("Exit with an error past this many seconds without the database (0: never; default 60)."),
        QStringLiteral("seconds"));
    const QCommandLineOption StatementTimeout(
        QStringLiteral("db-statement-timeout"),
        QStringLiteral("Longest wait for one statement, in milliseconds (default 5000)."), QStringLiteral("ms"));
    const QCommandLineOption ReplyRate(
        QStringLiteral("reply-rate"),
        QStringLiteral("Reply bytes per second for each source address past its burst (default 32000000)."),
        QStringLiteral("bytes"));
    const QCommandLineOption ReplyBurst(QStringLiteral("reply-burst"),
                                        QStringLiteral("Reply bytes a source address may take at once (default "
                                                       "256000000)."),
                                        QStringLiteral("bytes"));
    const QCommandLineOption NoKeys(QStringLiteral("no-change-keys"),
                                    QStringLiteral("Do not speak the change-key extension: keyed changes are "
                                                   "ignored, as by a server without it, and EXTENSIONS does not "
                                                   "name it (with no extension on, EXTENSIONS is ignored)."));
    const QCommandLineOption NoProof(QStringLiteral("no-address-proof"),
                                     QStringLiteral("Do not hand out address proofs (JETON) with EXTENSIONS: every "
                                                    "long reply then goes at the unproven rate."));
    const QCommandLineOption UnprovenRate(
        QStringLiteral("unproven-rate"),
        QStringLiteral("Reply bytes per second of a long reply to a request without its address's proof, past "
                       "three times the request's size (default 8000000; 0: no pacing)."),
        QStringLiteral("bytes"));
    const QCommandLineOption NoAging(QStringLiteral("no-aging"),
                                     QStringLiteral("Do not speak the aging extension: ANTERIORITE is ignored and "
                                                    "EXTENSIONS does not name it."));
    const QCommandLineOption KeyDays(QStringLiteral("change-key-days"),
                                     QStringLiteral("Days a change key is kept, to answer a repeated change the "
                                                    "same (default 30)."),
                                     QStringLiteral("days"));
    // An option missing from this list is unknown to the parser, and its use on the command line
    // fails in parse(). A new option needs its entry here as well as its reading below.
    Parser.addOptions({HelpOption, Db,          Config,      Address,          ComptaPort,  GestionPort, DemoCustomers,
                       Seed,       NoDemo,      LogLevel,    PasswordFile,     SharedPort,  Allow,       AllowRoot,
                       LogFile,    LogMaxBytes, OutageLimit, StatementTimeout, ReplyRate,   ReplyBurst,  NoKeys,
                       KeyDays,    NoAging,     LogFiles,    NoProof,          UnprovenRate});

    // Syntax errors come before help: "--help" next to an unknown option gives the error, with
    // Help still false.
    if (!Parser.parse(Arguments)) {
        *Error = Parser.errorText();
        return false;
    }
    if (Parser.isSet(HelpOption)) {
        *Help = true;
        *Error = Parser.helpText();
        return false;
    }
    // A file name given without --db stops here; otherwise it would be ignored and the server
    // would start on the default database.
    if (!Parser.positionalArguments().isEmpty()) {
        *Error = QStringLiteral("unexpected argument: ") + Parser.positionalArguments().constFirst();
        return false;
    }
    Options->DatabasePath = Parser.value(Db);
    // A password on the command line is seen by every user of the machine (ps, /proc), and
    // a URL with more than its plain parts may carry one: such a URL is refused here, before
    // anything logs it, and the reason does not repeat it.
    if (Options->DatabasePath.contains(QStringLiteral("://"))) {
        TDatabaseUrl Url;
        std::string Why;
        if (!DatabaseUrl::Parse(Options->DatabasePath.toStdString(), &Url, &Why)) {
            *Error = QString::fromStdString(Why);
            return false;
        }
    }
    Options->DatabasePasswordFile = Parser.value(PasswordFile);

    // This block must stay ahead of --address and the port options, which write the same fields
    // and win by coming later.
    if (Parser.isSet(Config)) {
        const QString File = Parser.value(Config);
        if (!QFileInfo::exists(File)) {
            *Error = QStringLiteral("configuration file not found: ") + File;
            return false;
        }
        // Read as the client reads it.
        const TIniManager Ini(File.toStdString());
        // Each row ties a key prefix to the fields it fills: "Compta" gives the keys
        // ComptaServerIP and ComptaServerPort, stored straight into Options through the pointers.
        const struct {
            const char* Key;
            QHostAddress* Address;
            quint16* Port;
        } Entries[] = {{"Compta", &Options->ComptaAddress, &Options->ComptaPort},
                       {"Gestion", &Options->GestionAddress, &Options->GestionPort}};
        for (const auto& Entry : Entries) {
            const QString Ip = QString::fromStdString(Ini.Get("general", std::string(Entry.Key) + "ServerIP"));
            const QString Port = QString::fromStdString(Ini.Get("general", std::string(Entry.Key) + "ServerPort"));
            // An empty value counts as not given and keeps the field. A file with only
            // ComptaServerPort = 7101 changes that port and leaves GestionPort at its default of
            // 7002.
            if (!Ip.isEmpty() && !ReadAddress(Ip, Entry.Address)) {
                *Error = QStringLiteral("bad address in ") + File + QStringLiteral(": ") + Ip;
                return false;
            }
            if (!Port.isEmpty() && !ReadPort(Port, Entry.Port)) {
                *Error = QStringLiteral("bad port in ") + File + QStringLiteral(": ") + Port;
                return false;
            }
        }
    }
    // One address serves both servers and replaces whatever the INI file gave for either. The
    // ports read from that file stay.
    if (Parser.isSet(Address)) {
        if (!ReadAddress(Parser.value(Address), &Options->ComptaAddress)) {
            *Error = QStringLiteral("bad address: ") + Parser.value(Address);
            return false;
        }
        Options->GestionAddress = Options->ComptaAddress;
    }
    // The condition also does the storing: ReadPort runs only when the option is set, and the
    // error branch only when it refuses the text.
    if (Parser.isSet(ComptaPort) && !ReadPort(Parser.value(ComptaPort), &Options->ComptaPort)) {
        *Error = QStringLiteral("bad port: ") + Parser.value(ComptaPort);
        return false;
    }
    if (Parser.isSet(GestionPort) && !ReadPort(Parser.value(GestionPort), &Options->GestionPort)) {
        *Error = QStringLiteral("bad port: ") + Parser.value(GestionPort);
        return false;
    }
    if (Parser.isSet(DemoCustomers)) {
        bool Ok = false;
        const int N = Parser.value(DemoCustomers).toInt(&Ok);
        // The bounds are inclusive, so 0 is refused: an empty database that should stay empty is
        // asked for with --no-demo.
        if (!Ok || N < 1 || N > TDemoOptions::MaxCustomers) {
            *Error = QStringLiteral("--demo-customers takes 1 to %1").arg(TDemoOptions::MaxCustomers);
            return false;
        }
        Options->DemoCustomers = N;
    }
    if (Parser.isSet(Seed)) {
        bool Ok = false;
        // toULongLong gives 0 for a bad text, and 0 is also a valid seed, so only Ok tells the two
        // apart.
        Options->DemoSeed = Parser.value(Seed).toULongLong(&Ok);
        if (!Ok) {
            *Error = QStringLiteral("bad seed: ") + Parser.value(Seed);
            return false;
        }
    }
    if (Parser.isSet(LogLevel) && !ServerLog::ParseLevel(Parser.value(LogLevel).toStdString(), &Options->LogLevel)) {
        *Error = QStringLiteral("--log-level takes error, warning, info or request");
        return false;
    }
    if (Parser.isSet(Allow)) {
        Options->Allowed.clear();
        for (const QString& Text : Parser.values(Allow)) {
            const QPair<QHostAddress, int> Subnet = QHostAddress::parseSubnet(Text.trimmed());
            // parseSubnet reports a bad text as a null address with prefix -1. One bad network
            // refuses the whole command line, so the list is never applied in part.
            if (Subnet.first.isNull() || Subnet.second < 0) {
                *Error = QStringLiteral("--allow takes address/prefix, not: ") + Text;
                return false;
            }
            Options->Allowed.emplace_back(Subnet.first, Subnet.second);
        }
    }
    // Limits held as qint64 share one table of option, inclusive range and target. The 1 is
    // widened before the shift because 1 << 40 does not fit in an int. The minimum of 2 for
    // LogFiles matches the least that ServerLog::OpenFile keeps.
    const struct {
        const QCommandLineOption& Option;
        qint64 Min, Max;
        qint64* Value;
    } Counts[] = {
        {LogMaxBytes, 4096, qint64(1) << 40, &Options->LogMaxBytes},
        {LogFiles, 2, 1000, &Options->LogFiles},
        {ReplyRate, 1000, qint64(1) << 40, &Options->ReplyRate},
        {ReplyBurst, 1000, qint64(1) << 40, &Options->ReplyBurst},
        {UnprovenRate, 0, qint64(1) << 40, &Options->UnprovenRate},
    };
    for (const auto& Count : Counts) {
        // The message is built from the row itself, as in "--log-files takes 2 to 1000", so
        // changing a range in the table changes its message too.
        if (Parser.isSet(Count.Option) && !ReadCount(Parser.value(Count.Option), Count.Min, Count.Max, Count.Value)) {
            *Error = QStringLiteral("--%1 takes %2 to %3")
                         .arg(Count.Option.names().constFirst())
                         .arg(Count.Min)
                         .arg(Count.Max);
            return false;
        }
    }
    // Shared by the three options below, whose fields are int. Their values are read as qint64 and
    // range-checked first, and each upper bound (86400, 600000, 3650) fits an int, so the casts
    // lose nothing.
    qint64 Value = 0;
    if (Parser.isSet(OutageLimit)) {
        if (!ReadCount(Parser.value(OutageLimit), 0, 86400, &Value)) {
            *Error = QStringLiteral("--db-outage-limit takes 0 to 86400 seconds");
            return false;
        }
        Options->DatabaseOutageLimitS = int(Value);
    }
    if (Parser.isSet(StatementTimeout)) {
        if (!ReadCount(Parser.value(StatementTimeout), 100, 600000, &Value)) {
            *Error = QStringLiteral("--db-statement-timeout takes 100 to 600000 milliseconds");
            return false;
        }
        Options->StatementTimeoutMs = int(Value);
    }
    if (Parser.isSet(KeyDays)) {
        if (!ReadCount(Parser.value(KeyDays), 1, 3650, &Value)) {
            *Error = QStringLiteral("--change-key-days takes 1 to 3650 days");
            return false;
        }
        Options->ChangeKeyDays = int(Value);
    }
    // The "no-" options are negated: these features are on unless switched off, and the fields are
    // set on each run, whatever they held before. The same goes for LogFile, which becomes empty
    // when --log-file is absent.
    Options->ChangeKeys = !Parser.isSet(NoKeys);
    Options->Aging = !Parser.isSet(NoAging);
    Options->AddressProof = !Parser.isSet(NoProof);
    Options->LogFile = Parser.value(LogFile);
    Options->AllowRoot = Parser.isSet(AllowRoot);
    Options->Demo = !Parser.isSet(NoDemo);
    Options->SharedPort = Parser.isSet(SharedPort);
    return true;
}

// A password file, once named, is the only source: if it fails a check, the result is an error and
// not a fallback to the environment. An empty password with true means that none was given, which
// is no error here.
bool ReadDatabasePassword(const TServerOptions& Options, QString* Password, QString* Error)
{
    // Cleared first, so that no failure below leaves an earlier password in place.
    Password->clear();
    if (Options.DatabasePasswordFile.isEmpty()) {
        *Password = qEnvironmentVariable("CORVANE_DB_PASSWORD");
        return true;
    }
    const QString& Path = Options.DatabasePasswordFile;
    const QFileInfo Info(Path);
    if (!Info.isFile()) {
        *Error = QStringLiteral("password file not found: ") + Path;
        return false;
    }
    // Every group and other bit counts, write and execute included: modes 0600 and 0400 pass, 0640
    // is refused for its group read bit.
    const QFileDevice::Permissions Others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                            QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // The owner is compared with the effective user, the one whose rights open the file. A 0600
    // file of another user is refused, even when the server runs as root and could read it.
    if ((Info.permissions() & Others) || Info.ownerId() != ::geteuid()) {
        *Error =
            QStringLiteral("password file must belong to this user and be readable by it only (chmod 600): ") + Path;
        return false;
    }
    QFile File(Path);
    if (!File.open(QIODevice::ReadOnly)) {
        *Error = QStringLiteral("cannot read the password file: ") + Path;
        return false;
    }
    // The first line, without its line end.
    QByteArray Line = File.readLine(4096);
    // Takes off "\n" as well as "\r\n", so a file saved with either line end gives the same
    // password. Spaces at the end are kept as part of it, and an empty file gives an empty
    // password.
    while (Line.endsWith('\n') || Line.endsWith('\r'))
        Line.chop(1);
    *Password = QString::fromUtf8(Line);
    return true;
}
