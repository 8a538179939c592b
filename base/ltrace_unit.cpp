/*
 * Carries diagnostic lines to the attached sink and to ./trace.txt. Warnings and errors first pass
 * ReportAllowed, then go through TraceLine, which shows them and queues them, and SaveTrace, which
 * empties the queue into the file. Plain traced lines skip the limit and wait in the queue for the
 * next save. The queue and the counters live in State(), outside the messenger, which holds just
 * the sink pointer.
 */
#include "base/ltrace_unit.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>

constinit TMessenger Messenger;

namespace {

// What the messenger keeps besides its sink: made on first use and never destroyed, so that
// the messenger stays usable until the very end, as its constant initialisation promises.
struct TTraceState {
    std::string Unsaved; // lines traced since the last save, CR LF after each
    bool FileStarted = false;
    // -1 means no window is open; the next report opens one.
    int64_t WindowStartMs = -1;
    int ReportsInWindow = 0;
    int64_t HeldBack = 0;
};

TTraceState& State()
{
    static TTraceState* const Kept = new TTraceState;
    return *Kept;
}

int64_t NowMs()
{
    // A steady clock, so setting the system time cannot stretch or shorten a window.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

std::string TMessenger::JoinParts(std::initializer_list<TMessagePart> Parts)
{
    std::string Line;
    bool First = true;
    for (const TMessagePart& Part : Parts) {
        // An empty first part still counts: "" and "a" give " a".
        if (First) {
            Line = Part.Text();
            First = false;
        } else if (!Part.Text().empty()) {
            Line += ' ';
            Line += Part.Text();
        }
    }
    return Line;
}

void TMessenger::AttachSink(TTraceSink* Sink)
{
    fSink = Sink;
    // Drops queued lines and held-back counts, and makes the next save rewrite the file.
    State() = TTraceState{};
}

void TMessenger::TraceLine(const std::string& Line)
{
    if (!fSink)
        return;
    fSink->AppendLine(Line);
    std::string& Unsaved = State().Unsaved;
    Unsaved += Line;
    Unsaved += "\r\n";
    if (Unsaved.size() > MaxUnsavedBytes) {
        // The oldest half goes, up to a line's end.
        const size_t Cut = Unsaved.find("\r\n", Unsaved.size() / 2);
        Unsaved.erase(0, Cut == std::string::npos ? Unsaved.size() : Cut + 2);
    }
}

bool TMessenger::ReportAllowed()
{
    if (!fSink)
        return false;
    // Closes a window that is over first, so its held-back count is written before the new report.
    Tick();
    TTraceState& S = State();
    if (S.WindowStartMs < 0)
        S.WindowStartMs = NowMs();
    if (S.ReportsInWindow >= MaxReportsPerSecond) {
        ++S.HeldBack;
        return false;
    }
    ++S.ReportsInWindow;
    return true;
}

void TMessenger::Tick()
{
    TTraceState& S = State();
    if (S.WindowStartMs < 0 || NowMs() - S.WindowStartMs < 1000)
        return;
    // Reset before writing, so a Tick that comes in during the writing finds no open window.
    // TraceLine is used directly because a warning would go through ReportAllowed and use up the
    // new window. Of 250 reports in one window, 100 are written and this line counts 150.
    const int64_t HeldBack = S.HeldBack;
    S.WindowStartMs = -1;
    S.ReportsInWindow = 0;
    S.HeldBack = 0;
    if (HeldBack > 0 && fSink) {
        TraceLine("---Warning---");
        TraceLine(
            JoinParts({"TMessenger :", HeldBack, "avertissements ou erreurs de plus en une seconde, non ecrits"}));
        SaveTrace();
    }
}

void TMessenger::WarningLine(const std::string& Line)
{
    if (!ReportAllowed())
        return;
    TraceLine("---Warning---");
    TraceLine(Line);
    SaveTrace();
}

void TMessenger::ErrorLine(const std::string& Line)
{
    if (!ReportAllowed())
        return;
    TraceLine("");
    TraceLine("----------ERROR----------");
    TraceLine(Line);
    SaveTrace();
}

void TMessenger::SetLabelText(int Number, const std::string& Text)
{
    if (fSink && Number >= 1 && Number <= 10)
        fSink->SetLabelCaption(Number, Text);
}

void TMessenger::SaveTrace()
{
    if (!fSink)
        return;
    struct TFileCloser {
        void operator()(std::FILE* F) const { std::fclose(F); }
    };
    TTraceState& S = State();
    // Binary mode keeps the CR LF pairs as queued. FileStarted is set only after a successful
    // open, so a failed first save leaves the rewrite to the next one.
    std::unique_ptr<std::FILE, TFileCloser> File(std::fopen("./trace.txt", S.FileStarted ? "ab" : "wb"));
    if (File) {
        std::fwrite(S.Unsaved.data(), 1, S.Unsaved.size(), File.get());
        S.FileStarted = true;
    }
    // Cleared even when the file could not be opened, so those lines are not tried again.
    S.Unsaved.clear();
}

void TMessenger::RestartTraceFile()
{
    // The file itself is untouched until the next save, and the report window keeps running,
    // unlike in AttachSink.
    State().Unsaved.clear();
    State().FileStarted = false;
}

void TMessenger::RefreshTrace()
{
    if (fSink)
        fSink->Repaint();
}
