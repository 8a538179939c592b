/*
 * Delivers each log line to an installed sink or, when there is none, to a file of bounded size or
 * to standard error. The level test sits in the header's templates, before the parts are joined;
 * Write itself filters nothing. One mutex covers both the sink and the open file, so writes,
 * rotations and sink changes never overlap. The rate limiter works on top of this: it counts what
 * it holds back and reports the count through Warning, as an ordinary line.
 */
#include "server/LServerLog_Unit.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>

namespace ServerLog {

namespace {

std::mutex SinkMutex;
TSink CurrentSink;
// Atomic because Enabled reads it without taking SinkMutex.
std::atomic<int> CurrentLevel{int(TLevel::Info)};

struct TLogFile {
    std::string Path;
    std::int64_t MaxBytes = 0;
    int Files = 1;
    // Bytes in the current file, read once at opening and then added up, so that no line needs a
    // stat call.
    std::int64_t Size = 0;
    int Fd = -1;
};
TLogFile File;

bool OpenLogFile(std::string* Error)
{
    File.Fd = ::open(File.Path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (File.Fd < 0) {
        *Error = File.Path + ": " + std::strerror(errno);
        return false;
    }
    struct stat Info = {};
    File.Size = ::fstat(File.Fd, &Info) == 0 ? std::int64_t(Info.st_size) : 0;
    return true;
}

void WriteStamped(const std::string& Line)
{
    const std::string Text =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz ")).toStdString() + Line + "\n";
    if (File.Fd < 0) {
        std::fputs(Text.c_str(), stderr);
        std::fflush(stderr);
        return;
    }
    // A line that would pass MaxBytes starts a new file. The test on Size > 0 lets an oversized
    // line into an empty file, which would otherwise be rotated for nothing. With Files = 3,
    // Path.1 becomes Path.2, then Path becomes Path.1: going down from the highest number moves
    // each file before its name is taken.
    if (File.Size > 0 && File.Size + std::int64_t(Text.size()) > File.MaxBytes) {
        ::close(File.Fd);
        // Path.1 is the newest of the old files; the oldest one kept goes.
        for (int N = File.Files - 1; N >= 1; --N) {
            const std::string To = File.Path + "." + std::to_string(N);
            const std::string From = N == 1 ? File.Path : File.Path + "." + std::to_string(N - 1);
            ::rename(From.c_str(), To.c_str());
        }
        std::string Ignored;
        // A failed open leaves Fd negative, so this line and the later ones go to standard error.
        if (!OpenLogFile(&Ignored)) {
            std::fputs(Text.c_str(), stderr);
            return;
        }
    }
    // One write per line: nothing waits in a buffer when the process dies.
    const ssize_t Written = ::write(File.Fd, Text.data(), Text.size());
    if (Written > 0)
        File.Size += Written;
}

// Length of the well-formed UTF-8 sequence that starts at Text[At] (overlong forms,
// surrogates and code points past U+10FFFF refused), 0 when there is none.
std::size_t Utf8SequenceLength(const std::string& Text, std::size_t At)
{
    const unsigned char Lead = static_cast<unsigned char>(Text[At]);
    std::size_t Length = 0;
    // These bounds hold for the second byte only; later ones take 80 to BF. After E0, a second
    // byte under A0 would be overlong; after ED, one above 9F would be a surrogate.
    unsigned char Low = 0x80;
    unsigned char High = 0xBF;
    if (Lead >= 0xC2 && Lead <= 0xDF)
        Length = 2;
    else if (Lead >= 0xE0 && Lead <= 0xEF) {
        Length = 3;
        Low = Lead == 0xE0 ? 0xA0 : 0x80;
        High = Lead == 0xED ? 0x9F : 0xBF;
    } else if (Lead >= 0xF0 && Lead <= 0xF4) {
        Length = 4;
        Low = Lead == 0xF0 ? 0x90 : 0x80;
        High = Lead == 0xF4 ? 0x8F : 0xBF;
    } else
        return 0;
    if (At + Length > Text.size())
        return 0;
    for (std::size_t I = 1; I < Length; ++I) {
        const unsigned char C = static_cast<unsigned char>(Text[At + I]);
        if (C < (I == 1 ? Low : 0x80) || C > (I == 1 ? High : 0xBF))
            return 0;
    }
    return Length;
}

} // namespace

std::string Excerpt(const std::string& Text, std::size_t Max)
{
    std::string Out;
    const std::size_t Shown = Text.size() < Max ? Text.size() : Max;
    Out.reserve(Shown + 32);
    std::size_t I = 0;
    while (I < Shown) {
        const unsigned char C = static_cast<unsigned char>(Text[I]);
        if (C >= 32 && C < 127) {
            Out += static_cast<char>(C);
            ++I;
            continue;
        }
        // The log is UTF-8: accented letters stay as they are, a letter cut by Max is left out.
        const std::size_t Length = C >= 0x80 ? Utf8SequenceLength(Text, I) : 0;
        // With Max = 5, "abcdé" (6 bytes) stops before the é, whose second byte is past the cut,
        // and gives "abcd... (6 bytes)".
        if (Length > 0 && I + Length <= Shown) {
            Out.append(Text, I, Length);
            I += Length;
        } else if (Length > 0) {
            break;
        } else {
            Out += '?';
            ++I;
        }
    }
    if (Shown < Text.size())
        Out += "... (" + std::to_string(Text.size()) + " bytes)";
    return Out;
}

bool ParseLevel(const std::string& Name, TLevel* Level)
{
    static const struct {
        const char* Name;
        TLevel Level;
    } Levels[] = {
        {"error", TLevel::Error}, {"warning", TLevel::Warning}, {"info", TLevel::Info}, {"request", TLevel::Request}};
    for (const auto& Entry : Levels) {
        if (Name == Entry.Name) {
            *Level = Entry.Level;
            return true;
        }
    }
    return false;
}

void SetLevel(TLevel Level) { CurrentLevel = int(Level); }

bool Enabled(TLevel Level) { return int(Level) <= CurrentLevel; }

TSink SetSink(TSink Sink)
{
    std::lock_guard<std::mutex> Lock(SinkMutex);
    TSink Previous = std::move(CurrentSink);
    CurrentSink = std::move(Sink);
    return Previous;
}

// The sink runs with SinkMutex held, so it must not log or call SetSink itself.
void Write(const char* Level, const std::string& Line)
{
    std::lock_guard<std::mutex> Lock(SinkMutex);
    const std::string Full = std::string(Level) + ": " + Line;
    if (CurrentSink)
        CurrentSink(Full);
    else
        WriteStamped(Full);
}

bool OpenFile(const std::string& Path, std::int64_t MaxBytes, std::string* Error, int Files)
{
    std::lock_guard<std::mutex> Lock(SinkMutex);
    if (File.Fd >= 0)
        ::close(File.Fd);
    // With fewer than 2 files the rotation loop would move nothing away, and the same full file
    // would be opened again.
    File = TLogFile{Path, MaxBytes, std::max(Files, 2), 0, -1};
    return OpenLogFile(Error);
}

void TRateLimiter::Tick(std::int64_t NowMs)
{
    if (fStarted && NowMs - fWindowStartMs < 1000)
        return;
    if (fPending > 0)
        Warning(static_cast<long long>(fPending), "messages semblables supprimés");
    fPending = 0;
    fInWindow = 0;
    fWindowStartMs = NowMs;
    fStarted = true;
}

void TRateLimiter::Flush()
{
    // The number of lines already passed stays, so a flush gives no new allowance within the same
    // second.
    if (fPending > 0)
        Warning(static_cast<long long>(fPending), "messages semblables supprimés");
    fPending = 0;
}

// With fPerSecond = 2, calls at 0, 100 and 200 ms return true, true and false. A call at 1000 ms
// first has Tick report the 1 held back, then passes as the first of a new window.
bool TRateLimiter::Allow(std::int64_t NowMs)
{
    Tick(NowMs);
    if (fInWindow < fPerSecond) {
        ++fInWindow;
        return true;
    }
    ++fPending;
    ++fSuppressedTotal;
    return false;
}

} // namespace ServerLog
