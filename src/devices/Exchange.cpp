#include "devices/Exchange.h"

#include "core/Clock.h"
#include "devices/SerialChannel.h"

#include <cmath>

namespace kvt::exchange {

namespace {
// How long one look sleeps on the port when nothing new has come: short against every time-out,
// long enough that a wait costs no processor time.
constexpr int WaitSlice = 10;
} // namespace

Deadline::Deadline(double seconds) : m_end(std::round(Clock::instance().monotonicSeconds()) + seconds) {}

Deadline Deadline::exact(double seconds) {
    return Deadline(Clock::instance().monotonicSeconds() + seconds, true);
}

bool Deadline::passed() const {
    return Clock::instance().monotonicSeconds() > m_end;
}

bool emptyInput(SerialChannel& channel, double seconds, bool exact) {
    const Deadline deadline = exact ? Deadline::exact(seconds) : Deadline(seconds);
    while (channel.charactersWaiting() > 0) {
        if (deadline.passed())
            return false;
        channel.readOne();
    }
    return true;
}

bool waitForCharacters(SerialChannel& channel, int count, double seconds) {
    const Deadline deadline(seconds);
    while (channel.charactersWaiting() < count) {
        if (deadline.passed())
            return false;
        channel.waitForInput(WaitSlice);
    }
    return true;
}

bool moreWithin(SerialChannel& channel, double gap) {
    const Deadline deadline = Deadline::exact(gap);
    while (channel.charactersWaiting() == 0) {
        if (deadline.passed())
            return false;
        channel.waitForInput(WaitSlice);
    }
    return true;
}

QByteArray readWaiting(SerialChannel& channel) {
    // A device that never stops sending must not hold the window for ever.
    const Deadline limit = Deadline::exact(1.0);
    QByteArray answer;
    while (channel.charactersWaiting() > 0 && !limit.passed())
        answer += channel.readOne();
    return answer;
}

} // namespace kvt::exchange
