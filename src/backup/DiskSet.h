#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace kvt::backup {

// A backup on removable disks: each disk takes 170 blocks of 8192 bytes of the database file; the
// bytes after the last whole block go onto the last disk. A file of at most 1 399 999 bytes goes
// whole onto one disk.
inline constexpr qint64 BlockSize = 8192;
inline constexpr qint64 BlocksPerDisk = 170;
inline constexpr qint64 WholeFileLimit = 1'399'999;
// A join reads at most this many disks.
inline constexpr int MaxDisks = 100;

// The number of disks for a database of `size` bytes.
int diskCount(qint64 size);

// The bytes of the database that disk `disk` (1..diskCount) carries.
struct DiskPart {
    qint64 offset = 0;
    qint64 length = 0;
};
DiskPart diskPart(qint64 size, int disk);

// DISK.DAT, the description of the disk in the drive, one value a line.
struct DiskDat {
    int disk = 0; // 0 while the disk is being written
    int disks = 0;
    int major = 0, minor = 0, revision = 0;
    QString date; // yyyymmdd
    QString time; // hhmmss
    // True when this disk can follow `previous` in one backup: the same number of disks, version and
    // date, and a time that does not go backwards (each disk carries the time it was written at),
    // or the next day for a backup that ran over midnight.
    bool follows(const DiskDat& previous) const;
};
QByteArray formatDiskDat(const DiskDat& dat);
// Reads the disk number and the number of disks (blanks around numbers are ignored); nullopt when
// the file is missing or those two lines are not numbers.
std::optional<DiskDat> readDiskDat(const QString& path);

// Whether a disk is in the drive: the drive folder is the mount point of another file system (its
// device differs from its parent's), so that nothing is written onto the station's own disk.
bool diskInDrive(const QString& drive);
// Replaces the check of diskInDrive (tests whose drive is a plain folder); an empty function puts
// the real check back.
void setDiskInDriveCheck(std::function<bool(const QString& drive)> check);

// The operator at the drive. The window asks with its messages; tests change the drive's contents.
class DiskPrompt {
public:
    virtual ~DiskPrompt() = default;
    // Asks for disk `disk` of `disks` (0 when not known yet); false when the operator gives up.
    virtual bool insertDisk(int disk, int disks) = 0;
    // The disk in the drive is not disk `wanted` of this backup (found: its DISK.DAT, if readable);
    // true when the operator wants to insert another one.
    virtual bool wrongDisk(int wanted, const std::optional<DiskDat>& found) = 0;
    // After the operator confirmed disk `disk`, no disk is in the drive (the drive folder is not
    // mounted); true when the operator wants to try again.
    virtual bool noDisk(int disk) = 0;
};

// The operator gave up while a disk was asked for.
struct DisksCancelled {};

// Writes `source` onto disks in the drive folder `drive`, as kvt420.mdb and DISK.DAT; every inserted
// disk is emptied of its files first, and nothing is written while no disk is in the drive. `stamp` gives the
// version and backup date and time. Throws FileError (a full or pulled disk) or DisksCancelled.
void writeDisks(const QString& source, const QString& drive, DiskDat stamp, DiskPrompt& prompt);

// Joins the disks of a backup in the drive folder into the new file `target`, disk 1 first; disks
// of another backup or in the wrong order are refused through wrongDisk, an empty drive through noDisk.
// Throws FileError or DisksCancelled.
void joinDisks(const QString& drive, const QString& target, DiskPrompt& prompt);

} // namespace kvt::backup
