#pragma once
// A timer of our toolkit layer: an interval in milliseconds, an enabled flag and a tick
// event, raised on the GUI thread by the event loop.
#include <cstdint>
#include <functional>

#include <QObject>
#include <QTimer>

class TTimer final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TTimer)
public:
    // Created disabled; SetEnabled(true) starts it.
    explicit TTimer(int IntervalMs = 1000, std::function<void()> Handler = {});
    ~TTimer() override;

    void SetInterval(int IntervalMs);
    int Interval() const;
    void SetEnabled(bool Enabled);
    bool Enabled() const;

    std::function<void()> OnTimer;

private:
    QTimer fTimer;
};

// The system's millisecond tick count: monotonic, wraps around after about 49 days.
uint32_t GetTickCount32();
