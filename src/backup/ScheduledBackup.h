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

// The five daily backup slots, run from the main window's clock tick in automatic mode. A copy is
// taken from a snapshot of kvt420.mdb in memory (the database is held only for that) and written
// into the slot's folder by a worker, so the delivery process goes on meanwhile; the end log line
// follows at the first tick after the copy is written.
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
    // How long the last snapshot held the working database, in milliseconds.
    double lastHoldMilliseconds() const { return m_lastHoldMs; }

private:
    struct Copy {
        QString endLine;
        std::future<std::optional<QString>> error;
    };
    void start(int slot, const QDateTime& now, const QString& folder);
    void collect(bool wait);

    QString m_programFolder;
    QDateTime m_previous;
    std::list<Copy> m_copies;
    double m_lastHoldMs = 0;
};

} // namespace kvt::backup
