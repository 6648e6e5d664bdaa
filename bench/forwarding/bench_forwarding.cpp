// Forwarding into a private PostgreSQL server on this machine:
//  1. throughput: deliveries stored one per event-loop turn while the forwarder runs, until the last
//     is committed centrally (deliveries a second);
//  2. delay: one delivery every 100 ms; from the station's commit to the central transaction that
//     took it (the server's now(), the same machine clock), median and 95th percentile;
//  3. drain: an outbox of 100 000 deliveries written in one transaction, then the time to empty it;
//  4. the station's delivery write (the process's own transaction: next number, supplier by key
//     code, insert; synchronous=FULL) with forwarding off, on, and on with the forwarder sending.
// bench_forwarding [drain rows] [parts, e.g. 1234]
#include "TestSupport.h"
#include "database/SideStorage.h"
#include "deliveries/DeliveryRecord.h"
#include "forwarding/Forwarder.h"
#include "forwarding/Outbox.h"
#include "forwarding/PgCluster.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>

using namespace kvt;

namespace {

// Only the heartbeat differs from the defaults, so the batch size printed by the drain part is the
// program's own.
forwarding::ForwarderOptions options() {
    forwarding::ForwarderOptions o; // the program's own settings
    o.heartbeatMs = 0;
    return o;
}

// Deliveries still waiting to be sent. Each call opens its own read-only connection, so it counts
// what has been committed and doesn't disturb the writing connection.
qint64 outbox(const QString& path) {
    Database db = Database::open(path, Database::Mode::ReadOnly);
    return forwarding::pendingCount(db);
}

// Runs the event loop until `done` holds; false after `limitMs`.
template <typename Done> bool waitUntil(Done done, int limitMs, int stepMs = 5) {
    // The condition is tested before the time, so one that already holds returns at once.
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > limitMs)
            return false;
        // processEvents doesn't wait for new events, so the sleep after it keeps the loop from
        // spinning. It also sets how finely the end is noticed: measured times can be late by
        // about `stepMs`.
        QCoreApplication::processEvents(QEventLoop::AllEvents, stepMs);
        QThread::msleep(stepMs);
    }
    return true;
}

// Takes the value at index q * size, rounded down, of a sorted copy. For 200 values the median is
// index 100; for ten values 0.95 gives 9.5 and so index 9, the largest. The bound keeps q = 1
// inside the list, and an empty list gives 0.
double quantile(QList<double> v, double q) {
    if (v.isEmpty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[qMin(v.size() - 1, qsizetype(q * v.size()))];
}

// The delivery process's write, as it stores a delivery at the end of a delivery; its LNummer.
qint64 writeLikeTheProcess(Database& db, qint64 n) {
    // Number, delivery and outbox row belong to one transaction, so the commit makes them visible
    // together.
    Transaction tx(db);
    Statement max = db.prepare(QStringLiteral("SELECT MAX(\"Nummer\") FROM \"Übernahmen\""));
    // MAX over an empty table still returns a row, but with NULL in it; the first delivery then
    // gets number 1. After a highest number of 41 the next is 42.
    const qint64 number = max.step() && !max.isNull(0) ? max.int64(0) + 1 : 1;
    // If several suppliers had the same code, the one with the lowest number would be taken.
    Statement sup = db.prepare(QStringLiteral("SELECT \"LNummer\", \"Nummer\", \"Name\" FROM \"Adressen\" "
                                              "WHERE \"Code\" = ? ORDER BY \"Nummer\" LIMIT 1"));
    sup.bind(1, QStringLiteral("AAAA000000000001"));
    // The result isn't tested, because the Station constructor has inserted the supplier with this
    // code.
    sup.step();
    Statement ins = db.prepare(QStringLiteral(
        "INSERT INTO \"Übernahmen\" (\"Status\", \"Aktiv\", \"Nummer\", \"DatumBeginn\", \"ZeitBeginn\", "
        "\"DatumEnde\", \"ZeitEnde\", \"GewichtBeginn\", \"GewichtEnde\", \"Gewicht\", \"Code\", "
        "\"Adresse\", "
        "\"AdresseNummer\", \"AdresseBezeichnung\", \"ProbeNummer\", \"IDWaage\") VALUES (1, 1, ?, "
        "'20240312', "
        "'061500', '20240312', '062000', 500, ?, ?, 'AAAA000000000001', ?, ?, ?, '12345678901', 0)"));
    // The start weight is fixed at 500, so end weight and net weight have to agree: n = 905 gives
    // 505 and 5.
    ins.bind(1, number).bind(2, 500 + n % 900).bind(3, n % 900).bind(4, sup.int64(0)).bind(5, sup.int64(1));
    ins.bind(6, sup.text(2));
    ins.exec();
    // Read before the outbox row is written, since another insert on this connection would change
    // the last id.
    const qint64 lnummer = db.lastInsertId();
    // Inside the transaction, so a delivery can't be committed without its outbox row while
    // recording is on.
    forwarding::noteDelivery(db, lnummer);
    tx.commit();
    return lnummer;
}

// A fresh station database in its own folder, so no part of the bench sees deliveries of another.
// `folder` stands before `path` because members are initialised in this order and the path is
// derived from it.
struct Station {
    test::StationFolder folder;
    QString path = folder.path(QStringLiteral("kvt420.mdb"));
    Station() {
        QFile::copy(folder.path(QStringLiteral("kvt420.neu")), path);
        Database db = Database::open(path, Database::Mode::ReadWrite);
        // The side storage is prepared before the first delivery is written, as noting one needs
        // the outbox.
        sidestorage::prepare(db);
        // The code here must equal the one writeLikeTheProcess looks up.
        db.exec(
            "INSERT INTO \"Adressen\" (\"Nummer\", \"Name\", \"Code\", \"Aktiv\") VALUES (1, 'Hof am Bach', "
            "'AAAA000000000001', 1)");
    }
};

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    qputenv("KVT_PROGRAM_DIR", KVT_PROGRAM_DIR);
    const int drainRows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    // Each digit switches on one part, so "13" runs throughput and drain. The order is fixed,
    // whatever the order of the digits.
    const QString parts = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("1234");
    test::PgCluster server;
    if (!server.create()) {
        std::printf("no server: %s\n", qPrintable(server.error()));
        return 1;
    }
    int databases = 0;
    // Each call makes a new, empty central database, bench1, bench2 and so on, so rows counted or
    // read there come from one measurement only. The statement is sent through the existing
    // "postgres" database, because the new one can't be connected to yet.
    const auto freshUrl = [&] {
        const QString name = QStringLiteral("bench%1").arg(++databases);
        test::pgQuery(server.url("postgres"), "CREATE DATABASE " + name);
        return server.url(name);
    };
    // Comes before the first Station, whose constructor prepares the side storage.
    forwarding::registerStorage();
    forwarding::setRecording(true);

    if (parts.contains(QLatin1Char('1'))) { // 1. throughput
        Station st;
        const QString url = freshUrl();
        forwarding::Forwarder f({url, "postgres"}, st.path, options());
        f.start();
        Database db = Database::open(st.path, Database::Mode::ReadWrite);
        const int n = 3000;
        QElapsedTimer t;
        t.start();
        int stored = 0;
        // An interval of 0 fires whenever the event loop comes round, so storing and forwarding
        // share this thread in turn.
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            // After the last delivery the timer goes on firing but writes nothing.
            if (stored < n)
                writeLikeTheProcess(db, ++stored);
        });
        tick.start(0);
        // The outbox can be empty for a moment between two deliveries, so all must be stored as
        // well. That is tested first, which also spares opening the database while storing is
        // still going on.
        waitUntil([&] { return stored == n && outbox(st.path) == 0; }, 600000, 1);
        // Covers storing and forwarding together, from the first write to the empty outbox; the
        // forwarder's start lies before it.
        const double s = t.elapsed() / 1000.0;
        std::printf("throughput: %d deliveries stored and forwarded in %.2f s: %.0f deliveries/s\n", n, s,
                    n / s);
    }
    if (parts.contains(QLatin1Char('2'))) { // 2. delay
        Station st;
        const QString url = freshUrl();
        forwarding::Forwarder f({url, "postgres"}, st.path, options());
        f.start();
        // Waits for the connection first, otherwise the delays of the first deliveries would
        // include the time to connect.
        waitUntil([&] { return f.status().link == forwarding::Forwarder::Link::Connected; }, 30000);
        Database db = Database::open(st.path, Database::Mode::ReadWrite);
        QHash<qint64, qint64> committedAt;
        for (int i = 1; i <= 200; ++i) {
            const qint64 lnummer = writeLikeTheProcess(db, i);
            // Taken after the write has returned, thus after its commit, and kept under the id
            // that the central row carries too.
            committedAt.insert(lnummer, QDateTime::currentMSecsSinceEpoch());
            // The condition never holds, so this is a pause of 100 ms in which the forwarder keeps
            // working.
            waitUntil([] { return false; }, 100, 5);
        }
        waitUntil([&] { return outbox(st.path) == 0; }, 60000);
        QList<double> delays;
        // The server's time is turned into milliseconds since 1970, the same scale as the local
        // one. Committed locally at ...250 and received at ...262 is a delay of 12 ms.
        for (const QStringList& row : test::pgQuery(
                 url, "SELECT lnummer, (extract(epoch FROM received_at) * 1000)::bigint FROM deliveries"))
            delays << double(row[1].toLongLong() - committedAt.value(row[0].toLongLong()));
        std::printf(
            "delay from local commit to central row: median %.1f ms, 95th percentile %.1f ms (%lld rows)\n",
            quantile(delays, 0.5), quantile(delays, 0.95), qlonglong(delays.size()));
    }
    if (parts.contains(QLatin1Char('3'))) { // 3. drain
        Station st;
        {
            // The block closes this connection before the forwarder starts on the same file.
            Database db = Database::open(st.path, Database::Mode::ReadWrite);
            // One transaction for all rows saves a synchronous commit for each of them; this
            // preparation isn't part of the measured time.
            Transaction tx(db);
            for (int i = 1; i <= drainRows; ++i) {
                DeliveryRecord r;
                r.nummer = i;
                r.datumBeginn = r.datumEnde = QStringLiteral("20240312");
                // Weights run from 100 to 999 and then start again: row 900 has 100, row 901 has
                // 101.
                r.gewicht = Currency::fromWhole(100 + i % 900);
                r.adresse = r.adresseNummer = 1;
                r.bezeichnung = QStringLiteral("Hof am Bach");
                Statement ins = db.prepare("INSERT INTO \"Übernahmen\" (\"Nummer\", \"Status\", \"Aktiv\", "
                                           "\"DatumBeginn\", \"Gewicht\", "
                                           "\"Adresse\", \"AdresseNummer\", \"AdresseBezeichnung\") VALUES "
                                           "(?, 1, 1, ?, ?, 1, 1, ?)");
                ins.bind(1, r.nummer).bind(2, r.datumBeginn).bind(3, r.gewicht).bind(4, r.bezeichnung);
                ins.exec();
                forwarding::noteDelivery(db, db.lastInsertId());
            }
            tx.commit();
        }
        const QString url = freshUrl();
        QElapsedTimer t;
        // Started before the forwarder is made, so connecting to the empty central database is
        // part of the time.
        t.start();
        forwarding::Forwarder f({url, "postgres"}, st.path, options());
        f.start();
        // Looks only every 50 ms, because each look opens the station database; over a long drain
        // this hardly shows in the result.
        waitUntil([&] { return outbox(st.path) == 0; }, 1800000, 50);
        const double s = t.elapsed() / 1000.0;
        // The central count is printed beside the number written, so a run that hit the time limit
        // or lost rows can be told from a complete one.
        std::printf("drain: %d outbox rows in %.1f s (%.0f rows/s, batches of %d); central rows: %s\n",
                    drainRows, s, drainRows / s, options().batchRows,
                    qPrintable(test::pgValue(url, "SELECT count(*) FROM deliveries")));
    }
    if (parts.contains(QLatin1Char('4'))) { // 4. the station's delivery write
        const int writes = 300;
        // One series of writes on a new station, returning the milliseconds of each. A new station
        // each time means that all variants start with an equally small table.
        const auto measure = [&](bool recording, bool sending) {
            Station st;
            forwarding::setRecording(recording);
            // Declared after the station, so the forwarder is destroyed before the station's
            // folder.
            std::unique_ptr<forwarding::Forwarder> f;
            if (sending) {
                f = std::make_unique<forwarding::Forwarder>(
                    forwarding::CentralSettings{freshUrl(), "postgres"}, st.path, options());
                f->start();
                // Connected before the first write, so the series doesn't measure the connection
                // being set up.
                waitUntil([&] { return f->status().link == forwarding::Forwarder::Link::Connected; }, 30000);
            }
            Database db = Database::open(st.path, Database::Mode::ReadWrite);
            QList<double> ms;
            for (int i = 1; i <= writes; ++i) {
                QElapsedTimer t;
                t.start();
                writeLikeTheProcess(db, i);
                // The time is taken before the event loop runs, so the forwarder's own work in
                // this thread isn't counted in the write.
                ms << t.nsecsElapsed() / 1e6;
                // The station stores a delivery now and then; the forwarder gets its turn in between.
                QCoreApplication::processEvents();
                QThread::msleep(5);
            }
            // Recording is global; switched on again here, it is also on for the outbox row
            // measured further down.
            forwarding::setRecording(true);
            return ms;
        };
        QList<double> off, on, sending;
        // The variants take turns in each round, so a slow drift of the machine touches all three
        // alike. Each list ends up with 3 * 300 = 900 values.
        for (int round = 0; round < 3; ++round) {
            off << measure(false, false);
            on << measure(true, false);
            sending << measure(true, true);
        }
        const auto line = [&](const char* what, const QList<double>& v) {
            double sum = 0;
            for (double x : v)
                sum += x;
            std::printf("delivery write, %-34s median %.3f ms, mean %.3f ms, 95th percentile %.3f ms\n", what,
                        quantile(v, 0.5), sum / v.size(), quantile(v, 0.95));
        };
        {
            // What the outbox row costs inside the transaction, apart from the commit.
            Station st;
            Database db = Database::open(st.path, Database::Mode::ReadWrite);
            // Written with its own commit before the timed transaction begins, so only the noting
            // is measured.
            const qint64 lnummer = writeLikeTheProcess(db, 1);
            Transaction tx(db);
            QElapsedTimer t;
            t.start();
            // Notes the same delivery 2000 times to get a measurable duration: 30 ms in all is
            // 15.0 us for one.
            for (int i = 0; i < 2000; ++i)
                forwarding::noteDelivery(db, lnummer);
            std::printf("outbox row alone (inside the transaction, no commit): %.1f us\n",
                        t.nsecsElapsed() / 2000 / 1e3);
        }
        line("forwarding off:", off);
        line("on (outbox row, no forwarder):", on);
        line("on, forwarder sending meanwhile:", sending);
        // Compares medians, so a few slow disk writes don't decide the figure: from 4.0 ms to 4.4
        // ms is an increase of 10.0 %.
        std::printf("median increase: %.1f %% (outbox row), %.1f %% (with the forwarder sending)\n",
                    100.0 * (quantile(on, 0.5) / quantile(off, 0.5) - 1),
                    100.0 * (quantile(sending, 0.5) / quantile(off, 0.5) - 1));
    }
    return 0;
}
