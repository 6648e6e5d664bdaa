#pragma once

#include "backup/DiskSet.h"
#include "core/MessageTitles.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace kvt {
struct FileError;
}

namespace kvt::backup {

// The removable drive "A:" of the backup and restore windows: the mount point that kvt420.ini in the
// program folder names under [Backup] RemovableDrive=; empty when the station has none.
QString removableDrive(const QString& programFolder);

// The name the windows show for the removable drive.
inline QString driveName() {
    return QStringLiteral("A:");
}

// A backup target as shown in the window: the disks in the removable drive ("A:" exactly) or a folder.
struct Target {
    bool disks = false;
    QString folder; // the drive's mount point for disks
};
// Whether the shown text names the removable drive ("A:" or a folder on it) of a station that has one.
bool onDrive(const QString& shown, const QString& drive);
// "A:" is the disks; "A:/..." a folder on the drive; an empty text the root folder.
Target resolveTarget(const QString& shown, const QString& drive);
// How a folder chosen in the dialog is shown: the drive's mount point becomes "A:".
QString shownTarget(const QString& folder, const QString& drive);

// Tests that the target folder can be written, read and cleaned by copying Status.dat there as
// TEMP.DAT, reading it and deleting it. A station that never ended has no Status.dat yet: it is
// written first. The program folder itself is refused (the copy would overwrite kvt420.mdb).
// Returns the message to show on failure.
std::optional<Notice> pfadkontrolle(const QString& programFolder, const QString& shown,
                                    const QString& folder);

// Compacts kvt420.mdb into DATEN.SIC and puts it in place; every connection must be released.
std::optional<Notice> reorganisieren(const QString& programFolder);

// Copies kvt420.mdb into the folder; an older copy there is replaced only once the new one is whole.
std::optional<Notice> sicherungOrdner(const QString& programFolder, const QString& folder);

// Writes kvt420.mdb onto the disks in the drive; `stamp` carries the version, date and time.
std::optional<Notice> sicherungDisketten(const QString& programFolder, const QString& drive,
                                         const DiskDat& stamp, DiskPrompt& prompt);

// The folder of the last backup or restore: per-user store, section LL_Auswertung, key Pfad.
QString rememberedPath();
void rememberPath(const QString& path);

// The version, date and time written into DISK.DAT.
DiskDat backupStamp(const QDateTime& now);

// The message of a failed copy: a full disk, or the error number and description with the file.
Notice copyFailure(const FileError& e);

} // namespace kvt::backup
