// The real program against the simulator and a private PostgreSQL server: deliveries stored while the
// station does not forward stay local; once it forwards, they and the new ones appear centrally with
// the values the station stored.
#include "../devices/StationSim.h"
#include "PgCluster.h"

#include <QDirIterator>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using namespace kvt;
using test::logTexts;

namespace {

// Linux shows each thread of a process as a folder under /proc/PID/task, whose comm file holds the
// thread's name and a line end, hence trimmed(). A thread that ends during the loop makes open()
// fail and is passed over. The kernel keeps 15 characters of a name, so a longer one could not
// match.
bool hasThread(qint64 pid, const QByteArray& name) {
    QDirIterator it(QStringLiteral("/proc/%1/task").arg(pid), QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        QFile comm(it.next() + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name)
            return true;
    }
    return false;
}

// Every column of every delivery, as texts in the central server's form (weights with 4 decimals).
const char* const Columns = "LNummer, Nummer, Status, Aktiv, DatumBeginn, ZeitBeginn, DatumEnde, ZeitEnde, "
                            "GewichtBeginn, GewichtEnde, Gewicht, Code, Adresse, AdresseNummer, "
                            "AdresseBezeichnung, ProbeNummer, IDWaage";

// Puts the station's rows into the form in which the central rows come back from pgQuery, so the
// two lists can be compared directly. Both queries take their columns from the same text, so cells
// match by position, and ordering by LNummer lines up the rows.
QList<QStringList> localRows(const QString& path) {
    Database db = Database::open(path, Database::Mode::ReadOnly);
    Statement st = db.prepare(QStringLiteral("SELECT %1 FROM \"Übernahmen\" ORDER BY \"LNummer\"")
                                  .arg(QString::fromLatin1(Columns)));
    QList<QStringList> rows;
    while (st.step()) {
        QStringList row;
        for (int c = 0; c < st.columnCount(); ++c) {
            const QString name = st.columnName(c);
            // raw() is a scaled number: divided by Currency::Scale and printed with four decimals,
            // 800 kg becomes 800.0000. The prefix matches GewichtBeginn, GewichtEnde and Gewicht.
            row << (name.startsWith(QLatin1String("Gewicht"))
                        ? QString::number(double(st.currency(c).raw()) / Currency::Scale, 'f', 4)
                        : st.text(c));
        }
        rows << row;
    }
    return rows;
}

} // namespace

class TestForwardingRun : public QObject {
    Q_OBJECT
private slots:
    void deliveriesAgainstTheSimulator_appearCentrallyOnceTheStationForwards();
};

void TestForwardingRun::deliveriesAgainstTheSimulator_appearCentrallyOnceTheStationForwards() {
    // Locals are destroyed in reverse order: the simulator goes before the folder it was started
    // with, and the server outlives both.
    test::PgCluster server;
    QVERIFY2(server.create(), qPrintable(server.error()));
    test::pgQuery(server.url("postgres"), "CREATE DATABASE molkerei");
    const QString url = server.url("molkerei");

    QTemporaryDir folder;
    test::StationSim sim;
    QVERIFY(sim.start(folder.path(), {"--configure", "--shipped", test::shippedDir(), "--scale", "1",
                                      "--tank", "500", "--flow", "200", "--settle", "1"}));
    const QString mdb = folder.filePath("kvt420.mdb");
    {
        // The block closes this connection before the program under test opens the same file.
        Database db = Database::open(mdb, Database::Mode::ReadWrite);
        db.exec("INSERT INTO \"Adressen\" (\"Nummer\", \"Name\", \"Code\", \"Aktiv\", \"Kontingent\", "
                "\"Kontingentmonat\") VALUES (1, 'Hof am Bach', 'AAAA000000000001', 1, 10000, 0)");
        db.exec("INSERT INTO \"Adressen\" (\"Nummer\", \"Name\", \"Code\", \"Aktiv\", \"Kontingent\", "
                "\"Kontingentmonat\") VALUES (2, 'Moorhof', 'BBBB000000000002', 1, 3000, 1)");
        // The sample number length of 11 must fit the numbers passed to run() below, such as
        // 12345678901. The deliveries of 800 and 450 kg also stay below the quotas of 10000 and
        // 3000 set above.
        db.exec("UPDATE \"Einstellungen\" SET \"Wartezeitstabil\" = 1, \"Laufzeitpumpe\" = 3, "
                "\"Wartezeitrührwerk\" = 2, \"Probenummerlänge\" = 11, \"Probenahmeaktiv\" = 1");
    }
    // A failed QVERIFY or QCOMPARE in here returns from the lambda and not from the test, so the
    // caller has to ask currentTestFailed() after each run.
    const auto run = [&](const QString& code, const QString& sample, int kg, const QString& resultLine,
                         bool forwarding) {
        QProcess program;
        // Cleared before the start, so that the wait below cannot be met by an event of the
        // previous run.
        sim.clearEvents();
        QVERIFY(test::startProgram(program, folder.path()));
        QVERIFY(sim.waitForEvent("dosing level 30", 30000));
        // The log is kept across runs, so the two counts are compared instead of waiting for one
        // line: 1 and 1 in the first run, 2 and 2 in the second.
        QTRY_VERIFY_WITH_TIMEOUT(logTexts(folder.path()).filter("    Automatikbetrieb aktiviert").size() ==
                                     logTexts(folder.path()).filter("Programmstart ----------").size(),
                                 10000);
        QCOMPARE(hasThread(program.processId(), "kvt-zentrale"), forwarding);
        test::deliverAtStation(sim, folder.path(), code, sample, kg, resultLine);
        // The expected 2 is the delivery left from the first run plus the one just made. The wait
        // has to come before terminate(), while the program can still upload.
        if (forwarding)
            QTRY_COMPARE_WITH_TIMEOUT(test::pgValue(url, "SELECT count(*) FROM deliveries"),
                                      QStringLiteral("2"), 30000);
        program.terminate();
        QVERIFY(program.waitForFinished(20000));
        QCOMPARE(program.exitCode(), 0);
    };

    // Without [Central] Url the station changes nothing for forwarding.
    run("AAAA000000000001", "12345678901", 800, "            Lieferant Nr. 1   800 kg", false);
    if (QTest::currentTestFailed())
        return;
    {
        Database db = Database::open(mdb, Database::Mode::ReadOnly);
        QVERIFY(!db.tableExists("forward_outbox"));
    }
    {
        // QSettings writes its changes to the file at the latest when it is destroyed, so the
        // block must end before the program starts again.
        QSettings ini(folder.filePath("kvt420.ini"), QSettings::IniFormat);
        ini.setValue("Central/Url", url);
        ini.setValue("Central/Station", "postgres");
    }
    // The first delivery goes with the first upload; the second as the station stores it.
    run("BBBB000000000002", "98765432109", 450, "            Lieferant Nr. 2   450 kg", true);
    if (QTest::currentTestFailed())
        return;

    const QList<QStringList> local = localRows(mdb);
    QCOMPARE(local.size(), 2);
    QCOMPARE(test::pgQuery(url, QStringLiteral("SELECT %1 FROM deliveries ORDER BY lnummer")
                                    .arg(QString::fromLatin1(Columns).toLower())),
             local);
    QCOMPARE(test::pgValue(url, "SELECT devices->>'waage' FROM stations WHERE station = 'postgres'"),
             QStringLiteral("connected"));
    // The log covers both runs, so a single line means that the first run did not connect and the
    // second connected once.
    QCOMPARE(logTexts(folder.path()).filter("        Zentrale verbunden").size(), 1);
}

QTEST_GUILESS_MAIN(TestForwardingRun)
#include "tst_forwardingrun.moc"
