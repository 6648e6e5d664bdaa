#pragma once

#include "devices/Devices.h"

#include <QWidget>

class QLabel;
class QTimer;

namespace kvt {

class DeviceWatch;
class DiskWatch;
namespace forwarding {
class Forwarder;
}

// The main window's compact view of the five devices: connected, lost since when, or not
// configured, in the chosen language; and the free space of the station folder's disk, red when
// room is short. It sits below the window's panel and covers nothing.
class DeviceStrip : public QWidget {
    Q_OBJECT
public:
    explicit DeviceStrip(QWidget* parent = nullptr);
    void setWatch(const DeviceWatch* watch);
    void setDiskWatch(const DiskWatch* watch);
    // Rewrites the five labels from the watch (also after a change of language). The labels are
    // named "geraet" + the device's key (geraetrelais, geraetwaage, …); the disk's label is "plattefrei".
    void refresh();
    // A station that forwards to the dairy's central database shows the link beside its devices
    // ("geraetzentrale"): connected, lost since when, and the changes not yet sent.
    void setForwarder(const forwarding::Forwarder* forwarder);

private:
    void refreshDisk();
    void refreshCentral();
    const DeviceWatch* m_watch = nullptr;
    const DiskWatch* m_disk = nullptr;
    const forwarding::Forwarder* m_forwarder = nullptr;
    QLabel* m_labels[5] = {};
    QLabel* m_diskLabel = nullptr;
    QLabel* m_central = nullptr;
    QTimer* m_timer = nullptr;
};

} // namespace kvt
