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
#include <memory>
#include <sqlcipher/sqlite3.h>

namespace kvt::backup {

namespace {

// Beyond this the clock was set or the program stood still: no copy is caught up.
constexpr qint64 CatchUpSeconds = 60;

void logLine(const QString& text) {
    try {
        protokollieren(text);
    } catch (const DbError&) {
    }
}

QString errorLine(const QString& description) {
    return QStringLiteral("Fehler bei der automatischen Datensicherung ") + description;
}

QDateTime wholeSecond(const QDateTime& t) {
    return QDateTime(t.date(), QTime(t.time().hour(), t.time().minute(), t.time().second()));
}

void copyPages(sqlite3* from, sqlite3* to) {
    sqlite3_backup* b = sqlite3_backup_init(to, "main", from, "main");
    if (!b)
        throw DbError(sqlite3_extended_errcode(to), QString::fromUtf8(sqlite3_errmsg(to)));
    const int rc = sqlite3_backup_step(b, -1);
    sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE)
        throw DbError(rc, QString::fromUtf8(sqlite3_errstr(rc)));
}

// The working database in memory, read in one step under a read lock: a consistent state.
std::shared_ptr<Database> snapshot(const QString& mainPath) {
    Database source = Database::open(mainPath, Database::Mode::ReadOnly);
    Statement size = source.prepare(QStringLiteral("PRAGMA page_size"));
    const qint64 pageSize = size.step() ? size.int64(0) : 4096;
    auto memory = std::make_shared<Database>(Database::open(QStringLiteral(":memory:"), Database::Mode::Create));
    memory->exec(QStringLiteral("PRAGMA page_size = %1").arg(pageSize));
    copyPages(source.handle(), memory->handle());
    return memory;
}

// Writes the snapshot beside the copy's name and renames it into place; the error text or nullopt.
std::optional<QString> writeCopy(const std::shared_ptr<Database>& memory, const QString& copyPath) {
    const QString folder = QFileInfo(copyPath).absolutePath();
    if (!QFileInfo(folder).isDir())
        return FileError::fromErrno(ENOENT, folder).text();
    const QString temp = copyPath + QStringLiteral(".part");
    try {
        QFile::remove(temp);
        {
            Database out = Database::open(temp, Database::Mode::Create);
            copyPages(memory->handle(), out.handle());
        }
        QFile::remove(temp + QStringLiteral("-journal"));
        renameInto(temp, copyPath);
    } catch (const DbError& e) {
        QFile::remove(temp);
        return QDir::toNativeSeparators(copyPath) + QStringLiteral(": ") + e.message();
    } catch (const FileError& e) {
        QFile::remove(temp);
        return e.text();
    }
    return std::nullopt;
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
    const QString stamp = now.toString(QStringLiteral("yyyyMMdd")) + QLatin1Char(' ') +
                          now.toString(QStringLiteral("HHmmss"));
    const QString copyPath =
        folder + QLatin1Char('/') + QStringLiteral("kvt420.mdb Sicherung %1 vom ").arg(slot) + stamp;
    const QString named = folder + QLatin1Char('/') + QStringLiteral("kvt420.mdb Sicherung vom ") + stamp;
    logLine(QStringLiteral("Beginn automatische Sicherung %1 -> ").arg(slot) + named);
    const QString endLine = QStringLiteral("Ende automatische Sicherung %1 -> ").arg(slot) + named;
    std::shared_ptr<Database> memory;
    QElapsedTimer held;
    held.start();
    try {
        memory = snapshot(QDir(m_programFolder).filePath(QStringLiteral("kvt420.mdb")));
    } catch (const DbError& e) {
        logLine(errorLine(e.message()));
        logLine(endLine);
        return;
    }
    m_lastHoldMs = double(held.nsecsElapsed()) / 1e6;
    m_copies.push_back(
        Copy{endLine, std::async(std::launch::async, [memory, copyPath] { return writeCopy(memory, copyPath); })});
}

void ScheduledBackups::collect(bool wait) {
    while (!m_copies.empty()) {
        Copy& c = m_copies.front();
        if (!wait && c.error.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            return;
        if (const std::optional<QString> error = c.error.get())
            logLine(errorLine(*error));
        logLine(c.endLine);
        m_copies.pop_front();
    }
}

void ScheduledBackups::waitForCopies() {
    collect(true);
}

} // namespace kvt::backup
