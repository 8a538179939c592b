#pragma once
// The program's diagnostics: the global Messenger joins message parts into lines and hands
// them to the trace window, which attaches itself as the sink while it exists. Without a
// sink, lines are dropped and ./trace.txt is left alone.
//
// Whatever arrives, diagnostics stay cheap: at most MaxReportsPerSecond warnings and errors
// are written in a second, the others counted and the count written as one line once their
// second is over (at the next report or Tick); ./trace.txt is started afresh by a window's
// first report and then only appended to.
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// One part of a message: a text or an integer written in decimal.
class TMessagePart {
public:
    TMessagePart(const char* Text) : fText(Text ? Text : "") { }
    TMessagePart(std::string_view Text) : fText(Text) { }
    TMessagePart(const std::string& Text) : fText(Text) { }
    template <class I,
              std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool> && !std::is_same_v<I, char>, int> = 0>
    TMessagePart(I Value) : fText(std::to_string(Value))
    {
    }

    const std::string& Text() const { return fText; }

private:
    std::string fText;
};

// What the messenger writes to: the trace window, or a test's recorder.
class TTraceSink {
public:
    virtual ~TTraceSink() = default;
    virtual void AppendLine(const std::string& Line) = 0;
    virtual std::vector<std::string> Lines() const = 0;
    // Number is 1..10; the caption is repainted at once.
    virtual void SetLabelCaption(int Number, const std::string& Caption) = 0;
    virtual void Repaint() = 0;
};

class TMessenger final {
public:
    constexpr TMessenger() = default;

    template <class... P> void Trace(const P&... Parts)
    {
        static_assert(sizeof...(P) >= 1 && sizeof...(P) <= 9, "one to nine parts");
        TraceLine(JoinParts({TMessagePart(Parts)...}));
    }

    template <class... P> void Warning(const P&... Parts)
    {
        static_assert(sizeof...(P) >= 1 && sizeof...(P) <= 9, "one to nine parts");
        WarningLine(JoinParts({TMessagePart(Parts)...}));
    }

    template <class... P> void Error(const P&... Parts)
    {
        static_assert(sizeof...(P) >= 1 && sizeof...(P) <= 9, "one to nine parts");
        ErrorLine(JoinParts({TMessagePart(Parts)...}));
    }

    template <class... P> void SetLabel(int Number, const P&... Parts)
    {
        static_assert(sizeof...(P) >= 1 && sizeof...(P) <= 9, "one to nine parts");
        SetLabelText(Number, JoinParts({TMessagePart(Parts)...}));
    }

    // Writes to ./trace.txt the lines traced since the last save (UTF-8, CR LF after each
    // line): the first save since the window attached itself, or since RestartTraceFile,
    // rewrites the file with them, later ones append. A file that cannot be written is passed
    // over: the trace keeps its lines.
    void SaveTrace();
    void RefreshTrace();
    // The next save rewrites ./trace.txt with the lines traced from now on (the window
    // cleared).
    void RestartTraceFile();
    // Writes the count of reports held back in a second that is over; called by a timer.
    void Tick();

    static constexpr int MaxReportsPerSecond = 100;
    // Lines traced and not yet saved that are kept for the file; older ones are left out.
    static constexpr size_t MaxUnsavedBytes = 4 * 1024 * 1024;

    // The first part as it stands, then each non-empty part after one space.
    static std::string JoinParts(std::initializer_list<TMessagePart> Parts);

    void AttachSink(TTraceSink* Sink);
    void DetachSink(TTraceSink* Sink)
    {
        if (fSink == Sink)
            fSink = nullptr;
    }
    TTraceSink* Sink() const { return fSink; }

    void TraceLine(const std::string& Line);
    void WarningLine(const std::string& Line);
    void ErrorLine(const std::string& Line);
    void SetLabelText(int Number, const std::string& Text);

private:
    // Whether a warning or error may be written now; counts it otherwise.
    bool ReportAllowed();

    TTraceSink* fSink = nullptr;
};

// Constant-initialised and trivially destroyed, so it can be used from any module at any
// time, before the windows exist and after they are gone.
extern constinit TMessenger Messenger;
