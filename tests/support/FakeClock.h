#pragma once

#include "core/Clock.h"

namespace kvt {

// A clock that moves only when told to.
class FakeClock : public Clock {
public:
    explicit FakeClock(QDateTime start = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9))) : m_now(start) {}
    QDateTime now() const override { return m_now; }
    double monotonicSeconds() const override { return m_seconds; }
    // Waits do not spin: each idle moment moves the clock on by 10 ms.
    void idle() override { advance(0.01); }
    void advance(double seconds) {
        m_seconds += seconds;
        m_now = m_now.addMSecs(qint64(seconds * 1000.0));
    }
    void setNow(const QDateTime& now) { m_now = now; }

private:
    QDateTime m_now;
    double m_seconds = 1000.0;
};

} // namespace kvt
