#pragma once

#include <QByteArray>

namespace kvt {

class SerialChannel;

// The pieces every device exchange is built from. Time-outs run on the process clock's monotonic
// seconds: the start reading is rounded to the whole second, so N seconds last N - 0.5 to N + 0.5.
namespace exchange {

class Deadline {
public:
    // Rounded start, as the terminals' protocols have always been timed.
    explicit Deadline(double seconds);
    // Exact start, for the waits that are not rounded.
    static Deadline exact(double seconds);
    bool passed() const;

private:
    Deadline(double end, bool) : m_end(end) {}
    double m_end;
};

// Reads and discards waiting input; false when it keeps arriving for more than `seconds`.
// Throws ChannelError.
bool emptyInput(SerialChannel& channel, double seconds = 1.0, bool exact = false);
// Waits without letting events run until at least `count` characters wait; false on time-out.
bool waitForCharacters(SerialChannel& channel, int count, double seconds);
// Reads every waiting character, one per read.
QByteArray readWaiting(SerialChannel& channel);

} // namespace exchange
} // namespace kvt
