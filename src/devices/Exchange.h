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
// Waits up to `gap` seconds for at least one character, sleeping on the port; false when the line stayed
// quiet. An answer arrives in pieces (a UART's few bytes, a USB adapter's packets), so "the answer is
// complete" means the line has been quiet for longer than such a pause. Throws ChannelError.
bool moreWithin(SerialChannel& channel, double gap);

} // namespace exchange
} // namespace kvt
