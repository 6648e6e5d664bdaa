#include "database/Compaction.h"

#include "core/ProgramFolder.h"
#include "database/Database.h"
#include "texts/Catalogue.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sqlcipher/sqlite3.h>
#include <unistd.h>

namespace kvt {

namespace compaction {
namespace {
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
    if (compaction::g_failAt == stage)
        throw Failure{QStringLiteral("Abbruch an Stelle %1").arg(int(stage))};
}

// sqlcipher_export reports a full disk of the attached file as a plain error with SQLite's text.
Failure fromDb(const DbError& e) {
    return Failure{e.message(), e.primaryCode() == SQLITE_FULL ||
                                    e.message().contains(QLatin1String("disk is full"), Qt::CaseInsensitive)};
}

Failure fromErrno(int err, const QString& what) {
    return Failure{what + QStringLiteral(": ") + QString::fromLocal8Bit(strerror(err)),
                   err == ENOSPC || err == EDQUOT};
}

// Copies the tables, rows, keys' counters and generation stamp into a new file without free pages.
void compactInto(const QString& source, const QString& target) {
    // The working connection may not create files; the new file is made first and then attached.
    Database::open(target, Database::Mode::Create).close();
    Database db = Database::open(source, Database::Mode::ReadWrite);
    qint64 userVersion = 0;
    {
        Statement stamp = db.prepare(QStringLiteral("PRAGMA user_version"));
        userVersion = stamp.step() ? stamp.int64(0) : 0;
    }
    Statement attach = db.prepare(QStringLiteral("ATTACH DATABASE ? AS \"sic\" KEY ''"));
    attach.bind(1, target);
    attach.exec();
    try {
        db.prepare(QStringLiteral("SELECT sqlcipher_export('sic')")).exec();
        db.exec(QStringLiteral("PRAGMA \"sic\".user_version = %1").arg(userVersion));
    } catch (const DbError&) {
        db.exec(QStringLiteral("DETACH DATABASE \"sic\""));
        throw;
    }
    db.exec(QStringLiteral("DETACH DATABASE \"sic\""));
}

bool syncFolder(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// Writes `source` into `temp` and makes it durable before anything renames it.
void writeDurableCopy(const QString& source, const QString& temp) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw Failure{in.errorString()};
    const int fd = ::open(QFile::encodeName(temp).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        throw fromErrno(errno, QDir::toNativeSeparators(temp));
    try {
        while (!in.atEnd()) {
            const QByteArray chunk = in.read(1 << 20);
            if (chunk.isEmpty())
                throw Failure{in.errorString()};
            qint64 done = 0;
            while (done < chunk.size()) {
                const ssize_t n = ::write(fd, chunk.constData() + done, size_t(chunk.size() - done));
                if (n < 0) {
                    if (errno == EINTR)
                        continue;
                    throw fromErrno(errno, QDir::toNativeSeparators(temp));
                }
                done += n;
            }
        }
        if (::fsync(fd) != 0)
            throw fromErrno(errno, QDir::toNativeSeparators(temp));
    } catch (...) {
        ::close(fd);
        throw;
    }
    if (::close(fd) != 0)
        throw fromErrno(errno, QDir::toNativeSeparators(temp));
}

QList<Notice> failureNotices(const Failure& f, const QString& folder) {
    const Notice cancelled{MessageIcon::Warning, Title::Information,
                           QStringLiteral("ACHTUNG: Die Reorganisation wurde abgebrochen.")};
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

} // namespace

CompactionResult reorg(const QString& programFolder) {
    CompactionResult r;
    const QDir dir(programFolder);
    const QString main = stationFile(dir.path(), QStringLiteral("kvt420.mdb"));
    const QString sic = dir.filePath(QStringLiteral("KVT420.SIC"));
    const QString temp = dir.filePath(QStringLiteral("kvt420.mdb.reorg"));
    try {
        if (QFile::exists(sic) && !QFile::remove(sic))
            throw Failure{QStringLiteral("%1 kann nicht gelöscht werden").arg(QDir::toNativeSeparators(sic))};
        try {
            compactInto(main, sic);
        } catch (const DbError& e) {
            // A half-written copy must not pass for compacted data.
            QFile::remove(sic);
            throw fromDb(e);
        }
        failAt(Stage::AfterCompactCopy);
        QFile::remove(temp);
        try {
            writeDurableCopy(sic, temp);
            failAt(Stage::BeforeRename);
        } catch (const Failure&) {
            QFile::remove(temp);
            throw;
        }
        if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(main).constData()) != 0) {
            const int err = errno;
            QFile::remove(temp);
            throw fromErrno(err, QDir::toNativeSeparators(main));
        }
        syncFolder(programFolder);
    } catch (const Failure& f) {
        r.notices = failureNotices(f, programFolder);
        return r;
    } catch (const DbError& e) {
        r.notices = failureNotices(fromDb(e), programFolder);
        return r;
    }
    QString done;
    try {
        done = textlesen(QStringLiteral("frmeinst"), QStringLiteral("allgemein"), QStringLiteral("reorg"));
    } catch (const DbError&) {
    }
    if (done.isEmpty())
        done = QStringLiteral("Die Datenbank wurde reorganisiert. Das Programm wird jetzt beendet.");
    r.notices << Notice{MessageIcon::Information, Title::Information,
                        QDir::toNativeSeparators(main) + QStringLiteral("\n\n") + done};
    r.ok = true;
    return r;
}

} // namespace kvt
