/*
 * Turns a wanted level into the two-byte value the card accepts, sends it and believes it only
 * when the card echoes the same value. Both the blocking exchange and the step list take their
 * number from cardLevel, so they send identical commands. The blocking methods report by text:
 * "Ok", a failure message, or an empty string when the line would not fall silent beforehand.
 */
#include "devices/DosingCard.h"

#include "core/Clock.h"
#include "devices/Exchange.h"
#include "devices/SerialChannel.h"

#include <algorithm>
#include <cmath>

namespace kvt {

namespace {
const QString NotOpen = QStringLiteral("Port für Dosierpumpe nicht geöffnet");

// n / d rounded half to even, for d > 0; wide enough for any level times any factor.
__int128 divideHalfEven(__int128 n, __int128 d) {
    // Division truncates toward zero and the remainder takes the sign of n, so the correction
    // moves away from zero: -7 / 2 gives -3 remainder -1, a tie on an odd quotient, hence -4.
    __int128 q = n / d;
    const __int128 r = n % d;
    const __int128 twice = 2 * (r < 0 ? -r : r);
    if (twice > d || (twice == d && q % 2 != 0))
        q += n < 0 ? -1 : 1;
    return q;
}

// A typed level beyond this is the largest anyway; keeps the conversion to a whole number defined.
constexpr double TypedLimit = 1e12;
} // namespace

DosingCard::DosingCard(SerialChannel& channel, QObject* parent) : QObject(parent), m_channel(channel) {}

int DosingCard::cardLevel(qint64 level, Currency factorPercent) {
    // level × factor ÷ 100, the factor carrying four decimals.
    const __int128 scaled = divideHalfEven(__int128(level) * factorPercent.raw(), 100 * Currency::Scale);
    if (scaled < 30)
        return 30;
    if (scaled >= 3000)
        return 2999;
    return int(scaled);
}

qint64 DosingCard::wholeLevel(Currency value) {
    return value.roundHalfEven().whole();
}

std::optional<qint64> DosingCard::typedLevel(double typed) {
    // Clamping would pass nan through unchanged, so it is sorted out first; infinities are caught
    // by the clamp.
    if (std::isnan(typed))
        return std::nullopt;
    return wholeLevel(Currency::fromDouble(std::clamp(typed, -TypedLimit, TypedLimit)));
}

QString DosingCard::kontrolledosierpumpe() {
    if (!m_channel.isOpen())
        return NotOpen;
    try {
        // Old characters would be counted into the answer and spoil the length check below.
        if (!exchange::emptyInput(m_channel))
            return {};
        m_channel.write(QByteArray(1, char(138)));
        if (!exchange::waitForCharacters(m_channel, 1, 1.0))
            return QStringLiteral("Zeitüberschreitung Kontrolle Dosierpumpe");
        // The card sends its 40 characters slowly; give it two seconds from the first one.
        const exchange::Deadline settle(2.0);
        // Runs the full time even if all 40 characters are already there, so surplus characters
        // are noticed too.
        while (!settle.passed())
            m_channel.waitForInput(5);
        const QByteArray answer = exchange::readWaiting(m_channel);
        if (answer.size() == 40 && answer.startsWith("KVTP"))
            return QStringLiteral("Ok");
        return QStringLiteral("Übertragungsfehler Kontrolle Dosierpumpe");
    } catch (const ChannelError&) {
        return QStringLiteral("Sonstiger Fehler beim Initialisieren der Dosierpumpe");
    }
}

QList<DeviceProbe::Step> DosingCard::identificationSteps() {
    // The card sends its 40 characters slowly: judged once 40 have come and the line is quiet.
    return {{QByteArray(1, char(138)), 40, 3.0,
             [](const QByteArray& a) { return a.size() == 40 && a.startsWith("KVTP"); },
             QStringLiteral("Übertragungsfehler Kontrolle Dosierpumpe")}};
}

QList<DeviceProbe::Step> DosingCard::levelSteps(qint64 level) const {
    const int l = cardLevel(level, m_factor);
    QByteArray command;
    command += char(3);
    command += char(128);
    // High byte first: level 300 goes out as 1 and 44. The limit of 2999 keeps the high byte at 11
    // or less.
    command += char(l / 256);
    command += char(l % 256);
    // The expected answer is the command without its first two bytes, that is, the level alone.
    return {{command, 2, 0.5, [expected = command.mid(2)](const QByteArray& a) { return a == expected; },
             QStringLiteral("Stufe nicht gesetzt")}};
}

QString DosingCard::dosierPumpeStufe(qint64 level) {
    const int l = cardLevel(level, m_factor);
    if (!m_channel.isOpen())
        return NotOpen;
    try {
        if (!exchange::emptyInput(m_channel, 1.0, true))
            return {};
        QByteArray command;
        command += char(3);
        command += char(128);
        command += char(l / 256);
        command += char(l % 256);
        m_channel.write(command);
        warten(0.5);
        const QByteArray answer = exchange::readWaiting(m_channel);
        if (answer.size() != 2)
            return QStringLiteral("Übertragungsfehler Dosierpumpe Stufe");
        // char may be signed, so a byte above 127 must pass through quint8 before the level is put
        // together again.
        if (quint8(answer.at(0)) * 256 + quint8(answer.at(1)) != l)
            return QStringLiteral("Stufe nicht gesetzt");
    } catch (const ChannelError&) {
        return QStringLiteral("Sonstiger Fehler beim Schalten der Dosierpumpe");
    }
    // Reached only after a matching echo; listeners get the scaled and limited level, not the
    // argument.
    emit levelSet(l);
    return QStringLiteral("Ok");
}

} // namespace kvt
