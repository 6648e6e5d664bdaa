/*
 * Pulls and replugs simulated adapters while the complete station runs, and checks that deliveries
 * are neither lost, doubled nor weighed too early. startStation sets up all five devices, a
 * supplier and a short reconnection pause, then starts devices and reception, so the process moves
 * on by itself between simulator commands. The tests follow it through its status numbers, the
 * log, the device strip and the stored records, and use the simulator's event trace to see which
 * bytes reached a device. Process-wide state is reset before each test and the station is taken
 * down after it.
 */
#include "StationSim.h"
#include "app/DeviceStart.h"
#include "app/Haupt.h"
#include "app/ReceptionStart.h"
#include "core/ProgramEnd.h"
#include "core/ProgramFolder.h"
#include "devices/Devices.h"
#include "devices/SerialChannel.h"
#include "log/EventLog.h"
#include "reception/DeviceStrip.h"
#include "reception/DeviceWatch.h"
#include "reception/Reception.h"
#include "reception/Vorgang.h"
#include "support/ScriptedResponder.h"
#include "texts/Catalogue.h"

#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QtTest>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

using namespace kvt;
using test::logTexts;

namespace {

// The same code is written out in the INSERT of startStation; both must agree, or no supplier is
// found for the key.
const QString Code = QStringLiteral("1234567890ABCDEF");

// Compares beginnings because a loss line goes on with a reason after the colon. The leading
// blanks of the log's indentation belong to the text searched for.
bool hasLine(const QStringList& log, const QString& beginning) {
    return std::any_of(log.begin(), log.end(), [&](const QString& l) { return l.startsWith(beginning); });
}

// Used where a line must occur exactly once or twice, so that repeated messages or doubled
// deliveries are noticed.
int countOf(const QStringList& log, const QString& beginning) {
    return int(
        std::count_if(log.begin(), log.end(), [&](const QString& l) { return l.startsWith(beginning); }));
}

// -1 stands for a failed count and differs from the 0 of an empty table, so a wait for the first
// record cannot mistake one for the other.
qint64 storedDeliveries() {
    Statement st =
        Connections::instance().main().prepare(QStringLiteral("SELECT COUNT(*) FROM \"Übernahmen\""));
    return st.step() ? st.int64(0) : -1;
}

// The bytes the relay card received since the trace began, in order, as hex pairs.
QStringList relayBytes(const QStringList& events) {
    // The prefix "relay got " is 10 characters long, so "relay got 00 16 17" yields 00, 16 and 17.
    // Joining all events makes the result independent of how the bytes were grouped on arrival.
    QStringList bytes;
    for (const QString& e : events)
        if (e.startsWith(QLatin1String("relay got ")))
            bytes += e.mid(10).split(QLatin1Char(' '));
    return bytes;
}

} // namespace

// A station whose adapters drop out and come back goes on without a restart.
class TestReconnect : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void deviceReplugged_atRest_isBackAndADeliveryWorks_data();
    void deviceReplugged_atRest_isBackAndADeliveryWorks();
    void relayLostWhilePumping_waitsForThePumpOffThenWeighs_data();
    void relayLostWhilePumping_waitsForThePumpOffThenWeighs();
    void silentDosingCardRetried_deliveriesGoOnAndEveryKeyIsSeen();
    void keyReaderLostDuringDelivery_keyStillInKeepsOneDelivery();
    void keyReader_backUnderAnotherPath();
    void reconnectOff_deviceStaysLost();

private:
    bool startStation(bool reconnect, const QList<QPair<QString, int>>& extra = {});
    void deliver(int milk);
    // The label must exist in the window, as the pointer found is used directly.
    QString strip(const char* label) const {
        return m_haupt->findChild<QLabel*>(QString::fromLatin1(label))->text();
    }
    Vorgang& process() { return attachReception(*m_haupt).process(); }
    std::unique_ptr<test::DeviceStation> m_station;
    std::unique_ptr<test::StationSim> m_sim;
    std::unique_ptr<ScriptedResponder> m_responder;
    std::unique_ptr<Haupt> m_haupt;
};

void TestReconnect::init() {
    programend::reset();
    station() = StationContext{};
    catalogue::setLanguage(1);
    m_responder = std::make_unique<ScriptedResponder>();
}

// Qt Test calls this after a failed test as well, at whatever step it stopped. Resetting an empty
// pointer does nothing, so a half-built station is taken down by the same sequence: window,
// devices, simulator, connections, folder.
void TestReconnect::cleanup() {
    m_haupt.reset();
    Devices::install(nullptr);
    m_sim.reset();
    Connections::instance().closeAll();
    m_station.reset();
    m_responder.reset();
    setProgramFolder(QString());
    programend::setRestState({});
    programend::setClosePorts({});
}

// Ports 1 to 5 are configured as relay card, scale, key reader, scanner and dosing card. The
// waiting times are kept short so that a whole delivery fits into the tests' timeouts. Returns
// false if the simulator does not start or if start-up showed a message.
bool TestReconnect::startStation(bool reconnect, const QList<QPair<QString, int>>& extra) {
    QList<QPair<QString, int>> settings{{"relais", 1},           {"Waage", 1},
                                        {"schloss", 1},          {"scanner", 1},
                                        {"Dosierpumpe", 1},      {"COMPortrelais", 1},
                                        {"COMPortwaage", 2},     {"COMPortschloss", 3},
                                        {"COMPortscanner", 4},   {"ComPortDosierpumpe", 5},
                                        {"Probenahmeaktiv", 1},  {"Probenummerlänge", 5},
                                        {"Probewartezeit", 30},  {"Wartezeitstabil", 1},
                                        {"Stabilsignal", 1},     {"Laufzeitpumpe", 2},
                                        {"Wartezeitrührwerk", 1}};
    // Extra settings come after the standard ones; the pumping test passes a second Stabilsignal
    // this way and relies on it taking effect.
    settings += extra;
    m_station = std::make_unique<test::DeviceStation>(settings);
    {
        // The inner block ends the life of the QSettings object, which writes the file to disk
        // before the program starts. A pause of one second between reconnection attempts keeps the
        // waits short.
        QSettings ini(m_station->path("kvt420.ini"), QSettings::IniFormat);
        ini.setValue("Devices/Reconnect", reconnect ? 1 : 0);
        ini.setValue("Devices/ReconnectSeconds", 1);
    }
    Connections::instance().main().exec(
        "INSERT INTO \"Adressen\" (\"Nummer\", \"Name\", \"Code\", \"Aktiv\", \"Kontingent\") "
        "VALUES (4, 'Hof am Bach', '1234567890ABCDEF', 1, 5000)");
    setProgramFolder(m_station->path());
    catalogue::setPath(m_station->path("texte.mdb"));
    m_sim = std::make_unique<test::StationSim>();
    // The tank starts at 100, the weight that the test without reconnection expects to stay on
    // display.
    if (!m_sim->start(m_station->path(), {"--settle", "0.5", "--flow", "40", "--tank", "100"}))
        return false;
    Devices::install(std::make_unique<Devices>());
    m_haupt = std::make_unique<Haupt>();
    startDevices(*m_haupt, false);
    m_haupt->setProcessInterval(100);
    startReception(*m_haupt, false);
    return m_responder->shown.isEmpty();
}

// One delivery from key to stored record, with a scanned sample.
void TestReconnect::deliver(int milk) {
    // The count is taken first because a test may call this more than once; each call waits for
    // exactly one further record.
    const qint64 before = storedDeliveries();
    QCOMPARE(m_sim->command("insert " + Code), "ok insert");
    // Status 13 is the wait for the sample. A scan sent earlier would be dropped, so the number is
    // sent once this status is reached.
    QTRY_COMPARE_WITH_TIMEOUT(process().statusNumber(), 13, 10000);
    QCOMPARE(m_sim->command("scan 77001"), "ok scan");
    QCOMPARE(m_sim->command(QStringLiteral("milk %1").arg(milk)), QStringLiteral("ok milk %1").arg(milk));
    QTRY_COMPARE_WITH_TIMEOUT(storedDeliveries(), before + 1, 30000);
    QCOMPARE(m_sim->command("remove"), "ok remove");
    // Waiting for status 0 lets the next delivery begin from rest. Pump off and stirrer on are
    // then the state the devices must have returned to.
    QTRY_COMPARE_WITH_TIMEOUT(process().statusNumber(), 0, 15000);
    QCOMPARE(m_sim->status()["pump"], "0");
    QCOMPARE(m_sim->status()["stirrer"], "1");
}

// One row for each device, then all five together, so that several losses and reconnections
// overlap.
void TestReconnect::deviceReplugged_atRest_isBackAndADeliveryWorks_data() {
    QTest::addColumn<QStringList>("devices");
    QTest::newRow("relay") << QStringList{"relay"};
    QTest::newRow("scale") << QStringList{"scale"};
    QTest::newRow("keyreader") << QStringList{"keyreader"};
    QTest::newRow("scanner") << QStringList{"scanner"};
    QTest::newRow("dosing") << QStringList{"dosing"};
    QTest::newRow("all at once") << QStringList{"relay", "scale", "keyreader", "scanner", "dosing"};
}

// Checks the whole cycle for a device lost at rest: the loss is logged and shown in the strip, the
// return as well, and afterwards a full delivery runs on the reconnected line.
void TestReconnect::deviceReplugged_atRest_isBackAndADeliveryWorks() {
    QFETCH(QStringList, devices);
    // Simulator device, log name, strip label.
    const QHash<QString, std::pair<QString, QString>> names{{"relay", {"Relaiskarte", "geraetrelais"}},
                                                            {"scale", {"Waage", "geraetwaage"}},
                                                            {"keyreader", {"Magnetschloss", "geraetschloss"}},
                                                            {"scanner", {"Scanner", "geraetscanner"}},
                                                            {"dosing", {"Dosierpumpe", "geraetdosierpumpe"}}};
    QVERIFY(startStation(true));
    // The strip must first report every device of the row as connected, otherwise the later change
    // would prove nothing.
    for (const QString& device : devices)
        QTRY_VERIFY(strip(names[device].second.toLatin1()).endsWith(": verbunden"));

    // All devices of the row are unplugged before the first loss is awaited, and below all are
    // replugged before the first return is awaited.
    for (const QString& device : devices)
        QCOMPARE(m_sim->command("unplug " + device), "ok unplug");
    // The scanner and relay card are not asked anything at rest: their loss shows when the line
    // reports the hang-up.
    for (const QString& device : devices) {
        const auto& [name, label] = names[device];
        QTRY_VERIFY_WITH_TIMEOUT(hasLine(logTexts(m_station->path()), "        " + name + " getrennt: "),
                                 10000);
        QVERIFY(strip(label.toLatin1()).contains("getrennt seit "));
    }

    for (const QString& device : devices)
        QVERIFY(m_sim->command("replug " + device).startsWith("ok replug "));
    for (const QString& device : devices) {
        const auto& [name, label] = names[device];
        QTRY_VERIFY_WITH_TIMEOUT(
            logTexts(m_station->path()).contains("        " + name + " wieder verbunden"), 10000);
        QTRY_VERIFY(strip(label.toLatin1()).endsWith(": verbunden"));
        // With a one-second pause several attempts may fail before the device is back; they must
        // not log the loss again.
        QCOMPARE(countOf(logTexts(m_station->path()), "        " + name + " getrennt: "), 1);
    }

    // Clearing the events removes the wash level set at start and on reconnection, so the "dosing
    // level 30" found below must come from the delivery.
    m_sim->clearEvents();
    deliver(120);
    // The dosing card took the level of the delivery and the wash level again.
    QVERIFY(m_sim->events().contains("dosing level 30"));
    QVERIFY(logTexts(m_station->path()).contains("            Lieferant Nr. 4   120 kg"));
}

// With 1 the process waits for a stable weight, with 0 it takes any. In the second row a filling
// tank would not hold up the weighing, so it is the wait for the pump that has to.
void TestReconnect::relayLostWhilePumping_waitsForThePumpOffThenWeighs_data() {
    QTest::addColumn<int>("stabilsignal");
    QTest::newRow("stable weights only") << 1;
    QTest::newRow("any weight") << 0;
}

// The hardest case: the relay card drops out while the pump runs, so the pump cannot be switched
// off and milk goes on flowing. The process must stay in status 30, without weighing or accepting
// the next key, until the card is back and has confirmed pump off.
void TestReconnect::relayLostWhilePumping_waitsForThePumpOffThenWeighs() {
    QFETCH(int, stabilsignal);
    QVERIFY(startStation(true, {{"Stabilsignal", stabilsignal}}));
    Connections::instance().main().exec(
        "INSERT INTO \"Adressen\" (\"Nummer\", \"Name\", \"Code\", \"Aktiv\", \"Kontingent\") "
        "VALUES (5, 'Moorhof', 'NEXT000000000005', 1, 5000)");
    const double tankBefore = m_sim->status()["tank"].toDouble();
    QCOMPARE(m_sim->command("insert " + Code), "ok insert");
    QTRY_COMPARE_WITH_TIMEOUT(process().statusNumber(), 13, 10000);
    QCOMPARE(m_sim->command("scan 77002"), "ok scan");
    // 1000 is far more than the two rises of 40 awaited below, so milk is still left to pump while
    // the card is away.
    QCOMPARE(m_sim->command("milk 1000"), "ok milk 1000");
    QTRY_COMPARE_WITH_TIMEOUT(process().statusNumber(), 25, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(m_sim->status()["tank"].toDouble() > tankBefore + 40, 10000);
    QCOMPARE(m_sim->command("unplug relay"), "ok unplug");
    QTRY_VERIFY_WITH_TIMEOUT(hasLine(logTexts(m_station->path()), "        Relaiskarte getrennt: "), 10000);
    // The supplier takes the key while the pump, its card away, goes on pumping; the next one comes.
    QCOMPARE(m_sim->command("remove"), "ok remove");
    QTRY_COMPARE_WITH_TIMEOUT(process().statusNumber(), 30, 10000);
    QCOMPARE(m_sim->command("insert NEXT000000000005"), "ok insert");
    // A further rise of 40 after the key was removed proves that the pump is really running when
    // the checks below find nothing weighed and nobody logged on.
    const double whileAway = m_sim->status()["tank"].toDouble();
    QTRY_VERIFY_WITH_TIMEOUT(m_sim->status()["tank"].toDouble() > whileAway + 40, 10000);
    // No weighing and no logon while the pump may still run.
    QCOMPARE(process().statusNumber(), 30);
    QCOMPARE(storedDeliveries(), qint64(0));
    QVERIFY(!logTexts(m_station->path()).contains("    Schlüssel NEXT000000000005 angemeldet."));
    // The process keeps checking during the whole wait, but the message may appear only once.
    QCOMPARE(
        countOf(logTexts(m_station->path()), "          Relaiskarte getrennt, Pumpe aus nicht bestätigt"), 1);

    // The trace is switched on and the events cleared before the card returns, so that the very
    // first bytes sent to it are recorded.
    QCOMPARE(m_sim->command("trace relay on"), "ok trace relay on");
    m_sim->clearEvents();
    QVERIFY(m_sim->command("replug relay").startsWith("ok replug"));
    QVERIFY(m_sim->waitForEvent("relay pump off", 15000));
    // Read after the pump-off event, so this is the final level that the weighing has to find.
    const double tankAfter = m_sim->status()["tank"].toDouble();
    // Check byte 0, then pump off (preselect 22, confirmation 23) before anything else.
    const QStringList bytes = relayBytes(m_sim->events());
    // The bytes are hexadecimal: 16 is 22 and 17 is 23. If fewer than three have arrived, mid
    // returns what there is and the comparison fails.
    QVERIFY2(bytes.mid(0, 3) == (QStringList{"00", "16", "17"}), qPrintable(bytes.join(' ')));
    QTRY_COMPARE_WITH_TIMEOUT(storedDeliveries(), qint64(1), 30000);

    // One record, weighed after the pump stopped: all the milk that went into the tank.
    Statement st = Connections::instance().main().prepare(
        "SELECT \"Gewicht\", \"GewichtBeginn\", \"GewichtEnde\", \"AdresseNummer\" FROM \"Übernahmen\"");
    QVERIFY(st.step());
    // If the tank went from 100 to 350, a record between 249 and 251 is accepted. A weighing taken
    // while the pump still ran would come out lower by what flowed in afterwards.
    QVERIFY2(qAbs(st.currency(0).toDouble() - (tankAfter - tankBefore)) <= 1.0,
             qPrintable(QStringLiteral("stored %1 kg, the tank took %2 kg")
                            .arg(st.currency(0).toDouble())
                            .arg(tankAfter - tankBefore)));
    // The record must belong to supplier 4, whose key started the delivery, although the key of
    // supplier 5 was already in the reader when it was stored.
    QCOMPARE(st.int64(3), qint64(4));
    QCOMPARE(m_haupt->findChild<QLineEdit*>("txtpumpe")->text(), "Aus");
    // The next supplier logs on only after the record was stored.
    QTRY_VERIFY_WITH_TIMEOUT(
        logTexts(m_station->path()).contains("    Schlüssel NEXT000000000005 angemeldet."), 15000);
    const QStringList log = logTexts(m_station->path());
    QVERIFY(log.indexOf(QRegularExpression("^            Lieferant Nr. 4 ")) <
            log.indexOf("    Schlüssel NEXT000000000005 angemeldet."));
    // Exactly one delivery line also means that the first indexOf above found a real position and
    // not -1.
    QCOMPARE(countOf(log, "            Lieferant Nr. "), 1);
}

// A card that is back on its line but does not answer makes each attempt wait for a reply. These
// waits must not hold up the process or make it miss a key.
void TestReconnect::silentDosingCardRetried_deliveriesGoOnAndEveryKeyIsSeen() {
    QVERIFY(startStation(true));
    QCOMPARE(m_sim->command("unplug dosing"), "ok unplug");
    QTRY_VERIFY_WITH_TIMEOUT(hasLine(logTexts(m_station->path()), "        Dosierpumpe getrennt: "), 10000);
    // Back on its line, but the card does not answer: it is tried again and again meanwhile.
    QCOMPARE(m_sim->command("fault dosing silent"), "ok fault dosing silent");
    QVERIFY(m_sim->command("replug dosing").startsWith("ok replug"));
    QCOMPARE(m_sim->command("trace dosing on"), "ok trace dosing on");
    m_sim->clearEvents();
    // The two amounts differ, so each delivery can be found by its own line in the log.
    deliver(80);
    deliver(60);
    QVERIFY(m_sim->events().contains("dosing got 8a")); // the check was tried during the deliveries
    const QStringList log = logTexts(m_station->path());
    // Two logons and two logoffs for two deliveries: no insertion or removal of the key was missed
    // or reported twice while the card was being tried.
    QCOMPARE(countOf(log, "    Schlüssel 1234567890ABCDEF angemeldet."), 2);
    QCOMPARE(countOf(log, "    Schlüssel abgemeldet."), 2);
    QVERIFY(log.contains("            Lieferant Nr. 4   80 kg"));
    QVERIFY(log.contains("            Lieferant Nr. 4   60 kg"));
    // The answering line alone does not count as a return; as long as the card is silent it must
    // not be reported as connected.
    QVERIFY(!log.contains("        Dosierpumpe wieder verbunden"));
    // Once the card answers again it is back, and hears the wash level.
    QCOMPARE(m_sim->command("fault dosing none"), "ok fault dosing none");
    QTRY_VERIFY_WITH_TIMEOUT(logTexts(m_station->path()).contains("        Dosierpumpe wieder verbunden"),
                             90000);
    QCOMPARE(m_sim->status()["level"], "30");
}

// The loss of the reader must not be taken for the removal of the key, which would end the
// delivery, nor its return for a new key, which would begin a second one.
void TestReconnect::keyReaderLostDuringDelivery_keyStillInKeepsOneDelivery() {
    QVERIFY(startStation(true));
    QCOMPARE(m_sim->command("insert " + Code), "ok insert");
    QTRY_COMPARE_WITH_TIMEOUT(process().statusNumber(), 13, 10000);
    QCOMPARE(m_sim->command("scan 77003"), "ok scan");
    QCOMPARE(m_sim->command("milk 150"), "ok milk 150");
    QTRY_COMPARE_WITH_TIMEOUT(process().statusNumber(), 25, 10000);
    QCOMPARE(m_sim->command("unplug keyreader"), "ok unplug");
    QTRY_VERIFY_WITH_TIMEOUT(hasLine(logTexts(m_station->path()), "        Magnetschloss getrennt: "), 10000);
    QVERIFY(m_sim->command("replug keyreader").startsWith("ok replug"));
    // The reader announces the key still in it: the same supplier, the same delivery.
    QTRY_VERIFY_WITH_TIMEOUT(
        logTexts(m_station->path()).contains("    Schlüssel 1234567890ABCDEF weiterhin gesteckt."), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(storedDeliveries(), qint64(1), 30000);
    // Storing the record does not log the supplier off; that happens when the key is removed.
    QVERIFY(process().isLoggedOn());
    QCOMPARE(m_sim->command("remove"), "ok remove");
    QTRY_COMPARE_WITH_TIMEOUT(process().statusNumber(), 0, 15000);
    const QStringList log = logTexts(m_station->path());
    // One record with the full 150 and one logoff show that the interruption neither split the
    // delivery nor ended it early.
    QCOMPARE(countOf(log, "            Lieferant Nr. 4   150 kg"), 1);
    QCOMPARE(countOf(log, "    Schlüssel abgemeldet."), 1);
}

// An adapter may come back under another device path, so the program has to follow the COM port to
// its new terminal instead of reopening the old path.
void TestReconnect::keyReader_backUnderAnotherPath() {
    QVERIFY(startStation(true));
    const QString before = m_sim->command("ports");
    QCOMPARE(m_sim->command("unplug keyreader"), "ok unplug");
    QTRY_VERIFY_WITH_TIMEOUT(hasLine(logTexts(m_station->path()), "        Magnetschloss getrennt: "), 10000);
    // Another terminal takes the freed number, as another adapter may take the old device path. The
    // number is free only once both the simulator and the program have let go of it.
    const QString oldPath = QRegularExpression("keyreader=COM\\d+:(\\S+)").match(before).captured(1);
    QVERIFY2(!oldPath.isEmpty(), qPrintable(before));
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(oldPath), 10000);
    QList<int> held;
    // Terminals are opened until the old path is in use again. All of them are kept open, since a
    // closed one would give its number back; the limit of 256 ends the search in any case.
    for (int n = 0; n < 256; ++n) {
        // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test
        // process.
        const int fd = posix_openpt(O_RDWR | O_NOCTTY);
        QVERIFY(fd >= 0 && grantpt(fd) == 0 && unlockpt(fd) == 0);
        held << fd;
        // Ours now, or another program's: either way the replugged reader cannot get it back.
        if (QString::fromLocal8Bit(ptsname(fd)) == oldPath || QFile::exists(oldPath))
            break;
    }
    const QString reply = m_sim->command("replug keyreader");
    // The held terminals may be released only now, after the simulator has opened a new one for
    // the reader.
    for (const int fd : held)
        ::close(fd);
    // The path is everything from the third word of the reply on. It must not occur in the earlier
    // list, which holds the paths of all ports before the loss.
    const QString path = reply.section(' ', 2);
    QVERIFY2(!path.isEmpty() && !before.contains(path), qPrintable(before + " / " + reply));
    QTRY_VERIFY_WITH_TIMEOUT(logTexts(m_station->path()).contains("        Magnetschloss wieder verbunden"),
                             10000);
    // A supplier name in the form proves that the key was read over the new path and not just that
    // the port was opened.
    QCOMPARE(m_sim->command("insert " + Code), "ok insert");
    QTRY_COMPARE_WITH_TIMEOUT(m_haupt->findChild<QLineEdit*>("txtname")->text(), "Hof am Bach", 10000);
}

// With the setting off, the loss is still noticed by the channel, but nothing may try to get the
// device back, even when the adapter is plugged in again.
void TestReconnect::reconnectOff_deviceStaysLost() {
    QVERIFY(startStation(false));
    QCOMPARE(m_sim->command("unplug scale"), "ok unplug");
    QTRY_VERIFY_WITH_TIMEOUT(devices().channel(Devices::Kind::Scale).lineLost(), 5000);
    QVERIFY(m_sim->command("replug scale").startsWith("ok replug"));
    QCOMPARE(m_sim->command("trace scale on"), "ok trace scale on");
    // Three reconnection pauses: a reconnecting station would have asked the new line for a weight.
    QVERIFY(!m_sim->waitForEventStarting("scale got", 3500));
    // The field keeps the last weight, the 100 the tank started with.
    QCOMPARE(m_haupt->findChild<QLineEdit*>("txtgesamtgewicht")->text(), "100");
    const QStringList log = logTexts(m_station->path());
    // The channel knows its line is lost, yet the watch neither logs a loss or a return nor counts
    // the scale as lost, since both belong to reconnection.
    QVERIFY(!hasLine(log, "        Waage getrennt"));
    QVERIFY(!hasLine(log, "        Waage wieder verbunden"));
    QVERIFY(!attachReception(*m_haupt).watch().isLost(Devices::Kind::Scale));
}

// The moc output is included after the class because the Q_OBJECT class is defined in this source
// file and not in a header.
QTEST_MAIN(TestReconnect)
#include "tst_reconnect.moc"
