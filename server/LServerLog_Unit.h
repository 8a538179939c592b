#pragma once
// The server's own log: one line per event, to standard error by default, each line
// stamped with the local date and time. Tests and tools install another sink (which gets
// the lines without the stamp), and the log may go to a file of bounded size instead. Parts are joined like the messenger's (texts or integers).
// Lines above the current level are not written.
#include <cstdint>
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

// At most Max bytes of an outside text, control and non-ASCII bytes shown as '?', with the
// full length when it was cut: what the log shows of a request it refuses.
std::string Excerpt(const std::string& Text, std::size_t Max = 80);

// Replaces the sink; an empty sink restores standard error. Returns the previous sink.
TSink SetSink(TSink Sink);
void Write(const char* Level, const std::string& Line);

// The stamped lines go to Path (made 0600) instead of standard error; past MaxBytes it is
// moved to Path.1 (replacing the one before) and started again, so that the log never takes
// more than twice MaxBytes. False with the reason in Error when Path cannot be opened.
bool OpenFile(const std::string& Path, std::int64_t MaxBytes, std::string* Error);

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
