/*
 * Compaction makes two copies: SQLCipher exports the database into a fresh file, then that file is
 * copied to a temporary one, which is renamed over the original. Until the rename the original is
 * not replaced, so a failure before it leaves the old data in use. One internal routine does this
 * work for both public functions and turns exceptions into a returned failure; reorg then words
 * the outcome as notices, while compactWorkingDatabase passes it on plainly.
 */
#include "database/Compaction.h"

#include "core/ProgramFolder.h"
#include "database/Database.h"
#include "database/DurableFile.h"

#include <QDir>
#include <QFile>
#include <sqlcipher/sqlite3.h>

namespace kvt {

namespace compaction {
namespace {
// With None no stage matches, and the checks in the compaction let it run through.
Stage g_failAt = Stage::None;
}
void setFailureForTest(Stage stage) {
    g_failAt = stage;
}
} // namespace compaction

namespace {

using compaction::Stage;

// A failure of the compaction; diskFull selects the three disk messages.
struct Failure {
    QString description;
    bool diskFull = false;
};

void failAt(Stage stage) {
    // Throws the same type as a real failure, so a test passes through the same clean-up and
    // reporting.
    if (compaction::g_failAt == stage)
        throw Failure{QStringLiteral("Abbruch an Stelle %1").arg(int(stage))};
}

// sqlcipher_export reports a full disk of the attached file as a plain error with SQLite's text.
Failure fromDb(const DbError& e) {
    // SQLite's text for a full disk is "database or disk is full", so the search matches even when
    // the code is only the general error.
    return Failure{e.message(), e.primaryCode() == SQLITE_FULL ||
                                    e.message().contains(QLatin1String("disk is full"), Qt::CaseInsensitive)};
}

Failure fromFile(const FileError& e) {
    return Failure{e.text(), e.diskFull()};
}

// Copies the tables, rows, keys' counters and generation stamp into a new file without free pages.
void compactInto(const QString& source, const QString& target) {
    // The working connection may not create files; the new file is made first and then attached.
    Database::open(target, Database::Mode::Create).close();
    Database db = Database::open(source, Database::Mode::ReadWrite);
    // The export does not carry user_version over, so it is read here and written to the new file
    // afterwards.
    qint64 userVersion = 0;
    {
        Statement stamp = db.prepare(QStringLiteral("PRAGMA user_version"));
        userVersion = stamp.step() ? stamp.int64(0) : 0;
    }
    // The path is bound as a parameter, so quotes in a folder name need no escaping.
    Statement attach = db.prepare(QStringLiteral("ATTACH DATABASE ? AS \"sic\" KEY ''"));
    attach.bind(1, target);
    attach.exec();
    try {
        db.prepare(QStringLiteral("SELECT sqlcipher_export('sic')")).exec();
        db.exec(QStringLiteral("PRAGMA \"sic\".user_version = %1").arg(userVersion));
    } catch (const DbError&) {
        // The target is detached on failure too, before the caller removes the half-written file.
        db.exec(QStringLiteral("DETACH DATABASE \"sic\""));
        throw;
    }
    db.exec(QStringLiteral("DETACH DATABASE \"sic\""));
}

QList<Notice> failureNotices(const Failure& f, const QString& folder) {
    const Notice cancelled{MessageIcon::Warning, Title::Information,
                           QStringLiteral("ACHTUNG: Die Reorganisation wurde abgebrochen.")};
    // A full disk gets fixed wording with advice and no technical description; other failures show
    // the folder and the error text.
    if (f.diskFull)
        return {
            Notice{MessageIcon::Error, Title::Bedienungsfehler, QStringLiteral("Ihre Festplatte ist voll.")},
            cancelled,
            Notice{MessageIcon::Information, Title::Information,
                   QStringLiteral("Zum Reorganisieren der Datenbank brauchen Sie mindestens so viel freien "
                                  "Festplattenspeicher wie für die Datenbank selbst.")}};
    const QString shown = QDir::toNativeSeparators(folder);
    return {Notice{MessageIcon::Error, Title::Information,
                   QStringLiteral("Fehler beim Reorganisieren der Datenbank: ") + shown +
                       QStringLiteral("\nim Datenpfad: ") + shown + QLatin1Char('\n') + f.description},
            cancelled};
}

std::optional<Failure> compactAndReplace(const QString& programFolder, const QString& copyName) {
    const QDir dir(programFolder);
    // Finds the database under any letter case. The rename below goes to this same path, so no
    // second file with another spelling appears beside it.
    const QString main = stationFile(dir.path(), QStringLiteral("kvt420.mdb"));
    const QString copy = dir.filePath(copyName);
    // It lies in the same folder as the database, because a rename is atomic only within one file
    // system.
    const QString temp = dir.filePath(QStringLiteral("kvt420.mdb.reorg"));
    try {
        // An older copy has to go first, or the export would run into tables that already exist.
        if (QFile::exists(copy) && !QFile::remove(copy))
            throw Failure{
                QStringLiteral("%1 kann nicht gelöscht werden").arg(QDir::toNativeSeparators(copy))};
        try {
            compactInto(main, copy);
        } catch (const DbError& e) {
            // A half-written copy must not pass for compacted data.
            QFile::remove(copy);
            throw fromDb(e);
        }
        failAt(Stage::AfterCompactCopy);
        // Clears what an interrupted earlier run may have left.
        QFile::remove(temp);
        try {
            // A second copy is needed because the rename uses up its source, while the exported
            // file is to stay in the folder.
            writeDurableCopy(copy, temp);
            failAt(Stage::BeforeRename);
            // The switch to the new data happens here; no step that can fail follows it.
            renameInto(temp, main);
        } catch (const FileError& e) {
            // Only the temporary file is removed. The exported copy is complete by now and stays,
            // even though the database was not replaced.
            QFile::remove(temp);
            throw fromFile(e);
        } catch (const Failure&) {
            QFile::remove(temp);
            throw;
        }
    } catch (const Failure& f) {
        return f;
    } catch (const DbError& e) {
        return fromDb(e);
    }
    return std::nullopt;
}

} // namespace

std::optional<CompactionFailure> compactWorkingDatabase(const QString& programFolder,
                                                        const QString& copyName) {
    if (const std::optional<Failure> f = compactAndReplace(programFolder, copyName))
        return CompactionFailure{f->description, f->diskFull};
    return std::nullopt;
}

CompactionResult reorg(const QString& programFolder) {
    CompactionResult r;
    // Used for the message only; the work itself uses the spelling found on disk.
    const QString main = QDir(programFolder).filePath(QStringLiteral("kvt420.mdb"));
    if (const std::optional<Failure> f = compactAndReplace(programFolder, QStringLiteral("KVT420.SIC"))) {
        r.notices = failureNotices(*f, programFolder);
        // ok is still false here, and the notices already say why.
        return r;
    }
    // Kept apart from the sentence so that a translated text can follow it: for the folder /data
    // the lead is "/data/kvt420.mdb" and a blank line.
    const QString lead = QDir::toNativeSeparators(main) + QStringLiteral("\n\n");
    r.notices << Notice{
        MessageIcon::Information,
        Title::Information,
        lead + QStringLiteral("Die Datenbank wurde reorganisiert. Das Programm wird jetzt beendet."),
        CatalogueKey{QStringLiteral("frmeinst"), QStringLiteral("allgemein"), QStringLiteral("reorg")},
        lead,
        QString()};
    r.ok = true;
    return r;
}

} // namespace kvt
