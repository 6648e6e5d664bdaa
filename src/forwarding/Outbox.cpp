/*
 * Keeps the changes that wait for the central server in the station's own database, in three side
 * tables: the outbox, the identities the database has had, and the marks of the first upload.
 * Noting a change reads the row as it stands and stores it as JSON with its origin and generation,
 * on the caller's connection and so within the caller's transaction. The sender reads rows in seq
 * order with pending() and removes them with acknowledge() once they are delivered. Before a
 * backup copy replaces the working file, renewForRestore() gives it a new identity, so that
 * numbers handed out twice stay distinct.
 */
#include "forwarding/Outbox.h"

#include "core/Clock.h"
#include "database/Database.h"
#include "database/Schema.h"
#include "database/ShippedFiles.h"
#include "database/SideStorage.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <atomic>
#include <limits>

namespace kvt::forwarding {

namespace {

// Off at first: until setRecording(true) the note functions leave the outbox untouched and wake
// nobody.
std::atomic<bool> g_recording{false};

std::function<void()>& notifier() {
    static std::function<void()> n;
    return n;
}

const QString Outbox = QStringLiteral("forward_outbox");
const QString IdentityTable = QStringLiteral("forward_identity");
const QString State = QStringLiteral("forward_state");

// AUTOINCREMENT keeps seq rising even after the table was emptied, so a number once acknowledged
// is not given to a later change. vals is NULL for a deleted row.
QStringList outboxSql() {
    return {QStringLiteral(
        "CREATE TABLE IF NOT EXISTS main.forward_outbox (seq INTEGER PRIMARY KEY AUTOINCREMENT, "
        "kind INTEGER NOT NULL, key INTEGER NOT NULL, origin TEXT NOT NULL, gen INTEGER NOT "
        "NULL, deleted INTEGER NOT NULL, changed TEXT NOT NULL, vals TEXT)")};
}

// Each identity is an epoch of the database: rows whose LNummer is at least first_delivery
// (first_supplier) were first stored under it, until a later epoch begins.
QStringList identitySql() {
    // The second statement seeds an empty table only: generation 1, with both first numbers 0, so
    // the first identity owns the rows already there. Run again, it changes nothing.
    return {
        QStringLiteral("CREATE TABLE IF NOT EXISTS main.forward_identity (epoch INTEGER PRIMARY KEY, id TEXT "
                       "NOT NULL, gen INTEGER NOT NULL, first_delivery INTEGER NOT NULL, first_supplier "
                       "INTEGER NOT NULL, since TEXT NOT NULL)"),
        QStringLiteral("INSERT INTO main.forward_identity (id, gen, first_delivery, first_supplier, since) "
                       "SELECT lower(hex(randomblob(16))), 1, 0, 0, datetime('now') WHERE NOT EXISTS "
                       "(SELECT 1 FROM main.forward_identity)")};
}

// The first upload covers the rows a station held when it began to forward; later rows are noted as
// they are stored.
QStringList stateSql() {
    // OR IGNORE keeps the limits of the first run; a later run would otherwise raise them over
    // rows that were already noted when stored. An empty table gives the limit 0, so nothing is
    // uploaded for it.
    return {
        QStringLiteral(
            "CREATE TABLE IF NOT EXISTS main.forward_state (name TEXT PRIMARY KEY, value INTEGER NOT NULL)"),
        QStringLiteral(
            "INSERT OR IGNORE INTO main.forward_state (name, value) SELECT 'upload_delivery_until', "
            "coalesce(MAX(\"LNummer\"), 0) FROM main.\"Übernahmen\""),
        QStringLiteral(
            "INSERT OR IGNORE INTO main.forward_state (name, value) SELECT 'upload_supplier_until', "
            "coalesce(MAX(\"LNummer\"), 0) FROM main.\"Adressen\"")};
}

const QString& tableOf(Kind kind) {
    static const QString deliveries = QStringLiteral("Übernahmen"), suppliers = QStringLiteral("Adressen");
    return kind == Kind::Delivery ? deliveries : suppliers;
}

// Built once per kind. rowValues() and centralFields() both use this list, so the JSON keys come
// from the same fields as the central names.
const QList<FieldDef>& forwardedFields(Kind kind) {
    static const auto fieldsOf = [](Kind k) {
        QList<FieldDef> fields;
        for (const FieldDef& f : schema::table(tableOf(k)).fields)
            // A supplier's Status marks the report selection of the moment; it is no property of the
            // supplier.
            if (!(k == Kind::Supplier && f.name == QLatin1String("Status")))
                fields << f;
        return fields;
    };
    static const QList<FieldDef> deliveries = fieldsOf(Kind::Delivery), suppliers = fieldsOf(Kind::Supplier);
    return kind == Kind::Delivery ? deliveries : suppliers;
}

// Exact decimal text of a currency value ("800.5000"), so no binary fraction reaches the server.
QString decimal(Currency c) {
    const qint64 raw = c.raw();
    // The sign is written separately because the whole part can be zero: with four decimal places,
    // raw -5000 divides into 0 and 5000 and must become "-0.5000". The remainder is padded to four
    // digits, so 25 gives ".0025".
    const quint64 a = raw < 0 ? quint64(-raw) : quint64(raw);
    return QStringLiteral("%1%2.%3")
        .arg(raw < 0 ? QStringLiteral("-") : QString())
        .arg(a / quint64(Currency::Scale))
        .arg(a % quint64(Currency::Scale), 4, 10, QLatin1Char('0'));
}

// The row's fields by the schema's types, so that loose values in a column never reach the server
// as something its column cannot take. Empty when the row is gone. Columns an older layout lacks are
// left out.
QByteArray rowValues(Database& db, Kind kind, qint64 lnummer) {
    Statement st =
        db.prepare(QStringLiteral("SELECT * FROM %1 WHERE \"LNummer\" = ?").arg(quoted(tableOf(kind))));
    st.bind(1, lnummer);
    if (!st.step())
        return {};
    QJsonObject o;
    for (const FieldDef& f : forwardedFields(kind)) {
        const int i = st.columnIndex(f.name);
        if (i < 0)
            continue;
        const QString name = f.name.toLower();
        // A NULL is sent as JSON null, unlike a column the table lacks, whose key is missing
        // altogether.
        if (st.isNull(i)) {
            o.insert(name, QJsonValue::Null);
            continue;
        }
        switch (f.type) {
        case FieldType::Integer:
        case FieldType::Long:
        case FieldType::Counter:
            o.insert(name, st.int64(i));
            break;
        case FieldType::Currency:
            o.insert(name, decimal(st.currency(i)));
            break;
        case FieldType::Text:
        case FieldType::Memo:
            o.insert(name, st.text(i));
            break;
        }
    }
    // Even an object without fields gives "{}", so an empty result can only mean that the row is
    // gone.
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QString stationTime() {
    const QDateTime now = Clock::instance().now();
    return now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

// The origin (the identity the row was first stored under) and the current generation are looked up
// by the insert itself: one statement for the whole note.
void insertChange(Database& db, Kind kind, qint64 lnummer, const QByteArray& values) {
    // With epochs starting at deliveries 0 and 101, delivery 57 gets the first identity as origin
    // and 150 the second, while both get the newest generation. Epochs with the same first number
    // occur when nothing was stored between two restores; the later one then wins. The column name
    // is put in as text because SQL parameters stand for values only.
    Statement ins = db.prepare(
        QStringLiteral(
            "INSERT INTO main.forward_outbox (kind, key, origin, gen, deleted, changed, vals) VALUES "
            "(?1, ?2, (SELECT id FROM main.forward_identity WHERE %1 <= ?2 ORDER BY %1 DESC, epoch "
            "DESC LIMIT 1), (SELECT gen FROM main.forward_identity ORDER BY epoch DESC LIMIT 1), ?3, "
            "?4, ?5)")
            .arg(kind == Kind::Delivery ? QStringLiteral("first_delivery")
                                        : QStringLiteral("first_supplier")));
    // No values means the row is gone: deleted becomes 1 and vals stays NULL.
    ins.bind(1, int(kind)).bind(2, lnummer).bind(3, values.isEmpty() ? 1 : 0).bind(4, stationTime());
    if (values.isEmpty())
        ins.bindNull(5);
    else
        ins.bind(5, QString::fromUtf8(values));
    ins.exec(); // an empty identity table leaves origin NULL: the NOT NULL constraint refuses the change
}

// Call it after the row was written or deleted, on the same connection, since it stores what the
// table holds at that moment. The notifier runs before the caller's transaction ends, so it should
// only schedule work: a reader on another connection cannot see the change yet.
void note(Database& db, Kind kind, qint64 lnummer) {
    if (!recording())
        return;
    insertChange(db, kind, lnummer, rowValues(db, kind, lnummer));
    if (notifier())
        notifier()();
}

qint64 stateValue(Database& db, const QString& name, qint64 fallback) {
    Statement st = db.prepare(QStringLiteral("SELECT value FROM main.forward_state WHERE name = ?"));
    st.bind(1, name);
    return st.step() ? st.int64(0) : fallback;
}

void setState(Database& db, const QString& name, qint64 value) {
    Statement st =
        db.prepare(QStringLiteral("INSERT OR REPLACE INTO main.forward_state (name, value) VALUES (?, ?)"));
    st.bind(1, name).bind(2, value);
    st.exec();
}

// The first LNummer a new epoch owns: past every number the table has ever given out.
qint64 nextKey(Database& db, const QString& table) {
    // Takes the larger of two sources. If sqlite_sequence says 120 but rows 119 and 120 were
    // deleted, MAX gives 118 and the result is still 121. MAX alone serves when the table has no
    // sequence entry; over an empty table it yields one NULL row, which leaves the result at 1 or
    // at the sequence's number.
    qint64 next = 1;
    if (db.tableExists(QStringLiteral("sqlite_sequence"))) {
        Statement seq = db.prepare(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = ?"));
        seq.bind(1, table);
        if (seq.step())
            next = seq.int64(0) + 1;
    }
    Statement max = db.prepare(QStringLiteral("SELECT MAX(\"LNummer\") FROM %1").arg(quoted(table)));
    if (max.step() && !max.isNull(0))
        next = std::max(next, max.int64(0) + 1);
    return next;
}

qint64 highestGen(Database& db) {
    Statement st = db.prepare(QStringLiteral("SELECT MAX(gen) FROM main.forward_identity"));
    return st.step() ? st.int64(0) : 0;
}

// 32 hex digits, as the table's own default gives them.
QString newIdentityId() {
    QByteArray bytes(16, Qt::Uninitialized);
    // Four 32-bit values fill the 16 bytes exactly; a change of one number needs the other changed
    // too.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), 4);
    return QString::fromLatin1(bytes.toHex());
}

struct Epoch {
    QString id;
    qint64 gen, firstDelivery, firstSupplier;
    QString since;
};

// Oldest first, so that adding them to another file in this order keeps their sequence.
QList<Epoch> epochs(Database& db) {
    QList<Epoch> list;
    Statement st = db.prepare(QStringLiteral(
        "SELECT id, gen, first_delivery, first_supplier, since FROM main.forward_identity ORDER BY epoch"));
    while (st.step())
        list << Epoch{st.text(0), st.int64(1), st.int64(2), st.int64(3), st.text(4)};
    return list;
}

// The epoch number is left out and SQLite gives one above the highest present, so the order of the
// calls decides which identity is current.
void addEpoch(Database& db, const Epoch& e) {
    Statement st = db.prepare(QStringLiteral("INSERT INTO main.forward_identity (id, gen, first_delivery, "
                                             "first_supplier, since) VALUES (?, ?, ?, ?, ?)"));
    st.bind(1, e.id).bind(2, e.gen).bind(3, e.firstDelivery).bind(4, e.firstSupplier).bind(5, e.since);
    st.exec();
}

} // namespace

void registerStorage() {
    sidestorage::addTable({QStringLiteral("main"), Outbox, outboxSql()});
    sidestorage::addTable({QStringLiteral("main"), IdentityTable, identitySql()});
    sidestorage::addTable({QStringLiteral("main"), State, stateSql()});
}

void setRecording(bool on) {
    g_recording = on;
}

bool recording() {
    return g_recording;
}

// There is one notifier for the whole process: a new one replaces the last, and an empty function
// switches it off.
void setNotify(std::function<void()> notify) {
    notifier() = std::move(notify);
}

void noteDelivery(Database& db, qint64 lnummer) {
    note(db, Kind::Delivery, lnummer);
}

void noteSupplier(Database& db, qint64 lnummer) {
    note(db, Kind::Supplier, lnummer);
}

// Rows of other tables are passed over, so a caller may report a change without knowing which
// tables are forwarded.
void noteRow(Database& db, const QString& table, qint64 lnummer) {
    for (const Kind kind : {Kind::Delivery, Kind::Supplier})
        if (table.compare(tableOf(kind), Qt::CaseInsensitive) == 0)
            note(db, kind, lnummer);
}

// The newest epoch is the current one. An empty table throws, so no caller goes on with a blank
// identity.
Identity currentIdentity(Database& db) {
    Statement st =
        db.prepare(QStringLiteral("SELECT id, gen FROM main.forward_identity ORDER BY epoch DESC LIMIT 1"));
    if (!st.step())
        throw DbError(1, QStringLiteral("forward_identity is empty"));
    return Identity{st.text(0), st.int64(1)};
}

// Starts a new epoch in the copy about to be restored. Say the copy ends at delivery 100 and the
// working file had reached 130: the restored file will hand out 101 again, for another delivery.
// The new epoch begins at 101, so that row gets a new origin and is not taken for the old 101. The
// generation is one above the highest in either file: 2 in the copy and 3 in the working file give
// 4.
void renewForRestore(const QString& restoredPath, const QString& currentPath) {
    if (isJetFile(restoredPath))
        return;
    Database restored = Database::open(restoredPath, Database::Mode::ReadWrite);
    QList<Epoch> past;
    qint64 gen = 0;
    bool carried = false;
    if (restored.tableExists(IdentityTable)) {
        past = epochs(restored);
        gen = highestGen(restored);
    }
    if (QFileInfo::exists(currentPath)) {
        try {
            Database current = Database::open(currentPath, Database::Mode::ReadOnly);
            if (current.tableExists(IdentityTable)) {
                gen = std::max(gen, highestGen(current));
                // The copy has no identities of its own, as when it was made before forwarding
                // began; it takes over the working file's.
                if (past.isEmpty()) {
                    past = epochs(current);
                    carried = true;
                }
            }
        } catch (const DbError&) {
            // A damaged working database is what a restore replaces; the copy's own past serves.
        }
    }
    // Neither file has an identity, so there is no past to set the copy apart from.
    if (past.isEmpty())
        return;
    // The tables, the past and the new epoch are committed together; a failure on the way leaves
    // the copy without a half-written history.
    Transaction tx(restored);
    // mid(0, 1) takes only the CREATE TABLE. The seeding insert would put a fresh random identity
    // into the empty table, ahead of the past epochs added below.
    for (const QStringList& sql : {outboxSql(), identitySql().mid(0, 1), stateSql()})
        for (const QString& s : sql)
            restored.exec(s);
    if (carried) {
        for (const Epoch& e : std::as_const(past))
            addEpoch(restored, e);
        // Its rows were forwarded under the past identities: no upload of them again.
        setState(restored, QStringLiteral("upload_done"), 1);
    }
    addEpoch(restored, Epoch{newIdentityId(), gen + 1, nextKey(restored, QStringLiteral("Übernahmen")),
                             nextKey(restored, QStringLiteral("Adressen")),
                             QDateTime::currentDateTimeUtc().toString(Qt::ISODate)});
    tx.commit();
}

// Ordered by seq, so several changes of one row come out as they were noted and the last entry of
// the list has the highest number. For a deleted row values stays empty.
QList<Change> pending(Database& db, int limit) {
    Statement st =
        db.prepare(QStringLiteral("SELECT seq, kind, key, origin, gen, deleted, changed, vals FROM "
                                  "main.forward_outbox ORDER BY seq LIMIT ?"));
    st.bind(1, limit);
    QList<Change> list;
    while (st.step()) {
        Change c;
        c.seq = st.int64(0);
        c.kind = Kind(st.int32(1));
        c.key = st.int64(2);
        c.origin = st.text(3);
        c.gen = st.int64(4);
        c.deleted = st.int32(5) != 0;
        c.changed = st.text(6);
        if (!st.isNull(7))
            c.values = st.text(7).toUtf8();
        list << c;
    }
    return list;
}

// Removes everything up to and including seq, so pass the last number of a batch from pending()
// that was delivered whole.
void acknowledge(Database& db, qint64 seq) {
    Statement st = db.prepare(QStringLiteral("DELETE FROM main.forward_outbox WHERE seq <= ?"));
    st.bind(1, seq);
    st.exec();
}

qint64 pendingCount(Database& db) {
    Statement st = db.prepare(QStringLiteral("SELECT COUNT(*) FROM main.forward_outbox"));
    return st.step() ? st.int64(0) : 0;
}

// Queues at most `rows` old rows per call and returns whether to call again. With 500 per call,
// 1200 deliveries and 30 suppliers, the first two calls queue 500 deliveries each, the third
// queues 200 and the 30 suppliers, marks the upload done and returns false. If the last call fills
// up exactly, one more call finds nothing and sets the mark.
bool queueInitialUpload(Database& db, int rows) {
    if (stateValue(db, QStringLiteral("upload_done"), 0) == 1)
        return false;
    // Outbox rows and marks are committed together, so an interrupted call neither skips rows nor
    // queues them twice.
    Transaction tx(db);
    int queued = 0;
    for (const Kind kind : {Kind::Delivery, Kind::Supplier}) {
        const QString mark =
            kind == Kind::Delivery ? QStringLiteral("upload_delivery") : QStringLiteral("upload_supplier");
        qint64 from = stateValue(db, mark, 0);
        const qint64 until =
            stateValue(db, mark + QStringLiteral("_until"), std::numeric_limits<qint64>::max());
        Statement keys = db.prepare(QStringLiteral("SELECT \"LNummer\" FROM %1 WHERE \"LNummer\" > ? AND "
                                                   "\"LNummer\" <= ? ORDER BY \"LNummer\" LIMIT ?")
                                        .arg(quoted(tableOf(kind))));
        // The second kind gets only what the first left of the limit.
        keys.bind(1, from).bind(2, until).bind(3, rows - queued);
        QList<qint64> found;
        while (keys.step())
            found << keys.int64(0);
        for (const qint64 key : std::as_const(found)) {
            insertChange(db, kind, key, rowValues(db, kind, key));
            from = key;
        }
        // The mark is the last number queued, and the next call goes on above it; if nothing was
        // found it keeps its value.
        setState(db, mark, from);
        queued += int(found.size());
        if (queued >= rows)
            break;
    }
    const bool more = queued >= rows;
    if (!more)
        setState(db, QStringLiteral("upload_done"), 1);
    tx.commit();
    return more;
}

QStringList centralFields(Kind kind) {
    QStringList names;
    for (const FieldDef& f : forwardedFields(kind))
        names << f.name.toLower();
    return names;
}

} // namespace kvt::forwarding
