/*
 * Describes the station's tables as data and turns that description into SQL. Every field carries
 * a step number, and createTableSql takes only the fields whose step lies below the requested
 * version, so one list yields the older layouts as well as the newest. The table and relation
 * lists are built on first use and then shared for the life of the program. Relations and indexes
 * refer to tables and columns by name, so a renamed field has to be changed there too.
 * createTables must run before ensureIndexes, which needs the tables to exist.
 */
#include "database/Schema.h"

#include "database/Database.h"

#include <array>
#include <stdexcept>

namespace kvt {

// Ignores case, as SQLite does for ASCII letters in column names.
bool TableDef::hasField(const QString& field) const {
    for (const FieldDef& f : fields)
        if (f.name.compare(field, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

namespace schema {

namespace {

using T = FieldType;

// Step 0 marks a field of the first layout. The value stays in the definition: columnSql writes no
// DEFAULT clause, so a new table does not fill it in by itself.
FieldDef f(const char* name, FieldType type, int size = 0, int step = 0, QVariant value = {}) {
    return FieldDef{QString::fromUtf8(name), type, size, step, value};
}

// Entry n - 1 belongs to section n. The values climb from 20 to 100 at sections 24 to 27 and fall
// to 1 at the 55th. More entries than SectionCount would not compile, while missing ones would
// silently be 0.
constexpr std::array<int, SectionCount> Curve = {20, 38, 42, 50, 55, 61, 66, 71, 76, 79,  82,  85,  87,  89,
                                                 91, 93, 95, 96, 97, 98, 98, 99, 99, 100, 100, 100, 100, 99,
                                                 99, 98, 98, 97, 96, 95, 93, 91, 89, 87,  85,  82,  79,  76,
                                                 71, 66, 61, 55, 50, 42, 38, 20, 15, 10,  5,   2,   1};

// The order in which fields are added is the column order of the created table. The first group
// has step 0; later groups name their step.
TableDef einstellungen() {
    TableDef t{QStringLiteral("Einstellungen"), {}};
    for (const char* n : {"Name", "Anschrift1", "Anschrift2", "Zusatz1", "Zusatz2", "Zusatz3"})
        t.fields << f(n, T::Text, 50);
    t.fields << f("Waage", T::Integer) << f("schloss", T::Integer) << f("relais", T::Integer)
             << f("scanner", T::Integer) << f("COMPortwaage", T::Integer) << f("COMPortschloss", T::Integer)
             << f("COMPortrelais", T::Integer) << f("COMPortscanner", T::Integer)
             << f("Wartezeitgrundtakt", T::Long) << f("Wartezeitstabil", T::Long)
             << f("Stabilsignal", T::Integer) << f("Laufzeitpumpe", T::Long)
             << f("Wartezeitrührwerk", T::Long) << f("datenbankversion3", T::Integer);
    // The numbers after the type are size, step and value. Step 1 means the column is absent in
    // version 1 and present from version 2 on.
    t.fields << f("Beginnmonat", T::Integer, 0, 1, 0);
    t.fields << f("Probenummerlänge", T::Integer, 0, 3, 11);
    t.fields << f("Probewartezeit", T::Currency, 0, 4, 120);
    // Step 5 fills the password fields with fresh filler; see PasswordRecord.
    t.fields << f("Programmstatus1", T::Memo, 0, 5) << f("Programmstatus2", T::Memo, 0, 5);
    t.fields << f("Kalibrierfaktor", T::Currency, 0, 6, 100);
    t.fields << f("Dosierpumpe", T::Integer, 0, 7, 0) << f("Gesamtkalibrierfaktor", T::Currency, 0, 7, 100);
    t.fields << f("Gesamtkalibrierfaktorh", T::Currency, 0, 8, 100);
    // One column per section, its value taken from the curve: section 1 gets 20, section 25 gets
    // 100. The names are computed, so FieldDef is filled directly instead of through f.
    for (int n = 1; n <= SectionCount; ++n)
        t.fields << FieldDef{QStringLiteral("Kalibrierfaktorabschnitt%1").arg(n), T::Currency, 0, 8,
                             Curve[n - 1]};
    t.fields << f("Durchschnittswerte", T::Integer, 0, 8, 4);
    t.fields << f("Dosierpumpenachlaufzeit", T::Integer, 0, 10, 5)
             << f("Dosierpumpenachlaufstufe", T::Integer, 0, 10, 50);
    t.fields << f("Maxlieferung", T::Currency, 0, 11, 2800);
    t.fields << f("ComPortDosierpumpe", T::Integer, 0, 13, 1);
    // Adds three columns per round, so the table has AS1, ASZeit1, ASPfad1, then AS2 and so on.
    for (int n = 1; n <= 5; ++n) {
        t.fields << FieldDef{QStringLiteral("AS%1").arg(n), T::Integer, 0, 14, 0};
        t.fields << FieldDef{QStringLiteral("ASZeit%1").arg(n), T::Text, 6, 14, QStringLiteral("000000")};
        t.fields << FieldDef{QStringLiteral("ASPfad%1").arg(n), T::Text, 255, 14, QString(QLatin1String(""))};
    }
    t.fields << f("Probenahmeaktiv", T::Integer, 0, 15, 1);
    return t;
}

// LNummer is the automatic key that other tables refer to; Nummer is a separate number, kept
// unique by an index from indexSql.
TableDef adressen() {
    TableDef t{QStringLiteral("Adressen"), {}};
    t.fields << f("LNummer", T::Counter) << f("Nummer", T::Long) << f("Name", T::Text, 50)
             << f("Anschrift1", T::Text, 50) << f("Anschrift2", T::Text, 50) << f("Code", T::Text, 50)
             << f("Aktiv", T::Integer) << f("Status", T::Integer) << f("Anmerkung", T::Memo);
    t.fields << f("Kontingent", T::Currency, 0, 2, 0);
    t.fields << f("Startliefermenge", T::Currency, 0, 9, 0);
    t.fields << f("EVSNummer", T::Text, 10, 16, QString(QLatin1String("")))
             << f("GENNummer", T::Text, 10, 16, QString(QLatin1String("")));
    t.fields << f("Kontingentmonat", T::Integer, 0, 17, 0);
    return t;
}

// Adresse holds the LNummer of a row in Adressen, as foreignKeys declares, not its Nummer. Dates
// and times are short texts here, unlike the DATETIME columns a conversion can create.
TableDef uebernahmen() {
    TableDef t{QStringLiteral("Übernahmen"), {}};
    t.fields << f("LNummer", T::Counter) << f("Nummer", T::Long) << f("Status", T::Integer)
             << f("Aktiv", T::Integer) << f("DatumBeginn", T::Text, 8) << f("ZeitBeginn", T::Text, 6)
             << f("DatumEnde", T::Text, 8) << f("ZeitEnde", T::Text, 6) << f("GewichtBeginn", T::Currency)
             << f("GewichtEnde", T::Currency) << f("Gewicht", T::Currency) << f("Code", T::Text, 50)
             << f("Adresse", T::Long) << f("AdresseNummer", T::Long) << f("AdresseBezeichnung", T::Text, 50)
             << f("ProbeNummer", T::Text, 64);
    t.fields << f("IDWaage", T::Long, 0, 12, 0);
    return t;
}

// The common shape of the four simple lists. Extra fields follow the five shared ones; Nummer has
// to stay among these, since indexSql puts a unique index on it for each of these tables.
TableDef master(const char* name, QList<FieldDef> extra) {
    TableDef t{QString::fromUtf8(name), {}};
    t.fields << f("LNummer", T::Counter) << f("Nummer", T::Long) << f("Bezeichnung", T::Text, 50)
             << f("Aktiv", T::Integer) << f("Anmerkung", T::Memo);
    t.fields << extra;
    return t;
}

TableDef wiegungen() {
    TableDef t{QStringLiteral("Wiegungen"), {}};
    t.fields << f("LNummer", T::Counter) << f("Datum", T::Text, 8) << f("Zeit", T::Text, 6)
             << f("Gewicht", T::Currency) << f("Zuordnung", T::Long) << f("Artikel", T::Long)
             << f("Schlag", T::Long) << f("Fahrzeug1", T::Long) << f("Fahrzeug2", T::Long)
             << f("Fahrzeug3", T::Long);
    return t;
}

} // namespace

// Built once, on the first call, and never changed afterwards, so references to its entries stay
// valid. createTables creates the tables in this order.
const QList<TableDef>& tables() {
    static const QList<TableDef> all = {
        einstellungen(),
        adressen(),
        uebernahmen(),
        master("Fahrzeuge", {f("Kennzeichen", T::Text, 20), f("Eigengewicht", T::Currency)}),
        master("Artikel", {}),
        master("Schläge", {f("Fläche", T::Currency), f("Entfernung", T::Currency)}),
        master("Zuordnungen", {}),
        wiegungen(),
    };
    return all;
}

// Returns a reference into the shared list. An unknown name throws instead of giving an empty
// definition.
const TableDef& table(const QString& name) {
    for (const TableDef& t : tables())
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return t;
    throw std::out_of_range("unknown table");
}

int sectionCurve(int section) {
    // Sections count from 1. at() checks the range, so section 0 or one past the end throws
    // std::out_of_range.
    return Curve.at(section - 1);
}

// SQLite derives its handling from these type names: SMALLINT and INTEGER prefer integers,
// CURRENCY falls under numeric, VARCHAR and LONGTEXT under text. The length in VARCHAR is only
// declared; SQLite does not cut or reject longer text.
QString columnSql(const FieldDef& field) {
    QString type;
    switch (field.type) {
    case T::Integer:
        type = QStringLiteral("SMALLINT");
        break;
    case T::Long:
        type = QStringLiteral("INTEGER");
        break;
    case T::Currency:
        type = QStringLiteral("CURRENCY");
        break;
    case T::Text:
        type = QStringLiteral("VARCHAR(%1)").arg(field.size > 0 ? field.size : 255);
        break;
    case T::Memo:
        type = QStringLiteral("LONGTEXT");
        break;
    case T::Counter:
        // AUTOINCREMENT is accepted only with exactly INTEGER PRIMARY KEY. It keeps the numbers of
        // deleted rows from being given out again, while an INSERT may still supply its own value.
        type = QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
        break;
    }
    return quoted(field.name) + QLatin1Char(' ') + type;
}

const QList<ForeignKey>& foreignKeys() {
    static const QList<ForeignKey> keys{{QStringLiteral("Übernahmen"), QStringLiteral("Adresse"),
                                         QStringLiteral("Adressen"), QStringLiteral("LNummer")}};
    return keys;
}

// For version 3 the steps 0 to 2 are taken: Adressen has Kontingent from step 2 but not
// Startliefermenge from step 9. Relations follow the columns because SQLite wants table
// constraints last. Their columns have step 0, so they exist in every version from 1 on.
QString createTableSql(const TableDef& table, int version) {
    QStringList cols;
    for (const FieldDef& field : table.fields)
        if (field.step < version)
            cols << columnSql(field);
    // Declared for tools that read the relation (reports); SQLite does not enforce it here.
    for (const ForeignKey& fk : foreignKeys())
        if (table.name == fk.childTable)
            cols << QStringLiteral("FOREIGN KEY (%1) REFERENCES %2(%3)")
                        .arg(quoted(fk.childColumn), quoted(fk.parentTable), quoted(fk.parentColumn));
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(quoted(table.name), cols.join(QStringLiteral(", ")));
}

// IF NOT EXISTS lets the statements run again on a file that already has the indexes. All indexed
// columns have step 0, so the list fits older layouts too.
QStringList indexSql() {
    QStringList sql;
    for (const char* t : {"Adressen", "Fahrzeuge", "Artikel", "Schläge", "Zuordnungen"}) {
        const QString name = QString::fromUtf8(t);
        // Creating a unique index fails when the table already holds the same Nummer twice;
        // several NULLs are allowed.
        sql << QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS %1 ON %2(\"Nummer\")")
                   .arg(quoted(name + QStringLiteral("_Nummer")), quoted(name));
    }
    // The index on Adresse and DatumBeginn serves queries for one supplier, with or without a date
    // range. A search by date alone cannot seek in it, as Adresse comes first, so DatumBeginn has
    // its own index.
    sql << QStringLiteral("CREATE INDEX IF NOT EXISTS \"Adressen_Code\" ON \"Adressen\"(\"Code\")")
        << QStringLiteral(
               "CREATE INDEX IF NOT EXISTS \"Übernahmen_Adresse_Datum\" ON \"Übernahmen\"(\"Adresse\", "
               "\"DatumBeginn\")")
        << QStringLiteral(
               "CREATE INDEX IF NOT EXISTS \"Übernahmen_Datum\" ON \"Übernahmen\"(\"DatumBeginn\")")
        << QStringLiteral("CREATE INDEX IF NOT EXISTS \"Übernahmen_Nummer\" ON \"Übernahmen\"(\"Nummer\")");
    return sql;
}

// Meant for a database without these tables: the statements have no IF NOT EXISTS, so an existing
// table makes them fail.
void createTables(Database& db, int version) {
    for (const TableDef& t : tables())
        db.exec(createTableSql(t, version));
}

void ensureIndexes(Database& db) {
    for (const QString& sql : indexSql())
        db.exec(sql);
}

} // namespace schema
} // namespace kvt
