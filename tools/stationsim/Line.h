#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QRandomGenerator>
#include <QTimer>

namespace stationsim {

class Pty;

// The sending side of one device's serial line. A real line hands an answer over a few bytes at a time:
// at 9600 baud a character (10 bits) takes about 1 ms, and a USB adapter delivers it in packets with pauses
// between them. By default each byte leaves when the line would have sent it; at baud 0 an answer is
// written in one piece. The next answer can be cut into pieces with a pause between them.
class Line : public QObject {
public:
    explicit Line(QObject* parent = nullptr);

    // The terminal the bytes go to; nullptr (unplugged) drops what is still queued.
    void attach(Pty* pty);
    // Characters a second are baud / 10; 0 sends every answer at once.
    void setBaud(double baud) { m_baud = baud; }
    double baud() const { return m_baud; }
    // The next answer is cut before each of the given character positions (0-based), with a pause
    // between the pieces; an empty list cuts it at one to three random points.
    void cutNext(QList<int> points, int pauseMs);
    // Queues the bytes behind whatever the line is still sending.
    void send(const QByteArray& bytes);
    // True while bytes wait to leave.
    bool busy() const { return !m_queue.isEmpty(); }

private:
    void drain();
    QList<int> cutPoints(qsizetype size);

    struct Due {
        qint64 atNs; // on m_clock
        char byte;
    };
    Pty* m_pty = nullptr;
    double m_baud = 9600.0;
    QList<Due> m_queue;
    qint64 m_lineFreeNs = 0; // when the last queued byte has left
    bool m_cutArmed = false;
    QList<int> m_cut;
    int m_cutPauseMs = 0;
    QElapsedTimer m_clock;
    QTimer m_timer;
    QRandomGenerator m_random{815};
};

} // namespace stationsim
