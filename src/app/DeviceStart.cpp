#include "app/DeviceStart.h"

#include "app/Haupt.h"
#include "app/ReceptionStart.h"
#include "core/Clock.h"
#include "core/Messages.h"
#include "core/ProgramEnd.h"
#include "database/Configuration.h"
#include "database/Connections.h"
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
#include "reception/Reception.h"
#include "reception/StationContext.h"
#include "texts/Catalogue.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace kvt {

namespace {

// The message waits for the operator; the station may be shut down meanwhile. False once it has.
bool verbindung(Haupt& haupt, const char* device) {
    Messages::show(MessageIcon::Error, meldungstitel(Title::Information),
                   catalogueText("haupt", device, "verbindung"), &haupt);
    return !programend::ended();
}

// Opens a device on its configured port or finds it on another one; stores a found port.
bool openDevice(SerialChannel& channel, const PortSearch& search, const char* portField, qint16& configured) {
    const int port = search.run(channel, configured);
    if (port < 0)
        return false;
    if (port != configured) {
        configured = qint16(port);
        try {
            storePort(Connections::instance().main(), QString::fromUtf8(portField), port);
        } catch (const DbError&) {
        }
    }
    return true;
}

QList<int> portsOf(std::initializer_list<std::pair<bool, int>> devicesConnected) {
    QList<int> ports;
    for (const auto& [connected, port] : devicesConnected)
        if (connected)
            ports.append(port);
    return ports;
}

void openStationDevices(Haupt& haupt, Devices& d) {
    StationContext& st = station();
    Konfiguration& k = st.config;
    // 13. Relay card first: the scale and key-reader searches must leave its port alone.
    if (k.relais >= 1) {
        PortSearch search{[&d] { return d.relay().kontrolleRelais(); }, {}, {}};
        st.relayConnected =
            openDevice(d.channel(Devices::Kind::Relay), search, "COMPortrelais", k.COMPortrelais);
        if (!st.relayConnected && !verbindung(haupt, "relaiskarte"))
            return;
    }
    if (k.Waage == 3 && k.relais >= 1)
        d.relay().relais3Aus();
    // 14. Scale.
    QTimer* timerwaage = haupt.view().timerwaage;
    timerwaage->stop();
    if (k.Waage > 0) {
        PortSearch search{[&d] { return d.scale().kontrollewaage(); },
                          portsOf({{st.relayConnected, k.COMPortrelais}}),
                          [](const QString& result) { logLine(QStringLiteral("        ") + result); }};
        st.scaleConnected =
            openDevice(d.channel(Devices::Kind::Scale), search, "COMPortwaage", k.COMPortwaage);
        if (st.scaleConnected)
            timerwaage->start();
        else if (!verbindung(haupt, "waage"))
            return;
    }
    // 15. Key reader: its timer runs even when the check fails, so a late reader is still read.
    QTimer* timerschloss = haupt.view().timerschloss;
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
            st.keyReaderConnected = channel.open(k.COMPortschloss);
        }
        timerschloss->start();
        if (!st.keyReaderConnected && !verbindung(haupt, "magnetschloss"))
            return;
    }
    // 16. Scanner: opened only, it has nothing to answer.
    QTimer* timerscanner = haupt.view().timerscanner;
    if (k.scanner > 0) {
        SerialChannel& channel = d.channel(Devices::Kind::Scanner);
        st.scannerConnected = channel.open(k.COMPortscanner);
        if (!st.scannerConnected) {
            Messages::show(
                MessageIcon::None, programTitle(),
                catalogueText("haupt", "fehler", "scanner") +
                    QStringLiteral(" %1 %2").arg(channel.openErrorNumber()).arg(channel.openError()),
                &haupt);
            if (!verbindung(haupt, "scanner"))
                return;
        }
    } else {
        timerscanner->stop();
    }
    if (k.Dosierpumpe > 0) {
        PortSearch search{[&d] { return d.dosing().kontrolledosierpumpe(); }, {}, {}};
        st.dosingConnected =
            openDevice(d.channel(Devices::Kind::Dosing), search, "ComPortDosierpumpe", k.ComPortDosierpumpe);
        if (!st.dosingConnected && !verbindung(haupt, "dosierpumpe"))
            return;
    }
}

// The relay card's confirmations reach the delivery process, which keeps pump and stirrer state.
void restState(Devices& d) {
    const StationContext& st = station();
    const Konfiguration& k = st.config;
    if (k.relais >= 1) {
        d.relay().pumpeAus();
        d.relay().ruehrwerkEin();
    }
    if (k.Waage == 3 && st.scaleConnected && k.relais >= 1) {
        // The type-3 terminal needs relay 3 only once it has settled after the start.
        warten(1.0);
        d.relay().relais3Ein();
    }
    if (k.Dosierpumpe > 0)
        d.dosing().dosierPumpeStufe(DosingCard::wholeLevel(k.Kalibrierfaktorabschnitt55));
}

void installEndHooks() {
    programend::setRestState([] {
        Devices& d = devices();
        const StationContext& st = station();
        if (st.config.relais < 1)
            return;
        d.relay().pumpeAus();
        d.relay().ruehrwerkEin();
        if (st.config.Waage == 3)
            d.relay().relais3Aus();
    });
    programend::setClosePorts([] {
        Devices& d = devices();
        const StationContext& st = station();
        if (st.scaleConnected)
            d.channel(Devices::Kind::Scale).close();
        if (st.relayConnected)
            d.channel(Devices::Kind::Relay).close();
        if (st.keyReaderConnected)
            d.channel(Devices::Kind::KeyReader).close();
    });
}

} // namespace

void startDevices(Haupt& haupt, bool withoutDevices) {
    Devices& d = devices();
    d.configure(station().config);
    attachReception(haupt);
    installEndHooks();
    if (!withoutDevices)
        openStationDevices(haupt, d);
    // Once the end has begun nothing of the start runs on: the end brought the rest state itself.
    if (programend::ended())
        return;
    // 17. The rest state runs also without devices; its operations then fail silently.
    restState(d);
    attachReception(haupt).watchDevices(withoutDevices);
}

} // namespace kvt
