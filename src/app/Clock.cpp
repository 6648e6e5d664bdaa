#include "app/Clock.h"

#include <QCoreApplication>
#include <QThread>

namespace kvt {

namespace {
Clock* g_clock = nullptr;
}

Clock& Clock::instance() {
    static SystemClock systemClock;
    return g_clock ? *g_clock : systemClock;
}

void Clock::setInstance(Clock* clock) {
    g_clock = clock;
}

void warten(double seconds) {
    Clock& clock = Clock::instance();
    const double end = clock.monotonicSeconds() + seconds;
    while (clock.monotonicSeconds() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (dynamic_cast<FakeClock*>(&clock)) {
            // A fake clock moves only when a test advances it; do not spin.
            static_cast<FakeClock&>(clock).advance(0.01);
        } else {
            QThread::msleep(5);
        }
    }
}

} // namespace kvt
