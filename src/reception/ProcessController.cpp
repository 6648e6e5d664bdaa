/*
 * Steps the delivery process by timer and carries out what it asks of the devices and the main
 * window. Each tick runs one Vorgang::step(), which calls back through the ProcessStation methods;
 * pump, stirrer, dosing and zeroing commands pass through traced(), so their answers reach the
 * trace when one is set. Process and display come in through attach() after construction, because
 * the process itself needs this object first. Until then a tick does no step and does not start
 * the timer again.
 */
#include "reception/ProcessController.h"

#include "core/Clock.h"
#include "core/ProgramEnd.h"
#include "core/ProgramFolder.h"
#include "database/Configuration.h"
#include "database/DurableFile.h"
#include "devices/Devices.h"
#include "devices/DosingCard.h"
#include "devices/RelayCard.h"
#include "devices/Scale.h"
#include "log/EventLog.h"
#include "reception/DeliveryDisplay.h"
#include "reception/DeviceWatch.h"
#include "reception/StatusNames.h"
#include "reception/TraceTap.h"

#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>

namespace kvt {

ProcessController::ProcessController(const HauptView& view, Devices& devices, const Konfiguration& config,
                                     QObject* parent)
    : QObject(parent), m_view(view), m_devices(devices), m_config(config) {
    // The construction counts as a first answer, so a wait for the scale is measured from here and
    // not from zero.
    m_lastAnswer = Clock::instance().monotonicSeconds();
    connect(&devices.scale(), &Scale::weightRead, this,
            [this] { m_lastAnswer = Clock::instance().monotonicSeconds(); });
    connect(m_view.timervorgang, &QTimer::timeout, this, &ProcessController::tick);
}

void ProcessController::attach(Vorgang& process, DeliveryDisplay& display) {
    m_process = &process;
    m_display = &display;
}

void ProcessController::tick() {
    QTimer* timer = m_view.timervorgang;
    // The step runs with the timer off, so steps never overlap.
    timer->stop();
    // The step runs without letting events run: a click that opens a window is handled by the event
    // loop, never inside a step, so the process goes on while the window is open.
    if (programend::ended() || !m_process)
        return;
    m_process->step();
    // Asked after the step, since the step itself may have changed the conditions. Outside
    // automatic mode the timer stays off until ModeController starts it again.
    if (m_view.layout->layoutMode() == OperatingMode::Automatic && m_view.layout->processTimerAllowed() &&
        !programend::ended())
        timer->start();
}

// The command has already run when this is entered, as its answer is an argument. The answer goes
// back unchanged, with or without a trace.
QString ProcessController::traced(traces::Operation op, const QString& answer, qint64 number) {
    if (m_trace)
        m_trace->command(op, answer, number);
    return answer;
}

QString ProcessController::pumpeEin() {
    return traced(traces::Operation::PumpOn, m_devices.relay().pumpeEin());
}

QString ProcessController::pumpeAus() {
    return traced(traces::Operation::PumpOff, m_devices.relay().pumpeAus());
}

QString ProcessController::ruehrwerkEin() {
    return traced(traces::Operation::StirrerOn, m_devices.relay().ruehrwerkEin());
}

QString ProcessController::ruehrwerkAus() {
    return traced(traces::Operation::StirrerOff, m_devices.relay().ruehrwerkAus());
}

void ProcessController::dosingForExpectedQuantity(Currency expected) {
    const qint64 level = DosingCard::wholeLevel(expected);
    traced(traces::Operation::DosingLevel, m_devices.dosing().dosierPumpeStufe(level), level);
}

// Reception::stepsWhenBack falls back to the same configured value when the dosing card returns
// outside a delivery; the two must stay alike.
void ProcessController::dosingWashLevel() {
    const qint64 level = DosingCard::wholeLevel(m_config.Kalibrierfaktorabschnitt55);
    traced(traces::Operation::DosingLevel, m_devices.dosing().dosierPumpeStufe(level), level);
}

ZeroOutcome ProcessController::zeroScale() {
    const QString r = traced(traces::Operation::ZeroScale, m_devices.scale().nullstellen());
    if (r == QLatin1String("Ok"))
        return ZeroOutcome::Ok;
    // The order of the tests counts: an answer that mentions the buffer is a FlushTimeout even if
    // it also begins with the timeout text tested next. Whatever matches none of them is Invalid.
    if (r.contains(QLatin1String("Buffer")))
        return ZeroOutcome::FlushTimeout;
    if (r.startsWith(QStringLiteral("Zeitüberschreitung")))
        return ZeroOutcome::AnswerTimeout;
    return ZeroOutcome::Invalid;
}

FinishOutcome ProcessController::finishScale() {
    const Scale::Weighing w = m_devices.scale().abschliessen();
    FinishOutcome f;
    f.stillSending = w.outcome == Scale::Weighing::Outcome::InputBusy;
    f.valid = w.outcome == Scale::Weighing::Outcome::Ok;
    f.weighingNumber = w.number;
    f.net = w.netWeight;
    // While the scale is still sending, the weighing has no result yet and is not traced. A failed
    // weighing is traced, with valid false.
    if (m_trace && !f.stillSending)
        m_trace->finished(f.valid, f.weighingNumber, f.net);
    return f;
}

Currency ProcessController::totalWeight() const {
    return m_devices.scale().totalWeight();
}

bool ProcessController::weightStable() const {
    return m_devices.scale().isStable();
}

void ProcessController::showSample(const QString& text) {
    m_view.txtprobenummer->setText(text);
}

void ProcessController::showStatus(const QString& text) {
    m_view.txtstatus->setText(text);
}

// The automatic option is left alone; just the ways out of automatic mode are locked.
void ProcessController::setModeOptionsEnabled(bool enabled) {
    m_view.optmanuell->setEnabled(enabled);
    m_view.optbearbeiten->setEnabled(enabled);
}

QString ProcessController::statusName(int status) const {
    return kvt::statusName(status);
}

void ProcessController::keepUnfinished(const UnfinishedDelivery& delivery) {
    try {
        delivery.save(programFolder());
        // Forgetting the error after a good save makes a later failure count as new. Ten failures
        // in a row with the same text give one log line; a failure, a good save and the same
        // failure again give two.
        m_lastKeepError.clear();
    } catch (const FileError& e) {
        // The delivery goes on; what could not be kept is at least in the log, once per error.
        if (e.text() != m_lastKeepError)
            logLine(QStringLiteral("        Laufende Lieferung nicht gesichert: ") + e.text());
        m_lastKeepError = e.text();
    }
}

void ProcessController::dropUnfinished() {
    UnfinishedDelivery::remove(programFolder());
}

bool ProcessController::relayLost() const {
    // Without a device watch the relay card counts as present.
    return m_watch && m_watch->isLost(Devices::Kind::Relay);
}

void ProcessController::deliveryStored() {
    if (!m_display)
        return;
    m_display->showLastRow();
    m_display->lieferantenanzahlanzeigen();
}

} // namespace kvt
