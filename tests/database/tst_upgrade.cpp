/*
 * Runs versionkontrolle on station databases built in a temporary folder and checks the returned
 * notices, the endProgram flag and what is left in the file. makeStation builds a file with the
 * layout of a given version mark, using the step list from UpgradeSteps.h both for the columns and
 * for the old values. The step list then serves again as the expectation, because a step below the
 * starting mark must have kept its station value and a later one must show its upgrade value. The
 * error tests first damage or lock the file through a second connection, then check that the mark
 * still matches the last completed step.
 */
#include "TestSupport.h"
#include "UpgradeSteps.h"
#include "database/Database.h"
#include "database/PasswordRecord.h"
#include "database/Template.h"
#include "database/Upgrade.h"

#include <QCryptographicHash>
#include <QtTest>

using namespace kvt;

namespace {

using test::StepField;

// Decides between text and number for a declared column type. VARCHAR is matched by its prefix
// because the length follows in parentheses, as in VARCHAR(20).
bool isText(const QString& declaredType) {
    return declaredType.startsWith(QLatin1String("VARCHAR")) || declaredType == test::Memo;
}

// A value that no upgrade step writes, so that kept and upgraded values can be told apart.
QVariant stationValue(const StepField& f) {
    // Types that are not text, such as INTEGER or CURRENCY, get the same number, which insertRow
    // binds as an integer.
    if (!isText(f.type))
        return 7;
    // The field name is part of the text, so a value that ended up in the wrong column shows up in
    // the comparison.
    const QString value = QStringLiteral("alt %1").arg(f.field);
    const int open = f.type.indexOf(QLatin1Char('('));
    // Cuts the text to the declared length: for VARCHAR(3), mid() gives "3)", chopped(1) leaves
    // "3", and the value becomes "alt". A type without parentheses keeps the whole text.
    return open < 0 ? value : value.left(f.type.mid(open + 1).chopped(1).toInt());
}

// Inserts one row and fills the columns the caller did not name. The map is taken by value because
// it is extended here. A step equal to or above the mark is skipped, since its column does not
// exist yet in this layout.
void insertRow(Database& db, const QString& table, int mark, QMap<QString, QVariant> values) {
    for (const StepField& f : test::upgradeSteps())
        if (f.table == table && f.step < mark && !values.contains(f.field))
            values.insert(f.field, stationValue(f));
    // Names and placeholders come from one pass over the map, and the binding loop below walks the
    // same map. QMap iterates in key order, so the n-th placeholder belongs to the n-th name.
    QStringList names, marks;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        names << quoted(it.key()), marks << QStringLiteral("?");
    Statement st = db.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                  .arg(quoted(table), names.join(','), marks.join(',')));
    int i = 1;
    for (const QVariant& v : std::as_const(values)) {
        // A value that is not a string goes in as a 64-bit integer, so a fraction would be lost
        // and an invalid QVariant would be stored as 0 instead of NULL.
        if (v.typeId() == QMetaType::QString)
            st.bind(i++, v.toString());
        else
            st.bind(i++, v.toLongLong());
    }
    st.exec();
}

// The tables of a station of version mark `mark`, written out here rather than taken from the
// schema module: the three upgraded tables with the fields of the steps before the mark, and the
// four master tables and the weighings, which no step changes.
void createOlderTables(Database& db, int mark) {
    for (const QString& table :
         {QStringLiteral("Einstellungen"), QStringLiteral("Adressen"), QStringLiteral("Übernahmen")}) {
        QStringList columns;
        // Each entry reads "name type". It is split at the first blank so that only the name is
        // quoted; mid(blank) keeps the blank, which separates name and type again in the SQL.
        // LNummer also gets its key clause, which the expected text does not carry.
        for (const QString& column : test::expectedColumns(table, mark)) {
            const qsizetype blank = column.indexOf(QLatin1Char(' '));
            const QString name = column.left(blank);
            columns << quoted(name) + column.mid(blank) +
                           (name == QLatin1String("LNummer") ? QStringLiteral(" PRIMARY KEY AUTOINCREMENT")
                                                             : QString());
        }
        db.exec(
            QStringLiteral("CREATE TABLE %1 (%2)").arg(quoted(table), columns.join(QStringLiteral(", "))));
    }
    const QString master = QStringLiteral(
        "\"LNummer\" INTEGER PRIMARY KEY AUTOINCREMENT, \"Nummer\" INTEGER, \"Bezeichnung\" VARCHAR(50), "
        "\"Aktiv\" SMALLINT, \"Anmerkung\" LONGTEXT");
    db.exec("CREATE TABLE \"Fahrzeuge\" (" + master +
            ", \"Kennzeichen\" VARCHAR(20), \"Eigengewicht\" CURRENCY)");
    db.exec("CREATE TABLE \"Artikel\" (" + master + ")");
    db.exec("CREATE TABLE \"Schläge\" (" + master + ", \"Fläche\" CURRENCY, \"Entfernung\" CURRENCY)");
    db.exec("CREATE TABLE \"Zuordnungen\" (" + master + ")");
    db.exec("CREATE TABLE \"Wiegungen\" (\"LNummer\" INTEGER PRIMARY KEY AUTOINCREMENT, \"Datum\" "
            "VARCHAR(8), \"Zeit\" VARCHAR(6), \"Gewicht\" CURRENCY, \"Zuordnung\" INTEGER, \"Artikel\" "
            "INTEGER, \"Schlag\" INTEGER, \"Fahrzeug1\" INTEGER, \"Fahrzeug2\" INTEGER, \"Fahrzeug3\" "
            "INTEGER)");
}

// A station database as an older program version left it: the layout of `mark`, a settings row,
// the placeholder, two suppliers and `deliveries` deliveries of supplier 2.
void makeStation(const QString& path, int mark, int deliveries) {
    // The connection is local, so it is gone when the function returns and the tests can open,
    // lock or hash the file themselves.
    Database db = Database::open(path, Database::Mode::Create);
    createOlderTables(db, mark);
    insertRow(db, "Einstellungen", mark,
              {{"Name", QStringLiteral("Molkerei Süd")}, {"Waage", 1}, {"datenbankversion3", mark}});
    // The order of these three inserts matters: LNummer counts up from 1, so the placeholder gets
    // 1, supplier 1 gets 2 and supplier 2 gets 3.
    insertRow(db, "Adressen", mark, {{"Nummer", 0}, {"Name", QStringLiteral("nicht zugeordnet")}});
    insertRow(db, "Adressen", mark, {{"Nummer", 1}, {"Name", QStringLiteral("Müller")}, {"Aktiv", 1}});
    insertRow(db, "Adressen", mark, {{"Nummer", 2}, {"Name", QStringLiteral("Köhler")}, {"Aktiv", 1}});
    // Adresse refers to LNummer, not to Nummer, so 3 means Köhler. The weights run 1001, 1002,
    // 1003 and so on, which lets a test check them by their sum.
    for (int n = 1; n <= deliveries; ++n)
        insertRow(db, "Übernahmen", mark,
                  {{"Nummer", n}, {"Adresse", 3}, {"Gewicht", 1000 + n}, {"DatumBeginn", "20261216"}});
}

// "field type" of every column of `table`, in column order.
QStringList columnsOf(Database& db, const QString& table) {
    QStringList columns;
    Statement st = db.prepare(QStringLiteral("PRAGMA table_info(%1)").arg(quoted(table)));
    while (st.step())
        columns << st.text(1) + QLatin1Char(' ') + st.text(2);
    return columns;
}

// Describes the whole schema as lines of text, so that two databases can be compared with one
// QCOMPARE. Tables and indexes are sorted by name, because the order of creation may differ;
// columns stay in table order, so a field in the wrong position counts as a difference.
QStringList layout(Database& db) {
    QStringList rows;
    // Names starting with sqlite_ are left out. They belong to SQLite itself, such as
    // sqlite_sequence, which appears as soon as a table uses AUTOINCREMENT.
    Statement tables = db.prepare("SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE "
                                  "'sqlite_%' ORDER BY name");
    while (tables.step()) {
        const QString table = tables.text(0);
        Statement st = db.prepare(QStringLiteral("PRAGMA table_info(%1)").arg(quoted(table)));
        // Result columns 3 to 5 are the NOT NULL flag, the default value and the position in the
        // primary key.
        while (st.step())
            rows << QStringLiteral("%1.%2 %3 %4 %5 %6")
                        .arg(table, st.text(1), st.text(2), st.text(3), st.text(4), st.text(5));
    }
    Statement ix = db.prepare("SELECT name, tbl_name FROM sqlite_master WHERE type='index' AND name NOT "
                              "LIKE 'sqlite_%' ORDER BY name");
    while (ix.step())
        rows << QStringLiteral("index %1 on %2").arg(ix.text(0), ix.text(1));
    return rows;
}

// A value as it reads: NULL, 'text' or a number; an integer and a real of the same value read alike.
QString describe(const QVariant& v) {
    if (!v.isValid())
        return QStringLiteral("NULL");
    if (v.typeId() == QMetaType::QString)
        return QLatin1Char('\'') + v.toString() + QLatin1Char('\'');
    // Going through double makes an integer 7 and a real 7.0 both read "7". Expected and stored
    // values pass through the same formatting, so its limited precision affects both alike.
    return QString::number(v.toDouble());
}

// The field's value in every row of the table, in row order.
QStringList cells(Database& db, const QString& table, const QString& field) {
    // typeof() is asked for with the value because it names the storage class of the single cell.
    // SQLite lets this differ from the declared column type, and NULL could otherwise be mistaken
    // for 0 or an empty text.
    Statement st = db.prepare(
        QStringLiteral("SELECT typeof(%1), %1 FROM %2 ORDER BY rowid").arg(quoted(field), quoted(table)));
    QStringList values;
    while (st.step()) {
        const QString type = st.text(0);
        values << describe(type == QLatin1String("null")   ? QVariant()
                           : type == QLatin1String("text") ? QVariant(st.text(1))
                                                           : QVariant(st.real(1)));
    }
    return values;
}

// Reads the stored version mark through a connection of its own, so it sees only what was
// committed. A missing mark gives -1, which no test here expects.
int mark(const QString& path) {
    Database db = Database::open(path, Database::Mode::ReadOnly);
    return upgrade::readVersion(db).value_or(-1);
}

// Hashes the complete file, so that even a write leaving the visible data as it was would be
// noticed.
QByteArray hashOf(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

} // namespace

// Qt Test calls a slot ending in _data first and then runs the slot of the same name once for each
// row it added. Every test works in its own QTemporaryDir, so the tests do not depend on their
// order.
class TestUpgrade : public QObject {
    Q_OBJECT
private slots:
    void olderMark_endsWithTemplateLayoutAndUpgradeValues_data();
    void olderMark_endsWithTemplateLayoutAndUpgradeValues();
    void markOutsideSteps_leavesFileUnchanged_data();
    void markOutsideSteps_leavesFileUnchanged();
    void fieldAlreadyPresent_showsFehler1KeepsMarkAndRollsBackStep_data();
    void fieldAlreadyPresent_showsFehler1KeepsMarkAndRollsBackStep();
    void lockedFile_asksForRestartAndNextStartResumes();
    void unopenableFile_showsFehler2AndEnds_data();
    void unopenableFile_showsFehler2AndEnds();
    void markNotStorable_rollsBackTheStepAndStartGoesOn();
    void heldExclusively_showsFehler2AndEnds();
    void unexpectedError_showsLongMessageWithTargetVersion();
};

void TestUpgrade::olderMark_endsWithTemplateLayoutAndUpgradeValues_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("deliveries");
    // Covers every mark from 1 to 17, the last one that still has a step to run, since 18 is the
    // current version.
    for (int k = 1; k < 18; ++k)
        QTest::addRow("mark %d", k) << k << 3;
    // With no deliveries the steps meet an empty table, which must gain its fields without an
    // error.
    QTest::newRow("mark 12, no deliveries") << 12 << 0;
    QTest::newRow("mark 1, no deliveries") << 1 << 0;
}

void TestUpgrade::olderMark_endsWithTemplateLayoutAndUpgradeValues() {
    QFETCH(int, from);
    QFETCH(int, deliveries);
    QTemporaryDir dir;
    makeStation(dir.filePath("kvt420.mdb"), from, deliveries);
    // The template stands beside the station file and serves as the reference for the layout
    // comparison below.
    createStationTemplate(dir.filePath("kvt420.neu"));

    const UpgradeResult r = versionkontrolle(dir.path());
    QVERIFY(r.notices.isEmpty());
    QVERIFY(!r.endProgram);
    QCOMPARE(mark(dir.filePath("kvt420.mdb")), 18);

    // Every step's fields were appended in their order with their types, and the upgraded file has
    // the layout and indexes of a new station's template.
    Database db = Database::open(dir.filePath("kvt420.mdb"), Database::Mode::ReadOnly);
    for (const QString& table :
         {QStringLiteral("Einstellungen"), QStringLiteral("Adressen"), QStringLiteral("Übernahmen")})
        QCOMPARE(columnsOf(db, table), test::expectedColumns(table, 18));
    Database fresh = Database::open(dir.filePath("kvt420.neu"), Database::Mode::ReadOnly);
    // createOlderTables makes no indexes, so any index found in the template must have been added
    // by the upgrade.
    QCOMPARE(layout(db), layout(fresh));

    // Fields older than the mark keep the station's values; newer ones hold what their step writes.
    const QHash<QString, int> rows = {{"Einstellungen", 1}, {"Adressen", 3}, {"Übernahmen", deliveries}};
    for (const StepField& f : test::upgradeSteps()) {
        if (!f.value.isValid())
            continue; // the password fields' filler, checked below
        // Step n leads from mark n to n + 1. Starting at mark 5, a field of step 4 was already in
        // the file and keeps its station value, while a field of step 5 is new and holds the
        // step's value.
        const QString want = describe(f.step < from ? stationValue(f) : f.value);
        // The expected list repeats the value once per row, so a row missed by the upgrade fails
        // as well. With no deliveries both lists are empty.
        QCOMPARE(cells(db, f.table, f.field), QStringList(QList<QString>(rows.value(f.table), want)));
    }
    Statement ps = db.prepare("SELECT Programmstatus1, Programmstatus2, Name FROM Einstellungen");
    QVERIFY(ps.step());
    QCOMPARE(ps.text(2), QStringLiteral("Molkerei Süd"));
    // Up to mark 5 the upgrade creates the two password fields itself. Their filler differs
    // between runs of the check, so only its properties are tested: length, character range, two
    // different texts, and no password recognised in either.
    if (from <= 5) {
        QCOMPARE(ps.text(0).size(), 1024);
        QCOMPARE(ps.text(1).size(), 1024);
        QVERIFY(ps.text(0) != ps.text(1));
        for (int col : {0, 1}) {
            for (QChar c : ps.text(col))
                QVERIFY2(c.unicode() >= 48 && c.unicode() <= 121, qPrintable(ps.text(col)));
            for (auto kind : {password::Kind::Manual, password::Kind::Maintenance})
                QCOMPARE(password::state(ps.text(col), kind), password::State::NoPassword);
        }
    } else {
        // From mark 6 on the fields were already there, and the upgrade must not overwrite a
        // password record that a station has in use.
        QCOMPARE(ps.text(0), QStringLiteral("alt Programmstatus1"));
    }
    Statement w = db.prepare("SELECT sum(Gewicht), count(*) FROM Übernahmen WHERE Adresse = 3");
    QVERIFY(w.step());
    // For three deliveries this is 3 * 1000 + 3 * 4 / 2 = 3006, the sum of 1001, 1002 and 1003. It
    // shows that weights and supplier references came through the upgrade.
    QCOMPARE(w.int64(0), qint64(deliveries * 1000 + deliveries * (deliveries + 1) / 2));
}

void TestUpgrade::markOutsideSteps_leavesFileUnchanged_data() {
    QTest::addColumn<QVariant>("stored");
    QTest::newRow("current") << QVariant(18);
    QTest::newRow("zero") << QVariant(0);
    QTest::newRow("none") << QVariant();
    QTest::newRow("above current") << QVariant(19);
    QTest::newRow("negative") << QVariant(-3);
}

void TestUpgrade::markOutsideSteps_leavesFileUnchanged() {
    QFETCH(QVariant, stored);
    QTemporaryDir dir;
    const QString path = dir.filePath("kvt420.mdb");
    // The layout stays that of mark 1 whatever mark is stored next. Even with 18 in the file, the
    // upgrade goes by the number and does not look for missing fields.
    makeStation(path, 1, 2);
    {
        // The block ends this connection before the hash is taken, so the file is complete on disk
        // and no lock is left.
        Database db = Database::open(path, Database::Mode::ReadWrite);
        Statement st = db.prepare("UPDATE Einstellungen SET datenbankversion3 = ?");
        stored.isValid() ? st.bind(1, stored.toLongLong()) : st.bindNull(1);
        st.exec();
    }
    const QByteArray before = hashOf(path);
    const UpgradeResult r = versionkontrolle(dir.path());
    QVERIFY(r.notices.isEmpty());
    QVERIFY(!r.endProgram);
    QCOMPARE(hashOf(path), before);
}

void TestUpgrade::fieldAlreadyPresent_showsFehler1KeepsMarkAndRollsBackStep_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<QString>("present");
    QTest::addColumn<QString>("absent");
    // Startliefermenge belongs to a later step, as it is still absent at mark 9. Its absence here
    // shows that no further steps run after the failed one.
    QTest::newRow("Kontingent at mark 2") << 2 << "Kontingent"
                                          << "Startliefermenge";
    // The second field of step 16 exists: the first one of that step must not stay behind.
    QTest::newRow("GENNummer at mark 16") << 16 << "GENNummer"
                                          << "EVSNummer";
}

void TestUpgrade::fieldAlreadyPresent_showsFehler1KeepsMarkAndRollsBackStep() {
    QFETCH(int, from);
    QFETCH(QString, present);
    QFETCH(QString, absent);
    QTemporaryDir dir;
    const QString path = dir.filePath("kvt420.mdb");
    makeStation(path, from, 1);
    {
        Database db = Database::open(path, Database::Mode::ReadWrite);
        // Adding the field in advance makes the step's own ALTER TABLE fail with SQLite's
        // "duplicate column name".
        db.exec(QStringLiteral("ALTER TABLE Adressen ADD COLUMN %1 TEXT").arg(quoted(present)));
    }
    const UpgradeResult r = versionkontrolle(dir.path());
    // This failure lets the program go on with the old layout, unlike a locked or unreadable file,
    // which ends it.
    QVERIFY(!r.endProgram);
    QCOMPARE(r.notices.size(), 1);
    QCOMPARE(r.notices[0].title, Title::Bedienungsfehler);
    QCOMPARE(r.notices[0].icon, MessageIcon::Error);
    QVERIFY2(r.notices[0].text.contains("duplicate column name"), qPrintable(r.notices[0].text));
    QCOMPARE(mark(path), from);
    Database db = Database::open(path, Database::Mode::ReadOnly);
    QVERIFY(!db.columns("Adressen").contains(absent));
}

void TestUpgrade::lockedFile_asksForRestartAndNextStartResumes() {
    QTemporaryDir dir;
    const QString path = dir.filePath("kvt420.mdb");
    makeStation(path, 3, 1);
    {
        // Another program is writing to the file: it can be read, not changed.
        Database other = Database::open(path, Database::Mode::ReadWrite);
        // BEGIN IMMEDIATE takes the write lock at once but still lets others read. The upgrade can
        // therefore read mark 3 and fails only when it starts to change the file.
        other.exec("BEGIN IMMEDIATE");
        const UpgradeResult r = versionkontrolle(dir.path());
        QVERIFY(r.endProgram);
        QCOMPARE(r.notices.size(), 1);
        QCOMPARE(r.notices[0].title, Title::Information);
        QCOMPARE(r.notices[0].icon, MessageIcon::Information);
        // The version named is the target of the step that could not run, so mark 3 gives 4.
        QCOMPARE(r.notices[0].text, QStringLiteral("Für die Anpassung der Datenbank '") +
                                        QDir::toNativeSeparators(path) +
                                        "' auf die Datenbankversion 4 muss das Programm beendet und neu "
                                        "gestartet werden.\n\nDiese Meldung kann auch mehrmals auftreten.");
        other.exec("ROLLBACK");
    }
    QCOMPARE(mark(path), 3);
    const UpgradeResult again = versionkontrolle(dir.path());
    QVERIFY(again.notices.isEmpty());
    // fromVersion is the mark found at the start of this run, not the one reached at the end.
    QCOMPARE(again.fromVersion, 3);
    QCOMPARE(mark(path), 18);
}

void TestUpgrade::unopenableFile_showsFehler2AndEnds_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("not a database") << QByteArray(4096, 'x');
    QTest::newRow("missing") << QByteArray();
}

void TestUpgrade::unopenableFile_showsFehler2AndEnds() {
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    // Empty content stands for the missing file: nothing is created, and versionkontrolle finds an
    // empty folder.
    if (!content.isEmpty()) {
        QFile f(dir.filePath("kvt420.mdb"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    const UpgradeResult r = versionkontrolle(dir.path());
    QVERIFY(r.endProgram);
    QCOMPARE(r.notices.size(), 1);
    QCOMPARE(r.notices[0].title, Title::Bedienungsfehler);
    // The mark could not be read, so there is no target version to name; the message gives the
    // path instead.
    QVERIFY(!r.notices[0].text.contains("Datenbankversion"));
    QVERIFY(r.notices[0].text.contains(QDir::toNativeSeparators(dir.filePath("kvt420.mdb"))));
    QCOMPARE(QFile(dir.filePath("kvt420.mdb")).size(), qint64(content.size()));
}

void TestUpgrade::markNotStorable_rollsBackTheStepAndStartGoesOn() {
    QTemporaryDir dir;
    const QString path = dir.filePath("kvt420.mdb");
    makeStation(path, 9, 1);
    {
        Database db = Database::open(path, Database::Mode::ReadWrite);
        // The trigger fires only when datenbankversion3 is updated, so the step's other changes
        // succeed and saving the mark fails. RAISE(ABORT) undoes just the failing statement and
        // leaves the transaction open, so the added field disappears only if the upgrade rolls
        // back the step.
        db.exec("CREATE TRIGGER keep_mark BEFORE UPDATE OF datenbankversion3 ON Einstellungen "
                "BEGIN SELECT RAISE(ABORT, 'Datenbankversion gesperrt'); END");
    }
    const UpgradeResult r = versionkontrolle(dir.path());
    QVERIFY(!r.endProgram);
    QCOMPARE(r.notices.size(), 1);
    QCOMPARE(r.notices[0].title, Title::Bedienungsfehler);
    QVERIFY2(r.notices[0].text.startsWith("Die Datenbankversion konnte nicht gespeichert werden.\n\n"),
             qPrintable(r.notices[0].text));
    QVERIFY(r.notices[0].text.contains("Datenbankversion gesperrt"));
    // Without its mark the step would run again next time and find its own field: it is undone.
    QCOMPARE(mark(path), 9);
    Database db = Database::open(path, Database::Mode::ReadOnly);
    QVERIFY(!db.columns("Adressen").contains("Startliefermenge"));
}

void TestUpgrade::heldExclusively_showsFehler2AndEnds() {
    QTemporaryDir dir;
    const QString path = dir.filePath("kvt420.mdb");
    makeStation(path, 3, 1);
    Database other = Database::open(path, Database::Mode::ReadWrite);
    // EXCLUSIVE also keeps other connections from reading, unlike IMMEDIATE in
    // lockedFile_asksForRestartAndNextStartResumes. Not even the mark can be read, so the result
    // is the message without a version and not the request to restart.
    other.exec("BEGIN EXCLUSIVE");
    other.exec("UPDATE Adressen SET Name = Name");
    const UpgradeResult r = versionkontrolle(dir.path());
    // The lock must be released before mark() below, which opens the file for reading.
    other.exec("ROLLBACK");
    QVERIFY(r.endProgram);
    QCOMPARE(r.notices.size(), 1);
    QCOMPARE(r.notices[0].title, Title::Bedienungsfehler);
    QVERIFY(!r.notices[0].text.contains("Datenbankversion"));
    QCOMPARE(mark(path), 3);
}

void TestUpgrade::unexpectedError_showsLongMessageWithTargetVersion() {
    QTemporaryDir dir;
    const QString path = dir.filePath("kvt420.mdb");
    makeStation(path, 12, 1);
    {
        Database db = Database::open(path, Database::Mode::ReadWrite);
        // Step 12 changes this table, so it fails with an error that is neither a lock nor a
        // duplicate field. That leads to the long message, with 13 as the target, and to the end
        // of the program.
        db.exec("DROP TABLE \"Übernahmen\"");
    }
    const UpgradeResult r = versionkontrolle(dir.path());
    QVERIFY(r.endProgram);
    QCOMPARE(r.notices.size(), 1);
    QCOMPARE(r.notices[0].text, "Bei der Anpassung der Datenbank '" + QDir::toNativeSeparators(path) +
                                    "' auf die Datenbankversion 13 ist ein Fehler 1 aufgetreten.\n\n"
                                    "no such table: Übernahmen.\n\nDas Programm muss neu gestartet werden.");
    QCOMPARE(mark(path), 12);
}

// The guiless variant creates a QCoreApplication, so the test runs without a display. The moc file
// is included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestUpgrade)
#include "tst_upgrade.moc"
