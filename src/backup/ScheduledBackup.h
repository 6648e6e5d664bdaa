#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <future>
#include <list>
#include <optional>

namespace kvt {
struct Konfiguration;
}

namespace kvt::backup {

// A scheduled copy may start while no delivery is under way: at rest (0) or once the delivery
// record is written (above 41).
bool statusAllowsCopy(int status);

// What a worker's copy came to: the error text (nullopt when written) and the longest time it held
// the working database's read lock at once.
struct CopyResult {
    std::optional<QString> error;
    double longestHoldMs = 0;
};

// The five daily backup slots, run from the main window's clock tick in automatic mode. A worker
// copies kvt420.mdb with SQLite's backup in batches of pages, holding the database for one batch at
// a time and starting over when the station writes meanwhile, so the copy is one consistent state
// and the delivery process goes on. The end log line follows at the first tick after the copy.
class ScheduledBackups {
public:
    explicit ScheduledBackups(const QString& programFolder);
    // Waits for copies still being written.
    ~ScheduledBackups();
    ScheduledBackups(const ScheduledBackups&) = delete;
    ScheduledBackups& operator=(const ScheduledBackups&) = delete;

    // One tick of the clock at `now`; `status` is the delivery status (0..50).
    void tick(const QDateTime& now, bool automatic, int status, const Konfiguration& config);

    // The slots (1..5) due at `now`: those whose second lies after the previous handled tick and not
    // after `now`, or exactly at `now` when there is no previous tick (invalid), it lies on another
    // day, after `now`, or more than a minute before.
    static QList<int> dueSlots(const QDateTime& previous, const QDateTime& now, const Konfiguration& config);

    // True while a copy is being written or its end line is not yet written.
    bool copying() const { return !m_copies.empty(); }
    // Waits until every copy is written and its log lines are written (program end, tests).
    void waitForCopies();
    // The longest single hold of the working database by the last finished copy, in milliseconds.
    double lastHoldMilliseconds() const { return m_lastHoldMs; }

private:
    struct Copy {
        QString endLine;
        std::future<CopyResult> result;
    };
    void start(int slot, const QDateTime& now, const QString& folder);
    void collect(bool wait);

    QString m_programFolder;
    QDateTime m_previous;
    std::list<Copy> m_copies;
    double m_lastHoldMs = 0;
};

} // namespace kvt::backup
