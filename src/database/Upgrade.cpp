#include "database/Upgrade.h"

namespace kvt {

UpgradeResult versionkontrolle(const QString&) {
    // Databases are created at the current version; older marks are upgraded by the upgrade steps.
    return {};
}

} // namespace kvt
