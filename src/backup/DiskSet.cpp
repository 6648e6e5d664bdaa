#include "backup/DiskSet.h"

#include "database/DurableFile.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <unistd.h>

namespace kvt::backup {

namespace {

const QString DatabaseName = QStringLiteral("kvt420.mdb");
const QString DiskDatName = QStringLiteral("DISK.DAT");

void writeSmallFile(const QString& path, const QByteArray& contents) {
    DurableWriter out(path);
    out.append(contents.constData(), contents.size());
    out.finish();
}

// Writes a first DISK.DAT as a write test, then removes every file on the disk (that one too).
void prepareDisk(const QString& drive) {
    const QDir dir(drive);
    writeSmallFile(dir.filePath(DiskDatName), QByteArrayLiteral("0\n"));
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

std::optional<int> number(const QByteArray& line) {
    bool ok = false;
    const int n = line.trimmed().toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

// Asks until the disk in the drive is disk `wanted` of the backup that `first` began.
DiskDat askFor(const QString& drive, int wanted, const std::optional<DiskDat>& first, DiskPrompt& prompt) {
    for (;;) {
        if (!prompt.insertDisk(wanted, first ? first->disks : 0))
            throw DisksCancelled{};
        const std::optional<DiskDat> dat = readDiskDat(QDir(drive).filePath(DiskDatName));
        if (dat && dat->disk == wanted && dat->disks >= 1 && (!first || dat->sameBackup(*first)))
            return *dat;
        if (!prompt.wrongDisk(wanted, dat))
            throw DisksCancelled{};
    }
}

} // namespace

int diskCount(qint64 size) {
    if (size <= WholeFileLimit)
        return 1;
    return int(size / BlockSize / BlocksPerDisk) + 1;
}

DiskPart diskPart(qint64 size, int disk) {
    const int disks = diskCount(size);
    if (disks == 1)
        return disk == 1 ? DiskPart{0, size} : DiskPart{size, 0};
    const qint64 perDisk = BlockSize * BlocksPerDisk;
    const qint64 offset = qint64(disk - 1) * perDisk;
    if (disk < disks)
        return DiskPart{offset, perDisk};
    // The last disk: the whole blocks left over and the bytes after the last whole block.
    return DiskPart{offset, size - offset};
}

bool DiskDat::sameBackup(const DiskDat& other) const {
    return disks == other.disks && date == other.date && time == other.time && major == other.major &&
           minor == other.minor && revision == other.revision;
}

QByteArray formatDiskDat(const DiskDat& dat) {
    QByteArray out;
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
    dat.time = time.isEmpty() ? time : time.rightJustified(6, QLatin1Char('0'));
    return dat;
}

void writeDisks(const QString& source, const QString& drive, DiskDat stamp, DiskPrompt& prompt) {
    ReadFile in(source);
    const qint64 size = in.size();
    const int disks = diskCount(size);
    const QString target = QDir(drive).filePath(DatabaseName);
    for (int k = 1; k <= disks; ++k) {
        if (!prompt.insertDisk(k, disks))
            throw DisksCancelled{};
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
    DurableWriter out(target);
    if (first.disks == 1) {
        ReadFile in(part);
        out.appendFrom(in, 0, in.size());
        out.finish();
        return;
    }
    for (int i = 1; i <= MaxDisks; ++i) {
        if (i > 1)
            askFor(drive, i, first, prompt);
        ReadFile in(part);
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
