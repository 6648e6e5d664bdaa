// Splitting the database over removable disks with DISK.DAT and joining it again.
#include "BackupFixture.h"
#include "backup/DiskSet.h"
#include "database/DurableFile.h"

#include <QtTest>

using namespace kvt;
using namespace kvt::backup;
using kvt::test::ScriptedDisks;
using kvt::test::TestDrive;

namespace {

// Gives the tests one fixed version and moment, 2019.0.1 on 5 March 2024 at 07:08:09. The disk
// number and the number of disks are left out, because writeDisks numbers the disks itself and the
// other tests set both by hand. The time starts with a zero, which must survive writing and
// reading.
DiskDat stamp() {
    DiskDat d;
    d.major = 2019;
    d.minor = 0;
    d.revision = 1;
    d.date = QStringLiteral("20240305");
    d.time = QStringLiteral("070809");
    return d;
}

} // namespace

// Most tests here write a random database over numbered disks with writeDisks and put it together
// again with joinDisks. The list given to a ScriptedDisks says which physical disk goes into the
// drive at each request, while its asked list records which disk number the code wanted. A wrong
// disk therefore shows as a difference between the two. The remaining tests check the rules
// underneath: the split into parts, the reading of DISK.DAT, which disk may follow which, and when
// a drive counts as holding a disk.
class TestDiskSet : public QObject {
    Q_OBJECT
private slots:
    void split_diskCountAndParts_data();
    void split_diskCountAndParts();
    void diskDat_readsBlanksAndShortTimes();
    void diskDat_missingOrNotNumbers_isNoDisk();
    void threeDisks_roundTripByteForByte_data();
    void threeDisks_roundTripByteForByte();
    void everyInsertedDisk_isEmptiedFirst();
    void join_wrongDiskFirst_isRefusedAndAskedAgain();
    void join_repeatedOrForeignDisk_isRefused_data();
    void join_repeatedOrForeignDisk_isRefused();
    void follows_data();
    void follows();
    void join_disksCarryingTheTimeTheyWereWritten_join_data();
    void join_disksCarryingTheTimeTheyWereWritten_join();
    void join_missingDisk_operatorGivesUp();
    void write_diskFull_reportsTheFile();
    void diskInDrive_onlyForAMountPoint();
    void driveNotMounted_nothingWrittenAndAskedAgain_data();
    void driveNotMounted_nothingWrittenAndAskedAgain();
};

// The lengths column gives the expected parts in disk order, and the length of that list is the
// expected number of disks.
void TestDiskSet::split_diskCountAndParts_data() {
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QList<qint64>>("lengths");
    const qint64 disk = BlockSize * BlocksPerDisk; // 1 392 640
    QTest::newRow("empty") << qint64(0) << QList<qint64>{0};
    QTest::newRow("exactly 170 blocks, whole") << disk << QList<qint64>{disk};
    // A file slightly larger than 170 blocks still goes whole onto one disk. The limit lies at 1
    // 400 000 bytes, not at 1 392 640.
    QTest::newRow("1 399 999 bytes, whole") << qint64(1399999) << QList<qint64>{1399999};
    // One byte more than the row before and the file is split: 1 392 640 bytes on disk 1 and the
    // remaining 7 360 on disk 2.
    QTest::newRow("1 400 000 bytes, split") << qint64(1400000) << QList<qint64>{disk, 1400000 - disk};
    // Once a file is split, an exact multiple of 170 blocks still gets a closing disk. 2 785 280
    // bytes make two full disks and a third with 0 bytes, so rounding the division up to 2 would
    // give the wrong count.
    QTest::newRow("340 blocks, empty third disk") << 2 * disk << QList<qint64>{disk, disk, 0};
    QTest::newRow("340 blocks and a byte") << 2 * disk + 1 << QList<qint64>{disk, disk, 1};
    // The last part takes the remaining blocks and the odd bytes together: 13 * 8192 + 100 = 106
    // 596 bytes, not rounded to a block.
    QTest::newRow("blocks left on the last disk")
        << disk + 13 * BlockSize + 100 << QList<qint64>{disk, 13 * BlockSize + 100};
}

// Adds up the parts while walking the disks from 1 and expects each part to start where the one
// before ended, so a gap or an overlap fails at the disk where it occurs.
void TestDiskSet::split_diskCountAndParts() {
    QFETCH(qint64, size);
    QFETCH(QList<qint64>, lengths);
    QCOMPARE(diskCount(size), int(lengths.size()));
    qint64 offset = 0;
    for (int k = 1; k <= lengths.size(); ++k) {
        const DiskPart p = diskPart(size, k);
        QCOMPARE(p.offset, offset);
        QCOMPARE(p.length, lengths[k - 1]);
        // Parts before the last must end on a block boundary; the last one may have any length,
        // including 0.
        if (k < lengths.size())
            QCOMPARE(p.length % BlockSize, qint64(0));
        offset += p.length;
    }
    // The parts together cover the file: no byte is lost and none is written twice.
    QCOMPARE(offset, size);
}

void TestDiskSet::diskDat_readsBlanksAndShortTimes() {
    QTemporaryDir dir;
    // The seven lines are disk, number of disks, major, minor, revision, date and time. Blanks
    // around a number are accepted, and a time that lost its leading zero has five digits: 70809
    // must come back as 070809, or comparing times between disks would go wrong.
    QVERIFY(
        test::writeFile(dir.filePath("DISK.DAT"), " 2 \r\n 3 \r\n2019\r\n0\r\n1\r\n20240305\r\n70809\r\n"));
    const std::optional<DiskDat> d = readDiskDat(dir.filePath("DISK.DAT"));
    QVERIFY(d);
    QCOMPARE(d->disk, 2);
    QCOMPARE(d->disks, 3);
    QCOMPARE(d->major, 2019);
    QCOMPARE(d->date, QStringLiteral("20240305"));
    QCOMPARE(d->time, QStringLiteral("070809"));
    // What we write reads back the same.
    DiskDat w = stamp();
    // Two different numbers, so that exchanging the disk and the number of disks in writing or
    // reading would be noticed.
    w.disk = 3;
    w.disks = 4;
    QVERIFY(test::writeFile(dir.filePath("OWN.DAT"), formatDiskDat(w)));
    const std::optional<DiskDat> r = readDiskDat(dir.filePath("OWN.DAT"));
    // The test for r comes first in the chain, so an unreadable file fails the check instead of
    // reading an empty optional.
    QVERIFY(r && r->disk == 3 && r->disks == 4 && r->date == w.date && r->time == w.time &&
            r->major == w.major && r->minor == w.minor && r->revision == w.revision);
}

// readDiskDat answers an absent or unusable file with an empty optional, so callers have a single
// case for "this is no disk of a backup". The first check runs in a fresh folder, before any
// DISK.DAT exists.
void TestDiskSet::diskDat_missingOrNotNumbers_isNoDisk() {
    QTemporaryDir dir;
    QVERIFY(!readDiskDat(dir.filePath("DISK.DAT")));
    QVERIFY(test::writeFile(dir.filePath("DISK.DAT"), "eins\nzwei\n"));
    QVERIFY(!readDiskDat(dir.filePath("DISK.DAT")));
    // A number alone is not enough: a single 0 without the other lines is no disk either.
    QVERIFY(test::writeFile(dir.filePath("DISK.DAT"), "0\n"));
    QVERIFY(!readDiskDat(dir.filePath("DISK.DAT")));
}

// The sizes lie on both sides of the limit for splitting. The third row needs a disk that carries
// no data, the last one leaves 5 blocks and 77 bytes for disk 3.
void TestDiskSet::threeDisks_roundTripByteForByte_data() {
    QTest::addColumn<qint64>("size");
    QTest::addColumn<int>("disks");
    const qint64 disk = BlockSize * BlocksPerDisk;
    QTest::newRow("one disk whole") << qint64(1399999) << 1;
    QTest::newRow("two disks") << qint64(1400000) << 2;
    QTest::newRow("three disks, the last empty") << 2 * disk << 3;
    QTest::newRow("three disks") << 2 * disk + 5 * BlockSize + 77 << 3;
}

// Writes the file, checks what lies on the disks and joins them again. Both runs get the disks in
// the right order, so the list of inserted disks is also the expected list of requests.
void TestDiskSet::threeDisks_roundTripByteForByte() {
    QFETCH(qint64, size);
    QFETCH(int, disks);
    QTemporaryDir dir;
    const QByteArray data = test::randomBytes(size);
    QVERIFY(test::writeFile(dir.filePath("kvt420.mdb"), data));
    TestDrive drive(disks);
    QList<int> order;
    for (int k = 1; k <= disks; ++k)
        order << k;
    ScriptedDisks writer(drive, order);
    writeDisks(dir.filePath("kvt420.mdb"), drive.path(), stamp(), writer);
    QCOMPARE(writer.asked, order);
    // QList(n, value) holds n copies of the value. With three disks this is {3, 3, 3}: the total
    // is already known at the first request and stays the same for the later ones.
    QCOMPARE(writer.announced, QList<int>(disks, disks));
    drive.eject();
    for (int k = 1; k <= disks; ++k) {
        // The part keeps the database's name on every disk; its place in the sequence stands in
        // DISK.DAT alone.
        QCOMPARE(drive.files(k), QStringList({"DISK.DAT", "kvt420.mdb"}));
        const std::optional<DiskDat> d = readDiskDat(QDir(drive.diskPath(k)).filePath("DISK.DAT"));
        QVERIFY(d);
        QCOMPARE(d->disk, k);
        QCOMPARE(d->disks, disks);
        QCOMPARE(d->date, stamp().date);
        QCOMPARE(d->time, stamp().time);
        QCOMPARE(d->major, stamp().major);
        // Ties the written files to diskPart. An empty last disk still has the file, with 0 bytes.
        QCOMPARE(drive.read(k, "kvt420.mdb").size(), diskPart(size, k).length);
    }

    ScriptedDisks reader(drive, order);
    joinDisks(drive.path(), dir.filePath("joined"), reader);
    QCOMPARE(reader.asked, order);
    QVERIFY(reader.refused.isEmpty());
    // The target did not exist before, so its whole content comes from the disks.
    QVERIFY(test::readFile(dir.filePath("joined")) == data);
}

// Disk 1 starts with a file that has nothing to do with the backup, disk 2 with a longer
// kvt420.mdb of 3 000 000 bytes. Neither may leave anything behind after the backup.
void TestDiskSet::everyInsertedDisk_isEmptiedFirst() {
    QTemporaryDir dir;
    QVERIFY(test::writeFile(dir.filePath("kvt420.mdb"), test::randomBytes(1400000)));
    TestDrive drive(2);
    QVERIFY(test::writeFile(QDir(drive.diskPath(1)).filePath("BRIEF.TXT"), "alt"));
    QVERIFY(test::writeFile(QDir(drive.diskPath(2)).filePath("kvt420.mdb"), test::randomBytes(3000000, 5)));
    ScriptedDisks writer(drive, {1, 2});
    writeDisks(dir.filePath("kvt420.mdb"), drive.path(), stamp(), writer);
    drive.eject();
    QCOMPARE(drive.files(1), QStringList({"DISK.DAT", "kvt420.mdb"}));
    // 7 360 bytes. Writing over the old file without shortening it would leave its size at 3 000
    // 000.
    QCOMPARE(drive.read(2, "kvt420.mdb").size(), 1400000 - BlockSize * BlocksPerDisk);
}

void TestDiskSet::join_wrongDiskFirst_isRefusedAndAskedAgain() {
    QTemporaryDir dir;
    const QByteArray data = test::randomBytes(1500000);
    QVERIFY(test::writeFile(dir.filePath("kvt420.mdb"), data));
    TestDrive drive(2);
    ScriptedDisks writer(drive, {1, 2});
    writeDisks(dir.filePath("kvt420.mdb"), drive.path(), stamp(), writer);

    // Disk 2 goes in when disk 1 is wanted, then the right two follow.
    ScriptedDisks reader(drive, {2, 1, 2});
    // One answer for the one refusal: true means the operator tries again.
    reader.retry = {true};
    joinDisks(drive.path(), dir.filePath("joined"), reader);
    // Disk 1 is asked for twice. A refusal does not move the count on, and nothing of the wrong
    // disk gets into the joined file, as the last comparison shows.
    QCOMPARE(reader.asked, QList<int>({1, 1, 2}));
    QCOMPARE(reader.refused, QList<int>({1}));
    QCOMPARE(reader.refusedFound, QList<int>({2}));
    QVERIFY(test::readFile(dir.filePath("joined")) == data);
}

// Both rows put a wrong disk into the drive when disk 2 is wanted. The first has the wrong number,
// the second has the right number but belongs to another set.
void TestDiskSet::join_repeatedOrForeignDisk_isRefused_data() {
    QTest::addColumn<bool>("foreign");
    QTest::newRow("disk 1 again") << false;
    QTest::newRow("disk 2 of a three-disk backup") << true;
}

void TestDiskSet::join_repeatedOrForeignDisk_isRefused() {
    QFETCH(bool, foreign);
    QTemporaryDir dir;
    const QByteArray data = test::randomBytes(1500000);
    QVERIFY(test::writeFile(dir.filePath("kvt420.mdb"), data));
    // Disks 1 and 2 take the backup to be joined, disks 3 and 4 the other one.
    TestDrive drive(4);
    ScriptedDisks writer(drive, {1, 2});
    writeDisks(dir.filePath("kvt420.mdb"), drive.path(), stamp(), writer);
    // Disk 3 is disk 2 of another backup of the same moment that needed three disks.
    ScriptedDisks other(drive, {3, 3, 4});
    // Two full disks and 10 bytes make three parts. They go to disks 3, 3 and 4, so part 2
    // replaces part 1 on disk 3.
    QVERIFY(test::writeFile(dir.filePath("other.mdb"),
                            test::randomBytes(2 * BlockSize * BlocksPerDisk + 10, 99)));
    // The same stamp as the first backup, so date, time and version agree and the number of disks,
    // 3 instead of 2, is what tells the sets apart.
    writeDisks(dir.filePath("other.mdb"), drive.path(), stamp(), other);

    ScriptedDisks reader(drive, {1, foreign ? 3 : 1, 2});
    reader.retry = {true};
    joinDisks(drive.path(), dir.filePath("joined"), reader);
    QCOMPARE(reader.refused, QList<int>({2}));
    // For the foreign disk the number found is 2, the very number asked for. Comparing disk
    // numbers alone would have accepted it.
    QCOMPARE(reader.refusedFound, QList<int>({foreign ? 2 : 1}));
    QVERIFY(test::readFile(dir.filePath("joined")) == data);
}

// A disk may carry the same moment as the one before it or a later one, up to the next day; the
// number of disks and the version must be equal.
void TestDiskSet::follows_data() {
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("time");
    QTest::addColumn<int>("disks");
    QTest::addColumn<int>("minor");
    QTest::addColumn<bool>("follows");
    // The previous disk: 5 March 2024, 07:08:09, two disks, version 2019.0.1.
    QTest::newRow("same moment") << "20240305"
                                 << "070809" << 2 << 0 << true;
    QTest::newRow("written later") << "20240305"
                                   << "071530" << 2 << 0 << true;
    QTest::newRow("time going back") << "20240305"
                                     << "070808" << 2 << 0 << false;
    // The time is smaller than 070809, but the date has moved on by one day, so the time of day no
    // longer counts against it.
    QTest::newRow("next day, over midnight") << "20240306"
                                             << "000012" << 2 << 0 << true;
    QTest::newRow("two days later") << "20240307"
                                    << "000012" << 2 << 0 << false;
    QTest::newRow("day before") << "20240304"
                                << "235959" << 2 << 0 << false;
    QTest::newRow("other number of disks") << "20240305"
                                           << "070809" << 3 << 0 << false;
    QTest::newRow("other version") << "20240305"
                                   << "070809" << 2 << 1 << false;
}

// The next disk starts as a copy of the previous one, so a row differs from it just in the columns
// it sets. The disk numbers stay 1 and 2 throughout and are not what is tested here.
void TestDiskSet::follows() {
    QFETCH(QString, date);
    QFETCH(QString, time);
    QFETCH(int, disks);
    QFETCH(int, minor);
    QFETCH(bool, follows);
    DiskDat previous = stamp();
    previous.disk = 1;
    previous.disks = 2;
    DiskDat next = previous;
    next.disk = 2;
    next.date = date;
    next.time = time;
    next.disks = disks;
    next.minor = minor;
    QCOMPARE(next.follows(previous), follows);
}

void TestDiskSet::join_disksCarryingTheTimeTheyWereWritten_join_data() {
    QTest::addColumn<QStringList>("dates");
    QTest::addColumn<QStringList>("times");
    // The first time has five digits. It has to be read as 070809 before it is compared with
    // 071502; compared as text, "70809" would come after it and disk 2 would be refused.
    QTest::newRow("minutes apart") << QStringList{"20240305", "20240305", "20240305"}
                                   << QStringList{"70809", "071502", "072244"};
    QTest::newRow("over midnight") << QStringList{"20240305", "20240305", "20240306"}
                                   << QStringList{"235512", "235940", "000433"};
}

// Makes a correct set with writeDisks, then replaces just the DISK.DAT files, so the parts stay
// valid and the join depends on the differing moments alone.
void TestDiskSet::join_disksCarryingTheTimeTheyWereWritten_join() {
    QFETCH(QStringList, dates);
    QFETCH(QStringList, times);
    QTemporaryDir dir;
    const QByteArray data = test::randomBytes(2 * BlockSize * BlocksPerDisk + 333);
    QVERIFY(test::writeFile(dir.filePath("kvt420.mdb"), data));
    TestDrive drive(3);
    ScriptedDisks writer(drive, {1, 2, 3});
    writeDisks(dir.filePath("kvt420.mdb"), drive.path(), stamp(), writer);
    drive.eject();
    // As the old station wrote them: each disk with the date and time shown while it was written.
    for (int k = 1; k <= 3; ++k) {
        const QString dat = QDir(drive.diskPath(k)).filePath("DISK.DAT");
        QVERIFY(test::writeFile(dat, QStringLiteral("%1\r\n3\r\n2019\r\n0\r\n1\r\n%2\r\n%3\r\n")
                                         .arg(k)
                                         .arg(dates[k - 1], times[k - 1])
                                         .toLatin1()));
    }
    ScriptedDisks reader(drive, {1, 2, 3});
    joinDisks(drive.path(), dir.filePath("joined"), reader);
    QVERIFY(reader.refused.isEmpty());
    QVERIFY(test::readFile(dir.filePath("joined")) == data);
}

// Disk 1 is accepted, then offered again in place of disk 2. Giving up reaches the caller as
// DisksCancelled, and no further request follows the refusal.
void TestDiskSet::join_missingDisk_operatorGivesUp() {
    QTemporaryDir dir;
    QVERIFY(test::writeFile(dir.filePath("kvt420.mdb"), test::randomBytes(1500000)));
    TestDrive drive(2);
    ScriptedDisks writer(drive, {1, 2});
    writeDisks(dir.filePath("kvt420.mdb"), drive.path(), stamp(), writer);

    ScriptedDisks reader(drive, {1, 1});
    reader.retry = {false};
    QVERIFY_THROWS_EXCEPTION(DisksCancelled, joinDisks(drive.path(), dir.filePath("joined"), reader));
    QCOMPARE(reader.asked, QList<int>({1, 2}));
}

void TestDiskSet::write_diskFull_reportsTheFile() {
    QTemporaryDir dir;
    QVERIFY(test::writeFile(dir.filePath("kvt420.mdb"), test::randomBytes(1500000)));
    // 1 048 576 bytes, less than the 1 392 640 of the first part, so writing already fails on disk
    // 1.
    test::SmallDisk disk(1024 * 1024);
    // The drive folder is the small disk; its "disks" are whatever is in it.
    setDiskInDriveCheck([](const QString&) { return true; });
    // Says yes to the insertion and no to any repeat, so the test cannot go round in a loop of
    // questions.
    struct OneDisk : DiskPrompt {
        bool insertDisk(int, int) override { return true; }
        bool wrongDisk(int, const std::optional<DiskDat>&) override { return false; }
        bool noDisk(int) override { return false; }
    } prompt;
    // An empty function brings the built-in check back. The guard does this on the early return of
    // QFAIL too; otherwise the replaced check would stay in force for the tests that follow.
    const auto realCheck = qScopeGuard([] { setDiskInDriveCheck({}); });
    try {
        writeDisks(dir.filePath("kvt420.mdb"), disk.path(), stamp(), prompt);
        QFAIL("a full disk must fail");
    } catch (const FileError& e) {
        // The error must be recognisable as a full disk and name the file on the drive, not the
        // source, in the platform's own notation.
        QVERIFY(e.diskFull());
        QCOMPARE(e.file, QDir::toNativeSeparators(disk.filePath("kvt420.mdb")));
    }
}

// A folder that merely exists does not count as a disk in the drive, and a path that does not
// exist gives false rather than an error.
void TestDiskSet::diskInDrive_onlyForAMountPoint() {
    QTemporaryDir plain;
    QVERIFY(!diskInDrive(plain.path()));
    QVERIFY(!diskInDrive(plain.filePath("fehlt")));
    // /proc is the mount point of a file system of its own wherever this runs.
    QVERIFY(diskInDrive("/proc"));
}

void TestDiskSet::driveNotMounted_nothingWrittenAndAskedAgain_data() {
    QTest::addColumn<bool>("join");
    QTest::newRow("backup") << false;
    QTest::newRow("restore") << true;
}

// Runs backup and restore against the same unmounted folder. Both must put the question to noDisk
// before they touch anything in it.
void TestDiskSet::driveNotMounted_nothingWrittenAndAskedAgain() {
    QFETCH(bool, join);
    QTemporaryDir dir;
    QVERIFY(test::writeFile(dir.filePath("kvt420.mdb"), test::randomBytes(1500000)));
    // The drive's mount point is a plain folder of the station's own disk: no disk is in the drive.
    QTemporaryDir mountPoint;
    // These two files would be lost if the folder were emptied like an inserted disk, and taken
    // for a backup if it were read like one.
    QVERIFY(test::writeFile(mountPoint.filePath("DISK.DAT"), "1\n1\n"));
    QVERIFY(test::writeFile(mountPoint.filePath("kvt420.mdb"), "alt"));
    struct Operator : DiskPrompt {
        bool insertDisk(int disk, int) override {
            asked << disk;
            return true;
        }
        bool wrongDisk(int, const std::optional<DiskDat>&) override { return false; }
        bool noDisk(int disk) override {
            // The count includes the present call: the first gives 1 < 2 and tries again, the
            // second gives 2 < 2, false, and ends the run.
            empty << disk;
            return empty.size() < 2; // tries once more, then gives up
        }
        QList<int> asked;
        QList<int> empty;
    } prompt;
    if (join)
        QVERIFY_THROWS_EXCEPTION(DisksCancelled,
                                 joinDisks(mountPoint.path(), dir.filePath("joined"), prompt));
    else
        QVERIFY_THROWS_EXCEPTION(DisksCancelled,
                                 writeDisks(dir.filePath("kvt420.mdb"), mountPoint.path(), stamp(), prompt));
    // A repeat starts with the request for the same disk, so insertDisk and noDisk are both called
    // twice for disk 1.
    QCOMPARE(prompt.asked, QList<int>({1, 1}));
    QCOMPARE(prompt.empty, QList<int>({1, 1}));
    QCOMPARE(QDir(mountPoint.path()).entryList(QDir::Files), QStringList({"DISK.DAT", "kvt420.mdb"}));
    QCOMPARE(test::readFile(mountPoint.filePath("kvt420.mdb")), QByteArray("alt"));
    // Nothing was joined: reading the target yields no bytes.
    QCOMPARE(test::readFile(dir.filePath("joined")), QByteArray());
}

// Starts without a graphical interface. The .moc file is included below because a class with
// Q_OBJECT is defined in this source file itself.
QTEST_GUILESS_MAIN(TestDiskSet)
#include "tst_diskset.moc"
