/*
 * Carries a station's changes and health data into a central PostgreSQL database through libpq's
 * asynchronous calls, so that a deadline or the stop flag can end a wait. open() connects, brings
 * the schema up to date and registers the station; send() and heartbeat() then work on that
 * connection. Statements go through run(), and a failure there closes the connection, which makes
 * the server roll back an open transaction. After a false result from the link, open() has to come
 * before the next command.
 */
#include "forwarding/CentralLink.h"

#include "forwarding/Migrations.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <libpq-fe.h>
#include <poll.h>

namespace kvt::forwarding {

namespace {

// How long one connection attempt or one command may take before the link counts as dead.
constexpr int ConnectLimitMs = 15000;
constexpr int CommandLimitMs = 120000;
// Serialises the schema migrations of stations that connect at the same moment.
constexpr const char* MigrationLock = "SELECT pg_advisory_xact_lock(4204200)";

// Written for live rows and deletions alike; received_at is filled in by the server's clock.
const QStringList MetaColumns = {QStringLiteral("version_gen"), QStringLiteral("version"),
                                 QStringLiteral("deleted"), QStringLiteral("changed_at"),
                                 QStringLiteral("received_at")};

// Each heartbeat overwrites all of these, so a value absent from the health data becomes NULL in
// the table.
const QStringList HealthColumns = {
    QStringLiteral("identity"),      QStringLiteral("program"),        QStringLiteral("started_at"),
    QStringLiteral("heartbeat_at"),  QStringLiteral("status"),         QStringLiteral("devices"),
    QStringLiteral("last_delivery"), QStringLiteral("last_backup_at"), QStringLiteral("last_backup_result"),
    QStringLiteral("free_disk_mb"),  QStringLiteral("pending")};

const char* centralTable(Kind kind) {
    return kind == Kind::Delivery ? "deliveries" : "suppliers";
}

} // namespace

// The stop flag is only pointed to and must outlive the link; with a null pointer the waits end by
// deadline alone.
CentralLink::CentralLink(QString url, QString station, const std::atomic<bool>* stop)
    : m_url(std::move(url)), m_station(std::move(station)), m_stop(stop) {}

CentralLink::~CentralLink() {
    close();
}

void CentralLink::close() {
    if (m_conn) {
        PQfinish(m_conn);
        // The null pointer lets close() run repeatedly, as it does after fail(), in open() and in
        // the destructor, and makes run() refuse to work.
        m_conn = nullptr;
    }
}

// Returns false so that callers can report and leave in one statement. The text has to be a copy
// by now, since libpq's own message goes away with the connection.
bool CentralLink::fail(const QString& error) {
    m_error = error.trimmed();
    close();
    return false;
}

// Waits until the socket is ready in short steps, so that a stop is seen within a tenth of a second.
static bool waitSocket(pg_conn* conn, bool forWrite, const QDeadlineTimer& deadline,
                       const std::atomic<bool>* stop) {
    while (!(stop && *stop) && !deadline.hasExpired()) {
        pollfd p{PQsocket(conn), short(forWrite ? POLLOUT : POLLIN), 0};
        const int r = ::poll(&p, 1, 100);
        // A socket error also counts as ready, because the libpq call that follows will then find
        // and report it. A timeout of the 100 ms step or an interrupted poll goes round again.
        if (r > 0 || (r < 0 && errno != EINTR))
            return true;
    }
    return false;
}

bool CentralLink::connect() {
    const QByteArray url = m_url.toUtf8();
    // The URL's own settings come last and win; these only fill what it leaves open.
    const char* keys[] = {"application_name", "keepalives",       "keepalives_idle", "keepalives_interval",
                          "keepalives_count", "tcp_user_timeout", "dbname",          nullptr};
    const char* values[] = {"kvt420", "1", "10", "5", "3", "30000", url.constData(), nullptr};
    // The last argument makes libpq expand dbname as a connection URL instead of taking it for a
    // plain name.
    m_conn = PQconnectStartParams(keys, values, 1);
    if (!m_conn)
        return fail(QStringLiteral("libpq: out of memory"));
    if (PQstatus(m_conn) == CONNECTION_BAD)
        return fail(QString::fromUtf8(PQerrorMessage(m_conn)));
    // One deadline covers all rounds of the handshake together.
    const QDeadlineTimer deadline(ConnectLimitMs);
    // libpq asks for the first wait to be for writing, before PQconnectPoll has been called at
    // all.
    PostgresPollingStatusType state = PGRES_POLLING_WRITING;
    while (state != PGRES_POLLING_OK) {
        if (state == PGRES_POLLING_FAILED)
            return fail(QString::fromUtf8(PQerrorMessage(m_conn)));
        if (!waitSocket(m_conn, state == PGRES_POLLING_WRITING, deadline, m_stop))
            return fail(m_stop && *m_stop ? QStringLiteral("stopped")
                                          : QStringLiteral("connection timed out"));
        state = PQconnectPoll(m_conn);
    }
    return true;
}

bool CentralLink::run(const QString& sql, const QList<QByteArray>& params, QList<QList<QByteArray>>* rows) {
    if (!m_conn)
        return fail(QStringLiteral("not connected"));
    const QByteArray text = sql.toUtf8();
    int sent = 0;
    // The plain form accepts several statements in one string, which a migration script may need;
    // the form with parameters takes just one.
    if (params.isEmpty() && !rows) {
        sent = PQsendQuery(m_conn, text.constData());
    } else {
        std::vector<const char*> values;
        for (const QByteArray& p : params)
            values.push_back(p.isNull() ? nullptr : p.constData());
        sent = PQsendQueryParams(m_conn, text.constData(), int(values.size()), nullptr, values.data(),
                                 nullptr, nullptr, 0);
    }
    if (!sent)
        return fail(QString::fromUtf8(PQerrorMessage(m_conn)));
    const QDeadlineTimer deadline(CommandLimitMs);
    int flushed;
    while ((flushed = PQflush(m_conn)) == 1)
        if (!waitSocket(m_conn, true, deadline, m_stop))
            return fail(QStringLiteral("command timed out"));
    if (flushed < 0)
        return fail(QString::fromUtf8(PQerrorMessage(m_conn)));
    QString error;
    for (;;) {
        // PQgetResult would block while libpq is still busy, beyond the reach of the deadline and
        // the stop flag, so input is collected here first.
        while (PQisBusy(m_conn)) {
            if (!waitSocket(m_conn, false, deadline, m_stop))
                return fail(m_stop && *m_stop ? QStringLiteral("stopped")
                                              : QStringLiteral("command timed out"));
            if (!PQconsumeInput(m_conn))
                return fail(QString::fromUtf8(PQerrorMessage(m_conn)));
        }
        PGresult* r = PQgetResult(m_conn);
        // Results are read until null, even after an error, because libpq takes no new command
        // before that. Only the first error text is kept.
        if (!r)
            break;
        const ExecStatusType status = PQresultStatus(r);
        if (status == PGRES_TUPLES_OK && rows) {
            for (int i = 0; i < PQntuples(r); ++i) {
                QList<QByteArray> row;
                for (int c = 0; c < PQnfields(r); ++c)
                    row << (PQgetisnull(r, i, c) ? QByteArray() : QByteArray(PQgetvalue(r, i, c)));
                *rows << row;
            }
        } else if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && error.isEmpty()) {
            error = QString::fromUtf8(PQresultErrorMessage(r));
        }
        PQclear(r);
    }
    // A failed command leaves the transaction aborted: the link starts again from a new connection.
    if (!error.isEmpty())
        return fail(error);
    return true;
}

bool CentralLink::migrate() {
    QList<QList<QByteArray>> rows;
    // to_regclass yields NULL for a missing table, where a direct SELECT would fail and cost the
    // connection.
    if (!run(QStringLiteral("SELECT to_regclass('schema_migrations') IS NOT NULL"), {}, &rows))
        return false;
    const bool hasTable = rows.value(0).value(0) == "t";
    auto version = [this](int& v) {
        QList<QList<QByteArray>> r;
        if (!run(QStringLiteral("SELECT coalesce(max(version), 0) FROM schema_migrations"), {}, &r))
            return false;
        v = r.value(0).value(0).toInt();
        return true;
    };
    // Keeps the version met on arrival, 0 for a database without the table; the migrations below
    // do not change it.
    m_foundVersion = 0;
    if (hasTable && !version(m_foundVersion))
        return false;
    // Relies on the list being in ascending order, its last entry being the newest. A database
    // that is as new or newer needs neither lock nor transaction.
    if (migrations().isEmpty() || m_foundVersion >= migrations().last().version)
        return true;
    // The lock lasts until the transaction ends, so BEGIN has to come first. The scripts and their
    // version entries share this transaction, and a failure closes the link before COMMIT.
    if (!run(QStringLiteral("BEGIN")) || !run(QString::fromLatin1(MigrationLock), {}, &rows) ||
        !run(QStringLiteral("CREATE TABLE IF NOT EXISTS schema_migrations (version integer PRIMARY KEY, "
                            "applied_at timestamptz NOT NULL DEFAULT now())")))
        return false;
    if (!hasTable && !run(QStringLiteral("GRANT SELECT ON schema_migrations TO PUBLIC")))
        return false;
    // Another station may have migrated while this one waited for the lock.
    int now = 0;
    // If this station found version 3 and another has since reached 5, the loop skips everything
    // up to 5 instead of running it twice.
    if (!version(now))
        return false;
    for (const Migration& m : migrations()) {
        if (m.version <= now)
            continue;
        if (!run(QString::fromUtf8(m.sql)) ||
            !run(QStringLiteral("INSERT INTO schema_migrations (version) VALUES ($1)"),
                 {QByteArray::number(m.version)}))
            return false;
    }
    return run(QStringLiteral("COMMIT"));
}

bool CentralLink::open(const Identity& identity, const QString& programVersion) {
    close();
    m_error.clear();
    if (!connect() || !migrate())
        return false;
    // Comes after the migration, which may have yet to bring the table up to date. A known station
    // gets its identity and program replaced.
    return run(
        QStringLiteral("INSERT INTO stations (station, identity, program) VALUES ($1, $2, $3) ON CONFLICT "
                       "(station) DO UPDATE SET identity = EXCLUDED.identity, program = EXCLUDED.program"),
        {m_station.toUtf8(), identity.id.toUtf8(), programVersion.toUtf8()});
}

// Expects each station, origin and lnummer at most once in the array, because PostgreSQL refuses
// to update a row twice in one ON CONFLICT statement; send() sees to that.
bool CentralLink::upsertRows(const char* table, const QStringList& updated, const QByteArray& array) {
    QStringList excluded;
    for (const QString& c : updated)
        excluded << QStringLiteral("EXCLUDED.") + c;
    // The JSON keys are matched to column names, and a column without a key becomes NULL in a new
    // row. The version pairs compare from left to right: generation 2 version 1 replaces
    // generation 1 version 900, while an equal pair changes nothing. Names are put into the text
    // because parameters can only stand for values.
    const QString sql =
        QStringLiteral("INSERT INTO %1 AS t SELECT r.* FROM jsonb_array_elements($1::jsonb) AS e, "
                       "jsonb_populate_record(NULL::%1, e || jsonb_build_object('received_at', now())) AS r "
                       "ON CONFLICT (station, origin, lnummer) DO UPDATE SET (%2) = ROW(%3) "
                       "WHERE (t.version_gen, t.version) < (EXCLUDED.version_gen, EXCLUDED.version)")
            .arg(QString::fromLatin1(table), updated.join(QStringLiteral(", ")),
                 excluded.join(QStringLiteral(", ")));
    return run(sql, {array});
}

bool CentralLink::send(const QList<Change>& changes) {
    if (changes.isEmpty())
        return true;
    if (!run(QStringLiteral("BEGIN")))
        return false;
    for (const Kind kind : {Kind::Delivery, Kind::Supplier}) {
        QJsonArray versions;
        // The current table takes the last change of each row in the batch.
        QHash<QPair<QString, qint64>, QJsonObject> last;
        // QHash has no fixed order, so this list keeps the order in which the keys first appeared.
        QList<QPair<QString, qint64>> order;
        for (const Change& c : changes) {
            if (c.kind != kind)
                continue;
            QJsonObject meta{{QStringLiteral("station"), m_station},   {QStringLiteral("origin"), c.origin},
                             {QStringLiteral("lnummer"), c.key},       {QStringLiteral("version_gen"), c.gen},
                             {QStringLiteral("version"), c.seq},       {QStringLiteral("deleted"), c.deleted},
                             {QStringLiteral("changed_at"), c.changed}};
            // The history entry nests the values under one key, while the table row spreads them
            // out as columns.
            QJsonObject version = meta;
            QJsonObject row = meta;
            if (!c.deleted) {
                const QJsonObject values = QJsonDocument::fromJson(c.values).object();
                version.insert(QStringLiteral("values"), values);
                for (auto it = values.begin(); it != values.end(); ++it)
                    if (!row.contains(it.key()))
                        row.insert(it.key(), it.value());
            }
            versions << version;
            const QPair<QString, qint64> key{c.origin, c.key};
            if (!last.contains(key))
                order << key;
            // The later position in the batch wins, not the higher version, so changes of one row
            // must come oldest first. With versions 5 and 6 of a row, the table is offered 6 and
            // the history both.
            last.insert(key, row);
        }
        if (order.isEmpty())
            continue;
        QJsonArray rows, tombstones;
        // Deletions go separately because they update only MetaColumns: a row already stored keeps
        // its last field values and is merely marked as deleted.
        for (const auto& key : std::as_const(order))
            (last[key].value(QStringLiteral("deleted")).toBool() ? tombstones : rows) << last[key];
        QStringList fields = centralFields(kind);
        // lnummer is part of the conflict key, so it identifies the row and is not updated.
        fields.removeAll(QStringLiteral("lnummer"));
        const auto json = [](const QJsonArray& a) { return QJsonDocument(a).toJson(QJsonDocument::Compact); };
        if (!rows.isEmpty() && !upsertRows(centralTable(kind), MetaColumns + fields, json(rows)))
            return false;
        if (!tombstones.isEmpty() && !upsertRows(centralTable(kind), MetaColumns, json(tombstones)))
            return false;
        // Only deliveries keep a history. The ordinality preserves the batch order, and versions
        // that conflict with stored ones are skipped.
        if (kind == Kind::Delivery &&
            !run(
                QStringLiteral(
                    "INSERT INTO delivery_versions (station, origin, lnummer, version_gen, version, deleted, "
                    "changed_at, \"values\") SELECT e->>'station', e->>'origin', (e->>'lnummer')::bigint, "
                    "(e->>'version_gen')::bigint, (e->>'version')::bigint, (e->>'deleted')::boolean, "
                    "(e->>'changed_at')::timestamptz, e->'values' FROM jsonb_array_elements($1::jsonb) WITH "
                    "ORDINALITY AS x(e, n) ORDER BY n ON CONFLICT DO NOTHING"),
                {json(versions)}))
            return false;
    }
    // The connection can break after the server has committed, which gives false for a stored
    // batch. Sending it again leaves the current tables unchanged, as the version pairs are then
    // equal.
    return run(QStringLiteral("COMMIT"));
}

bool CentralLink::heartbeat(const QJsonObject& health) {
    QStringList excluded;
    for (const QString& c : HealthColumns)
        excluded << QStringLiteral("EXCLUDED.") + c;
    // The right side of || wins, so station and time cannot be overridden by the health data. The
    // cast is needed because jsonb_build_object gives PostgreSQL no type for a bare parameter.
    const QString sql =
        QStringLiteral(
            "INSERT INTO stations AS t SELECT r.* FROM jsonb_populate_record(NULL::stations, $1::jsonb "
            "|| jsonb_build_object('station', $2::text, 'heartbeat_at', now())) AS r ON CONFLICT "
            "(station) DO UPDATE SET (%1) = ROW(%2)")
            .arg(HealthColumns.join(QStringLiteral(", ")), excluded.join(QStringLiteral(", ")));
    return run(sql, {QJsonDocument(health).toJson(QJsonDocument::Compact), m_station.toUtf8()});
}

} // namespace kvt::forwarding
