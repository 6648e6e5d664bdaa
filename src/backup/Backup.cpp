/*
 * Provides the steps of a backup: finding and testing the target, compacting the database, and
 * copying it to a folder or to disks. A target exists in two forms, the text shown to the operator
 * and the real folder; resolveTarget() and shownTarget() convert between them, using the drive
 * that removableDrive() reads from the ini file. An empty drive means none is set up, and paths
 * are then used as they are. Steps that can fail return an optional Notice, empty on success,
 * worded from the "sichern" texts.
 */
#include "backup/Backup.h"

#include "backup/SideFiles.h"

#include "database/Compaction.h"
#include "database/DurableFile.h"
#include "texts/Catalogue.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace kvt::backup {

namespace {

const QString DatabaseName = QStringLiteral("kvt420.mdb");

QString text(const char* control, const char* property) {
    return catalogueText(QStringLiteral("sichern"), QString::fromUtf8(control), QString::fromUtf8(property));
}

// canonicalFilePath() resolves links but is empty for a path that does not exist; the cleaned
// absolute path then stands in, so comparisons still work.
QString canonical(const QString& path) {
    const QString c = QFileInfo(path).canonicalFilePath();
    return c.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : c;
}

bool startsWithDrive(const QString& shown) {
    return shown.startsWith(driveName(), Qt::CaseInsensitive);
}

// Step k of the target test failed: the two texts around the folder and the platform's description.
Notice targetFailure(const char* before, const char* after, const QString& shown, const QString& why) {
    return Notice{MessageIcon::Error, Title::Bedienungsfehler,
                  text("pfad", before) + shown + text("pfad", after) + QStringLiteral("\n\n") + why};
}

// The target test copies this file and expects a non-blank first line, hence the "0". An existing
// file is left alone, and a failed creation surfaces when the copy is attempted.
void ensureStatusFile(const QString& programFolder) {
    const QString path = QDir(programFolder).filePath(QStringLiteral("Status.dat"));
    if (QFile::exists(path))
        return;
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write("0\n");
}

} // namespace

QString removableDrive(const QString& programFolder) {
    const QString ini = QDir(programFolder).filePath(QStringLiteral("kvt420.ini"));
    if (!QFile::exists(ini))
        return QString();
    QSettings s(ini, QSettings::IniFormat);
    return s.value(QStringLiteral("Backup/RemovableDrive")).toString().trimmed();
}

bool onDrive(const QString& shown, const QString& drive) {
    return !drive.isEmpty() && startsWithDrive(shown.trimmed());
}

// Turns the shown text into a real folder; the first field is true only when the text is the drive
// name alone.
Target resolveTarget(const QString& shown, const QString& drive) {
    const QString t = shown.trimmed();
    if (!drive.isEmpty() && startsWithDrive(t)) {
        if (t.size() == driveName().size())
            return Target{true, drive};
        // The extra 1 skips the separator after the drive name: with a name of two characters,
        // mid(3) turns "A:/x/y" into "x/y" below the drive's folder.
        return Target{false, QDir(drive).filePath(t.mid(driveName().size() + 1))};
    }
    if (t.isEmpty())
        return Target{false, QDir::rootPath()};
    return Target{false, QDir::fromNativeSeparators(t)};
}

QString shownTarget(const QString& folder, const QString& drive) {
    if (drive.isEmpty())
        return folder;
    const QString root = canonical(drive);
    const QString chosen = canonical(folder);
    if (chosen == root)
        return driveName();
    // The added slash keeps a sibling such as /media/stick2 from matching the root /media/stick,
    // while /media/stick/a becomes the drive name followed by "/a".
    if (chosen.startsWith(root + QLatin1Char('/')))
        return driveName() + chosen.mid(root.size());
    return folder;
}

// Tests the target by really writing, reading back and deleting a small file, so that missing
// rights or a bad medium show up before the backup itself.
std::optional<Notice> pfadkontrolle(const QString& programFolder, const QString& shown,
                                    const QString& folder) {
    // In the program folder, the backup would have the same path as the working database it
    // copies.
    if (canonical(folder) == canonical(programFolder))
        return Notice{MessageIcon::Error, Title::Eingabefehler, text("pfad", "9")};
    ensureStatusFile(programFolder);
    const QString temp = QDir(folder).filePath(QStringLiteral("TEMP.DAT"));
    try {
        writeDurableCopy(QDir(programFolder).filePath(QStringLiteral("Status.dat")), temp);
    } catch (const FileError& e) {
        return targetFailure("2", "3", shown, e.text());
    }
    QFile check(temp);
    if (!check.open(QIODevice::ReadOnly) || check.readLine().trimmed().isEmpty())
        return targetFailure("4", "5", shown,
                             QDir::toNativeSeparators(temp) + QStringLiteral(": ") + check.errorString());
    check.close();
    // Called directly so that errno still holds the reason for the message.
    if (::unlink(QFile::encodeName(temp).constData()) != 0)
        return targetFailure("6", "7", shown, FileError::fromErrno(errno, temp).text());
    return std::nullopt;
}

// A full disk has its own text; other failures append the description from the compaction.
std::optional<Notice> reorganisieren(const QString& programFolder) {
    const std::optional<CompactionFailure> f =
        compactWorkingDatabase(programFolder, QStringLiteral("DATEN.SIC"));
    if (!f)
        return std::nullopt;
    if (f->diskFull)
        return Notice{MessageIcon::Error, Title::Bedienungsfehler, text("reorganisieren", "1")};
    return Notice{MessageIcon::Error, Title::Information,
                  text("reorganisieren", "2") + QStringLiteral("\n\n") + f->description};
}

std::optional<Notice> sicherungOrdner(const QString& programFolder, const QString& folder) {
    const QString target = QDir(folder).filePath(DatabaseName);
    // The copy grows under a temporary name and is renamed only when complete, so an earlier
    // backup survives a failed copy.
    const QString temp = target + QStringLiteral(".part");
    try {
        writeDurableCopy(QDir(programFolder).filePath(DatabaseName), temp);
        renameInto(temp, target);
    } catch (const FileError& e) {
        QFile::remove(temp);
        return copyFailure(e);
    }
    // Reached only once the database copy is in place.
    return sideFilesInto(programFolder, folder);
}

std::optional<Notice> sicherungDisketten(const QString& programFolder, const QString& drive,
                                         const DiskDat& stamp, DiskPrompt& prompt) {
    try {
        writeDisks(QDir(programFolder).filePath(DatabaseName), drive, stamp, prompt);
    } catch (const FileError& e) {
        return copyFailure(e);
    } catch (const DisksCancelled&) {
        // Cancelling is dressed as a file error with ECANCELED, so it is reported like a failed
        // copy.
        return copyFailure(FileError{QDir::toNativeSeparators(drive), ECANCELED,
                                     QString::fromLocal8Bit(strerror(ECANCELED))});
    }
    return std::nullopt;
}

QString rememberedPath() {
    return QSettings(QStringLiteral("KVT420"), QStringLiteral("KVT420"))
        .value(QStringLiteral("LL_Auswertung/Pfad"))
        .toString();
}

// Writes the same key that rememberedPath() reads; sync() stores it at once instead of at some
// later point.
void rememberPath(const QString& path) {
    QSettings s(QStringLiteral("KVT420"), QStringLiteral("KVT420"));
    s.setValue(QStringLiteral("LL_Auswertung/Pfad"), path);
    s.sync();
}

// Date and time become fixed-width digits, for example 09:05:07 as "090507".
DiskDat backupStamp(const QDateTime& now) {
    DiskDat d;
    d.major = KVT_VERSION_MAJOR;
    d.minor = KVT_VERSION_MINOR;
    d.revision = KVT_VERSION_PATCH;
    d.date = now.toString(QStringLiteral("yyyyMMdd"));
    d.time = now.toString(QStringLiteral("HHmmss"));
    return d;
}

// A full disk names just the file; for other errors the number stands between two catalogue texts,
// followed by the platform's description.
Notice copyFailure(const FileError& e) {
    if (e.diskFull())
        return Notice{MessageIcon::Error, Title::Bedienungsfehler,
                      text("sicherung", "7") + QStringLiteral("\n\n") + e.file};
    return Notice{MessageIcon::Error, Title::Information,
                  text("sicherung", "8") + QString::number(e.number) + text("sicherung", "9") +
                      QLatin1Char('\n') + e.text()};
}

} // namespace kvt::backup
