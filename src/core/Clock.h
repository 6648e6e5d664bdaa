#pragma once

#include <QDateTime>
#include <QElapsedTimer>

namespace kvt {

// Wall-clock date/time and a monotonic second counter; every wait and time-out goes through it.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    // Seconds since an arbitrary start; never jumps with the wall clock.
    virtual double monotonicSeconds() const = 0;
    // Lets a little time pass inside a wait, while window events run between the calls.
    virtual void idle() = 0;

    static Clock& instance();
    // Replaces the process clock (tests); nullptr restores the system clock. Not owned.
    static void setInstance(Clock* clock);
};

class SystemClock : public Clock {
public:
    SystemClock() { m_timer.start(); }
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    double monotonicSeconds() const override { return double(m_timer.nsecsElapsed()) / 1e9; }
    void idle() override;

private:
    QElapsedTimer m_timer;
};

// Waits the given seconds on the process clock while window events run (timer ticks, clicks).
void warten(double seconds);

} // namespace kvt
