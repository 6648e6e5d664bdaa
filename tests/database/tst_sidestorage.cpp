#include "TestSupport.h"
#include "database/Connections.h"
#include "database/Database.h"
#include "database/SideStorage.h"
#include "database/Template.h"

#include <QtTest>

using namespace kvt;

namespace {

qint64 count(Database& db, const QString& table) {
    Statement s = db.prepare(QStringLiteral("SELECT count(*) FROM %1").arg(table));
    s.step();
    return s.int64(0);
}

} // namespace

class TestSideStorage : public QObject {
    Q_OBJECT
private slots:
    void init() {
        sidestorage::clearForTest();
        sidestorage::addFile({QStringLiteral("nebenan"), QStringLiteral("kvt420.neb")});
        sidestorage::addTable({QStringLiteral("nebenan"), QStringLiteral("Spuren"),
                               {QStringLiteral("CREATE TABLE IF NOT EXISTS nebenan.Spuren (n INTEGER)")}});
        sidestorage::addTable({QStringLiteral("main"), QStringLiteral("Ausgang"),
                               {QStringLiteral("CREATE TABLE IF NOT EXISTS main.Ausgang (n INTEGER)"),
                                QStringLiteral("CREATE INDEX IF NOT EXISTS main.AusgangN ON Ausgang (n)")}});
    }
    void cleanup() { sidestorage::clearForTest(); }

    // The working connection gets its side file and tables when missing, keeps what is there on the
    // next opening, and commits or drops rows in both files together.
    void createdWhenMissingAndCommittedTogether() {
        QTemporaryDir dir;
        const QString path = dir.filePath("kvt420.mdb");
        createStationTemplate(path);
        // Releasing the working database points the connection at the template.
        QFile::copy(path, dir.filePath("kvt420.neu"));
        Connections::instance().setProgramFolder(dir.path());
        Connections::instance().openMain();
        Database& db = Connections::instance().main();
        QVERIFY(QFile::exists(dir.filePath("kvt420.neb")));
        QCOMPARE(count(db, "nebenan.Spuren"), 0);
        {
            Transaction tx(db);
            db.exec("INSERT INTO Ausgang VALUES (1)");
            db.exec("INSERT INTO nebenan.Spuren VALUES (1)");
            // Not committed: neither row stays.
        }
        QCOMPARE(count(db, "Ausgang") + count(db, "nebenan.Spuren"), 0);
        {
            Transaction tx(db);
            db.exec("INSERT INTO Ausgang VALUES (2)");
            db.exec("INSERT INTO nebenan.Spuren VALUES (2)");
            tx.commit();
        }
        Connections::instance().datenbankschliessen();
        Connections::instance().datenbankoeffnen();
        Database& again = Connections::instance().main();
        QCOMPARE(count(again, "Ausgang"), 1);
        QCOMPARE(count(again, "nebenan.Spuren"), 1);
        sidestorage::prepare(again); // attached already: nothing happens twice
        QCOMPARE(count(again, "nebenan.Spuren"), 1);
        Connections::instance().closeAll();
        QCOMPARE(sidestorage::filesBeside(path), QStringList{dir.filePath("kvt420.neb")});
    }

    // A read-only look at a station (a backup, a report) neither creates files nor tables.
    void readOnlyLeavesTheFolderAlone() {
        QTemporaryDir dir;
        const QString path = dir.filePath("kvt420.mdb");
        createStationTemplate(path);
        Database db = Database::open(path, Database::Mode::ReadOnly);
        sidestorage::prepare(db, false);
        QVERIFY(!QFile::exists(dir.filePath("kvt420.neb")));
        QVERIFY(!db.tableExists("Ausgang"));
    }
};

QTEST_MAIN(TestSideStorage)
#include "tst_sidestorage.moc"
