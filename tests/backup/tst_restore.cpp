// The restore's steps: the source name, the check that the source is a database, the copy or the
// join into kvt420.mdbr and the rename into place.
#include "BackupFixture.h"
#include "backup/Backup.h"
#include "backup/Restore.h"
#include "texts/Catalogue.h"

#include <QtTest>

using namespace kvt;
using namespace kvt::backup;
using kvt::test::ScriptedDisks;
using kvt::test::TestDrive;

// A restore has two steps, and the tests check the station's files between and after them.
// rueckholen brings the source, a file or a set of disks, into kvt420.mdbr; kopieren then renames
// that copy over kvt420.mdb. Until the second step succeeds the old database must stay byte for
// byte as it was. Both return an empty optional on success and a Notice for the operator on
// failure. The first tests cover the handling of the source's name and the check for a usable
// database.
class TestRestore : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void sourceName_data();
    void sourceName();
    void quelleladen_andRememberedFolder_data();
    void quelleladen_andRememberedFolder();
    void shownSource_onTheDriveStartsWithA();
    void checkRestorable_data();
    void checkRestorable();
    void fromFolder_replacesDatabaseByRename();
    void fromFolder_notADatabase_changesNothing_data();
    void fromFolder_notADatabase_changesNothing();
    void fromDisks_threeDisksJoinedByteForByte();
    void fromDisks_givingUpHalfWay_leavesOldDatabase();
    void kopieren_failing_leavesOldDatabase();

private:
    // Shared by the tests for the text catalogue; those that restore something make a station
    // folder of their own.
    test::StationFolder m_station;
};

// Has to run before the tests that compare notices, because both the notices and the expected
// texts are taken from the catalogue.
void TestRestore::initTestCase() {
    catalogue::setPath(m_station.path("texte.mdb"));
    catalogue::setLanguage(1);
}

// What counts is the last part of the path, in upper or lower case, with blanks around the whole
// ignored. A name that merely begins with kvt420.mdb is refused.
void TestRestore::sourceName_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("valid");
    QTest::newRow("folder, lower case") << "/srv/backup/kvt420.mdb" << true;
    QTest::newRow("mixed case") << "/srv/backup/Kvt420.Mdb" << true;
    QTest::newRow("bare name") << "KVT420.MDB" << true;
    QTest::newRow("other name") << "/srv/backup/kvt420.mdb.alt" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("blanks around") << "  /srv/kvt420.mdb  " << true;
}

void TestRestore::sourceName() {
    QFETCH(QString, source);
    QFETCH(bool, valid);
    QCOMPARE(validSourceName(source), valid);
}

// The two functions belong together: one makes the shown source from the remembered folder, the
// other gets the folder back from it. The result ends in a separator, and the third row shows that
// such a folder leads to the same source without a doubled one.
void TestRestore::quelleladen_andRememberedFolder_data() {
    QTest::addColumn<QString>("remembered");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("rememberedAfter");
    QTest::newRow("nothing remembered") << ""
                                        << "KVT420.MDB"
                                        << "";
    // "/srv/backup" is shown as "/srv/backup/KVT420.MDB" and remembered afterwards as
    // "/srv/backup/".
    QTest::newRow("folder") << "/srv/backup"
                            << "/srv/backup/KVT420.MDB"
                            << "/srv/backup/";
    QTest::newRow("folder with separator") << "/srv/backup/"
                                           << "/srv/backup/KVT420.MDB"
                                           << "/srv/backup/";
}

void TestRestore::quelleladen_andRememberedFolder() {
    QFETCH(QString, remembered);
    QFETCH(QString, shown);
    QFETCH(QString, rememberedAfter);
    QCOMPARE(quelleladen(remembered), shown);
    QCOMPARE(rememberedFolder(shown), rememberedAfter);
}

// Paths in the drive's folder are shown with A: and translated back for access; others stay as
// they are.
void TestRestore::shownSource_onTheDriveStartsWithA() {
    QTemporaryDir drive;
    QCOMPARE(shownSource(drive.filePath("kvt420.mdb"), drive.path()), QStringLiteral("A:/kvt420.mdb"));
    QCOMPARE(shownSource("/srv/kvt420.mdb", drive.path()), QStringLiteral("/srv/kvt420.mdb"));
    QVERIFY(sourceOnDisks("a:/KVT420.MDB", drive.path()));
    // Without a drive folder, A: does not stand for the disks.
    QVERIFY(!sourceOnDisks("A:/KVT420.MDB", QString()));
    // What follows "A:/" is kept, subfolder included, and put behind the drive's folder.
    QCOMPARE(sourcePath("A:/sub/kvt420.mdb", drive.path()), drive.filePath("sub/kvt420.mdb"));
}

void TestRestore::checkRestorable_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("usable");
    QTest::newRow("station database") << "station" << true;
    QTest::newRow("older station database") << "old" << true;
    QTest::newRow("Access file for the takeover") << "jet" << true;
    QTest::newRow("text file") << "text" << false;
    QTest::newRow("empty file") << "empty" << false;
    QTest::newRow("truncated database") << "truncated" << false;
    QTest::newRow("database of another program") << "foreign" << false;
    QTest::newRow("missing") << "missing" << false;
}

// Builds the file named by the row and checks it. For "missing" no branch applies, so the path
// stays without a file. The databases are opened inside their branches and are therefore closed
// before the check.
void TestRestore::checkRestorable() {
    QFETCH(QString, kind);
    QFETCH(bool, usable);
    QTemporaryDir dir;
    const QString path = dir.filePath("kvt420.mdb");
    if (kind == "station" || kind == "truncated") {
        test::makeStation(path, 400);
        if (kind == "truncated") {
            // Half the file keeps the beginning intact, so looking at the header alone would still
            // take it for a database.
            QFile f(path);
            QVERIFY(f.resize(f.size() / 2));
        }
    } else if (kind == "old") {
        Database db = Database::open(path, Database::Mode::Create);
        // This one table is enough to be taken for an older station database, while the "foreign"
        // case, with just the table Kunden, is refused.
        db.exec("CREATE TABLE Einstellungen (Name TEXT)");
    } else if (kind == "jet") {
        // The length is given because the text contains zero bytes and would otherwise end at the
        // first one: 4 bytes and 15 letters and blanks make 19.
        QByteArray head("\x00\x01\x00\x00Standard Jet DB", 19);
        QVERIFY(test::writeFile(path, head + QByteArray(4096, '\0')));
    } else if (kind == "text") {
        QVERIFY(test::writeFile(path, QByteArray("Lieferantenliste\n").repeated(200)));
    } else if (kind == "empty") {
        QVERIFY(test::writeFile(path, QByteArray()));
    } else if (kind == "foreign") {
        Database db = Database::open(path, Database::Mode::Create);
        db.exec("CREATE TABLE Kunden (Name TEXT)");
    }
    // The namespace is needed: inside the class the plain name means the test method, which hides
    // the function.
    const std::optional<Notice> n = backup::checkRestorable(path);
    QCOMPARE(!n, usable);
    if (n) {
        QCOMPARE(n->title, Title::Bedienungsfehler);
        QVERIFY(n->text.startsWith(catalogueText("rsichern", "fehler", "6") + "\n" + path));
    }
}

// Follows a restore from a folder through both steps. makeStation leaves one supplier more than
// the number given, so 11 stands for the old database and 71 for the backup.
void TestRestore::fromFolder_replacesDatabaseByRename() {
    test::StationFolder station;
    test::makeStation(station.path("kvt420.mdb"), 10);
    QTemporaryDir backupDir;
    test::makeStation(backupDir.filePath("KVT420.MDB"), 70);
    // No disks and no script: restoring from a folder must get by without asking for one.
    TestDrive none(0);
    ScriptedDisks prompt(none);
    QVERIFY(!rueckholen(station.path(), backupDir.filePath("KVT420.MDB"), QString(), prompt));
    QVERIFY(test::readFile(station.path("kvt420.mdbr")) == test::readFile(backupDir.filePath("KVT420.MDB")));
    // The copy is complete at this point, yet the station still has its old data.
    QCOMPARE(test::supplierCount(station.path("kvt420.mdb")), qint64(11));
    QVERIFY(!kopieren(station.path()));
    QCOMPARE(test::supplierCount(station.path("kvt420.mdb")), qint64(71));
    // The copy was moved, not duplicated, so no second file is left over.
    QVERIFY(!QFile::exists(station.path("kvt420.mdbr")));
    QVERIFY(prompt.asked.isEmpty());
}

void TestRestore::fromFolder_notADatabase_changesNothing_data() {
    QTest::addColumn<QByteArray>("contents");
    QTest::newRow("text file") << QByteArray("kein Datenbestand\n").repeated(100);
    QTest::newRow("random bytes") << test::randomBytes(20000);
}

// The source has a valid name but no valid content, so the refusal has to come from the check of
// the content.
void TestRestore::fromFolder_notADatabase_changesNothing() {
    QFETCH(QByteArray, contents);
    test::StationFolder station;
    test::makeStation(station.path("kvt420.mdb"), 10);
    const QByteArray before = test::readFile(station.path("kvt420.mdb"));
    QTemporaryDir backupDir;
    QVERIFY(test::writeFile(backupDir.filePath("kvt420.mdb"), contents));
    TestDrive none(0);
    ScriptedDisks prompt(none);
    const std::optional<Notice> n =
        rueckholen(station.path(), backupDir.filePath("kvt420.mdb"), QString(), prompt);
    QVERIFY(n);
    // The notice names the copy in the station's folder. That copy must be gone again afterwards,
    // or a later kopieren could put it in place.
    QVERIFY(n->text.contains(station.path("kvt420.mdbr")));
    QVERIFY(!QFile::exists(station.path("kvt420.mdbr")));
    QVERIFY(test::readFile(station.path("kvt420.mdb")) == before);
}

void TestRestore::fromDisks_threeDisksJoinedByteForByte() {
    test::StationFolder station;
    test::makeStation(station.path("kvt420.mdb"), 3500);
    const QByteArray backedUp = test::readFile(station.path("kvt420.mdb"));
    // Makes sure that 3500 suppliers really fill three disks; with a smaller file the scripts
    // below would not fit.
    QCOMPARE(diskCount(backedUp.size()), 3);
    TestDrive drive(3);
    ScriptedDisks writer(drive, {1, 2, 3});
    QVERIFY(
        !sicherungDisketten(station.path(), drive.path(), backupStamp(QDateTime::currentDateTime()), writer));
    drive.eject();
    // The station goes on and changes its database before the restore.
    {
        // The deletion makes the current database differ from the backup, so the comparison at the
        // end cannot succeed without a real restore. The block closes the connection before the
        // file is replaced.
        Database db = Database::open(station.path("kvt420.mdb"), Database::Mode::ReadWrite);
        db.exec("DELETE FROM Adressen");
    }
    ScriptedDisks reader(drive, {1, 2, 3});
    // "A:" together with the drive's folder selects the disks, which are joined into kvt420.mdbr.
    QVERIFY(!rueckholen(station.path(), "A:/KVT420.MDB", drive.path(), reader));
    QCOMPARE(reader.asked, QList<int>({1, 2, 3}));
    QVERIFY(!kopieren(station.path()));
    QVERIFY(test::readFile(station.path("kvt420.mdb")) == backedUp);
}

// Disk 1 has already been read when the operator gives up, so this covers a restore that stops
// with part of the data joined.
void TestRestore::fromDisks_givingUpHalfWay_leavesOldDatabase() {
    test::StationFolder station;
    test::makeStation(station.path("kvt420.mdb"), 2000);
    TestDrive drive(2);
    ScriptedDisks writer(drive, {1, 2});
    QVERIFY(
        !sicherungDisketten(station.path(), drive.path(), backupStamp(QDateTime::currentDateTime()), writer));
    const QByteArray before = test::readFile(station.path("kvt420.mdb"));
    // Disk 2 is lost: disk 1 is offered again and the operator gives up.
    ScriptedDisks reader(drive, {1, 1});
    reader.retry = {false};
    const std::optional<Notice> n = rueckholen(station.path(), "A:/kvt420.mdb", drive.path(), reader);
    QVERIFY(n);
    // Giving up comes back as information, with ECANCELED as its number between the two catalogue
    // texts, and no exception leaves rueckholen.
    QCOMPARE(n->title, Title::Information);
    QVERIFY(n->text.startsWith(catalogueText("rsichern", "fehler", "2") + " " + QString::number(ECANCELED) +
                               catalogueText("rsichern", "fehler", "5")));
    // The part already joined is removed.
    QVERIFY(!QFile::exists(station.path("kvt420.mdbr")));
    QVERIFY(test::readFile(station.path("kvt420.mdb")) == before);
}

// Calls the second step without the first. The missing kvt420.mdbr must lead to a notice, and the
// database must not be moved or deleted before that is known.
void TestRestore::kopieren_failing_leavesOldDatabase() {
    test::StationFolder station;
    test::makeStation(station.path("kvt420.mdb"), 10);
    const QByteArray before = test::readFile(station.path("kvt420.mdb"));
    // No restored copy to put in place.
    const std::optional<Notice> n = kopieren(station.path());
    QVERIFY(n);
    QVERIFY(n->text.contains(catalogueText("rsichern", "fehler", "3")));
    QVERIFY(test::readFile(station.path("kvt420.mdb")) == before);
}

QTEST_GUILESS_MAIN(TestRestore)
#include "tst_restore.moc"
