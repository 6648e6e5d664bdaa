/*
 * Switches relays over a serial line by single bytes and checks that each one comes back
 * unchanged. The blocking methods send a byte through stage() and turn its outcome into a German
 * result text, while the static methods describe the same exchanges as probe steps. For switching,
 * both take their bytes and wording from command(), so a change there reaches both paths. A
 * failing port raises ChannelError, which the blocking methods catch and report as text.
 */
#include "devices/RelayCard.h"

#include "devices/Exchange.h"
#include "devices/SerialChannel.h"

namespace kvt {

namespace {
struct Command {
    char preselect;
    char confirmation;
    const char* action; // "Ein" / "Aus"
    const char* device; // as the texts name it
    const char* verb;   // "Einschalten" / "Ausschalten"
};

// Relay3Off leaves the switch and is served by the final return. The confirmation byte is the
// preselect byte plus one, as in 20 and 21 for PumpOn.
Command command(RelayCard::Operation operation) {
    switch (operation) {
    case RelayCard::Operation::PumpOn:
        return {20, 21, "Ein", "Pumpe", "Einschalten"};
    case RelayCard::Operation::PumpOff:
        return {22, 23, "Aus", "Pumpe", "Ausschalten"};
    case RelayCard::Operation::StirrerOn:
        return {24, 25, "Ein", "Rührwerk", "Einschalten"};
    case RelayCard::Operation::StirrerOff:
        return {26, 27, "Aus", "Rührwerk", "Ausschalten"};
    case RelayCard::Operation::Relay3On:
        return {28, 29, "Ein", "Relais3", "Einschalten"};
    case RelayCard::Operation::Relay3Off:
        break;
    }
    return {30, 31, "Aus", "Relais3", "Ausschalten"};
}

// PumpOn timing out in its first stage gives "Zeitüberschreitung Vorwahl Ein Pumpe".
QString text(const char* kind, const char* stage, const Command& c) {
    return QStringLiteral("%1 %2 %3 %4")
        .arg(QString::fromUtf8(kind), QString::fromUtf8(stage), QString::fromUtf8(c.action),
             QString::fromUtf8(c.device));
}

// Busy means that the input could not be emptied and the byte was not sent.
enum class Echo { Ok, Busy, Timeout, Wrong };

// One stage: empty the input, send the byte, wait up to 1 s for the card's echo.
Echo stage(SerialChannel& channel, char byte) {
    // A leftover byte would be counted and read as the echo, so the input has to be empty before
    // the write.
    if (!exchange::emptyInput(channel))
        return Echo::Busy;
    channel.write(QByteArray(1, byte));
    if (!exchange::waitForCharacters(channel, 1, 1.0))
        return Echo::Timeout;
    return channel.readOne() == QByteArray(1, byte) ? Echo::Ok : Echo::Wrong;
}
} // namespace

namespace {
DeviceProbe::Step echoStep(char byte, const QString& failure) {
    return {QByteArray(1, byte), 1, 1.0, [byte](const QByteArray& a) { return a == QByteArray(1, byte); },
            failure};
}
} // namespace

QList<DeviceProbe::Step> RelayCard::checkSteps() {
    return {echoStep(0, QStringLiteral("Übertragungsfehler Kontrolle Relais"))};
}

QList<DeviceProbe::Step> RelayCard::switchSteps(Operation operation) {
    const Command c = command(operation);
    return {echoStep(c.preselect, text("Übertragungsfehler", "Vorwahl", c)),
            echoStep(c.confirmation, text("Übertragungsfehler", "Bestätigung", c))};
}

RelayCard::RelayCard(SerialChannel& channel, QObject* parent) : QObject(parent), m_channel(channel) {}

QString RelayCard::kontrolleRelais() {
    if (!m_channel.isOpen())
        return QStringLiteral("Port für Relais nicht geöffnet");
    try {
        switch (stage(m_channel, 0)) {
        case Echo::Ok:
            return QStringLiteral("Ok");
        case Echo::Busy:
            return {};
        case Echo::Timeout:
            return QStringLiteral("Zeitüberschreitung Kontrolle Relais");
        case Echo::Wrong:
            return QStringLiteral("Übertragungsfehler Kontrolle Relais");
        }
    } catch (const ChannelError&) {
    }
    // Reached only after a ChannelError, since each outcome of stage() returns from the switch.
    return QStringLiteral("Sonstiger Fehler beim Initialisieren der Relais");
}

QString RelayCard::run(Operation operation) {
    if (!m_channel.isOpen())
        return QStringLiteral("Port für Relaiskarte nicht geöffnet");
    const Command c = command(operation);
    try {
        const struct {
            char byte;
            const char* name;
        } stages[] = {{c.preselect, "Vorwahl"}, {c.confirmation, "Bestätigung"}};
        for (const auto& s : stages) {
            switch (stage(m_channel, s.byte)) {
            case Echo::Ok:
                // Goes on with the for loop, so the confirmation byte is sent only after the card
                // has echoed the preselect byte.
                continue;
            case Echo::Busy:
                return {};
            case Echo::Timeout:
                return text("Zeitüberschreitung", s.name, c);
            case Echo::Wrong:
                return text("Übertragungsfehler", s.name, c);
            }
        }
    } catch (const ChannelError&) {
        return QStringLiteral("Sonstiger Fehler beim %1 %2")
            .arg(QString::fromUtf8(c.verb), QString::fromUtf8(c.device));
    }
    // Both bytes have been echoed here; the failure paths return earlier and leave the signal out.
    emit switched(operation);
    return QStringLiteral("Ok");
}

} // namespace kvt
