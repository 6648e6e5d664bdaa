/*
 * Follows one delivery at a time through the process's status signals and gathers what the devices
 * report into a recorder. Logging on opens the recorder; from there each event is stamped with the
 * same monotonic clock. The trace leaves by one of two ways: storeWithRecord writes it inside the
 * record's transaction and onStatus closes the recorder once the stored status arrives, or abandon
 * closes it and writes the trace without a record. m_storedWithRecord decides between the two at
 * the stored status, so storeWithRecord has to run before that status is signalled.
 */
#include "reception/TraceTap.h"

#include "core/Clock.h"
#include "database/Configuration.h"
#include "database/Connections.h"
#include "database/Database.h"
#include "devices/Devices.h"
#include "devices/DosingCard.h"
#include "devices/RelayCard.h"
#include "devices/Scale.h"
#include "devices/Scanner.h"
#include "log/EventLog.h"
#include "reception/DeliveryStatus.h"
#include "reception/Vorgang.h"
#include "texts/Catalogue.h"
#include "traces/TraceStore.h"

namespace kvt {

using traces::EventKind;
using traces::Operation;

namespace {

// A value outside the enumeration gives nullopt, and attachDevices then records no confirmation.
std::optional<Operation> operationOf(RelayCard::Operation op) {
    switch (op) {
    case RelayCard::Operation::PumpOn:
        return Operation::PumpOn;
    case RelayCard::Operation::PumpOff:
        return Operation::PumpOff;
    case RelayCard::Operation::StirrerOn:
        return Operation::StirrerOn;
    case RelayCard::Operation::StirrerOff:
        return Operation::StirrerOff;
    case RelayCard::Operation::Relay3On:
        return Operation::Relay3On;
    case RelayCard::Operation::Relay3Off:
        return Operation::Relay3Off;
    }
    return std::nullopt;
}

QDate today() {
    return Clock::instance().now().date();
}

} // namespace

TraceTap::TraceTap(Vorgang& process, const Konfiguration& config, const QString& programFolder,
                   QObject* parent)
    : QObject(parent), m_process(process), m_config(config) {
    setObjectName(QStringLiteral("tracetap"));
    // Read once here; the same number of years serves every later prune in storeWithRecord.
    m_keepYears = traces::Retention::read(programFolder).keepYears;
    connect(&process, &Vorgang::statusChanged, this, &TraceTap::onStatus);
    connect(&process, &Vorgang::loggedOff, this, &TraceTap::keyGone);
    try {
        Database& db = Connections::instance().main();
        if (const int removed = traces::prune(db, traces::Retention{m_keepYears}.keepFrom(today()));
            removed > 0)
            logLine(QStringLiteral("        Wiegespuren entfernt (älter als %1 Jahre): %2")
                        .arg(m_keepYears)
                        .arg(removed));
        if (const int unlinked = traces::unlinkOrphans(db); unlinked > 0)
            logLine(QStringLiteral("        Wiegespuren ohne Lieferung: %1").arg(unlinked));
    } catch (const DbError&) {
        // Old traces then go at the next store; a trace without its record shows for no other.
    }
}

// Monotonic, so a change of the wall clock cannot reorder events or stretch the gaps between them.
// The wall-clock time enters a trace only once, at its begin.
double TraceTap::now() const {
    return Clock::instance().monotonicSeconds();
}

void TraceTap::attachDevices(Devices& devices) {
    Scale* scale = &devices.scale();
    connect(scale, &Scale::weightRead, this,
            [this, scale] { reading(scale->totalWeight(), scale->isStable()); });
    // A confirmation comes from the device's own signal and is recorded apart from the command,
    // which arrives through command() with the answer.
    connect(&devices.relay(), &RelayCard::switched, this, [this](RelayCard::Operation op) {
        if (const auto o = operationOf(op))
            m_recorder.confirmed(now(), *o);
    });
    connect(&devices.dosing(), &DosingCard::levelSet, this,
            [this](int level) { m_recorder.confirmed(now(), Operation::DosingLevel, level); });
    connect(&devices.scanner(), &Scanner::scanned, this,
            [this](const QString& number) { m_recorder.text(now(), EventKind::Scan, number); });
}

void TraceTap::reading(Currency total, bool stable) {
    if (m_recorder.isOpen())
        m_recorder.reading(now(), total, stable, m_process.deliveryWeight(total));
}

// Only the exact text "Ok" is a success and is stored without text; any other answer is kept as
// the failure text.
void TraceTap::command(Operation op, const QString& answer, qint64 number) {
    const bool ok = answer == QLatin1String("Ok");
    m_recorder.command(now(), op, number, ok, ok ? QString() : answer);
}

void TraceTap::finished(bool ok, qint64 weighingNumber, Currency net) {
    m_recorder.command(now(), Operation::FinishScale, weighingNumber, ok,
                       ok ? QString() : QStringLiteral("-"), net);
}

void TraceTap::typed(const QString& text) {
    m_recorder.text(now(), EventKind::Typed, text);
}

// Reached from loggedOff and from each status change while recording; m_keyIn lets only the first
// call after the logoff record the removal.
void TraceTap::keyGone() {
    if (!m_keyIn || m_process.isLoggedOn())
        return;
    m_recorder.keyRemoved(now());
    m_keyIn = false;
}

void TraceTap::onStatus(int status) {
    using enum DeliveryStatus;
    const double t = now();
    if (status == number(LoggedOn)) {
        // A new logon while a trace is still open closes and stores the old one first, so two
        // deliveries never share a trace.
        if (m_recorder.isOpen())
            abandon();
        traces::Recorder::Settings s;
        s.scaleType = m_config.Waage;
        s.settleSeconds = m_config.Wartezeitstabil;
        s.runOnSeconds = m_config.Laufzeitpumpe;
        s.stableSignal = m_config.Stabilsignal;
        m_recorder.begin(Clock::instance().now(), t, s);
        m_recorder.text(t, EventKind::KeyInserted, m_process.supplier().code);
        m_recorder.status(t, status);
        // Reset for each delivery, otherwise the previous delivery's success would make the stored
        // status drop this trace unsaved.
        m_storedWithRecord = false;
        m_keyIn = true;
        m_previous = status;
        return;
    }
    if (!m_recorder.isOpen())
        return;
    // A key leaving changes the status before the process says the supplier is logged off.
    keyGone();
    m_recorder.status(t, status);
    // The weights are taken in the step that leaves 20 and 40: these are their moments.
    if (status == number(PumpOn) && m_previous == number(BeginRecord))
        m_recorder.mark(t, EventKind::BeginWeight, m_process.delivery().beginWeight);
    // Checking the previous status as well ties each mark to that one transition; reaching the
    // same status from elsewhere marks nothing.
    if (status == number(WriteRecord) && m_previous == number(EndRecord))
        m_recorder.mark(t, EventKind::EndWeight, m_process.delivery().endWeight);
    if (status == number(Stored) && m_storedWithRecord) {
        // The record and its trace are committed: the trace is done.
        m_recorder.finish();
        if (m_findings.any())
            logLine(traces::logLine(m_findings));
    } else if (status >= number(Stored) || status == number(Rest)) {
        // The delivery ended without a stored trace. m_previous is still the status before this
        // one: going from 30 to rest stores 30 as the last status.
        abandon();
    }
    m_previous = status;
}

void TraceTap::storeWithRecord(Database& db, qint64 lnummer) {
    if (!m_recorder.isOpen())
        return;
    try {
        // Leaves m_storedWithRecord false; the stored status then goes through abandon, which
        // makes the same check and only closes the recorder.
        if (!traces::attached(db))
            return;
        // A savepoint: a trace that cannot be written leaves the record's own transaction intact.
        db.exec(QStringLiteral("SAVEPOINT trace"));
        try {
            Statement record = db.prepare(
                QStringLiteral("SELECT \"Adresse\", \"Gewicht\", \"AdresseNummer\" FROM \"Übernahmen\" WHERE "
                               "\"LNummer\" = ?"));
            record.bind(1, lnummer);
            // The record must already be written in this transaction, since its address, weight
            // and supplier number are read back from it.
            if (!record.step())
                throw DbError(12, QStringLiteral("Lieferung %1 nicht gefunden").arg(lnummer));
            traces::StoredTrace row;
            row.lnummer = lnummer;
            // The recorder stays open here. Should the process fall back to rest instead of
            // reaching the stored status, abandon can still keep the trace.
            row.trace = m_recorder.trace();
            row.beginDate = row.trace.begin.toString(QStringLiteral("yyyyMMdd"));
            row.beginTime = row.trace.begin.toString(QStringLiteral("HHmmss"));
            row.code = m_process.supplier().code;
            row.supplierNumber = record.int64(2);
            row.lastStatus = m_process.statusNumber();
            const QList<Currency> history = traces::supplierHistory(db, record.int64(0), lnummer);
            row.findings = traces::check(row.trace, record.currency(1), history, catalogue::locale());
            traces::store(db, row);
            traces::prune(db, traces::Retention{m_keepYears}.keepFrom(today()));
            db.exec(QStringLiteral("RELEASE trace"));
            m_findings = row.findings;
            m_storedWithRecord = true;
            m_lastError.clear();
        } catch (const DbError&) {
            // ROLLBACK TO undoes the trace's writes but leaves the savepoint in place; the RELEASE
            // after it removes it. The rethrow hands the error to the outer handler for logging.
            db.exec(QStringLiteral("ROLLBACK TO trace"));
            db.exec(QStringLiteral("RELEASE trace"));
            throw;
        }
    } catch (const DbError& e) {
        // The record goes on without its trace; each new error is logged once.
        if (e.message() != m_lastError)
            logLine(QStringLiteral("        Wiegespur nicht gespeichert: ") + e.message());
        m_lastError = e.message();
        // Set despite the failure, so that the stored status closes the recorder and abandon does
        // not store a trace without a record for a delivery that has one. The findings are cleared
        // so that none from an earlier delivery are logged for this one.
        m_storedWithRecord = true;
        m_findings = {};
    }
}

void TraceTap::abandon() {
    traces::StoredTrace row;
    row.trace = m_recorder.finish();
    row.beginDate = row.trace.begin.toString(QStringLiteral("yyyyMMdd"));
    row.beginTime = row.trace.begin.toString(QStringLiteral("HHmmss"));
    // The code comes from the trace's own first key event, written at the logon, and so does not
    // depend on whom the process holds by now.
    for (const traces::Event& e : std::as_const(row.trace.events))
        if (e.kind == EventKind::KeyInserted) {
            row.code = e.text;
            break;
        }
    row.supplierNumber = m_process.supplier().nummer;
    row.lastStatus = m_previous;
    // With no record there is no recorded weight or supplier history to compare with; the check
    // has only the trace itself.
    row.findings = traces::check(row.trace, std::nullopt, {}, catalogue::locale());
    try {
        Database& db = Connections::instance().main();
        if (!traces::attached(db))
            return;
        // Opens its own transaction, whereas storeWithRecord works inside its caller's.
        Transaction tx(db);
        traces::store(db, row);
        tx.commit();
    } catch (const DbError& e) {
        // An error with the same text as the last one is not logged again; a successful
        // storeWithRecord clears that memory.
        if (e.message() != m_lastError)
            logLine(QStringLiteral("        Wiegespur nicht gespeichert: ") + e.message());
        m_lastError = e.message();
    }
}

} // namespace kvt
