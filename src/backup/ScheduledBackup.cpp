#include "backup/ScheduledBackup.h"

#include "database/Configuration.h"
#include "database/Database.h"
#include "database/DurableFile.h"
#include "log/EventLog.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <chrono>
#include <sqlcipher/sqlite3.h>
#include <thread>

namespace kvt::backup {

namespace {

// Beyond this the clock was set or the program stood still: no copy is caught up.
constexpr qint64 CatchUpSeconds = 60;

QString errorLine(const QString& description) {
    return QStringLiteral("Fehler bei der automatischen Datensicherung ") + description;
}

QDateTime wholeSecond(const QDateTime& t) {
    return QDateTime(t.date(), QTime(t.time().hour(), t.time().minute(), t.time().second()));
}

// Pages copied under one read lock: about 1 MB, a few milliseconds that a delivery write may wait.
constexpr int PagesPerStep = 256;

// Copies the database page batch by page batch. The read lock is held for one batch only; a write
// of the station in between makes SQLite start the copy over, so the result is always one state.
// Returns the longest batch in milliseconds.
double copyPages(sqlite3* from, sqlite3* to) {
    sqlite3_backup* b = sqlite3_backup_init(to, "main", from, "main");
    if (!b)
        throw DbError(sqlite3_extended_errcode(to), QString::fromUtf8(sqlite3_errmsg(to)));
    double longest = 0;
    int rc = SQLITE_OK;
    do {
        QElapsedTimer step;
        step.start();
        rc = sqlite3_backup_step(b, PagesPerStep);
        longest = qMax(longest, double(step.nsecsElapsed()) / 1e6);
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
    sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE)
        throw DbError(rc, QString::fromUtf8(sqlite3_errstr(rc)));
    return longest;
}

// The worker may wait: a station storing deliveries one after the other can keep the file busy for
// longer than the program's usual two seconds.
Database openPatiently(const QString& path, Database::Mode mode) {
    for (int attempt = 1;; ++attempt) {
        try {
            return Database::open(path, mode);
        } catch (const DbError& e) {
            if (e.primaryCode() != SQLITE_BUSY || attempt >= 30)
                throw;
        }
    }
}

// Copies kvt420.mdb beside the copy's name and renames it into place (worker thread).
CopyResult writeCopy(const QString& mainPath, const QString& copyPath) {
    const QString folder = QFileInfo(copyPath).absolutePath();
    if (!QFileInfo(folder).isDir())
        return {FileError::fromErrno(ENOENT, folder).text(), 0};
    const QString temp = copyPath + QStringLiteral(".part");
    double held = 0;
    try {
        QFile::remove(temp);
        {
            Database source = openPatiently(mainPath, Database::Mode::ReadOnly);
            Database out = Database::open(temp, Database::Mode::Create);
            // Synced once below, after the station's file is let go, not inside the last batch.
            out.exec(QStringLiteral("PRAGMA synchronous=OFF"));
            held = copyPages(source.handle(), out.handle());
        }
        syncFile(temp);
        renameInto(temp, copyPath);
    } catch (const DbError& e) {
        QFile::remove(temp);
        return {QDir::toNativeSeparators(copyPath) + QStringLiteral(": ") + e.message(), held};
    } catch (const FileError& e) {
        QFile::remove(temp);
        return {e.text(), held};
    }
    return {std::nullopt, held};
}

} // namespace

bool statusAllowsCopy(int status) {
    return status == 0 || status > 41;
}

ScheduledBackups::ScheduledBackups(const QString& programFolder) : m_programFolder(programFolder) {}

ScheduledBackups::~ScheduledBackups() {
    waitForCopies();
}

QList<int> ScheduledBackups::dueSlots(const QDateTime& previous, const QDateTime& now,
                                      const Konfiguration& config) {
    const QDateTime to = wholeSecond(now);
    QDateTime after = previous.isValid() ? wholeSecond(previous) : QDateTime();
    if (!after.isValid() || after.date() != to.date() || after > to || after.secsTo(to) > CatchUpSeconds)
        after = to.addSecs(-1);
    QList<int> due;
    for (int k = 0; k < 5; ++k) {
        if (config.AS[size_t(k)] != 1)
            continue;
        const QTime at = QTime::fromString(config.ASZeit[size_t(k)].left(6), QStringLiteral("HHmmss"));
        if (!at.isValid())
            continue;
        const QDateTime slot(to.date(), at);
        if (slot > after && slot <= to)
            due << k + 1;
    }
    return due;
}

void ScheduledBackups::tick(const QDateTime& now, bool automatic, int status, const Konfiguration& config) {
    collect(false);
    if (!automatic) {
        m_previous = QDateTime();
        return;
    }
    const QDateTime t = wholeSecond(now);
    const QList<int> due = dueSlots(m_previous, t, config);
    m_previous = t;
    if (!statusAllowsCopy(status))
        return;
    for (int k : due)
        start(k, t, config.ASPfad[size_t(k - 1)].trimmed());
}

void ScheduledBackups::start(int slot, const QDateTime& now, const QString& folder) {
    const QString stamp =
        now.toString(QStringLiteral("yyyyMMdd")) + QLatin1Char(' ') + now.toString(QStringLiteral("HHmmss"));
    const QString copyPath =
        folder + QLatin1Char('/') + QStringLiteral("kvt420.mdb Sicherung %1 vom ").arg(slot) + stamp;
    const QString named = folder + QLatin1Char('/') + QStringLiteral("kvt420.mdb Sicherung vom ") + stamp;
    logLine(QStringLiteral("Beginn automatische Sicherung %1 -> ").arg(slot) + named);
    const QString endLine = QStringLiteral("Ende automatische Sicherung %1 -> ").arg(slot) + named;
    const QString mainPath = QDir(m_programFolder).filePath(QStringLiteral("kvt420.mdb"));
    m_copies.push_back(Copy{endLine, std::async(std::launch::async, [mainPath, copyPath] {
                                return writeCopy(mainPath, copyPath);
                            })});
}

void ScheduledBackups::collect(bool wait) {
    while (!m_copies.empty()) {
        Copy& c = m_copies.front();
        if (!wait && c.result.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            return;
        const CopyResult r = c.result.get();
        m_lastHoldMs = r.longestHoldMs;
        if (r.error)
            logLine(errorLine(*r.error));
        logLine(c.endLine);
        m_copies.pop_front();
    }
}

void ScheduledBackups::waitForCopies() {
    collect(true);
}

} // namespace kvt::backup
