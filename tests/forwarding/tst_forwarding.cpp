// The station's forwarding to a central PostgreSQL server that the test starts itself.
#include "ForwardingStation.h"
#include "PgCluster.h"
#include "backup/Restore.h"
#include "core/ProgramFolder.h"
#include "forwarding/CentralLink.h"
#include "forwarding/Forwarder.h"
#include "masterdata/MasterRecords.h"
#include "masterdata/MasterTables.h"
#include "reception/DeviceStrip.h"
#include "texts/Catalogue.h"

#include <QDirIterator>
#include <QLabel>
#include <QProcess>
#include <QtTest>
#include <memory>

using namespace kvt;
using forwarding::Forwarder;
using test::ForwardingStation;
using test::pgQuery;
using test::pgValue;

namespace {

// Short pauses keep the tests fast, and a batch size of 50 makes the larger tests need several
// batches. heartbeatMs is 0 here, yet heartbeat_writesTheStationsHealth uses these same options
// and still expects a heartbeat_at value.
forwarding::ForwarderOptions quick() {
    forwarding::ForwarderOptions o;
    o.batchRows = 50;
    o.firstPause = std::chrono::milliseconds(50);
    o.longestPause = std::chrono::milliseconds(400);
    o.idleLook = std::chrono::milliseconds(50);
    o.heartbeatMs = 0;
    return o;
}

// Linux lists each thread of the process as a folder under /proc/self/task, with the thread's name
// and a line break in its comm file, hence the trimming. The kernel keeps at most 15 characters of
// a name, so a longer one would not be found; "kvt-zentrale" has 12. A thread that ends between
// the listing and the open is passed over.
bool threadNamed(const QString& name) {
    QDirIterator it(QStringLiteral("/proc/self/task"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        QFile comm(it.next() + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name.toUtf8())
            return true;
    }
    return false;
}

// Every delivery the station holds, as the central server should hold it: LNummer, Nummer, weight,
// name, sample, begin date, status.
QList<QStringList> localDeliveries(Database& db) {
    QList<QStringList> rows;
    // The columns and their order must match centralDeliveriesSql, because the tests compare both
    // lists position by position. A null QString equals an empty one, so a central NULL matches an
    // empty local text.
    Statement st = db.prepare(QStringLiteral("SELECT \"LNummer\", \"Nummer\", \"Gewicht\", "
                                             "\"AdresseBezeichnung\", \"ProbeNummer\", \"DatumBeginn\", "
                                             "\"Status\" FROM \"Übernahmen\" ORDER BY \"LNummer\""));
    while (st.step())
        rows << QStringList{QString::number(st.int64(0)),
                            QString::number(st.int64(1)),
                            test::centralNumber(st.currency(2)),
                            st.text(3),
                            st.text(4),
                            st.text(5),
                            QString::number(st.int64(6))};
    return rows;
}

// Rows marked as deleted are left out because a deletion removes the delivery locally, while the
// server keeps its row with a mark. The result can then be compared directly with localDeliveries.
QString centralDeliveriesSql(const QString& station) {
    return QStringLiteral(
               "SELECT lnummer, nummer, gewicht, adressebezeichnung, probenummer, datumbeginn, status "
               "FROM deliveries WHERE station = '%1' AND NOT deleted ORDER BY lnummer")
        .arg(station);
}

// Answers false to each of its three disk questions, so a restore in a test does not wait for a
// user.
class NoDisks : public backup::DiskPrompt {
public:
    bool insertDisk(int, int) override { return false; }
    bool wrongDisk(int, const std::optional<backup::DiskDat>&) override { return false; }
    bool noDisk(int) override { return false; }
};

} // namespace

// The tests share one server, but each works on its own station folder and, where rows are to
// arrive, on its own central database. Recording and the program folder are global to the process,
// so init() and cleanup() set them around each test.
class TestForwarding : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void changes_noteOneOutboxRowWithTheirTransaction_data();
    void changes_noteOneOutboxRowWithTheirTransaction();
    void off_notesNothingAndStartsNoThread();
    void deliveries_arriveWithTheirValues_editsAndDeletionsAsVersions();
    void switchedOn_uploadsWhatTheStationHeldOnce();
    void serverStopped_everyDeliveryArrivesOnceInOrder();
    void killedWhileForwarding_centralAndLocalAgree_data();
    void killedWhileForwarding_centralAndLocalAgree();
    void twoStations_keepTheirRowsApart();
    void restoreOfOlderBackup_keepsEarlierAndNewDeliveries();
    void heartbeat_writesTheStationsHealth();
    void strip_showsTheLinkAndWhatIsPending();

private:
    // A new database on the server for one test; its URL for `user`.
    QString freshDatabase(const QString& user = QStringLiteral("postgres"));
    // Until the station's outbox is empty (everything committed centrally) and the link is up.
    bool waitForDrain(Forwarder& f, const QString& path, int timeoutMs = 60000);

    // Started once in initTestCase(). One test stops it and starts it again on the same port and
    // data folder; its destructor stops it at the end.
    test::PgCluster m_server;
    // The name of the newest database, kept so that a test can build URLs to it for other users.
    QString m_database;
    int m_databases = 0;
};

// Roles belong to the whole cluster and not to one database, so they are created once here and
// serve each database that freshDatabase() makes later.
void TestForwarding::initTestCase() {
    QVERIFY2(m_server.create(), qPrintable(m_server.error()));
    // The group role the schema grants row rights to, and two station roles.
    const QString admin = m_server.url(QStringLiteral("postgres"));
    QString error;
    // PQexec runs the three statements as one transaction and stops at the first error, so the one
    // error text covers them all and a failure leaves no role behind.
    pgQuery(admin,
            QStringLiteral("CREATE ROLE kvt_station NOLOGIN; CREATE ROLE nord LOGIN IN ROLE kvt_station; "
                           "CREATE ROLE sued LOGIN IN ROLE kvt_station"),
            &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // Must come before the first station.open(), which runs sidestorage::prepare; ForwardDriver
    // keeps the same order.
    forwarding::registerStorage();
}

void TestForwarding::init() {
    forwarding::setRecording(true);
}

// Qt Test calls this after a failed test as well, so a test that left early at a QVERIFY does not
// pass its settings on to the next one.
void TestForwarding::cleanup() {
    forwarding::setRecording(false);
    setProgramFolder(QString());
}

// The first call gives "zentrale1", the second "zentrale2", so no test meets the rows of an
// earlier one. The command goes to the "postgres" database because the new one does not exist yet.
// `user` only goes into the URL; the database belongs to postgres. An error is not reported here
// and shows up when the test connects.
QString TestForwarding::freshDatabase(const QString& user) {
    m_database = QStringLiteral("zentrale%1").arg(++m_databases);
    pgQuery(m_server.url(QStringLiteral("postgres")), QStringLiteral("CREATE DATABASE ") + m_database);
    return m_server.url(m_database, user);
}

// Both conditions are needed: an empty outbox alone would already hold for a forwarder that has
// nothing to send and has not connected yet. Each look opens its own read-only connection, and a
// DbError only means another look 20 ms later. qWait keeps the event loop running meanwhile. Gives
// false when the time is up.
bool TestForwarding::waitForDrain(Forwarder& f, const QString& path, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        try {
            Database db = Database::open(path, Database::Mode::ReadOnly);
            if (f.status().link == Forwarder::Link::Connected && ForwardingStation::outboxRows(db) == 0)
                return true;
        } catch (const DbError&) {
            // The station or its forwarder is writing just now.
        }
        QTest::qWait(20);
    }
    return false;
}

void TestForwarding::changes_noteOneOutboxRowWithTheirTransaction_data() {
    // `change` selects the branch in the test. `kind` is an int so that -1 can stand for a change
    // that must leave the outbox empty.
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("delivery stored") << "store" << int(forwarding::Kind::Delivery) << false;
    QTest::newRow("delivery corrected") << "correct" << int(forwarding::Kind::Delivery) << false;
    QTest::newRow("delivery deleted") << "delete" << int(forwarding::Kind::Delivery) << true;
    QTest::newRow("supplier saved") << "supplier" << int(forwarding::Kind::Supplier) << false;
    QTest::newRow("supplier deleted") << "supplier delete" << int(forwarding::Kind::Supplier) << true;
    QTest::newRow("vehicle saved (not forwarded)") << "vehicle" << -1 << false;
}

void TestForwarding::changes_noteOneOutboxRowWithTheirTransaction() {
    QFETCH(QString, change);
    QFETCH(int, kind);
    QFETCH(bool, deleted);
    ForwardingStation station;
    Database db = station.open();
    // Recording is off while the delivery and the supplier are set up, so the outbox is still
    // empty when the change under test is made, and what is found afterwards comes from that
    // change alone.
    forwarding::setRecording(false);
    const qint64 delivery = ForwardingStation::store(db, 1, Currency::fromWhole(800));
    const masterdata::TableSpec& suppliers = masterdata::table(masterdata::SupplierPage);
    const masterdata::Values supplier{{"Aktiv", 1}, {"Nummer", 12}, {"Name", "Öttl"}, {"Code", "C12"}};
    const qint64 supplierKey = masterdata::saveRecord(db, suppliers, supplier, std::nullopt).lnummer;
    forwarding::setRecording(true);
    QCOMPARE(ForwardingStation::outboxRows(db), qint64(0));

    // The branches that expect an outbox row set this to the LNummer of the record they change,
    // some of them inside the call's arguments. It is compared with the noted key below.
    qint64 key = 0;
    if (change == "store") {
        key = ForwardingStation::store(db, 2, Currency::fromWhole(300));
    } else if (change == "correct") {
        ForwardingStation::correct(db, key = delivery, Currency::fromWhole(810));
    } else if (change == "delete") {
        ForwardingStation::remove(db, key = delivery);
    } else if (change == "supplier") {
        masterdata::Values changed = supplier;
        changed["Name"] = QStringLiteral("Öttl-Hof");
        QCOMPARE(masterdata::saveRecord(db, suppliers, changed, key = supplierKey).outcome,
                 masterdata::SaveOutcome::Saved);
    } else if (change == "supplier delete") {
        masterdata::deleteRecord(db, suppliers, key = supplierKey);
    } else {
        const masterdata::Values vehicle{{"Aktiv", 1}, {"Nummer", 3}, {"Bezeichnung", "Tank"}};
        masterdata::saveRecord(db, masterdata::table(0), vehicle, std::nullopt);
    }
    // Asks for more than the one expected row, so that a surplus row would be seen.
    const QList<forwarding::Change> noted = forwarding::pending(db, 10);
    if (kind < 0) {
        QVERIFY(noted.isEmpty());
        return;
    }
    QCOMPARE(noted.size(), 1);
    QCOMPARE(int(noted[0].kind), kind);
    QCOMPARE(noted[0].key, key);
    QCOMPARE(noted[0].deleted, deleted);
    // The values must be missing exactly when the record was deleted: a correction gives false on
    // both sides, a deletion true on both.
    QCOMPARE(noted[0].values.isEmpty(), deleted);
    QCOMPARE(noted[0].origin, forwarding::currentIdentity(db).id);

    // A change that is rolled back takes its outbox row with it.
    {
        // Nothing commits this transaction, so leaving the block rolls back the DELETE and the
        // noted row together. The count below stays at the 1 from the change above.
        Transaction tx(db);
        db.exec(QStringLiteral("DELETE FROM \"Übernahmen\""));
        forwarding::noteDelivery(db, delivery);
    }
    QCOMPARE(forwarding::pending(db, 10).size(), 1);
}

void TestForwarding::off_notesNothingAndStartsNoThread() {
    forwarding::setRecording(false);
    ForwardingStation station;
    Database db = station.open();
    ForwardingStation::store(db, 1, Currency::fromWhole(500));
    // The inner call stores a second delivery and hands its LNummer to the deletion, so storing
    // and deleting are both tried with recording off.
    ForwardingStation::remove(db, ForwardingStation::store(db, 2, Currency::fromWhole(500)));
    QCOMPARE(ForwardingStation::outboxRows(db), qint64(0));
    // Nothing is started without a URL; a started forwarder is the thread the check looks for.
    QVERIFY(!threadNamed(QStringLiteral("kvt-zentrale")));
    Forwarder on({freshDatabase(), QStringLiteral("postgres")}, station.path(), quick());
    on.start();
    // The thread may need a moment to appear, so this check is repeated. The one after stop() is
    // not: the thread must be gone by the time stop() returns.
    QTRY_VERIFY(threadNamed(QStringLiteral("kvt-zentrale")));
    on.stop();
    QVERIFY(!threadNamed(QStringLiteral("kvt-zentrale")));
}

void TestForwarding::deliveries_arriveWithTheirValues_editsAndDeletionsAsVersions() {
    ForwardingStation station;
    Database db = station.open();
    const QString url = freshDatabase();
    Forwarder f({url, QStringLiteral("postgres")}, station.path(), quick());
    f.start();
    // A raw value counts ten-thousandths: 8001234 is 800.1234, -5 is -0.0005 and 4515000 is
    // 451.5000. The odd values show that all four decimals and the sign arrive.
    const qint64 a = ForwardingStation::store(db, 1, Currency::fromRaw(8001234),
                                              QStringLiteral("Hof am Bach"), QStringLiteral("12345678901"));
    const qint64 b =
        ForwardingStation::store(db, 2, Currency::fromWhole(450), QStringLiteral("Öttl & Söhne"));
    const qint64 c = ForwardingStation::store(db, 3, Currency::fromRaw(-5), QStringLiteral("Zorn"));
    ForwardingStation::correct(db, b, Currency::fromRaw(4515000));
    ForwardingStation::remove(db, c);
    QVERIFY(waitForDrain(f, station.path()));

    // The station is called "postgres" here, like the user it logs in as.
    QCOMPARE(pgQuery(url, centralDeliveriesSql("postgres")), localDeliveries(db));
    QCOMPARE(
        pgValue(url, QStringLiteral("SELECT count(*) FROM deliveries WHERE deleted AND lnummer = %1").arg(c)),
        QStringLiteral("1"));
    // Every change is a version, with the station's time of the change; the deletion has no values.
    const QList<QStringList> versions =
        pgQuery(url, QStringLiteral("SELECT lnummer, deleted, \"values\"->>'gewicht', changed_at IS NOT NULL "
                                    "FROM delivery_versions ORDER BY arrival"));
    // Five changes to three deliveries give five versions in the order they were made. The
    // correction of b from 450 to 451.5 adds a row and leaves the first one as it was. PostgreSQL
    // writes booleans as t and f, and the missing weight of the deletion comes back as a null
    // QString.
    const QList<QStringList> expected = {{QString::number(a), "f", "800.1234", "t"},
                                         {QString::number(b), "f", "450.0000", "t"},
                                         {QString::number(c), "f", "-0.0005", "t"},
                                         {QString::number(b), "f", "451.5000", "t"},
                                         {QString::number(c), "t", QString(), "t"}};
    QCOMPARE(versions, expected);
    // The joined text is "1" only if the table holds that one version once; a second entry would
    // add a comma and another number.
    QCOMPARE(pgValue(url, "SELECT string_agg(version::text, ',') FROM schema_migrations"),
             QStringLiteral("1"));
    // The office's journal leaves out the deleted delivery.
    QCOMPARE(pgValue(url, "SELECT string_agg(nummer::text || ' ' || name || ' ' || gewicht, '; ' ORDER BY "
                          "nummer) FROM journal"),
             QStringLiteral("1 Hof am Bach 800.1234; 2 Öttl & Söhne 451.5000"));
}

void TestForwarding::switchedOn_uploadsWhatTheStationHeldOnce() {
    ForwardingStation station;
    {
        // The station held its data before it forwarded: no forwarding tables yet.
        forwarding::setRecording(false);
        // Opened directly and not through station.open(), which would run sidestorage::prepare.
        Database db = Database::open(station.path(), Database::Mode::ReadWrite);
        // With batches of 50, 120 deliveries do not fit into two.
        for (int n = 1; n <= 120; ++n)
            ForwardingStation::store(db, n, Currency::fromWhole(100 + n));
        masterdata::saveRecord(db, masterdata::table(masterdata::SupplierPage),
                               {{"Aktiv", 1}, {"Nummer", 5}, {"Name", "Moorhof"}, {"Kontingent", 3000.5}},
                               std::nullopt);
        forwarding::setRecording(true);
    }
    const QString url = freshDatabase();
    Database db = station.open();
    // Stored with recording on but before a forwarder runs, so this delivery is both in the outbox
    // and among the deliveries the station holds when the upload begins. It must still arrive only
    // once.
    ForwardingStation::store(db, 121, Currency::fromWhole(1));
    {
        // This forwarder ends with the block, so it no longer runs when the second one starts on
        // the same station.
        Forwarder f({url, QStringLiteral("postgres")}, station.path(), quick());
        f.start();
        QVERIFY(waitForDrain(f, station.path()));
        // The 120 older deliveries were stored with recording off, so an empty outbox is not taken
        // as proof that they have arrived; the comparison is repeated for up to 20 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(pgQuery(url, centralDeliveriesSql("postgres")), localDeliveries(db), 20000);
    }
    QCOMPARE(pgValue(url, "SELECT name || ' ' || kontingent FROM suppliers WHERE nummer = 5"),
             QStringLiteral("Moorhof 3000.5000"));
    // A second start sends nothing again.
    Forwarder again({url, QStringLiteral("postgres")}, station.path(), quick());
    again.start();
    QVERIFY(waitForDrain(again, station.path()));
    // 121 versions are the 120 deliveries held before plus the one stored with recording on; the
    // second start has added none.
    QCOMPARE(pgValue(url, "SELECT count(*) FROM delivery_versions"), QStringLiteral("121"));
}

void TestForwarding::serverStopped_everyDeliveryArrivesOnceInOrder() {
    ForwardingStation station;
    // The log messages checked at the end are read from this folder.
    setProgramFolder(station.folder());
    Database db = station.open();
    const QString url = freshDatabase();
    Forwarder f({url, QStringLiteral("postgres")}, station.path(), quick());
    f.start();
    ForwardingStation::store(db, 1, Currency::fromWhole(100));
    // The first delivery must be through before the server stops. The link has then been up once,
    // and the pending count below covers only what is stored during the outage.
    QVERIFY(waitForDrain(f, station.path()));

    QVERIFY2(m_server.stop(), qPrintable(m_server.error()));
    for (int n = 2; n <= 40; ++n)
        ForwardingStation::store(db, n, Currency::fromWhole(100 + n));
    QTRY_COMPARE_WITH_TIMEOUT(f.status().link, Forwarder::Link::Lost, 20000);
    // Deliveries 2 to 40 wait in the outbox, which makes 39.
    QTRY_COMPARE_WITH_TIMEOUT(f.status().pending, qint64(39), 10000);
    QVERIFY(f.status().lostSince.isValid());
    QVERIFY2(m_server.start(), qPrintable(m_server.error()));
    QVERIFY(waitForDrain(f, station.path()));

    QCOMPARE(pgQuery(url, centralDeliveriesSql("postgres")), localDeliveries(db));
    // The new station database counts LNummer from 1, so the 40 deliveries must arrive as "1 2 3 …
    // 40". A delivery sent twice or out of turn would change this text.
    QStringList inOrder;
    for (int n = 1; n <= 40; ++n)
        inOrder << QString::number(n);
    QCOMPARE(pgValue(url, "SELECT string_agg(lnummer::text, ' ' ORDER BY arrival) FROM delivery_versions"),
             inOrder.join(' '));
    const QStringList log = test::logTexts(station.folder());
    // One message for the loss and one for the return, however many attempts to connect lie
    // between them.
    QCOMPARE(log.filter(QRegularExpression("^        Zentrale getrennt: ")).size(), 1);
    QCOMPARE(log.filter("        Zentrale wieder verbunden").size(), 1);
}

void TestForwarding::killedWhileForwarding_centralAndLocalAgree_data() {
    // The number of versions the server must hold before the driver is killed. The driver stores
    // 300 deliveries in all, so the kill comes early, half-way or near the end.
    QTest::addColumn<int>("centralRows");
    QTest::newRow("first rows on the server") << 1;
    QTest::newRow("half-way") << 150;
    QTest::newRow("nearly all") << 280;
}

void TestForwarding::killedWhileForwarding_centralAndLocalAgree() {
    QFETCH(int, centralRows);
    ForwardingStation station;
    // Only prepares the tables; the returned connection is dropped at once.
    station.open();
    const QString url = freshDatabase();
    const auto countCentral = [&url] {
        return pgValue(url, "SELECT count(*) FROM delivery_versions").toInt();
    };
    QProcess driver;
    driver.setProcessChannelMode(QProcess::ForwardedChannels);
    // The driver wants exactly four arguments after its name and otherwise ends with code 2. It
    // stores the 300 deliveries and forwards them at the same time.
    driver.start(QStringLiteral(FORWARD_DRIVER), {station.folder(), url, QStringLiteral("postgres"), "300"});
    QVERIFY(driver.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(countCentral() >= centralRows, 60000);
    // On Unix this is SIGKILL, so the driver gets no chance to finish a transaction or to stop its
    // forwarder in order.
    driver.kill();
    QVERIFY(driver.waitForFinished(10000));

    // The restarted station sends what is left and no more.
    driver.start(QStringLiteral(FORWARD_DRIVER), {station.folder(), url, QStringLiteral("postgres"), "0"});
    // With 0 deliveries the driver stops its timer at the first turn, but its event loop and its
    // forwarder go on until the kill below.
    QVERIFY(driver.waitForStarted());
    // Opened for writing: the killed station may have left a transaction to roll back.
    Database db = Database::open(station.path(), Database::Mode::ReadWrite);
    // The driver works on the same file, so a look can fail. The -1 differs from 0 and makes the
    // wait below look again.
    const auto outbox = [&db] {
        try {
            return ForwardingStation::outboxRows(db);
        } catch (const DbError&) {
            return qint64(-1); // the station is writing just now
        }
    };
    QTRY_VERIFY_WITH_TIMEOUT(outbox() == 0, 60000);
    driver.kill();
    QVERIFY(driver.waitForFinished(10000));
    const QList<QStringList> local = localDeliveries(db);
    // The server cannot know more deliveries than the station, because a delivery is noted in the
    // same transaction that stores it.
    QVERIFY(local.size() >= centralRows);
    QCOMPARE(pgQuery(url, centralDeliveriesSql("postgres")), local);
    // The driver only adds new deliveries, so there is one version for each. A kill can fall
    // between the server's commit and the clearing of the outbox; sending those rows again must
    // not add versions.
    QCOMPARE(countCentral(), int(local.size()));
}

void TestForwarding::twoStations_keepTheirRowsApart() {
    const QString owner = freshDatabase();
    {
        // The dairy's administrator brings the schema in; the stations' roles only have row rights.
        std::atomic<bool> stop{false};
        // The link keeps a pointer to `stop`, so the flag is declared first and outlives it.
        forwarding::CentralLink link(owner, QStringLiteral("postgres"), &stop);
        QVERIFY2(link.open({QStringLiteral("verwaltung"), 1}, QStringLiteral("test")),
                 qPrintable(link.error()));
    }
    ForwardingStation nord, sued;
    Database nordDb = nord.open(), suedDb = sued.open();
    // The user in the URL and the station's name must agree; the last part of this test shows what
    // happens when they do not.
    Forwarder n({m_server.url(m_database, "nord"), QStringLiteral("nord")}, nord.path(), quick());
    Forwarder s({m_server.url(m_database, "sued"), QStringLiteral("sued")}, sued.path(), quick());
    n.start();
    s.start();
    // Both databases count from LNummer 1: their rows are kept apart by station.
    ForwardingStation::store(nordDb, 1, Currency::fromWhole(111));
    ForwardingStation::store(nordDb, 2, Currency::fromWhole(112));
    ForwardingStation::store(suedDb, 1, Currency::fromWhole(221));
    QVERIFY(waitForDrain(n, nord.path()));
    QVERIFY(waitForDrain(s, sued.path()));
    // `owner` logs in as the cluster's superuser, to whom row-level security does not apply, so it
    // sees the rows of both stations. The same table read as nord below shows only nord's.
    QCOMPARE(pgQuery(owner, centralDeliveriesSql("nord")), localDeliveries(nordDb));
    QCOMPARE(pgQuery(owner, centralDeliveriesSql("sued")), localDeliveries(suedDb));

    const QString asNord = m_server.url(m_database, QStringLiteral("nord"));
    QCOMPARE(pgValue(asNord, "SELECT string_agg(DISTINCT station, ',') FROM deliveries"),
             QStringLiteral("nord"));
    QString error;
    // Rows hidden by row-level security are not found by an UPDATE, so it changes nothing and
    // reports no error. That is why the weight is checked separately below. The INSERT of a
    // foreign row, in contrast, fails with an error.
    pgQuery(asNord, "UPDATE deliveries SET gewicht = 0 WHERE station = 'sued'", &error);
    QVERIFY(error.isEmpty());
    pgQuery(asNord,
            "INSERT INTO deliveries (station, origin, lnummer, version_gen, version, changed_at) VALUES "
            "('sued', 'x', 99, 9, 9, now())",
            &error);
    QVERIFY2(error.contains("row-level security"), qPrintable(error));
    QCOMPARE(pgValue(owner, "SELECT gewicht FROM deliveries WHERE station = 'sued'"),
             QStringLiteral("221.0000"));

    // A station that gives another station's name is refused and keeps its rows.
    ForwardingStation wrong;
    Database wrongDb = wrong.open();
    ForwardingStation::store(wrongDb, 1, Currency::fromWhole(999));
    // Logs in as nord but calls itself sued, so the server refuses the rows. The delivery must
    // stay in the outbox, and sued must keep just its own one row.
    Forwarder w({asNord, QStringLiteral("sued")}, wrong.path(), quick());
    w.start();
    QTRY_COMPARE_WITH_TIMEOUT(w.status().link, Forwarder::Link::Lost, 20000);
    QVERIFY2(w.status().error.contains("row-level security"), qPrintable(w.status().error));
    QCOMPARE(ForwardingStation::outboxRows(wrongDb), qint64(1));
    QCOMPARE(pgValue(owner, "SELECT count(*) FROM deliveries WHERE station = 'sued'"), QStringLiteral("1"));
    // Stopped first because the next forwarder works on the same station database.
    w.stop();
    // Without a station name nothing is sent at all.
    Forwarder nameless({owner, QString()}, wrong.path(), quick());
    nameless.start();
    QTRY_COMPARE_WITH_TIMEOUT(nameless.status().link, Forwarder::Link::Lost, 20000);
    QVERIFY2(nameless.status().error.contains("Station="), qPrintable(nameless.status().error));
    QCOMPARE(ForwardingStation::outboxRows(wrongDb), qint64(1));
    QCOMPARE(pgValue(owner, "SELECT count(*) FROM stations WHERE station = ''"), QStringLiteral("0"));
}

void TestForwarding::restoreOfOlderBackup_keepsEarlierAndNewDeliveries() {
    ForwardingStation station;
    setProgramFolder(station.folder());
    const QString url = freshDatabase();
    QTemporaryDir backupDir;
    QString firstIdentity;
    {
        // The connection and the forwarder live only in this block, so neither has the database
        // open when the restore replaces it.
        Database db = station.open();
        Forwarder f({url, QStringLiteral("postgres")}, station.path(), quick());
        f.start();
        for (int n = 1; n <= 3; ++n)
            ForwardingStation::store(db, n, Currency::fromWhole(100 * n));
        QVERIFY(waitForDrain(f, station.path()));
        // Copied after the drain, so the backup holds deliveries 1 to 3 with nothing left to send.
        // Deliveries 4 and 5 follow and are known only to the server after the restore.
        QVERIFY(QFile::copy(station.path(), backupDir.filePath("KVT420.MDB")));
        ForwardingStation::store(db, 4, Currency::fromWhole(400));
        ForwardingStation::store(db, 5, Currency::fromWhole(500));
        QVERIFY(waitForDrain(f, station.path()));
        firstIdentity = forwarding::currentIdentity(db).id;
    }
    NoDisks prompt;
    // Both calls give a result that tests as false when they succeed, hence the negation.
    QVERIFY(!backup::rueckholen(station.folder(), backupDir.filePath("KVT420.MDB"), QString(), prompt));
    QVERIFY(!backup::kopieren(station.folder()));

    Database db = station.open();
    // The restored database must get a new identity. It is noted as the origin of each change and
    // keeps the new LNummer 4 and 5 apart from those already on the server.
    QVERIFY(forwarding::currentIdentity(db).id != firstIdentity);
    Forwarder f({url, QStringLiteral("postgres")}, station.path(), quick());
    f.start();
    // The restored station counts LNummer 4 and 5 again, and corrects a delivery from before.
    QCOMPARE(ForwardingStation::store(db, 4, Currency::fromWhole(444)), qint64(4));
    QCOMPARE(ForwardingStation::store(db, 5, Currency::fromWhole(555)), qint64(5));
    ForwardingStation::correct(db, 2, Currency::fromWhole(222));
    QVERIFY(waitForDrain(f, station.path()));

    // Rows of the first identity sort first, because true comes before false in descending order:
    // 1 to 5, then the new 4 and 5. The correction to 222 appears in the first group, so it has
    // replaced the value of the earlier delivery 2 and not added a second one.
    QCOMPARE(pgValue(url, "SELECT string_agg(nummer || ':' || gewicht::int, ' ' ORDER BY origin = '" +
                              firstIdentity + "' DESC, lnummer) FROM deliveries WHERE NOT deleted"),
             QStringLiteral("1:100 2:222 3:300 4:400 5:500 4:444 5:555"));
    QCOMPARE(pgValue(url, "SELECT count(*) FROM delivery_versions WHERE lnummer = 2"), QStringLiteral("2"));
    QCOMPARE(pgValue(url, "SELECT identity FROM stations"), forwarding::currentIdentity(db).id);
}

void TestForwarding::heartbeat_writesTheStationsHealth() {
    ForwardingStation station;
    Database db = station.open();
    const QString url = freshDatabase();
    ForwardingStation::store(db, 17, Currency::fromWhole(640));
    Forwarder f({url, QStringLiteral("postgres")}, station.path(), quick());
    // Set before start(), so the source is in place when the forwarder begins its work.
    f.setHealthSource([] {
        return QJsonObject{{"status", 24},
                           {"devices", QJsonObject{{"waage", "connected"}, {"relais", "not configured"}}},
                           {"last_backup_at", "2024-03-12T02:00:05.000+01:00"},
                           {"last_backup_result", "ok"}};
    });
    f.start();
    QVERIFY(waitForDrain(f, station.path()));
    // An empty outbox says nothing about the heartbeat, so its row is waited for separately.
    QTRY_COMPARE_WITH_TIMEOUT(pgValue(url, "SELECT count(*) FROM stations WHERE heartbeat_at IS NOT NULL"),
                              QStringLiteral("1"), 20000);
    const QList<QStringList> row =
        pgQuery(url, "SELECT status, devices->>'waage', last_delivery->>'nummer', last_backup_result, "
                     "last_backup_at = '2024-03-12T01:00:05Z', free_disk_mb > 0, pending, identity, "
                     "started_at IS NOT NULL, program LIKE 'KVT420 %' FROM stations");
    // The backup time 02:00:05 at +01:00 is the 01:00:05 UTC in the query, so that column gives t.
    // value(0) gives an empty list when there is no row, and the comparison then fails without an
    // access outside the list.
    QCOMPARE(row.value(0), (QStringList{"24", "connected", "17", "ok", "t", "t", "0",
                                        forwarding::currentIdentity(db).id, "t", "t"}));
}

void TestForwarding::strip_showsTheLinkAndWhatIsPending() {
    ForwardingStation station;
    // The label texts compared below are in the language chosen here.
    catalogue::setPath(station.path("texte.mdb"));
    catalogue::setLanguage(1);
    Database db = station.open();
    ForwardingStation::store(db, 1, Currency::fromWhole(100));
    ForwardingStation::store(db, 2, Currency::fromWhole(100));
    DeviceStrip strip;
    QVERIFY(!strip.findChild<QLabel*>("geraetzentrale"));
    {
        // Nobody listens on the port beside the server's.
        Forwarder lost({QStringLiteral("postgresql://postgres@127.0.0.1:%1/x").arg(m_server.port() + 1),
                        QStringLiteral("postgres")},
                       station.path(), quick());
        strip.setForwarder(&lost);
        auto* label = strip.findChild<QLabel*>("geraetzentrale");
        QVERIFY(label);
        // Before start() the strip already shows the link as connecting.
        QCOMPARE(label->text(), QStringLiteral("Zentrale: verbindet …"));
        lost.start();
        // The time of the loss varies, so only its form is checked; the 2 are the deliveries
        // stored above.
        QTRY_VERIFY_WITH_TIMEOUT(
            QRegularExpression("^Zentrale: getrennt seit \\d\\d:\\d\\d:\\d\\d, 2 ausstehend$")
                .match(label->text())
                .hasMatch(),
            20000);
        // Taken from the strip before `lost` goes out of scope, so that the strip does not keep a
        // pointer to it.
        strip.setForwarder(nullptr);
        // The strip itself is not shown in this test, so isVisible() would be false in any case.
        // isVisibleTo() tells whether the label would appear together with the strip.
        QVERIFY(!label->isVisibleTo(&strip));
    }
    Forwarder f({freshDatabase(), QStringLiteral("postgres")}, station.path(), quick());
    strip.setForwarder(&f);
    f.start();
    auto* label = strip.findChild<QLabel*>("geraetzentrale");
    // The whole text is compared, so no count of pending deliveries may follow once both have been
    // sent.
    QTRY_COMPARE_WITH_TIMEOUT(label->text(), QStringLiteral("Zentrale: verbunden"), 20000);
    // cleanup() does not reset the catalogue, and its file lies in this station's temporary
    // folder.
    catalogue::setPath(QString());
}

// The strip is a widget and needs a QApplication, which this macro creates when widgets are in
// use.
QTEST_MAIN(TestForwarding)
#include "tst_forwarding.moc"
