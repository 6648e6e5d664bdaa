#include "backup/ScheduledBackup.h"

#include "backup/SideFiles.h"
#include "core/Clock.h"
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

std::optional<CopyReport>& lastReport() {
    static std::optional<CopyReport> report;
    return report;
}

QString errorLine(const QString& description) {
    return QStringLiteral("Fehler bei der automatischen Datensicherung ") + description;
}

QDateTime wholeSecond(const QDateTime& t) {
    return QDateTime(t.date(), QTime(t.time().hour(), t.time().minute(), t.time().second()));
}

// Pages copied under one read lock: about 1 MB, a few milliseconds that a delivery write may wait.
constexpr int PagesPerStep = 256;
constexpr auto BusyPause = std::chrono::milliseconds(5);
constexpr auto RestPause = std::chrono::milliseconds(20);

using SteadyClock = std::chrono::steady_clock;

// What the worker knows of the station while it copies.
struct CopyLimits {
    SteadyClock::time_point deadline;
    std::shared_ptr<const std::atomic<int>> status;
};

// The copy could not get the database before its deadline.
struct GaveUp {};

// Copies the database page batch by page batch, holding the read lock for one batch only. A write of
// the station in between makes SQLite start the copy over, so the result is always one state; once
// that has happened, the rest is taken in one read while the station is at rest. Returns the longest
// hold in milliseconds. Throws DbError or GaveUp.
double copyPages(sqlite3* from, sqlite3* to, const CopyLimits& limits, bool& lastPass) {
    sqlite3_backup* b = sqlite3_backup_init(to, "main", from, "main");
    if (!b)
        throw DbError(sqlite3_extended_errcode(to), QString::fromUtf8(sqlite3_errmsg(to)));
    double longest = 0;
    int rc = SQLITE_OK;
    int remainingBefore = -1;
    lastPass = false;
    for (;;) {
        if (SteadyClock::now() > limits.deadline) {
            sqlite3_backup_finish(b);
            throw GaveUp{};
        }
        if (lastPass && limits.status->load() != 0) {
            std::this_thread::sleep_for(RestPause);
            continue;
        }
        QElapsedTimer step;
        step.start();
        rc = sqlite3_backup_step(b, lastPass ? -1 : PagesPerStep);
        longest = qMax(longest, double(step.nsecsElapsed()) / 1e6);
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
            std::this_thread::sleep_for(BusyPause);
            continue;
        }
        if (rc != SQLITE_OK)
            break;
        // No progress: the station wrote meanwhile and the copy started over.
        const int remaining = sqlite3_backup_remaining(b);
        if (remainingBefore >= 0 && remaining >= remainingBefore)
            lastPass = true;
        remainingBefore = remaining;
    }
    sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE)
        throw DbError(rc, QString::fromUtf8(sqlite3_errstr(rc)));
    return longest;
}

// The worker may wait: a station storing deliveries one after the other can keep the file busy for
// longer than the program's usual two seconds.
Database openPatiently(const QString& path, const CopyLimits& limits) {
    for (;;) {
        try {
            return Database::open(path, Database::Mode::ReadOnly);
        } catch (const DbError& e) {
            if (e.primaryCode() != SQLITE_BUSY)
                throw;
            if (SteadyClock::now() > limits.deadline)
                throw GaveUp{};
        }
    }
}

// Copies kvt420.mdb beside the copy's name and renames it into place (worker thread).
CopyResult writeCopy(const QString& mainPath, const QString& copyPath, const CopyLimits& limits,
                     std::chrono::milliseconds patience) {
    const QString folder = QFileInfo(copyPath).absolutePath();
    if (!QFileInfo(folder).isDir())
        return {FileError::fromErrno(ENOENT, folder).text(), 0};
    const QString temp = copyPath + QStringLiteral(".part");
    CopyResult result;
    try {
        QFile::remove(temp);
        {
            Database source = openPatiently(mainPath, limits);
            // A busy station answers at once, so that a batch's time is the time the file is held.
            sqlite3_busy_timeout(source.handle(), 0);
            Database out = Database::open(temp, Database::Mode::Create);
            // Synced once below, after the station's file is let go, not inside the last batch.
            out.exec(QStringLiteral("PRAGMA synchronous=OFF"));
            result.longestHoldMs = copyPages(source.handle(), out.handle(), limits, result.lastPass);
        }
        syncFile(temp);
        renameInto(temp, copyPath);
    } catch (const DbError& e) {
        QFile::remove(temp);
        result.error = QDir::toNativeSeparators(copyPath) + QStringLiteral(": ") + e.message();
    } catch (const FileError& e) {
        QFile::remove(temp);
        result.error = e.text();
    } catch (const GaveUp&) {
        QFile::remove(temp);
        result.error = QDir::toNativeSeparators(mainPath) + QStringLiteral(": ") +
                       QString::fromUtf8(sqlite3_errstr(SQLITE_BUSY)) +
                       QStringLiteral(" (%1 s)").arg(patience.count() / 1000.0);
    }
    return result;
}

} // namespace

bool statusAllowsCopy(int status) {
    return status == 0 || status > 41;
}

ScheduledBackups::ScheduledBackups(const QString& programFolder) : m_programFolder(programFolder) {}

ScheduledBackups::~ScheduledBackups() {
    m_status->store(0);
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
    m_status->store(status);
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
        enqueue(k, t, config.ASPfad[size_t(k - 1)].trimmed());
    collect(false);
}

void ScheduledBackups::enqueue(int slot, const QDateTime& now, const QString& folder) {
    const QString stamp =
        now.toString(QStringLiteral("yyyyMMdd")) + QLatin1Char(' ') + now.toString(QStringLiteral("HHmmss"));
    const QString named = folder + QLatin1Char('/') + QStringLiteral("kvt420.mdb Sicherung vom ") + stamp;
    Copy c;
    c.slot = slot;
    c.copyPath = folder + QLatin1Char('/') + QStringLiteral("kvt420.mdb Sicherung %1 vom ").arg(slot) + stamp;
    c.sideCopies =
        scheduledSideCopies(m_programFolder, folder, QStringLiteral(" Sicherung %1 vom ").arg(slot) + stamp);
    c.startLine = QStringLiteral("Beginn automatische Sicherung %1 -> ").arg(slot) + named;
    c.endLine = QStringLiteral("Ende automatische Sicherung %1 -> ").arg(slot) + named;
    m_copies.push_back(std::move(c));
}

void ScheduledBackups::startNext() {
    Copy& c = m_copies.front();
    logLine(c.startLine);
    const QString mainPath = QDir(m_programFolder).filePath(QStringLiteral("kvt420.mdb"));
    const CopyLimits limits{SteadyClock::now() + m_patience, m_status};
    const std::chrono::milliseconds patience = m_patience;
    QObject* receiver = &m_receiver;
    c.result = std::async(std::launch::async, [this, receiver, mainPath, copyPath = c.copyPath,
                                               sides = c.sideCopies, limits, patience] {
        // The files beside the database first: a trace copied before its record is never in the
        // copy without the record it belongs to being there too.
        CopyResult r;
        for (const auto& [side, sideCopy] : sides)
            if (!r.error)
                r = writeCopy(side, sideCopy, limits, patience);
        if (!r.error)
            r = writeCopy(mainPath, copyPath, limits, patience);
        // The end line is written by the thread that ticks, as soon as it is free. The receiver
        // outlives this call: its owner waits for the copy before it goes.
        QMetaObject::invokeMethod(
            receiver, [this] { collect(false); }, Qt::QueuedConnection);
        return r;
    });
}

void ScheduledBackups::collect(bool wait) {
    while (!m_copies.empty()) {
        Copy& c = m_copies.front();
        if (!c.result) {
            startNext();
            continue;
        }
        if (!wait && c.result->wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            return;
        const CopyResult r = c.result->get();
        m_lastHoldMs = r.longestHoldMs;
        m_lastPass = r.lastPass;
        if (r.error)
            logLine(errorLine(*r.error));
        logLine(c.endLine);
        lastReport() = CopyReport{Clock::instance().now(), r.error};
        m_copies.pop_front();
    }
}

std::optional<CopyReport> lastCopyReport() {
    return lastReport();
}

void ScheduledBackups::waitForCopies() {
    collect(true);
}

} // namespace kvt::backup
