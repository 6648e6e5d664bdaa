#pragma once

#include <QList>
#include <QString>
#include <functional>

namespace kvt {

class SerialChannel;

// Opens a device on its configured port and, when its check fails there, tries ports 0 to 32.
struct PortSearch {
    // The device's check on the open channel: "Ok" or its failure text.
    std::function<QString()> check;
    // Ports of connected devices this one must not open.
    QList<int> skip;
    // Called with each failed check's text during the search (the scale logs them).
    std::function<void(const QString&)> failed;
    // Whether to search at all after the configured port failed.
    bool search = true;

    // The port the device answered "Ok" on (channel left open), or -1 (channel closed).
    int run(SerialChannel& channel, int configuredPort) const;
};

} // namespace kvt
