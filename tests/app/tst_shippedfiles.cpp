/*
 * Builds a small shipped folder, installs from it into temporary station folders and checks which
 * files are copied, replaced, kept aside or left alone. The shipped folder is filled once before
 * the first test and shared by the install tests, while each of those makes its own station, so
 * what one test installs cannot affect another. The results are read both from the lists the
 * install returns and from the files on disk, and several tests install twice to show that the
 * second run has nothing left to do. The remaining tests cover the digest list of the real report
 * projects, the file lookup and the argument that starts the program without devices.
 */
#include "TestSupport.h"
#include "core/ProgramFolder.h"
#include "database/Database.h"
#include "database/ShippedFiles.h"

#include <QCryptographicHash>
#include <QtTest>

using namespace kvt;

namespace {
// A failed QVERIFY in here leaves only this helper: the failure is recorded, but the calling test
// runs on. QFile creates no folders, so the parent of the path must exist already. The file is
// closed, and its content written out, when f goes out of scope.
void writeFile(const QString& path, const QByteArray& content) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

void setStamp(const QString& path, qint64 stamp) {
    Database db = Database::open(path, Database::Mode::ReadWrite);
    db.exec(QStringLiteral("PRAGMA user_version = %1").arg(stamp));
}
} // namespace

class TestShippedFiles : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void newStation_getsTemplateLogAndCatalogue();
    void existingStation_keepsItsLogAndGetsNoTemplate();
    void olderOrForeignCatalogue_isReplacedAndKeptAside();
    void changedReportProject_isNeverOverwritten();
    void unchangedEarlierProject_isReplaced_andKeptAside();
    void everyShippedProject_isListedWithItsDigest();
    void dateivorhanden_ignoresCaseAndNeverFails();
    void stationCopiedInCapitals_isAnExistingStation();
    void startWithoutDevices_data();
    void startWithoutDevices();

private:
    // Filled once by initTestCase() and only read afterwards; a test that changed it would change
    // the outcome of the tests after it.
    QTemporaryDir m_shipped;
};

void TestShippedFiles::initTestCase() {
    for (const char* n : {"kvt420.neu", "kvt420.dat", "texte.mdb"})
        QVERIFY(QFile::copy(QDir(test::shippedDir()).filePath(n), m_shipped.filePath(n)));
    // Fixed stamps keep the tests independent of those in the real files: a catalogue stamped 50
    // is older than this 100 whatever version is shipped.
    setStamp(m_shipped.filePath("texte.mdb"), 100);
    setStamp(m_shipped.filePath("kvt420.neu"), 100);
    QDir(m_shipped.path()).mkpath("Reporte");
    // The current content, "shipped", is not what the list below names. A station file holding
    // "shipped in 2023" is thus recognised as an unchanged earlier version, while content with an
    // unlisted digest counts as the station's own.
    writeFile(m_shipped.filePath("Reporte/journal.lst"), "shipped");
    // sha256 of "shipped in 2023", an earlier version of journal.lst
    writeFile(m_shipped.filePath("Reporte/shipped.sha256"),
              "# digests\n" +
                  QCryptographicHash::hash("shipped in 2023", QCryptographicHash::Sha256).toHex() +
                  "  journal.lst\n");
}

void TestShippedFiles::newStation_getsTemplateLogAndCatalogue() {
    QTemporaryDir station;
    const InstallResult r = installShippedFiles(m_shipped.path(), station.path());
    QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
    for (const char* n : {"kvt420.neu", "kvt420.dat", "texte.mdb", "Reporte/journal.lst"})
        QVERIFY2(QFile::exists(station.filePath(n)), n);
    // The install brings only the template; the working database is made from it later, in the
    // program's start.
    QVERIFY(!QFile::exists(station.filePath("kvt420.mdb")));
    // A second run changes nothing.
    QVERIFY(installShippedFiles(m_shipped.path(), station.path()).actions.isEmpty());
}

void TestShippedFiles::existingStation_keepsItsLogAndGetsNoTemplate() {
    QTemporaryDir station;
    // These few bytes are no database, yet the install reports no error, so a station can be
    // marked as existing without building a real one.
    writeFile(station.filePath("kvt420.mdb"), "working data");
    const InstallResult r = installShippedFiles(m_shipped.path(), station.path());
    QVERIFY(r.error.isEmpty());
    // A deleted log or template of a running station must be noticed at start, not replaced.
    QVERIFY(!QFile::exists(station.filePath("kvt420.dat")));
    QVERIFY(!QFile::exists(station.filePath("kvt420.neu")));
    QVERIFY(QFile::exists(station.filePath("texte.mdb")));
}

void TestShippedFiles::olderOrForeignCatalogue_isReplacedAndKeptAside() {
    QTemporaryDir station;
    QVERIFY(QFile::copy(m_shipped.filePath("texte.mdb"), station.filePath("texte.mdb")));
    setStamp(station.filePath("texte.mdb"), 50);
    // The length has to be given because the array starts with a zero byte, where a plain C string
    // would end. It is 4 header bytes plus the 15 characters of the text, 19 in all.
    QByteArray jet("\x00\x01\x00\x00Standard Jet DB", 19);
    writeFile(station.filePath("kvt420.neu"), jet + QByteArray(100, '\0'));
    writeFile(station.filePath("kvt420.mdb"), "working data");
    const InstallResult r = installShippedFiles(m_shipped.path(), station.path());
    QVERIFY(r.error.isEmpty());
    QVERIFY(r.actions.contains("texte.mdb"));
    QVERIFY(QFile::exists(station.filePath("texte.mdb.alt")));
    // The comparison includes the order, catalogue before template. The suffix tells the cases
    // apart: ".alt" for an older version, ".jet" for a file in the foreign format.
    QCOMPARE(r.keptAside, (QStringList{"texte.mdb.alt", "kvt420.neu.jet"}));
    QVERIFY(QFile::exists(station.filePath("kvt420.neu.jet")));
    QVERIFY(isJetFile(station.filePath("kvt420.neu.jet")));
    QVERIFY(!isJetFile(station.filePath("kvt420.neu")));
    // The same or a newer catalogue stays.
    QVERIFY(!installShippedFiles(m_shipped.path(), station.path()).actions.contains("texte.mdb"));
}

void TestShippedFiles::changedReportProject_isNeverOverwritten() {
    QTemporaryDir station;
    QDir(station.path()).mkpath("Reporte");
    writeFile(station.filePath("Reporte/journal.lst"), "changed by the dairy");
    // The result is not looked at; what counts is that the file's bytes are the same afterwards.
    installShippedFiles(m_shipped.path(), station.path());
    QFile f(station.filePath("Reporte/journal.lst"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("changed by the dairy"));
}

void TestShippedFiles::unchangedEarlierProject_isReplaced_andKeptAside() {
    QTemporaryDir station;
    QDir(station.path()).mkpath("Reporte");
    writeFile(station.filePath("Reporte/journal.lst"), "shipped in 2023");
    const InstallResult r = installShippedFiles(m_shipped.path(), station.path());
    QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
    QVERIFY(r.actions.contains("Reporte/journal.lst"));
    // The list of kept files has the bare name, whereas the list of actions gives the path with
    // its "Reporte" folder.
    QCOMPARE(r.keptAside, QStringList{"journal.lst.alt"});
    QFile now(station.filePath("Reporte/journal.lst"));
    QVERIFY(now.open(QIODevice::ReadOnly));
    QCOMPARE(now.readAll(), QByteArray("shipped"));
    QFile old(station.filePath("Reporte/journal.lst.alt"));
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("shipped in 2023"));
    // The digest list serves the comparison in the shipped folder and is not copied to the
    // station.
    QVERIFY(!QFile::exists(station.filePath("Reporte/shipped.sha256")));
    // The next start finds the current version and leaves it.
    QVERIFY(installShippedFiles(m_shipped.path(), station.path()).actions.isEmpty());
}

// A project changed in the repository without its digest listed would never reach the stations
// that hold the earlier version.
void TestShippedFiles::everyShippedProject_isListedWithItsDigest() {
    // Reads the real shipped folder, not the small one in m_shipped, whose list is made up for the
    // tests.
    const QDir reports(QDir(test::shippedDir()).filePath("Reporte"));
    QFile list(reports.filePath("shipped.sha256"));
    QVERIFY(list.open(QIODevice::ReadOnly));
    const QByteArray listed = list.readAll();
    const QStringList projects = reports.entryList({"*.lst", "*.lbl"}, QDir::Files);
    // Without this an empty or wrongly named folder would pass, since the loop below would check
    // nothing.
    QVERIFY(!projects.isEmpty());
    for (const QString& name : projects) {
        QFile f(reports.filePath(name));
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The line is put together as the list has it: 64 hex digits, two spaces, then the file
        // name. A single space would not be found.
        const QByteArray line =
            QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex() + "  " + name.toUtf8();
        QVERIFY2(listed.contains(line), qPrintable(name));
    }
}

void TestShippedFiles::dateivorhanden_ignoresCaseAndNeverFails() {
    QTemporaryDir dir;
    writeFile(dir.filePath("KVT420.NEU"), "x");
    QVERIFY(dateivorhanden(dir.path(), "kvt420.neu"));
    // Blanks around the name are ignored as well as its case.
    QVERIFY(dateivorhanden(dir.path(), " Kvt420.Neu "));
    QVERIFY(!dateivorhanden(dir.path(), "kvt420.dat"));
    QVERIFY(!dateivorhanden(dir.filePath("fehlt"), "kvt420.neu"));
    // An empty name joined to a folder gives the folder itself, which does exist, so it has to be
    // refused separately.
    QVERIFY(!dateivorhanden(dir.path(), ""));
}

// The rows fix the rule: a lower case "o" anywhere in an argument after the first one means
// without devices. "/nodevice" therefore counts and "OHNE" does not, and the "o" in
// "/opt/kvt/KVT420" is ignored because the first argument is the program's path.
void TestShippedFiles::startWithoutDevices_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("without");
    QTest::newRow("none") << QStringList{"KVT420"} << false;
    QTest::newRow("o") << QStringList{"KVT420", "o"} << true;
    QTest::newRow("inside a word") << QStringList{"KVT420", "/nodevice"} << true;
    QTest::newRow("upper case O") << QStringList{"KVT420", "OHNE"} << false;
    QTest::newRow("program path with o") << QStringList{"/opt/kvt/KVT420"} << false;
}

void TestShippedFiles::startWithoutDevices() {
    QFETCH(QStringList, args);
    QFETCH(bool, without);
    // The namespace is needed because this method has the same name as the function and hides it
    // inside the class.
    QCOMPARE(kvt::startWithoutDevices(args), without);
}

void TestShippedFiles::stationCopiedInCapitals_isAnExistingStation() {
    QTemporaryDir station;
    for (const char* n : {"kvt420.neu", "kvt420.dat"})
        QVERIFY(QFile::copy(m_shipped.filePath(n), station.filePath(QString::fromLatin1(n).toUpper())));
    // Upper case like the other two files, so on a file system that tells case apart a lookup by
    // the exact name "kvt420.mdb" would take this for a new station.
    QVERIFY(QFile::copy(m_shipped.filePath("kvt420.neu"), station.filePath("KVT420.MDB")));
    const InstallResult r = installShippedFiles(m_shipped.path(), station.path());
    QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
    // Neither a second template nor a second, empty log beside the station's own.
    QCOMPARE(r.actions, (QStringList{"texte.mdb", "Reporte/journal.lst"}));
    // QDir's name filters ignore case unless told otherwise, so a second log named "kvt420.dat"
    // would be listed here too and make the comparison fail.
    QCOMPARE(QDir(station.path()).entryList({"*.dat"}, QDir::Files), QStringList{"KVT420.DAT"});
    QCOMPARE(stationFile(station.path(), "kvt420.mdb"), station.filePath("KVT420.MDB"));
    // A file not there yet gets our spelling.
    QCOMPARE(stationFile(station.path(), "SPRACHE.DAT"), station.filePath("SPRACHE.DAT"));
}

QTEST_GUILESS_MAIN(TestShippedFiles)
#include "tst_shippedfiles.moc"
