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

const QString Code = QStringLiteral("1234567890ABCDEF");

bool hasLine(const QStringList& log, const QString& beginning) {
    return std::any_of(log.begin(), log.end(), [&](const QString& l) { return l.startsWith(beginning); });
}

int countOf(const QStringList& log, const QString& beginning) {
    return int(
        std::count_if(log.begin(), log.end(), [&](const QString& l) { return l.startsWith(beginning); }));
}

qint64 storedDeliveries() {
    Statement st =
        Connections::instance().main().prepare(QStringLiteral("SELECT COUNT(*) FROM \"Übernahmen\""));
    return st.step() ? st.int64(0) : -1;
}

// The bytes the relay card received since the trace began, in order, as hex pairs.
QStringList relayBytes(const QStringList& events) {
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
    void relayLostWhilePumping_deliveryStoredOnce_pumpOffFirstWhenBack();
    void keyReader_backUnderAnotherPath();
    void reconnectOff_deviceStaysLost();

private:
    bool startStation(bool reconnect);
    void deliver(int milk);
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

bool TestReconnect::startStation(bool reconnect) {
    const QList<QPair<QString, int>> settings{{"relais", 1},           {"Waage", 1},
                                              {"schloss", 1},          {"scanner", 1},
                                              {"Dosierpumpe", 1},      {"COMPortrelais", 1},
                                              {"COMPortwaage", 2},     {"COMPortschloss", 3},
                                              {"COMPortscanner", 4},   {"ComPortDosierpumpe", 5},
                                              {"Probenahmeaktiv", 1},  {"Probenummerlänge", 5},
                                              {"Probewartezeit", 30},  {"Wartezeitstabil", 1},
                                              {"Stabilsignal", 1},     {"Laufzeitpumpe", 2},
                                              {"Wartezeitrührwerk", 1}};
    m_station = std::make_unique<test::DeviceStation>(settings);
    {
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
    const qint64 before = storedDeliveries();
    QCOMPARE(m_sim->command("insert " + Code), "ok insert");
    QTRY_COMPARE_WITH_TIMEOUT(process().statusNumber(), 13, 10000);
    QCOMPARE(m_sim->command("scan 77001"), "ok scan");
    QCOMPARE(m_sim->command(QStringLiteral("milk %1").arg(milk)), QStringLiteral("ok milk %1").arg(milk));
    QTRY_COMPARE_WITH_TIMEOUT(storedDeliveries(), before + 1, 30000);
    QCOMPARE(m_sim->command("remove"), "ok remove");
    QTRY_COMPARE_WITH_TIMEOUT(process().statusNumber(), 0, 15000);
    QCOMPARE(m_sim->status()["pump"], "0");
    QCOMPARE(m_sim->status()["stirrer"], "1");
}

void TestReconnect::deviceReplugged_atRest_isBackAndADeliveryWorks_data() {
    QTest::addColumn<QStringList>("devices");
    QTest::newRow("relay") << QStringList{"relay"};
    QTest::newRow("scale") << QStringList{"scale"};
    QTest::newRow("keyreader") << QStringList{"keyreader"};
    QTest::newRow("scanner") << QStringList{"scanner"};
    QTest::newRow("dosing") << QStringList{"dosing"};
    QTest::newRow("all at once") << QStringList{"relay", "scale", "keyreader", "scanner", "dosing"};
}

void TestReconnect::deviceReplugged_atRest_isBackAndADeliveryWorks() {
    QFETCH(QStringList, devices);
    // Simulator device, log name, strip label.
    const QHash<QString, std::pair<QString, QString>> names{{"relay", {"Relaiskarte", "geraetrelais"}},
                                                            {"scale", {"Waage", "geraetwaage"}},
                                                            {"keyreader", {"Magnetschloss", "geraetschloss"}},
                                                            {"scanner", {"Scanner", "geraetscanner"}},
                                                            {"dosing", {"Dosierpumpe", "geraetdosierpumpe"}}};
    QVERIFY(startStation(true));
    for (const QString& device : devices)
        QTRY_VERIFY(strip(names[device].second.toLatin1()).endsWith(": verbunden"));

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
        QCOMPARE(countOf(logTexts(m_station->path()), "        " + name + " getrennt: "), 1);
    }

    m_sim->clearEvents();
    deliver(120);
    // The dosing card took the level of the delivery and the wash level again.
    QVERIFY(m_sim->events().contains("dosing level 30"));
    QVERIFY(logTexts(m_station->path()).contains("            Lieferant Nr. 4   120 kg"));
}

void TestReconnect::relayLostWhilePumping_deliveryStoredOnce_pumpOffFirstWhenBack() {
    QVERIFY(startStation(true));
    QCOMPARE(m_sim->command("insert " + Code), "ok insert");
    QTRY_COMPARE_WITH_TIMEOUT(process().statusNumber(), 13, 10000);
    QCOMPARE(m_sim->command("scan 77002"), "ok scan");
    QCOMPARE(m_sim->command("milk 200"), "ok milk 200");
    QTRY_COMPARE_WITH_TIMEOUT(process().statusNumber(), 25, 10000);
    QCOMPARE(m_sim->command("unplug relay"), "ok unplug");

    // The milk runs out, the run-on rule ends the delivery and it is stored on the scale's weights,
    // though the pump-off cannot be confirmed.
    QTRY_COMPARE_WITH_TIMEOUT(storedDeliveries(), qint64(1), 30000);
    QStringList log = logTexts(m_station->path());
    QVERIFY(hasLine(log, "        Relaiskarte getrennt: "));
    QVERIFY(log.contains("          Relaiskarte getrennt, Pumpe aus nicht bestätigt"));
    QVERIFY(log.contains("            Lieferant Nr. 4   200 kg"));
    QCOMPARE(m_sim->status()["pump"], "1"); // the card is away: the pump still runs
    // Without the card the stirrer cannot start again: the process waits at status 50.
    QTRY_COMPARE_WITH_TIMEOUT(process().statusNumber(), 50, 10000);

    QVERIFY(m_sim->command("replug relay").startsWith("ok replug"));
    QCOMPARE(m_sim->command("trace relay on"), "ok trace relay on");
    m_sim->clearEvents();
    QTRY_COMPARE_WITH_TIMEOUT(process().statusNumber(), 0, 15000);
    QTRY_COMPARE(m_sim->status()["pump"], "0");
    QCOMPARE(m_sim->status()["stirrer"], "1");
    // Check byte 0, then pump off (preselect 22, confirmation 23) before anything else.
    const QStringList bytes = relayBytes(m_sim->events());
    QVERIFY2(bytes.mid(0, 3) == (QStringList{"00", "16", "17"}), qPrintable(bytes.join(' ')));
    QCOMPARE(m_haupt->findChild<QLineEdit*>("txtpumpe")->text(), "Aus");
    QCOMPARE(storedDeliveries(), qint64(1));
    log = logTexts(m_station->path());
    QCOMPARE(countOf(log, "            Lieferant Nr. "), 1);
    QVERIFY(log.contains("        Relaiskarte wieder verbunden"));
}

void TestReconnect::keyReader_backUnderAnotherPath() {
    QVERIFY(startStation(true));
    const QString before = m_sim->command("ports");
    QCOMPARE(m_sim->command("unplug keyreader"), "ok unplug");
    QTRY_VERIFY_WITH_TIMEOUT(hasLine(logTexts(m_station->path()), "        Magnetschloss getrennt: "), 10000);
    // Another terminal takes the freed number, as another adapter may take the old device path.
    const int other = posix_openpt(O_RDWR | O_NOCTTY);
    QVERIFY(other >= 0 && grantpt(other) == 0 && unlockpt(other) == 0);
    const QString reply = m_sim->command("replug keyreader");
    ::close(other);
    const QString path = reply.section(' ', 2);
    QVERIFY2(!path.isEmpty() && !before.contains(path), qPrintable(before + " / " + reply));
    QTRY_VERIFY_WITH_TIMEOUT(logTexts(m_station->path()).contains("        Magnetschloss wieder verbunden"),
                             10000);
    QCOMPARE(m_sim->command("insert " + Code), "ok insert");
    QTRY_COMPARE_WITH_TIMEOUT(m_haupt->findChild<QLineEdit*>("txtname")->text(), "Hof am Bach", 10000);
}

void TestReconnect::reconnectOff_deviceStaysLost() {
    QVERIFY(startStation(false));
    QCOMPARE(m_sim->command("unplug scale"), "ok unplug");
    QTRY_VERIFY_WITH_TIMEOUT(devices().channel(Devices::Kind::Scale).lineLost(), 5000);
    QVERIFY(m_sim->command("replug scale").startsWith("ok replug"));
    QCOMPARE(m_sim->command("trace scale on"), "ok trace scale on");
    // Three reconnection pauses: a reconnecting station would have asked the new line for a weight.
    QVERIFY(!m_sim->waitForEventStarting("scale got", 3500));
    QCOMPARE(m_haupt->findChild<QLineEdit*>("txtgesamtgewicht")->text(), "100");
    const QStringList log = logTexts(m_station->path());
    QVERIFY(!hasLine(log, "        Waage getrennt"));
    QVERIFY(!hasLine(log, "        Waage wieder verbunden"));
    QVERIFY(!attachReception(*m_haupt).watch().isLost(Devices::Kind::Scale));
}

QTEST_MAIN(TestReconnect)
#include "tst_reconnect.moc"
