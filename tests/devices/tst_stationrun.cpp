/*
 * Starts the real program as a child process against a simulated station and follows one run from
 * start to end. The simulator's event list shows what reached the devices, and the log texts show
 * what the program noted. A key is inserted and removed by simulator commands in between, and the
 * terminate must lead to exit code 0.
 */
#include "StationSim.h"
#include "log/EventLog.h"

#include <QProcess>
#include <QtTest>

using namespace kvt;
using test::logTexts;

// The real program started against the simulator, as ./run.sh does it.
class TestStationRun : public QObject {
    Q_OBJECT
private slots:
    void program_findsAllDevicesLogsKeysAndRestsAtTheEnd();
};

void TestStationRun::program_findsAllDevicesLogsKeysAndRestsAtTheEnd() {
    QTemporaryDir folder;
    test::StationSim sim;
    QVERIFY(sim.start(folder.path(),
                      {"--configure", "--shipped", test::shippedDir(), "--scale", "3", "--tank", "90"}));
    {
        // The supplier must be stored before the program starts; its Code is the key inserted
        // below.
        Database db = Database::open(folder.filePath("kvt420.mdb"), Database::Mode::ReadWrite);
        db.exec("INSERT INTO \"Adressen\" (\"Nummer\", \"Name\", \"Code\", \"Aktiv\", \"Kontingent\") "
                "VALUES (4, 'Hof am Bach', '1234567890ABCDEF', 1, 5000)");
    }
    QProcess program;
    QVERIFY(test::startProgram(program, folder.path()));

    // A "verbindung" message would hold the start before the rest state; the wash level comes last.
    QVERIFY(sim.waitForEvent("dosing level 30", 30000));
    for (const char* event :
         {"scale zeroed", "relay relay3 off", "relay pump off", "relay stirrer on", "relay relay3 on"})
        QVERIFY2(sim.events().contains(event), event);

    QCOMPARE(sim.command("insert 1234567890ABCDEF"), "ok insert");
    QTRY_VERIFY_WITH_TIMEOUT(logTexts(folder.path()).contains("    Schlüssel 1234567890ABCDEF angemeldet."),
                             10000);
    QCOMPARE(sim.command("remove"), "ok remove");
    QTRY_VERIFY_WITH_TIMEOUT(logTexts(folder.path()).contains("    Schlüssel abgemeldet."), 10000);

    // The start already left "relay3 off" and "stirrer on" in the list, so without clearing it the
    // checks below would pass on old events.
    sim.clearEvents();
    program.terminate();
    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitCode(), 0);
    QVERIFY(sim.waitForEvent("relay relay3 off", 5000));
    QVERIFY(sim.events().contains("relay stirrer on"));
    QCOMPARE(logTexts(folder.path()).last(), "Programmende ----------");
}

QTEST_GUILESS_MAIN(TestStationRun)
#include "tst_stationrun.moc"
