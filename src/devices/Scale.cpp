/*
 * Talks to a weighing terminal by short text commands and recognises answers by their fixed length
 * and by marker characters at fixed positions. Polling does not wait: each tick of poll() judges
 * what the previous request brought in, stores a valid reading, emits weightRead and sends the
 * next request. The checks, the zeroing and the finished weighing block instead, and empty the
 * input first so that a late polling answer is not taken for theirs. Port failures are caught in
 * each of these methods and become a text, an outcome or silence.
 */
#include "devices/Scale.h"

#include "devices/Exchange.h"
#include "devices/SerialChannel.h"

namespace kvt {

namespace {
const QString NotOpen = QStringLiteral("Port für Waage nicht geöffnet");

QString otherError(const ChannelError& e) {
    return QStringLiteral("Sonstiger Fehler beim Initialisieren der Waage: %1 %2")
        .arg(e.number())
        .arg(e.description());
}

// Types other than 3 all get the "SI" request, even unknown ones, so callers rule those out
// through answerLength() first.
QByteArray weightRequest(int type) {
    return type == 3 ? QByteArray("wt\r") : QByteArray("SI\r\n");
}
} // namespace

Scale::Scale(SerialChannel& channel, QObject* parent) : QObject(parent), m_channel(channel) {}

int Scale::answerLength(int type) {
    switch (type) {
    case 1:
        return 21;
    case 2:
        return 19;
    case 3:
        return 16;
    default:
        return 0;
    }
}

double Scale::fieldValue(const QByteArray& field) {
    QByteArray number;
    bool digits = false, point = false;
    for (const char c : field) {
        if (c == ' ' || c == '\t')
            continue;
        if ((c == '-' || c == '+') && number.isEmpty())
            number += c;
        else if (c >= '0' && c <= '9') {
            number += c;
            digits = true;
        } else if (c == '.' && !point) {
            number += c;
            point = true;
        } else
            break;
    }
    return digits ? number.toDouble() : 0.0;
}

std::optional<Scale::Reading> Scale::judge(int type, const QByteArray& answer, Currency calibration) {
    const int length = answerLength(type);
    // This check keeps the fixed positions read below inside the answer.
    if (length == 0 || answer.size() != length)
        return std::nullopt;
    const QByteArray field = type == 3 ? answer.mid(4, 7) : answer.mid(5, 10);
    Reading reading;
    // The calibration is a percentage: a field of 1250.4 at 102 percent is 1275.408 and is stored
    // as 1275.
    reading.total = Currency::fromDouble(fieldValue(field) / 100.0 * calibration.toDouble()).runden();
    switch (type) {
    case 1:
        reading.stable = answer.at(3) == ' ';
        break;
    case 2:
        reading.stable = answer.at(2) == 'S';
        break;
    default:
        reading.stable = answer.at(0) == 'S';
    }
    return reading;
}

QString Scale::kontrollewaage() {
    if (!m_channel.isOpen())
        return NotOpen;
    if (m_type == 3)
        return nullstellen();
    if (answerLength(m_type) == 0)
        return {}; // no terminal of this type is known
    try {
        if (!exchange::emptyInput(m_channel))
            return {};
        m_channel.write(weightRequest(m_type));
        const int length = answerLength(m_type);
        if (!exchange::waitForCharacters(m_channel, length, 2.0))
            return QStringLiteral("Zeitüberschreitung");
        const QByteArray answer = exchange::readWaiting(m_channel);
        // "?" marks a weight the terminal does not call valid yet; the terminal is still there.
        if (answer.size() == length && (answer.at(3) == ' ' || answer.at(3) == '?'))
            return QStringLiteral("Ok");
        return {};
    } catch (const ChannelError& e) {
        return otherError(e);
    }
}

QString Scale::identify() {
    if (!m_channel.isOpen())
        return NotOpen;
    const int length = answerLength(m_type);
    if (length == 0)
        return {};
    try {
        if (!exchange::emptyInput(m_channel))
            return {};
        m_channel.write(weightRequest(m_type));
        if (!exchange::waitForCharacters(m_channel, length, 2.0))
            return QStringLiteral("Zeitüberschreitung");
        const QByteArray answer = exchange::readWaiting(m_channel);
        // For type 3 the length alone decides, because judge() accepts an unstable weight as well.
        if (m_type == 3 ? judge(m_type, answer, m_calibration).has_value()
                        : answer.size() == length && (answer.at(3) == ' ' || answer.at(3) == '?'))
            return QStringLiteral("Ok");
        return {};
    } catch (const ChannelError& e) {
        return otherError(e);
    }
}

QList<DeviceProbe::Step> Scale::identifySteps() const {
    const int type = m_type;
    const int length = answerLength(type);
    if (length == 0)
        return {};
    // The check function keeps its own copies, so a later setType() or setCalibration() does not
    // alter steps already handed out.
    const Currency calibration = m_calibration;
    return {{weightRequest(type), length, 2.0,
             [type, length, calibration](const QByteArray& answer) {
                 return type == 3 ? judge(type, answer, calibration).has_value()
                                  : answer.size() == length && (answer.at(3) == ' ' || answer.at(3) == '?');
             },
             QStringLiteral("keine gültige Antwort der Waage")}};
}

QString Scale::nullstellen() {
    if (!m_channel.isOpen())
        return NotOpen;
    try {
        if (!exchange::emptyInput(m_channel))
            return QStringLiteral("Zeitüberschreitung Buffer leeren");
        m_channel.write(QByteArray("at\r"));
        // Four characters are the full length of "OK", CR, LF.
        if (!exchange::waitForCharacters(m_channel, 4, 2.0))
            return QStringLiteral("Zeitüberschreitung Warten auf Antwort Nullstellbefehl");
        if (exchange::readWaiting(m_channel) == QByteArray("OK\r\n"))
            return QStringLiteral("Ok");
        return QStringLiteral("Antwort auf Nullstellbefehl falsch");
    } catch (const ChannelError& e) {
        return otherError(e);
    }
}

Scale::Weighing Scale::abschliessen() {
    // Starts as NoAnswer, which is what a closed port, a timeout and a port failure all return.
    Weighing result;
    if (!m_channel.isOpen())
        return result;
    try {
        if (!exchange::emptyInput(m_channel)) {
            result.outcome = Weighing::Outcome::InputBusy;
            return result;
        }
        m_channel.write(QByteArray("fs\r"));
        if (!exchange::waitForCharacters(m_channel, 19, 2.0))
            return result;
        const QByteArray answer = exchange::readWaiting(m_channel);
        // The number sits in bytes 1 to 7 and the net weight in bytes 9 to 15, framed by the
        // control characters at 0 and 16. Of the 19 characters waited for, these 17 are needed.
        if (answer.size() < 17 || answer.at(0) != '\x02' || answer.at(16) != '\x03') {
            result.outcome = Weighing::Outcome::Malformed;
            return result;
        }
        result.outcome = Weighing::Outcome::Ok;
        result.number = qint32(fieldValue(answer.mid(1, 7)));
        // The terminal counts tenths of a kilogram.
        result.netWeight = Currency::fromDouble(fieldValue(answer.mid(9, 7)) / 10.0);
    } catch (const ChannelError&) {
        // Drops whatever was filled in before the failure.
        result = Weighing{};
    }
    return result;
}

void Scale::gewichtanfordern() {
    try {
        if (m_channel.isOpen() && answerLength(m_type) > 0)
            m_channel.write(weightRequest(m_type));
    } catch (const ChannelError&) {
        // An unplugged terminal leaves the displays frozen; nothing is reported by the polling.
    }
}

void Scale::gewichtlesen() {
    try {
        // With nothing received, the last weight and its stability stay as they are.
        if (!m_channel.isOpen() || m_channel.charactersWaiting() == 0)
            return;
        m_buffer = exchange::readWaiting(m_channel);
    } catch (const ChannelError&) {
        return;
    }
    // An answer cut short has the wrong length and is dropped here: 12 of the 21 characters of
    // type 1 leave the old weight standing.
    const std::optional<Reading> reading = judge(m_type, m_buffer, m_calibration);
    if (!reading)
        return;
    // The members are set before the signal, so that slots already read the new weight.
    m_total = reading->total;
    m_stable = reading->stable;
    m_hasReading = true;
    emit weightRead();
}

void Scale::poll() {
    // Reading comes first because the answer waiting now belongs to the request of the previous
    // tick.
    gewichtlesen();
    gewichtanfordern();
}

} // namespace kvt
