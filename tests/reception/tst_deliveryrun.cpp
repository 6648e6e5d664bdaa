// The real program in automatic mode against the simulator: two suppliers deliver one after the other.
#include "../devices/StationSim.h"
#include "reception/SupplierLogon.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace kvt;
using test::logTexts;

namespace {

// Compares whole log lines: the list's contains() finds a line just when it is equal, so the
// leading blanks that indent it must be given too.
bool logContains(const QString& folder, const QString& line) {
    return logTexts(folder).contains(line);
}
} // namespace

// Each slot builds its own temporary folder and simulator, so no slot depends on another's
// deliveries. The common course is to configure the folder, fill in suppliers and short waits,
// start the program, act as supplier through simulator commands, end the program and then read
// database and log. Timing goes by events and log lines, not by fixed sleeps.
class TestDeliveryRun : public QObject {
    Q_OBJECT
private slots:
    void twoSuppliers_deliverUnattendedAndAreStored_data();
    void twoSuppliers_deliverUnattendedAndAreStored();
    void keyLeavingWhilePumping_storesForTheSupplierWhoDelivered_data();
    void keyLeavingWhilePumping_storesForTheSupplierWhoDelivered();
    void typeThreeScale_zeroesAndStoresTheScalesNetWeight();
    void dosingCard_getsTheExpectedQuantityThenTheWashLevel();
    void killedWhilePumping_theUnfinishedDeliveryIsLoggedAfterTheRestart();

private:
    // A station folder configured for the simulator, two suppliers, short waits; the program running.
    bool startStation(QTemporaryDir& folder, test::StationSim& sim, QProcess& program,
                      const QStringList& simArgs);
    void endProgram(QProcess& program);
};

void TestDeliveryRun::twoSuppliers_deliverUnattendedAndAreStored_data() {
    // Both terminal types that weigh from the begin weight, at the simulator's 9600 baud.
    QTest::addColumn<QString>("scale");
    QTest::newRow("type 1") << "1";
    QTest::newRow("type 2") << "2";
}

// The full run: start, a delivery from each supplier, an orderly end, then the stored records, the
// quota figures and the log. It writes its own supplier rows instead of using startStation(), so
// the column Startliefermenge stays unset here.
void TestDeliveryRun::twoSuppliers_deliverUnattendedAndAreStored() {
    QFETCH(QString, scale);
    QTemporaryDir folder;
    test::StationSim sim;
    // The 500 in the tank is the begin weight of the first delivery; with its 800 kg the end
    // weight checked below is 500 + 800 = 1300.
    QVERIFY(sim.start(folder.path(), {"--configure", "--shipped", test::shippedDir(), "--scale", scale,
                                      "--tank", "500", "--flow", "200", "--settle", "1"}));
    {
        // The inner block ends the Database object before the program is started on the same file.
        Database db = Database::open(folder.filePath("kvt420.mdb"), Database::Mode::ReadWrite);
        db.exec("INSERT INTO \"Adressen\" (\"Nummer\", \"Name\", \"Code\", \"Aktiv\", \"Kontingent\", "
                "\"Kontingentmonat\") VALUES (1, 'Hof am Bach', 'AAAA000000000001', 1, 10000, 0)");
        db.exec("INSERT INTO \"Adressen\" (\"Nummer\", \"Name\", \"Code\", \"Aktiv\", \"Kontingent\", "
                "\"Kontingentmonat\") VALUES (2, 'Moorhof', 'BBBB000000000002', 1, 3000, 1)");
        // The waits are cut down to a few seconds to keep the run short. The sample number length
        // of 11 has to fit the eleven-digit numbers that are scanned below.
        db.exec("UPDATE \"Einstellungen\" SET \"Wartezeitstabil\" = 1, \"Laufzeitpumpe\" = 3, "
                "\"Wartezeitrührwerk\" = 2, \"Probenummerlänge\" = 11, \"Probenahmeaktiv\" = 1");
    }
    QProcess program;
    QVERIFY(test::startProgram(program, folder.path()));
    QVERIFY(sim.waitForEvent("dosing level 30", 30000)); // the rest state is the last start step
    // The log line is waited for separately because the simulator's event says nothing about the
    // mode; the first key should meet a station that is already in automatic mode.
    QTRY_VERIFY_WITH_TIMEOUT(logContains(folder.path(), "    Automatikbetrieb aktiviert"), 10000);

    // The two calls must stay in this order: the records are read by ascending number below, and
    // supplier 1 is expected as delivery 1.
    test::deliverAtStation(sim, folder.path(), "AAAA000000000001", "12345678901", 800,
                           "            Lieferant Nr. 1   800 kg");
    test::deliverAtStation(sim, folder.path(), "BBBB000000000002", "98765432109", 450,
                           "            Lieferant Nr. 2   450 kg");

    // terminate() asks the program to end, it does not force it. Exit code 0 here and the closing
    // log line checked further down show that the request led to an orderly end.
    program.terminate();
    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitCode(), 0);

    Database db = Database::open(folder.filePath("kvt420.mdb"), Database::Mode::ReadOnly);
    Statement st =
        db.prepare("SELECT \"Nummer\", \"AdresseNummer\", \"AdresseBezeichnung\", \"Gewicht\", "
                   "\"GewichtBeginn\", \"GewichtEnde\", \"ProbeNummer\", \"Status\", \"Code\", \"Adresse\" "
                   "FROM \"Übernahmen\" ORDER BY \"Nummer\"");
    // ORDER BY makes the first row delivery 1. The begin weight is checked for this row alone; for
    // the second delivery the net weight is enough.
    QVERIFY(st.step());
    QCOMPARE(st.int64(0), qint64(1));
    QCOMPARE(st.int64(1), qint64(1));
    QCOMPARE(st.text(2), QStringLiteral("Hof am Bach"));
    QCOMPARE(st.currency(3), Currency::fromWhole(800));
    QCOMPARE(st.currency(4), Currency::fromWhole(500));
    QCOMPARE(st.currency(5), Currency::fromWhole(1300));
    QCOMPARE(st.text(6), QStringLiteral("12345678901"));
    QCOMPARE(st.int64(7), qint64(1));
    QCOMPARE(st.text(8), QStringLiteral("AAAA000000000001"));
    // Kept for the comparison with lnummer below: the record refers to the supplier by that key,
    // while AdresseNummer holds the visible number.
    const qint32 first = st.int32(9);
    QVERIFY(st.step());
    QCOMPARE(st.int64(0), qint64(2));
    QCOMPARE(st.text(2), QStringLiteral("Moorhof"));
    QCOMPARE(st.currency(3), Currency::fromWhole(450));
    QCOMPARE(st.text(6), QStringLiteral("98765432109"));
    // No third row: neither key may have led to a second record.
    QVERIFY(!st.step());

    // What the next logon shows: delivered in the quota period and the rest of the quota, on the day
    // the program stored the deliveries.
    Statement day = db.prepare("SELECT MAX(\"DatumBeginn\") FROM \"Übernahmen\"");
    // An aggregate query gives a row even for an empty table, so step() proves little here and the
    // valid date below is the real check. MAX works on the text because yyyyMMdd sorts in order of
    // time.
    QVERIFY(day.step());
    const QDate today = QDate::fromString(day.text(0), "yyyyMMdd");
    QVERIFY(today.isValid());
    const auto a = quota::findSupplier(db, "AAAA000000000001", today, 0);
    QVERIFY(a.has_value());
    QCOMPARE(a->lnummer, first);
    QCOMPARE(a->delivered, Currency::fromWhole(800));
    // The quota of 10000 less the 800 delivered leaves 9200; for the second supplier 3000 less 450
    // leaves 2550.
    QCOMPARE(a->remaining(), Currency::fromWhole(9200));
    const auto b = quota::findSupplier(db, "BBBB000000000002", today, 0);
    QCOMPARE(b->remaining(), Currency::fromWhole(2550));

    const QStringList log = logTexts(folder.path());
    // The start line first and the end line last: nothing is logged outside the program's run.
    QCOMPARE(log.first(), QStringLiteral("Programmstart ----------"));
    QCOMPARE(log.last(), QStringLiteral("Programmende ----------"));
    // filter() looks for a part of a line, so this counts the lines that report the logon of the
    // first key. A key that stays inserted must not be logged on again.
    QCOMPARE(log.filter("    Schlüssel AAAA000000000001 angemeldet.").size(), 1);
    QVERIFY(log.contains("          Zeitüberschreitung"));
    // One line for each of the two deliveries. A third would mean that a delivery had entered
    // status 41 twice.
    QCOMPARE(log.filter(QRegularExpression("^        Status 41 ")).size(), 2);
    // The lines are joined because the message may stand anywhere within a line; contains() on the
    // list would find complete lines only.
    QVERIFY(!log.join('\n').contains("nicht gespeichert"));
}

// Kills the program in the middle of a delivery and starts it twice more. The first start has to
// report the unfinished delivery in the log, the second must not repeat it, and the delivery table
// stays empty.
void TestDeliveryRun::killedWhilePumping_theUnfinishedDeliveryIsLoggedAfterTheRestart() {
    QTemporaryDir folder;
    test::StationSim sim;
    QProcess program;
    QVERIFY(startStation(folder, sim, program,
                         {"--scale", "1", "--tank", "500", "--flow", "50", "--settle", "1"}));
    // 2000 kg on offer and a slow flow leave ample time: when the tank has risen from 500 to 600,
    // about 1900 kg are still to come, so the kill falls into the pumping.
    QVERIFY(sim.command("milk 2000").startsWith("ok milk"));
    QVERIFY(sim.command("insert AAAA000000000001").startsWith("ok insert"));
    // The scan is sent only after status 13 has been logged; a fixed pause in its place would make
    // the test depend on the speed of the machine.
    QTRY_VERIFY_WITH_TIMEOUT(
        !logTexts(folder.path()).filter(QRegularExpression("^        Status 13 ")).isEmpty(), 20000);
    QVERIFY(sim.command("scan 12345678901").startsWith("ok scan"));
    QVERIFY(sim.waitForEvent("relay pump on", 30000));
    QTRY_VERIFY_WITH_TIMEOUT(sim.status().value("tank").toDouble() >= 600, 20000);
    // kill() leaves the program no chance to tidy up, unlike the terminate() in endProgram().
    program.kill(); // a crash or a power cut while the milk flows
    QVERIFY(program.waitForFinished(10000));
    // What is known of the running delivery must already be on the disk when the program dies,
    // since nothing can be written afterwards.
    QVERIFY(QFile::exists(folder.filePath("kvt420.lfd")));

    const QString line =
        "        Unvollständige Lieferung vor dem Neustart: Lieferant Nr. 1 Hof am Bach, Schlüssel "
        "AAAA000000000001, Beginn ";
    // Each round is a complete start and an orderly end with a QProcess of its own. The events are
    // cleared first, otherwise the level 30 of an earlier start could satisfy the wait.
    for (int start = 0; start < 2; ++start) {
        QProcess again;
        sim.clearEvents();
        QVERIFY(test::startProgram(again, folder.path()));
        QVERIFY(sim.waitForEvent("dosing level 30", 30000));
        endProgram(again);
    }
    const QStringList found = logTexts(folder.path()).filter(line);
    QCOMPARE(found.size(), 1); // logged once, though the station started twice
    // Beginning and end of the line are checked separately because the time of the begin stands
    // between them and differs from run to run. The 500 kg are the tank's content before the pump
    // started.
    QVERIFY2(found.first().endsWith(", Anfangsgewicht 500 kg, Probe 12345678901, Status 24"),
             qPrintable(found.first()));
    Database db = Database::open(folder.filePath("kvt420.mdb"), Database::Mode::ReadOnly);
    Statement st = db.prepare("SELECT COUNT(*) FROM \"Übernahmen\"");
    QVERIFY(st.step());
    QCOMPARE(st.int64(0), qint64(0)); // nothing guessed into the delivery table
}

// Returns a bool because the QVERIFY macros leave a function with a plain return and so do not fit
// here; callers wrap the call in QVERIFY. The folder, simulator and process belong to the caller
// and must outlive the delivery.
bool TestDeliveryRun::startStation(QTemporaryDir& folder, test::StationSim& sim, QProcess& program,
                                   const QStringList& simArgs) {
    if (!sim.start(folder.path(), QStringList{"--configure", "--shipped", test::shippedDir()} + simArgs))
        return false;
    {
        Database db = Database::open(folder.filePath("kvt420.mdb"), Database::Mode::ReadWrite);
        // The start quantities of 1500 and 600 differ on purpose of the checks: the dosing test
        // recognises supplier 2 by the level 600.
        db.exec("INSERT INTO \"Adressen\" (\"Nummer\", \"Name\", \"Code\", \"Aktiv\", \"Kontingent\", "
                "\"Kontingentmonat\", \"Startliefermenge\") VALUES (1, 'Hof am Bach', 'AAAA000000000001', 1, "
                "10000, 0, 1500)");
        db.exec(
            "INSERT INTO \"Adressen\" (\"Nummer\", \"Name\", \"Code\", \"Aktiv\", \"Kontingent\", "
            "\"Kontingentmonat\", \"Startliefermenge\") VALUES (2, 'Moorhof', 'BBBB000000000002', 1, 3000, "
            "1, 600)");
        db.exec("UPDATE \"Einstellungen\" SET \"Wartezeitstabil\" = 1, \"Laufzeitpumpe\" = 3, "
                "\"Wartezeitrührwerk\" = 2, \"Probenummerlänge\" = 11, \"Probenahmeaktiv\" = 1");
    }
    // The short-circuit keeps the order: there is no wait for the simulator's event if the program
    // did not start.
    if (!test::startProgram(program, folder.path()) || !sim.waitForEvent("dosing level 30", 30000))
        return false;
    // Looks at the log every 50 ms for at most ten seconds; qWait() keeps this process's event
    // loop running meanwhile.
    QDeadlineTimer deadline(10000);
    while (!logContains(folder.path(), "    Automatikbetrieb aktiviert") && !deadline.hasExpired())
        QTest::qWait(50);
    return !deadline.hasExpired();
}

// To be called before the database is read, so that the program has finished its writing. A failed
// check marks the test as failed but leaves only this helper, and the caller runs on.
void TestDeliveryRun::endProgram(QProcess& program) {
    program.terminate();
    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitCode(), 0);
}

// The value of each row is the simulator command itself, sent unchanged while the pump runs.
void TestDeliveryRun::keyLeavingWhilePumping_storesForTheSupplierWhoDelivered_data() {
    QTest::addColumn<QString>("leave");
    QTest::newRow("key removed") << "remove";
    QTest::newRow("another key inserted") << "insert BBBB000000000002";
}

// The key that started the delivery leaves while milk flows. The pump has to stop, and what has
// flowed so far must be stored for supplier 1, even if the key of supplier 2 is in place by then.
void TestDeliveryRun::keyLeavingWhilePumping_storesForTheSupplierWhoDelivered() {
    QFETCH(QString, leave);
    QTemporaryDir folder;
    test::StationSim sim;
    QProcess program;
    QVERIFY(startStation(folder, sim, program,
                         {"--scale", "1", "--tank", "500", "--flow", "50", "--settle", "1"}));
    QVERIFY(sim.command("milk 2000").startsWith("ok milk"));
    QVERIFY(sim.command("insert AAAA000000000001").startsWith("ok insert"));
    QTRY_VERIFY_WITH_TIMEOUT(
        !logTexts(folder.path()).filter(QRegularExpression("^        Status 13 ")).isEmpty(), 20000);
    QVERIFY(sim.command("scan 12345678901").startsWith("ok scan"));
    QVERIFY(sim.waitForEvent("relay pump on", 30000));
    // At 600 at least 100 kg have flowed since the begin weight of 500; this is where the lower
    // limit of the stored weight below comes from.
    QTRY_VERIFY_WITH_TIMEOUT(sim.status().value("tank").toDouble() >= 600, 20000);
    // Without this an earlier pump off event could satisfy the wait below, and the test would not
    // show that the key's leaving stopped the pump.
    sim.clearEvents();
    QVERIFY(sim.command(leave).startsWith("ok"));
    QVERIFY(sim.waitForEvent("relay pump off", 20000));
    // The pattern accepts any supplier number. A delivery stored for the wrong supplier thus ends
    // the wait and fails in the checks below with its actual values, not with a timeout.
    QTRY_VERIFY_WITH_TIMEOUT(
        !logTexts(folder.path()).filter(QRegularExpression("^            Lieferant Nr\\. ")).isEmpty(),
        30000);
    endProgram(program);

    Database db = Database::open(folder.filePath("kvt420.mdb"), Database::Mode::ReadOnly);
    // The join has no condition between the two tables: each delivery is paired with the one row
    // of supplier 1. A delivery stored under another supplier would therefore still appear and
    // fail the comparisons.
    Statement st = db.prepare(
        "SELECT u.\"Adresse\", u.\"AdresseNummer\", u.\"AdresseBezeichnung\", u.\"Code\", "
        "u.\"Gewicht\", a.\"LNummer\" FROM \"Übernahmen\" u, \"Adressen\" a WHERE a.\"Nummer\" = 1");
    QVERIFY(st.step());
    QCOMPARE(st.int64(0), st.int64(5));
    QCOMPARE(st.int64(1), qint64(1));
    QCOMPARE(st.text(2), QStringLiteral("Hof am Bach"));
    QCOMPARE(st.text(3), QStringLiteral("AAAA000000000001"));
    QVERIFY(st.currency(4) >= Currency::fromWhole(100));
    // Less than the 2000 kg on offer, so the delivery really was cut short.
    QVERIFY(st.currency(4) < Currency::fromWhole(2000));
    QVERIFY(!st.step());
    const QStringList log = logTexts(folder.path());
    QVERIFY(log.contains("    Schlüssel abgemeldet."));
    // The blanks after the 1 belong to the pattern; without them numbers such as 10 would match
    // too.
    QCOMPARE(log.filter(QRegularExpression("^            Lieferant Nr\\. 1   ")).size(), 1);
    // The supplier must not have been lost together with the key and the delivery logged under
    // number 0.
    QVERIFY(log.filter("Lieferant Nr. 0").isEmpty());
}

// With this scale type the tank's 480 at the start must not enter the record: begin weight 0, end
// weight 600, net weight 600.
void TestDeliveryRun::typeThreeScale_zeroesAndStoresTheScalesNetWeight() {
    QTemporaryDir folder;
    test::StationSim sim;
    QProcess program;
    QVERIFY(startStation(folder, sim, program,
                         {"--scale", "3", "--tank", "480", "--flow", "200", "--settle", "1"}));
    // The events of the start are dropped, so the zeroing and weighing found below belong to this
    // delivery.
    sim.clearEvents();
    test::deliverAtStation(sim, folder.path(), "AAAA000000000001", "12345678901", 600,
                           "            Lieferant Nr. 1   600 kg");
    QVERIFY(sim.events().contains("scale zeroed"));
    QVERIFY(!sim.events().filter(QRegularExpression("^scale weighing \\d+$")).isEmpty());
    endProgram(program);

    Database db = Database::open(folder.filePath("kvt420.mdb"), Database::Mode::ReadOnly);
    Statement st =
        db.prepare("SELECT \"GewichtBeginn\", \"GewichtEnde\", \"Gewicht\", \"IDWaage\" FROM \"Übernahmen\"");
    QVERIFY(st.step());
    QCOMPARE(st.currency(0), Currency());
    QCOMPARE(st.currency(1), Currency::fromWhole(600));
    QCOMPARE(st.currency(2), Currency::fromWhole(600));
    QVERIFY(st.int64(3) > 0);
}

void TestDeliveryRun::dosingCard_getsTheExpectedQuantityThenTheWashLevel() {
    QTemporaryDir folder;
    test::StationSim sim;
    QProcess program;
    QVERIFY(startStation(folder, sim, program,
                         {"--scale", "1", "--tank", "500", "--flow", "200", "--settle", "1"}));
    // The start has already sent level 30. It has to go, or it would be the first level in the
    // list instead of 600.
    sim.clearEvents();
    test::deliverAtStation(sim, folder.path(), "BBBB000000000002", "98765432109", 450,
                           "            Lieferant Nr. 2   450 kg");
    endProgram(program);
    // No delivery yet: the expected quantity is the start quantity, 600 kg, set before the pump runs;
    // the wash level once the delivery is stored.
    // (The key leaving afterwards sends the wash level once more.)
    const QStringList events = sim.events();
    const QStringList levels = events.filter(QRegularExpression("^dosing level"));
    QVERIFY(levels.size() >= 2);
    QCOMPARE(levels.first(), QStringLiteral("dosing level 600"));
    QCOMPARE(QStringList(levels.mid(1)).filter("dosing level 30").size(), levels.size() - 1);
    // indexOf() gives -1 for an event that is missing, so a run without pump on fails here as
    // well.
    QVERIFY(events.indexOf("dosing level 600") < events.indexOf("relay pump on"));
    // The last pump off is held against the first level 30, the strictest pair: the wash level may
    // not come between two runs of the pump.
    QVERIFY(events.lastIndexOf("relay pump off") < events.indexOf("dosing level 30"));
}

// No GUI application is needed in this process, since the program under test runs as a process of
// its own.
QTEST_GUILESS_MAIN(TestDeliveryRun)
#include "tst_deliveryrun.moc"
