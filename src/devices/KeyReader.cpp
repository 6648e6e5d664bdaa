#include "devices/KeyReader.h"

#include "devices/Exchange.h"
#include "devices/SerialChannel.h"

#include <QCoreApplication>

namespace kvt {

namespace {
const QByteArray Code("CODE");
const QByteArray Removed("REMOVED");
constexpr int CodeMessage = 22;
constexpr int RemovedMessage = 9;
// The set-up answer is complete once the line has been quiet this long: longer than a USB adapter's
// pause between packets (16 ms by default), short against the check's time-outs.
constexpr double AnswerGap = 0.1;
} // namespace

KeyReader::KeyReader(SerialChannel& channel, QObject* parent) : QObject(parent), m_channel(channel) {}

QString KeyReader::kontrolleSchloss() {
    if (!m_channel.isOpen())
        return QStringLiteral("Port für Magnetschloss nicht geöffnet");
    const QString timeout = QStringLiteral("Zeitüberschreitung Kontrolle Magnetschloss");
    try {
        if (!exchange::emptyInput(m_channel))
            return {};
        m_channel.write(QByteArray("SETUP"));
        if (!exchange::waitForCharacters(m_channel, 1, 3.0))
            return timeout;
        while (m_buffer.size() < 256 && exchange::moreWithin(m_channel, AnswerGap)) {
            m_buffer += m_channel.readOne();
            QCoreApplication::processEvents();
        }
        if (m_buffer.size() < 2) {
            m_buffer.clear();
            return {};
        }
        m_channel.write(QByteArray("E"));
        if (!exchange::waitForCharacters(m_channel, 1, 1.0))
            return timeout;
        exchange::readWaiting(m_channel);
        m_buffer.clear();
        return QStringLiteral("Ok");
    } catch (const ChannelError&) {
        return QStringLiteral("Sonstiger Fehler beim Initialisieren des Magnetschlosses");
    }
}

void KeyReader::keepMessagesFrom(QByteArray received) {
    received.replace("Setup", "");
    m_pending += takeMessages(received);
    m_buffer += received; // the start of a message still on its way
}

QList<DeviceProbe::Step> KeyReader::checkSteps() const {
    if (m_type != 1)
        return {};
    const QString timeout = QStringLiteral("Zeitüberschreitung Kontrolle Magnetschloss");
    return {{QByteArray("SETUP"), 2, 3.0, {}, timeout}, {QByteArray("E"), 1, 1.0, {}, timeout}};
}

QList<KeyReader::KeyMessage> KeyReader::takeMessages(QByteArray& buffer) {
    QList<KeyMessage> messages;
    if (buffer.contains("Setup"))
        buffer.clear();
    for (;;) {
        const qsizetype code = buffer.indexOf(Code);
        const qsizetype removed = buffer.indexOf(Removed);
        if (code < 0 && removed < 0) {
            // Keep only what may still become a message: the start of "REMOVED" or "CODE".
            qsizetype keep = 0;
            for (qsizetype n = qMin<qsizetype>(buffer.size(), Removed.size() - 1); n > 0 && keep == 0; --n)
                if (Removed.startsWith(buffer.right(n)) || Code.startsWith(buffer.right(n)))
                    keep = n;
            buffer = buffer.right(keep);
            return messages;
        }
        const bool isCode = removed < 0 || (code >= 0 && code < removed);
        buffer.remove(0, isCode ? code : removed);
        const int length = isCode ? CodeMessage : RemovedMessage;
        if (buffer.size() < length)
            return messages;
        if (isCode)
            messages.append({Message::KeyInserted, QString::fromLatin1(buffer.mid(Code.size(), 16))});
        else
            messages.append({Message::KeyRemoved, {}});
        buffer.remove(0, length);
    }
}

void KeyReader::readWaiting() {
    try {
        // One poll takes what was waiting when it began: a chattering reader cannot hold it, and a
        // burst of noise never leaves the reader behind its own line.
        if (m_channel.isOpen())
            for (int n = m_channel.charactersWaiting(); n > 0; --n)
                m_buffer += m_channel.readOne();
    } catch (const ChannelError&) {
    }
    m_pending += takeMessages(m_buffer);
}

KeyReader::Message KeyReader::readMessage() {
    readWaiting();
    if (m_pending.isEmpty())
        return Message::None;
    const KeyMessage m = m_pending.takeFirst();
    if (m.kind == Message::KeyInserted)
        m_lastCode = m.code;
    return m.kind;
}

void KeyReader::poll() {
    // One message a tick: what the first one changes decides whether the next is read at all.
    const Message m = readMessage();
    if (m == Message::KeyInserted)
        emit inserted(m_lastCode);
    else if (m == Message::KeyRemoved)
        emit removed();
}

} // namespace kvt
