#include "reception/ModeController.h"

#include "app/Messages.h"
#include "app/ProgramEnd.h"
#include "app/Station.h"
#include "database/Configuration.h"
#include "database/Connections.h"
#include "database/Database.h"
#include "log/EventLog.h"
#include "reception/DeliveryDisplay.h"
#include "reception/KEingabe.h"
#include "reception/OperatingModes.h"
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
    try {
        return textlesen(QStringLiteral("haupt"), control, property);
    } catch (const DbError&) {
        return QString();
    }
}

QString optionName(Haupt::Mode mode) {
    switch (mode) {
    case Haupt::Mode::Manual:
        return QStringLiteral("optmanuell");
    case Haupt::Mode::Maintenance:
        return QStringLiteral("optbearbeiten");
    case Haupt::Mode::Automatic:
        break;
    }
    return QStringLiteral("optauto");
}

} // namespace

ModeController::ModeController(Haupt& haupt) : QObject(&haupt), m_haupt(haupt) {
    setObjectName(QStringLiteral("modecontroller"));
    // Only a change of the option counts: clicking the automatic option again while a delivery
    // runs must not send the process back to rest.
    for (Haupt::Mode mode : {Haupt::Mode::Automatic, Haupt::Mode::Manual, Haupt::Mode::Maintenance})
        connect(haupt.control<QRadioButton>(optionName(mode)), &QRadioButton::toggled, this,
                [this, mode](bool checked) {
                    if (checked)
                        choose(mode);
                });
    // Clicks only: the start selects the stored value and writes it itself.
    connect(haupt.control<QRadioButton>(QStringLiteral("optaktiv")), &QRadioButton::clicked, this,
            [this] { chooseSampleTaking(true); });
    connect(haupt.control<QRadioButton>(QStringLiteral("optinaktiv")), &QRadioButton::clicked, this,
            [this] { chooseSampleTaking(false); });
}

ModeController* ModeController::of(const Haupt& haupt) {
    return haupt.findChild<ModeController*>(QStringLiteral("modecontroller"), Qt::FindDirectChildrenOnly);
}

void ModeController::choose(Haupt::Mode mode) {
    {
        std::vector<QSignalBlocker> blockers;
        for (Haupt::Mode m : {Haupt::Mode::Automatic, Haupt::Mode::Manual, Haupt::Mode::Maintenance})
            blockers.emplace_back(m_haupt.control<QRadioButton>(optionName(m)));
        m_haupt.control<QRadioButton>(optionName(mode))->setChecked(true);
    }
    if (mode == Haupt::Mode::Automatic)
        automatic();
    else
        manualOrMaintenance(mode);
}

void ModeController::setDeviceButtons(bool enabled) {
    const Station& st = station();
    m_haupt.control<QPushButton>(QStringLiteral("cmdpumpeein"))->setEnabled(enabled && st.pumpState == 0);
    m_haupt.control<QPushButton>(QStringLiteral("cmdpumpeaus"))->setEnabled(enabled && st.pumpState == 1);
    m_haupt.control<QPushButton>(QStringLiteral("cmdrührwerkein"))
        ->setEnabled(enabled && st.stirrerState == 0);
    m_haupt.control<QPushButton>(QStringLiteral("cmdrührwerkaus"))
        ->setEnabled(enabled && st.stirrerState == 1);
}

void ModeController::automatic() {
    Station& st = station();
    m_haupt.showLayout(Haupt::Mode::Automatic);
    receptionLog(QStringLiteral("    Automatikbetrieb aktiviert"));
    const QList<MissingDevice> missing = missingDevices(st);
    for (const MissingDevice& device : missing) {
        Messages::error(meldungstitel(Title::Information),
                        hauptText(device.device, QStringLiteral("verbindung")), &m_haupt);
        // The station may be shut down while a message waits for the operator.
        if (programend::ended())
            return;
        receptionLog(device.logLine);
    }
    st.status = automaticEntryStatus(st);
    setDeviceButtons(false);
    QTimer* process = m_haupt.control<QTimer>(QStringLiteral("timervorgang"));
    if (!missing.isEmpty()) {
        process->stop();
        m_haupt.control<QLineEdit>(QStringLiteral("txtstatus"))
            ->setText(hauptText(QStringLiteral("auto"), QStringLiteral("0")));
    } else if (m_haupt.processTimerAllowed()) {
        process->start();
    }
    if (DeliveryDisplay* display = DeliveryDisplay::of(m_haupt))
        display->lieferantenanzahlanzeigen();
}

bool ModeController::passGate(password::Kind kind) {
    if (gatePassed(kind))
        return true;
    const GateOpening gate = kennwortkontrolle(Connections::instance().main(), kind);
    if (gate.notice)
        Messages::show(*gate.notice, &m_haupt);
    if (gate.outcome == GateOpening::Outcome::AskPassword)
        KEingabe::ask(gate.field, kind, &m_haupt);
    return gatePassed(kind);
}

void ModeController::manualOrMaintenance(Haupt::Mode mode) {
    const bool manual = mode == Haupt::Mode::Manual;
    if (!passGate(manual ? password::Kind::Manual : password::Kind::Maintenance)) {
        if (programend::ended())
            return;
        choose(Haupt::Mode::Automatic);
        m_haupt.control<QRadioButton>(QStringLiteral("optauto"))->setFocus();
        return;
    }
    m_haupt.showLayout(mode);
    receptionLog(manual ? QStringLiteral("    Modus Manueller Betrieb aktiviert")
                        : QStringLiteral("    Wartungsmodus aktiviert"));
    m_haupt.control<QTimer>(QStringLiteral("timervorgang"))->stop();
    m_haupt.control<QLineEdit>(QStringLiteral("txtstatus"))
        ->setText(manual ? hauptText(QStringLiteral("manuell"), QStringLiteral("1"))
                         : hauptText(QStringLiteral("Wartung"), QStringLiteral("1")));
    setDeviceButtons(true);
}

void ModeController::chooseSampleTaking(bool active) {
    const qint16 value = active ? 1 : 0;
    station().config.Probenahmeaktiv = value;
    try {
        storeProbenahmeaktiv(Connections::instance().main(), value);
    } catch (const DbError& e) {
        Messages::error(meldungstitel(Title::Bedienungsfehler),
                        fehlertextlesen(QStringLiteral("haupt"), QStringLiteral("probenahme"),
                                        QStringLiteral("fehler"), e.code(), e.message()),
                        &m_haupt);
    }
}

} // namespace kvt
