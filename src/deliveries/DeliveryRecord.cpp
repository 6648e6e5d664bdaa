/*
 * Reads and writes single deliveries for the editor and words the log lines about their changes.
 * save() first brings the values into their stored form, then writes the row and its forwarding
 * note in one transaction and, in change mode, hands back the row as it was. From such before and
 * after records correctionTrail builds its lines by comparing the shown texts; deletionTrail needs
 * just the record read before the deletion. The trails are plain text until logTrail passes them
 * to the event log, apart from the database transaction.
 */
#include "deliveries/DeliveryRecord.h"

#include "database/Database.h"
#include "forwarding/Outbox.h"
#include "log/EventLog.h"
#include "reception/DeliveryList.h"

#include <sqlcipher/sqlite3.h>

namespace kvt::delivery {

namespace {

// readRecord fetches by position, so a column added or moved here must be added or moved there as
// well.
const QString Columns = QStringLiteral(
    "\"LNummer\", \"Nummer\", \"Status\", \"Aktiv\", \"DatumBeginn\", \"ZeitBeginn\", \"DatumEnde\", "
    "\"ZeitEnde\", \"GewichtBeginn\", \"GewichtEnde\", \"Gewicht\", \"Code\", \"Adresse\", "
    "\"AdresseNummer\", "
    "\"AdresseBezeichnung\", \"ProbeNummer\"");

Currency currencyOrZero(const Statement& st, int col) {
    return st.isNull(col) ? Currency() : st.currency(col);
}

DeliveryRecord readRecord(const Statement& st) {
    DeliveryRecord r;
    r.lnummer = st.int64(0);
    r.nummer = st.int64(1);
    r.status = st.int16(2);
    // A null Aktiv reads as 0, although a fresh DeliveryRecord starts with 1.
    r.aktiv = st.isNull(3) ? 0 : st.int16(3);
    r.datumBeginn = st.text(4);
    r.zeitBeginn = st.text(5);
    r.datumEnde = st.text(6);
    r.zeitEnde = st.text(7);
    r.gewichtBeginn = currencyOrZero(st, 8);
    r.gewichtEnde = currencyOrZero(st, 9);
    r.gewicht = currencyOrZero(st, 10);
    r.code = st.text(11);
    r.adresse = st.int64(12);
    r.adresseNummer = st.int64(13);
    r.bezeichnung = st.text(14);
    r.probeNummer = st.text(15);
    return r;
}

// Looks at all rows, whatever their Aktiv or Status, so the number of an inactive delivery is
// taken too.
bool numberExists(Database& db, qint64 nummer) {
    Statement st = db.prepare(QStringLiteral("SELECT 1 FROM \"Übernahmen\" WHERE \"Nummer\" = ? LIMIT 1"));
    st.bind(1, nummer);
    return st.step();
}

// The values in the order of the statements below: Nummer, dates and times, weights, supplier.
void bindValues(Statement& st, const DeliveryRecord& r) {
    // Positions 1 to 11 are shared by the INSERT and the UPDATE; both must list their placeholders
    // in this order. The UPDATE's key follows as number 12.
    st.bind(1, r.nummer)
        .bind(2, r.datumBeginn)
        .bind(3, r.zeitBeginn)
        .bind(4, r.datumEnde)
        .bind(5, r.zeitEnde)
        .bind(6, r.gewicht)
        .bind(7, r.probeNummer)
        .bind(8, r.adresse)
        .bind(9, r.adresseNummer)
        .bind(10, r.bezeichnung)
        .bind(11, r.code);
}

// Returns the LNummer the database gave the row; the one in `r` is not used.
qint64 insertRow(Database& db, const DeliveryRecord& r) {
    Statement st = db.prepare(QStringLiteral(
        "INSERT INTO \"Übernahmen\" (\"Status\", \"Aktiv\", \"GewichtBeginn\", \"GewichtEnde\", \"Nummer\", "
        "\"DatumBeginn\", \"ZeitBeginn\", \"DatumEnde\", \"ZeitEnde\", \"Gewicht\", \"ProbeNummer\", "
        "\"Adresse\", \"AdresseNummer\", \"AdresseBezeichnung\", \"Code\") "
        "VALUES (0, 1, 0, 0, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    bindValues(st, r);
    st.exec();
    return db.lastInsertId();
}

// Does not notice when no row has that LNummer; save() makes sure of it beforehand by reading the
// row in the same transaction.
void updateRow(Database& db, const DeliveryRecord& r) {
    Statement st = db.prepare(QStringLiteral(
        "UPDATE \"Übernahmen\" SET \"Status\" = 0, \"Aktiv\" = 1, \"GewichtBeginn\" = 0, \"GewichtEnde\" = "
        "0, "
        "\"Nummer\" = ?, \"DatumBeginn\" = ?, \"ZeitBeginn\" = ?, \"DatumEnde\" = ?, \"ZeitEnde\" = ?, "
        "\"Gewicht\" = ?, \"ProbeNummer\" = ?, \"Adresse\" = ?, \"AdresseNummer\" = ?, "
        "\"AdresseBezeichnung\" = ?, \"Code\" = ? WHERE \"LNummer\" = ?"));
    bindValues(st, r);
    st.bind(12, r.lnummer);
    st.exec();
}

// Rounded to whole kilograms before it is shown, so fractions do not appear in the trail.
QString weight(Currency value, const QLocale& locale) {
    return locale.toString(qlonglong(value.runden().whole())) + QStringLiteral(" kg");
}

QString supplier(const DeliveryRecord& r) {
    return QString::number(r.adresseNummer) + QLatin1Char(' ') + r.bezeichnung.trimmed();
}

// Makes an empty value visible in the log, where "Code: (leer) → A1" is clearer than a gap.
QString orEmpty(const QString& value) {
    return value.isEmpty() ? QStringLiteral("(leer)") : value;
}

// The fields a delivery is shown and corrected by, with their log names.
struct TrailField {
    const char* name;
    // A plain function pointer, which works because the lambdas below capture nothing; the locale
    // is therefore passed in with each call.
    QString (*shown)(const DeliveryRecord&, const QLocale&);
};

// The order here is the order of the lines in the log. Names are UTF-8 and are decoded when a line
// is built.
const TrailField TrailFields[] = {
    {"Nummer", [](const DeliveryRecord& r, const QLocale&) { return QString::number(r.nummer); }},
    {"Lieferant", [](const DeliveryRecord& r, const QLocale&) { return supplier(r); }},
    {"Code", [](const DeliveryRecord& r, const QLocale&) { return orEmpty(r.code.trimmed()); }},
    {"Probenummer", [](const DeliveryRecord& r, const QLocale&) { return orEmpty(r.probeNummer.trimmed()); }},
    {"Datum Beginn",
     [](const DeliveryRecord& r, const QLocale&) { return orEmpty(shownDate(r.datumBeginn)); }},
    {"Zeit Beginn", [](const DeliveryRecord& r, const QLocale&) { return orEmpty(shownTime(r.zeitBeginn)); }},
    {"Gewicht", [](const DeliveryRecord& r, const QLocale& l) { return weight(r.gewicht, l); }},
    {"Datum Ende", [](const DeliveryRecord& r, const QLocale&) { return orEmpty(shownDate(r.datumEnde)); }},
    {"Zeit Ende", [](const DeliveryRecord& r, const QLocale&) { return orEmpty(shownTime(r.zeitEnde)); }},
    {"Gewicht Beginn", [](const DeliveryRecord& r, const QLocale& l) { return weight(r.gewichtBeginn, l); }},
    {"Gewicht Ende", [](const DeliveryRecord& r, const QLocale& l) { return weight(r.gewichtEnde, l); }},
    {"Status", [](const DeliveryRecord& r, const QLocale&) { return QString::number(r.status); }},
    {"Aktiv", [](const DeliveryRecord& r, const QLocale&) { return QString::number(r.aktiv); }},
};

// Trail lines stand one level below the save's or deletion's own line.
const QString TrailIndent = QStringLiteral("            ");

} // namespace

std::optional<DeliveryRecord> read(Database& db, qint64 lnummer) {
    Statement st = db.prepare(QStringLiteral("SELECT ") + Columns +
                              QStringLiteral(" FROM \"Übernahmen\" WHERE \"LNummer\" = ?"));
    st.bind(1, lnummer);
    if (!st.step())
        return std::nullopt;
    return readRecord(st);
}

// MAX over an empty table still yields one row, holding NULL, so the null test is what gives 1 for
// the first delivery. With 41 as the highest number the result is 42; gaps below it are not
// filled.
qint64 nextNumber(Database& db) {
    Statement st = db.prepare(QStringLiteral("SELECT MAX(\"Nummer\") FROM \"Übernahmen\""));
    if (!st.step() || st.isNull(0))
        return 1;
    return st.int64(0) + 1;
}

// Gives the same values that the SQL of insertRow and updateRow sets as constants, so a trail made
// from this record matches the stored row. Status, Aktiv and the two partial weights of the input
// are ignored.
DeliveryRecord asWritten(const DeliveryRecord& values) {
    DeliveryRecord r = values;
    r.status = 0;
    r.aktiv = 1;
    r.gewichtBeginn = Currency();
    r.gewichtEnde = Currency();
    // The last argument cuts longer names: "Huber" gets 25 blanks, and a name of 35 characters
    // loses its last 5.
    r.bezeichnung = values.bezeichnung.leftJustified(NameWidth, QLatin1Char(' '), true);
    r.probeNummer = values.probeNummer.trimmed();
    return r;
}

SaveOutcome save(Database& db, EditMode mode, const DeliveryRecord& values) {
    const DeliveryRecord row = asWritten(values);
    SaveOutcome outcome;
    // Opened before the first read, so the check and the write that relies on it belong to the
    // same transaction. Each way out before the commit leaves the database as it was.
    Transaction tx(db);
    if (mode == EditMode::Change) {
        // Must come before the update, since the old values are gone afterwards and the correction
        // trail needs them.
        outcome.before = read(db, row.lnummer);
        if (!outcome.before)
            throw DbError(SQLITE_NOTFOUND, QStringLiteral("Die Lieferung ist nicht mehr vorhanden."));
        updateRow(db, row);
        outcome.lnummer = row.lnummer;
    } else {
        // Nummer keeps no unique index (change mode allows any number): the test is the editor's.
        if (numberExists(db, row.nummer)) {
            // No exception here: a number already in use is an ordinary answer to the editor.
            // Nothing has been written yet, and lnummer stays 0.
            outcome.result = SaveResult::NumberExists;
            return outcome;
        }
        outcome.lnummer = insertRow(db, row);
    }
    // Needs the LNummer, so it follows the insert. It stands before the commit so that a delivery
    // is not stored without its note, nor a note without its delivery.
    forwarding::noteDelivery(db, outcome.lnummer);
    tx.commit();
    return outcome;
}

QStringList correctionTrail(const DeliveryRecord& before, const DeliveryRecord& after,
                            const QLocale& locale) {
    QStringList lines;
    for (const TrailField& f : TrailFields) {
        // Compares the shown texts, not the raw values. Blanks padded to a name or a weight change
        // that rounds to the same kilogram therefore give no line, and two equal records give an
        // empty list.
        const QString old = f.shown(before, locale), now = f.shown(after, locale);
        if (old != now)
            lines << TrailIndent + QString::fromUtf8(f.name) + QStringLiteral(": ") + old +
                         QStringLiteral(" → ") + now;
    }
    return lines;
}

QStringList deletionTrail(const DeliveryRecord& deleted, const QLocale& locale) {
    // Trimming removes the separating blank when the date or the time is missing; with both
    // missing the text is empty and shows as "(leer)".
    auto moment = [](const QString& date, const QString& time) {
        return orEmpty((shownDate(date) + QLatin1Char(' ') + shownTime(time)).trimmed());
    };
    return {TrailIndent + QStringLiteral("Nummer: ") + QString::number(deleted.nummer),
            TrailIndent + QStringLiteral("Lieferant: ") + supplier(deleted),
            TrailIndent + QStringLiteral("Gewicht: ") + weight(deleted.gewicht, locale),
            TrailIndent + QStringLiteral("Beginn: ") + moment(deleted.datumBeginn, deleted.zeitBeginn),
            TrailIndent + QStringLiteral("Ende: ") + moment(deleted.datumEnde, deleted.zeitEnde),
            TrailIndent + QStringLiteral("Probenummer: ") + orEmpty(deleted.probeNummer.trimmed())};
}

// Call it after the database work is finished, with all lines of one trail together so that they
// stay in one block.
void logTrail(const QStringList& lines) {
    // The delivery is stored; a log that cannot be written must not undo that.
    logLines(lines);
}

} // namespace kvt::delivery
