// The manual backup's steps: the target test, the drive setting, compaction into DATEN.SIC, the copy.
#include "BackupFixture.h"
#include "backup/Backup.h"
#include "texts/Catalogue.h"

#include <QSettings>
#include <QtTest>

using namespace kvt;
using namespace kvt::backup;

// These cases call the backup's steps as free functions, without a window, and work on temporary
// folders. A step returns an empty optional on success and a Notice on failure, so `!step(...)` is
// the success check. The path cases share m_station; the cases that compact or copy a database
// build a station of their own.
class TestBackup : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void removableDrive_readFromIni();
    void target_resolvedFromShownText_data();
    void target_resolvedFromShownText();
    void shownTarget_driveMountPointIsA();
    void pfadkontrolle_writableFolder_leavesNothingBehind();
    void pfadkontrolle_withoutStatusFile_writesItFirst();
    void pfadkontrolle_programFolder_isRefused_data();
    void pfadkontrolle_programFolder_isRefused();
    void pfadkontrolle_unwritableTarget_namesFolder();
    void reorganisieren_compactsIntoDatenSicKeepingRows();
    void sicherungOrdner_copiesByteForByteAndReplacesOlderCopy();
    void sicherungOrdner_missingFolder_keepsNothingHalfWritten();
    void sicherungOrdner_fullTarget_keepsOlderCopy();

private:
    test::StationFolder m_station;
};

// Runs once before the cases. The expected notices are built from catalogue texts, so path and
// language have to be fixed before the first comparison.
void TestBackup::initTestCase() {
    catalogue::setPath(m_station.path("texte.mdb"));
    catalogue::setLanguage(1);
}

// Goes through three states of the ini file: not there, there with another group only, and there
// with the key. The first two give an empty string, which means no drive.
void TestBackup::removableDrive_readFromIni() {
    QTemporaryDir dir;
    QCOMPARE(removableDrive(dir.path()), QString());
    QSettings ini(dir.filePath("kvt420.ini"), QSettings::IniFormat);
    ini.setValue("Log/Password", "x");
    ini.sync();
    QCOMPARE(removableDrive(dir.path()), QString());
    // The blanks around the value are deliberate: the expected result comes back trimmed.
    ini.setValue("Backup/RemovableDrive", " /media/diskette ");
    ini.sync();
    QCOMPARE(removableDrive(dir.path()), QStringLiteral("/media/diskette"));
}

// Each row gives the text in the field and the configured mount point, then the expected disks
// flag and folder.
void TestBackup::target_resolvedFromShownText_data() {
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("drive");
    QTest::addColumn<bool>("disks");
    QTest::addColumn<QString>("folder");
    QTest::newRow("folder") << "/srv/sicherung"
                            << "/media/a" << false << "/srv/sicherung";
    // Blanks and case do not matter: " a: " with the drive /media/a gives disks = true and the
    // folder /media/a.
    QTest::newRow("A: is the disks") << " a: "
                                     << "/media/a" << true << "/media/a";
    // The final slash alone makes the difference: "A:/" means an ordinary folder copy onto the
    // drive, not the set of disks.
    QTest::newRow("A:/ is the drive as a folder") << "A:/"
                                                  << "/media/a" << false << "/media/a";
    QTest::newRow("folder on the drive") << "A:/alt"
                                         << "/media/a" << false << "/media/a/alt";
    // Without a configured drive "A:" has no special meaning and stays as the folder name.
    QTest::newRow("no drive set: A: is no drive") << "A:"
                                                  << "" << false << "A:";
    QTest::newRow("empty is the root folder") << ""
                                              << "" << false << "/";
}

void TestBackup::target_resolvedFromShownText() {
    QFETCH(QString, shown);
    QFETCH(QString, drive);
    QFETCH(bool, disks);
    QFETCH(QString, folder);
    const Target t = resolveTarget(shown, drive);
    // "A:" and "A:/" resolve to the same folder, so this flag is what tells the two kinds of
    // backup apart.
    QCOMPARE(t.disks, disks);
    QCOMPARE(t.folder, folder);
}

// The way back from a real path to the text in the field: the mount point becomes "A:", even with
// a final slash, and a folder below it "A:/alt". Paths elsewhere, or with no drive set, stay as
// they are.
void TestBackup::shownTarget_driveMountPointIsA() {
    QTemporaryDir drive;
    QVERIFY(QDir(drive.path()).mkpath("alt"));
    QCOMPARE(shownTarget(drive.path() + "/", drive.path()), QStringLiteral("A:"));
    QCOMPARE(shownTarget(drive.filePath("alt"), drive.path()), QStringLiteral("A:/alt"));
    QCOMPARE(shownTarget("/srv", drive.path()), QStringLiteral("/srv"));
    QCOMPARE(shownTarget(drive.path(), QString()), drive.path());
}

// Checks that a successful test of the target leaves no entry in it. Status.dat is written first,
// so the case does not depend on the check creating it.
void TestBackup::pfadkontrolle_writableFolder_leavesNothingBehind() {
    QTemporaryDir target;
    QVERIFY(test::writeFile(m_station.path("Status.dat"), "0\n"));
    QVERIFY(!pfadkontrolle(m_station.path(), target.path(), target.path()));
    QVERIFY(QDir(target.path()).isEmpty());
}

// Needs a station of its own, because the previous case already left a Status.dat in m_station.
void TestBackup::pfadkontrolle_withoutStatusFile_writesItFirst() {
    test::StationFolder fresh;
    QTemporaryDir target;
    QVERIFY(!QFile::exists(fresh.path("Status.dat")));
    QVERIFY(!pfadkontrolle(fresh.path(), target.path(), target.path()));
    QCOMPARE(test::readFile(fresh.path("Status.dat")), QByteArray("0\n"));
}

void TestBackup::pfadkontrolle_programFolder_isRefused_data() {
    QTest::addColumn<QString>("suffix");
    QTest::newRow("same path") << "";
    QTest::newRow("with a final separator") << "/";
    // Builds a path such as /tmp/x/../x: another spelling of the same folder, which a plain
    // comparison of strings would miss.
    QTest::newRow("through a detour") << "/../" + QFileInfo(m_station.path()).fileName();
}

void TestBackup::pfadkontrolle_programFolder_isRefused() {
    QFETCH(QString, suffix);
    const QString folder = m_station.path() + suffix;
    const std::optional<Notice> n = pfadkontrolle(m_station.path(), folder, folder);
    QVERIFY(n);
    QCOMPARE(n->title, Title::Eingabefehler);
    QCOMPARE(n->text, catalogueText("sichern", "pfad", "9"));
}

void TestBackup::pfadkontrolle_unwritableTarget_namesFolder() {
    // A folder below a plain file cannot be written, not even by the administrator.
    QTemporaryDir dir;
    // "datei" is a file, so "datei/ordner" can be neither created nor opened, whatever rights the
    // test runs with.
    QVERIFY(test::writeFile(dir.filePath("datei"), "x"));
    const QString folder = dir.filePath("datei/ordner");
    const std::optional<Notice> n = pfadkontrolle(m_station.path(), folder, folder);
    QVERIFY(n);
    QCOMPARE(n->title, Title::Bedienungsfehler);
    QCOMPARE(n->icon, MessageIcon::Error);
    // Only the start is compared: the folder between two catalogue texts, then a blank line. What
    // follows is left open.
    QVERIFY2(n->text.startsWith(catalogueText("sichern", "pfad", "2") + folder +
                                catalogueText("sichern", "pfad", "3") + "\n\n"),
             qPrintable(n->text));
}

// Of 300 suppliers and the placeholder, those numbered above 100 are deleted, so 101 rows must be
// found both in the compacted database and in DATEN.SIC.
void TestBackup::reorganisieren_compactsIntoDatenSicKeepingRows() {
    test::StationFolder station;
    test::makeStation(station.path("kvt420.mdb"), 300);
    {
        // The block closes this connection before the compaction begins.
        Database db = Database::open(station.path("kvt420.mdb"), Database::Mode::ReadWrite);
        db.exec("DELETE FROM Adressen WHERE Nummer > 100");
    }
    // Measured after the delete, so the smaller size checked below comes from the compaction and
    // not from removing the rows.
    const qint64 before = QFileInfo(station.path("kvt420.mdb")).size();
    QVERIFY(!reorganisieren(station.path()));
    QVERIFY(QFileInfo(station.path("kvt420.mdb")).size() < before);
    QCOMPARE(test::supplierCount(station.path("kvt420.mdb")), qint64(101));
    QCOMPARE(test::supplierCount(station.path("DATEN.SIC")), qint64(101));
    QVERIFY(!QFile::exists(station.path("KVT420.SIC")));
}

void TestBackup::sicherungOrdner_copiesByteForByteAndReplacesOlderCopy() {
    test::StationFolder station;
    test::makeStation(station.path("kvt420.mdb"), 50);
    QTemporaryDir target;
    // The older copy is no database at all, so a remainder of it would show in the comparison of
    // bytes.
    QVERIFY(test::writeFile(target.filePath("kvt420.mdb"), "an older backup"));
    QVERIFY(!sicherungOrdner(station.path(), target.path()));
    QVERIFY(test::readFile(target.filePath("kvt420.mdb")) == test::readFile(station.path("kvt420.mdb")));
    // Exactly one file may be listed, so a helper file left beside the copy would fail here.
    QCOMPARE(QDir(target.path()).entryList(QDir::Files), QStringList({"kvt420.mdb"}));
}

void TestBackup::sicherungOrdner_missingFolder_keepsNothingHalfWritten() {
    test::StationFolder station;
    test::makeStation(station.path("kvt420.mdb"), 5);
    QTemporaryDir dir;
    const QString folder = dir.filePath("fehlt");
    const std::optional<Notice> n = sicherungOrdner(station.path(), folder);
    QVERIFY(n);
    QCOMPARE(n->title, Title::Information);
    // The notice carries the system's error number, here ENOENT for the folder that does not
    // exist, and names the folder on the next line.
    QVERIFY2(n->text.startsWith(catalogueText("sichern", "sicherung", "8") + QString::number(ENOENT) +
                                catalogueText("sichern", "sicherung", "9") + "\n" + folder),
             qPrintable(n->text));
}

// The disk holds 1 MiB and the database of 1500 suppliers does not fit. The copy has to fail
// without touching the older backup, so the old file may not be overwritten before the new one is
// complete.
void TestBackup::sicherungOrdner_fullTarget_keepsOlderCopy() {
    test::StationFolder station;
    test::makeStation(station.path("kvt420.mdb"), 1500);
    test::SmallDisk disk(1024 * 1024);
    QVERIFY(test::writeFile(disk.filePath("kvt420.mdb"), "an older backup"));
    const std::optional<Notice> n = sicherungOrdner(station.path(), disk.path());
    QVERIFY(n);
    QCOMPARE(n->title, Title::Bedienungsfehler);
    QVERIFY(n->text.startsWith(catalogueText("sichern", "sicherung", "7")));
    QVERIFY(n->text.contains(disk.filePath("kvt420.mdb")));
    QCOMPARE(test::readFile(disk.filePath("kvt420.mdb")), QByteArray("an older backup"));
    // The unfinished copy must be gone too, or it would go on filling the small disk.
    QCOMPARE(QDir(disk.path()).entryList(QDir::Files), QStringList({"kvt420.mdb"}));
}

QTEST_GUILESS_MAIN(TestBackup)
#include "tst_backup.moc"
