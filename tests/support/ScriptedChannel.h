#pragma once

#include "devices/SerialChannel.h"

#include <QList>
#include <functional>

namespace kvt {

class FakeClock;

// An in-memory line for tests: a script answers what is written, bytes arrive at given times of
// the fake clock, and the line can refuse to open, chatter without end or fail like an unplugged port.
class ScriptedChannel : public SerialChannel {
public:
    // The answer to one write: bytes that arrive `delay` seconds after it.
    struct Reply {
        double delay = 0.0;
        QByteArray bytes;
    };
    using Script = std::function<QList<Reply>(const QByteArray& written)>;
    // An answer handed over in several reads, as a USB adapter delivers a line in packets: the bytes
    // arrive `delay` seconds after the write at the line's pace, cut before each position in `cuts`
    // with `pause` seconds between the pieces.
    static QList<Reply> inPieces(const QByteArray& bytes, const QList<int>& cuts, double pause,
                                 double delay = 0.0);

    // Without a fake clock the bytes arrive at once and waits do not advance time.
    explicit ScriptedChannel(FakeClock* clock = nullptr) : m_clock(clock) {}

    bool open(int portNumber) override;
    void close() override;
    bool isOpen() const override { return m_open; }
    int charactersWaiting() override;
    QByteArray readOne() override;
    void write(const QByteArray& bytes) override;
    void waitForInput(int msecs) override;

    // Every write is answered by the script (nullptr: no answer).
    void setScript(Script script) { m_script = std::move(script); }
    // Bytes that arrive now (or after delay seconds) without a request.
    void feed(const QByteArray& bytes, double delay = 0.0);
    // Ports that open() refuses; by default every port from 1 to 32 opens.
    void setRefusedPorts(QList<int> ports) { m_refused = std::move(ports); }
    // The only port that opens (0 = every port).
    void setOnlyPort(int port) { m_onlyPort = port; }
    // A device that sends without pause: a character is always waiting.
    void setChatter(bool on) { m_chatter = on; }
    // The port fails like an unplugged device: every operation on it throws.
    void setFailed(bool on) { m_failed = on; }

    // Everything written since the last clear, in order.
    QByteArray written() const { return m_written; }
    QList<QByteArray> writes() const { return m_writes; }
    void clearWritten();
    // Ports open() was called with, in order.
    QList<int> openedPorts() const { return m_openedPorts; }

private:
    double now() const;
    void advance(double seconds);
    void failIfBroken() const;

    struct Pending {
        double at;
        char byte;
    };
    FakeClock* m_clock;
    Script m_script;
    QList<Pending> m_input;
    QList<int> m_refused;
    QList<int> m_openedPorts;
    int m_onlyPort = 0;
    bool m_open = false;
    bool m_chatter = false;
    bool m_failed = false;
    QByteArray m_written;
    QList<QByteArray> m_writes;
};

} // namespace kvt
