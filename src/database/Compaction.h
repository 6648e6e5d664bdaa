#pragma once

#include "core/MessageTitles.h"

#include <QList>
#include <QString>
#include <optional>

namespace kvt {

struct CompactionResult {
    QList<Notice> notices; // shown in order by the settings window
    bool ok = false;
};

// Compacts kvt420.mdb of the program folder into KVT420.SIC (left in place) and puts the compacted
// data in place through a temporary file beside kvt420.mdb and a rename, so that kvt420.mdb is
// always either the old or the new complete database. Every connection must have been released
// (Connections::datenbankschliessen) before.
CompactionResult reorg(const QString& programFolder);

// Why a compaction failed; diskFull when the disk ran out of space.
struct CompactionFailure {
    QString description;
    bool diskFull = false;
};

// The same compaction into `copyName` (left in the program folder), without messages: nullopt on
// success. kvt420.mdb is replaced only by a rename of a complete, synced copy.
std::optional<CompactionFailure> compactWorkingDatabase(const QString& programFolder,
                                                        const QString& copyName);

namespace compaction {

// Points inside reorg where tests make it fail, as a crash or a failing disk would.
enum class Stage { None, AfterCompactCopy, BeforeRename };
void setFailureForTest(Stage stage);

} // namespace compaction
} // namespace kvt
