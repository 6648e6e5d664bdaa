#pragma once

#include "backup/DiskSet.h"
#include "core/MessageTitles.h"

#include <QString>
#include <optional>

namespace kvt::backup {

// The file name a restore source must carry (compared without regard to case).
inline QString sourceFileName() {
    return QStringLiteral("KVT420.MDB");
}
// The working database and the name its restored copy has until it is complete.
inline QString databaseName() {
    return QStringLiteral("kvt420.mdb");
}
inline QString restoredName() {
    return QStringLiteral("kvt420.mdbr");
}

// The source field at load: the remembered folder, a separator unless it ends in one, KVT420.MDB.
QString quelleladen(const QString& rememberedFolder);
// The folder remembered after a restore: all but the file name at the end of the source field.
QString rememberedFolder(const QString& source);
// At least five characters and ending in KVT420.MDB in any case.
bool validSourceName(const QString& source);

// A source on the removable drive: "A:" at the start while the station has such a drive.
bool sourceOnDisks(const QString& source, const QString& drive);
// The file a folder source names ("A:/..." lies on the drive's mount point); its name is found
// without regard to letter case.
QString sourcePath(const QString& source, const QString& drive);
// How a file chosen in the dialog is shown: below the drive's mount point it starts with "A:".
QString shownSource(const QString& path, const QString& drive);

// A file this program can take as its database: a station database of any version (whole and
// readable) or an Access file for the takeover. The message names the file; nullopt when usable.
std::optional<Notice> checkRestorable(const QString& path);

// Copies the source, or joins it from the disks in the drive, into the program folder under
// kvt420.mdbr and checks that copy. On failure the copy is removed and the message returned.
std::optional<Notice> rueckholen(const QString& programFolder, const QString& source, const QString& drive,
                                 DiskPrompt& prompt);

// Puts kvt420.mdbr in place of kvt420.mdb by a rename, so that the old database is never deleted
// before the new one is complete and the next start finds one or the other whole.
std::optional<Notice> kopieren(const QString& programFolder);

} // namespace kvt::backup
