#include "reception/Vorgang.h"

#include "app/Clock.h"
#include "app/Station.h"
#include "database/Connections.h"
#include "database/Database.h"
#include "log/EventLog.h"
#include "texts/Catalogue.h"

namespace kvt {

namespace {
const QString Ok = QStringLiteral("Ok");

double now() {
    return Clock::instance().monotonicSeconds();
}
} // namespace

void Vorgang::log(const QString& line) {
    // A log that cannot be written must not stop the reception.
    try {
        protokollieren(line);
    } catch (const DbError&) {
    }
}

QString Vorgang::grouped(Currency value) const {
    return catalogue::locale().toString(qlonglong(value.runden().whole()));
}

bool Vorgang::waited(double seconds) const {
    return now() - m_waitStart > seconds;
}

void Vorgang::restartWait() {
    m_waitStart = now();
}

bool Vorgang::stable() const {
    return station().config.Stabilsignal != 1 || m_io.weightStable();
}

void Vorgang::step() {
    Station& st = station();
    m_io.setModeOptionsEnabled(st.status == 0 || st.status == 43);
    if (st.status != m_lastLogged) {
        log(QStringLiteral("        Status %1 %2").arg(st.status).arg(m_io.statusName(st.status)));
        m_lastLogged = st.status;
    }
    const int before = st.status;
    act(st.status);
    // A type-3 scale that keeps sending at the end leaves the status line as it was.
    if (before == 40 && st.status == 40 && st.config.Waage == 3)
        return;
    m_io.showStatus(QStringLiteral(" %1 %2").arg(st.status).arg(m_io.statusName(st.status).trimmed()));
}

void Vorgang::act(int status) {
    Station& st = station();
    const Konfiguration& k = st.config;
    switch (status) {
    case 10:
        m_data = DeliveryData{};
        if (m_io.ruehrwerkAus() == Ok) {
            st.stirrerState = 0;
            st.status = 11;
        }
        break;
    case 11:
        if (m_io.pumpeAus() == Ok) {
            st.pumpState = 0;
            st.status = k.scanner == 1 && k.Probenahmeaktiv == 1 ? 12 : 15;
        }
        break;
    case 12:
        restartWait();
        st.status = 13;
        break;
    case 13:
        if (waited(k.Probewartezeit)) {
            QString timeout;
            try {
                timeout = textlesen(QStringLiteral("haupt"), QStringLiteral("Zeitüberschreitung"),
                                    QStringLiteral("1"));
            } catch (const DbError&) {
            }
            m_io.setSampleField(timeout);
            m_data.sampleNumber.clear();
            st.status = 15;
        } else if (const QString sample = m_io.sampleField().trimmed(); sample.size() >= k.Probenummerlänge) {
            m_data.sampleNumber = sample;
            st.status = 15;
        }
        break;
    case 15:
        restartWait();
        st.status = 16;
        break;
    case 16:
        if (!waited(k.Wartezeitstabil))
            break;
        if (k.Waage != 3) {
            st.status = stable() ? 20 : 15;
            break;
        }
        switch (m_io.zeroScale()) {
        case ZeroOutcome::Ok:
            st.status = 17;
            break;
        case ZeroOutcome::FlushTimeout:
            log(QStringLiteral("        Zeitüberlauf bei Leeren des Eingangspuffers"));
            st.status = 15;
            break;
        case ZeroOutcome::AnswerTimeout:
            log(QStringLiteral("        Zeitüberlauf bei Antwort auf Nullstehlbefehl"));
            st.status = 15;
            break;
        case ZeroOutcome::Invalid:
            log(QStringLiteral("        Antwort auf Nullstellbefehl ungültig"));
            st.status = 15;
            break;
        }
        break;
    case 17:
        restartWait();
        st.status = 18;
        break;
    case 18:
        if (waited(2))
            st.status = m_io.totalWeight() == Currency() || k.Stabilsignal != 1 ? 20 : 15;
        break;
    case 20: {
        if (k.Waage == 3) {
            m_io.setDeliveryWeight(m_io.totalWeight());
            m_data.beginWeight = Currency();
        } else {
            m_io.setDeliveryWeight(Currency());
            m_data.beginWeight = m_io.totalWeight();
        }
        const QDateTime t = Clock::instance().now();
        m_data.beginDate = t.toString(QStringLiteral("yyyyMMdd"));
        m_data.beginTime = t.toString(QStringLiteral("HHmmss"));
        st.status = 21;
        if (k.Dosierpumpe == 1 && k.Probenahmeaktiv == 1)
            m_io.dosingForExpectedQuantity();
        break;
    }
    case 21:
        if (m_io.pumpeEin() == Ok) {
            st.pumpState = 1;
            st.status = 24;
        }
        break;
    case 24:
        m_lastDeliveryWeight = Currency::fromWhole(-100000);
        restartWait();
        m_pumpStart = now();
        st.status = 25;
        break;
    case 25:
        pumping();
        break;
    case 30:
        if (m_io.pumpeAus() == Ok) {
            st.pumpState = 0;
            st.status = 32;
        }
        break;
    case 32:
        restartWait();
        st.status = 33;
        break;
    case 33:
        if (waited(k.Wartezeitstabil))
            st.status = stable() ? 40 : 32;
        break;
    case 40:
        if (endOfDelivery())
            st.status = 41;
        break;
    case 41:
        if (writeRecord()) {
            m_io.deliveryStored();
            st.status = 42;
        }
        break;
    case 42:
        restartWait();
        if (k.Dosierpumpe >= 1 && k.Probenahmeaktiv == 1)
            m_io.dosingWashLevel();
        st.status = 43;
        break;
    case 43:
        if (waited(k.Wartezeitrührwerk))
            st.status = 50;
        break;
    case 50:
        if (m_io.ruehrwerkEin() == Ok) {
            st.stirrerState = 1;
            st.status = 0;
        }
        break;
    default:
        break;
    }
}

void Vorgang::pumping() {
    Station& st = station();
    const Konfiguration& k = st.config;
    const Currency weight = m_io.deliveryWeight();
    if (weight != m_lastDeliveryWeight)
        restartWait();
    if (!m_io.weightStable())
        restartWait();
    m_lastDeliveryWeight = weight;
    if (waited(k.Laufzeitpumpe)) {
        log(QStringLiteral("          Zeitüberschreitung"));
        st.status = 30;
    }
    if (k.Waage == 3 && weight >= k.Maxlieferung) {
        log(QStringLiteral("          Maximalliefermenge überschritten"));
        st.status = 30;
    }
    // A scale that fell silent while unstable would otherwise keep the pump running for ever.
    if (st.status == 25 && now() - std::max(m_io.lastScaleAnswer(), m_pumpStart) > k.Laufzeitpumpe) {
        log(QStringLiteral("          Waage antwortet nicht"));
        st.status = 30;
    }
}

bool Vorgang::endOfDelivery() {
    m_data.endWeight = m_io.totalWeight();
    const QDateTime t = Clock::instance().now();
    m_data.endDate = t.toString(QStringLiteral("yyyyMMdd"));
    m_data.endTime = t.toString(QStringLiteral("HHmmss"));
    m_data.weighingNumber = 0;
    m_data.scaleNet = Currency();
    if (station().config.Waage != 3)
        return true;
    const FinishOutcome f = m_io.finishScale();
    if (f.stillSending)
        return false;
    if (f.valid) {
        m_data.weighingNumber = f.weighingNumber;
        m_data.scaleNet = f.net;
    } else {
        m_data.scaleNet = m_data.endWeight - m_data.beginWeight;
    }
    return true;
}

bool Vorgang::writeRecord() {
    const Station& st = station();
    const Currency difference = m_data.endWeight - m_data.beginWeight;
    const Currency weight = st.config.Waage == 3 ? m_data.scaleNet : difference;
    qint64 supplierNumber = 0;
    try {
        Database& db = Connections::instance().main();
        Transaction tx(db);
        Statement max = db.prepare(QStringLiteral("SELECT MAX(\"Nummer\") FROM \"Übernahmen\""));
        const qint64 number = max.step() && !max.isNull(0) ? max.int64(0) + 1 : 1;
        // The key's supplier, active or not; the placeholder when the code is no longer known.
        const QString select = QStringLiteral(
            "SELECT \"LNummer\", \"Nummer\", \"Name\" FROM \"Adressen\" %1 ORDER BY \"Nummer\" LIMIT 1");
        Statement byCode = db.prepare(select.arg(QStringLiteral("WHERE \"Code\" = ?")));
        byCode.bind(1, m_io.keyCode());
        Statement lowest = db.prepare(select.arg(QString()));
        Statement& sup = byCode.step() ? byCode : lowest;
        if (&sup == &lowest && !lowest.step())
            throw DbError(1, QStringLiteral("Tabelle Adressen ist leer"));
        supplierNumber = sup.int64(1);
        Statement ins =
            db.prepare(QStringLiteral("INSERT INTO \"Übernahmen\" (\"Status\", \"Aktiv\", \"Nummer\", "
                                      "\"DatumBeginn\", \"ZeitBeginn\", \"DatumEnde\", "
                                      "\"ZeitEnde\", \"GewichtBeginn\", \"GewichtEnde\", \"Gewicht\", "
                                      "\"Code\", \"Adresse\", \"AdresseNummer\", "
                                      "\"AdresseBezeichnung\", \"ProbeNummer\", \"IDWaage\") VALUES (1, 1, "
                                      "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        ins.bind(1, number)
            .bind(2, m_data.beginDate)
            .bind(3, m_data.beginTime)
            .bind(4, m_data.endDate)
            .bind(5, m_data.endTime)
            .bind(6, m_data.beginWeight)
            .bind(7, m_data.endWeight)
            .bind(8, weight)
            .bind(9, m_io.keyCode())
            .bind(10, sup.int64(0))
            .bind(11, supplierNumber)
            .bind(12, sup.text(2))
            .bind(13, m_data.sampleNumber.trimmed())
            .bind(14, qint64(m_data.weighingNumber));
        ins.exec();
        tx.commit();
    } catch (const DbError& e) {
        // The delivery stays at this status and is written at a later tick; log each new error once.
        if (e.message() != m_lastWriteError)
            log(QStringLiteral("        Lieferung nicht gespeichert: ") + e.message());
        m_lastWriteError = e.message();
        return false;
    }
    m_lastWriteError.clear();
    if (st.config.Waage == 3 && difference != m_data.scaleNet)
        log(QStringLiteral("            Gewichtsdifferenz: Beginn-Ende:%1 kg, Netto:%2 kg\"")
                .arg(grouped(difference), grouped(m_data.scaleNet)));
    log(QStringLiteral("            Lieferant Nr. %1   %2 kg").arg(supplierNumber).arg(grouped(difference)));
    return true;
}

} // namespace kvt
