/*
 * Runs reorg() on station databases in temporary folders and checks that success shrinks
 * kvt420.mdb without losing rows, key counter or version stamp, and that failure leaves its size
 * and rows alone. makeStation builds the database, contentsOf takes the values compared before and
 * after, and the outcome is read from the result's ok flag and notices. Failures come from a stage
 * set through setFailureForTest, which holds until cleanup resets it, from a folder blocking the
 * old copy's name, or from a tmpfs too small for the copies. The tmpfs needs the mount rights that
 * allowSmallDisks tries to obtain before the tests start.
 */
#include "TestSupport.h"
#include "database/Compaction.h"
#include "database/Database.h"
#include "database/Schema.h"
#include "database/Template.h"

#include <QtTest>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace kvt;

namespace {

// A station database with `suppliers` suppliers carrying long notes, of which every second one is
// deleted again when `withFreeSpace`, so that compaction has pages to give back.
void makeStation(const QString& path, int suppliers, bool withFreeSpace) {
    createStationTemplate(path);
    Database db = Database::open(path, Database::Mode::ReadWrite);
    // A single transaction spares a commit for each supplier; the deletion and the version stamp
    // below belong to it as well.
    Transaction tx(db);
    Statement ins = db.prepare("INSERT INTO Adressen (Nummer, Name, Anmerkung) VALUES (?, ?, ?)");
    for (int n = 1; n <= suppliers; ++n) {
        // The note is 900 times one letter, which changes with the number: 1 gives 'b', 25 gives
        // 'z', 26 gives 'a' again.
        ins.bind(1, n)
            .bind(2, QStringLiteral("Lieferant %1 Müller").arg(n))
            .bind(3, QString(900, QChar('a' + n % 26)));
        ins.exec();
        // SQLite refuses new values for a statement that has been stepped and not reset.
        ins.reset();
    }
    if (withFreeSpace)
        db.exec("DELETE FROM Adressen WHERE Nummer % 2 = 1");
    // A recognisable value that the first test looks for again after compaction.
    db.exec("PRAGMA user_version = 4711");
    tx.commit();
}

struct Contents {
    qint64 rows = -1;
    QString integrity;
    qint64 nextKey = -1;
};

// Opens the database read-only, so that looking at it does not change what the tests compare.
// nextKey is the highest key handed out so far, as SQLite keeps it for AUTOINCREMENT tables, or 0
// when there is no entry for Adressen.
Contents contentsOf(const QString& path) {
    Contents c;
    Database db = Database::open(path, Database::Mode::ReadOnly);
    Statement ic = db.prepare("PRAGMA integrity_check");
    // A sound database gives the single row "ok"; otherwise the first row names a problem.
    ic.step();
    c.integrity = ic.text(0);
    Statement n = db.prepare("SELECT count(*) FROM Adressen");
    n.step();
    c.rows = n.int64(0);
    Statement seq = db.prepare("SELECT seq FROM sqlite_sequence WHERE name = 'Adressen'");
    c.nextKey = seq.step() ? seq.int64(0) : 0;
    return c;
}

QStringList texts(const QList<Notice>& notices) {
    QStringList t;
    for (const Notice& n : notices)
        t << n.text;
    return t;
}

// The kernel accepts an ID map only in a single write, so a short write counts as failure and is
// not continued.
bool writeProcFile(const char* path, const QByteArray& text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    ::close(fd);
    return ok;
}

// A test that may not mount goes into a user and mount namespace of its own (as `unshare -rm` does),
// where the kernel allows it, so that the small disks below can be mounted. Runs first thing in
// main, while the process has a single thread.
void allowSmallDisks() {
    QTemporaryDir probe;
    // A trial mount shows whether the right is already there; then the process stays in its normal
    // namespaces.
    if (::mount("tmpfs", QFile::encodeName(probe.path()).constData(), "tmpfs", 0, "size=4096") == 0) {
        ::umount2(QFile::encodeName(probe.path()).constData(), MNT_DETACH);
        return;
    }
    // The IDs are read before unshare, because in the new namespace they show as the overflow ID
    // until the maps are written.
    const QByteArray uid = QByteArray::number(::getuid());
    const QByteArray gid = QByteArray::number(::getgid());
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
        return;
    // Without this the kernel refuses the gid_map of an unprivileged process, so it comes first.
    writeProcFile("/proc/self/setgroups", "deny");
    // The fields are the ID inside, the ID outside and the count: user 1000 writes "0 1000 1" and
    // becomes root in the namespace only.
    writeProcFile("/proc/self/uid_map", "0 " + uid + " 1");
    writeProcFile("/proc/self/gid_map", "0 " + gid + " 1");
    ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
}

// A folder on a tmpfs of the given size, so that the disk really runs full.
class SmallDisk {
public:
    // Mounts over the object's own temporary folder. A refused mount is no error here; mounted()
    // reports it, and the folder is then an ordinary one without a size limit.
    explicit SmallDisk(qint64 bytes) {
        m_mounted = ::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", 0,
                            QStringLiteral("size=%1").arg(bytes).toLatin1().constData()) == 0;
    }
    // The destructor's body runs before m_dir is destroyed, so the mount is gone when
    // QTemporaryDir removes the folder.
    ~SmallDisk() {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
};

} // namespace

class TestCompaction : public QObject {
    Q_OBJECT
private slots:
    // Also runs after a failed check, so an injected stage cannot reach the next test or row.
    void cleanup() { compaction::setFailureForTest(compaction::Stage::None); }
    void compaction_shrinksFileKeepsRowsAndKeyCounterAndReplacesOldCopy();
    void injectedFailure_leavesOldCompleteDatabase_data();
    void injectedFailure_leavesOldCompleteDatabase();
    void diskFull_showsThreeMessagesAndKeepsDatabase_data();
    void diskFull_showsThreeMessagesAndKeepsDatabase();
};

void TestCompaction::compaction_shrinksFileKeepsRowsAndKeyCounterAndReplacesOldCopy() {
    QTemporaryDir dir;
    const QString main = dir.filePath("kvt420.mdb");
    makeStation(main, 600, true);
    {
        // This is not a database, so the row count read from KVT420.SIC further down succeeds only
        // if the file was replaced.
        QFile old(dir.filePath("KVT420.SIC"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("an older compacted copy");
    }
    const Contents before = contentsOf(main);
    const qint64 sizeBefore = QFileInfo(main).size();

    const CompactionResult r = reorg(dir.path());
    QVERIFY2(r.ok, qPrintable(texts(r.notices).join('|')));
    QCOMPARE(r.notices.size(), 1);
    QCOMPARE(r.notices[0].title, Title::Information);
    QCOMPARE(r.notices[0].icon, MessageIcon::Information);
    QVERIFY(r.notices[0].text.startsWith(QDir::toNativeSeparators(main) + "\n\n"));

    const Contents after = contentsOf(main);
    QCOMPARE(after.integrity, QStringLiteral("ok"));
    QCOMPARE(after.rows, before.rows);
    // A deleted supplier's key is never handed out again.
    QCOMPARE(after.nextKey, before.nextKey);
    // Half of the 600 suppliers were deleted, so the file must fall below three quarters of its
    // old size.
    QVERIFY(QFileInfo(main).size() < sizeBefore * 3 / 4);
    QCOMPARE(contentsOf(dir.filePath("KVT420.SIC")).rows, before.rows);
    QVERIFY(!QFile::exists(dir.filePath("kvt420.mdb.reorg")));
    // The generation stamp that decides template replacement survives.
    Database db = Database::open(main, Database::Mode::ReadOnly);
    Statement stamp = db.prepare("PRAGMA user_version");
    QVERIFY(stamp.step());
    QCOMPARE(stamp.int64(0), qint64(4711));
}

void TestCompaction::injectedFailure_leavesOldCompleteDatabase_data() {
    // The stage travels through the table as an int and is cast back before use.
    QTest::addColumn<int>("stage");
    QTest::addColumn<QString>("oldCopy");
    QTest::newRow("after the compacted copy") << int(compaction::Stage::AfterCompactCopy) << "";
    QTest::newRow("before the rename") << int(compaction::Stage::BeforeRename) << "";
    // An old copy that cannot be removed (a folder of that name) stops before anything is written.
    QTest::newRow("old copy not removable") << int(compaction::Stage::None) << "KVT420.SIC/inside";
}

void TestCompaction::injectedFailure_leavesOldCompleteDatabase() {
    QFETCH(int, stage);
    QFETCH(QString, oldCopy);
    QTemporaryDir dir;
    const QString main = dir.filePath("kvt420.mdb");
    makeStation(main, 200, true);
    // The subfolder keeps KVT420.SIC from being empty, so neither a file removal nor a plain rmdir
    // gets rid of it.
    if (!oldCopy.isEmpty())
        QVERIFY(QDir(dir.path()).mkpath(oldCopy));
    const Contents before = contentsOf(main);
    const qint64 sizeBefore = QFileInfo(main).size();
    // Set only once the database is built and measured, just before the call it is meant for.
    compaction::setFailureForTest(compaction::Stage(stage));

    const CompactionResult r = reorg(dir.path());
    QVERIFY(!r.ok);
    const QString shown = QDir::toNativeSeparators(dir.path());
    // An error and the abort warning; only a full disk adds a third notice.
    QCOMPARE(r.notices.size(), 2);
    QCOMPARE(r.notices[0].icon, MessageIcon::Error);
    QCOMPARE(r.notices[0].title, Title::Information);
    QVERIFY(r.notices[0].text.startsWith("Fehler beim Reorganisieren der Datenbank: " + shown +
                                         "\nim Datenpfad: " + shown + "\n"));
    QCOMPARE(r.notices[1].text, QStringLiteral("ACHTUNG: Die Reorganisation wurde abgebrochen."));
    QCOMPARE(r.notices[1].icon, MessageIcon::Warning);
    QCOMPARE(QFileInfo(main).size(), sizeBefore);
    QCOMPARE(contentsOf(main).rows, before.rows);
    QVERIFY(!QFile::exists(dir.filePath("kvt420.mdb.reorg")));
}

void TestCompaction::diskFull_showsThreeMessagesAndKeepsDatabase_data() {
    QTest::addColumn<int>("suppliers");
    QTest::addColumn<bool>("withFreeSpace");
    // The size must hold the database but not the copies. In the first row 800 notes of 900
    // characters take 720,000 bytes, and twice that is 1,440,000, more than the disk's 1,433,600.
    QTest::addColumn<qint64>("diskBytes");
    // The compacted copy itself does not fit.
    QTest::newRow("while compacting") << 800 << false << qint64(1400 * 1024);
    // The compacted copy fits, its second copy beside kvt420.mdb does not.
    QTest::newRow("while copying") << 1600 << true << qint64(2900 * 1024);
}

void TestCompaction::diskFull_showsThreeMessagesAndKeepsDatabase() {
    QFETCH(int, suppliers);
    QFETCH(bool, withFreeSpace);
    QFETCH(qint64, diskBytes);
    QTemporaryDir source;
    // Built on the normal disk and then copied over, so that SQLite's journal takes no room on the
    // small one.
    makeStation(source.filePath("kvt420.mdb"), suppliers, withFreeSpace);
    SmallDisk disk(diskBytes);
    if (!disk.mounted())
        QSKIP("a size-limited tmpfs needs the right to mount or a user namespace of its own");
    const QString main = disk.filePath("kvt420.mdb");
    QVERIFY(QFile::copy(source.filePath("kvt420.mdb"), main));
    const Contents before = contentsOf(main);
    const qint64 sizeBefore = QFileInfo(main).size();

    const CompactionResult r = reorg(disk.path());
    QVERIFY(!r.ok);
    // Checked before the entries are indexed below, and prints the texts if the count is wrong.
    QVERIFY2(r.notices.size() == 3, qPrintable(texts(r.notices).join('|')));
    QCOMPARE(texts(r.notices),
             QStringList({"Ihre Festplatte ist voll.", "ACHTUNG: Die Reorganisation wurde abgebrochen.",
                          "Zum Reorganisieren der Datenbank brauchen Sie mindestens so viel freien "
                          "Festplattenspeicher wie für die Datenbank selbst."}));
    QCOMPARE(r.notices[0].title, Title::Bedienungsfehler);
    QCOMPARE(r.notices[0].icon, MessageIcon::Error);
    QCOMPARE(r.notices[1].icon, MessageIcon::Warning);
    QCOMPARE(r.notices[2].icon, MessageIcon::Information);
    QCOMPARE(QFileInfo(main).size(), sizeBefore);
    const Contents after = contentsOf(main);
    QCOMPARE(after.integrity, QStringLiteral("ok"));
    QCOMPARE(after.rows, before.rows);
    QVERIFY(!QFile::exists(disk.filePath("kvt420.mdb.reorg")));
}

// Written out because QTEST_GUILESS_MAIN leaves no place for a call ahead of QCoreApplication.
int main(int argc, char** argv) {
    allowSmallDisks();
    QCoreApplication app(argc, argv);
    TestCompaction t;
    // The exit code is 0 when no test failed; skipped disk tests do not count as failures.
    return QTest::qExec(&t, argc, argv);
}
#include "tst_compaction.moc"
