/*
 * Settings are read from one row of the table Einstellungen, each column found by its name, and
 * copied into the caller's Konfiguration. Errors raised on the way are caught in
 * einstellungenladen and returned as a value, whereas the two store functions let them pass to
 * their caller. Loading is not all or nothing: after an error, the members read before it hold new
 * values and the later ones their previous values. The store functions change the database only,
 * not a Konfiguration already loaded.
 */
#include "database/Configuration.h"

#include "database/Database.h"

#include <functional>
#include <sqlcipher/sqlite3.h>

namespace kvt {

QString programCaption() {
    return QStringLiteral("KVT 420; %1.%2.%3 - 05.04.2016")
        .arg(KVT_VERSION_MAJOR)
        .arg(KVT_VERSION_MINOR)
        .arg(KVT_VERSION_PATCH);
}

namespace {

// Reads fields of the row the statement stands on. It keeps only a reference, so the statement
// must outlive it and stay on that row.
class RowReader {
public:
    explicit RowReader(Statement& st) : m_st(st) {}

    // Calls `assign` with the column unless the field is null; a missing field is an error.
    void read(const QString& field, const std::function<void(int)>& assign) {
        const int col = m_st.columnIndex(field);
        // A missing column is told apart from a null value: the first stops the load and names the
        // field, the second is skipped.
        if (col < 0)
            throw DbError(
                SQLITE_ERROR,
                QStringLiteral("Das Feld '%1' ist in der Tabelle Einstellungen nicht vorhanden").arg(field));
        if (!m_st.isNull(col))
            assign(col);
    }
    void text(const QString& field, QString& member) {
        // Cleared first, so a null field gives an empty text and not the one from an earlier load.
        member.clear();
        read(field, [&](int c) { member = m_st.text(c).trimmed(); });
    }
    // A null field leaves the number as it was, so a default or an earlier value survives; the
    // other number readers do the same.
    void i16(const QString& field, qint16& member) {
        read(field, [&](int c) { member = m_st.int16(c); });
    }
    void i32(const QString& field, qint32& member) {
        read(field, [&](int c) { member = m_st.int32(c); });
    }
    void cur(const QString& field, Currency& member) {
        read(field, [&](int c) { member = m_st.currency(c); });
    }

private:
    Statement& m_st;
};

} // namespace

std::optional<DbError> einstellungenladen(Database& db, Konfiguration& k) {
    try {
        // Selecting all columns lets the row be fetched even if a field is missing, so that the
        // reader can report which one it is.
        Statement st = db.prepare(QStringLiteral("SELECT * FROM \"Einstellungen\" LIMIT 1"));
        // An empty table counts as an error, and k is still untouched at this point.
        if (!st.step())
            throw DbError(SQLITE_NOTFOUND,
                          QStringLiteral("Kein aktueller Datensatz in der Tabelle Einstellungen"));
        RowReader r(st);
        r.text(QStringLiteral("Name"), k.Name);
        r.text(QStringLiteral("Anschrift1"), k.Anschrift1);
        r.text(QStringLiteral("Anschrift2"), k.Anschrift2);
        r.text(QStringLiteral("Zusatz1"), k.Zusatz1);
        r.text(QStringLiteral("Zusatz2"), k.Zusatz2);
        r.text(QStringLiteral("Zusatz3"), k.Zusatz3);
        r.i16(QStringLiteral("Waage"), k.Waage);
        r.i16(QStringLiteral("schloss"), k.schloss);
        r.i16(QStringLiteral("relais"), k.relais);
        r.i16(QStringLiteral("scanner"), k.scanner);
        r.i16(QStringLiteral("Dosierpumpe"), k.Dosierpumpe);
        r.i16(QStringLiteral("COMPortwaage"), k.COMPortwaage);
        r.i32(QStringLiteral("Wartezeitgrundtakt"), k.Wartezeitgrundtakt);
        r.i32(QStringLiteral("Wartezeitstabil"), k.Wartezeitstabil);
        r.i16(QStringLiteral("Stabilsignal"), k.Stabilsignal);
        r.cur(QStringLiteral("Kalibrierfaktor"), k.Kalibrierfaktor);
        r.cur(QStringLiteral("Maxlieferung"), k.Maxlieferung);
        r.i16(QStringLiteral("COMPortschloss"), k.COMPortschloss);
        r.i16(QStringLiteral("COMPortrelais"), k.COMPortrelais);
        r.i32(QStringLiteral("Laufzeitpumpe"), k.Laufzeitpumpe);
        r.i32(QStringLiteral("Wartezeitrührwerk"), k.Wartezeitrührwerk);
        r.i16(QStringLiteral("COMPortscanner"), k.COMPortscanner);
        r.i16(QStringLiteral("Probenummerlänge"), k.Probenummerlänge);
        // Stored as currency, used as whole seconds.
        r.read(QStringLiteral("Probewartezeit"),
               [&](int c) { k.Probewartezeit = qint32(st.currency(c).runden().whole()); });
        r.i16(QStringLiteral("ComPortDosierpumpe"), k.ComPortDosierpumpe);
        r.i16(QStringLiteral("Durchschnittswerte"), k.Durchschnittswerte);
        r.cur(QStringLiteral("Kalibrierfaktorabschnitt55"), k.Kalibrierfaktorabschnitt55);
        r.cur(QStringLiteral("Gesamtkalibrierfaktor"), k.Gesamtkalibrierfaktor);
        r.i16(QStringLiteral("Beginnmonat"), k.Beginnmonat);
        // Columns count from 1 and the arrays from 0: n = 0 reads AS1, ASZeit1 and ASPfad1 into
        // index 0, and n = 4 reads the fields ending in 5.
        for (int n = 0; n < 5; ++n) {
            r.i16(QStringLiteral("AS%1").arg(n + 1), k.AS[size_t(n)]);
            // The text is made exactly six characters long, by padding or cutting: "8:30" gets two
            // trailing spaces, and "08:30:00" becomes "08:30:".
            r.read(QStringLiteral("ASZeit%1").arg(n + 1),
                   [&](int c) { k.ASZeit[size_t(n)] = st.text(c).leftJustified(6, QLatin1Char(' '), true); });
            // Unlike the text fields above, a null here keeps the previous path, since nothing
            // clears it first.
            r.read(QStringLiteral("ASPfad%1").arg(n + 1),
                   [&](int c) { k.ASPfad[size_t(n)] = st.text(c).trimmed(); });
        }
        r.i16(QStringLiteral("Probenahmeaktiv"), k.Probenahmeaktiv);
    } catch (const DbError& e) {
        // The first error ends the load, so a caller that goes on with k works with a mixture of
        // new and previous values.
        return e;
    }
    return std::nullopt;
}

void storeProbenahmeaktiv(Database& db, qint16 value) {
    // Without a WHERE clause every row gets the value, so it does not matter which row the load
    // picks.
    Statement st = db.prepare(QStringLiteral("UPDATE \"Einstellungen\" SET \"Probenahmeaktiv\" = ?"));
    st.bind(1, qint64(value));
    st.exec();
}

void storePort(Database& db, const QString& field, int port) {
    // A column name cannot be bound as a parameter, so it is quoted into the statement and only
    // the port is bound. arg replaces %1 and %2, while ?1 is left for SQLite. The field must be an
    // existing column, or the statement fails.
    Statement update = db.prepare(
        QStringLiteral("UPDATE %1 SET %2 = ?1").arg(quoted(QStringLiteral("Einstellungen")), quoted(field)));
    update.bind(1, port);
    update.exec();
}

} // namespace kvt
