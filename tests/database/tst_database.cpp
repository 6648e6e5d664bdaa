/*
 * Pins down the basics the station program builds on: the two rounding rules of Currency, exact
 * reading and writing through Statement, the error for a file that is no database, the content of
 * the shipped template, the table layout at each version mark, and the password records kept
 * inside a long text field. The layout checks compare real tables with test::expectedColumns and
 * test::upgradeSteps, so template, schema and upgrade steps are held to one description. Tests
 * that write work in temporary folders; the shipped template is opened read-only.
 */
#include "TestSupport.h"
#include "UpgradeSteps.h"
#include "database/Database.h"
#include "database/PasswordRecord.h"
#include "database/Schema.h"
#include "database/Template.h"

#include <QtTest>

using namespace kvt;

class TestDatabase : public QObject {
    Q_OBJECT
private slots:
    void runden_roundsHalfAwayFromZero_data();
    void runden_roundsHalfAwayFromZero();
    void roundHalfEven_data();
    void roundHalfEven();
    void statement_readsCurrencyAndSmallIntegersExactly();
    void openingNonDatabase_failsAtOpen();
    void template_holdsOneSettingsRowPlaceholderAndCurrentVersion();
    void template_refusesDuplicateSupplierNumberButNotDeliveryNumber();
    void template_hasEveryStepsFieldsInOrderWithTheirValues();
    void schemaOfOlderMark_hasExactlyTheFieldsOfEarlierSteps_data();
    void schemaOfOlderMark_hasExactlyTheFieldsOfEarlierSteps();
    void password_noPasswordOpensOnlyForEmptyInput();
    void password_setVerifiesTrimmedAndKeepsFiller();
    void password_unreadableRecordNeverOpens_data();
    void password_unreadableRecordNeverOpens();
};

void TestDatabase::runden_roundsHalfAwayFromZero_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("2.5") << 2.5 << qint64(3);
    QTest::newRow("-2.5") << -2.5 << qint64(-3);
    // Halves move away from zero in both directions: 1499.5 gives 1500, and -2.5 above gives -3
    // rather than -2.
    QTest::newRow("1499.5") << 1499.5 << qint64(1500);
    QTest::newRow("-0.5") << -0.5 << qint64(-1);
    // Currency keeps four decimals, so 2.4999 is the closest amount below the half and must still
    // go down to 2.
    QTest::newRow("2.4999") << 2.4999 << qint64(2);
    QTest::newRow("-0.4999") << -0.4999 << qint64(0);
    QTest::newRow("7") << 7.0 << qint64(7);
}

void TestDatabase::runden_roundsHalfAwayFromZero() {
    QFETCH(double, value);
    QFETCH(qint64, expected);
    QCOMPARE(Currency::fromDouble(value).runden().whole(), expected);
}

void TestDatabase::roundHalfEven_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<qint64>("expected");
    // 2.5 and 3.5 are exact halves and go to their even neighbours 2 and 4. 2.51 is past the half
    // and goes up to 3.
    QTest::newRow("2.5") << 2.5 << qint64(2);
    QTest::newRow("3.5") << 3.5 << qint64(4);
    QTest::newRow("-2.5") << -2.5 << qint64(-2);
    QTest::newRow("2.51") << 2.51 << qint64(3);
}

void TestDatabase::roundHalfEven() {
    QFETCH(double, value);
    QFETCH(qint64, expected);
    QCOMPARE(Currency::fromDouble(value).roundHalfEven().whole(), expected);
}

void TestDatabase::statement_readsCurrencyAndSmallIntegersExactly() {
    QTemporaryDir dir;
    Database db = Database::open(dir.filePath("t.db"), Database::Mode::Create);
    db.exec("CREATE TABLE t (c CURRENCY, i SMALLINT, s TEXT)");
    Statement ins = db.prepare("INSERT INTO t VALUES (?, ?, ?)");
    // The raw amount counts ten-thousandths, so this is 64942.69. 40000 is above 32767, the
    // largest sixteen-bit value, and tests the wrap on reading.
    ins.bind(1, Currency::fromRaw(649426900)).bind(2, 40000).bind(3, QStringLiteral("Käseladen"));
    ins.exec();
    // SQLite accepts new bindings only after a reset. A reset keeps the old bindings, so the third
    // parameter is set to NULL explicitly in the next line.
    ins.reset();
    ins.bind(1, Currency::fromRaw(35000)).bind(2, 5).bindNull(3);
    ins.exec();
    Statement st = db.prepare("SELECT c, i, s FROM t ORDER BY rowid");
    QVERIFY(st.step());
    QCOMPARE(st.currency(0).raw(), qint64(649426900));
    // The column itself keeps 40000; only the sixteen-bit reading turns it into -25536.
    QCOMPARE(st.int16(1), qint16(40000 - 65536)); // 16-bit fields wrap like the old integer type
    QCOMPARE(st.text(2), QStringLiteral("Käseladen"));
    QVERIFY(st.step());
    QCOMPARE(st.currency(0).raw(), qint64(35000));
    QVERIFY(st.isNull(2));
    // Column names are found regardless of case: the table calls it s.
    QCOMPARE(st.columnIndex("S"), 2);
}

void TestDatabase::openingNonDatabase_failsAtOpen() {
    QTemporaryDir dir;
    QFile f(dir.filePath("kvt420.mdb"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, 'x'));
    f.close();
    try {
        // SQLite looks at a file's header only on first access, so open has to touch the content
        // for the error to appear here and not at some later query.
        Database::open(f.fileName(), Database::Mode::ReadWrite);
        QFAIL("opened a file that is no database");
    } catch (const DbError& e) {
        QCOMPARE(e.primaryCode(), 26); // SQLITE_NOTADB
    }
    // The refused file must keep its length: opening for writing may not replace or extend it.
    QCOMPARE(QFileInfo(f.fileName()).size(), qint64(4096));
}

void TestDatabase::template_holdsOneSettingsRowPlaceholderAndCurrentVersion() {
    Database db = Database::open(QDir(test::shippedDir()).filePath("kvt420.neu"), Database::Mode::ReadOnly);
    Statement count = db.prepare("SELECT count(*) FROM \"Einstellungen\"");
    QVERIFY(count.step());
    QCOMPARE(count.int64(0), qint64(1));
    Statement s =
        db.prepare("SELECT \"datenbankversion3\", \"Waage\", \"schloss\", \"relais\", \"scanner\", "
                   "\"Dosierpumpe\", \"Kalibrierfaktorabschnitt1\", \"Kalibrierfaktorabschnitt25\", "
                   "\"Kalibrierfaktorabschnitt55\", \"ASZeit3\", \"Programmstatus1\", \"Programmstatus2\" "
                   "FROM \"Einstellungen\"");
    QVERIFY(s.step());
    // The expected mark is written out as 18 here, in the column check of the template and in the
    // loop over older marks, so a further upgrade step has to be entered in all three places.
    QCOMPARE(s.int16(0), qint16(18));
    // Columns 1 to 5 are Waage, schloss, relais, scanner and Dosierpumpe, which all start at 0.
    for (int c = 1; c <= 5; ++c)
        QCOMPARE(s.int16(c), qint16(0));
    // The three sampled sections do not share a start value: 1 has 20, 25 has 100 and 55 has 1.
    QCOMPARE(s.currency(6), Currency::fromWhole(20));
    QCOMPARE(s.currency(7), Currency::fromWhole(100));
    QCOMPARE(s.currency(8), Currency::fromWhole(1));
    QCOMPARE(s.text(9), QStringLiteral("000000"));
    QCOMPARE(password::state(s.text(10), password::Kind::Manual), password::State::NoPassword);
    QCOMPARE(password::state(s.text(11), password::Kind::Maintenance), password::State::NoPassword);
    QCOMPARE(s.text(10).size(), 1024);
    Statement a = db.prepare("SELECT \"Nummer\", \"Name\" FROM \"Adressen\"");
    QVERIFY(a.step());
    QCOMPARE(a.int64(0), qint64(0));
    QCOMPARE(a.text(1), QStringLiteral("nicht zugeordnet"));
    // The placeholder with number 0 is the only address of a new station.
    QVERIFY(!a.step());
}

void TestDatabase::template_refusesDuplicateSupplierNumberButNotDeliveryNumber() {
    QTemporaryDir dir;
    createStationTemplate(dir.filePath("t.mdb"));
    Database db = Database::open(dir.filePath("t.mdb"), Database::Mode::ReadWrite);
    db.exec("INSERT INTO \"Adressen\" (\"Nummer\", \"Name\") VALUES (7, 'A')");
    // Nummer is unique among the addresses, whereas the two deliveries inserted next may share
    // their number.
    QVERIFY_THROWS_EXCEPTION(DbError,
                             db.exec("INSERT INTO \"Adressen\" (\"Nummer\", \"Name\") VALUES (7, 'B')"));
    db.exec("INSERT INTO \"Übernahmen\" (\"Nummer\") VALUES (3)");
    db.exec("INSERT INTO \"Übernahmen\" (\"Nummer\") VALUES (3)");
    Statement idx =
        db.prepare("SELECT count(*) FROM sqlite_master WHERE type='index' AND tbl_name='Übernahmen'");
    QVERIFY(idx.step());
    // Only a lower bound, so adding an index to the table does not break the test.
    QVERIFY(idx.int64(0) >= 3);
}

namespace {

// Lists a table's columns as "name type" in table order. table_info yields one row per column with
// the name at 1 and the declared type at 2, so comparing two lists checks names, types and order
// at once.
QStringList columnsOf(Database& db, const QString& table) {
    QStringList columns;
    Statement st = db.prepare(QStringLiteral("PRAGMA table_info(%1)").arg(quoted(table)));
    while (st.step())
        columns << st.text(1) + QLatin1Char(' ') + st.text(2);
    return columns;
}

const QStringList UpgradedTables = {"Einstellungen", "Adressen", "Übernahmen"};

} // namespace

// A new station starts from the template: it must hold what an upgraded station holds, so that
// both kinds of station behave alike.
void TestDatabase::template_hasEveryStepsFieldsInOrderWithTheirValues() {
    Database db = Database::open(QDir(test::shippedDir()).filePath("kvt420.neu"), Database::Mode::ReadOnly);
    for (const QString& table : UpgradedTables)
        QCOMPARE(columnsOf(db, table), test::expectedColumns(table, 18));
    for (const char* table : {"Adressen", "Übernahmen"}) {
        // Column 5 of table_info is the field's position in the primary key, 0 for a field outside
        // it. LNummer has to be the whole key.
        Statement info =
            db.prepare(QStringLiteral("PRAGMA table_info(%1)").arg(quoted(QString::fromUtf8(table))));
        QStringList keys;
        while (info.step())
            if (info.int64(5) > 0)
                keys << info.text(1);
        QCOMPARE(keys, QStringList{"LNummer"});
    }
    for (const test::StepField& f : test::upgradeSteps()) {
        // Every value the upgrade writes is the template's too, the dosing card's port included.
        if (f.table != QLatin1String("Einstellungen") || !f.value.isValid())
            continue;
        // typeof is read along with the value because a NULL read as a number gives 0 and would
        // pass for a stored 0.
        Statement st =
            db.prepare(QStringLiteral("SELECT typeof(%1), %1 FROM \"Einstellungen\"").arg(quoted(f.field)));
        QVERIFY(st.step());
        const QString kind = st.text(0);
        // Texts get quotes, so the text '0' never equals the number 0. Numbers are all formatted
        // from a double, so an integer 20 and an amount of 20.0 both become "20".
        const QString got = kind == QLatin1String("text")   ? "'" + st.text(1) + "'"
                            : kind == QLatin1String("null") ? QStringLiteral("NULL")
                                                            : QString::number(st.real(1));
        const QString want = f.value.typeId() == QMetaType::QString ? "'" + f.value.toString() + "'"
                                                                    : QString::number(f.value.toDouble());
        // The field name stands on both sides only so that a failure message tells which field
        // differs.
        QCOMPARE(f.field + " " + got, f.field + " " + want);
    }
}

void TestDatabase::schemaOfOlderMark_hasExactlyTheFieldsOfEarlierSteps_data() {
    QTest::addColumn<int>("mark");
    for (int k = 1; k <= 18; ++k)
        QTest::addRow("mark %d", k) << k;
}

void TestDatabase::schemaOfOlderMark_hasExactlyTheFieldsOfEarlierSteps() {
    QFETCH(int, mark);
    QTemporaryDir dir;
    Database db = Database::open(dir.filePath("old.mdb"), Database::Mode::Create);
    // Builds the tables as a station of this mark had them. Fields of later steps must be absent,
    // or the upgrade would try to add a column that exists.
    schema::createTables(db, mark);
    for (const QString& table : UpgradedTables)
        QCOMPARE(columnsOf(db, table), test::expectedColumns(table, mark));
}

void TestDatabase::password_noPasswordOpensOnlyForEmptyInput() {
    const QString field = password::makeEmptyField();
    QCOMPARE(field.size(), 1024);
    // Codes 48 to 121 are the characters '0' to 'y', so the whole field is printable text.
    for (QChar c : field)
        QVERIFY(c.unicode() >= 48 && c.unicode() <= 121);
    // Blanks are trimmed from the input, so two blanks count as empty.
    QVERIFY(password::verify(field, password::Kind::Manual, "  "));
    QVERIFY(!password::verify(field, password::Kind::Manual, "x"));
}

void TestDatabase::password_setVerifiesTrimmedAndKeepsFiller() {
    const QString before = password::makeEmptyField();
    const QString after = password::write(before, password::Kind::Maintenance, " geheim ", 1000);
    QCOMPARE(after.size(), 1024);
    // The maintenance record lies between these two stretches. What surrounds it, the manual
    // record included, must stay as it was.
    QCOMPARE(after.left(400), before.left(400));
    QCOMPARE(after.mid(505), before.mid(505));
    QVERIFY(!after.contains("geheim"));
    QCOMPARE(password::state(after, password::Kind::Maintenance), password::State::Set);
    QVERIFY(password::verify(after, password::Kind::Maintenance, "geheim"));
    QVERIFY(password::verify(after, password::Kind::Maintenance, "geheim  "));
    // Trimming is the only leniency: upper and lower case count, and an empty input no longer
    // opens once a password is set.
    QVERIFY(!password::verify(after, password::Kind::Maintenance, "Geheim"));
    QVERIFY(!password::verify(after, password::Kind::Maintenance, ""));
    // The other record is untouched.
    QCOMPARE(password::state(after, password::Kind::Manual), password::State::NoPassword);
    const QString cleared = password::write(after, password::Kind::Maintenance, "   ");
    QCOMPARE(password::state(cleared, password::Kind::Maintenance), password::State::NoPassword);
    // Removing the password leaves nothing of its salt and key in the record; the rest stays.
    const QString record = after.mid(401, 104);
    // The 104 characters are cut into 13 pieces of 8, and each is looked for in the cleared record
    // at any position, so a partly overwritten or shifted remainder is caught too.
    for (int i = 0; i + 8 <= record.size(); i += 8)
        QVERIFY2(!cleared.mid(401, 104).contains(record.mid(i, 8)), qPrintable(record.mid(i, 8)));
    QCOMPARE(cleared.left(400), after.left(400));
    QCOMPARE(cleared.mid(505), after.mid(505));
}

void TestDatabase::password_unreadableRecordNeverOpens_data() {
    QTest::addColumn<QString>("field");
    QString random = password::makeFiller();
    // Filler is random, so the marker position is set to a fixed character; otherwise a valid
    // marker could turn up there by chance.
    random[200] = 'q';
    QTest::newRow("unknown marker") << random;
    QString broken = password::write(password::makeEmptyField(), password::Kind::Manual, "abc", 1000);
    // Starts from a valid record and spoils one character: 'z' is no hex digit, so the marker is
    // fine but the content cannot be read.
    broken[230] = 'z';
    QTest::newRow("not hex") << broken;
    QTest::newRow("too short") << QStringLiteral("1234");
    QTest::newRow("null") << QString();
}

void TestDatabase::password_unreadableRecordNeverOpens() {
    QFETCH(QString, field);
    QCOMPARE(password::state(field, password::Kind::Manual), password::State::Unreadable);
    // Unreadable is not the same as having no password: an empty input must be refused here,
    // although it opens a field in the NoPassword state.
    QVERIFY(!password::verify(field, password::Kind::Manual, ""));
    QVERIFY(!password::verify(field, password::Kind::Manual, "abc"));
}

QTEST_GUILESS_MAIN(TestDatabase)
#include "tst_database.moc"
