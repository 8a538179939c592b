#pragma once
// The server's own log: one line per event, to standard error by default. Tests and tools
// install another sink. Parts are joined like the messenger's (texts or integers).
#include <functional>
#include <string>

#include "base/ltrace_unit.h"

namespace ServerLog {

using TSink = std::function<void(const std::string& Line)>;

// At most Max bytes of an outside text, control and non-ASCII bytes shown as '?', with the
// full length when it was cut: what the log shows of a request it refuses.
std::string Excerpt(const std::string& Text, std::size_t Max = 80);

// Replaces the sink; an empty sink restores standard error. Returns the previous sink.
TSink SetSink(TSink Sink);
void Write(const char* Level, const std::string& Line);

template <class... P>
void Info(const P&... Parts)
{
    Write("info", TMessenger::JoinParts({TMessagePart(Parts)...}));
}

template <class... P>
void Warning(const P&... Parts)
{
    Write("warning", TMessenger::JoinParts({TMessagePart(Parts)...}));
}

template <class... P>
void Error(const P&... Parts)
{
    Write("error", TMessenger::JoinParts({TMessagePart(Parts)...}));
}

} // namespace ServerLog
