/*
 * Checks that names are sorted and filtered by the rules of a language rather than by bytes, in
 * SQL as well as in memory. ordered builds the queries with the text nameorder::collate supplies,
 * and NAME_BEGINS does the filtering. The locale is shared by the whole process, so init sets it
 * back to German before each test. The last test makes sure that neither the collation nor the
 * function gets into the schema of a database file.
 */
#include "TestSupport.h"
#include "database/Database.h"
#include "database/NameOrder.h"

#include <QTemporaryDir>
#include <QtTest>
#include <sqlcipher/sqlite3.h>

using namespace kvt;

namespace {

// Deliberately unsorted, with umlauts beside plain letters and one name in both cases, so that
// sorting by bytes gives a different result.
const QStringList Names{"Zorn", "Öttl", "abel", "Ohne", "Ökohof", "Abel"};

// Returns the names in collation order. The condition is spliced into the query as it stands; a
// typed text goes in as parameter 1, and nothing is bound when it is null, as in the calls without
// a filter.
QStringList ordered(Database& db, const QString& where = {}, const QString& bound = {}) {
    Statement st = db.prepare(QStringLiteral("SELECT n FROM t") + where + QStringLiteral(" ORDER BY n") +
                              nameorder::collate());
    if (!bound.isNull())
        st.bind(1, bound);
    QStringList out;
    while (st.step())
        out << st.text(0);
    return out;
}

} // namespace

class TestNameOrder : public QObject {
    Q_OBJECT
private slots:
    void init() { nameorder::setLocale(QLocale(QLocale::German, QLocale::Germany)); }
    // Sets German once more after the last test, since the locale outlives the test functions.
    void cleanupTestCase() { init(); }

    void queries_orderNamesInGerman_notByBytes() {
        QTemporaryDir dir;
        Database db = Database::open(dir.filePath("n.mdb"), Database::Mode::Create);
        db.exec("CREATE TABLE t(n TEXT)");
        for (const QString& n : Names)
            db.prepare("INSERT INTO t VALUES (?)").bind(1, n).exec();
        // By bytes the order would be Abel, Ohne, Zorn, abel, Ökohof, Öttl. Here umlauts sort with
        // their base letter, and the lower case comes first between abel and Abel.
        QCOMPARE(ordered(db), (QStringList{"abel", "Abel", "Ohne", "Ökohof", "Öttl", "Zorn"}));
        // The same order in memory, as the report engine sorts.
        QStringList memory = Names;
        std::sort(memory.begin(), memory.end(),
                  [](const QString& a, const QString& b) { return nameorder::compare(a, b) < 0; });
        QCOMPARE(memory, ordered(db));
    }

    void filters_takeTheTypedTextLiterally_withoutRegardToCase_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("ö finds both umlaut names") << "ö" << QStringList{"Ökohof", "Öttl"};
        QTest::newRow("capital umlaut") << "ÖT" << QStringList{"Öttl"};
        // Filtering is stricter than sorting: ö sorts as o, yet a typed o must not find Ökohof or
        // Öttl.
        QTest::newRow("o is not ö") << "o" << QStringList{"Ohne"};
        QTest::newRow("either case") << "ABE" << QStringList{"abel", "Abel"};
        // The typed text is O followed by a combining diaeresis, while the stored name has the
        // single character Ö. Both forms must count as equal.
        QTest::newRow("decomposed umlaut") << QString::fromUtf8("O\u0308k") << QStringList{"Ökohof"};
        // With LIKE a percent sign would find every name.
        QTest::newRow("no wildcards") << "%" << QStringList{};
        QTest::newRow("inside the name is no match") << "bel" << QStringList{};
    }
    void filters_takeTheTypedTextLiterally_withoutRegardToCase() {
        QFETCH(QString, typed);
        QFETCH(QStringList, found);
        QTemporaryDir dir;
        Database db = Database::open(dir.filePath("n.mdb"), Database::Mode::Create);
        db.exec("CREATE TABLE t(n TEXT)");
        for (const QString& n : Names)
            db.prepare("INSERT INTO t VALUES (?)").bind(1, n).exec();
        QCOMPARE(ordered(db, " WHERE NAME_BEGINS(n, ?1) = 1", typed), found);
    }

    void theLanguage_decidesTheOrder_atOnce() {
        QTemporaryDir dir;
        Database db = Database::open(dir.filePath("n.mdb"), Database::Mode::Create);
        db.exec("CREATE TABLE t(n TEXT)");
        for (const char* n : {"Oz", "Ötös"})
            db.prepare("INSERT INTO t VALUES (?)").bind(1, QString::fromUtf8(n)).exec();
        QCOMPARE(ordered(db), (QStringList{"Ötös", "Oz"})); // German: ö sorts as o
        // The database stays open during the switch, so the next query shows that the collation
        // follows the locale without a new connection.
        nameorder::setLocale(QLocale(QLocale::Hungarian, QLocale::Hungary));
        QCOMPARE(ordered(db), (QStringList{"Oz", "Ötös"})); // Hungarian: ö is a letter after o
    }

    // The collation lives in the program only: a file it wrote opens and checks without it (the
    // sqlcipher tool, older versions, the restore's integrity check).
    void theFiles_nameTheCollationNowhere() {
        QTemporaryDir dir;
        const QString path = dir.filePath("kvt420.mdb");
        QVERIFY(QFile::copy(QDir(test::shippedDir()).filePath("kvt420.neu"), path));
        // The copy takes over the permissions of the shipped file, which may be read-only, and the
        // test needs to write to it.
        QFile(path).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        {
            // The inner block closes this connection before the file is opened again below.
            Database db = Database::open(path, Database::Mode::ReadWrite);
            db.exec(
                "INSERT INTO \"Adressen\"(\"Nummer\",\"Name\",\"Aktiv\") VALUES (5,'Öttl',1),(6,'abel',1)");
            // sqlite_master keeps the CREATE text of every table and index, which is where a
            // collation or function would be named in the file.
            Statement st = db.prepare(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE sql LIKE "
                                                     "'%NAMES%' OR sql LIKE '%NAME_BEGINS%'"));
            QVERIFY(st.step());
            QCOMPARE(st.int32(0), 0);
        }
        // Opened through the plain C interface, this connection has none of the program's own
        // collations and functions. An index built with one would make integrity_check fail here.
        sqlite3* raw = nullptr;
        QCOMPARE(sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        QCOMPARE(sqlite3_prepare_v2(raw, "PRAGMA integrity_check", -1, &st, nullptr), SQLITE_OK);
        QCOMPARE(sqlite3_step(st), SQLITE_ROW);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))), QByteArray("ok"));
        sqlite3_finalize(st);
        sqlite3_close(raw);
    }
};

QTEST_GUILESS_MAIN(TestNameOrder)
#include "tst_nameorder.moc"
