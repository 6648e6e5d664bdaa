/*
 * Ties forwarding to the central into the program's start in two steps, both of which return at
 * once when the settings do not enable it. The first registers the storage and switches recording
 * on; the second creates the forwarder as a child of the main window, registers it with the
 * connections and starts it last, when its health source is in place. That source calls
 * stationHealth(), which reads the reception's current state on each call.
 */
#include "app/CentralStart.h"

#include "app/Haupt.h"
#include "app/ReceptionStart.h"
#include "backup/ScheduledBackup.h"
#include "database/Connections.h"
#include "forwarding/Forwarder.h"
#include "forwarding/Outbox.h"
#include "reception/DeviceStrip.h"
#include "reception/DeviceWatch.h"
#include "reception/Reception.h"
#include "reception/Vorgang.h"

namespace kvt {

namespace {

QString isoWithOffset(const QDateTime& t) {
    // Qt writes no offset for a plain local time; converted to a fixed offset first, the text ends
    // in one, such as +02:00.
    return t.toOffsetFromUtc(t.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

QString deviceState(const DeviceWatch::Health& h) {
    switch (h.state) {
    case DeviceWatch::State::Connected:
        return QStringLiteral("connected");
    case DeviceWatch::State::Lost:
        return QStringLiteral("lost since ") + isoWithOffset(h.lostSince);
    case DeviceWatch::State::NotConfigured:
        break;
    }
    return QStringLiteral("not configured");
}

} // namespace

void prepareForwarding(const forwarding::CentralSettings& settings) {
    if (!settings.enabled())
        return;
    forwarding::registerStorage();
    forwarding::setRecording(true);
}

QJsonObject stationHealth(Reception& reception) {
    QJsonObject devices;
    for (const Devices::Kind kind : DeviceWatch::Kinds)
        devices.insert(DeviceWatch::deviceKey(kind), deviceState(reception.watch().health(kind)));
    QJsonObject h{{QStringLiteral("status"), reception.process().statusNumber()},
                  {QStringLiteral("devices"), devices}};
    // Without a report both backup keys are left out of the object.
    if (const auto copy = backup::lastCopyReport()) {
        h.insert(QStringLiteral("last_backup_at"), isoWithOffset(copy->at));
        h.insert(QStringLiteral("last_backup_result"), copy->error ? *copy->error : QStringLiteral("ok"));
    }
    return h;
}

void startForwarding(Haupt& haupt, const forwarding::CentralSettings& settings) {
    if (!settings.enabled())
        return;
    Connections& connections = Connections::instance();
    auto* forwarder = new forwarding::Forwarder(settings, connections.mainPath(), {}, &haupt);
    connections.registerSource(forwarder);
    // The window deletes the forwarder as its child. By the time destroyed is emitted the
    // Forwarder part is already gone, so the pointer may serve only to identify the entry.
    QObject::connect(forwarder, &QObject::destroyed,
                     [forwarder] { Connections::instance().unregisterSource(forwarder); });
    Reception& reception = attachReception(haupt);
    forwarder->setHealthSource([&reception] { return stationHealth(reception); });
    if (haupt.view().geraetestatus)
        haupt.view().geraetestatus->setForwarder(forwarder);
    forwarder->start();
}

} // namespace kvt
