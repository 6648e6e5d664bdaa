/*
 * Splits a database file over removable disks and joins such disks back into one file. writeDisks
 * and joinDisks lead the work: both ask for the disks through a DiskPrompt, look at the drive with
 * diskInDrive and move bytes from a ReadFile to a DurableWriter. When writing, diskCount and
 * diskPart decide which bytes go onto which disk; when joining, the DISK.DAT found in the drive
 * decides whether a disk is the next one. The check behind diskInDrive is a single static shared
 * by the whole process.
 */
#include "backup/DiskSet.h"

#include "database/DurableFile.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace kvt::backup {

namespace {

const QString DatabaseName = QStringLiteral("kvt420.mdb");
const QString DiskDatName = QStringLiteral("DISK.DAT");

std::function<bool(const QString&)>& driveCheck() {
    static std::function<bool(const QString&)> check;
    return check;
}

bool isMountPoint(const QString& folder) {
    struct stat own {};
    struct stat parent {};
    // A failed stat, such as for a missing folder, counts as no disk, and so does "/", whose
    // parent is itself.
    return ::stat(QFile::encodeName(folder).constData(), &own) == 0 && S_ISDIR(own.st_mode) &&
           ::stat(QFile::encodeName(folder + QStringLiteral("/..")).constData(), &parent) == 0 &&
           own.st_dev != parent.st_dev;
}

// Asks for disk `disk` until the operator confirms with a disk in the drive; false when he gives up.
bool askForDisk(const QString& drive, int disk, int disks, DiskPrompt& prompt) {
    for (;;) {
        if (!prompt.insertDisk(disk, disks))
            return false;
        // The operator's word is not enough, so the drive is looked at after each confirmation. A
        // true from noDisk leads back to insertDisk, not just to another look.
        if (diskInDrive(drive))
            return true;
        if (!prompt.noDisk(disk))
            return false;
    }
}

void writeSmallFile(const QString& path, const QByteArray& contents) {
    DurableWriter out(path);
    out.append(contents.constData(), contents.size());
    out.finish();
}

// Writes a first DISK.DAT as a write test, then removes every file on the disk (that one too).
void prepareDisk(const QString& drive) {
    const QDir dir(drive);
    // A disk that refuses writing throws here, before the loop below has deleted anything.
    writeSmallFile(dir.filePath(DiskDatName), QByteArrayLiteral("0\n"));
    // Listed after the test write so that DISK.DAT is among the names. Subfolders are not listed
    // and stay on the disk; a file that has vanished since the listing (ENOENT) is no failure.
    const QStringList files = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : files)
        if (::unlink(QFile::encodeName(dir.filePath(name)).constData()) != 0 && errno != ENOENT)
            throw FileError::fromErrno(errno, dir.filePath(name));
}

void writeDat(const QString& drive, DiskDat dat, int disk, int disks) {
    dat.disk = disk;
    dat.disks = disks;
    writeSmallFile(QDir(drive).filePath(DiskDatName), formatDiskDat(dat));
}

void copyPart(ReadFile& in, const QString& target, const DiskPart& part) {
    DurableWriter out(target);
    out.appendFrom(in, part.offset, part.length);
    out.finish();
}

// An empty line or one with other characters, such as "12x", gives nullopt, not 0.
std::optional<int> number(const QByteArray& line) {
    bool ok = false;
    const int n = line.trimmed().toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

// Asks until the disk in the drive is disk `wanted` of the backup that `previous` continued.
DiskDat askFor(const QString& drive, int wanted, const std::optional<DiskDat>& previous, DiskPrompt& prompt) {
    for (;;) {
        if (!askForDisk(drive, wanted, previous ? previous->disks : 0, prompt))
            throw DisksCancelled{};
        const std::optional<DiskDat> dat = readDiskDat(QDir(drive).filePath(DiskDatName));
        // For disk 1 there is no `previous`, so a disk with number 1 and a positive count is
        // accepted; it then sets the backup that later disks must match. A half-written disk says
        // 0 and never equals `wanted`, which starts at 1.
        if (dat && dat->disk == wanted && dat->disks >= 1 && (!previous || dat->follows(*previous)))
            return *dat;
        if (!prompt.wrongDisk(wanted, dat))
            throw DisksCancelled{};
    }
}

} // namespace

bool diskInDrive(const QString& drive) {
    return driveCheck() ? driveCheck()(drive) : isMountPoint(drive);
}

void setDiskInDriveCheck(std::function<bool(const QString& drive)> check) {
    driveCheck() = std::move(check);
}

int diskCount(qint64 size) {
    if (size <= WholeFileLimit)
        return 1;
    // 3 000 000 bytes hold 366 whole blocks; 366 / 170 is 2, plus one makes 3 disks. An exact
    // multiple gets an extra disk too: 2 785 280 bytes are 340 blocks, so 3 disks, the last with
    // an empty part.
    return int(size / BlockSize / BlocksPerDisk) + 1;
}

DiskPart diskPart(qint64 size, int disk) {
    const int disks = diskCount(size);
    if (disks == 1)
        return disk == 1 ? DiskPart{0, size} : DiskPart{size, 0};
    const qint64 perDisk = BlockSize * BlocksPerDisk;
    // For 3 000 000 bytes disk 3 starts at 2 * 1 392 640 = 2 785 280 and takes the remaining 214
    // 720 bytes.
    const qint64 offset = qint64(disk - 1) * perDisk;
    if (disk < disks)
        return DiskPart{offset, perDisk};
    // The last disk: the whole blocks left over and the bytes after the last whole block.
    return DiskPart{offset, size - offset};
}

bool DiskDat::follows(const DiskDat& previous) const {
    if (disks != previous.disks || major != previous.major || minor != previous.minor ||
        revision != previous.revision)
        return false;
    if (date == previous.date)
        return time >= previous.time; // both six digits: text order is time order
    // After midnight the time starts again, so it is not compared: 20231231 is followed by
    // 20240101 at whatever time. A date that cannot be parsed has no next day and is refused.
    const QDate day = QDate::fromString(previous.date, QStringLiteral("yyyyMMdd"));
    return day.isValid() && date == day.addDays(1).toString(QStringLiteral("yyyyMMdd"));
}

QByteArray formatDiskDat(const DiskDat& dat) {
    QByteArray out;
    // The order of these lines is the one readDiskDat picks by index; the two must change
    // together.
    for (int n : {dat.disk, dat.disks, dat.major, dat.minor, dat.revision})
        out += QByteArray::number(n) + '\n';
    out += dat.date.toLatin1() + '\n' + dat.time.toLatin1() + '\n';
    return out;
}

std::optional<DiskDat> readDiskDat(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    QList<QByteArray> lines = f.read(4096).split('\n');
    // Padding makes the indexes 0 to 6 valid for a short file. Missing version lines then read as
    // 0 and a missing date or time as empty text.
    while (lines.size() < 7)
        lines << QByteArray();
    const std::optional<int> disk = number(lines[0]);
    const std::optional<int> disks = number(lines[1]);
    if (!disk || !disks)
        return std::nullopt;
    DiskDat dat;
    dat.disk = *disk;
    dat.disks = *disks;
    dat.major = number(lines[2]).value_or(0);
    dat.minor = number(lines[3]).value_or(0);
    dat.revision = number(lines[4]).value_or(0);
    dat.date = QString::fromLatin1(lines[5].trimmed());
    // Older disks may carry the time without its leading zeros.
    const QString time = QString::fromLatin1(lines[6].trimmed());
    // "93005" becomes "093005", since follows compares times as text. An empty time stays empty
    // and sorts before every other.
    dat.time = time.isEmpty() ? time : time.rightJustified(6, QLatin1Char('0'));
    return dat;
}

void writeDisks(const QString& source, const QString& drive, DiskDat stamp, DiskPrompt& prompt) {
    ReadFile in(source);
    const qint64 size = in.size();
    const int disks = diskCount(size);
    const QString target = QDir(drive).filePath(DatabaseName);
    for (int k = 1; k <= disks; ++k) {
        if (!askForDisk(drive, k, disks, prompt))
            throw DisksCancelled{};
        // Runs only after askForDisk has found a disk, because it deletes the files of whatever
        // lies in the drive folder.
        prepareDisk(drive);
        // Until its part is complete the disk says 0, so a pulled disk is never taken for a part.
        writeDat(drive, stamp, 0, disks);
        copyPart(in, target, diskPart(size, k));
        writeDat(drive, stamp, k, disks);
    }
}

void joinDisks(const QString& drive, const QString& target, DiskPrompt& prompt) {
    const QString part = QDir(drive).filePath(DatabaseName);
    const DiskDat first = askFor(drive, 1, std::nullopt, prompt);
    DiskDat previous = first;
    // Created only once disk 1 has been accepted, so giving up at the first question starts no
    // target file.
    DurableWriter out(target);
    if (first.disks == 1) {
        ReadFile in(part);
        out.appendFrom(in, 0, in.size());
        out.finish();
        return;
    }
    for (int i = 1; i <= MaxDisks; ++i) {
        // Disk 1 was accepted above and is still in the drive. Each further disk is compared with
        // the one just before it, not with disk 1, so the times may creep forward and pass
        // midnight between two disks.
        if (i > 1)
            previous = askFor(drive, i, previous, prompt);
        ReadFile in(part);
        // Rounds down to whole blocks: 214 720 bytes give 212 992, with 1 728 left over. Those
        // leftover bytes are appended from the last disk only; on an earlier disk they would shift
        // all blocks that follow.
        const qint64 whole = in.size() / BlockSize * BlockSize;
        out.appendFrom(in, 0, whole);
        if (i == first.disks || i == MaxDisks) {
            out.appendFrom(in, whole, in.size() - whole);
            break;
        }
    }
    out.finish();
}

} // namespace kvt::backup
