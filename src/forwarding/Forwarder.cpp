/*
 * Moves outbox rows from the station's database to the central server on a worker thread and sends
 * health reports from the same loop. The owning thread leaves flags and a waiting heartbeat under
 * m_wakeMutex and signals the condition. The worker opens the database briefly under m_fileMutex,
 * talks to the server with neither mutex held, and hands its status back through queued calls, so
 * m_status stays with the owning thread. Rows are deleted only after the server took them, so a
 * break in between leads to a second send, not to a loss.
 */
#include "forwarding/Forwarder.h"

#include "core/Clock.h"
#include "database/Database.h"
#include "forwarding/CentralLink.h"
#include "forwarding/Outbox.h"
#include "log/EventLog.h"

#include <QFileInfo>
#include <QStorageInfo>
#include <pthread.h>

namespace kvt::forwarding {

namespace {

QString programVersion() {
    return QStringLiteral("KVT420 %1.%2.%3")
        .arg(KVT_VERSION_MAJOR)
        .arg(KVT_VERSION_MINOR)
        .arg(KVT_VERSION_PATCH);
}

// A QDateTime in local time prints no offset in ISO form; converting it to a fixed offset first
// makes the text end in, say, +02:00, so it names one moment without the station's time zone.
QString isoWithOffset(const QDateTime& t) {
    return t.toOffsetFromUtc(t.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

} // namespace

Forwarder::Forwarder(CentralSettings settings, QString databasePath, ForwarderOptions options,
                     QObject* parent)
    : QObject(parent), m_settings(std::move(settings)), m_path(std::move(databasePath)), m_options(options) {
    setObjectName(QStringLiteral("zentrale"));
    m_heartbeatTimer.setInterval(m_options.heartbeatMs);
    connect(&m_heartbeatTimer, &QTimer::timeout, this, &Forwarder::sendHeartbeat);
}

Forwarder::~Forwarder() {
    stop();
}

void Forwarder::start() {
    if (m_thread.joinable())
        return;
    // An earlier stop() left this true; uncleared, the new worker would end without sending
    // anything.
    m_stop = false;
    m_started = Clock::instance().now();
    m_status = Status{};
    // Woken once the change's transaction is over: a queued call runs after the writer returns.
    setNotify([this] { QMetaObject::invokeMethod(this, &Forwarder::wake, Qt::QueuedConnection); });
    m_thread = std::thread([this] {
        pthread_setname_np(pthread_self(), "kvt-zentrale");
        run();
    });
    if (m_options.heartbeatMs > 0)
        m_heartbeatTimer.start();
    // The first heartbeat tells the office the program is up.
    sendHeartbeat();
}

void Forwarder::stop() {
    m_heartbeatTimer.stop();
    setNotify({});
    if (!m_thread.joinable())
        return;
    {
        // Locked although m_stop is atomic: otherwise the flag could change after pause() tested
        // it but before it slept, and the worker would miss the signal and sleep out its span.
        std::lock_guard lock(m_wakeMutex);
        m_stop = true;
    }
    m_wakeCondition.notify_all();
    m_thread.join();
}

// The flag outlasts the signal: a wake that comes while the worker is sending makes its next
// pause() return at once.
void Forwarder::wake() {
    {
        std::lock_guard lock(m_wakeMutex);
        m_woken = true;
    }
    m_wakeCondition.notify_all();
}

void Forwarder::release(const QString&) {
    // Waits for a transaction of the worker to end; the worker opens the file anew each time.
    std::lock_guard lock(m_fileMutex);
    m_released = true;
    ++m_fileRound;
}

void Forwarder::reopen(const QString&) {
    {
        std::lock_guard lock(m_fileMutex);
        m_released = false;
    }
    wake();
}

// Ends early on stop or wake, so a wake also cuts short the wait after a failed attempt.
void Forwarder::pause(std::chrono::milliseconds span) {
    std::unique_lock lock(m_wakeMutex);
    m_wakeCondition.wait_for(lock, span, [this] { return m_stop || m_woken; });
    m_woken = false;
}

// The caller's round is the file round plus one, so that 0 can mean "not yet set". A first call at
// m_fileRound 0 stores 1; if a release() comes in between, the second call compares 1 with 2 and
// returns false without running the work.
template <typename Work> bool Forwarder::withDatabase(Work&& work, quint64* fileRound) {
    std::lock_guard lock(m_fileMutex);
    // A batch read before a release is acknowledged only in the same file: a restored file has other rows.
    if (m_released || (fileRound && *fileRound != 0 && *fileRound != m_fileRound + 1))
        return false;
    if (fileRound)
        *fileRound = m_fileRound + 1;
    try {
        // Destroyed before the lock above is given up, so release() gets the mutex only once this
        // connection is gone.
        Database db = Database::open(m_path, Database::Mode::ReadWrite);
        work(db);
        return true;
    } catch (const DbError&) {
        // Busy or briefly unreadable: the worker tries again after a pause.
        return false;
    }
}

// Called on the worker; the queued part runs on the owner's thread. Comparing with the previous
// link logs a loss once, and lostSince keeps the time of the first failure through the later ones.
// Without a pending value the count already shown stays.
void Forwarder::publish(Link link, const QString& error, std::optional<qint64> pending) {
    QMetaObject::invokeMethod(
        this,
        [this, link, error, pending] {
            const Link before = m_status.link;
            if (link == Link::Lost && before != Link::Lost) {
                m_status.lostSince = Clock::instance().now();
                logLine(QStringLiteral("        Zentrale getrennt: ") + error);
            } else if (link == Link::Connected && before == Link::Lost) {
                logLine(QStringLiteral("        Zentrale wieder verbunden"));
            } else if (link == Link::Connected && before == Link::Connecting) {
                logLine(QStringLiteral("        Zentrale verbunden"));
            }
            m_status.link = link;
            if (link != Link::Lost)
                m_status.lostSince = QDateTime();
            m_status.error = error;
            if (pending)
                m_status.pending = *pending;
            emit statusChanged();
        },
        Qt::QueuedConnection);
}

// Only the newest report waits: one not yet sent is overwritten. The health source is called here,
// outside the worker, and its report is handed over complete.
void Forwarder::sendHeartbeat() {
    QJsonObject health = m_healthSource ? m_healthSource() : QJsonObject();
    health.insert(QStringLiteral("started_at"), isoWithOffset(m_started));
    health.insert(QStringLiteral("program"), programVersion());
    {
        std::lock_guard lock(m_wakeMutex);
        m_heartbeat = health;
        m_woken = true;
    }
    m_wakeCondition.notify_all();
}

// What the worker adds to the heartbeat from the station's files.
QJsonObject Forwarder::stationHealth() {
    QJsonObject h;
    // While the file is released the report lacks these entries but still carries the free disk
    // space.
    withDatabase([&h](Database& db) {
        h.insert(QStringLiteral("identity"), currentIdentity(db).id);
        h.insert(QStringLiteral("pending"), pendingCount(db));
        Statement last = db.prepare(QStringLiteral(
            "SELECT \"LNummer\", \"Nummer\", \"DatumEnde\", \"ZeitEnde\", \"Gewicht\" FROM \"Übernahmen\" "
            "ORDER BY \"LNummer\" DESC LIMIT 1"));
        if (last.step())
            h.insert(QStringLiteral("last_delivery"),
                     QJsonObject{{QStringLiteral("lnummer"), last.int64(0)},
                                 {QStringLiteral("nummer"), last.int64(1)},
                                 {QStringLiteral("datumende"), last.text(2)},
                                 {QStringLiteral("zeitende"), last.text(3)},
                                 {QStringLiteral("gewicht"), last.currency(4).toDouble()}});
    });
    const QStorageInfo disk(QFileInfo(m_path).absolutePath());
    h.insert(QStringLiteral("free_disk_mb"), disk.bytesAvailable() / (1024 * 1024));
    return h;
}

void Forwarder::run() {
    CentralLink link(m_settings.url, m_settings.station, &m_stop);
    Link state = Link::Connecting;
    std::chrono::milliseconds pauseSpan = m_options.firstPause;
    // No count noted yet: -1 differs from 0, so an outbox found empty on the first pass is
    // published too.
    qint64 shownPending = -1;
    const auto outboxCount = [this] {
        std::optional<qint64> n;
        withDatabase([&n](Database& db) { n = pendingCount(db); });
        return n;
    };
    // With the default options the waits run 1, 2, 4, 8, 16, 32 and then 60 seconds, until a
    // successful open sets the span back. A call broken off by stop() counts as no loss and
    // publishes nothing.
    const auto lost = [&](const QString& error) {
        if (m_stop)
            return;
        state = Link::Lost;
        // While the server is away the strip shows what waits for it.
        const std::optional<qint64> waiting = outboxCount();
        if (waiting)
            shownPending = *waiting;
        publish(state, error, waiting);
        pause(pauseSpan);
        pauseSpan = std::min(pauseSpan * 2, m_options.longestPause);
    };
    publish(state, QString(), outboxCount());
    if (m_settings.station.isEmpty()) {
        // Central rows without a station's name would be nobody's: the outbox keeps them.
        lost(QStringLiteral("kvt420.ini [Central] Station= fehlt"));
        while (!m_stop)
            pause(m_options.longestPause);
        return;
    }
    while (!m_stop) {
        if (!link.isOpen()) {
            Identity identity;
            if (!withDatabase([&identity](Database& db) { identity = currentIdentity(db); })) {
                pause(pauseSpan);
                continue;
            }
            if (!link.open(identity, programVersion())) {
                lost(link.error());
                continue;
            }
            state = Link::Connected;
            pauseSpan = m_options.firstPause;
            publish(state, QString(), std::nullopt);
        }
        bool moreToQueue = false;
        withDatabase([&](Database& db) { moreToQueue = queueInitialUpload(db, m_options.batchRows); });

        QList<Change> batch;
        quint64 round = 0;
        if (!withDatabase([&](Database& db) { batch = pending(db, m_options.batchRows); }, &round)) {
            pause(pauseSpan);
            continue;
        }
        if (!batch.isEmpty()) {
            if (!link.send(batch)) {
                lost(link.error());
                continue;
            }
            // Stays -1 when the acknowledgement is refused or fails; the rows then remain in the
            // outbox and go out again.
            qint64 left = -1;
            withDatabase(
                [&](Database& db) {
                    // Rows noted during the send have higher numbers than the batch's last one and
                    // stay.
                    acknowledge(db, batch.last().seq);
                    left = pendingCount(db);
                },
                &round);
            if (left >= 0 && left != shownPending) {
                shownPending = left;
                publish(state, QString(), left);
            }
            // The next batch follows without a pause; a waiting heartbeat goes out once the outbox
            // is empty.
            continue;
        }
        if (shownPending != 0) {
            shownPending = 0;
            publish(state, QString(), 0);
        }
        std::optional<QJsonObject> beat;
        {
            std::lock_guard lock(m_wakeMutex);
            beat.swap(m_heartbeat);
        }
        if (beat) {
            const QJsonObject own = stationHealth();
            // The worker's values replace equal keys from the health source.
            for (auto it = own.begin(); it != own.end(); ++it)
                beat->insert(it.key(), it.value());
            if (!link.heartbeat(*beat)) {
                {
                    std::lock_guard lock(m_wakeMutex);
                    // The failed report goes back unless a newer one arrived during the send.
                    if (!m_heartbeat)
                        m_heartbeat = beat;
                }
                lost(link.error());
                continue;
            }
        }
        if (!moreToQueue)
            pause(m_options.idleLook);
    }
}

} // namespace kvt::forwarding
