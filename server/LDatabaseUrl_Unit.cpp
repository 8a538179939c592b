/*
 * Turns the text of a database option into host, port, user and name, and back into a line that
 * can be shown. Parse cuts the text from the left, checks each part against a short list of
 * allowed characters, and gives up at the first bad one through Fail, whose messages are fixed
 * texts. The parts gather in a local value, so the caller's Url is written only when the whole
 * text has passed.
 */
#include "server/LDatabaseUrl_Unit.h"

#include <string_view>

namespace {

// Written out as ASCII ranges so that the answer does not depend on the locale, as std::isalnum
// would.
bool IsNameChar(char C)
{
    return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9') || C == '_' || C == '-' ||
           C == '.';
}

bool AllNameChars(std::string_view Text)
{
    for (char C : Text)
        if (!IsNameChar(C))
            return false;
    // Empty text is refused here, so callers need no test of their own for a missing user, host or
    // name.
    return !Text.empty();
}

bool AllHexOrColon(std::string_view Text)
{
    for (char C : Text)
        if (!((C >= '0' && C <= '9') || (C >= 'a' && C <= 'f') || (C >= 'A' && C <= 'F') || C == ':' || C == '.'))
            return false;
    return !Text.empty();
}

bool Fail(std::string* Error, const char* Why)
{
    *Error = std::string("--db: expected postgresql://user@host:port/dbname; ") + Why;
    return false;
}

} // namespace

std::string TDatabaseUrl::Shown() const
{
    // Only a bracketed address can bring a colon into a parsed Host, so a colon means the brackets
    // must be put back before the port.
    const bool V6 = Host.find(':') != std::string::npos;
    return Scheme + "://" + (User.empty() ? "" : User + "@") + (V6 ? "[" + Host + "]" : Host) + ":" +
           std::to_string(Port) + "/" + Name;
}

namespace DatabaseUrl {

bool IsPostgres(const std::string& Target)
{
    return Target.rfind("postgresql://", 0) == 0 || Target.rfind("postgres://", 0) == 0;
}

bool Parse(const std::string& Text, TDatabaseUrl* Url, std::string* Error)
{
    TDatabaseUrl Out;
    std::string_view Rest(Text);
    const std::size_t Colon = Rest.find("://");
    if (Colon == std::string_view::npos || !IsPostgres(Text))
        return Fail(Error, "not a PostgreSQL URL");
    Out.Scheme = std::string(Rest.substr(0, Colon));
    Rest.remove_prefix(Colon + 3);
    // Checked on the whole text first, so that no part of a secret reaches a later step.
    if (Rest.find('?') != std::string_view::npos)
        return Fail(Error, "options after '?' are not accepted (a password may not be given there)");
    if (Rest.find('#') != std::string_view::npos)
        return Fail(Error, "a fragment after '#' is not accepted");
    if (Rest.find('%') != std::string_view::npos)
        return Fail(Error, "escaped characters ('%') are not accepted");
    // With the last '@' taken, an earlier one falls into the user part, where AllNameChars refuses
    // it: "a@b@h/db" gives the user "a@b".
    const std::size_t At = Rest.rfind('@');
    if (At != std::string_view::npos) {
        const std::string_view User = Rest.substr(0, At);
        if (User.find(':') != std::string_view::npos)
            return Fail(Error, "a password may not be part of the URL; use --db-password-file or CORVANE_DB_PASSWORD");
        if (!AllNameChars(User))
            return Fail(Error, "the user name may hold only letters, digits, '_', '-' and '.'");
        Out.User = std::string(User);
        Rest.remove_prefix(At + 1);
    }
    const std::size_t Slash = Rest.find('/');
    if (Slash == std::string_view::npos)
        return Fail(Error, "the database name is missing");
    std::string_view HostPort = Rest.substr(0, Slash);
    const std::string_view Name = Rest.substr(Slash + 1);
    if (!AllNameChars(Name))
        return Fail(Error, "the database name may hold only letters, digits, '_', '-' and '.'");
    Out.Name = std::string(Name);
    std::string_view PortText;
    if (!HostPort.empty() && HostPort.front() == '[') {
        const std::size_t Close = HostPort.find(']');
        // "[]" is refused too: Close is 1 and the address between the brackets is empty.
        if (Close == std::string_view::npos || !AllHexOrColon(HostPort.substr(1, Close - 1)))
            return Fail(Error, "bad IPv6 address");
        Out.Host = std::string(HostPort.substr(1, Close - 1));
        HostPort.remove_prefix(Close + 1);
        if (!HostPort.empty() && HostPort.front() != ':')
            return Fail(Error, "bad host");
        // "[::1]" leaves nothing here and keeps the default port, while "[::1]:" leaves a colon
        // without digits and is refused.
        PortText = HostPort.empty() ? std::string_view() : HostPort.substr(1);
        if (!HostPort.empty() && PortText.empty())
            return Fail(Error, "bad port");
    } else {
        // An IPv6 address without brackets fails: "fe80::1" splits into host "fe80" and port ":1",
        // which is no number.
        const std::size_t PortColon = HostPort.find(':');
        const std::string_view Host = HostPort.substr(0, PortColon);
        if (!AllNameChars(Host))
            return Fail(Error, "the host may hold only letters, digits, '_', '-' and '.'");
        Out.Host = std::string(Host);
        if (PortColon != std::string_view::npos) {
            PortText = HostPort.substr(PortColon + 1);
            if (PortText.empty())
                return Fail(Error, "bad port");
        }
    }
    if (!PortText.empty()) {
        // Five digits reach 99999 at most, so the sum below cannot overflow an int.
        if (PortText.size() > 5)
            return Fail(Error, "bad port");
        int Port = 0;
        for (char C : PortText) {
            if (C < '0' || C > '9')
                return Fail(Error, "bad port");
            Port = Port * 10 + (C - '0');
        }
        if (Port < 1 || Port > 65535)
            return Fail(Error, "bad port");
        Out.Port = Port;
    }
    *Url = std::move(Out);
    return true;
}

} // namespace DatabaseUrl
