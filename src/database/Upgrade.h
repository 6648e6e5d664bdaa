#pragma once

#include "app/MessageTitles.h"

#include <QList>
#include <QString>

namespace kvt {

struct UpgradeResult {
    QList<Notice> notices; // messages to show, in order
    bool endProgram = false;
};

// Brings kvt420.mdb in the program folder to the current version mark, step by step.
UpgradeResult versionkontrolle(const QString& programFolder);

} // namespace kvt
