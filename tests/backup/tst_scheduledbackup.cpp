// The five daily backup slots on the clock tick: when a slot runs, its copy and its log lines.
#include "BackupFixture.h"
#include "TestSupport.h"
#include "backup/ScheduledBackup.h"
#include "core/ProgramFolder.h"
#include "database/Configuration.h"

#include <QtTest>
#include <atomic>
#include <thread>

using namespace kvt;
using namespace kvt::backup;

namespace {

// A fixed day keeps the tests independent of the real clock. It appears as 20240305 in the
// expected file names.
const QDate Day(2024, 3, 5);

// Turns six digits into a moment on the given day: at("023000") is 02:30:00 on 5 March 2024.
QDateTime at(const char* hhmmss, const QDate& day = Day) {
    return QDateTime(day, QTime::fromString(QString::fromLatin1(hhmmss), QStringLiteral("HHmmss")));
}

// Switches the listed slots on and gives them the same folder. Slots are numbered from 1 as in the
// log, the arrays from 0, hence slot - 1.
Konfiguration slotConfig(QList<std::pair<int, const char*>> on, const QString& folder = QString()) {
    Konfiguration k;
    // Slots not listed get midnight as their time but are not switched on, so midnight must not
    // start them.
    for (int i = 0; i < 5; ++i)
        k.ASZeit[size_t(i)] = QStringLiteral("000000");
    for (const auto& [slot, time] : on) {
        k.AS[size_t(slot - 1)] = 1;
        k.ASZeit[size_t(slot - 1)] = QString::fromLatin1(time);
        k.ASPfad[size_t(slot - 1)] = folder;
    }
    return k;
}

} // namespace

// The tests feed ScheduledBackups with invented clock ticks, each with the mode, the delivery
// status and the configuration, so no test waits for a real time of day. A due slot is copied in
// the background; waitForCopies or polling copying() brings the test to the point where the target
// folder and the log can be checked. A run leaves a begin line and an end line, with an error line
// between them if it failed. The last two tests write to the database while it is being copied.
class TestScheduledBackup : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void statusRule_data();
    void statusRule();
    void dueSlots_data();
    void dueSlots();
    void slotAtItsSecond_copiesFramedByLogLines();
    void slot_notInManualModeNorDuringDelivery_data();
    void slot_notInManualModeNorDuringDelivery();
    void tickJumpingOverSlot_catchesUpOnce();
    void catchUp_notAfterManualMode();
    void missingFolder_logsOneErrorLine();
    void folderEndingInSeparator_andTwoSlotsSameSecond();
    void copy_isConsistentWhileStationWrites();
    void endLine_writtenOnceTheCopyIsDone();
    void databaseNeverFree_givesUpWithTheErrorAndEndLines();
    void busyStation_copiedInALastPassAtRest();

private:
    QStringList newLogLines();
    test::StationFolder m_station;
    QTemporaryDir m_target;
    // Number of log lines already handed out by newLogLines. The log grows over all tests of the
    // class.
    int m_logSeen = 0;
};

// The program folder is set first, since the log lines are looked for there. The tests that need
// no special database share this one.
void TestScheduledBackup::initTestCase() {
    setProgramFolder(m_station.path());
    test::makeStation(m_station.path("kvt420.mdb"), 200);
}

// Takes the setting back while m_station still exists, so it does not point to a deleted folder
// afterwards.
void TestScheduledBackup::cleanupTestCase() {
    setProgramFolder(QString());
}

// Returns the lines added since the last call and marks them as read. Calling it at the start of a
// test and dropping the result therefore keeps the lines of earlier tests out.
QStringList TestScheduledBackup::newLogLines() {
    const QStringList all = test::logTexts(m_station.path());
    const QStringList fresh = all.mid(m_logSeen);
    m_logSeen = int(all.size());
    return fresh;
}

// At rest a copy is allowed; from logging on until the record is written it is not; from 42 on it
// is again. 41 and 42 mark the two sides of that limit.
void TestScheduledBackup::statusRule_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("at rest") << 0 << true;
    QTest::newRow("logged on") << 10 << false;
    QTest::newRow("pumping") << 30 << false;
    QTest::newRow("record not yet written") << 41 << false;
    QTest::newRow("record written") << 42 << true;
    QTest::newRow("last status") << 50 << true;
}

void TestScheduledBackup::statusRule() {
    QFETCH(int, status);
    QFETCH(bool, allowed);
    QCOMPARE(statusAllowsCopy(status), allowed);
}

// A slot is due if its second lies after the previous tick and not after the present one, and the
// two ticks are at most a minute apart. Without a usable previous tick just the exact second
// counts.
void TestScheduledBackup::dueSlots_data() {
    QTest::addColumn<QDateTime>("previous");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QList<int>>("due");
    const QDateTime none;
    QTest::newRow("first tick at the second") << none << at("023000") << QList<int>{1};
    QTest::newRow("first tick after the second") << none << at("023001") << QList<int>{};
    QTest::newRow("tick at the second") << at("022959") << at("023000") << QList<int>{1};
    QTest::newRow("tick jumped over the second") << at("022958") << at("023003") << QList<int>{1};
    QTest::newRow("same second twice") << at("023000") << at("023000") << QList<int>{};
    // 02:30:00 belonged to the tick before. Counting it again would start a second copy.
    QTest::newRow("slot before the previous tick") << at("023000") << at("023002") << QList<int>{};
    // 75 seconds lie between the ticks, so the slot is given up rather than made up for.
    QTest::newRow("gap of more than a minute") << at("022850") << at("023005") << QList<int>{};
    // Exactly 60 seconds still count as a jump to be caught up.
    QTest::newRow("gap of exactly a minute") << at("022930") << at("023030") << QList<int>{1};
    // A previous tick later than the present one is no use as a start, so the exact second
    // decides, and it matches.
    QTest::newRow("clock set back") << at("023010") << at("023000") << QList<int>{1};
    // The slots that are switched off have the time 000000, which lies in this gap. They stay out
    // because they are off, not because of their time.
    QTest::newRow("across midnight") << at("235959", Day.addDays(-1)) << at("000001") << QList<int>{};
    // 02:29:59.900 and 02:30:00.005 are taken as whole seconds, 022959 and 023000.
    QTest::newRow("milliseconds do not count")
        << at("022959").addMSecs(900) << at("023000").addMSecs(5) << QList<int>{1};
}

// Slot 3 is on as well, at noon, and must not turn up in any row.
void TestScheduledBackup::dueSlots() {
    QFETCH(QDateTime, previous);
    QFETCH(QDateTime, now);
    QFETCH(QList<int>, due);
    const Konfiguration k = slotConfig({{1, "023000"}, {3, "120000"}});
    QCOMPARE(ScheduledBackups::dueSlots(previous, now, k), due);
}

void TestScheduledBackup::slotAtItsSecond_copiesFramedByLogLines() {
    QTemporaryDir target;
    const Konfiguration k = slotConfig({{1, "023000"}}, target.path());
    newLogLines();
    ScheduledBackups b(m_station.path());
    b.tick(at("022959"), true, 0, k);
    QVERIFY(QDir(target.path()).isEmpty());
    b.tick(at("023000"), true, 0, k);
    b.waitForCopies();
    // The file name contains the slot's number, while the log lines give the name without it.
    const QString copy = target.filePath("kvt420.mdb Sicherung 1 vom 20240305 023000");
    QCOMPARE(QDir(target.path()).entryList(QDir::Files), QStringList{QFileInfo(copy).fileName()});
    QCOMPARE(test::supplierCount(copy), test::supplierCount(m_station.path("kvt420.mdb")));
    const QString named = target.path() + "/kvt420.mdb Sicherung vom 20240305 023000";
    // Exactly these two lines, in this order, and no error line between them.
    QCOMPARE(newLogLines(), QStringList({"Beginn automatische Sicherung 1 -> " + named,
                                         "Ende automatische Sicherung 1 -> " + named}));
    // The next ticks of the day make no further copy.
    b.tick(at("023001"), true, 0, k);
    // A minute later the slot still stays done: no new file and no new log line.
    b.tick(at("023100"), true, 0, k);
    b.waitForCopies();
    QCOMPARE(QDir(target.path()).entryList(QDir::Files).size(), 1);
    QVERIFY(newLogLines().isEmpty());
}

void TestScheduledBackup::slot_notInManualModeNorDuringDelivery_data() {
    QTest::addColumn<bool>("automatic");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("copied");
    QTest::newRow("manual mode") << false << 0 << false;
    QTest::newRow("delivery under way") << true << 20 << false;
    QTest::newRow("delivery stored") << true << 45 << true;
}

// Repeats the ticks after the slot's second with the delivery over, and at last with automatic
// mode on. They come well within a minute, so a slot that was merely postponed would be copied
// now. A slot that was stopped has to fall out, and one that ran must not run twice.
void TestScheduledBackup::slot_notInManualModeNorDuringDelivery() {
    QFETCH(bool, automatic);
    QFETCH(int, status);
    QFETCH(bool, copied);
    QTemporaryDir target;
    const Konfiguration k = slotConfig({{2, "023000"}}, target.path());
    ScheduledBackups b(m_station.path());
    b.tick(at("022959"), automatic, status, k);
    b.tick(at("023000"), automatic, status, k);
    // The delivery ends a moment later: the day's copy has fallen out all the same.
    b.tick(at("023001"), automatic, 0, k);
    b.tick(at("023002"), true, 0, k);
    b.waitForCopies();
    QCOMPARE(QDir(target.path()).entryList(QDir::Files).size(), copied ? 1 : 0);
}

// The ticks go from 02:29:58 to 02:30:02 and miss the slot's second. The second tick makes the
// copy, the third finds the slot behind it.
void TestScheduledBackup::tickJumpingOverSlot_catchesUpOnce() {
    QTemporaryDir target;
    const Konfiguration k = slotConfig({{1, "023000"}}, target.path());
    newLogLines();
    ScheduledBackups b(m_station.path());
    b.tick(at("022958"), true, 0, k);
    b.tick(at("023002"), true, 0, k);
    b.tick(at("023003"), true, 0, k);
    b.waitForCopies();
    // Named by the tick that made it.
    QCOMPARE(QDir(target.path()).entryList(QDir::Files),
             QStringList{"kvt420.mdb Sicherung 1 vom 20240305 023002"});
    QCOMPARE(newLogLines().size(), 2);
}

// The gap between the two automatic ticks includes 02:30:00, but a tick in manual mode lies
// between them. After it, the tick at 023001 counts like a first one and does not look back.
void TestScheduledBackup::catchUp_notAfterManualMode() {
    QTemporaryDir target;
    const Konfiguration k = slotConfig({{1, "023000"}}, target.path());
    ScheduledBackups b(m_station.path());
    b.tick(at("022958"), true, 0, k);
    b.tick(at("022959"), false, 0, k);
    b.tick(at("023001"), true, 0, k);
    b.waitForCopies();
    QVERIFY(QDir(target.path()).isEmpty());
}

void TestScheduledBackup::missingFolder_logsOneErrorLine() {
    QTemporaryDir dir;
    const QString missing = dir.filePath("fehlt");
    const Konfiguration k = slotConfig({{4, "023000"}}, missing);
    newLogLines();
    ScheduledBackups b(m_station.path());
    // Needs no tick before it: a first tick exactly at the slot's second starts the copy.
    b.tick(at("023000"), true, 0, k);
    b.waitForCopies();
    const QStringList lines = newLogLines();
    // A failed copy is framed like a successful one, with the error between begin and end, so the
    // log shows that the run came to its end.
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines[0].startsWith("Beginn automatische Sicherung 4 -> " + missing + "/"));
    QVERIFY2(lines[1].startsWith("Fehler bei der automatischen Datensicherung ") &&
                 lines[1].contains(missing),
             qPrintable(lines[1]));
    QVERIFY(lines[2].startsWith("Ende automatische Sicherung 4 -> "));
    // The folder is not created on the way; a wrong path in the configuration stays visible as an
    // error.
    QVERIFY(!QFile::exists(missing));
}

void TestScheduledBackup::folderEndingInSeparator_andTwoSlotsSameSecond() {
    QTemporaryDir target;
    // Slot 5 has ten digits and still runs at 02:30:00: what follows the first six has no effect.
    Konfiguration k = slotConfig({{1, "023000"}, {5, "0230009999"}}, target.path() + "/");
    newLogLines();
    ScheduledBackups b(m_station.path());
    b.tick(at("023000"), true, 0, k);
    b.waitForCopies();
    // The slot's number in the file name keeps two copies of the same second apart.
    QCOMPARE(QDir(target.path()).entryList(QDir::Files, QDir::Name),
             QStringList({"kvt420.mdb Sicherung 1 vom 20240305 023000",
                          "kvt420.mdb Sicherung 5 vom 20240305 023000"}));
    // One after the other, each copy framed by its own two lines.
    const QString named = target.path() + "//kvt420.mdb Sicherung vom 20240305 023000";
    QCOMPARE(newLogLines(), QStringList({"Beginn automatische Sicherung 1 -> " + named,
                                         "Ende automatische Sicherung 1 -> " + named,
                                         "Beginn automatische Sicherung 5 -> " + named,
                                         "Ende automatische Sicherung 5 -> " + named}));
}

// Checks that the end line comes by itself, without another tick and without waitForCopies. The
// polling macro keeps the event loop running meanwhile.
void TestScheduledBackup::endLine_writtenOnceTheCopyIsDone() {
    QTemporaryDir target;
    const Konfiguration k = slotConfig({{2, "023000"}}, target.path());
    newLogLines();
    ScheduledBackups b(m_station.path());
    b.tick(at("023000"), true, 0, k);
    // No further tick: the end line follows as soon as the copy is written and the thread is free.
    QStringList lines;
    // newLogLines hands out a line once, so the lines are collected over the attempts; begin and
    // end may arrive in different ones. Evaluating the expression once more after success adds
    // nothing.
    QTRY_VERIFY_WITH_TIMEOUT((lines += newLogLines()).size() == 2, 20000);
    QVERIFY(lines[1].startsWith("Ende automatische Sicherung 2 -> "));
    QVERIFY(!b.copying());
    QVERIFY(QFile::exists(target.filePath("kvt420.mdb Sicherung 2 vom 20240305 023000")));
}

void TestScheduledBackup::databaseNeverFree_givesUpWithTheErrorAndEndLines() {
    QTemporaryDir target;
    const Konfiguration k = slotConfig({{1, "023000"}}, target.path());
    newLogLines();
    // Another program holds the station's file for itself all the time.
    Database holder = Database::open(m_station.path("kvt420.mdb"), Database::Mode::ReadWrite);
    // An exclusive transaction keeps other connections out of the file until the ROLLBACK.
    holder.exec("BEGIN EXCLUSIVE");
    {
        // The block ends the backup object before the lock is released, so the copy cannot get
        // through at the last moment.
        ScheduledBackups b(m_station.path());
        // Shortens the time the copy keeps trying to 300 milliseconds, so that giving up does not
        // hold up the test.
        b.setPatience(std::chrono::milliseconds(300));
        b.tick(at("023000"), true, 0, k);
        b.waitForCopies();
    }
    holder.exec("ROLLBACK");
    const QStringList lines = newLogLines();
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines[0].startsWith("Beginn automatische Sicherung 1 -> "));
    QVERIFY2(
        lines[1].startsWith("Fehler bei der automatischen Datensicherung " + m_station.path("kvt420.mdb")) &&
            lines[1].contains("locked"),
        qPrintable(lines[1]));
    QVERIFY(lines[2].startsWith("Ende automatische Sicherung 1 -> "));
    // Giving up leaves no empty or partial file that might be taken for a backup.
    QVERIFY(QDir(target.path()).isEmpty());
}

void TestScheduledBackup::busyStation_copiedInALastPassAtRest() {
    // The station stores without pause: every batch is overtaken by a write and the copy starts over,
    // until it takes the rest in one read while the station is at rest.
    test::StationFolder station;
    // A station of its own, while the program folder stays at m_station. The log is therefore read
    // from there if the copy is missing.
    test::makeStation(station.path("kvt420.mdb"), 3000);
    QTemporaryDir target;
    const Konfiguration k = slotConfig({{3, "023000"}}, target.path());
    const qint64 before = test::supplierCount(station.path("kvt420.mdb"));
    std::atomic<bool> stop{false};
    std::atomic<int> written{0};
    std::thread writer([&] {
        Database db = Database::open(station.path("kvt420.mdb"), Database::Mode::ReadWrite);
        // Without waiting for the disk at each write, the inserts follow one another fast enough
        // to keep overtaking the copy.
        db.exec("PRAGMA synchronous=OFF");
        Statement ins = db.prepare("INSERT INTO Adressen (Nummer, Name) VALUES (?, 'neu')");
        while (!stop) {
            try {
                // The number depends on the successful inserts, so an attempt that found the
                // database locked is repeated with the same number.
                ins.bind(1, 20000 + written.load());
                ins.exec();
                ++written;
            } catch (const DbError&) {
            }
            // Needed after success and after an error alike: the statement must be reset before it
            // can take new values.
            ins.reset();
        }
    });
    // Stops and joins the thread on early returns from failed checks too. Destroying a std::thread
    // that is still joinable ends the program.
    const auto stopWriter = qScopeGuard([&] {
        stop = true;
        writer.join();
    });
    // Waits until more than 20 rows are in, so the writer is known to be running before the copy
    // starts.
    QTRY_VERIFY_WITH_TIMEOUT(written > 20, 10000);
    ScheduledBackups b(station.path());
    b.setPatience(std::chrono::seconds(60));
    b.tick(at("023000"), true, 0, k);
    QTRY_VERIFY_WITH_TIMEOUT(!b.copying(), 60000);
    // Read after the copy has ended, as the upper limit for the rows it can contain.
    const qint64 after = before + written;
    const QString copy = target.filePath("kvt420.mdb Sicherung 3 vom 20240305 023000");
    QVERIFY2(QFile::exists(copy), qPrintable(test::logTexts(m_station.path()).join('|')));
    // Shows that the copy really went through the last pass; a copy that happened to succeed
    // normally would not test it.
    QVERIFY(b.lastCopyNeededLastPass());
    Database db = Database::open(copy, Database::Mode::ReadOnly);
    Statement check = db.prepare("PRAGMA integrity_check");
    QVERIFY(check.step());
    QCOMPARE(check.text(0), QStringLiteral("ok"));
    const qint64 copied = test::supplierCount(copy);
    // More than before, not equal: at least 21 rows were stored before the tick.
    QVERIFY2(copied > before && copied <= after, qPrintable(QString::number(copied)));
}

// Writes from the test's own thread during the copy. Whatever moment the copy catches, it must
// pass the integrity check and hold a number of rows the station really had.
void TestScheduledBackup::copy_isConsistentWhileStationWrites() {
    // The station stores deliveries while the worker copies: the copy is one whole state of the file.
    test::StationFolder station;
    test::makeStation(station.path("kvt420.mdb"), 3000);
    // Sends this test's log lines to its own station. The setting has to go back to m_station on
    // both ways out, which is why it is reset in the catch block as well as after it.
    setProgramFolder(station.path());
    QTemporaryDir target;
    const Konfiguration k = slotConfig({{3, "023000"}}, target.path());
    const qint64 before = test::supplierCount(station.path("kvt420.mdb"));
    constexpr int Writes = 100;
    try {
        ScheduledBackups b(station.path());
        b.tick(at("023000"), true, 0, k);
        Database db = Database::open(station.path("kvt420.mdb"), Database::Mode::ReadWrite);
        Statement ins = db.prepare("INSERT INTO Adressen (Nummer, Name, Anmerkung) VALUES (?, 'neu', ?)");
        for (int n = 0; n < Writes; ++n) {
            // 2000 characters per row make the file grow while it is being copied, by about 200
            // 000 characters over the 100 inserts.
            ins.bind(1, 10000 + n).bind(2, QString(2000, 'x'));
            ins.exec();
            ins.reset();
        }
        b.waitForCopies();
    } catch (const DbError& e) {
        setProgramFolder(m_station.path());
        QFAIL(qPrintable(QString::number(e.code()) + " " + e.message()));
    }
    setProgramFolder(m_station.path());
    const QString copy = target.filePath("kvt420.mdb Sicherung 3 vom 20240305 023000");
    QVERIFY2(QFile::exists(copy), qPrintable(test::logTexts(station.path()).join('|')));
    Database db = Database::open(copy, Database::Mode::ReadOnly);
    Statement check = db.prepare("PRAGMA integrity_check");
    QVERIFY(check.step());
    QCOMPARE(check.text(0), QStringLiteral("ok"));
    const qint64 copied = test::supplierCount(copy);
    // Both limits are allowed here: the copy may finish before the first insert or after the last
    // one.
    QVERIFY2(copied >= before && copied <= before + Writes, qPrintable(QString::number(copied)));
    // No working file is left beside the finished copy.
    QCOMPARE(QDir(target.path()).entryList(QDir::Files).size(), 1);
}

QTEST_GUILESS_MAIN(TestScheduledBackup)
#include "tst_scheduledbackup.moc"
