/*
 * Stores weighing traces as rows of one table in a side file that is attached to the working
 * database's connection. registerStorage has to run before that database is opened; afterwards the
 * other functions work through the same connection and so inside the caller's transaction. store
 * encodes a trace into a blob, and readOne fetches it back as hex text and decodes it for
 * forDelivery and byId. Apart from store, the functions that query the table ask attached() first
 * and answer with nothing or zero when the file is not there. Dates are yyyyMMdd text, so
 * comparing them as text follows the calendar.
 */
#include "traces/TraceStore.h"

#include "database/Database.h"
#include "database/SideStorage.h"

#include <QDir>
#include <QFile>
#include <QSettings>

namespace kvt::traces {

namespace {

// The encoded events come as hex text: the statement reads no blobs, and a trace is a few kilobytes.
const QString Columns = QStringLiteral("\"TraceId\", \"LNummer\", \"BeginDate\", \"BeginTime\", \"KeyCode\", "
                                       "\"SupplierNumber\", \"LastStatus\", "
                                       "\"Findings\", \"FindingText\", hex(\"Events\")");

QString table() {
    return alias() + QStringLiteral(".\"Traces\"");
}

// The indexes follow the order of Columns, so a change there has to be made here too. Column 9,
// the encoded events, is left to readOne, because decoding can fail.
StoredTrace readRow(Statement& st) {
    StoredTrace row;
    row.id = st.int64(0);
    if (!st.isNull(1))
        row.lnummer = st.int64(1);
    row.beginDate = st.text(2);
    row.beginTime = st.text(3);
    row.code = st.text(4);
    row.supplierNumber = st.int64(5);
    row.lastStatus = int(st.int64(6));
    // The mask travels as a 64-bit number, so a set bit 31 does not turn it negative in the table.
    row.findings.mask = quint32(st.int64(7));
    // Splitting an empty text would give a list with one empty entry, so a row without finding
    // texts keeps its empty list.
    const QString text = st.text(8);
    if (!text.isEmpty())
        row.findings.texts = text.split(QStringLiteral("; "));
    return row;
}

// `where` becomes part of the SQL and must be a fixed condition with exactly one placeholder; the
// key itself is bound. The index on LNummer is not unique, so the highest TraceId, the latest
// stored, decides.
std::optional<StoredTrace> readOne(Database& db, const QString& where, qint64 key) {
    if (!attached(db))
        return std::nullopt;
    Statement st = db.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY \"TraceId\" DESC "
                                             "LIMIT 1")
                                  .arg(Columns, table(), where));
    st.bind(1, key);
    if (!st.step())
        return std::nullopt;
    StoredTrace row = readRow(st);
    const std::optional<Trace> trace = decode(QByteArray::fromHex(st.text(9).toLatin1()));
    // A damaged trace throws instead of returning nothing, so that callers can tell it from a
    // missing one.
    if (!trace)
        throw DbError(11, QStringLiteral("Die Wiegespur %1 ist beschädigt").arg(row.id));
    row.trace = *trace;
    return row;
}

} // namespace

void registerStorage() {
    sidestorage::addFile({alias(), fileName()});
    // SQLite wants the schema before the index name and a bare table name after ON, hence alias()
    // there and table() in the first statement. AUTOINCREMENT keeps the key of a deleted trace
    // from being given to a later one.
    sidestorage::addTable(
        {alias(),
         QStringLiteral("Traces"),
         {QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (\"TraceId\" INTEGER PRIMARY KEY AUTOINCREMENT, "
                         "\"LNummer\" INTEGER, \"BeginDate\" TEXT, \"BeginTime\" TEXT, \"KeyCode\" TEXT, "
                         "\"SupplierNumber\" INTEGER, \"LastStatus\" INTEGER, \"Findings\" INTEGER NOT NULL "
                         "DEFAULT 0, \"FindingText\" TEXT, \"Events\" BLOB)")
              .arg(table()),
          QStringLiteral("CREATE INDEX IF NOT EXISTS %1.\"Traces_LNummer\" ON \"Traces\"(\"LNummer\")")
              .arg(alias()),
          QStringLiteral("CREATE INDEX IF NOT EXISTS %1.\"Traces_Begin\" ON \"Traces\"(\"BeginDate\")")
              .arg(alias())}});
}

bool attached(Database& db) {
    if (!db.isOpen())
        return false;
    // Column 1 of this list is the schema name.
    Statement list = db.prepare(QStringLiteral("PRAGMA database_list"));
    while (list.step())
        if (list.text(1) == alias())
            return true;
    return false;
}

// The default of 2 stays when the file is missing or the value is negative or no number. 0 is
// accepted, and 250 becomes 100.
Retention Retention::read(const QString& programFolder) {
    Retention r;
    const QString ini = QDir(programFolder).filePath(QStringLiteral("kvt420.ini"));
    if (!QFile::exists(ini))
        return r;
    QSettings s(ini, QSettings::IniFormat);
    bool ok = false;
    const int years = s.value(QStringLiteral("Traces/KeepYears"), r.keepYears).toInt(&ok);
    if (ok && years >= 0)
        r.keepYears = std::min(years, 100);
    return r;
}

// With 2 years, 15 June 2025 gives 15 June 2023, and 29 February 2024 gives 28 February 2022.
// prune takes the invalid date as "remove nothing".
QDate Retention::keepFrom(const QDate& today) const {
    return keepYears > 0 ? today.addYears(-keepYears) : QDate();
}

// row.id is not used: the table assigns the key, so a replaced trace gets a new one. The trace
// file must be attached, as this is not checked here.
qint64 store(Database& db, const StoredTrace& row) {
    if (row.lnummer) {
        // The old trace goes before the new one is written; only the caller's transaction brings
        // it back if the insert then fails.
        Statement old = db.prepare(QStringLiteral("DELETE FROM %1 WHERE \"LNummer\" = ?").arg(table()));
        old.bind(1, *row.lnummer);
        old.exec();
    }
    Statement ins = db.prepare(
        QStringLiteral(
            "INSERT INTO %1 (\"LNummer\", \"BeginDate\", \"BeginTime\", \"KeyCode\", \"SupplierNumber\", "
            "\"LastStatus\", \"Findings\", \"FindingText\", \"Events\") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
            .arg(table()));
    if (row.lnummer)
        ins.bind(1, *row.lnummer);
    else
        ins.bindNull(1);
    // The separator has to be the one readRow splits at.
    ins.bind(2, row.beginDate)
        .bind(3, row.beginTime)
        .bind(4, row.code)
        .bind(5, row.supplierNumber)
        .bind(6, row.lastStatus)
        .bind(7, qint64(row.findings.mask))
        .bind(8, row.findings.texts.join(QStringLiteral("; ")))
        .bindBlob(9, encode(row.trace));
    ins.exec();
    return db.lastInsertId();
}

std::optional<StoredTrace> forDelivery(Database& db, qint64 lnummer) {
    return readOne(db, QStringLiteral("\"LNummer\" = ?"), lnummer);
}

std::optional<StoredTrace> byId(Database& db, qint64 id) {
    return readOne(db, QStringLiteral("\"TraceId\" = ?"), id);
}

// Does not decode anything, so a damaged trace counts as present here while forDelivery throws for
// it.
bool hasTrace(Database& db, qint64 lnummer) {
    if (!attached(db))
        return false;
    Statement st = db.prepare(QStringLiteral("SELECT 1 FROM %1 WHERE \"LNummer\" = ? LIMIT 1").arg(table()));
    st.bind(1, lnummer);
    return st.step();
}

void forgetDelivery(Database& db, qint64 lnummer) {
    if (!attached(db))
        return;
    Statement del = db.prepare(QStringLiteral("DELETE FROM %1 WHERE \"LNummer\" = ?").arg(table()));
    del.bind(1, lnummer);
    del.exec();
}

// The day itself is kept: with 15 June 2023 a trace of 20230614 goes and one of 20230615 stays.
int prune(Database& db, const QDate& keepFrom) {
    if (!keepFrom.isValid() || !attached(db))
        return 0;
    Statement del = db.prepare(QStringLiteral("DELETE FROM %1 WHERE \"BeginDate\" < ?").arg(table()));
    del.bind(1, keepFrom.toString(QStringLiteral("yyyyMMdd")));
    del.exec();
    return db.changes();
}

int unlinkOrphans(Database& db) {
    if (!attached(db))
        return 0;
    // In SQLite, NULL NOT IN an empty list is true; without the IS NOT NULL test an empty
    // Übernahmen would also count traces that had no link.
    db.exec(QStringLiteral(
                "UPDATE %1 SET \"LNummer\" = NULL WHERE \"LNummer\" IS NOT NULL AND \"LNummer\" NOT IN "
                "(SELECT \"LNummer\" FROM main.\"Übernahmen\")")
                .arg(table()));
    return db.changes();
}

// Both days belong to the period. The events are not read, so a damaged trace is still listed, and
// TraceId settles the order within the same second.
QList<FlaggedDelivery> flagged(Database& db, const QDate& from, const QDate& to) {
    QList<FlaggedDelivery> rows;
    if (!attached(db))
        return rows;
    Statement st = db.prepare(
        QStringLiteral(
            "SELECT \"TraceId\", \"LNummer\", \"BeginDate\", \"BeginTime\", \"SupplierNumber\", "
            "\"Findings\", \"FindingText\" FROM %1 WHERE \"Findings\" <> 0 AND \"BeginDate\" BETWEEN ? "
            "AND ? ORDER BY \"BeginDate\", \"BeginTime\", \"TraceId\"")
            .arg(table()));
    st.bind(1, from.toString(QStringLiteral("yyyyMMdd"))).bind(2, to.toString(QStringLiteral("yyyyMMdd")));
    while (st.step()) {
        FlaggedDelivery f;
        f.traceId = st.int64(0);
        if (!st.isNull(1))
            f.lnummer = st.int64(1);
        f.beginDate = st.text(2);
        f.beginTime = st.text(3);
        f.supplierNumber = st.int64(4);
        f.findings = quint32(st.int64(5));
        f.findingText = st.text(6);
        rows << f;
    }
    return rows;
}

} // namespace kvt::traces
