#pragma once

#include "app/MessageTitles.h"

#include <QList>
#include <QString>

namespace kvt {

struct CompactionResult {
    QList<Notice> notices; // shown in order by the settings window
    bool ok = false;
};

// Compacts kvt420.mdb of the program folder into KVT420.SIC and puts the compacted data in place.
// Every connection must have been released (Connections::datenbankschliessen) before.
CompactionResult reorg(const QString& programFolder);

} // namespace kvt
