// Backup and restore of a station database with 200 000 deliveries to a folder, against a plain
// `cp` + `sync` of the same file, and how long a scheduled slot holds the working database, on a
// quiet station and on one that stores a delivery every 20 ms while the copy runs.
// Prints the median of several runs of each measurement in milliseconds.
#include "backup/Backup.h"
#include "backup/Restore.h"
#include "backup/ScheduledBackup.h"
#include "core/ProgramFolder.h"
#include "database/Configuration.h"
#include "database/Database.h"
#include "database/Template.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>

using namespace kvt;

namespace {

// Fills one temporary station database and then takes all measurements on it, in five rounds.
// Within a round the order counts: the restore reads the file that the backup just before it wrote
// into the target folder, and the scheduled slots follow on the restored and compacted station.
// Backup, restore and compaction pass their result to require, so a failed step ends the program
// and cannot slip in as a fast figure. Each figure goes into a list of its own, and the medians
// are printed after the last round.
constexpr int Deliveries = 200000;
constexpr int Runs = 5;

// Creates the station file and stores all deliveries through one prepared statement in one
// transaction; without the transaction SQLite would commit each row separately. The random
// generator has a fixed seed, so weights, times and suppliers are the same in each run of the
// program.
void fill(const QString& path) {
    createStationTemplate(path);
    Database db = Database::open(path, Database::Mode::ReadWrite);
    QRandomGenerator random(420);
    Transaction tx(db);
    Statement st = db.prepare(QStringLiteral(
        "INSERT INTO \"Übernahmen\" (\"Nummer\", \"Status\", \"Aktiv\", \"DatumBeginn\", \"ZeitBeginn\", "
        "\"DatumEnde\", \"ZeitEnde\", \"GewichtBeginn\", \"GewichtEnde\", \"Gewicht\", \"Code\", "
        "\"Adresse\", "
        "\"AdresseNummer\", \"AdresseBezeichnung\", \"ProbeNummer\", \"IDWaage\") "
        "VALUES (?, 1, 1, ?, ?, ?, ?, 0, ?, ?, '', ?, ?, ?, ?, 0)"));
    const QDate first(2015, 1, 1);
    for (int n = 1; n <= Deliveries; ++n) {
        // 55 deliveries fall on one day: n = 54 is still 1 January 2015, n = 55 is the day after,
        // and n = 200000 gives day 3636, 15 December 2024.
        const QString date = first.addDays(n / 55).toString(QStringLiteral("yyyyMMdd"));
        // bounded() excludes its upper limit, so the times lie between 05:00:00 and 18:59:59.
        // Begin and end of a delivery get the same date and time.
        const QString time =
            QTime(5, 0).addSecs(random.bounded(14 * 3600)).toString(QStringLiteral("HHmmss"));
        const qint64 supplier = 1 + random.bounded(60);
        const Currency weight = Currency::fromWhole(200 + random.bounded(4000));
        st.bind(1, qint64(n)).bind(2, date).bind(3, time).bind(4, date).bind(5, time);
        // Parameters 6 and 7 are GewichtEnde and Gewicht. They are equal because the statement
        // sets GewichtBeginn to 0.
        st.bind(6, weight).bind(7, weight).bind(8, supplier).bind(9, supplier);
        st.bind(10, QStringLiteral("Lieferant %1").arg(supplier)).bind(11, QString::number(100000 + n));
        st.exec();
        // SQLite takes new parameter values only after the statement has been reset.
        st.reset();
    }
    tx.commit();
}

// Sorts its own copy, so the caller's list keeps the order of the rounds. The list must not be
// empty; of five values it takes index 2, the exact middle.
double median(QList<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double timeMs(const std::function<void()>& run) {
    QElapsedTimer t;
    t.start();
    run();
    return double(t.nsecsElapsed()) / 1e6;
}

// An empty optional means success; a notice means the step failed, and its text goes to stderr
// before the program ends with 1.
void require(const std::optional<Notice>& n) {
    if (n) {
        std::fprintf(stderr, "failed: %s\n", qPrintable(n->text));
        std::exit(1);
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir station, target;
    const QString main = QDir(station.path()).filePath(QStringLiteral("kvt420.mdb"));
    QFile::copy(QStringLiteral(KVT_PROGRAM_DIR "/kvt420.dat"), QDir(station.path()).filePath("kvt420.dat"));
    setProgramFolder(station.path());
    fill(main);
    // Compacts once before the first round, so that it too starts from a file that has been
    // through compaction.
    require(backup::reorganisieren(station.path()));
    std::printf("station database: %d deliveries, %.1f MB\n", Deliveries,
                double(QFileInfo(main).size()) / 1e6);

    // The restore takes a prompt for disks even when it reads from a folder. This one answers
    // false to each question, so no run can wait for a person.
    struct NoDisks : backup::DiskPrompt {
        bool insertDisk(int, int) override { return false; }
        bool wrongDisk(int, const std::optional<backup::DiskDat>&) override { return false; }
        bool noDisk(int) override { return false; }
    } noDisks;
    Konfiguration k;
    // Slot 0 is switched on with the target folder as its path; its time is set anew before each
    // tick.
    k.AS[0] = 1;
    k.ASPfad[0] = target.path();

    QList<double> cp, copy, restore, compact, tick, hold, slot, busySlot, busyHold;
    int lastPasses = 0;
    const QString plain = QDir(target.path()).filePath(QStringLiteral("plain.mdb"));
    const QString backedUp = QDir(target.path()).filePath(QStringLiteral("kvt420.mdb"));
    for (int i = 0; i < Runs; ++i) {
        // The paths reach the shell as $0 and $1, so special characters in them need no escaping.
        // sync makes the figure include writing the data out to the disk.
        cp << timeMs([&] {
            QProcess::execute(
                QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"), QStringLiteral("cp \"$0\" \"$1\" && sync"), main, plain});
        });
        copy << timeMs([&] { require(backup::sicherungOrdner(station.path(), target.path())); });
        // A restore has two steps, fetching the backup with rueckholen and then kopieren, and both
        // count towards the one figure. It needs the file written by sicherungOrdner just above.
        restore << timeMs([&] {
            require(backup::rueckholen(station.path(), backedUp, QString(), noDisks));
            require(backup::kopieren(station.path()));
        });
        compact << timeMs([&] { require(backup::reorganisieren(station.path())); });

        // The same moment serves as the slot's time and as the time given to tick, so the slot is
        // due at once. In round i = 2 that is 02:30:02, stored as "023002".
        const QDateTime at(QDate(2024, 3, 5), QTime(2, 30, i));
        k.ASZeit[0] = at.toString(QStringLiteral("HHmmss"));
        backup::ScheduledBackups scheduler(station.path());
        // Two times are nested here: tick is how long the caller is held up by the call itself,
        // slot also includes waiting until the copy is written.
        slot << timeMs([&] {
            tick << timeMs([&] { scheduler.tick(at, true, 0, k); });
            scheduler.waitForCopies();
        });
        // Read after waitForCopies, when the copy whose hold it tells is finished.
        hold << scheduler.lastHoldMilliseconds();

        // A busy station: a delivery stored every 20 ms for as long as the copy runs.
        std::atomic<bool> stop{false};
        // The writer has its own connection and opens no transaction, so each UPDATE is committed
        // by itself and competes with the copy for the database.
        std::thread writer([&] {
            Database db = Database::open(main, Database::Mode::ReadWrite);
            Statement st = db.prepare(QStringLiteral(
                "UPDATE \"Übernahmen\" SET \"Gewicht\" = \"Gewicht\" + 1 WHERE \"Nummer\" = ?"));
            for (int n = 1; !stop; ++n) {
                // A write that fails with DbError, for example on a locked database, is passed
                // over and the next one follows. An exception leaving the thread function would
                // end the whole program.
                try {
                    st.bind(1, qint64(n));
                    st.exec();
                } catch (const DbError&) {
                }
                st.reset();
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        // Half a minute after the quiet slot, so the two slots of a round never share a time.
        const QDateTime busyAt = at.addSecs(30);
        k.ASZeit[0] = busyAt.toString(QStringLiteral("HHmmss"));
        backup::ScheduledBackups busy(station.path());
        busySlot << timeMs([&] {
            busy.tick(busyAt, true, 0, k);
            busy.waitForCopies();
        });
        // Stopped only after the copy is written, so the writes go on through all of it. The join
        // must come before the next round replaces the database and before stop, which the thread
        // uses by reference, goes out of scope.
        stop = true;
        writer.join();
        busyHold << busy.lastHoldMilliseconds();
        // Counts in how many rounds the copy needed its last pass, printed as a number out of
        // Runs.
        lastPasses += busy.lastCopyNeededLastPass() ? 1 : 0;
    }
    std::printf("cp + sync                    %8.1f ms\n", median(cp));
    std::printf("backup copy to a folder      %8.1f ms  (%.2f x cp + sync)\n", median(copy),
                median(copy) / median(cp));
    std::printf("restore from a folder        %8.1f ms  (%.2f x cp + sync; copy, check, rename)\n",
                median(restore), median(restore) / median(cp));
    std::printf("compaction into DATEN.SIC    %8.1f ms\n", median(compact));
    std::printf("scheduled slot: tick         %8.1f ms  (longest hold of the database by the copy %.1f ms)\n",
                median(tick), median(hold));
    std::printf("scheduled slot: copy written %8.1f ms\n", median(slot));
    std::printf("busy station: copy written   %8.1f ms  (longest hold %.1f ms; last pass in %d of %d runs)\n",
                median(busySlot), median(busyHold), lastPasses, Runs);
    return 0;
}
