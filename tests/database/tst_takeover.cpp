/*
 * Checks the takeover of old Jet databases into SQLite on three levels. Real sample files go
 * through JetReader and writeTables and are compared value by value. Stations built in memory by
 * stationOfMark go through takeover::writeStation and the upgrade, for every version mark. Finally
 * takeOverJetFiles runs on whole folders, with success, foreign files and a failing reader, and
 * the tests look at notices, log lines and the files left behind. The source factory and the stall
 * limit are global hooks, so a test that sets them has to set them back.
 */
#include "TestSupport.h"
#include "database/Configuration.h"
#include "database/Database.h"
#include "database/JetConversion.h"
#include "database/JetReader.h"
#include "database/PasswordRecord.h"
#include "database/Schema.h"
#include "database/Takeover.h"
#include "database/Template.h"
#include "database/Upgrade.h"
#include "log/EventLog.h"
#include "log/LogTakeover.h"

#include <QCryptographicHash>
#include <QtTest>
#include <csignal>
#include <unistd.h>

using namespace kvt;

namespace {

// The permissively licensed samples lie in tests/data/jet; Northwind.mdb and DateTestDatabase.mdb
// state no licence and are only read when KVT_EXTRA_JET_SAMPLES names a folder holding them.
const QStringList BundledSamples = {"testV2000.mdb", "testUnicodeCompV2003.mdb", "V2000_with-password.mdb"};

// The sample's path; empty when an unbundled sample is absent.
QString jetSample(const QString& name) {
    // A bundled sample's path is returned whether or not the file exists, so that REQUIRE_SAMPLE
    // can tell a missing bundled file, a failure, from an absent optional one, which is skipped.
    if (BundledSamples.contains(name))
        return QDir(qEnvironmentVariable("KVT_SOURCE_DIR")).filePath("tests/data/jet/" + name);
    const QString extra = qEnvironmentVariable("KVT_EXTRA_JET_SAMPLES");
    // An unset variable has to lead to an empty path: QDir built from an empty text means the
    // current folder, where a file of that name might lie by chance.
    const QString path = extra.isEmpty() ? QString() : QDir(extra).filePath(name);
    return QFile::exists(path) ? path : QString();
}

QByteArray absentSampleReason(const QString& name) {
    return (name +
            " is not in the repository (no licence stated); set KVT_EXTRA_JET_SAMPLES to a folder "
            "holding " +
            name + " to run this check")
        .toUtf8();
}

} // namespace

// Skips the check when an unbundled sample is absent; fails it when a bundled one is missing.
#define REQUIRE_SAMPLE(name)                                                                                 \
    do {                                                                                                     \
        const QString path_ = jetSample(name);                                                               \
        if (path_.isEmpty())                                                                                 \
            QSKIP(absentSampleReason(name).constData());                                                     \
        QVERIFY2(QFile::exists(path_), qPrintable("bundled Jet sample missing: " + path_));                  \
    } while (false)

namespace {

// Converts a Jet sample generically into a new SQLite file and opens it.
Database convertSample(const QString& sample, const QString& target) {
    JetReader reader(jetSample(sample));
    Database db = Database::open(target, Database::Mode::Create);
    // One transaction covers all tables. It has to be committed before the return, because a
    // Transaction that ends uncommitted drops its rows.
    Transaction tx(db);
    writeTables(reader, db);
    tx.commit();
    return db;
}

// Gives the first column of the first row, or -1 without a row, so that an empty result differs
// from a count of 0.
qint64 scalar(Database& db, const QString& sql) {
    Statement st = db.prepare(sql);
    return st.step() ? st.int64(0) : -1;
}

// Collects the first column of all rows. NULL becomes the word NULL, so it stays apart from an
// empty text.
QStringList column(Database& db, const QString& sql) {
    QStringList values;
    Statement st = db.prepare(sql);
    while (st.step())
        values << (st.isNull(0) ? QStringLiteral("NULL") : st.text(0));
    return values;
}

// Taken before and after a takeover to show that the original file's bytes did not change.
QByteArray hashOf(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Tables held in memory, standing in for an installed station's Jet file.
class ListSource : public TableSource {
public:
    struct Table {
        QString name;
        QList<SourceColumn> columns;
        QList<SourceRow> rows;
    };
    // Public so that tests can fill the list directly; readRows hands the rows out in this order.
    QList<Table> tables;

    QStringList tableNames() override {
        QStringList n;
        // as_const keeps the loop from detaching the list, which would copy it if it is shared.
        for (const Table& t : std::as_const(tables))
            n << t.name;
        return n;
    }
    QList<SourceColumn> columns(const QString& table) override { return find(table).columns; }
    void readRows(const QString& table, const std::function<void(const SourceRow&)>& row) override {
        for (const SourceRow& r : find(table).rows)
            row(r);
    }
    // Finds a table by its exact name, case included, and returns a reference so that rows can be
    // appended. The reference holds only until tables itself grows, so all tables must be added
    // before the first call whose result is kept.
    Table& find(const QString& name) {
        for (Table& t : tables)
            if (t.name == name)
                return t;
        throw std::runtime_error("no table");
    }
};

// Translates a station field type into the type a Jet source reports. A counter is an ordinary
// Long here; that it counts is told separately, by the last member of SourceColumn.
SourceType sourceType(FieldType t) {
    switch (t) {
    case FieldType::Integer:
        return SourceType::Integer;
    case FieldType::Long:
    case FieldType::Counter:
        return SourceType::Long;
    case FieldType::Currency:
        return SourceType::Currency;
    case FieldType::Text:
        return SourceType::Text;
    // Leaves the switch, so the return below gives Memo and also ends the function on every path.
    case FieldType::Memo:
        break;
    }
    return SourceType::Memo;
}

// An installed station of version mark `mark` as its Jet file holds it: the fields of that layout
// in the old field-name case of the reception ("datumbeginn"), counters with gaps from deleted rows.
ListSource stationOfMark(int mark) {
    ListSource s;
    for (const TableDef& t : schema::tables()) {
        ListSource::Table table{t.name, {}, {}};
        // A field exists once its step is below the mark. At mark 3 the fields of steps up to 2
        // are in, and those of step 3 are still to be added by the upgrade.
        for (const FieldDef& f : t.fields)
            if (f.step < mark)
                table.columns << SourceColumn{f.name == "DatumBeginn" ? "datumbeginn" : f.name,
                                              sourceType(f.type), f.size, f.type == FieldType::Counter};
        s.tables << table;
    }
    // Builds a row in the column order of the table. Names are matched without regard to case,
    // since the layout spells "datumbeginn" and the values below "DatumBeginn". A column without a
    // value becomes NULL, and a value whose column the layout lacks is dropped, so one set of
    // values serves all marks.
    auto row = [](ListSource::Table& t, QMap<QString, QVariant> values) {
        SourceRow r;
        for (const SourceColumn& c : t.columns) {
            QVariant v;
            for (auto it = values.cbegin(); it != values.cend(); ++it)
                if (it.key().compare(c.name, Qt::CaseInsensitive) == 0)
                    v = it.value();
            if (!v.isValid() && c.name.startsWith("Programmstatus"))
                v = QString(1024, 'k'); // the old program's layout, unreadable here
            r << v;
        }
        t.rows << r;
    };
    row(s.find("Einstellungen"), {{"Name", "Molkerei Süd"},
                                  {"Wartezeitgrundtakt", 250},
                                  {"datenbankversion3", mark},
                                  {"Waage", 0},
                                  {"Kalibrierfaktor", 1000000}});
    // The keys 1, 5 and 9 have gaps. The deliveries below refer to 9 and 5, so rows renumbered
    // during the takeover would lose their address or get a wrong one.
    ListSource::Table& adressen = s.find("Adressen");
    row(adressen, {{"LNummer", 1}, {"Nummer", 0}, {"Name", QString::fromUtf8(schema::PlaceholderName)}});
    row(adressen, {{"LNummer", 5}, {"Nummer", 1}, {"Name", "Jörg Bäuerle"}, {"Aktiv", 1}, {"Code", "AB12"}});
    row(adressen, {{"LNummer", 9},
                   {"Nummer", 2},
                   {"Name", "Hof Öz"},
                   {"Aktiv", 1},
                   {"Anmerkung", "Zeile 1\r\nZeile 2"}});
    ListSource::Table& deliveries = s.find("Übernahmen");
    // Amounts are given raw in ten-thousandths: 12345000 is 1234.5, and 5000 in the next delivery
    // is 0.5.
    row(deliveries, {{"LNummer", 3},
                     {"Nummer", 1},
                     {"Adresse", 9},
                     {"Gewicht", qint64(12345000)},
                     {"DatumBeginn", "20190305"}});
    row(deliveries, {{"LNummer", 4},
                     {"Nummer", 2},
                     {"Adresse", 5},
                     {"Gewicht", qint64(5000)},
                     {"DatumBeginn", "20190306"}});
    return s;
}

} // namespace

class TestTakeover : public QObject {
    Q_OBJECT
private slots:
    void jetSample_carriesEveryTableAndRow_data();
    void jetSample_carriesEveryTableAndRow();
    void northwind_keepsCurrencyCountersTextAndNulls();
    void jetTypes_mapToStationTypesWithExactValues();
    void counters_stayKeysAndGoOnCountingAfterTheHighest_data();
    void counters_stayKeysAndGoOnCountingAfterTheHighest();
    void dates_keepTheTrueDateOutsideLibmdbsRange();
    void dateFromJet_convertsSerialsOutsideLibmdbsRange_data();
    void dateFromJet_convertsSerialsOutsideLibmdbsRange();
    void unicode_readAsStoredWithAndWithoutCompression();
    void passwordFile_readWithoutThePassword();
    void unreadableFile_throwsWithReason_data();
    void unreadableFile_throwsWithReason();
    void jetFileNotAStation_endsWithMessageAndChangesNothing_data();
    void jetFileNotAStation_endsWithMessageAndChangesNothing();
    void stationOfAnyMark_isAcceptedByUpgradeAndStart_data();
    void stationOfAnyMark_isAcceptedByUpgradeAndStart();
    void oldLog_becomesEncryptedLogWithAllRows();
    void installedStation_isConvertedKeptAsideLoggedAndWarned();
    void readerThatHangsOrCrashes_endsWithMessageAndChangesNothing_data();
    void readerThatHangsOrCrashes_endsWithMessageAndChangesNothing();
};

void TestTakeover::jetSample_carriesEveryTableAndRow_data() {
    QTest::addColumn<QString>("sample");
    QTest::addColumn<QStringList>("tableRows");
    // Each entry is a table name and its row count. The list has to name every table of the
    // sample, because the test compares complete lists.
    QTest::newRow("Northwind") << "Northwind.mdb"
                               << QStringList{"Categories 8",       "Customers 91", "Employees 9",
                                              "Order Details 2155", "Orders 830",   "Products 77",
                                              "Shippers 3",         "Suppliers 29"};
    QTest::newRow("Access 2000 types")
        << "testV2000.mdb" << QStringList{"Table1 2", "Table2 0", "Table3 0", "Table4 0"};
    QTest::newRow("with password") << "V2000_with-password.mdb" << QStringList{"Table1 3"};
    QTest::newRow("unicode") << "testUnicodeCompV2003.mdb" << QStringList{"Table 8"};
    QTest::newRow("dates") << "DateTestDatabase.mdb" << QStringList{"DateTest 6"};
}

void TestTakeover::jetSample_carriesEveryTableAndRow() {
    QFETCH(QString, sample);
    QFETCH(QStringList, tableRows);
    REQUIRE_SAMPLE(sample);
    // Declared before the database so that the file is closed when the folder is removed.
    QTemporaryDir dir;
    Database db = convertSample(sample, dir.filePath("out.db"));
    // SQLite creates sqlite_sequence by itself for counting keys, so it is left out of the
    // comparison.
    QStringList found;
    for (const QString& t : column(db, "SELECT name FROM sqlite_master WHERE type='table' AND name <> "
                                       "'sqlite_sequence' ORDER BY name"))
        found << t + " " + QString::number(scalar(db, "SELECT count(*) FROM " + quoted(t)));
    // The query returns the tables in name order, so the expected list is sorted too and can be
    // written in any order above.
    std::sort(tableRows.begin(), tableRows.end());
    QCOMPARE(found, tableRows);
}

void TestTakeover::northwind_keepsCurrencyCountersTextAndNulls() {
    REQUIRE_SAMPLE("Northwind.mdb");
    QTemporaryDir dir;
    Database db = convertSample("Northwind.mdb", dir.filePath("out.db"));
    // The freight is summed as whole ten-thousandths, so no rounding can hide a deviation. The
    // total of 649426900 stands for 64942.69.
    qint64 raw = 0;
    Statement freight = db.prepare("SELECT Freight FROM Orders");
    while (freight.step())
        raw += freight.currency(0).raw();
    QCOMPARE(raw, qint64(649426900));
    // A freight of 32.38 times 10000.
    QCOMPARE(scalar(db, "SELECT Freight * 10000 FROM Orders WHERE OrderID = 10248"), qint64(323800));
    // Counters stay the keys, with their values, and go on counting after the highest.
    QCOMPARE(scalar(db, "SELECT count(*) FROM Orders o JOIN Customers c ON c.CustomerID = o.CustomerID"),
             qint64(830));
    QCOMPARE(column(db, "SELECT CompanyName FROM Suppliers WHERE SupplierID = 11"),
             QStringList{"Heli Süßwaren GmbH & Co. KG"});
    QCOMPARE(column(db, "SELECT City FROM Customers WHERE CompanyName = 'Ottilies Käseladen'"),
             QStringList{"Köln"});
    // The address holds a line break, which must arrive as carriage return and line feed, the
    // characters 13 and 10.
    QCOMPARE(scalar(db,
                    "SELECT count(*) FROM Employees WHERE Address = '507 - 20th Ave. E.' || char(13, 10) || "
                    "'Apt. 2A'"),
             qint64(1));
    // Longer than the 255 characters of a Jet text field, so this shows that memo texts are not
    // cut at that length.
    QCOMPARE(scalar(db, "SELECT max(length(Notes)) FROM Employees"), qint64(448));
    // Missing dates have to stay NULL and must not turn into a zero date or an empty text.
    QCOMPARE(scalar(db, "SELECT count(*) FROM Orders WHERE ShippedDate IS NULL"), qint64(21));
    QCOMPARE(scalar(db, "SELECT count(*) FROM Suppliers WHERE HomePage IS NOT NULL"), qint64(5));
    // A yes/no field has to arrive as 1 for yes, not as the -1 Access uses for it.
    QCOMPARE(scalar(db, "SELECT count(*) FROM Products WHERE Discontinued = 1"), qint64(8));
    QCOMPARE(column(db, "SELECT OrderDate FROM Orders WHERE OrderID = 10248"),
             QStringList{"1994-08-04 00:00:00"});
    QCOMPARE(scalar(db, "SELECT sum(Quantity) FROM \"Order Details\" WHERE OrderID = 10248"), qint64(27));
    QVERIFY(scalar(db, "SELECT count(*) FROM Categories WHERE length(Picture) > 1000") == 8);
    // The 830 orders run from 10248 to 11077, so a new one gets 11078.
    db.exec("INSERT INTO Orders (CustomerID) VALUES ('ALFKI')");
    QCOMPARE(db.lastInsertId(), qint64(11078));
}

void TestTakeover::jetTypes_mapToStationTypesWithExactValues() {
    REQUIRE_SAMPLE("testV2000.mdb");
    QTemporaryDir dir;
    Database db = convertSample("testV2000.mdb", dir.filePath("out.db"));
    QStringList types;
    Statement info = db.prepare("PRAGMA table_info(Table1)");
    while (info.step())
        types << info.text(1) + " " + info.text(2);
    // The declared types keep the text lengths and the kinds of numbers, because reading amounts
    // and dates correctly later depends on them.
    QCOMPARE(types, QStringList({"A VARCHAR(50)", "B VARCHAR(100)", "C TINYINT", "D SMALLINT", "E INTEGER",
                                 "F DOUBLE", "G DATETIME", "H CURRENCY", "I BIT"}));
    // Descending order puts the row "abcdefg" before the row "a".
    Statement row = db.prepare("SELECT * FROM Table1 ORDER BY A DESC");
    QVERIFY(row.step());
    QCOMPARE(row.text(0) + "|" + row.text(1), QStringLiteral("abcdefg|hijklmnop"));
    QCOMPARE(row.int64(2), qint64(2));
    QCOMPARE(row.int16(3), qint16(222));
    QCOMPARE(row.int64(4), qint64(333333333));
    QCOMPARE(row.real(5), 444.555);
    QCOMPARE(row.text(6), QStringLiteral("1974-09-21 00:00:00"));
    // 35000 ten-thousandths are 3.5.
    QCOMPARE(row.currency(7).raw(), qint64(35000));
    QCOMPARE(row.int64(8), qint64(1));
    QVERIFY(row.step());
    QCOMPARE(row.text(0) + "|" + row.text(1), QStringLiteral("a|b"));
    QCOMPARE(row.int64(2), qint64(0));
    QCOMPARE(row.int16(3), qint16(0));
    // A NULL would also read as 0, so only this check shows that a stored zero stayed a zero. The
    // same is done for the amount below.
    QVERIFY(!row.isNull(3));
    QCOMPARE(row.text(6), QStringLiteral("1981-12-12 00:00:00"));
    QCOMPARE(row.int64(8), qint64(0));
    QCOMPARE(row.currency(7).raw(), qint64(0));
    QVERIFY(!row.isNull(7));
    QVERIFY(!row.step());
    // A wide table, to show that no column gets lost even without any rows.
    QCOMPARE(db.columns("Table2").size(), 89);
    Statement key = db.prepare("PRAGMA table_info(Table3)");
    QVERIFY(key.step());
    // The 1 is the field's position in the primary key: the counter a is the key even though its
    // table is empty.
    QCOMPARE(key.text(1) + " " + key.text(5), QStringLiteral("a 1"));
}

void TestTakeover::counters_stayKeysAndGoOnCountingAfterTheHighest_data() {
    QTest::addColumn<QString>("sample");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("counter");
    QTest::addColumn<QList<qint64>>("keys");
    QTest::newRow("empty table") << "testV2000.mdb"
                                 << "Table3"
                                 << "a" << QList<qint64>{};
    QTest::newRow("password file") << "V2000_with-password.mdb"
                                   << "Table1"
                                   << "ID" << QList<qint64>{1, 2, 3};
    QTest::newRow("unicode file") << "testUnicodeCompV2003.mdb"
                                  << "Table"
                                  << "ID" << QList<qint64>{1, 2, 3, 4, 5, 6, 7, 8};
}

// A converted counter is the table's key with its old values, so references stay valid, and new
// rows are numbered after the highest one, never reusing a number.
void TestTakeover::counters_stayKeysAndGoOnCountingAfterTheHighest() {
    QFETCH(QString, sample);
    QFETCH(QString, table);
    QFETCH(QString, counter);
    QFETCH(QList<qint64>, keys);
    REQUIRE_SAMPLE(sample);
    QTemporaryDir dir;
    Database db = convertSample(sample, dir.filePath("out.db"));
    Statement info = db.prepare("PRAGMA table_info(" + quoted(table) + ")");
    // Gathers the fields with a key position above 0. Comparing the list, not a single name, also
    // rules out a key made of several fields.
    QStringList primary;
    while (info.step())
        if (info.int64(5) > 0)
            primary << info.text(1);
    QCOMPARE(primary, QStringList{counter});
    QList<qint64> found;
    Statement st = db.prepare("SELECT " + quoted(counter) + " FROM " + quoted(table) + " ORDER BY 1");
    while (st.step())
        found << st.int64(0);
    QCOMPARE(found, keys);
    // The highest row is deleted first, because a plain SQLite key would give its number out
    // again. With keys 1, 2, 3 the new row must get 4, not 3. In the empty table nothing is
    // deleted and the first number is 1.
    db.exec("DELETE FROM " + quoted(table) + " WHERE " + quoted(counter) + " = (SELECT max(" +
            quoted(counter) + ") FROM " + quoted(table) + ")");
    // DEFAULT VALUES inserts a row without naming columns, so one statement fits all the sample
    // tables.
    db.exec("INSERT INTO " + quoted(table) + " DEFAULT VALUES");
    QCOMPARE(db.lastInsertId(), keys.isEmpty() ? qint64(1) : keys.last() + 1);
}

void TestTakeover::dates_keepTheTrueDateOutsideLibmdbsRange() {
    REQUIRE_SAMPLE("DateTestDatabase.mdb");
    QTemporaryDir dir;
    Database db = convertSample("DateTestDatabase.mdb", dir.filePath("out.db"));
    const QStringList dates = column(db, "SELECT DateCol FROM DateTest ORDER BY IDCol");
    QVERIFY2(dates.contains("9999-01-01 00:00:00"), qPrintable(dates.join(", ")));
    // 1900-01-00 is how a struct tm full of zeros prints, that is, a date that was never
    // converted.
    QVERIFY2(!dates.join(',').contains("1900-01-00"), qPrintable(dates.join(", ")));
    // The underscore stands for one character, so any year from 0630 to 0639 matches. It has to be
    // found in exactly one row, in either of the two date columns.
    QCOMPARE(
        scalar(db,
               "SELECT count(*) FROM DateTest WHERE DateCol LIKE '063_-01-01 00:00:00' OR DateTimeCol LIKE "
               "'063_-01-01%'"),
        qint64(1));
    QCOMPARE(scalar(db, "SELECT count(*) FROM DateTest WHERE instr(LongTextCol, char(13, 10)) > 0"),
             qint64(1));
}

void TestTakeover::dateFromJet_convertsSerialsOutsideLibmdbsRange_data() {
    QTest::addColumn<double>("serial");
    QTest::addColumn<QDateTime>("expected");
    // Jet counts days from 1899-12-30; before it, the fraction still runs forward from midnight.
    QTest::newRow("before the epoch") << -1.25 << QDateTime(QDate(1899, 12, 29), QTime(6, 0));
    QTest::newRow("epoch") << 0.0 << QDateTime(QDate(1899, 12, 30), QTime(0, 0));
    // 36526 days after 1899-12-30 is 1 January 2000, and the half day makes it noon.
    QTest::newRow("noon 2000") << 36526.5 << QDateTime(QDate(2000, 1, 1), QTime(12, 0));
    QTest::newRow("year 9999") << 2958101.0 << QDateTime(QDate(9999, 1, 1), QTime(0, 0));
}

void TestTakeover::dateFromJet_convertsSerialsOutsideLibmdbsRange() {
    QFETCH(double, serial);
    QFETCH(QDateTime, expected);
    // For -1.25 the whole part goes back one day to 29 December and the quarter runs forward to
    // 6:00. Simply subtracting 1.25 days would give 28 December, 18:00.
    QCOMPARE(JetReader::dateFromJet(serial), expected);
}

// Jet can store characters below U+0100 in one byte and needs two for others. The texts therefore
// mix ASCII, Latin, Cyrillic, Greek and Chinese characters, so both ways of storing are read.
void TestTakeover::unicode_readAsStoredWithAndWithoutCompression() {
    REQUIRE_SAMPLE("testUnicodeCompV2003.mdb");
    QTemporaryDir dir;
    Database uni = convertSample("testUnicodeCompV2003.mdb", dir.filePath("uni.db"));
    const QStringList texts = column(uni, "SELECT \"Unicode\" FROM \"Table\" ORDER BY ID");
    QCOMPARE(texts.size(), 8);
    // Written with the polytonic accents (oxia, U+1F79 and U+1F7B) the file holds, not their tonos twins.
    const QString greek = QString::fromUtf16(u"\u03f0\u03b1\u1f76 \u03c4\u1f79\u03c4' \u1f10\u03b3\u1f7c "
                                             u"\u039a\u1f7b\u03f0\u03bb\u03c9\u03c0\u03b1");
    // Only the presence of each text is checked, not its row. A failure prints all texts read, so
    // a wrong conversion can be seen at once.
    for (const QString& expected :
         {QStringLiteral("only ascii chars"), QStringLiteral("ääkkösiä"), QStringLiteral("Мир"), greek,
          QStringLiteral("漢字仮名交じり文"), QStringLiteral("ümlaut")})
        QVERIFY2(texts.contains(expected), qPrintable(expected + " not in: " + texts.join(" | ")));
    // One row holds every character from U+0001 to U+00FF: each one must survive the conversion.
    QString latin1;
    // Starts at 1, since the stored row has no U+0000. The control characters, among them tab,
    // carriage return and line feed, take part as well.
    for (int c = 1; c <= 0xFF; ++c)
        latin1 += QChar(c);
    QVERIFY2(texts.contains(latin1), "the row of all characters U+0001..U+00FF was changed");
}

// Jet 4 database passwords are not enforced by the file: the takeover needs none to read a station.
void TestTakeover::passwordFile_readWithoutThePassword() {
    REQUIRE_SAMPLE("V2000_with-password.mdb");
    QTemporaryDir dir;
    // No password is handed over anywhere in this call.
    Database pw = convertSample("V2000_with-password.mdb", dir.filePath("pw.db"));
    QCOMPARE(column(pw, "SELECT ID || ' ' || Data FROM Table1 ORDER BY ID"),
             QStringList({"1 One", "2 Two", "3 Three"}));
}

// How a damaged file is made from a sample: its first bytes, or all of it with one byte changed.
struct Damage {
    qint64 keep = -1; // bytes kept from the start; -1 keeps the whole file
    int offset = -1;  // byte changed; -1 changes none
    char value = 0;
};
// Lets QVariant hold a Damage, which the test data column and QFETCH need. It has to stand outside
// of any function, before the first use.
Q_DECLARE_METATYPE(Damage)

void TestTakeover::unreadableFile_throwsWithReason_data() {
    QTest::addColumn<QString>("sample");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<Damage>("damage");
    QTest::addColumn<QString>("reason");
    // Without a sample the given content itself is written to the file, and the damage is not
    // applied.
    QTest::newRow("not a database") << QString() << QByteArray("Lieferant;Menge\n1;2000\n") << Damage{}
                                    << "keine Jet-Datenbank";
    // Only the byte at 0x14 differs from a readable file, so the refusal has to come from that
    // byte alone.
    QTest::newRow("newer Access format")
        << "testV2000.mdb" << QByteArray() << Damage{-1, 0x14, 0x02} << "neueres Access-Format";
    // Jet 4 pages have 4096 bytes: 100000 bytes are 24 whole pages and part of another, so the cut
    // goes through a page.
    QTest::newRow("cut short") << "testV2000.mdb" << QByteArray() << Damage{100000} << "unvollständig";
    QTest::newRow("Northwind cut short")
        << "Northwind.mdb" << QByteArray() << Damage{100000} << "unvollständig";
    // Keeps sixteen whole pages, so here the file ends on a page boundary, unlike the cut above.
    QTest::newRow("Northwind catalogue gone") << "Northwind.mdb" << QByteArray() << Damage{4096 * 16} << "";
}

void TestTakeover::unreadableFile_throwsWithReason() {
    QFETCH(QString, sample);
    QFETCH(QByteArray, content);
    QFETCH(Damage, damage);
    QFETCH(QString, reason);
    if (!sample.isEmpty()) {
        // If the sample is absent, the skip returns from the whole test function, not just from
        // this block.
        REQUIRE_SAMPLE(sample);
        QFile original(jetSample(sample));
        QVERIFY(original.open(QIODevice::ReadOnly));
        // A negative keep takes the whole file. The changed byte is applied afterwards, so its
        // offset has to lie within what was kept.
        content = damage.keep < 0 ? original.readAll() : original.read(damage.keep);
        if (damage.offset >= 0)
            content[damage.offset] = damage.value;
    }
    QTemporaryDir dir;
    QFile f(dir.filePath("kvt420.mdb"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
    f.close();
    try {
        // Opening and copying are both inside the try, since damage may show only when a table is
        // read. An exception other than JetError leaves the function and fails the test.
        JetReader reader(f.fileName());
        Database db = Database::open(dir.filePath("out.db"), Database::Mode::Create);
        writeTables(reader, db);
        QFAIL("an unreadable file was read");
    } catch (const JetError& e) {
        QVERIFY2(e.reason().contains(reason), qPrintable(e.reason()));
    }
}

void TestTakeover::jetFileNotAStation_endsWithMessageAndChangesNothing_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("sample");
    QTest::addColumn<QString>("reason");
    // A sound Jet file is not enough: kvt420.mdb has to contain the table Einstellungen, and
    // kvt420.dat the table Protokoll.
    QTest::newRow("Northwind as kvt420.mdb") << "kvt420.mdb"
                                             << "Northwind.mdb"
                                             << "Tabelle Einstellungen fehlt";
    QTest::newRow("foreign file as kvt420.mdb") << "kvt420.mdb"
                                                << "testUnicodeCompV2003.mdb"
                                                << "Tabelle Einstellungen fehlt";
    QTest::newRow("foreign file as kvt420.dat") << "kvt420.dat"
                                                << "testV2000.mdb"
                                                << "Tabelle Protokoll fehlt";
}

void TestTakeover::jetFileNotAStation_endsWithMessageAndChangesNothing() {
    QFETCH(QString, name);
    QFETCH(QString, sample);
    QFETCH(QString, reason);
    REQUIRE_SAMPLE(sample);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    // Works on a copy, so the sample is out of reach should the takeover change its file after
    // all.
    QVERIFY(QFile::copy(jetSample(sample), path));
    const QByteArray before = hashOf(path);
    // The list of files is compared as well as the content, so a leftover partial file or a
    // renamed original would be noticed.
    const QStringList filesBefore = QDir(dir.path()).entryList(QDir::Files);

    const TakeoverResult r = takeOverJetFiles(dir.path(), dir.path(), takeover::logTakeover(dir.path()));
    QVERIFY(r.endProgram);
    // Nothing was converted, so there is nothing to log. The user gets a single error notice
    // naming the file and the reason.
    QVERIFY(r.logLines.isEmpty());
    QCOMPARE(r.notices.size(), 1);
    QCOMPARE(r.notices[0].icon, MessageIcon::Error);
    QVERIFY2(r.notices[0].text.contains(QDir::toNativeSeparators(path)), qPrintable(r.notices[0].text));
    QVERIFY2(r.notices[0].text.contains(reason), qPrintable(r.notices[0].text));
    QCOMPARE(hashOf(path), before);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), filesBefore);
}

void TestTakeover::stationOfAnyMark_isAcceptedByUpgradeAndStart_data() {
    QTest::addColumn<int>("mark");
    // The current mark is included: a station that needs no upgrade step must pass the takeover
    // just the same.
    for (int k = 1; k <= schema::CurrentVersion; ++k)
        QTest::addRow("mark %d", k) << k;
}

void TestTakeover::stationOfAnyMark_isAcceptedByUpgradeAndStart() {
    QFETCH(int, mark);
    QTemporaryDir dir;
    ListSource station = stationOfMark(mark);
    QCOMPARE(takeover::stationMismatch(station), QString());
    // Six rows in all: one of settings, three addresses and two deliveries. The other tables are
    // empty.
    QCOMPARE(takeover::writeStation(station, dir.filePath("kvt420.mdb")), qint64(6));

    // Runs the upgrade on the converted file. It has to finish without a notice, as it would on a
    // station that never was a Jet file.
    const UpgradeResult up = versionkontrolle(dir.path());
    QVERIFY(up.notices.isEmpty());
    QVERIFY(!up.endProgram);
    Database db = Database::open(dir.filePath("kvt420.mdb"), Database::Mode::ReadWrite);
    // Whatever mark the station began with, it now has to carry the current one.
    QCOMPARE(upgrade::readVersion(db), std::optional<int>(schema::CurrentVersion));
    Konfiguration config;
    QVERIFY(!einstellungenladen(db, config).has_value());
    QCOMPARE(config.Name, QStringLiteral("Molkerei Süd"));
    QCOMPARE(config.Wartezeitgrundtakt, 250);

    // Every field of the current layout is there, every index, and the relation survived the gaps.
    createStationTemplate(dir.filePath("fresh.neu"));
    // A freshly built template is the yardstick for the fields and indexes of the upgraded
    // station.
    Database fresh = Database::open(dir.filePath("fresh.neu"), Database::Mode::ReadOnly);
    for (const TableDef& t : schema::tables()) {
        // Lower-cased on both sides because the old station keeps the spelling "datumbeginn". The
        // order of the fields still has to agree.
        QStringList have = db.columns(t.name), want = fresh.columns(t.name);
        for (QString& c : have)
            c = c.toLower();
        for (QString& c : want)
            c = c.toLower();
        QCOMPARE(have, want);
    }
    // Indexes named sqlite_ are made by SQLite itself and are left out. The others are compared by
    // name.
    QCOMPARE(
        column(
            db,
            "SELECT name FROM sqlite_master WHERE type='index' AND name NOT LIKE 'sqlite_%' ORDER BY name"),
        column(
            fresh,
            "SELECT name FROM sqlite_master WHERE type='index' AND name NOT LIKE 'sqlite_%' ORDER BY name"));
    // The join works only if LNummer kept its old values: delivery 1 points to address 9, Hof Öz,
    // and delivery 2 to address 5.
    QCOMPARE(
        column(db,
               "SELECT a.Name || ' ' || u.Gewicht FROM Übernahmen u JOIN Adressen a ON a.LNummer = u.Adresse "
               "ORDER BY u.Nummer"),
        QStringList({"Hof Öz 1234.5", "Jörg Bäuerle 0.5"}));
    QCOMPARE(column(db, "SELECT Anmerkung FROM Adressen WHERE Nummer = 2"),
             QStringList{"Zeile 1\r\nZeile 2"});
    // The relation the report binding reads.
    Statement fk = db.prepare("PRAGMA foreign_key_list(\"Übernahmen\")");
    // In foreign_key_list column 2 is the table referred to, 3 the field that refers and 4 the
    // field referred to.
    QVERIFY(fk.step());
    QCOMPARE(fk.text(2) + "." + fk.text(4) + " from " + fk.text(3),
             QStringLiteral("Adressen.LNummer from Adresse"));
    db.exec("INSERT INTO Adressen (Nummer, Name) VALUES (3, 'Neu')");
    // The highest old key is 9, so counting goes on with 10 and does not fill the gaps.
    QCOMPARE(db.lastInsertId(), qint64(10));
    // Dates are texts of year, month and day, so comparing them as text compares them by time. One
    // of the two deliveries falls on or after 6 March.
    QCOMPARE(scalar(db, "SELECT count(*) FROM Übernahmen WHERE datumbeginn >= '20190306'"), qint64(1));

    Statement ps = db.prepare("SELECT Programmstatus1, Programmstatus2 FROM Einstellungen");
    QVERIFY(ps.step());
    // The old records, 1024 times 'k' in the test station, are unreadable here. Each must have
    // been replaced by one without a password; an unreadable record would refuse every input, even
    // an empty one.
    for (int col : {0, 1})
        for (auto kind : {password::Kind::Manual, password::Kind::Maintenance})
            QCOMPARE(password::state(ps.text(col), kind), password::State::NoPassword);
}

void TestTakeover::oldLog_becomesEncryptedLogWithAllRows() {
    QTemporaryDir dir;
    ListSource old;
    old.tables << ListSource::Table{
        "Protokoll",
        {{"Status", SourceType::Integer},
         {"Benutzer", SourceType::Text, 40},
         {"Datum", SourceType::Text, 8},
         {"Zeit", SourceType::Text, 6},
         {"Text", SourceType::Text, 255}},
        {{0, "Systembenutzer", "20190305", "063000", "Programmstart ----------"},
         {0, "nicht registriert", "20190305", "063005", "        Schlüssel Jörg Bäuerle"},
         {0, QVariant(), "20190306", "070000", ""}}};
    const QString target = dir.filePath("kvt420.dat");
    // All three rows count, including the one with a NULL user and an empty text.
    QCOMPARE(takeover::writeLog(old, target, "geheim"), qint64(3));
    // Opening without a key has to fail, which shows that the file really is encrypted.
    QVERIFY_THROWS_EXCEPTION(DbError, Database::open(target, Database::Mode::ReadOnly));
    // The key is made from the file as well as the password, so the path has to be that of the
    // written log.
    Database db = Database::open(target, Database::Mode::ReadOnly, EventLog::rawKey(target, "geheim"));
    // Joining a NULL with || makes the whole result NULL, so coalesce puts a dash for the missing
    // user. The leading blanks of the second text must survive.
    QCOMPARE(column(db,
                    "SELECT Datum || Zeit || ' ' || coalesce(Benutzer, '-') || ':' || Text FROM Protokoll "
                    "ORDER BY rowid"),
             QStringList({"20190305063000 Systembenutzer:Programmstart ----------",
                          "20190305063005 nicht registriert:        Schlüssel Jörg Bäuerle",
                          "20190306070000 -:"}));
}

void TestTakeover::installedStation_isConvertedKeptAsideLoggedAndWarned() {
    QTemporaryDir dir;
    // Files that look like Jet files; their tables come from the lists below.
    const QByteArray jetHead =
        QByteArray("\x00\x01\x00\x00Standard Jet DB\x00\x01", 21) + QByteArray(4075, '\0');
    // The header takes 21 bytes and the zeros 4075, together one page of 4096. Each file's own
    // name is appended, so the copies kept aside can be told apart later.
    for (const char* name : {"kvt420.mdb", "kvt420.dat"}) {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(jetHead + name);
    }
    // Replaces the real reader: the path decides whether a station of mark 3 or a small log is
    // handed out. The content of the files on disk is not used as tables.
    takeover::setSourceFactoryForTest([](const QString& path) -> std::unique_ptr<TableSource> {
        auto source = std::make_unique<ListSource>();
        if (path.endsWith("kvt420.mdb")) {
            *source = stationOfMark(3);
        } else {
            source->tables << ListSource::Table{
                "Protokoll",
                {{"Datum", SourceType::Text, 8}, {"Text", SourceType::Text, 255}},
                {{"20190305", "Programmende ----------"}}};
        }
        return source;
    });
    const TakeoverResult r = takeOverJetFiles(dir.path(), dir.path(), takeover::logTakeover(dir.path()));
    // An empty function takes the hook out again, so later tests get the real reader.
    takeover::setSourceFactoryForTest({});

    // The notice is only a warning, and the program may go on, unlike with a file that could not
    // be converted.
    QVERIFY(!r.endProgram);
    QCOMPARE(r.notices.size(), 1);
    QCOMPARE(r.notices[0].icon, MessageIcon::Warning);
    QCOMPARE(r.notices[0].title, Title::Warnung);
    QCOMPARE(r.logLines.size(), 3);
    // The log is reported before the station database. The row counts match the sources above: one
    // log line, and six rows from stationOfMark.
    QCOMPARE(r.logLines[0],
             QStringLiteral("        Übernahme: kvt420.dat aus dem alten Format umgewandelt, 1 "
                            "Zeilen; Original als kvt420.dat.jet"));
    QCOMPARE(r.logLines[1],
             QStringLiteral("        Übernahme: kvt420.mdb aus dem alten Format umgewandelt, 8 "
                            "Tabellen, 6 Zeilen; Original als kvt420.mdb.jet"));
    for (const char* name : {"kvt420.mdb", "kvt420.dat"}) {
        QFile kept(dir.filePath(QString::fromLatin1(name) + ".jet"));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        // The kept file must equal the original byte for byte, the appended name included.
        QCOMPARE(kept.readAll(), jetHead + name);
    }
    // The complete list shows that the originals were kept under a new name and that no temporary
    // file was left behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files),
             QStringList({"kvt420.dat", "kvt420.dat.jet", "kvt420.mdb", "kvt420.mdb.jet"}));
    const QString log = dir.filePath("kvt420.dat");
    // The log has to open with the password belonging to this folder, the same one the takeover
    // must have used for writing it.
    Database logDb =
        Database::open(log, Database::Mode::ReadOnly, EventLog::rawKey(log, logPassword(dir.path())));
    QCOMPARE(column(logDb, "SELECT Datum || ' ' || Text FROM Protokoll"),
             QStringList{"20190305 Programmende ----------"});

    // The takeover leaves the station at its old mark 3; raising it to the current version is left
    // to this call.
    QVERIFY(versionkontrolle(dir.path()).notices.isEmpty());
    Database db = Database::open(dir.filePath("kvt420.mdb"), Database::Mode::ReadOnly);
    QCOMPARE(upgrade::readVersion(db), std::optional<int>(schema::CurrentVersion));
    // A second start finds nothing of the old format and changes nothing.
    const TakeoverResult again = takeOverJetFiles(dir.path(), dir.path(), takeover::logTakeover(dir.path()));
    QVERIFY(again.notices.isEmpty() && again.logLines.isEmpty() && !again.endProgram);
}

void TestTakeover::readerThatHangsOrCrashes_endsWithMessageAndChangesNothing_data() {
    QTest::addColumn<bool>("hang");
    QTest::addColumn<QString>("reason");
    QTest::newRow("loops") << true << "kommt nicht voran";
    QTest::newRow("crashes") << false << "bricht ab";
}

// libmdb can loop or crash on a damaged file; the station program must survive it and say so.
void TestTakeover::readerThatHangsOrCrashes_endsWithMessageAndChangesNothing() {
    QFETCH(bool, hang);
    QFETCH(QString, reason);
    // Table names and columns are still delivered, so the failure strikes in the middle of the
    // conversion, when rows are read.
    struct Failing : ListSource {
        bool hang = false;
        void readRows(const QString&, const std::function<void(const SourceRow&)>&) override {
            // SIGKILL cannot be caught and ends the process that reads. The test survives it only
            // because the takeover reads in a process of its own.
            if (!hang)
                ::kill(::getpid(), SIGKILL);
            // pause returns after a handled signal, so it is called in a loop to hang for good.
            for (;;)
                ::pause();
        }
    };
    QTemporaryDir dir;
    const QString path = dir.filePath("kvt420.mdb");
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("\x00\x01\x00\x00Standard Jet DB\x00\x01", 21) + QByteArray(4075, '\0'));
    }
    const QByteArray before = hashOf(path);
    // A short limit lets the hanging case end soon. It is set back after the takeover, together
    // with the source factory.
    takeover::setStallLimitForTest(300);
    takeover::setSourceFactoryForTest([hang](const QString&) -> std::unique_ptr<TableSource> {
        auto source = std::make_unique<Failing>();
        // Only the tables are taken over, because stationOfMark returns a plain ListSource without
        // the failing readRows.
        source->tables = stationOfMark(18).tables;
        source->hang = hang;
        return source;
    });
    const TakeoverResult r = takeOverJetFiles(dir.path(), dir.path(), takeover::logTakeover(dir.path()));
    takeover::setSourceFactoryForTest({});
    takeover::setStallLimitForTest(60000);

    QVERIFY(r.endProgram);
    QCOMPARE(r.notices.size(), 1);
    // The message has to give the reason for this kind of failure and the full path of the file.
    QVERIFY2(r.notices[0].text.contains(reason) && r.notices[0].text.contains(QDir::toNativeSeparators(path)),
             qPrintable(r.notices[0].text));
    QCOMPARE(hashOf(path), before);
    // The untouched original is the only file left: a partly written target must be gone, or the
    // next start could take it for a station.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"kvt420.mdb"});
}

QTEST_GUILESS_MAIN(TestTakeover)
#include "tst_takeover.moc"
