/*
 * Runs the change between automatic, manual and maintenance operation and stores the sample-taking
 * choice. A toggled option, or the start, leads to choose(), which sets the option silently and
 * then runs automatic() or manualOrMaintenance(). The latter two end by setting the layout, the
 * process timer, the status text and the pump and stirrer buttons to fit the new mode. Manual and
 * maintenance stand behind a password gate, and a refused gate leads back into automatic().
 * Message and password windows let other events run, so the program end and the delivery state are
 * looked at again after they close.
 */
#include "reception/ModeController.h"

#include "core/Messages.h"
#include "core/ProgramEnd.h"
#include "core/ProgramFolder.h"
#include "database/Configuration.h"
#include "database/Connections.h"
#include "database/Database.h"
#include "log/EventLog.h"
#include "reception/DeliveryDisplay.h"
#include "reception/KEingabe.h"
#include "reception/OperatingModes.h"
#include "reception/StationContext.h"
#include "reception/UnfinishedDelivery.h"
#include "reception/Vorgang.h"
#include "texts/Catalogue.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTimer>
#include <vector>

namespace kvt {

namespace {

QString hauptText(const QString& control, const QString& property) {
    return catalogueText(QStringLiteral("haupt"), control, property);
}

} // namespace

ModeController::ModeController(const HauptView& view, Vorgang& process, DeliveryDisplay& display,
                               QObject* parent)
    : QObject(parent), m_view(view), m_process(process), m_display(display) {
    setObjectName(QStringLiteral("modecontroller"));
    // Only a change of the option counts: clicking the automatic option again while a delivery
    // runs must not send the process back to rest.
    const std::pair<QRadioButton*, OperatingMode> options[] = {
        {view.optauto, OperatingMode::Automatic},
        {view.optmanuell, OperatingMode::Manual},
        {view.optbearbeiten, OperatingMode::Maintenance}};
    for (const auto& [option, mode] : options)
        connect(option, &QRadioButton::toggled, this, [this, mode](bool checked) {
            // The option that loses the selection emits toggled as well, with false. Without this
            // test one click would run two mode changes.
            if (checked)
                choose(mode);
        });
    // Clicks only: the start selects the stored value and writes it itself.
    connect(view.optaktiv, &QRadioButton::clicked, this, [this] { chooseSampleTaking(true); });
    connect(view.optinaktiv, &QRadioButton::clicked, this, [this] { chooseSampleTaking(false); });
}

void ModeController::selectOption(OperatingMode mode) {
    // All three options are blocked, because checking one unchecks another and both toggles would
    // otherwise lead back into choose(). The blockers release the signals when the method returns.
    std::vector<QSignalBlocker> blockers;
    for (QRadioButton* option : {m_view.optauto, m_view.optmanuell, m_view.optbearbeiten})
        blockers.emplace_back(option);
    (mode == OperatingMode::Automatic ? m_view.optauto
     : mode == OperatingMode::Manual  ? m_view.optmanuell
                                      : m_view.optbearbeiten)
        ->setChecked(true);
}

void ModeController::choose(OperatingMode mode) {
    // After a click the option is checked already and nothing changes here; at the start and on
    // the way back from a refused gate it brings the option in line with the mode.
    selectOption(mode);
    if (mode == OperatingMode::Automatic)
        automatic();
    else
        manualOrMaintenance(mode);
}

// With enabled true, just the button that leads out of the present state can be pressed: a running
// pump offers cmdpumpeaus and locks cmdpumpeein. Reception::showPump and showStirrer keep the same
// rule on later state changes, so both places must agree.
void ModeController::setDeviceButtons(bool enabled) {
    m_view.cmdpumpeein->setEnabled(enabled && !m_process.pumpOn());
    m_view.cmdpumpeaus->setEnabled(enabled && m_process.pumpOn());
    m_view.cmdruehrwerkein->setEnabled(enabled && !m_process.stirrerOn());
    m_view.cmdruehrwerkaus->setEnabled(enabled && m_process.stirrerOn());
}

void ModeController::automatic() {
    const StationContext& st = station();
    m_view.layout->showLayout(OperatingMode::Automatic);
    logLine(QStringLiteral("    Automatikbetrieb aktiviert"));
    const QList<MissingDevice> missing = missingDevices(st);
    for (const MissingDevice& device : missing) {
        Messages::error(meldungstitel(Title::Information),
                        hauptText(device.device, QStringLiteral("verbindung")), m_view.window);
        // The station may be shut down while a message waits for the operator.
        if (programend::ended())
            return;
        logLine(device.logLine);
    }
    m_process.enterAutomatic();
    setDeviceButtons(false);
    // One missing device is enough to keep the process from stepping. The stop is needed because
    // the timer may still run from before; otherwise a single start suffices, as
    // ProcessController::tick starts it again after each step.
    if (!missing.isEmpty()) {
        m_view.timervorgang->stop();
        m_view.txtstatus->setText(hauptText(QStringLiteral("auto"), QStringLiteral("0")));
    } else if (m_view.layout->processTimerAllowed()) {
        m_view.timervorgang->start();
    }
    m_display.lieferantenanzahlanzeigen();
}

bool ModeController::passGate(password::Kind kind) {
    // An authorisation given earlier in the run skips both the database read and the window.
    if (gatePassed(kind))
        return true;
    const GateOpening gate = kennwortkontrolle(Connections::instance().main(), kind);
    if (gate.notice)
        Messages::show(*gate.notice, m_view.window);
    if (gate.outcome == GateOpening::Outcome::AskPassword)
        KEingabe::ask(gate.field, kind, m_view.window);
    // The authorisation itself is asked instead of the window's result, because the gate can also
    // pass without a window when no password is set. After a read error or a cancel it is still
    // unset, which gives false.
    return gatePassed(kind);
}

void ModeController::manualOrMaintenance(OperatingMode mode) {
    const bool manual = mode == OperatingMode::Manual;
    // The process runs on while the password window is open; a key may start a delivery meanwhile.
    const bool passed = passGate(manual ? password::Kind::Manual : password::Kind::Maintenance);
    if (programend::ended())
        return;
    // The layout still shows the mode being left, as showLayout comes further down, so a change
    // between manual and maintenance is not held up here. This test must stay before the one for
    // passed: the fallback there runs enterAutomatic() and would disturb a delivery already under
    // way.
    if (m_view.layout->layoutMode() == OperatingMode::Automatic &&
        m_process.status() != DeliveryStatus::Rest && m_process.status() != DeliveryStatus::StirrerWait) {
        // A started delivery is finished in automatic mode: the change is not carried out at all.
        selectOption(OperatingMode::Automatic);
        return;
    }
    if (!passed) {
        // A refused gate ends in automatic mode, not in the mode left: cancelling the maintenance
        // password while in manual operation leads to automatic.
        choose(OperatingMode::Automatic);
        m_view.optauto->setFocus();
        return;
    }
    m_view.layout->showLayout(mode);
    logLine(manual ? QStringLiteral("    Modus Manueller Betrieb aktiviert")
                   : QStringLiteral("    Wartungsmodus aktiviert"));
    m_view.timervorgang->stop();
    m_view.txtstatus->setText(manual ? hauptText(QStringLiteral("manuell"), QStringLiteral("1"))
                                     : hauptText(QStringLiteral("Wartung"), QStringLiteral("1")));
    setDeviceButtons(true);
    if (manual)
        showUnfinishedDelivery();
}

// A delivery that a crash or power cut left unfinished is shown to the office once, so that it can be
// entered by hand; nothing is guessed into the delivery table.
void ModeController::showUnfinishedDelivery() {
    const QString folder = programFolder();
    const std::optional<UnfinishedDelivery> d = UnfinishedDelivery::load(folder);
    if (!d)
        return;
    reportUnfinishedDelivery(folder);
    Messages::inform(meldungstitel(Title::Information),
                     hauptText(QStringLiteral("unfertigelieferung"), QStringLiteral("1")) +
                         QStringLiteral("\n\n") + d->describe(),
                     m_view.window);
    // Removed only after the message was closed, so a crash while it is open leaves the record to
    // be shown again.
    UnfinishedDelivery::remove(folder);
}

void ModeController::chooseSampleTaking(bool active) {
    const qint16 value = active ? 1 : 0;
    // The running configuration changes before the database is written. If the write fails, the
    // choice still holds for this run and the operator sees the error.
    station().config.Probenahmeaktiv = value;
    try {
        storeProbenahmeaktiv(Connections::instance().main(), value);
    } catch (const DbError& e) {
        Messages::error(meldungstitel(Title::Bedienungsfehler),
                        fehlertextlesen(QStringLiteral("haupt"), QStringLiteral("probenahme"),
                                        QStringLiteral("fehler"), e.code(), e.message()),
                        m_view.window);
    }
}

} // namespace kvt
