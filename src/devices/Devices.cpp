/*
 * Builds the five device objects, each on a serial channel of its own, and keeps the one set that
 * devices() hands to the whole process. Channels come from the factory if one is given, otherwise
 * they are real ports.
 */
#include "devices/Devices.h"

#include "core/ProgramFolder.h"
#include "database/Configuration.h"
#include "devices/DosingCard.h"
#include "devices/KeyReader.h"
#include "devices/QtSerialChannel.h"
#include "devices/RelayCard.h"
#include "devices/Scale.h"
#include "devices/Scanner.h"

namespace kvt {

namespace {
std::unique_ptr<Devices> g_devices;
}

Devices::Devices(const ChannelFactory& factory) {
    for (int i = 0; i < 5; ++i) {
        // Relies on the Kind values running from 0 to 4, which are also the indexes into
        // m_channels.
        const Kind kind = Kind(i);
        m_channels[i] = factory ? factory(kind) : std::make_unique<QtSerialChannel>(programFolder());
    }
    // The channels must exist by now, since channel() dereferences the pointer.
    m_relay = std::make_unique<RelayCard>(channel(Kind::Relay));
    m_scale = std::make_unique<Scale>(channel(Kind::Scale));
    m_keyReader = std::make_unique<KeyReader>(channel(Kind::KeyReader));
    m_scanner = std::make_unique<Scanner>(channel(Kind::Scanner));
    m_dosing = std::make_unique<DosingCard>(channel(Kind::Dosing));
}

Devices::~Devices() = default;

SerialChannel& Devices::channel(Kind kind) {
    return *m_channels[int(kind)];
}

const SerialChannel& Devices::channel(Kind kind) const {
    return *m_channels[int(kind)];
}

void Devices::configure(const Konfiguration& config) {
    m_scale->setType(config.Waage);
    m_scale->setCalibration(config.Kalibrierfaktor);
    m_keyReader->setType(config.schloss);
    m_dosing->setOverallFactor(config.Gesamtkalibrierfaktor);
}

void Devices::install(std::unique_ptr<Devices> devices) {
    // References taken from the previous set dangle after this.
    g_devices = std::move(devices);
}

Devices& devices() {
    if (!g_devices)
        g_devices = std::make_unique<Devices>();
    return *g_devices;
}

} // namespace kvt
