#include "devices/KeyReader.h"

#include "app/Clock.h"
#include "app/Station.h"
#include "database/Connections.h"
#include "database/Database.h"
#include "devices/DosingCard.h"
#include "devices/Exchange.h"
#include "devices/SerialChannel.h"
#include "log/EventLog.h"

#include <QCoreApplication>

namespace kvt {

namespace quota {

QString periodStart(const QDate& today, bool monthly, int beginnmonat) {
    if (monthly)
        return today.toString(QStringLiteral("yyyyMM")) + QStringLiteral("01");
    const int month = beginnmonat + 1;
    const int year = today.month() < month ? today.year() - 1 : today.year();
    return QStringLiteral("%1").arg(year, 4, 10, QLatin1Char('0')) +
           QStringLiteral("%1").arg(month, 2, 10, QLatin1Char('0')) + QStringLiteral("01");
}

Currency delivered(Database& db, qint32 supplier, const QString& periodStart) {
    Statement sum =
        db.prepare(QStringLiteral("SELECT SUM(%1) FROM %2 WHERE %3 = ?1 AND %4 >= ?2")
                       .arg(quoted(QStringLiteral("Gewicht")), quoted(QStringLiteral("Übernahmen")),
                            quoted(QStringLiteral("Adresse")), quoted(QStringLiteral("DatumBeginn"))));
    sum.bind(1, qint64(supplier)).bind(2, periodStart);
    if (!sum.step() || sum.isNull(0))
        return Currency();
    return sum.currency(0);
}

std::optional<LoggedOnSupplier> findSupplier(Database& db, const QString& code, const QDate& today,
                                             int beginnmonat) {
    Statement find = db.prepare(
        QStringLiteral(
            "SELECT %1, %2, %3, %4, %5, %6, %7, %8 FROM %9 WHERE %10 = 1 AND %11 = ?1 ORDER BY %2 LIMIT 1")
            .arg(quoted(QStringLiteral("LNummer")), quoted(QStringLiteral("Nummer")),
                 quoted(QStringLiteral("Name")), quoted(QStringLiteral("Anschrift1")),
                 quoted(QStringLiteral("Anschrift2")), quoted(QStringLiteral("Kontingentmonat")),
                 quoted(QStringLiteral("Kontingent")), quoted(QStringLiteral("Startliefermenge")),
                 quoted(QStringLiteral("Adressen")))
            .arg(quoted(QStringLiteral("Aktiv")), quoted(QStringLiteral("Code"))));
    find.bind(1, code);
    if (!find.step())
        return std::nullopt;
    LoggedOnSupplier s;
    s.code = code;
    s.found = true;
    s.lnummer = find.int32(0);
    s.nummer = find.int32(1);
    s.name = find.text(2).trimmed();
    s.anschrift1 = find.text(3).trimmed();
    s.anschrift2 = find.text(4).trimmed();
    s.monthlyQuota = !find.isNull(5) && find.int32(5) == 1;
    s.quota = find.isNull(6) ? Currency() : find.currency(6).runden();
    s.startQuantity = find.isNull(7) ? Currency() : find.currency(7);
    s.delivered = delivered(db, s.lnummer, periodStart(today, s.monthlyQuota, beginnmonat));
    return s;
}

} // namespace quota

namespace {
const QByteArray Code("CODE");
const QByteArray Removed("REMOVED");
constexpr int CodeMessage = 22;
constexpr int RemovedMessage = 9;

void log(const QString& line) {
    try {
        protokollieren(line);
    } catch (const DbError&) {
    }
}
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
        while (m_channel.charactersWaiting() > 0 && m_buffer.size() < 256) {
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

KeyReader::Message KeyReader::readMessage() {
    if (m_buffer.contains("Setup") || m_buffer.size() > CodeMessage)
        m_buffer.clear();
    try {
        // The buffer is capped so that a chattering reader cannot grow it without end.
        while (m_channel.charactersWaiting() > 0 && m_buffer.size() <= 64)
            m_buffer += m_channel.readOne();
    } catch (const ChannelError&) {
        return Message::None;
    }
    if (m_buffer.size() == CodeMessage && m_buffer.startsWith(Code)) {
        m_lastCode = QString::fromLatin1(m_buffer.mid(4, 16));
        return Message::KeyInserted;
    }
    if (m_buffer.size() == RemovedMessage && m_buffer.startsWith(Removed))
        return Message::KeyRemoved;
    return Message::None;
}

void KeyReader::abfrageSchloss() {
    const Station& st = station();
    if (st.masterDataOpen || (st.status >= 30 && st.status <= 42))
        return;
    try {
        if (!m_channel.isOpen() || m_channel.charactersWaiting() == 0)
            return;
    } catch (const ChannelError&) {
        return;
    }
    switch (readMessage()) {
    case Message::KeyInserted:
        if (m_loggedOn)
            abmelden();
        else
            anmelden(m_lastCode);
        break;
    case Message::KeyRemoved:
        abmelden();
        break;
    case Message::None:
        break;
    }
}

void KeyReader::anmelden(const QString& code) {
    m_supplier = LoggedOnSupplier{};
    m_supplier.code = code;
    emit keyRead(code);
    log(QStringLiteral("    Schlüssel ") + code.trimmed() + QStringLiteral(" angemeldet."));
    const Konfiguration& config = station().config;
    try {
        Database& db = Connections::instance().main();
        std::optional<LoggedOnSupplier> found =
            quota::findSupplier(db, code, Clock::instance().now().date(), config.Beginnmonat);
        if (!found)
            return;
        m_supplier = *found;
        if (config.Dosierpumpe == 1 && config.Probenahmeaktiv == 1)
            m_supplier.expected = DosingCard::expectedQuantity(
                db, m_supplier.lnummer, m_supplier.startQuantity, config.Durchschnittswerte);
    } catch (const DbError&) {
        // A database that cannot be read leaves the key unknown; no delivery starts.
        return;
    }
    m_loggedOn = true;
    changeStatus(10);
    m_buffer.clear();
    emit loggedOn();
}

void KeyReader::abmelden() {
    log(QStringLiteral("    Schlüssel abgemeldet."));
    const int status = station().status;
    changeStatus(status == 24 || status == 25 ? 30 : 42);
    m_supplier = LoggedOnSupplier{};
    m_loggedOn = false;
    m_buffer.clear();
    emit loggedOff();
}

void KeyReader::changeStatus(int status) {
    if (m_setStatus)
        m_setStatus(status);
    else
        station().status = status;
}

} // namespace kvt
