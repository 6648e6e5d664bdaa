/*
 * Fetches a backup into the program folder under a temporary name, checks it and renames it over
 * the database. rueckholen must succeed before kopieren is called: the two share no variables,
 * only the file restoredName() and the staged side files. Both turn the errors they catch into a
 * Notice for the window to show. The small functions before them translate between the source text
 * in the window and the real path.
 */
#include "backup/Restore.h"

#include "backup/SideFiles.h"

#include "backup/Backup.h"
#include "core/ProgramFolder.h"
#include "database/Database.h"
#include "database/DurableFile.h"
#include "database/ShippedFiles.h"
#include "forwarding/Outbox.h"
#include "texts/Catalogue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

namespace kvt::backup {

namespace {

QString text(const char* control, const char* property) {
    return catalogueText(QStringLiteral("rsichern"), QString::fromUtf8(control), QString::fromUtf8(property));
}

// A failed copy or join: a full disk, or the error number, what was being done and the description.
Notice failure(const FileError& e, const char* doing) {
    // `doing` is the key of the text that names the failed step, "5" from rueckholen and "3" from
    // kopieren. A full disk has its own message and does not use it.
    if (e.diskFull())
        return Notice{MessageIcon::Error, Title::Bedienungsfehler,
                      text("fehler", "1") + QStringLiteral("\n\n") + e.file};
    return Notice{MessageIcon::Error, Title::Information,
                  text("fehler", "2") + QLatin1Char(' ') + QString::number(e.number) + text("fehler", doing) +
                      QLatin1Char('\n') + e.text()};
}

std::optional<QString> whyUnusable(const QString& path) {
    // A Jet file is accepted on this test alone, because the SQLite checks below cannot read one.
    if (isJetFile(path))
        return std::nullopt;
    try {
        Database db = Database::open(path, Database::Mode::ReadOnly);
        // SQLite answers with the single row "ok" for a sound file, otherwise with rows of
        // problems, of which the first becomes the reason. No row at all gives an empty text and
        // is refused too.
        Statement check = db.prepare(QStringLiteral("PRAGMA quick_check"));
        const QString result = check.step() ? check.text(0) : QString();
        if (result != QLatin1String("ok"))
            return result;
        // A sound SQLite file can still belong to another program; the missing table gives it
        // away.
        if (!db.tableExists(QStringLiteral("Einstellungen")))
            return QStringLiteral("no such table: Einstellungen");
    } catch (const DbError& e) {
        return e.message();
    }
    return std::nullopt;
}

} // namespace

QString quelleladen(const QString& rememberedFolder) {
    QString t = rememberedFolder;
    if (!t.isEmpty() && !t.endsWith(QLatin1Char('/')) && !t.endsWith(QLatin1Char('\\')))
        t += QLatin1Char('/');
    return QDir::toNativeSeparators(t + sourceFileName());
}

QString rememberedFolder(const QString& source) {
    // Cuts off as many characters as the file name has and keeps the separator: "A:/KVT420.MDB"
    // becomes "A:/", to which quelleladen adds no second one. qMin covers a text shorter than the
    // name.
    return source.trimmed().chopped(qMin(qsizetype(sourceFileName().size()), source.trimmed().size()));
}

bool validSourceName(const QString& source) {
    const QString t = source.trimmed();
    return t.size() >= 5 && t.endsWith(sourceFileName(), Qt::CaseInsensitive);
}

bool sourceOnDisks(const QString& source, const QString& drive) {
    // Without a configured drive, "A:" has no special meaning and the source counts as a folder.
    return !drive.isEmpty() && source.trimmed().startsWith(driveName(), Qt::CaseInsensitive);
}

QString sourcePath(const QString& source, const QString& drive) {
    // The window shows KVT420.MDB; a backup of this program lies there as kvt420.mdb.
    const QFileInfo file(resolveTarget(source, drive).folder);
    return stationFile(file.path(), file.fileName());
}

QString shownSource(const QString& path, const QString& drive) {
    const QFileInfo file(path);
    const QString folder = shownTarget(file.absolutePath(), drive);
    // Puts the file name back behind the "A:" form, so that sourceOnDisks recognises the shown
    // text later.
    if (!drive.isEmpty() && folder.startsWith(driveName()))
        return folder + QLatin1Char('/') + file.fileName();
    return QDir::toNativeSeparators(path);
}

std::optional<Notice> checkRestorable(const QString& path) {
    const std::optional<QString> why = whyUnusable(path);
    if (!why)
        return std::nullopt;
    return Notice{MessageIcon::Error, Title::Bedienungsfehler,
                  text("fehler", "6") + QLatin1Char('\n') + QDir::toNativeSeparators(path) +
                      QStringLiteral(" (") + *why + QStringLiteral(")\n\n") + text("fehler", "7")};
}

std::optional<Notice> rueckholen(const QString& programFolder, const QString& source, const QString& drive,
                                 DiskPrompt& prompt) {
    const QString target = QDir(programFolder).filePath(restoredName());
    // A copy left by an interrupted restore must not be taken for the new one.
    QFile::remove(target);
    try {
        if (sourceOnDisks(source, drive))
            joinDisks(drive, target, prompt);
        else
            writeDurableCopy(sourcePath(source, drive), target);
    } catch (const FileError& e) {
        QFile::remove(target);
        return failure(e, "5");
    } catch (const DisksCancelled&) {
        QFile::remove(target);
        // Giving up is reported like a failed copy, with the system's number and text for a
        // cancelled operation.
        return failure(FileError{QDir::toNativeSeparators(drive), ECANCELED,
                                 QString::fromLocal8Bit(strerror(ECANCELED))},
                       "5");
    }
    // Joined disks can be checked only now that they form one file; a copy from a folder is
    // checked again as it arrived.
    if (std::optional<Notice> unusable = checkRestorable(target)) {
        QFile::remove(target);
        return unusable;
    }
    try {
        // Disks carry only the database and DISK.DAT, so no source path is given for them. The
        // side files are only staged here; kopieren places them.
        stageSideFiles(sourceOnDisks(source, drive) ? QString() : sourcePath(source, drive), programFolder);
    } catch (const FileError& e) {
        QFile::remove(target);
        return failure(e, "5");
    }
    return std::nullopt;
}

std::optional<Notice> kopieren(const QString& programFolder) {
    const QDir dir(programFolder);
    // Needs the restored copy and the old database side by side, so it must come before the
    // rename, which replaces the old one.
    try {
        // New deliveries of the restored copy count their numbers up again: under a new identity.
        forwarding::renewForRestore(dir.filePath(restoredName()), dir.filePath(databaseName()));
    } catch (const DbError& e) {
        // Wrapped as a FileError so that failure can word it: the number shown is that of EIO, the
        // description the database's own.
        return failure(FileError{QDir::toNativeSeparators(dir.filePath(restoredName())), EIO, e.message()},
                       "3");
    }
    try {
        // If the rename throws, placeSideFiles is skipped, so the staged files are not placed
        // beside the old database.
        renameInto(dir.filePath(restoredName()), dir.filePath(databaseName()));
        placeSideFiles(programFolder);
    } catch (const FileError& e) {
        return failure(e, "3");
    }
    return std::nullopt;
}

} // namespace kvt::backup
