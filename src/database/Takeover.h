#pragma once

#include "app/MessageTitles.h"

#include <QList>
#include <QString>

namespace kvt {

struct TakeoverResult {
    QList<Notice> notices; // shown once the message titles exist
    QStringList logLines;  // written once the log is open
    bool endProgram = false;
};

// Converts the Jet files of an installed station in the program folder, first thing at start.
TakeoverResult takeOverJetFiles(const QString& programFolder, const QString& shippedFolder);

} // namespace kvt
