#pragma once
// The server's own log: one line per event, to standard error by default, each line
// stamped with the local date and time. Tests and tools install another sink (which gets
// the lines without the stamp). Parts are joined like the messenger's (texts or integers).
// Lines above the current level are not written.
#include <functional>
#include <string>

#include "base/ltrace_unit.h"

namespace ServerLog {

using TSink = std::function<void(const std::string& Line)>;

// From the quietest: errors only, warnings (ignored and refused requests), information
// (start, stop, applied changes: the default), every request with its outcome.
enum class TLevel {
    Error,
    Warning,
    Info,
    Request
};

// "error", "warning", "info", "request"; false when Name is none of them.
bool ParseLevel(const std::string& Name, TLevel* Level);
void SetLevel(TLevel Level);
bool Enabled(TLevel Level);

// At most Max bytes of an outside text, as UTF-8: well-formed UTF-8 letters kept, control
// bytes and bytes that are not UTF-8 shown as '?', with the full length when it was cut.
// What the log shows of a request.
std::string Excerpt(const std::string& Text, std::size_t Max = 80);

// Replaces the sink; an empty sink restores standard error. Returns the previous sink.
TSink SetSink(TSink Sink);
void Write(const char* Level, const std::string& Line);

template <class... P> void Request(const P&... Parts)
{
    if (Enabled(TLevel::Request))
        Write("request", TMessenger::JoinParts({TMessagePart(Parts)...}));
}

template <class... P> void Info(const P&... Parts)
{
    if (Enabled(TLevel::Info))
        Write("info", TMessenger::JoinParts({TMessagePart(Parts)...}));
}

template <class... P> void Warning(const P&... Parts)
{
    if (Enabled(TLevel::Warning))
        Write("warning", TMessenger::JoinParts({TMessagePart(Parts)...}));
}

template <class... P> void Error(const P&... Parts) { Write("error", TMessenger::JoinParts({TMessagePart(Parts)...})); }

} // namespace ServerLog
