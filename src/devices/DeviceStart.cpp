/*
 * Ties the station's devices to the main window, opens their serial ports and brings the relays
 * and the dosing pump to their rest state. startDevices connects the signals first, then opens the
 * ports and then switches. From there on the window's timers poll scale, key reader and scanner,
 * and the devices' signals carry the results into fields found by object name. The shared state is
 * station(): its connected flags, its pump and stirrer states and its configuration, into which a
 * newly found port is written back.
 */
#include "devices/DeviceStart.h"

#include "app/Clock.h"
#include "app/Haupt.h"
#include "app/Messages.h"
#include "app/ProgramEnd.h"
#include "app/Station.h"
#include "database/Database.h"
#include "devices/Devices.h"
#include "devices/DosingCard.h"
#include "devices/KeyReader.h"
#include "devices/PortSearch.h"
#include "devices/RelayCard.h"
#include "devices/Scale.h"
#include "devices/Scanner.h"
#include "devices/SerialChannel.h"
#include "log/EventLog.h"
#include "texts/Catalogue.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace kvt {

namespace {

// The relay operations answer with a text, and only this exact one counts as success; any other
// leaves the pump or stirrer state unchanged where it is compared.
const QString OkText = QStringLiteral("Ok");

// A database error while writing the log is dropped, so that it cannot stop the port search that
// is being logged.
void log(const QString& line) {
    try {
        protokollieren(line);
    } catch (const DbError&) {
    }
}

// A field the window does not have is skipped, so callers need not check for it.
void setText(Haupt& haupt, const char* name, const QString& text) {
    if (auto* field = haupt.control<QLineEdit>(QString::fromUtf8(name)))
        field->setText(text);
}

QString number(Currency value) {
    return value.toString(stationLocale(), 0);
}

// Everything but Automatic counts, so a mode added to the enum would enable the switch buttons as
// well.
bool manualOrMaintenance(const Haupt& haupt) {
    return haupt.layoutMode() != Haupt::Mode::Automatic;
}

// The device name is the catalogue key under which its connection message is stored, such as
// "waage". The message is all that happens: the start goes on without the device.
void verbindung(Haupt& haupt, const char* device) {
    Messages::show(MessageIcon::Error, meldungstitel(Title::Information),
                   catalogueText("haupt", device, "verbindung"), &haupt);
}

// Runs a timer's tick with the timer off, so that a long exchange never overlaps the next tick.
void tick(QTimer* timer, const std::function<void()>& work) {
    // The timer is started again afterwards whatever the work did to it, so work cannot switch its
    // own polling off by stopping it. Only the end of the program keeps it off, so that no further
    // poll reaches for a port that is being closed.
    timer->stop();
    work();
    if (!programend::ended())
        timer->start();
}

void showScale(Haupt& haupt, Scale& scale) {
    setText(haupt, "txtgesamtgewicht", number(scale.totalWeight()));
    if (auto* stable = haupt.control<QLabel>(QStringLiteral("panstabil")))
        stable->setText(scale.isStable() ? QStringLiteral("stabil") : QString());
    // Without a delivery weight the field is emptied, which keeps "no delivery" distinct from a
    // weight of 0.
    const std::optional<Currency> delivery =
        scale.deliveryWeight(station().status, haupt.layoutMode() == Haupt::Mode::Maintenance);
    setText(haupt, "txteinzelgewicht", delivery ? number(*delivery) : QString());
}

// Follows the relay card's signal, so switching from any source is displayed, not just a click.
// After PumpOn in manual mode txtpumpe reads "Ein", cmdpumpeaus is enabled and cmdpumpeein is not;
// in automatic mode both buttons are disabled. Other operations, such as those of relay 3, have no
// display and return early.
void showSwitch(Haupt& haupt, RelayCard::Operation op) {
    const bool pump = op == RelayCard::Operation::PumpOn || op == RelayCard::Operation::PumpOff;
    if (!pump && op != RelayCard::Operation::StirrerOn && op != RelayCard::Operation::StirrerOff)
        return;
    const bool on = op == RelayCard::Operation::PumpOn || op == RelayCard::Operation::StirrerOn;
    const QString field = pump ? QStringLiteral("txtpumpe") : QStringLiteral("txtrührwerk");
    const QString prefix = pump ? QStringLiteral("cmdpumpe") : QStringLiteral("cmdrührwerk");
    haupt.control<QLineEdit>(field)->setText(on ? QStringLiteral("Ein") : QStringLiteral("Aus"));
    const bool buttons = manualOrMaintenance(haupt);
    haupt.control<QPushButton>(prefix + QStringLiteral("aus"))->setEnabled(on && buttons);
    haupt.control<QPushButton>(prefix + QStringLiteral("ein"))->setEnabled(!on && buttons);
}

void showLogon(Haupt& haupt, const LoggedOnSupplier& s) {
    setText(haupt, "txtnummer", QString::number(s.nummer));
    setText(haupt, "txtname", s.name);
    setText(haupt, "txtanschrift1", s.anschrift1);
    setText(haupt, "txtanschrift2", s.anschrift2);
    setText(haupt, "txtkontingent", number(s.quota));
    setText(haupt, "txtgeliefert", number(s.delivered));
    setText(haupt, "txtrest", number(s.remaining()));
    // The period word is appended to the plain caption, so the reader sees whether the quota is
    // per month or per year; showLogoff takes it off again.
    if (auto* caption = haupt.control<QLabel>(QStringLiteral("pankontingent")))
        caption->setText(
            QStringLiteral(" ") + catalogueText("haupt", "pankontingent", "caption") + QStringLiteral(" ") +
            catalogueText("stamm", s.monthlyQuota ? "optadressenmonat" : "optadressenjahr", "caption"));
}

// Clears more than showLogon fills: the key code and the sample number arrive through signals of
// their own, but belong to the same supplier and must not stay for the next one.
void showLogoff(Haupt& haupt) {
    for (const char* name : {"txtcode", "txtnummer", "txtname", "txtanschrift1", "txtanschrift2",
                             "txtkontingent", "txtgeliefert", "txtrest", "txtprobenummer"})
        setText(haupt, name, QString());
    if (auto* caption = haupt.control<QLabel>(QStringLiteral("pankontingent")))
        caption->setText(QStringLiteral(" ") + catalogueText("haupt", "pankontingent", "caption"));
}

void attachButtons(Haupt& haupt, RelayCard& relay) {
    auto button = [&haupt](const char* name) { return haupt.control<QPushButton>(QString::fromUtf8(name)); };
    // Each button acts only from the opposite state; a failure leaves state and display as they were.
    QObject::connect(button("cmdpumpeein"), &QPushButton::clicked, &haupt, [&relay] {
        // The state is tested first, so a click in the wrong state sends nothing to the relay. The
        // field and the buttons are not touched here; they follow from the switched signal.
        if (station().pumpState == 0 && relay.pumpeEin() == OkText)
            station().pumpState = 1;
    });
    QObject::connect(button("cmdpumpeaus"), &QPushButton::clicked, &haupt, [&relay] {
        if (station().pumpState == 1 && relay.pumpeAus() == OkText)
            station().pumpState = 0;
    });
    QObject::connect(button("cmdrührwerkein"), &QPushButton::clicked, &haupt, [&relay] {
        if (station().stirrerState == 0 && relay.ruehrwerkEin() == OkText)
            station().stirrerState = 1;
    });
    QObject::connect(button("cmdrührwerkaus"), &QPushButton::clicked, &haupt, [&relay] {
        if (station().stirrerState == 1 && relay.ruehrwerkAus() == OkText)
            station().stirrerState = 0;
    });
}

void attachDosingField(Haupt& haupt, DosingCard& dosing) {
    QLineEdit* field = haupt.control<QLineEdit>(QStringLiteral("txtdosierpumpe"));
    QObject::connect(field, &QLineEdit::returnPressed, &haupt, [field, &dosing] {
        bool ok = false;
        // Tries the station's number format first and the plain one with a decimal point second.
        // With a German format "1234,56" is read at once, while "1234.56" is refused and then read
        // by the second attempt. Text that fits neither is ignored and no level is sent.
        double typed = stationLocale().toDouble(field->text().trimmed(), &ok);
        if (!ok)
            typed = field->text().trimmed().toDouble(&ok);
        if (ok)
            dosing.dosierPumpeStufe(DosingCard::wholeLevel(Currency::fromDouble(typed)));
    });
    // Writes back the level that was set, so the field shows the whole level and not the typed
    // fraction, and also follows levels set elsewhere. setText does not raise returnPressed, so
    // this cannot loop.
    QObject::connect(&dosing, &DosingCard::levelSet, &haupt,
                     [field](int level) { field->setText(stationLocale().toString(level)); });
}

// Opens a device on its configured port or finds it on another one; stores a found port.
bool openDevice(SerialChannel& channel, const PortSearch& search, const char* portField, qint16& configured) {
    // A negative result means that no port answered; the configured port is then left as it was.
    const int port = search.run(channel, configured);
    if (port < 0)
        return false;
    // configured refers to the station's configuration, so the change holds at once. With 3
    // configured and the device found on 5, later searches leave out 5. If storing fails, the
    // found port is still used for this run.
    if (port != configured) {
        configured = qint16(port);
        try {
            storePort(QString::fromUtf8(portField), port);
        } catch (const DbError&) {
        }
    }
    return true;
}

// Only connected devices keep their port reserved; {true, 3} and {false, 4} give just 3, so the
// port of a device that was not found stays open to the next search.
QList<int> portsOf(std::initializer_list<std::pair<bool, int>> devicesConnected) {
    QList<int> ports;
    for (const auto& [connected, port] : devicesConnected)
        if (connected)
            ports.append(port);
    return ports;
}

// The order matters: each connected flag and each corrected port is used by the searches further
// down. A device that fails gets its message and the next one is tried.
void openStationDevices(Haupt& haupt, Devices& d) {
    Station& st = station();
    Konfiguration& k = st.config;
    // 13. Relay card first: the scale and key-reader searches must leave its port alone.
    if (k.relais >= 1) {
        PortSearch search{[&d] { return d.relay().kontrolleRelais(); }, {}, {}};
        st.relayConnected =
            openDevice(d.channel(Devices::Kind::Relay), search, "COMPortrelais", k.COMPortrelais);
        if (!st.relayConnected)
            verbindung(haupt, "relaiskarte");
    }
    // Relay 3 has to be off while a type-3 scale is being searched; restState switches it on
    // later.
    if (k.Waage == 3 && k.relais >= 1)
        d.relay().relais3Aus();
    // 14. Scale.
    QTimer* timerwaage = haupt.control<QTimer>(QStringLiteral("timerwaage"));
    // Stopped so that no poll gets in among the check's exchanges on the same line. It starts
    // again only if the scale was found.
    timerwaage->stop();
    if (k.Waage > 0) {
        // Leaves out the relay card's port if that card was found, and logs each result the search
        // hands over.
        PortSearch search{[&d] { return d.scale().kontrollewaage(); },
                          portsOf({{st.relayConnected, k.COMPortrelais}}),
                          [](const QString& result) { log(QStringLiteral("        ") + result); }};
        st.scaleConnected =
            openDevice(d.channel(Devices::Kind::Scale), search, "COMPortwaage", k.COMPortwaage);
        if (st.scaleConnected)
            timerwaage->start();
        else
            verbindung(haupt, "waage");
    }
    // 15. Key reader: its timer runs even when the check fails, so a late reader is still read.
    QTimer* timerschloss = haupt.control<QTimer>(QStringLiteral("timerschloss"));
    timerschloss->stop();
    if (k.schloss > 0) {
        SerialChannel& channel = d.channel(Devices::Kind::KeyReader);
        if (k.schloss == 1) {
            PortSearch search{
                [&d] { return d.keyReader().kontrolleSchloss(); },
                portsOf({{st.scaleConnected, k.COMPortwaage}, {st.relayConnected, k.COMPortrelais}}),
                {}};
            st.keyReaderConnected = openDevice(channel, search, "COMPortschloss", k.COMPortschloss);
        } else {
            // Types other than 1 are neither checked nor searched for, so connected means here
            // only that the configured port could be opened.
            st.keyReaderConnected = channel.open(k.COMPortschloss);
        }
        timerschloss->start();
        if (!st.keyReaderConnected)
            verbindung(haupt, "magnetschloss");
    }
    // 16. Scanner: opened only, it has nothing to answer.
    QTimer* timerscanner = haupt.control<QTimer>(QStringLiteral("timerscanner"));
    if (k.scanner > 0) {
        SerialChannel& channel = d.channel(Devices::Kind::Scanner);
        st.scannerConnected = channel.open(k.COMPortscanner);
        if (!st.scannerConnected) {
            // The scanner gets two messages: this one with the port's error number and text, then
            // the general one.
            Messages::show(
                MessageIcon::None, programTitle(),
                catalogueText("haupt", "fehler", "scanner") +
                    QStringLiteral(" %1 %2").arg(channel.openErrorNumber()).arg(channel.openError()),
                &haupt);
            verbindung(haupt, "scanner");
        }
    } else {
        // Only a station without a scanner stops this timer; otherwise it is left as it is,
        // whether or not the port opened.
        timerscanner->stop();
    }
    if (k.Dosierpumpe > 0) {
        PortSearch search{[&d] { return d.dosing().kontrolledosierpumpe(); }, {}, {}};
        st.dosingConnected =
            openDevice(d.channel(Devices::Kind::Dosing), search, "ComPortDosierpumpe", k.ComPortDosierpumpe);
        if (!st.dosingConnected)
            verbindung(haupt, "dosierpumpe");
    }
}

// Rest means pump off and stirrer on. The pump's state becomes 0 whatever the relay answers, the
// stirrer's becomes 1 only after an "Ok"; without devices it therefore keeps its earlier value.
void restState(Devices& d) {
    Station& st = station();
    const Konfiguration& k = st.config;
    if (k.relais >= 1) {
        d.relay().pumpeAus();
        st.pumpState = 0;
        if (d.relay().ruehrwerkEin() == OkText)
            st.stirrerState = 1;
    }
    if (k.Waage == 3 && st.scaleConnected && k.relais >= 1) {
        // The type-3 terminal needs relay 3 only once it has settled after the start.
        warten(1.0);
        d.relay().relais3Ein();
    }
    // The configured level is converted like a typed one and shows up in the field through
    // levelSet.
    if (k.Dosierpumpe > 0)
        d.dosing().dosierPumpeStufe(DosingCard::wholeLevel(k.Kalibrierfaktorabschnitt55));
}

// The hooks capture nothing and fetch devices and station when they run, so they act on the
// configuration and the connections of that moment, not on those of the start.
void installEndHooks() {
    programend::setRestState([] {
        Devices& d = devices();
        Station& st = station();
        if (st.config.relais < 1)
            return;
        // The same pump and stirrer rest as at the start, but relay 3 is left off. The relay
        // card's port must still be open for this, so this hook has to come before the one that
        // closes the ports.
        d.relay().pumpeAus();
        st.pumpState = 0;
        if (d.relay().ruehrwerkEin() == OkText)
            st.stirrerState = 1;
        if (st.config.Waage == 3)
            d.relay().relais3Aus();
    });
    programend::setClosePorts([] {
        Devices& d = devices();
        const Station& st = station();
        // The flags decide what is closed, so a port whose device was not found is not touched.
        if (st.scaleConnected)
            d.channel(Devices::Kind::Scale).close();
        if (st.relayConnected)
            d.channel(Devices::Kind::Relay).close();
        if (st.keyReaderConnected)
            d.channel(Devices::Kind::KeyReader).close();
    });
}

} // namespace

QLocale stationLocale() {
    return catalogue::locale();
}

// The window is the context of these connections, so they end with it. The lambdas hold references
// to the devices, which therefore have to live at least as long as the window.
void attachDevices(Haupt& haupt) {
    Devices& d = devices();
    Scale& scale = d.scale();
    KeyReader& keyReader = d.keyReader();
    QObject::connect(&scale, &Scale::weightRead, &haupt, [&haupt, &scale] { showScale(haupt, scale); });
    QObject::connect(&d.relay(), &RelayCard::switched, &haupt,
                     [&haupt](RelayCard::Operation op) { showSwitch(haupt, op); });
    QObject::connect(&keyReader, &KeyReader::keyRead, &haupt,
                     [&haupt](const QString& code) { setText(haupt, "txtcode", code); });
    QObject::connect(&keyReader, &KeyReader::loggedOn, &haupt,
                     [&haupt, &keyReader] { showLogon(haupt, keyReader.supplier()); });
    QObject::connect(&keyReader, &KeyReader::loggedOff, &haupt, [&haupt] { showLogoff(haupt); });
    QObject::connect(&d.scanner(), &Scanner::sampleScanned, &haupt,
                     [&haupt](const QString& sample) { setText(haupt, "txtprobenummer", sample); });
    attachButtons(haupt, d.relay());
    attachDosingField(haupt, d.dosing());

    QTimer* timerwaage = haupt.control<QTimer>(QStringLiteral("timerwaage"));
    QTimer* timerschloss = haupt.control<QTimer>(QStringLiteral("timerschloss"));
    QTimer* timerscanner = haupt.control<QTimer>(QStringLiteral("timerscanner"));
    // Coarse timers may fire 5 % late; the polls set how soon a weight or a key is seen.
    for (QTimer* timer : {timerwaage, timerschloss, timerscanner})
        timer->setTimerType(Qt::PreciseTimer);
    // tick finishes the work before it returns, so the inner lambda may capture by reference.
    QObject::connect(timerwaage, &QTimer::timeout, &haupt,
                     [timerwaage, &scale] { tick(timerwaage, [&] { scale.poll(); }); });
    QObject::connect(timerschloss, &QTimer::timeout, &haupt,
                     [timerschloss, &keyReader] { tick(timerschloss, [&] { keyReader.abfrageSchloss(); }); });
    QObject::connect(timerscanner, &QTimer::timeout, &haupt,
                     [timerscanner, &d] { tick(timerscanner, [&] { d.scanner().abfragescanner(); }); });
}

// Signals are connected before any port is opened, so what the devices report during the start,
// such as the first relay switching and the dosing level, already reaches the window.
void startDevices(Haupt& haupt, bool withoutDevices) {
    Devices& d = devices();
    d.configure();
    attachDevices(haupt);
    installEndHooks();
    // Without devices just the opening is skipped; signals, end hooks and rest state are set up
    // the same way.
    if (!withoutDevices)
        openStationDevices(haupt, d);
    // 17. The rest state runs also without devices; its operations then fail silently.
    restState(d);
}

} // namespace kvt
