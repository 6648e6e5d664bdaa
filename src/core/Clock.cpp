/*
 * Waits poll a replaceable process clock, so a substituted clock decides both how time advances
 * and when a wait ends.
 */
#include "core/Clock.h"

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

void SystemClock::idle() {
    QThread::msleep(5);
}

void warten(double seconds) {
    Clock& clock = Clock::instance();
    // The deadline is fixed once, so time spent in event handlers counts towards the wait.
    const double end = clock.monotonicSeconds() + seconds;
    while (clock.monotonicSeconds() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        clock.idle();
    }
}

} // namespace kvt
