/*
 * Builds the parts of the reception and wires devices, process and main window together. Device
 * signals go to the process, the key logon and the device watch; the process answers with its own
 * signals, from which the window's fields and buttons are filled. Timers poll scale, key reader
 * and scanner, each switched off during its own exchange. When a lost device returns,
 * stepsWhenBack() first supplies the commands for its check and deviceBack() then puts the
 * station's state right, using the values the first call remembered.
 */
#include "reception/Reception.h"

#include "core/ProgramEnd.h"
#include "core/ProgramFolder.h"
#include "devices/Devices.h"
#include "devices/DosingCard.h"
#include "devices/KeyReader.h"
#include "devices/RelayCard.h"
#include "devices/Scale.h"
#include "devices/Scanner.h"
#include "reception/DeliveryDisplay.h"
#include "reception/DeviceStrip.h"
#include "reception/DeviceWatch.h"
#include "reception/DiskWatch.h"
#include "reception/KeyLogon.h"
#include "reception/ModeController.h"
#include "reception/ProcessController.h"
#include "reception/StationContext.h"
#include "reception/TraceTap.h"
#include "reception/Vorgang.h"
#include "texts/Catalogue.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <functional>

namespace kvt {

namespace {

QString number(Currency value) {
    return value.toString(catalogue::locale(), 0);
}

// Runs a timer's tick with the timer off, so that a long exchange never overlaps the next tick.
void tick(QTimer* timer, const std::function<void()>& work) {
    // The interval starts anew after the work: with 200 ms set and an exchange of 300 ms, the next
    // tick comes 200 ms after the exchange ended. Once the program has ended the timer stays off.
    timer->stop();
    work();
    if (!programend::ended())
        timer->start();
}

} // namespace

Reception::Reception(const HauptView& view, StationContext& context, Devices& devices, QObject* parent)
    : QObject(parent), m_view(view), m_context(context), m_devices(devices) {
    setObjectName(QStringLiteral("reception"));
    // The order follows the references: the process takes m_io, and key logon, mode control and
    // trace take the process. m_io in turn needs process and display, which do not exist yet, so
    // it gets them later through attach().
    m_io = new ProcessController(view, devices, context.config, this);
    m_process = new Vorgang(*m_io, context.config, this);
    m_keyLogon = new KeyLogon(*m_process, context.config, this);
    m_display = new DeliveryDisplay(view, this);
    m_modes = new ModeController(view, *m_process, *m_display, this);
    m_watch = new DeviceWatch(devices, context.config, this);
    m_disk = new DiskWatch(programFolder(), diskSpace, this);
    m_trace = new TraceTap(*m_process, context.config, programFolder(), this);
    m_trace->attachDevices(devices);
    m_process->setTrace(m_trace);
    m_io->setTrace(m_trace);
    m_io->attach(*m_process, *m_display);
    m_io->setDeviceWatch(m_watch);
    attachDevices();
    attachWatch();
    attachButtons();
    attachDosingField();
    attachTimers();
    m_view.txtprobenummer->setReadOnly(true);
}

void Reception::start(bool withoutDevices) {
    m_display->heute();
    // Manual operation still goes through its password gate here. If that is refused, the start
    // ends in automatic mode, even without devices.
    m_modes->choose(withoutDevices ? OperatingMode::Manual : OperatingMode::Automatic);
    m_disk->begin();
}

void Reception::watchDevices(bool withoutDevices) {
    if (withoutDevices)
        return;
    // The states are told apart by position alone: relay, scale, key reader, scanner, dosing.
    // Exchanging two entries would give one device the state of another.
    const bool connected[DeviceWatch::KindCount] = {m_context.relayConnected, m_context.scaleConnected,
                                                    m_context.keyReaderConnected, m_context.scannerConnected,
                                                    m_context.dosingConnected};
    m_watch->begin(ReconnectSettings::read(programFolder()), connected);
}

void Reception::attachWatch() {
    using Kind = Devices::Kind;
    DeviceWatch* watch = m_watch;
    // The device strip is optional in the view; the watch works without it.
    if (m_view.geraetestatus) {
        m_view.geraetestatus->setWatch(watch);
        m_view.geraetestatus->setDiskWatch(m_disk);
    }
    connect(&m_devices.scale(), &Scale::weightRead, watch, [watch] { watch->answered(Kind::Scale); });
    connect(&m_devices.relay(), &RelayCard::switched, watch, [watch] { watch->answered(Kind::Relay); });
    connect(&m_devices.keyReader(), &KeyReader::inserted, watch,
            [watch] { watch->answered(Kind::KeyReader); });
    // Taking a key out is a sign of life from the reader just as inserting one is.
    connect(&m_devices.keyReader(), &KeyReader::removed, watch,
            [watch] { watch->answered(Kind::KeyReader); });
    connect(&m_devices.scanner(), &Scanner::scanned, watch, [watch] { watch->answered(Kind::Scanner); });
    connect(&m_devices.dosing(), &DosingCard::levelSet, watch, [watch] { watch->answered(Kind::Dosing); });
    watch->setBackSteps([this](Kind kind) { return stepsWhenBack(int(kind)); });
    watch->setOnBack([this](Kind kind) { deviceBack(int(kind)); });
}

// What a device that passed its check again hears first, as part of its check.
QList<DeviceProbe::Step> Reception::stepsWhenBack(int kind) {
    const Konfiguration& k = m_context.config;
    using Op = RelayCard::Operation;
    switch (Devices::Kind(kind)) {
    case Devices::Kind::Relay: {
        // The state the process wants is the first thing the card hears: a pump that ran on while
        // the card was away stops now.
        m_backPump = m_process->wantedPumpOn();
        // Both wanted states are kept in members, because the process may want something else by
        // the time the check is over. deviceBack() must report what the card was told, not what is
        // wanted then.
        m_backStirrer = m_process->wantedStirrerOn();
        QList<DeviceProbe::Step> steps = RelayCard::switchSteps(m_backPump ? Op::PumpOn : Op::PumpOff);
        steps += RelayCard::switchSteps(m_backStirrer ? Op::StirrerOn : Op::StirrerOff);
        if (k.Waage == 3)
            steps += RelayCard::switchSteps(Op::Relay3On);
        return steps;
    }
    case Devices::Kind::Dosing:
        // The level for the supplier's expected quantity applies only when the process doses for a
        // delivery and both settings are 1. In every other case the card gets the configured level
        // that dosingWashLevel() uses as well.
        m_backLevel = m_process->dosingForDelivery() && k.Dosierpumpe == 1 && k.Probenahmeaktiv == 1
                          ? DosingCard::wholeLevel(m_process->supplier().expected)
                          : DosingCard::wholeLevel(k.Kalibrierfaktorabschnitt55);
        return m_devices.dosing().levelSteps(m_backLevel);
    default:
        return {};
    }
}

// A device whose line died passed its check again: it works on as after a start.
void Reception::deviceBack(int kind) {
    switch (Devices::Kind(kind)) {
    case Devices::Kind::Relay:
        // Brings the process's idea of pump and stirrer in line with the switch steps of the
        // check. With m_backPump false, a pump that the process still held to be running is now
        // noted as off.
        m_process->pumpSwitched(m_backPump);
        m_process->stirrerSwitched(m_backStirrer);
        m_context.relayConnected = true;
        break;
    case Devices::Kind::Scale:
        m_context.scaleConnected = true;
        // The weight timer may be off when the scale was not connected before. A timer already
        // running is left alone, since start() would begin its interval again.
        if (!m_view.timerwaage->isActive())
            m_view.timerwaage->start();
        break;
    case Devices::Kind::KeyReader:
        m_context.keyReaderConnected = true;
        // The connection is marked as back first; then KeyLogon begins its wait for the key of a
        // supplier still logged on.
        m_keyLogon->readerBack();
        break;
    case Devices::Kind::Scanner:
        m_context.scannerConnected = true;
        break;
    case Devices::Kind::Dosing:
        m_context.dosingConnected = true;
        // The field shows the level as the card counts it, converted with the overall factor, not
        // the level remembered for the steps.
        m_view.txtdosierpumpe->setText(catalogue::locale().toString(
            DosingCard::cardLevel(m_backLevel, m_devices.dosing().overallFactor())));
        break;
    }
}

void Reception::attachDevices() {
    Vorgang* process = m_process;
    connect(&m_devices.scale(), &Scale::weightRead, this, &Reception::showWeights);
    // The process learns of a switched pump or stirrer from the card's signal, whoever gave the
    // command. Other relay operations, such as Relay3On, do not concern it and fall to the
    // default.
    connect(&m_devices.relay(), &RelayCard::switched, process, [process](RelayCard::Operation op) {
        switch (op) {
        case RelayCard::Operation::PumpOn:
        case RelayCard::Operation::PumpOff:
            process->pumpSwitched(op == RelayCard::Operation::PumpOn);
            break;
        case RelayCard::Operation::StirrerOn:
        case RelayCard::Operation::StirrerOff:
            process->stirrerSwitched(op == RelayCard::Operation::StirrerOn);
            break;
        default:
            break;
        }
    });
    connect(&m_devices.keyReader(), &KeyReader::inserted, m_keyLogon, &KeyLogon::inserted);
    connect(&m_devices.keyReader(), &KeyReader::removed, m_keyLogon, &KeyLogon::removed);
    connect(&m_devices.scanner(), &Scanner::scanned, process, &Vorgang::sampleScanned);

    connect(process, &Vorgang::pumpChanged, this, &Reception::showPump);
    connect(process, &Vorgang::stirrerChanged, this, &Reception::showStirrer);
    connect(process, &Vorgang::statusChanged, this, &Reception::onStatusChanged);
    connect(process, &Vorgang::loggedOn, this, &Reception::showLogon);
    connect(process, &Vorgang::loggedOff, this, &Reception::showLogoff);
    // setText() does not emit textEdited, so a number set by the process does not come back to it
    // as one typed by hand. Using textChanged for the typed numbers below would break this.
    connect(process, &Vorgang::sampleNumberChanged, m_view.txtprobenummer, &QLineEdit::setText);
    connect(m_keyLogon, &KeyLogon::keyRead, m_view.txtcode, &QLineEdit::setText);
    // A sample number typed by hand counts like a scanned one.
    connect(m_view.txtprobenummer, &QLineEdit::textEdited, process, &Vorgang::sampleTyped);
    connect(m_view.txtprobenummer, &QLineEdit::textEdited, m_trace, &TraceTap::typed);
}

void Reception::onStatusChanged(int status) {
    // The sample field takes keys exactly while the process waits for the sample number.
    m_view.txtprobenummer->setReadOnly(status != number(DeliveryStatus::SampleWait));
    // The begin of a delivery sets the delivery weight back before the scale's next answer.
    if (m_view.layout->layoutMode() != OperatingMode::Maintenance)
        showDeliveryWeight(m_process->deliveryWeight(m_devices.scale().totalWeight()), true);
}

void Reception::showDeliveryWeight(Currency delivery, bool shown) {
    // In maintenance the field is emptied, yet the remaining quantity below is still brought up to
    // date for a logged-on supplier.
    m_view.txteinzelgewicht->setText(shown ? number(delivery) : QString());
    // Delivered and remaining follow the delivery weight while a supplier is logged on.
    if (m_process->isLoggedOn()) {
        const LoggedOnSupplier& s = m_process->supplier();
        m_display->restanzeige(s.quota, s.delivered, delivery);
    }
}

void Reception::pollKeyReader() {
    // While master data is open or the process ignores keys, the wait after a reader's return is
    // not judged either. Otherwise a supplier could be logged off for a key that nobody was able
    // to read.
    if (m_context.masterDataOpen || m_process->ignoresKeys())
        return;
    m_devices.keyReader().poll();
    // Comes after the poll, so that a code announced during it ends the wait first. Example: the
    // reader is back at 100 s and the wait runs to 105 s. If keys were ignored until 110 s and
    // that poll announces the logged-on key, the delivery goes on; without the code, the supplier
    // is logged off here.
    m_keyLogon->checkReaderBack();
}

void Reception::showWeights() {
    const Scale& scale = m_devices.scale();
    m_view.txtgesamtgewicht->setText(number(scale.totalWeight()));
    m_view.panstabil->setText(scale.isStable() ? QStringLiteral("stabil") : QString());
    const bool maintenance = m_view.layout->layoutMode() == OperatingMode::Maintenance;
    // The weight handed over is always the one the process derives from the scale's total, so
    // maintenance merely hides it.
    showDeliveryWeight(m_process->deliveryWeight(scale.totalWeight()), !maintenance);
}

// Follows the process's state and not the click. In automatic mode both buttons stay locked; in
// the other modes a running pump leaves just cmdpumpeaus usable. ModeController::setDeviceButtons
// applies the same rule on a mode change.
void Reception::showPump(bool on) {
    const bool buttons = m_view.layout->layoutMode() != OperatingMode::Automatic;
    m_view.txtpumpe->setText(on ? QStringLiteral("Ein") : QStringLiteral("Aus"));
    m_view.cmdpumpeaus->setEnabled(on && buttons);
    m_view.cmdpumpeein->setEnabled(!on && buttons);
}

void Reception::showStirrer(bool on) {
    const bool buttons = m_view.layout->layoutMode() != OperatingMode::Automatic;
    m_view.txtruehrwerk->setText(on ? QStringLiteral("Ein") : QStringLiteral("Aus"));
    m_view.cmdruehrwerkaus->setEnabled(on && buttons);
    m_view.cmdruehrwerkein->setEnabled(!on && buttons);
}

void Reception::showLogon(const LoggedOnSupplier& s) {
    m_view.txtnummer->setText(QString::number(s.nummer));
    m_view.txtname->setText(s.name);
    m_view.txtanschrift1->setText(s.anschrift1);
    m_view.txtanschrift2->setText(s.anschrift2);
    m_view.txtkontingent->setText(number(s.quota));
    m_view.txtgeliefert->setText(number(s.delivered));
    m_view.txtrest->setText(number(s.remaining()));
    // The caption names the period of the quota as well: monthly quotas take the text of
    // optadressenmonat, others that of optadressenjahr. showLogoff() sets it back to the bare
    // caption.
    m_view.pankontingent->setText(
        QStringLiteral(" ") + catalogueText("haupt", "pankontingent", "caption") + QStringLiteral(" ") +
        catalogueText("stamm", s.monthlyQuota ? "optadressenmonat" : "optadressenjahr", "caption"));
}

// The weight fields are not cleared, as they follow the scale and not the supplier. Clearing the
// sample field does not count as typing, because clear() emits no textEdited.
void Reception::showLogoff() {
    for (QLineEdit* field :
         {m_view.txtcode, m_view.txtnummer, m_view.txtname, m_view.txtanschrift1, m_view.txtanschrift2,
          m_view.txtkontingent, m_view.txtgeliefert, m_view.txtrest, m_view.txtprobenummer})
        field->clear();
    m_view.pankontingent->setText(QStringLiteral(" ") + catalogueText("haupt", "pankontingent", "caption"));
}

void Reception::attachButtons() {
    // The buttons command the card directly. Until its confirmation arrives, pumpOn() and
    // stirrerOn() still tell the old state, and so do the buttons.
    RelayCard& relay = m_devices.relay();
    Vorgang* process = m_process;
    // Each button acts only from the opposite state; the card's confirmation changes the state.
    connect(m_view.cmdpumpeein, &QPushButton::clicked, this, [&relay, process] {
        if (!process->pumpOn())
            relay.pumpeEin();
    });
    connect(m_view.cmdpumpeaus, &QPushButton::clicked, this, [&relay, process] {
        if (process->pumpOn())
            relay.pumpeAus();
    });
    connect(m_view.cmdruehrwerkein, &QPushButton::clicked, this, [&relay, process] {
        if (!process->stirrerOn())
            relay.ruehrwerkEin();
    });
    connect(m_view.cmdruehrwerkaus, &QPushButton::clicked, this, [&relay, process] {
        if (process->stirrerOn())
            relay.ruehrwerkAus();
    });
}

void Reception::attachDosingField() {
    QLineEdit* field = m_view.txtdosierpumpe;
    DosingCard& dosing = m_devices.dosing();
    connect(field, &QLineEdit::returnPressed, this, [field, &dosing] {
        bool ok = false;
        double typed = catalogue::locale().toDouble(field->text().trimmed(), &ok);
        // The second try reads a number with a decimal point, such as 2.5, when the catalogue's
        // locale does not accept it. If both fail, the entry is dropped and the card hears
        // nothing.
        if (!ok)
            typed = field->text().trimmed().toDouble(&ok);
        if (!ok)
            return;
        // typedLevel() may give no level for a number; then no command is sent and the text stays
        // as typed.
        if (const auto level = DosingCard::typedLevel(typed))
            dosing.dosierPumpeStufe(*level);
    });
    // Once the card has set a level, that level replaces the typed text. setText() does not emit
    // returnPressed, so this cannot send another command.
    connect(&dosing, &DosingCard::levelSet, field,
            [field](int level) { field->setText(catalogue::locale().toString(level)); });
}

void Reception::attachTimers() {
    QTimer* timerwaage = m_view.timerwaage;
    QTimer* timerschloss = m_view.timerschloss;
    QTimer* timerscanner = m_view.timerscanner;
    // Coarse timers may fire 5 % late; the polls set how soon a weight or a key is seen.
    for (QTimer* timer : {timerwaage, timerschloss, timerscanner})
        timer->setTimerType(Qt::PreciseTimer);
    Scale& scale = m_devices.scale();
    Scanner& scanner = m_devices.scanner();
    connect(timerwaage, &QTimer::timeout, this,
            [timerwaage, &scale] { tick(timerwaage, [&] { scale.poll(); }); });
    // The key reader goes through pollKeyReader() because its polls depend on the process and the
    // master data window; scale and scanner are polled at every tick.
    connect(timerschloss, &QTimer::timeout, this,
            [this, timerschloss] { tick(timerschloss, [this] { pollKeyReader(); }); });
    connect(timerscanner, &QTimer::timeout, this,
            [timerscanner, &scanner] { tick(timerscanner, [&] { scanner.abfragescanner(); }); });
}

} // namespace kvt
