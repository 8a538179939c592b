#pragma once
// A PostgreSQL database named as postgresql://user@host:port/dbname (user and port may be
// left out). Only these parts are accepted: a query or a fragment may carry libpq options
// (a password among them), and a user name may hide one, so anything else is refused
// before the text is used or shown anywhere. The reason given never repeats the text.
#include <string>

struct TDatabaseUrl {
    std::string Scheme; // "postgresql" or "postgres"
    std::string User;   // empty: the driver's default
    std::string Host;   // a name, a dotted address, or an IPv6 address without its brackets
    int Port = 5432;
    std::string Name;

    // scheme://user@host:port/dbname: what the log may show of it.
    std::string Shown() const;
};

namespace DatabaseUrl {

// Whether Target names a PostgreSQL database rather than a SQLite file.
bool IsPostgres(const std::string& Target);

// False with the reason in Error (which never quotes Text) when Text is not exactly of the
// accepted form.
bool Parse(const std::string& Text, TDatabaseUrl* Url, std::string* Error);

} // namespace DatabaseUrl
