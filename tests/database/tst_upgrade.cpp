#include "TestSupport.h"
#include "database/Database.h"
#include "database/PasswordRecord.h"
#include "database/Schema.h"
#include "database/Template.h"
#include "database/Upgrade.h"

#include <QCryptographicHash>
#include <QtTest>

using namespace kvt;

namespace {

// A value that no upgrade step writes, so that kept and upgraded values can be told apart.
QVariant stationValue(const FieldDef& f) {
    if (f.type == FieldType::Text || f.type == FieldType::Memo)
        return QStringLiteral("alt %1").arg(f.name).left(f.size > 0 ? f.size : 100);
    return 7;
}

void insertRow(Database& db, const TableDef& t, int mark, QMap<QString, QVariant> values) {
    for (const FieldDef& f : t.fields)
        if (f.step > 0 && f.step < mark && !values.contains(f.name))
            values.insert(f.name, stationValue(f));
    QStringList names, marks;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        names << quoted(it.key()), marks << QStringLiteral("?");
    Statement st = db.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                  .arg(quoted(t.name), names.join(','), marks.join(',')));
    int i = 1;
    for (const QVariant& v : std::as_const(values)) {
        if (v.typeId() == QMetaType::QString)
            st.bind(i++, v.toString());
        else
            st.bind(i++, v.toLongLong());
    }
    st.exec();
}

// A station database as an older program version left it: the layout of `mark`, a settings row,
// the placeholder, two suppliers and `deliveries` deliveries of supplier 2.
void makeStation(const QString& path, int mark, int deliveries) {
    Database db = Database::open(path, Database::Mode::Create);
    schema::createTables(db, mark);
    insertRow(db, schema::table("Einstellungen"), mark,
              {{"Name", QStringLiteral("Molkerei Süd")}, {"Waage", 1}, {"datenbankversion3", mark}});
    const TableDef& adressen = schema::table("Adressen");
    insertRow(db, adressen, mark, {{"Nummer", 0}, {"Name", QString::fromUtf8(schema::PlaceholderName)}});
    insertRow(db, adressen, mark, {{"Nummer", 1}, {"Name", QStringLiteral("Müller")}, {"Aktiv", 1}});
    insertRow(db, adressen, mark, {{"Nummer", 2}, {"Name", QStringLiteral("Köhler")}, {"Aktiv", 1}});
    for (int n = 1; n <= deliveries; ++n)
        insertRow(db, schema::table("Übernahmen"), mark,
                  {{"Nummer", n}, {"Adresse", 3}, {"Gewicht", 1000 + n}, {"DatumBeginn", "20261216"}});
}

QStringList layout(Database& db) {
    QStringList rows;
    for (const TableDef& t : schema::tables()) {
        Statement st = db.prepare(QStringLiteral("PRAGMA table_info(%1)").arg(quoted(t.name)));
        while (st.step())
            rows << QStringLiteral("%1.%2 %3 %4 %5 %6")
                        .arg(t.name, st.text(1), st.text(2), st.text(3), st.text(4), st.text(5));
    }
    Statement ix = db.prepare("SELECT name, tbl_name FROM sqlite_master WHERE type='index' AND name NOT "
                              "LIKE 'sqlite_%' ORDER BY name");
    while (ix.step())
        rows << QStringLiteral("index %1 on %2").arg(ix.text(0), ix.text(1));
    return rows;
}

int mark(const QString& path) {
    Database db = Database::open(path, Database::Mode::ReadOnly);
    return upgrade::readVersion(db).value_or(-1);
}

QByteArray hashOf(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

QString quotedValue(Statement& st, int col, const FieldDef& f) {
    if (st.isNull(col))
        return QStringLiteral("NULL");
    if (f.type == FieldType::Text || f.type == FieldType::Memo)
        return st.text(col);
    return QString::number(st.int64(col));
}

} // namespace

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
    for (int k = 1; k < schema::CurrentVersion; ++k)
        QTest::addRow("mark %d", k) << k << 3;
    QTest::newRow("mark 12, no deliveries") << 12 << 0;
    QTest::newRow("mark 1, no deliveries") << 1 << 0;
}

void TestUpgrade::olderMark_endsWithTemplateLayoutAndUpgradeValues() {
    QFETCH(int, from);
    QFETCH(int, deliveries);
    QTemporaryDir dir;
    makeStation(dir.filePath("kvt420.mdb"), from, deliveries);
    createStationTemplate(dir.filePath("kvt420.neu"));

    const UpgradeResult r = versionkontrolle(dir.path());
    QVERIFY(r.notices.isEmpty());
    QVERIFY(!r.endProgram);
    QCOMPARE(mark(dir.filePath("kvt420.mdb")), schema::CurrentVersion);

    Database db = Database::open(dir.filePath("kvt420.mdb"), Database::Mode::ReadOnly);
    Database fresh = Database::open(dir.filePath("kvt420.neu"), Database::Mode::ReadOnly);
    QCOMPARE(layout(db), layout(fresh));

    // Fields older than the mark keep the station's values; newer ones hold what their step writes.
    for (const QString& table :
         {QStringLiteral("Einstellungen"), QStringLiteral("Adressen"), QStringLiteral("Übernahmen")}) {
        const TableDef& t = schema::table(table);
        Statement st = db.prepare(QStringLiteral("SELECT * FROM %1").arg(quoted(table)));
        int rows = 0;
        while (st.step()) {
            ++rows;
            for (const FieldDef& f : t.fields) {
                if (f.step == 0 || f.name.startsWith("Programmstatus"))
                    continue;
                const QVariant want = f.step < from ? stationValue(f) : f.upgradeValue;
                QCOMPARE(quotedValue(st, st.columnIndex(f.name), f) + " " + f.name,
                         want.toString() + " " + f.name);
            }
        }
        QCOMPARE(rows, table == "Einstellungen" ? 1 : table == "Adressen" ? 3 : deliveries);
    }
    Statement ps = db.prepare("SELECT Programmstatus1, Programmstatus2, Name FROM Einstellungen");
    QVERIFY(ps.step());
    QCOMPARE(ps.text(2), QStringLiteral("Molkerei Süd"));
    if (from <= 5) {
        QCOMPARE(ps.text(0).size(), password::FieldLength);
        QVERIFY(ps.text(0) != ps.text(1));
        for (int col : {0, 1})
            for (auto kind : {password::Kind::Manual, password::Kind::Maintenance})
                QCOMPARE(password::state(ps.text(col), kind), password::State::NoPassword);
    } else {
        QCOMPARE(ps.text(0), QStringLiteral("alt Programmstatus1"));
    }
    Statement w = db.prepare("SELECT sum(Gewicht), count(*) FROM Übernahmen WHERE Adresse = 3");
    QVERIFY(w.step());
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
    makeStation(path, 1, 2);
    {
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
        db.exec(QStringLiteral("ALTER TABLE Adressen ADD COLUMN %1 TEXT").arg(quoted(present)));
    }
    const UpgradeResult r = versionkontrolle(dir.path());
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
        other.exec("BEGIN IMMEDIATE");
        const UpgradeResult r = versionkontrolle(dir.path());
        QVERIFY(r.endProgram);
        QCOMPARE(r.notices.size(), 1);
        QCOMPARE(r.notices[0].title, Title::Information);
        QCOMPARE(r.notices[0].icon, MessageIcon::Information);
        QCOMPARE(r.notices[0].text, QStringLiteral("Für die Anpassung der Datenbank '") +
                                        QDir::toNativeSeparators(path) +
                                        "' auf die Datenbankversion 4 muss das Programm beendet und neu "
                                        "gestartet werden.\n\nDiese Meldung kann auch mehrmals auftreten.");
        other.exec("ROLLBACK");
    }
    QCOMPARE(mark(path), 3);
    const UpgradeResult again = versionkontrolle(dir.path());
    QVERIFY(again.notices.isEmpty());
    QCOMPARE(again.fromVersion, 3);
    QCOMPARE(mark(path), schema::CurrentVersion);
}

void TestUpgrade::unopenableFile_showsFehler2AndEnds_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("not a database") << QByteArray(4096, 'x');
    QTest::newRow("missing") << QByteArray();
}

void TestUpgrade::unopenableFile_showsFehler2AndEnds() {
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    if (!content.isEmpty()) {
        QFile f(dir.filePath("kvt420.mdb"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    const UpgradeResult r = versionkontrolle(dir.path());
    QVERIFY(r.endProgram);
    QCOMPARE(r.notices.size(), 1);
    QCOMPARE(r.notices[0].title, Title::Bedienungsfehler);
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
    other.exec("BEGIN EXCLUSIVE");
    other.exec("UPDATE Adressen SET Name = Name");
    const UpgradeResult r = versionkontrolle(dir.path());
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

QTEST_GUILESS_MAIN(TestUpgrade)
#include "tst_upgrade.moc"
