/*
 * Creates a station database from nothing: tables and indexes come from the schema, then one
 * settings row and one placeholder supplier go in. All of it runs in a single transaction, so a
 * failure before the commit leaves no half-filled station. The settings values are gathered in one
 * map from three sources, where station defaults win over the schema's upgrade values and the
 * password fields are set last. The insert statement is then built from that map.
 */
#include "database/Template.h"

#include "database/Database.h"
#include "database/PasswordRecord.h"
#include "database/Schema.h"

#include <QMap>
#include <QStringList>

namespace kvt {

namespace {

// Station defaults for the fields the upgrade does not fill (documented in the README).
QMap<QString, QVariant> stationDefaults() {
    // The mark is set to the current version, so versionkontrolle finds nothing to upgrade in a
    // new file. An entry here also keeps the schema's upgrade value for the same field from being
    // used.
    return {
        {QStringLiteral("Name"), QString()},
        {QStringLiteral("Anschrift1"), QString()},
        {QStringLiteral("Anschrift2"), QString()},
        {QStringLiteral("Zusatz1"), QString()},
        {QStringLiteral("Zusatz2"), QString()},
        {QStringLiteral("Zusatz3"), QString()},
        {QStringLiteral("Waage"), 0},
        {QStringLiteral("schloss"), 0},
        {QStringLiteral("relais"), 0},
        {QStringLiteral("scanner"), 0},
        {QStringLiteral("COMPortwaage"), 1},
        {QStringLiteral("COMPortschloss"), 2},
        {QStringLiteral("COMPortrelais"), 3},
        {QStringLiteral("COMPortscanner"), 4},
        {QStringLiteral("ComPortDosierpumpe"), 1},
        {QStringLiteral("Wartezeitgrundtakt"), 250},
        {QStringLiteral("Wartezeitstabil"), 5},
        {QStringLiteral("Stabilsignal"), 1},
        {QStringLiteral("Laufzeitpumpe"), 10},
        {QStringLiteral("Wartezeitrührwerk"), 60},
        {QStringLiteral("datenbankversion3"), schema::CurrentVersion},
    };
}

// Numbers of any width go in as 64-bit integers; a value that is missing becomes NULL instead of
// 0.
void bindValue(Statement& st, int index, const QVariant& v) {
    if (!v.isValid() || v.isNull())
        st.bindNull(index);
    else if (v.typeId() == QMetaType::QString)
        st.bind(index, v.toString());
    else
        st.bind(index, v.toLongLong());
}

} // namespace

void createStationTemplate(const QString& path) {
    Database db = Database::open(path, Database::Mode::Create);
    Transaction tx(db);
    schema::createTables(db);
    schema::ensureIndexes(db);

    const TableDef& settings = schema::table(QStringLiteral("Einstellungen"));
    QMap<QString, QVariant> values = stationDefaults();
    // Fields with neither a station default nor an upgrade value stay out of the INSERT and get
    // the column's own default.
    for (const FieldDef& f : settings.fields)
        if (f.upgradeValue.isValid() && !values.contains(f.name))
            values.insert(f.name, f.upgradeValue);
    const QString passwords = password::makeEmptyField();
    // insert() replaces an entry already in the map, so these win over any upgrade value. Each
    // field gets a filler of its own.
    values.insert(QStringLiteral("Programmstatus1"), passwords);
    values.insert(QStringLiteral("Programmstatus2"), password::makeEmptyField());

    QStringList names, marks;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        names << quoted(it.key());
        marks << QStringLiteral("?");
    }
    Statement ins = db.prepare(QStringLiteral("INSERT INTO \"Einstellungen\" (%1) VALUES (%2)")
                                   .arg(names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
    int i = 1;
    // A QMap runs in key order, so this second pass meets the fields in the same order as the
    // names and marks above. SQLite counts parameters from 1.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        bindValue(ins, i++, it.value());
    ins.exec();

    Statement ph = db.prepare(QStringLiteral(
        "INSERT INTO \"Adressen\" (\"Nummer\", \"Name\", \"Anschrift1\", \"Anschrift2\", \"Code\", "
        "\"Aktiv\", \"Status\", "
        "\"Kontingent\", \"Kontingentmonat\", \"Startliefermenge\", \"EVSNummer\", \"GENNummer\") "
        "VALUES (0, ?, '', '', '', 1, 0, 0, 0, 0, '', '')"));
    ph.bind(1, QString::fromUtf8(schema::PlaceholderName));
    ph.exec();
    tx.commit();
}

} // namespace kvt
