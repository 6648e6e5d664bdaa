/*
 * Carries the files beside kvt420.mdb along with the database. A manual backup copies them at
 * once, a scheduled one only gets a list of source and copy names, and a restore takes two steps:
 * stageSideFiles() writes them under names ending in "r", and placeSideFiles() renames those into
 * place. Each path takes its names from sidestorage::filesBeside().
 */
#include "backup/SideFiles.h"

#include "backup/Backup.h"
#include "core/ProgramFolder.h"
#include "database/DurableFile.h"
#include "database/SideStorage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kvt::backup {

namespace {

QString databasePath(const QString& programFolder) {
    return QDir(programFolder).filePath(QStringLiteral("kvt420.mdb"));
}

QString staged(const QString& path) {
    return path + QLatin1Char('r');
}

} // namespace

// Stops at the first failure. Files already renamed stay in `folder`, and only the unfinished
// .part file is removed.
std::optional<Notice> sideFilesInto(const QString& programFolder, const QString& folder) {
    for (const QString& side : sidestorage::filesBeside(databasePath(programFolder))) {
        if (!QFileInfo::exists(side))
            continue;
        const QString target = QDir(folder).filePath(QFileInfo(side).fileName());
        const QString temp = target + QStringLiteral(".part");
        try {
            writeDurableCopy(side, temp);
            renameInto(temp, target);
        } catch (const FileError& e) {
            QFile::remove(temp);
            return copyFailure(e);
        }
    }
    return std::nullopt;
}

QList<std::pair<QString, QString>> scheduledSideCopies(const QString& programFolder, const QString& folder,
                                                       const QString& suffix) {
    QList<std::pair<QString, QString>> copies;
    // Only files that exist at this moment are listed; one created before the copy runs is left
    // out.
    for (const QString& side : sidestorage::filesBeside(databasePath(programFolder)))
        if (QFileInfo::exists(side))
            copies.append({side, folder + QLatin1Char('/') + QFileInfo(side).fileName() + suffix});
    return copies;
}

void stageSideFiles(const QString& sourceDatabase, const QString& programFolder) {
    const QString sourceFolder =
        sourceDatabase.isEmpty() ? QString() : QFileInfo(sourceDatabase).absolutePath();
    QStringList written;
    try {
        for (const QString& side : sidestorage::filesBeside(databasePath(programFolder))) {
            // What an earlier, failed restore left staged never follows this one.
            QFile::remove(staged(side));
            if (sourceFolder.isEmpty())
                continue;
            const QString source = stationFile(sourceFolder, QFileInfo(side).fileName());
            if (!QFileInfo::exists(source))
                continue;
            // Noted before the copy starts, so that a half-written file is removed too when
            // writeDurableCopy() throws.
            written << staged(side);
            writeDurableCopy(source, staged(side));
        }
    } catch (const FileError&) {
        for (const QString& s : std::as_const(written))
            QFile::remove(s);
        throw;
    }
}

// Call this once per restore: a second run would find no staged file and set the one just placed
// aside as .alt.
void placeSideFiles(const QString& programFolder) {
    for (const QString& side : sidestorage::filesBeside(databasePath(programFolder))) {
        if (QFileInfo::exists(staged(side)))
            renameInto(staged(side), side);
        else if (QFileInfo::exists(side))
            renameInto(side, side + QStringLiteral(".alt"));
    }
}

} // namespace kvt::backup
