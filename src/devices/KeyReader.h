#pragma once

#include "devices/DeviceProbe.h"
#include <QByteArray>
#include <QList>

#include <QObject>
#include <QString>

namespace kvt {

class SerialChannel;

// The key reader "HZL610" (type 1, answers a set-up check) or "HZL611" (type 2): reports a key
// inserted as "CODE" + 16 characters + 2 and its removal as "REMOVED" + 2. A plain protocol: it
// reports what the reader says and knows nothing of suppliers or deliveries.
class KeyReader : public QObject {
    Q_OBJECT
public:
    enum class Message { None, KeyInserted, KeyRemoved };
    struct KeyMessage {
        Message kind = Message::None;
        QString code; // the 16 characters of an insertion
    };

    explicit KeyReader(SerialChannel& channel, QObject* parent = nullptr);
    SerialChannel& channel() { return m_channel; }
    void setType(int type) { m_type = type; }
    int type() const { return m_type; }

    // Start check of a type-1 reader: "SETUP" and "E" answered.
    QString kontrolleSchloss();
    // What the reader sent during a check that did not block: a key it announced meanwhile (a reader that
    // powers up with a key in it) is not lost among the set-up answers.
    void keepMessagesFrom(QByteArray received);
    // The check as steps that do not block (a reader that comes back); none for type 2.
    QList<DeviceProbe::Step> checkSteps() const;
    // One tick of the key-reader timer: reads what waits and reports the oldest complete message
    // through inserted() or removed(); later ones follow at the next ticks, none is lost.
    void poll();

    // For windows that read keys themselves: reads what waits and returns the oldest message not yet
    // returned (None when there is none); the code of an insertion is then in lastCode().
    Message readMessage();
    QString lastCode() const { return m_lastCode; }
    QByteArray buffer() const { return m_buffer; }
    void clearBuffer() {
        m_buffer.clear();
        m_pending.clear();
    }

    // Takes every complete message out of the buffer in order. Characters before a message that
    // belong to none are dropped (line noise); a message still arriving stays for the next call.
    // A buffer holding the reader's "Setup" echo is discarded. The two characters after the code or
    // after "REMOVED" are not examined: readers may send check characters there.
    static QList<KeyMessage> takeMessages(QByteArray& buffer);

signals:
    void inserted(const QString& code);
    void removed();

private:
    void readWaiting();
    SerialChannel& m_channel;
    int m_type = 0;
    QByteArray m_buffer;
    QList<KeyMessage> m_pending;
    QString m_lastCode;
};

} // namespace kvt
