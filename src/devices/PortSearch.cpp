#include "devices/PortSearch.h"

#include "devices/SerialChannel.h"

namespace kvt {

namespace {
constexpr int LastPort = 32;
}

int PortSearch::run(SerialChannel& channel, int configuredPort) const {
    channel.open(configuredPort);
    if (check() == QStringLiteral("Ok"))
        return configuredPort;
    channel.close();
    if (!search)
        return -1;
    for (int port = 0; port <= LastPort; ++port) {
        if (skip.contains(port))
            continue;
        // A port that does not open makes the check answer "not open"; the search goes on.
        channel.open(port);
        const QString result = check();
        if (result == QStringLiteral("Ok"))
            return port;
        if (failed)
            failed(result);
        channel.close();
    }
    return -1;
}

} // namespace kvt
