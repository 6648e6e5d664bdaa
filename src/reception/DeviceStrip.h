#pragma once

#include "devices/Devices.h"

#include <QWidget>

class QLabel;
class QTimer;

namespace kvt {

class DeviceWatch;

// The main window's compact view of the five devices: connected, lost since when, or not
// configured, in the chosen language. It sits below the window's panel and covers nothing.
class DeviceStrip : public QWidget {
    Q_OBJECT
public:
    explicit DeviceStrip(QWidget* parent = nullptr);
    void setWatch(const DeviceWatch* watch);
    // Rewrites the five labels from the watch (also after a change of language). The labels are
    // named "geraet" + the device's key (geraetrelais, geraetwaage, …).
    void refresh();

private:
    const DeviceWatch* m_watch = nullptr;
    QLabel* m_labels[5] = {};
    QTimer* m_timer = nullptr;
};

} // namespace kvt
