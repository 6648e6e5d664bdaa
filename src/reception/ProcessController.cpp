#include "reception/ProcessController.h"

#include "app/Clock.h"
#include "app/Haupt.h"
#include "app/ProgramEnd.h"
#include "app/Station.h"
#include "devices/Devices.h"
#include "devices/DosingCard.h"
#include "devices/KeyReader.h"
#include "devices/RelayCard.h"
#include "devices/Scale.h"
#include "reception/Reception.h"
#include "reception/StatusNames.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>

namespace kvt {

ProcessController::ProcessController(Haupt& haupt) : QObject(&haupt), m_haupt(haupt), m_vorgang(*this) {
    m_lastAnswer = Clock::instance().monotonicSeconds();
    connect(&devices().scale(), &Scale::weightRead, this, [this] {
        m_lastAnswer = Clock::instance().monotonicSeconds();
        // Delivered and remaining follow the delivery weight while a supplier is logged on.
        const KeyReader& keys = devices().keyReader();
        if (keys.isLoggedOn())
            restanzeige(m_haupt, keys.supplier().quota, keys.supplier().delivered, deliveryWeight());
    });
    connect(haupt.control<QTimer>(QStringLiteral("timervorgang")), &QTimer::timeout, this,
            &ProcessController::tick);
}

void ProcessController::tick() {
    auto* timer = m_haupt.control<QTimer>(QStringLiteral("timervorgang"));
    // The step runs with the timer off, so steps never overlap.
    timer->stop();
    QCoreApplication::processEvents();
    if (programend::ended())
        return;
    m_vorgang.step();
    if (m_haupt.layoutMode() == Haupt::Mode::Automatic && m_haupt.processTimerAllowed() &&
        !programend::ended())
        timer->start();
}

QString ProcessController::pumpeEin() {
    return devices().relay().pumpeEin();
}

QString ProcessController::pumpeAus() {
    return devices().relay().pumpeAus();
}

QString ProcessController::ruehrwerkEin() {
    return devices().relay().ruehrwerkEin();
}

QString ProcessController::ruehrwerkAus() {
    return devices().relay().ruehrwerkAus();
}

void ProcessController::dosingForExpectedQuantity() {
    devices().dosing().dosierPumpeStufe(DosingCard::wholeLevel(devices().keyReader().supplier().expected));
}

void ProcessController::dosingWashLevel() {
    devices().dosing().dosierPumpeStufe(DosingCard::wholeLevel(station().config.Kalibrierfaktorabschnitt55));
}

ZeroOutcome ProcessController::zeroScale() {
    const QString r = devices().scale().nullstellen();
    if (r == QLatin1String("Ok"))
        return ZeroOutcome::Ok;
    if (r.contains(QLatin1String("Buffer")))
        return ZeroOutcome::FlushTimeout;
    if (r.startsWith(QLatin1String("Zeitüberschreitung")))
        return ZeroOutcome::AnswerTimeout;
    return ZeroOutcome::Invalid;
}

FinishOutcome ProcessController::finishScale() {
    const Scale::Weighing w = devices().scale().abschliessen();
    FinishOutcome f;
    f.stillSending = w.outcome == Scale::Weighing::Outcome::InputBusy;
    f.valid = w.outcome == Scale::Weighing::Outcome::Ok;
    f.weighingNumber = w.number;
    f.net = w.netWeight;
    return f;
}

Currency ProcessController::totalWeight() const {
    return devices().scale().totalWeight();
}

Currency ProcessController::deliveryWeight() const {
    return devices().scale().deliveryWeight(station().status, false).value_or(Currency());
}

void ProcessController::setDeliveryWeight(Currency weight) {
    Scale& scale = devices().scale();
    // The delivery weight counts from the begin weight; a type-3 scale was zeroed and counts itself.
    scale.setBeginWeight(scale.type() == 3 ? Currency() : scale.totalWeight() - weight);
    m_haupt.control<QLineEdit>(QStringLiteral("txteinzelgewicht"))->setText(QString::number(weight.whole()));
}

bool ProcessController::weightStable() const {
    return devices().scale().isStable();
}

QString ProcessController::keyCode() const {
    return devices().keyReader().supplier().code;
}

QString ProcessController::sampleField() const {
    return m_haupt.control<QLineEdit>(QStringLiteral("txtprobenummer"))->text();
}

void ProcessController::setSampleField(const QString& text) {
    m_haupt.control<QLineEdit>(QStringLiteral("txtprobenummer"))->setText(text);
}

void ProcessController::showStatus(const QString& text) {
    m_haupt.control<QLineEdit>(QStringLiteral("txtstatus"))->setText(text);
}

void ProcessController::setModeOptionsEnabled(bool enabled) {
    m_haupt.control<QRadioButton>(QStringLiteral("optmanuell"))->setEnabled(enabled);
    m_haupt.control<QRadioButton>(QStringLiteral("optbearbeiten"))->setEnabled(enabled);
}

QString ProcessController::statusName(int status) const {
    return kvt::statusName(status);
}

void ProcessController::deliveryStored() {
    showLastDelivery(m_haupt);
    lieferantenanzahlanzeigen(m_haupt);
}

void attachProcess(Haupt& haupt) {
    new ProcessController(haupt);
}

} // namespace kvt
