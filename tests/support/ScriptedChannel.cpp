/*
 * Simulates a serial line in memory, timed in seconds of the fake clock. feed() queues bytes with
 * a due time, and charactersWaiting() and readOne() pass over those whose time has not come, so a
 * caller has to let the clock move, by waitForInput(), by reading or from outside. write() records
 * the bytes and queues the script's replies, timed from the moment of the write.
 */
#include "support/ScriptedChannel.h"

#include "support/FakeClock.h"

namespace kvt {

namespace {
// One character at 9600 baud, 10 bits.
constexpr double CharacterTime = 10.0 / 9600.0;
} // namespace

double ScriptedChannel::now() const {
    return m_clock ? m_clock->monotonicSeconds() : 0.0;
}

void ScriptedChannel::advance(double seconds) {
    if (m_clock)
        m_clock->advance(seconds);
}

// Runs first in reading, writing and waiting, so a failed port throws before time passes or a byte
// is recorded.
void ScriptedChannel::failIfBroken() const {
    throwIfHeld();
    if (m_failed)
        throw ChannelError(13, QStringLiteral("Lesefehler"));
}

bool ScriptedChannel::open(int portNumber) {
    m_openedPorts.append(portNumber);
    m_portNumber = portNumber;
    m_openError.clear();
    const bool refused = portNumber < 1 || portNumber > 32 || m_refused.contains(portNumber) ||
                         (m_onlyPort != 0 && portNumber != m_onlyPort);
    if (refused) {
        m_openError = QStringLiteral("Port %1 fehlt").arg(portNumber);
        m_openErrorNumber = 2;
        return false;
    }
    m_open = true;
    return true;
}

void ScriptedChannel::close() {
    m_open = false;
}

int ScriptedChannel::charactersWaiting() {
    failIfBroken();
    if (m_chatter)
        return 1;
    const double t = now();
    int count = 0;
    for (const Pending& p : m_input)
        if (p.at <= t)
            ++count;
    return count;
}

QByteArray ScriptedChannel::readOne() {
    failIfBroken();
    if (m_chatter) {
        advance(CharacterTime);
        return QByteArray(1, '#');
    }
    const double t = now();
    // Takes the first due byte in the order of feeding, not the one with the earliest due time.
    for (qsizetype i = 0; i < m_input.size(); ++i) {
        if (m_input[i].at <= t) {
            const char c = m_input.takeAt(i).byte;
            // Reading keeps pace with the line, a little slower than the characters arrive.
            advance(CharacterTime * 1.01);
            return QByteArray(1, c);
        }
    }
    return {};
}

void ScriptedChannel::write(const QByteArray& bytes) {
    failIfBroken();
    m_written += bytes;
    m_writes.append(bytes);
    if (!m_script)
        return;
    for (const Reply& reply : m_script(bytes))
        feed(reply.bytes, reply.delay);
}

void ScriptedChannel::waitForInput(int msecs) {
    failIfBroken();
    advance(msecs / 1000.0);
}

void ScriptedChannel::feed(const QByteArray& bytes, double delay) {
    const double start = now() + delay;
    for (qsizetype i = 0; i < bytes.size(); ++i)
        m_input.append({start + i * CharacterTime, bytes[i]});
}

QList<ScriptedChannel::Reply> ScriptedChannel::inPieces(const QByteArray& bytes, const QList<int>& cuts,
                                                        double pause, double delay) {
    QList<Reply> replies;
    qsizetype from = 0;
    // One piece more than there are cuts; the cuts must ascend. Ten bytes with cuts {4} and a
    // pause of 0.05 give bytes 0 to 3 at `delay` and bytes 4 to 9 about 54 ms later: 4 character
    // times (4.2 ms) plus the pause.
    for (qsizetype i = 0; i <= cuts.size(); ++i) {
        const qsizetype to = i < cuts.size() ? qsizetype(cuts[i]) : bytes.size();
        replies.append({delay + from * CharacterTime + i * pause, bytes.mid(from, to - from)});
        from = to;
    }
    return replies;
}

void ScriptedChannel::clearWritten() {
    m_written.clear();
    m_writes.clear();
}

} // namespace kvt
