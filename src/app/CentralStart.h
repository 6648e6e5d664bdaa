#pragma once

#include <QJsonObject>

namespace kvt {

class Haupt;
class Reception;

namespace forwarding {
struct CentralSettings;
}

// Before the working database opens: a station that forwards gets its outbox tables and notes every
// change from now on. A station without [Central] Url changes nothing.
void prepareForwarding(const forwarding::CentralSettings& settings);
// Once the main window is loaded: the forwarder starts, the status strip shows its link and the
// heartbeat reports the station's health.
void startForwarding(Haupt& haupt, const forwarding::CentralSettings& settings);

// The station's part of the heartbeat: delivery status, the five devices, the last scheduled backup.
QJsonObject stationHealth(Reception& reception);

} // namespace kvt
