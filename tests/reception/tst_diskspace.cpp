// The free space of the station folder's disk: when room counts as short, what the strip shows, the
// daily log line, and a really full disk (a small tmpfs) under a delivery that is being stored.
#include "TestSupport.h"
#include "core/Clock.h"
#include "core/ProgramFolder.h"
#include "database/Configuration.h"
#include "database/Connections.h"
#include "reception/DeviceStrip.h"
#include "reception/DiskWatch.h"
#include "reception/Vorgang.h"
#include "support/FakeClock.h"
#include "support/QuietStation.h"
#include "texts/Catalogue.h"

#include <QLabel>
#include <QtTest>
#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace kvt;
using test::logTexts;

namespace {

// Decimal units, as the expected texts use them: 1499 MB are 1.499 GB.
constexpr qint64 GB = 1000LL * 1000 * 1000;
constexpr qint64 MB = 1000LL * 1000;

// Why this process cannot mount a small file system of its own; empty when it can.
QString g_noMounts;

// A private mount namespace (as root, or as root of a new user namespace), so that the small file
// systems of the tests are this process's alone and vanish with it. Must run before any thread starts.
void enterPrivateMounts() {
    // Both ids are read before unshare(): inside a new user namespace without a mapping the
    // process would no longer see its own ids.
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    const bool root = uid == 0;
    // Root needs only the mount namespace. Another user gets a user namespace as well, because
    // that is what grants the right to mount inside it.
    if (::unshare(root ? CLONE_NEWNS : CLONE_NEWUSER | CLONE_NEWNS) != 0) {
        // A refusal is kept as text and not treated as an error; the tests that need a small disk
        // skip themselves with it, the others run as usual.
        g_noMounts =
            QStringLiteral("no private mount namespace: ") + QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    if (!root) {
        const auto write = [](const char* file, const QByteArray& text) {
            QFile f(QString::fromLatin1(file));
            return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
        };
        // The order matters: an unprivileged process may write gid_map only after setgroups has
        // been denied. Each map holds one range, so for user 1000 the line "0 1000 1" makes that
        // user root inside the namespace and maps nobody else.
        if (!write("/proc/self/setgroups", "deny") ||
            !write("/proc/self/uid_map", "0 " + QByteArray::number(uid) + " 1") ||
            !write("/proc/self/gid_map", "0 " + QByteArray::number(gid) + " 1")) {
            g_noMounts = QStringLiteral("no user namespace mapping");
            return;
        }
    }
    // Private for the whole tree, so that a tmpfs mounted later is not passed on to the mount
    // namespace the process came from.
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        g_noMounts = QStringLiteral("mounts not private: ") + QString::fromLocal8Bit(std::strerror(errno));
}

// A tmpfs of the given size on a temporary folder.
class SmallDisk {
public:
    // Callers must look at error() before they use the disk. If the mount failed, the folder is an
    // ordinary one on the real disk, and fill() would fill that.
    explicit SmallDisk(qint64 bytes) {
        if (!g_noMounts.isEmpty()) {
            m_error = g_noMounts;
            return;
        }
        const QByteArray options = "size=" + QByteArray::number(bytes);
        if (::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", 0, options.constData()) !=
            0)
            m_error = QStringLiteral("tmpfs: ") + QString::fromLocal8Bit(std::strerror(errno));
    }
    // Unmounts only what was mounted. The body runs before m_dir is destroyed, so the folder is
    // free again when QTemporaryDir removes it; MNT_DETACH lets this succeed even if a file on it
    // is still open.
    ~SmallDisk() {
        if (m_error.isEmpty())
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
    }
    QString error() const { return m_error; }
    // Without a name this is the folder itself.
    QString path(const QString& name = {}) const { return QDir(m_dir.path()).filePath(name); }
    // Writes a file until the disk takes no more.
    void fill(const QString& name) {
        QFile f(path(name));
        if (!f.open(QIODevice::WriteOnly))
            return;
        const QByteArray block(4096, 'x');
        // flush() after each block brings the failure to light at once; write() alone may just put
        // the block into QFile's buffer and report success on a full disk.
        while (f.write(block) == block.size() && f.flush()) {
        }
    }

private:
    QTemporaryDir m_dir;
    QString m_error;
};

// Needs the main connection to be open. The -1 keeps a query without a result from passing as "no
// deliveries".
qint64 storedDeliveries() {
    Statement st = Connections::instance().main().prepare("SELECT COUNT(*) FROM \"Übernahmen\"");
    return st.step() ? st.int64(0) : -1;
}

} // namespace

// The tests share global settings: program folder, clock, language and the database connections.
// init() sets the first three and cleanup() releases folder, clock and connections; the disk
// figures come from a function given to DiskWatch or from a small tmpfs.
class TestDiskSpace : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void shortRoom_belowTwoGigabytesOrATenthOfASmallDisk_data();
    void shortRoom_belowTwoGigabytesOrATenthOfASmallDisk();
    void sizeText_inTheLanguagesNumbers_data();
    void sizeText_inTheLanguagesNumbers();
    void shortRoom_isLoggedOnceADayWhileItLasts();
    void strip_showsTheFreeSpaceRedWhenRoomIsShort();
    void realFileSystem_figuresOfTheDiskThatHoldsTheFolder();
    void fullDisk_holdsTheDeliveryAtItsRecordUntilThereIsRoom();

private:
    std::unique_ptr<test::StationFolder> m_station;
    // One clock for the whole test object, not reset by init(): tests that advance it leave it
    // later for the next one. They may rely on time that passes, not on this date.
    FakeClock m_clock{QDateTime(QDate(2024, 6, 1), QTime(5, 30, 0))};
};

void TestDiskSpace::init() {
    m_station = std::make_unique<test::StationFolder>();
    setProgramFolder(m_station->path());
    Clock::setInstance(&m_clock);
    catalogue::setLanguage(1);
}

// The connections are closed before the station folder with its files is deleted, and the clock
// and folder settings are withdrawn before what they refer to is gone.
void TestDiskSpace::cleanup() {
    Connections::instance().closeAll();
    Clock::setInstance(nullptr);
    setProgramFolder(QString());
    m_station.reset();
}

// The limit is the smaller of 2 GB and a tenth of the disk. For 500 GB a tenth would be 50 GB, so
// 2 GB counts and 25 GB free are enough; for 8 GB the limit is 0.8 GB, so 1 GB is enough and 700
// MB are short. Exactly 2 GB is not short yet.
void TestDiskSpace::shortRoom_belowTwoGigabytesOrATenthOfASmallDisk_data() {
    QTest::addColumn<qint64>("free");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<bool>("low");
    QTest::newRow("large disk, 1.9 GB free") << 1900 * MB << 500 * GB << true;
    QTest::newRow("large disk, just 2 GB free") << 2 * GB << 500 * GB << false;
    QTest::newRow("large disk, 5 % free") << 25 * GB << 500 * GB << false;
    QTest::newRow("8 GB disk, 1 GB free") << 1 * GB << 8 * GB << false;
    QTest::newRow("8 GB disk, 700 MB free") << 700 * MB << 8 * GB << true;
    QTest::newRow("full") << qint64(0) << 500 * GB << true;
    // Figures that could not be read are -1 and raise no alarm, unlike 0 bytes free in the row
    // above.
    QTest::newRow("unknown") << qint64(-1) << qint64(-1) << false;
}

void TestDiskSpace::shortRoom_belowTwoGigabytesOrATenthOfASmallDisk() {
    QFETCH(qint64, free);
    QFETCH(qint64, total);
    QFETCH(bool, low);
    QCOMPARE(diskLow(DiskSpace{free, total}), low);
}

void TestDiskSpace::sizeText_inTheLanguagesNumbers_data() {
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("text");
    QTest::newRow("megabytes") << 850 * MB + 999 << 1 << "850 MB";
    // 1.499 GB would be 1.5 if rounded to the nearest tenth; the text must not promise more room
    // than there is. From 10 GB on the decimals are dropped, so 12.999 GB in the row below the
    // next becomes 12 GB.
    QTest::newRow("below 10 GB, rounded down") << 1499 * MB << 1 << "1,4 GB";
    QTest::newRow("below 10 GB, English") << 1499 * MB << 2 << "1.4 GB";
    QTest::newRow("whole gigabytes") << 12 * GB + 999 * MB << 1 << "12 GB";
    QTest::newRow("grouped") << 1234 * GB << 1 << "1.234 GB";
}

void TestDiskSpace::sizeText_inTheLanguagesNumbers() {
    QFETCH(qint64, bytes);
    QFETCH(int, language);
    QFETCH(QString, text);
    QCOMPARE(diskSizeText(bytes, languageLocale(language)), text);
}

void TestDiskSpace::shortRoom_isLoggedOnceADayWhileItLasts() {
    // The function given to the watch captures this variable by reference, so a new value takes
    // effect at the next check(). 1.5 GB of 100 GB is short because the 2 GB limit applies, not
    // the tenth of 10 GB.
    DiskSpace space{1500 * MB, 100 * GB};
    DiskWatch watch(m_station->path(), [&](const QString&) { return space; });
    const QString line =
        "    Wenig Platz auf der Platte: 1,5 GB frei (" + QDir::toNativeSeparators(m_station->path()) + ")";
    const auto lines = [&] { return logTexts(m_station->path()).filter("Wenig Platz").size(); };
    watch.check();
    watch.check();
    // Compares the complete log: two checks on one day give a single line and nothing else.
    QCOMPARE(logTexts(m_station->path()), QStringList{line});
    m_clock.advance(24 * 3600.0); // the next day, still short
    watch.check();
    watch.check();
    QCOMPARE(lines(), 2);
    // Enough room ends the spell and with it the silence for the rest of the day, which is why the
    // next shortage is logged although this day already has its line.
    space = DiskSpace{30 * GB, 100 * GB}; // room made
    watch.check();
    QVERIFY(!watch.low());
    space = DiskSpace{900 * MB, 100 * GB}; // short again the same day: said again
    watch.check();
    // One line from the first day, one from the second and one for the new shortage on that second
    // day.
    QCOMPARE(lines(), 3);
    QCOMPARE(logTexts(m_station->path()).last(), "    Wenig Platz auf der Platte: 900 MB frei (" +
                                                     QDir::toNativeSeparators(m_station->path()) + ")");
}

void TestDiskSpace::strip_showsTheFreeSpaceRedWhenRoomIsShort() {
    DiskSpace space{12 * GB + 300 * MB, 100 * GB};
    DiskWatch watch(m_station->path(), [&](const QString&) { return space; });
    DeviceStrip strip;
    auto* label = strip.findChild<QLabel*>("plattefrei");
    QVERIFY(label);
    strip.setDiskWatch(&watch);
    strip.show();
    // The strip is shown first because isVisible() is false for any child of a hidden window; only
    // now does the check say something about the label itself.
    QVERIFY(!label->isVisible()); // nothing read yet
    watch.check();
    QVERIFY(label->isVisible());
    QCOMPARE(label->text(), QStringLiteral("Platte: 12 GB frei"));
    QVERIFY(!label->styleSheet().contains("#b00020"));
    space = DiskSpace{1200 * MB, 100 * GB};
    // No refresh() here: the strip has to follow the watch's check() by itself, in text and in
    // colour.
    watch.check();
    QCOMPARE(label->text(), QStringLiteral("Platte: 1,2 GB frei"));
    QVERIFY(label->styleSheet().contains("#b00020"));
    catalogue::setLanguage(2);
    // A change of language does not come with a new disk reading, so the strip is told to build
    // its text again.
    strip.refresh();
    QCOMPARE(label->text(), QStringLiteral("Disk: 1.2 GB free"));
}

void TestDiskSpace::realFileSystem_figuresOfTheDiskThatHoldsTheFolder() {
    QVERIFY(diskSpace(m_station->path()).known());
    // A folder that does not exist has unknown figures, not zero free bytes.
    QVERIFY(!diskSpace(m_station->path("gibt es nicht")).known());

    SmallDisk disk(4 * MB);
    if (!disk.error().isEmpty())
        QSKIP(qPrintable("no small file system for the test: " + disk.error()));
    // Without a function of its own the watch reads the figures of the real file system.
    DiskWatch watch(disk.path());
    watch.check();
    // tmpfs counts in whole pages.
    QVERIFY2(watch.space().total >= 4 * MB && watch.space().total < 4 * MB + 8192,
             qPrintable(QString::number(watch.space().total)));
    // A tenth of this disk is about 400 kB, so more than 3 MB free is far from short.
    QVERIFY(watch.space().free > 3 * MB);
    QVERIFY(!watch.low());
    disk.fill("filler");
    watch.check();
    QVERIFY(watch.space().free < 8192);
    QVERIFY(watch.low());
}

// Takes a delivery up to the point just before it is stored, fills the disk, and checks that the
// process waits at status 41 without losing or doubling the delivery, then goes on once there is
// room.
void TestDiskSpace::fullDisk_holdsTheDeliveryAtItsRecordUntilThereIsRoom() {
    SmallDisk disk(2 * MB);
    if (!disk.error().isEmpty())
        QSKIP(qPrintable("no small file system for the test: " + disk.error()));
    for (const char* name : {"kvt420.dat", "kvt420.neu"})
        QVERIFY(
            QFile::copy(m_station->path(QString::fromLatin1(name)), disk.path(QString::fromLatin1(name))));
    // The working database is a copy of kvt420.neu, so it starts without deliveries.
    QVERIFY(QFile::copy(disk.path("kvt420.neu"), disk.path("kvt420.mdb")));
    // Program folder and connections both have to point to the small disk before openMain(), so
    // that the database and the log are on the disk that gets full.
    setProgramFolder(disk.path());
    Connections::instance().setProgramFolder(disk.path());
    Connections::instance().openMain();
    Connections::instance().main().exec(
        "INSERT INTO \"Adressen\" (\"Nummer\", \"Name\", \"Code\", \"Aktiv\") VALUES (12, 'Hof Berger', "
        "'0000AB12CD34EF56', 1)");

    Konfiguration k;
    k.Waage = 1;
    k.Stabilsignal = 1;
    k.Wartezeitstabil = 1;
    k.Laufzeitpumpe = 2;
    k.Wartezeitrührwerk = 1;
    // Sampling is switched off, so the run to status 40 needs no scanned number.
    k.Probenahmeaktiv = 0;
    k.Probewartezeit = 1;
    k.Probenummerlänge = 11;
    k.Maxlieferung = Currency::fromWhole(2800);
    QuietStation io;
    Vorgang vorgang(io, k);
    LoggedOnSupplier supplier;
    supplier.code = QStringLiteral("0000AB12CD34EF56");
    supplier.found = true;
    supplier.nummer = 12;
    supplier.name = QStringLiteral("Hof Berger");
    vorgang.logOn(supplier);
    // Steps the process with a quarter of a second between steps, at most 2000 times or 500
    // seconds of the fake clock. Returns the status reached, so a run that gets stuck shows where
    // in the failed comparison.
    const auto runUntil = [&](int wanted) {
        for (int i = 0; i < 2000 && vorgang.statusNumber() != wanted; ++i) {
            // Raises the weight by 100 per step while status 25 lasts and stops at 1600; the 600
            // kg in the log line at the end are the rise over the begin weight.
            if (vorgang.statusNumber() == 25 && io.total < Currency::fromWhole(1600))
                io.total += Currency::fromWhole(100); // the milk flows in
            vorgang.step();
            m_clock.advance(0.25);
        }
        return vorgang.statusNumber();
    };
    QCOMPARE(runUntil(40), 40);

    // Not filled earlier, since the process must get through the statuses before this one
    // undisturbed.
    disk.fill("filler");
    // Twenty steps are five seconds of repeated tries. The status must stay at 41 and no record
    // may appear.
    for (int i = 0; i < 20; ++i) {
        vorgang.step();
        m_clock.advance(0.25);
    }
    QCOMPARE(vorgang.statusNumber(), 41);
    QCOMPARE(storedDeliveries(), qint64(0));

    QVERIFY(QFile::remove(disk.path("filler")));
    // A single step is enough once there is room, and the failed tries before it have left no
    // extra records.
    vorgang.step();
    QCOMPARE(vorgang.statusNumber(), 42);
    QCOMPARE(storedDeliveries(), qint64(1));
    // Writes that failed on the full disk must not have damaged the database file; SQLite answers
    // with the one word ok if it finds nothing wrong.
    Statement check = Connections::instance().main().prepare("PRAGMA integrity_check");
    QVERIFY(check.step());
    QCOMPARE(check.text(0), QStringLiteral("ok"));
    QVERIFY(logTexts(disk.path()).contains("            Lieferant Nr. 12   600 kg"));
    // Closed here and not left to cleanup(): the disk is a local object and is unmounted when this
    // function ends, before cleanup() runs.
    Connections::instance().closeAll();
}

// Written out in place of QTEST_MAIN because the namespaces must be set up before QApplication,
// which may start threads; unshare() refuses a new user namespace to a process with several
// threads.
int main(int argc, char* argv[]) {
    enterPrivateMounts();
    QApplication app(argc, argv);
    TestDiskSpace test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_diskspace.moc"
