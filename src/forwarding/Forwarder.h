#pragma once

#include "database/Connections.h"
#include "forwarding/CentralSettings.h"

#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace kvt::forwarding {

struct ForwarderOptions {
    int batchRows = 500;
    // Pauses after a failed attempt: doubled from the first up to the last.
    std::chrono::milliseconds firstPause{1000};
    std::chrono::milliseconds longestPause{60000};
    // A look at the outbox without being woken (changes of another connection).
    std::chrono::milliseconds idleLook{5000};
    int heartbeatMs = 60000;
};

// Sends the outbox of kvt420.mdb to the central server on a worker thread, in order and in batches,
// each batch in one server transaction, and forgets the rows the server has committed. Its own
// connections to kvt420.mdb live for one short transaction each, so the delivery write never waits
// long. While the server is unreachable it tries again at growing pauses. The worker's log lines
// reach the event log through the thread that owns this object. Lets go of kvt420.mdb when the
// program releases its connections (backup, compaction, restore).
class Forwarder : public QObject, public DataSource {
    Q_OBJECT
public:
    enum class Link { Connecting, Connected, Lost };
    struct Status {
        Link link = Link::Connecting;
        QDateTime lostSince; // station time the link was lost (or the first attempt failed)
        qint64 pending = 0;  // outbox rows not yet acknowledged
        QString error;
    };

    Forwarder(CentralSettings settings, QString databasePath, ForwarderOptions options = {},
              QObject* parent = nullptr);
    // Stops the worker and waits for it (at most a tenth of a second once a server call is under way).
    ~Forwarder() override;

    void start();
    void stop();
    // Tells the worker to look at the outbox at once; any thread.
    void wake();
    Status status() const { return m_status; }
    // The station's part of the heartbeat (delivery status, devices, last backup); the forwarder
    // adds the identity, the outbox, the last stored delivery and the free disk space.
    void setHealthSource(std::function<QJsonObject()> source) { m_healthSource = std::move(source); }

    void release(const QString& templatePath) override;
    void reopen(const QString& mainPath) override;

signals:
    void statusChanged();

private:
    void run();
    // Runs `work` on a connection of its own to kvt420.mdb; false while the file is released or the
    // database failed (the error is reported).
    template <typename Work> bool withDatabase(Work&& work, quint64* fileRound = nullptr);
    void pause(std::chrono::milliseconds span);
    void publish(Link link, const QString& error, std::optional<qint64> pending);
    void sendHeartbeat();
    QJsonObject stationHealth();

    CentralSettings m_settings;
    QString m_path;
    ForwarderOptions m_options;
    std::function<QJsonObject()> m_healthSource;
    Status m_status;
    QTimer m_heartbeatTimer;
    QDateTime m_started;

    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::mutex m_wakeMutex;
    std::condition_variable m_wakeCondition;
    bool m_woken = false;
    std::optional<QJsonObject> m_heartbeat; // waiting to be sent; guarded by m_wakeMutex
    // Held by the worker while it has kvt420.mdb open; the file round counts the releases.
    std::mutex m_fileMutex;
    bool m_released = false;
    quint64 m_fileRound = 0;
};

} // namespace kvt::forwarding
