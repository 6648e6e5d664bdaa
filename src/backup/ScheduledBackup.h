#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <atomic>
#include <chrono>
#include <future>
#include <list>
#include <memory>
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
    bool lastPass = false; // the rest was copied in one read while the station was at rest
};

// The last scheduled copy that ended in this run: when, and its error (nullopt when written). The
// station's heartbeat reports it to the dairy.
struct CopyReport {
    QDateTime at;
    std::optional<QString> error;
};
std::optional<CopyReport> lastCopyReport();

// The five daily backup slots, run from the main window's clock tick in automatic mode. A worker
// copies kvt420.mdb with SQLite's backup in batches of pages, holding the database for one batch at
// a time, so the delivery process goes on. A write of the station in between makes the copy start
// over; once that has happened, the worker copies the rest in one read as soon as the station is
// at rest (status 0), so that a busy station still gets its copy. A copy that cannot get the
// database within `patience` gives up with the error line. Copies due at the same second run one
// after the other, each framed by its own start and end line; the end line is written as soon as
// the main thread is free after the copy.
class ScheduledBackups {
public:
    explicit ScheduledBackups(const QString& programFolder);
    // Waits for copies still being written; the station stores nothing more, so a copy waiting for
    // the station's rest may take it.
    ~ScheduledBackups();
    ScheduledBackups(const ScheduledBackups&) = delete;
    ScheduledBackups& operator=(const ScheduledBackups&) = delete;

    // One tick of the clock at `now`; `status` is the delivery status (0..50).
    void tick(const QDateTime& now, bool automatic, int status, const Konfiguration& config);

    // The slots (1..5) due at `now`: those whose second lies after the previous handled tick and not
    // after `now`, or exactly at `now` when there is no previous tick (invalid), it lies on another
    // day, after `now`, or more than a minute before.
    static QList<int> dueSlots(const QDateTime& previous, const QDateTime& now, const Konfiguration& config);

    // True while a copy is being written or waiting, or its end line is not yet written.
    bool copying() const { return !m_copies.empty(); }
    // How long a copy may try to get the database before it gives up (ten minutes).
    void setPatience(std::chrono::milliseconds patience) { m_patience = patience; }
    // Waits until every copy is written and its log lines are written (program end, tests).
    void waitForCopies();
    // The longest single hold of the working database by the last finished copy, in milliseconds,
    // and whether that copy needed its last pass.
    double lastHoldMilliseconds() const { return m_lastHoldMs; }
    bool lastCopyNeededLastPass() const { return m_lastPass; }

private:
    struct Copy {
        int slot = 0;
        QString copyPath;
        QList<std::pair<QString, QString>> sideCopies; // the files beside the database and their copies
        QString startLine;
        QString endLine;
        std::optional<std::future<CopyResult>> result; // set once the copy runs
    };
    void enqueue(int slot, const QDateTime& now, const QString& folder);
    void startNext();
    void collect(bool wait);

    QString m_programFolder;
    QDateTime m_previous;
    std::list<Copy> m_copies; // the front one runs, the others wait their turn
    double m_lastHoldMs = 0;
    bool m_lastPass = false;
    std::chrono::milliseconds m_patience = std::chrono::minutes(10);
    // The delivery status as of the last tick, read by the worker for its last pass.
    std::shared_ptr<std::atomic<int>> m_status = std::make_shared<std::atomic<int>>(0);
    // Receives the worker's "done" on the thread that ticks.
    QObject m_receiver;
};

} // namespace kvt::backup
