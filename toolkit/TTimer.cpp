/*
 * Forwards a QTimer's timeouts to a replaceable handler and derives a 32-bit millisecond count
 * from the steady clock.
 */
#include "toolkit/TTimer.h"

#include <chrono>

TTimer::TTimer(int IntervalMs, std::function<void()> Handler) : OnTimer(std::move(Handler))
{
    fTimer.setInterval(IntervalMs);
    // Reads OnTimer at each tick, so an empty handler is skipped.
    connect(&fTimer, &QTimer::timeout, this, [this] {
        if (OnTimer)
            OnTimer();
    });
}

TTimer::~TTimer() = default;

void TTimer::SetInterval(int IntervalMs) { fTimer.setInterval(IntervalMs); }

int TTimer::Interval() const { return fTimer.interval(); }

void TTimer::SetEnabled(bool Enabled)
{
    // Enabling a running timer restarts its interval.
    if (Enabled)
        fTimer.start();
    else
        fTimer.stop();
}

bool TTimer::Enabled() const { return fTimer.isActive(); }

uint32_t GetTickCount32()
{
    const auto Now = std::chrono::steady_clock::now().time_since_epoch();
    // Keeps the count modulo 2^32: 4294967297 ms becomes 1.
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(Now).count());
}
