#include "server/LServerLog_Unit.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include <QDateTime>

namespace ServerLog {

namespace {

std::mutex SinkMutex;
TSink CurrentSink;
std::atomic<int> CurrentLevel{int(TLevel::Info)};

void WriteToStderr(const std::string& Line)
{
    const std::string Stamp =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz ")).toStdString();
    std::fprintf(stderr, "%s%s\n", Stamp.c_str(), Line.c_str());
    std::fflush(stderr);
}

} // namespace

std::string Excerpt(const std::string& Text, std::size_t Max)
{
    std::string Out;
    const std::size_t Shown = Text.size() < Max ? Text.size() : Max;
    Out.reserve(Shown + 32);
    for (std::size_t I = 0; I < Shown; ++I) {
        const unsigned char C = static_cast<unsigned char>(Text[I]);
        Out += (C >= 32 && C < 127) ? static_cast<char>(C) : '?';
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

void Write(const char* Level, const std::string& Line)
{
    std::lock_guard<std::mutex> Lock(SinkMutex);
    const std::string Full = std::string(Level) + ": " + Line;
    if (CurrentSink)
        CurrentSink(Full);
    else
        WriteToStderr(Full);
}

} // namespace ServerLog
