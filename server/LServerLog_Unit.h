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

// At most Max bytes of an outside text, as UTF-8: well-formed UTF-8 letters kept, control
// bytes and bytes that are not UTF-8 shown as '?', with the full length when it was cut.
// What the log shows of a request.
std::string Excerpt(const std::string& Text, std::size_t Max = 80);

// Replaces the sink; an empty sink restores standard error. Returns the previous sink.
TSink SetSink(TSink Sink);
void Write(const char* Level, const std::string& Line);

// The stamped lines go to Path (made 0600) instead of standard error; past MaxBytes it is
// moved to Path.1, the one before to Path.2 and so on, and started again: Files files are
// kept (at least 2), the current one included, so that the log never takes more than Files
// times MaxBytes. False with the reason in Error when Path cannot be opened.
bool OpenFile(const std::string& Path, std::int64_t MaxBytes, std::string* Error, int Files = 10);

// Lets at most PerSecond lines of one kind through in each second; the others are counted,
// and the count is written as one line "N messages semblables supprimés" once their second
// is over (at the next line of the kind, or at Tick): a flood of ignored datagrams costs the
// log a few lines a second, not one per datagram.
class TRateLimiter final {
public:
    explicit TRateLimiter(int PerSecond) : fPerSecond(PerSecond) { }
    // Whether a line may be written now; NowMs on a monotonic clock.
    bool Allow(std::int64_t NowMs);
    // Writes the count of a second that is over.
    void Tick(std::int64_t NowMs);
    // Writes the count still pending, whatever the time (at the end).
    void Flush();
    std::uint64_t Suppressed() const { return fSuppressedTotal; }

private:
    int fPerSecond;
    std::int64_t fWindowStartMs = 0;
    bool fStarted = false;
    int fInWindow = 0;
    std::uint64_t fPending = 0;
    std::uint64_t fSuppressedTotal = 0;
};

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
