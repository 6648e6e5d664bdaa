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

    static Clock& instance();
    // Replaces the process clock (tests); nullptr restores the system clock. Not owned.
    static void setInstance(Clock* clock);
};

class SystemClock : public Clock {
public:
    SystemClock() { m_timer.start(); }
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    double monotonicSeconds() const override { return double(m_timer.nsecsElapsed()) / 1e9; }

private:
    QElapsedTimer m_timer;
};

// A clock that moves only when told to.
class FakeClock : public Clock {
public:
    explicit FakeClock(QDateTime start = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9))) : m_now(start) {}
    QDateTime now() const override { return m_now; }
    double monotonicSeconds() const override { return m_seconds; }
    void advance(double seconds) {
        m_seconds += seconds;
        m_now = m_now.addMSecs(qint64(seconds * 1000.0));
    }
    void setNow(const QDateTime& now) { m_now = now; }

private:
    QDateTime m_now;
    double m_seconds = 1000.0;
};

// Waits the given seconds on the process clock while window events run (timer ticks, clicks).
void warten(double seconds);

} // namespace kvt
