/*
 * Paces outgoing bytes at the line's baud rate. send() stamps each byte with the moment it has
 * fully left, drain() writes those whose moment has come, and the timer reruns drain() only while
 * bytes are queued. m_lineFreeNs carries the end of one answer into the next, so that a new answer
 * starts behind the old one. cutNext() adds pauses to one later send() and is then used up.
 */
#include "Line.h"

#include "Pty.h"

#include <algorithm>

namespace stationsim {

Line::Line(QObject* parent) : QObject(parent) {
    m_clock.start();
    // Coarse timer ticks are fine: every tick sends all bytes whose time has come, so the rate stays exact.
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(1);
    connect(&m_timer, &QTimer::timeout, this, &Line::drain);
}

void Line::attach(Pty* pty) {
    m_pty = pty;
    m_queue.clear();
    m_timer.stop();
}

void Line::cutNext(QList<int> points, int pauseMs) {
    m_cutArmed = true;
    m_cut = std::move(points);
    m_cutPauseMs = qMax(0, pauseMs);
}

QList<int> Line::cutPoints(qsizetype size) {
    if (!m_cut.isEmpty() || size < 2)
        return m_cut;
    QList<int> points;
    // One to three draws from 1 to size - 1, so no piece is empty; equal draws merge below and
    // leave fewer cuts.
    const int count = 1 + int(m_random.bounded(3));
    for (int i = 0; i < count; ++i)
        points << 1 + int(m_random.bounded(int(size - 1)));
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    return points;
}

void Line::send(const QByteArray& bytes) {
    if (!m_pty || bytes.isEmpty())
        return;
    const QList<int> cuts = m_cutArmed ? cutPoints(bytes.size()) : QList<int>{};
    m_cutArmed = false;
    const qint64 now = m_clock.nsecsElapsed();
    // At 9600 baud this is 10 / 9600 s, cut to 1041666 ns.
    const qint64 characterNs = m_baud > 0 ? qint64(10.0 / m_baud * 1e9) : 0;
    qint64 at = std::max(now, m_lineFreeNs);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (cuts.contains(int(i)))
            at += qint64(m_cutPauseMs) * 1000000;
        at += characterNs; // a character is there once its stop bit has gone
        m_queue.append({at, bytes[i]});
    }
    m_lineFreeNs = at;
    drain();
}

void Line::drain() {
    const qint64 now = m_clock.nsecsElapsed();
    QByteArray due;
    qsizetype n = 0;
    while (n < m_queue.size() && m_queue[n].atNs <= now)
        due += m_queue[n++].byte;
    m_queue.remove(0, n);
    if (!due.isEmpty() && m_pty)
        m_pty->write(due);
    if (m_queue.isEmpty())
        m_timer.stop();
    else if (!m_timer.isActive())
        m_timer.start();
}

} // namespace stationsim
