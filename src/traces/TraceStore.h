#pragma once

#include "traces/Plausibility.h"
#include "traces/Trace.h"

#include <QDate>
#include <QList>
#include <QString>
#include <optional>

namespace kvt {
class Database;
}

namespace kvt::traces {

// The trace file beside kvt420.mdb and the schema name it is attached under.
inline QString fileName() {
    return QStringLiteral("kvt420.trc");
}
inline QString alias() {
    return QStringLiteral("trc");
}

// Registers the trace file and its table with the side storage: every opening of the working database
// then attaches it (created empty when missing). Once at start, before the database is opened; tests
// call it too. Repeated calls change nothing.
void registerStorage();
// Whether the connection has the trace file attached (a connection to a template or a backup has not).
bool attached(Database& db);

// kvt420.ini [Traces] KeepYears=2: traces older than that many years are removed; 0 keeps them all.
struct Retention {
    int keepYears = 2;
    static Retention read(const QString& programFolder);
    // The first day whose traces are kept; an invalid date when all are kept.
    QDate keepFrom(const QDate& today) const;
};

// A trace as stored: its own key, the delivery record it belongs to (none for an abandoned delivery),
// what was known at the logon and its findings.
struct StoredTrace {
    qint64 id = 0;
    std::optional<qint64> lnummer;
    QString beginDate, beginTime; // yyyyMMdd, HHmmss at the logon
    QString code;
    qint64 supplierNumber = 0;
    int lastStatus = 0;
    Findings findings;
    Trace trace;
};

// Writes a trace in the caller's transaction; a trace kept for the same record before is replaced.
// Returns its key. Throws DbError.
qint64 store(Database& db, const StoredTrace& row);
// The trace of a delivery record; nothing when it has none or the trace file is not attached.
// Throws DbError; a damaged trace is reported as DbError too.
std::optional<StoredTrace> forDelivery(Database& db, qint64 lnummer);
std::optional<StoredTrace> byId(Database& db, qint64 id);
// Whether the delivery record has a trace. Throws DbError.
bool hasTrace(Database& db, qint64 lnummer);
// A deleted delivery takes its trace with it: in the caller's transaction, nothing without the trace
// file. Throws DbError.
void forgetDelivery(Database& db, qint64 lnummer);
// Removes the traces whose logon lies before `keepFrom`; returns how many. Throws DbError.
int prune(Database& db, const QDate& keepFrom);
// A trace whose record is not in the station database (a database replaced without its traces) loses
// its link, so that a later record under the same number never shows another delivery's trace; the
// trace stays, as an abandoned delivery's does. Returns how many. Throws DbError.
int unlinkOrphans(Database& db);

// The traces with findings whose logon lies in the period, in the order of their logon.
struct FlaggedDelivery {
    qint64 traceId = 0;
    std::optional<qint64> lnummer;
    QString beginDate, beginTime;
    qint64 supplierNumber = 0;
    quint32 findings = 0;
    QString findingText;
};
QList<FlaggedDelivery> flagged(Database& db, const QDate& from, const QDate& to);

} // namespace kvt::traces
