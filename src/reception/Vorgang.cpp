/*
 * Runs a delivery as a state machine: a tick carries out the action of the current status, and
 * that action either moves on or leaves the status to be tried again at the next tick. Key,
 * scanner and relay events arrive between ticks and change the same members. The waits share one
 * start time, so act enters a waiting status through a status that restarts it. Weights and times
 * collect in m_data from the begin record to the end record and are then written to the database
 * in one transaction. Several rules compare statuses by their order, so a new status has to be
 * placed with care.
 */
#include "reception/Vorgang.h"

#include "core/Clock.h"
#include "database/Configuration.h"
#include "database/Connections.h"
#include "database/Database.h"
#include "forwarding/Outbox.h"
#include "log/EventLog.h"
#include "reception/TraceTap.h"
#include "texts/Catalogue.h"

namespace kvt {

using enum DeliveryStatus;

namespace {
// The relay calls answer with text, and success is exactly this word. Another answer leaves the
// status unchanged, which repeats the command at the next tick.
const QString Ok = QStringLiteral("Ok");

// Waits use monotonic seconds, so setting the computer's clock neither cuts them short nor
// stretches them.
double now() {
    return Clock::instance().monotonicSeconds();
}
} // namespace

QString Vorgang::grouped(Currency value) const {
    return catalogue::locale().toString(qlonglong(value.runden().whole()));
}

// The limit itself is not enough: with 2 seconds, an elapsed time of exactly 2.0 still waits.
bool Vorgang::waited(double seconds) const {
    return now() - m_waitStart > seconds;
}

void Vorgang::restartWait() {
    m_waitStart = now();
}

// With the limit of 1.0, an answer 0.9 seconds old still counts and one 1.1 seconds old does not.
bool Vorgang::scaleAnswering() const {
    return now() - m_io.lastScaleAnswer() <= ScaleAnswerAge;
}

// Only a Stabilsignal of 1 asks for the stability flag; with other settings an answering scale is
// enough.
bool Vorgang::stable() const {
    // A scale that stopped answering keeps its last reading: that is no weight to store.
    return scaleAnswering() && (m_config.Stabilsignal != 1 || m_io.weightStable());
}

// Station and configuration are held by reference and must outlive this object. Settings are read
// at the moment of use, so a changed value counts from the next tick.
Vorgang::Vorgang(ProcessStation& station, const Konfiguration& config, QObject* parent)
    : QObject(parent), m_io(station), m_config(config) {}

void Vorgang::step() {
    // Taken from the status before this tick's action, so the options follow a change one tick
    // later.
    m_io.setModeOptionsEnabled(m_status == Rest || m_status == StirrerWait);
    // Logs the status a tick starts with. A status entered and left between two ticks does not
    // appear in the log.
    if (statusNumber() != m_lastLogged) {
        logLine(
            QStringLiteral("        Status %1 %2").arg(statusNumber()).arg(m_io.statusName(statusNumber())));
        m_lastLogged = statusNumber();
    }
    // Remembered because act may change m_status; the test below is about a tick that began and
    // ended in EndRecord.
    const DeliveryStatus before = m_status;
    act(m_status);
    // A type-3 scale that keeps sending at the end leaves the status line as it was.
    if (before == EndRecord && m_status == EndRecord && m_config.Waage == 3)
        return;
    m_io.showStatus(
        QStringLiteral(" %1 %2").arg(statusNumber()).arg(m_io.statusName(statusNumber()).trimmed()));
}

void Vorgang::moveTo(DeliveryStatus status) {
    if (status == m_status)
        return;
    // Set before the signal goes out, so a slot that reads status() sees the new value.
    m_status = status;
    // Stored, abandoned or set back: the durable record of the delivery under way has done its work.
    if (m_unfinishedKept && (status < BeginRecord || status >= Stored)) {
        // A log-off while pumping moves to PumpOff, inside the kept range, and the record stays. A
        // log-off at PumpOn moves to Stored and drops it.
        m_io.dropUnfinished();
        m_unfinishedKept = false;
    }
    emit statusChanged(number(status));
}

void Vorgang::setStatus(DeliveryStatus status) {
    moveTo(status);
}

void Vorgang::enterAutomatic() {
    // A running stirrer needs no wait. Otherwise Stored is used as the entry to the stirrer wait,
    // without a delivery having been stored.
    moveTo(m_stirrerOn ? Rest : Stored);
}

bool Vorgang::ignoresKeys() const {
    return m_status >= PumpOff && m_status <= Stored;
}

bool Vorgang::wantedPumpOn() const {
    // Outside pumping a card that comes back always gets the pump off, also after a manual switching.
    return m_status == PumpStart || m_status == Pumping;
}

bool Vorgang::wantedStirrerOn() const {
    // At rest the last confirmed state is the wanted one, so a stirrer switched by hand is not
    // switched back when the card returns.
    if (m_status == Rest)
        return m_stirrerOn;
    return m_status == StirrerOn;
}

bool Vorgang::dosingForDelivery() const {
    return m_status >= BeginRecord && m_status < Stored;
}

// With a begin weight of 1200 and a total of 1950 the result is 750 while the milk is weighed. A
// type-3 scale was zeroed at the start, so its total already is the delivery.
Currency Vorgang::deliveryWeight(Currency total) const {
    if (m_config.Waage == 3)
        return total;
    if (m_status >= Pumping && m_status <= WriteRecord)
        return total - m_data.beginWeight;
    return Currency();
}

// Moves to LoggedOn from whatever status the process is in; whether keys count at the moment is
// for the caller to ask through ignoresKeys.
void Vorgang::logOn(const LoggedOnSupplier& supplier) {
    m_supplier = supplier;
    m_loggedOn = true;
    // A number left from the previous delivery would otherwise pass the length test at the first
    // tick of SampleWait.
    m_sampleInput.clear();
    moveTo(LoggedOn);
    emit loggedOn(m_supplier);
}

void Vorgang::logOff() {
    // Cleared first, because forgetSupplierUnlessLoggedOn below reads it. From PumpOff to
    // WriteRecord that call keeps the supplier, and the call after writeRecord lets it go.
    m_loggedOn = false;
    if (m_status == PumpStart || m_status == Pumping)
        moveTo(PumpOff); // the milk pumped so far is still stored, for this supplier
    else if (!ignoresKeys())
        moveTo(Stored);
    forgetSupplierUnlessLoggedOn();
    emit loggedOff();
}

void Vorgang::forgetSupplierUnlessLoggedOn() {
    // Only a delivery that is still to be stored keeps the supplier of a key that has left.
    if (!m_loggedOn && (m_status < PumpStart || m_status >= Stored))
        m_supplier = LoggedOnSupplier{};
}

void Vorgang::keepUnfinished() {
    UnfinishedDelivery d;
    // The record takes the current status, so this has to be called before moveTo. It runs at
    // BeginRecord and again at PumpStart, where the later status replaces the earlier one.
    d.status = statusNumber();
    d.code = m_supplier.code;
    d.supplierNumber = m_supplier.nummer;
    d.supplierName = m_supplier.name;
    d.sampleNumber = m_data.sampleNumber.trimmed();
    d.beginDate = m_data.beginDate;
    d.beginTime = m_data.beginTime;
    d.beginWeight = m_data.beginWeight;
    m_io.keepUnfinished(d);
    m_unfinishedKept = true;
}

void Vorgang::sampleScanned(const QString& number) {
    if (m_status != SampleWait)
        return;
    logLine(QStringLiteral("        Probe Nr. ") + number.trimmed() + QStringLiteral(" gescannt"));
    m_sampleInput = number;
    emit sampleNumberChanged(number);
}

// The text may still be half typed: the next tick takes it as soon as its trimmed length is
// sufficient.
void Vorgang::sampleTyped(const QString& text) {
    if (m_status == SampleWait)
        m_sampleInput = text;
}

// Every confirmation is reported, also one that changes nothing: the displays show what the card said.
void Vorgang::pumpSwitched(bool on) {
    m_pumpOn = on;
    emit pumpChanged(on);
}

void Vorgang::stirrerSwitched(bool on) {
    m_stirrerOn = on;
    emit stirrerChanged(on);
}

void Vorgang::act(DeliveryStatus status) {
    const Konfiguration& k = m_config;
    switch (status) {
    case LoggedOn:
        // Cleared at the logon and not at the end, so the values of the last delivery stay
        // readable until the next one starts.
        m_data = DeliveryData{};
        if (m_io.ruehrwerkAus() == Ok) {
            stirrerSwitched(false);
            moveTo(StirrerStopped);
        }
        break;
    case StirrerStopped:
        if (m_io.pumpeAus() == Ok) {
            pumpSwitched(false);
            // The sample wait needs both a scanner and active sampling; otherwise the weight
            // settles at once.
            moveTo(k.scanner == 1 && k.Probenahmeaktiv == 1 ? SampleWaitStart : SettleStart);
        }
        break;
    case SampleWaitStart:
        restartWait();
        moveTo(SampleWait);
        break;
    case SampleWait:
        // The time-out is tested first and wins over a number that arrived since the last tick.
        // The delivery then goes on without a sample number.
        if (waited(k.Probewartezeit)) {
            m_io.showSample(catalogueText(QStringLiteral("haupt"), QStringLiteral("Zeitüberschreitung"),
                                          QStringLiteral("1")));
            m_data.sampleNumber.clear();
            moveTo(SettleStart);
        } else if (const QString sample = m_sampleInput.trimmed(); sample.size() >= k.Probenummerlänge) {
            // The trimmed length counts: with a Probenummerlänge of 8, seven digits and a blank
            // keep waiting. A length of 0 lets an empty input through at the first tick.
            m_data.sampleNumber = sample;
            moveTo(SettleStart);
        }
        break;
    case SettleStart:
        restartWait();
        moveTo(Settling);
        break;
    case Settling:
        if (!waited(k.Wartezeitstabil))
            break;
        // Other scales are not zeroed. If the reading is not stable when the wait ends, the whole
        // wait starts again.
        if (k.Waage != 3) {
            moveTo(stable() ? BeginRecord : SettleStart);
            break;
        }
        // Each failure goes back to SettleStart, so a full settling time passes before the command
        // is sent again.
        switch (m_io.zeroScale()) {
        case ZeroOutcome::Ok:
            moveTo(ZeroStart);
            break;
        case ZeroOutcome::FlushTimeout:
            logLine(QStringLiteral("        Zeitüberlauf bei Leeren des Eingangspuffers"));
            moveTo(SettleStart);
            break;
        case ZeroOutcome::AnswerTimeout:
            logLine(QStringLiteral("        Zeitüberlauf bei Antwort auf Nullstehlbefehl"));
            moveTo(SettleStart);
            break;
        case ZeroOutcome::Invalid:
            logLine(QStringLiteral("        Antwort auf Nullstellbefehl ungültig"));
            moveTo(SettleStart);
            break;
        }
        break;
    case ZeroStart:
        restartWait();
        moveTo(Zeroing);
        break;
    case Zeroing:
        // With a Stabilsignal of 1 the scale must now read exactly zero; with other settings an
        // answer is enough. Otherwise settling and zeroing start over.
        if (waited(2))
            moveTo(scaleAnswering() && (m_io.totalWeight() == Currency() || k.Stabilsignal != 1)
                       ? BeginRecord
                       : SettleStart);
        break;
    case BeginRecord: {
        // The scale may have fallen silent since the tick that checked it, and its old reading
        // must not become the begin weight.
        if (!scaleAnswering()) {
            moveTo(SettleStart);
            break;
        }
        // A zeroed type-3 scale counts the delivery itself; the others count from the begin weight.
        m_data.beginWeight = k.Waage == 3 ? Currency() : m_io.totalWeight();
        const QDateTime t = Clock::instance().now();
        m_data.beginDate = t.toString(QStringLiteral("yyyyMMdd"));
        m_data.beginTime = t.toString(QStringLiteral("HHmmss"));
        // Kept before the pump is switched on, so milk does not start to flow without a record of
        // it.
        keepUnfinished();
        moveTo(PumpOn);
        if (k.Dosierpumpe == 1 && k.Probenahmeaktiv == 1)
            m_io.dosingForExpectedQuantity(m_supplier.expected);
        break;
    }
    case PumpOn:
        if (m_io.pumpeEin() == Ok) {
            pumpSwitched(true);
            moveTo(PumpStart);
        }
        break;
    case PumpStart:
        keepUnfinished();
        // A value far from a real delivery weight: the first pumping tick sees a change and starts
        // its wait afresh.
        m_lastDeliveryWeight = Currency::fromWhole(-100000);
        restartWait();
        // The silence test in pumping counts from the later of this time and the last answer, so a
        // scale that was silent before the pump started still gets the full Laufzeitpumpe.
        m_pumpStart = now();
        moveTo(Pumping);
        break;
    case Pumping:
        pumping();
        break;
    case PumpOff:
        // The card's relays stay as they were while its line is away: the pump may still run, so the
        // end weight waits for a confirmed pump-off (the card hears it first when it is back).
        if (m_io.pumpeAus() == Ok) {
            pumpSwitched(false);
            // Reset after a confirmed pump-off, so a line lost during a later delivery is logged
            // again.
            m_relayLossLogged = false;
            moveTo(EndSettleStart);
        } else if (m_io.relayLost() && !m_relayLossLogged) {
            logLine(QStringLiteral("          Relaiskarte getrennt, Pumpe aus nicht bestätigt"));
            m_relayLossLogged = true;
        }
        break;
    case EndSettleStart:
        restartWait();
        moveTo(EndSettling);
        break;
    case EndSettling:
        if (waited(k.Wartezeitstabil))
            moveTo(stable() ? EndRecord : EndSettleStart);
        break;
    case EndRecord:
        if (!scaleAnswering())
            moveTo(EndSettleStart);
        else if (endOfDelivery())
            moveTo(WriteRecord);
        break;
    case WriteRecord:
        // The row is committed before moveTo(Stored) drops the durable record: a crash in between
        // leaves both, not neither. The supplier is forgotten after the move, because that
        // function tests for the status Stored.
        if (writeRecord()) {
            m_io.deliveryStored();
            moveTo(Stored);
            forgetSupplierUnlessLoggedOn();
        }
        break;
    // Abandoned deliveries and enterAutomatic come through here too, so nothing in this step may
    // rely on a stored record.
    case Stored:
        restartWait();
        if (k.Dosierpumpe >= 1 && k.Probenahmeaktiv == 1)
            m_io.dosingWashLevel();
        moveTo(StirrerWait);
        break;
    case StirrerWait:
        if (waited(k.Wartezeitrührwerk))
            moveTo(StirrerOn);
        break;
    case StirrerOn:
        if (m_io.ruehrwerkEin() == Ok) {
            stirrerSwitched(true);
            moveTo(Rest);
        }
        break;
    case Rest:
        break;
    }
}

// Stops the pump once the weight has stood still and stable for longer than Laufzeitpumpe. With 30
// seconds and the last change at second 100, the first tick after second 130 switches to PumpOff.
void Vorgang::pumping() {
    const Konfiguration& k = m_config;
    const Currency weight = deliveryWeight(m_io.totalWeight());
    if (weight != m_lastDeliveryWeight)
        restartWait();
    if (!m_io.weightStable())
        restartWait();
    m_lastDeliveryWeight = weight;
    if (waited(k.Laufzeitpumpe)) {
        logLine(QStringLiteral("          Zeitüberschreitung"));
        moveTo(PumpOff);
    }
    if (k.Waage == 3 && weight >= k.Maxlieferung) {
        logLine(QStringLiteral("          Maximalliefermenge überschritten"));
        moveTo(PumpOff);
    }
    // A scale that fell silent while unstable would otherwise keep the pump running for ever.
    if (m_status == Pumping && now() - std::max(m_io.lastScaleAnswer(), m_pumpStart) > k.Laufzeitpumpe) {
        logLine(QStringLiteral("          Waage antwortet nicht"));
        moveTo(PumpOff);
    }
}

bool Vorgang::endOfDelivery() {
    // While the scale is still sending, EndRecord repeats, and weight and time are taken anew at
    // each attempt.
    m_data.endWeight = m_io.totalWeight();
    const QDateTime t = Clock::instance().now();
    m_data.endDate = t.toString(QStringLiteral("yyyyMMdd"));
    m_data.endTime = t.toString(QStringLiteral("HHmmss"));
    // Other scale types keep these neutral values: weighing number 0 and no net weight.
    m_data.weighingNumber = 0;
    m_data.scaleNet = Currency();
    if (m_config.Waage != 3)
        return true;
    const FinishOutcome f = m_io.finishScale();
    if (f.stillSending)
        return false;
    if (f.valid) {
        m_data.weighingNumber = f.weighingNumber;
        m_data.scaleNet = f.net;
    } else {
        // Without a valid answer the net comes from the two readings. The begin weight of a type-3
        // scale is zero, so an end weight of 750 gives a net of 750.
        m_data.scaleNet = m_data.endWeight - m_data.beginWeight;
    }
    return true;
}

bool Vorgang::writeRecord() {
    const Currency difference = m_data.endWeight - m_data.beginWeight;
    const Currency weight = m_config.Waage == 3 ? m_data.scaleNet : difference;
    qint64 supplierNumber = 0;
    try {
        Database& db = Connections::instance().main();
        // Number, delivery row, forwarding note and trace belong to one transaction and are
        // committed together; an error on the way leaves the block before the commit.
        Transaction tx(db);
        Statement max = db.prepare(QStringLiteral("SELECT MAX(\"Nummer\") FROM \"Übernahmen\""));
        // MAX over an empty table gives one row holding NULL, so the first delivery gets number 1;
        // after 41 comes 42.
        const qint64 number = max.step() && !max.isNull(0) ? max.int64(0) + 1 : 1;
        // The key's supplier, active or not; the placeholder when the code is no longer known.
        const QString select = QStringLiteral(
            "SELECT \"LNummer\", \"Nummer\", \"Name\" FROM \"Adressen\" %1 ORDER BY \"Nummer\" LIMIT 1");
        Statement byCode = db.prepare(select.arg(QStringLiteral("WHERE \"Code\" = ?")));
        byCode.bind(1, m_supplier.code);
        Statement lowest = db.prepare(select.arg(QString()));
        // The fallback has no condition and so yields the address with the lowest number. It is
        // stepped only when the code found nothing, which the comparison of addresses below tells.
        Statement& sup = byCode.step() ? byCode : lowest;
        if (&sup == &lowest && !lowest.step())
            throw DbError(1, QStringLiteral("Tabelle Adressen ist leer"));
        supplierNumber = sup.int64(1);
        // Status and Aktiv are fixed at 1, so parameter 1 is the third column. Supplier number and
        // name are taken from the table as it stands now; only the code comes from the key.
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
            .bind(9, m_supplier.code)
            .bind(10, sup.int64(0))
            .bind(11, supplierNumber)
            .bind(12, sup.text(2))
            .bind(13, m_data.sampleNumber.trimmed())
            .bind(14, qint64(m_data.weighingNumber));
        ins.exec();
        // Read directly after the insert, before the calls below can insert rows of their own and
        // change it.
        const qint64 lnummer = db.lastInsertId();
        forwarding::noteDelivery(db, lnummer);
        if (m_trace)
            m_trace->storeWithRecord(db, lnummer);
        tx.commit();
    } catch (const DbError& e) {
        // The delivery stays at this status and is written at a later tick; log each new error once.
        if (e.message() != m_lastWriteError)
            logLine(QStringLiteral("        Lieferung nicht gespeichert: ") + e.message());
        m_lastWriteError = e.message();
        return false;
    }
    // Cleared after a success, so the same error is logged again if it hits a later delivery.
    m_lastWriteError.clear();
    // Shows where the net reported by a type-3 scale departs from its begin and end readings; the
    // row holds the net.
    if (m_config.Waage == 3 && difference != m_data.scaleNet)
        logLine(QStringLiteral("            Gewichtsdifferenz: Beginn-Ende:%1 kg, Netto:%2 kg\"")
                    .arg(grouped(difference), grouped(m_data.scaleNet)));
    logLine(
        QStringLiteral("            Lieferant Nr. %1   %2 kg").arg(supplierNumber).arg(grouped(difference)));
    return true;
}

} // namespace kvt
