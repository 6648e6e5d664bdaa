// The weight traces' file beside the station database in backups: a folder backup and the scheduled
// copies carry it, a restore from a folder brings it back when the backup has it, and a restored
// database never meets traces that are not its own.
#include "BackupFixture.h"
#include "TestSupport.h"
#include "backup/Backup.h"
#include "backup/Restore.h"
#include "backup/ScheduledBackup.h"
#include "core/ProgramFolder.h"
#include "database/Configuration.h"
#include "database/SideStorage.h"
#include "traces/TraceStore.h"

#include <QtTest>

using namespace kvt;
using namespace kvt::backup;
using test::ScriptedDisks;
using test::TestDrive;

namespace {

// A trace file with `rows` traces.
void makeTraces(const QString& path, int rows) {
    // Starting from no file lets CREATE TABLE succeed and makes the row count exactly `rows`; the
    // result is ignored because there is usually nothing to remove.
    QFile::remove(path);
    Database db = Database::open(path, Database::Mode::Create);
    db.exec("CREATE TABLE \"Traces\" (\"TraceId\" INTEGER PRIMARY KEY, \"LNummer\" INTEGER)");
    for (int i = 0; i < rows; ++i)
        db.exec(QStringLiteral("INSERT INTO \"Traces\" (\"LNummer\") VALUES (%1)").arg(i + 1));
}

// Counts the traces at `path`, with -1 for a missing file, so that a test can tell "no file" from
// an empty table, which gives 0.
qint64 traceCount(const QString& path) {
    if (!QFile::exists(path))
        return -1;
    Database db = Database::open(path, Database::Mode::ReadOnly);
    Statement st = db.prepare("SELECT count(*) FROM \"Traces\"");
    st.step();
    return st.int64(0);
}

} // namespace

class TestTraceBackup : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void folderBackup_carriesTheTraceFile();
    void restore_bringsTheBackupsTracesOrNone_data();
    void restore_bringsTheBackupsTracesOrNone();
    void unusableBackup_leavesTheTracesAlone();
    void scheduledCopy_carriesTheTraceFile();

private:
    std::unique_ptr<test::StationFolder> m_station;
};

// Qt Test runs this before each test and again for each data row. The station's 20 suppliers and 3
// traces differ from the 70 and 5 that the restore tests put into a backup, so a count shows whose
// file is in place. Side storage is cleared before the traces register, so that nothing from an
// earlier test is left in it.
void TestTraceBackup::init() {
    sidestorage::clearForTest();
    traces::registerStorage();
    m_station = std::make_unique<test::StationFolder>();
    setProgramFolder(m_station->path());
    test::makeStation(m_station->path("kvt420.mdb"), 20);
    makeTraces(m_station->path("kvt420.trc"), 3);
}

// Runs after a failed check too, so the program folder and the side storage do not carry over into
// the next test.
void TestTraceBackup::cleanup() {
    m_station.reset();
    setProgramFolder(QString());
    sidestorage::clearForTest();
}

void TestTraceBackup::folderBackup_carriesTheTraceFile() {
    QTemporaryDir target;
    // A file already under the target name, so that the comparison below holds only if the backup
    // replaces it.
    QVERIFY(test::writeFile(target.filePath("kvt420.trc"), "an older backup"));
    QVERIFY(!sicherungOrdner(m_station->path(), target.path()));
    QVERIFY(test::readFile(target.filePath("kvt420.trc")) == test::readFile(m_station->path("kvt420.trc")));
    QVERIFY(test::readFile(target.filePath("kvt420.mdb")) == test::readFile(m_station->path("kvt420.mdb")));
    // The exact list also fails on a leftover or extra file in the target.
    QCOMPARE(QDir(target.path()).entryList(QDir::Files), QStringList({"kvt420.mdb", "kvt420.trc"}));
}

void TestTraceBackup::restore_bringsTheBackupsTracesOrNone_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<qint64>("traces");   // in the station's trace file afterwards; -1: none
    QTest::addColumn<qint64>("setAside"); // in kvt420.trc.alt; -1: none
    QTest::newRow("folder with the backup's traces") << "folder with traces" << qint64(5) << qint64(-1);
    // The station's own 3 traces belong to the database being replaced, so they move to
    // kvt420.trc.alt instead of staying beside the restored one.
    QTest::newRow("folder without a trace file") << "folder" << qint64(-1) << qint64(3);
    QTest::newRow("split disks: the database only") << "disks" << qint64(-1) << qint64(3);
}

// A restore has two steps: rueckholen fetches the backup, and kopieren then puts it in place. Both
// return an empty result on success, hence the negated checks.
void TestTraceBackup::restore_bringsTheBackupsTracesOrNone() {
    QFETCH(QString, source);
    QFETCH(qint64, traces);
    QFETCH(qint64, setAside);
    QTemporaryDir backupDir;
    // The backup's names are in capitals while the station's are in small letters, so the restore
    // has to bring the two together.
    test::makeStation(backupDir.filePath("KVT420.MDB"), 70);
    if (source == "folder with traces")
        makeTraces(backupDir.filePath("KVT420.TRC"), 5);
    TestDrive drive(1);
    std::optional<Notice> failed;
    if (source == "disks") {
        test::StationFolder other;
        QFile::copy(backupDir.filePath("KVT420.MDB"), other.path("kvt420.mdb"));
        // The station saved to disks does have traces, so the missing trace file afterwards comes
        // from the disk route and not from an empty source.
        makeTraces(other.path("kvt420.trc"), 5);
        ScriptedDisks writer(drive, {1});
        QVERIFY(!sicherungDisketten(other.path(), drive.path(), backupStamp(QDateTime::currentDateTime()),
                                    writer));
        drive.eject();
        ScriptedDisks reader(drive, {1});
        failed = rueckholen(m_station->path(), "A:/KVT420.MDB", drive.path(), reader);
    } else {
        ScriptedDisks none(drive);
        failed = rueckholen(m_station->path(), backupDir.filePath("KVT420.MDB"), QString(), none);
    }
    QVERIFY(!failed);
    // Nothing changes before the restored database is put in place.
    QCOMPARE(traceCount(m_station->path("kvt420.trc")), qint64(3));
    QVERIFY(!kopieren(m_station->path()));
    // 71 is the count for a station made with 70; the old database was made with 20.
    QCOMPARE(test::supplierCount(m_station->path("kvt420.mdb")), qint64(71));
    QCOMPARE(traceCount(m_station->path("kvt420.trc")), traces);
    QCOMPARE(traceCount(m_station->path("kvt420.trc.alt")), setAside);
    QVERIFY(!QFile::exists(m_station->path("kvt420.trcr")));
}

// The text file is no database, so rueckholen has to return a notice. The good trace file beside
// it must not be taken over on its own.
void TestTraceBackup::unusableBackup_leavesTheTracesAlone() {
    QTemporaryDir backupDir;
    QVERIFY(test::writeFile(backupDir.filePath("kvt420.mdb"), "kein Datenbestand"));
    makeTraces(backupDir.filePath("kvt420.trc"), 5);
    // Comparing bytes also catches a file that was rewritten with the same 3 rows.
    const QByteArray before = test::readFile(m_station->path("kvt420.trc"));
    TestDrive drive(0);
    ScriptedDisks none(drive);
    QVERIFY(rueckholen(m_station->path(), backupDir.filePath("kvt420.mdb"), QString(), none));
    QVERIFY(test::readFile(m_station->path("kvt420.trc")) == before);
    QVERIFY(!QFile::exists(m_station->path("kvt420.trcr")));
}

void TestTraceBackup::scheduledCopy_carriesTheTraceFile() {
    QTemporaryDir target;
    Konfiguration k;
    // Every slot gets a time, but only the first is switched on and given a folder below.
    for (int i = 0; i < 5; ++i)
        k.ASZeit[size_t(i)] = QStringLiteral("000000");
    k.AS[0] = 1;
    k.ASZeit[0] = QStringLiteral("023000");
    k.ASPfad[0] = target.path();
    ScheduledBackups b(m_station->path());
    // One second before the set time nothing is due; the list below allows a single pair of
    // copies, stamped 023000.
    b.tick(QDateTime(QDate(2024, 3, 5), QTime(2, 29, 59)), true, 0, k);
    b.tick(QDateTime(QDate(2024, 3, 5), QTime(2, 30, 0)), true, 0, k);
    // The copies have to be finished before the folder is listed.
    b.waitForCopies();
    QCOMPARE(QDir(target.path()).entryList(QDir::Files, QDir::Name),
             QStringList({"kvt420.mdb Sicherung 1 vom 20240305 023000",
                          "kvt420.trc Sicherung 1 vom 20240305 023000"}));
    QCOMPARE(traceCount(target.filePath("kvt420.trc Sicherung 1 vom 20240305 023000")), qint64(3));
}

QTEST_GUILESS_MAIN(TestTraceBackup)
#include "tst_tracebackup.moc"
