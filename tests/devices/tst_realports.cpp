/*
 * Starts the station program's device layer against a simulator on pseudo-terminals and checks
 * what start-up, polling and device calls leave behind. Each test hands settings and simulator
 * arguments to startStation, then drives the simulator with text commands and compares their
 * effect in the form's fields, the event log, the database and the simulator's own status. Device
 * state, connections, program folder and program-end hooks are process-wide, so init resets them
 * and cleanup takes the station down in a fixed order. Effects that reach the program through
 * polling are awaited with QTRY macros; direct calls are compared at once.
 */
#include "StationSim.h"
#include "app/DeviceStart.h"
#include "app/Haupt.h"
#include "app/ReceptionStart.h"
#include "core/Clock.h"
#include "core/Messages.h"
#include "core/ProgramEnd.h"
#include "core/ProgramFolder.h"
#include "devices/Devices.h"
#include "devices/DosingCard.h"
#include "devices/RelayCard.h"
#include "devices/Scale.h"
#include "devices/SerialChannel.h"
#include "log/EventLog.h"
#include "reception/Reception.h"
#include "reception/Vorgang.h"
#include "support/ScriptedResponder.h"
#include "texts/Catalogue.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

using namespace kvt;
using test::logTexts;

namespace {

// The column name goes into the SQL text as a quoted identifier, because a bound parameter can
// stand for a value but not for a column. Without a row the result is -1, which matches none of
// the expected port numbers.
int setting(const QString& field) {
    Statement st = Connections::instance().main().prepare(
        QStringLiteral("SELECT %1 FROM \"Einstellungen\"").arg(quoted(field)));
    return st.step() ? st.int32(0) : -1;
}

// Control names such as txtrührwerk contain umlauts, so the bytes have to be read as UTF-8 to
// match.
QString text(Haupt& haupt, const char* name) {
    return haupt.control<QLineEdit>(QString::fromUtf8(name))->text();
}

using Settings = QList<QPair<QString, int>>;
} // namespace

// The station program's serial lines against the simulator on pseudo-terminals.
class TestRealPorts : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void start_findsDevicesOnOtherPortsAndStoresThem();
    void start_zeroesTypeThreeScaleAndSwitchesRelayThreeOn();
    void keyReader_logsSupplierOnWithQuotaAndOff();
    void scanner_showsSampleNumberOnlyInStatus13();
    void unpluggedDevices_giveErrorTextsAndFreezeDisplays();
    void simulatedFaults_giveTheirResultTexts_data();
    void simulatedFaults_giveTheirResultTexts();

private:
    // Returns false when the simulator does not start. m_haupt is then still empty, so a test has
    // to stop there; the QVERIFY around each call does that.
    bool startStation(const Settings& settings, const QStringList& simArguments);
    std::unique_ptr<test::DeviceStation> m_station;
    std::unique_ptr<test::StationSim> m_sim;
    std::unique_ptr<ScriptedResponder> m_responder;
    std::unique_ptr<Haupt> m_haupt;
    // Tests set a status through one call and read it through a later one, so repeated calls must
    // reach the same Vorgang for the same window.
    Vorgang& process() { return attachReception(*m_haupt).process(); }
};

// The station context and the authorisation outlive a test, so both are overwritten with default
// values. The language is fixed because the tests compare literal texts.
void TestRealPorts::init() {
    programend::reset();
    station() = StationContext{};
    authorisation() = Authorisation{};
    catalogue::setLanguage(1);
    m_responder = std::make_unique<ScriptedResponder>();
}

// The order follows the dependencies: the window goes before the devices it shows, the devices
// before the simulator at the other end of their lines, and the database connections before the
// station whose folder holds the files. Emptying the rest state and the port closing last keeps
// program-end actions of one test out of the next.
void TestRealPorts::cleanup() {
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

// The settings, the program folder and the text path must be in place and the simulator running
// before startDevices, which reads the configured ports and looks for the devices on them.
bool TestRealPorts::startStation(const Settings& settings, const QStringList& simArguments) {
    m_station = std::make_unique<test::DeviceStation>(settings);
    setProgramFolder(m_station->path());
    catalogue::setPath(m_station->path("texte.mdb"));
    m_sim = std::make_unique<test::StationSim>();
    if (!m_sim->start(m_station->path(), simArguments))
        return false;
    Devices::install(std::make_unique<Devices>());
    m_haupt = std::make_unique<Haupt>();
    startDevices(*m_haupt, false);
    return true;
}

// Covers the search for devices whose stored port is wrong. The scale is stored as 2 but sits on
// 1, the key reader as 3 but on 2, the relay card as 1 but on 3, the dosing card as 6 but on 5;
// the scanner's 4 is right and must stay.
void TestRealPorts::start_findsDevicesOnOtherPortsAndStoresThem() {
    // COM1 scale, COM2 key reader, COM3 relay card, COM4 scanner, COM5 dosing card; configured
    // one place off, the key reader on the relay card's port.
    const Settings settings{{"relais", 1},         {"Waage", 1},
                            {"schloss", 1},        {"scanner", 1},
                            {"Dosierpumpe", 1},    {"COMPortrelais", 1},
                            {"COMPortwaage", 2},   {"COMPortschloss", 3},
                            {"COMPortscanner", 4}, {"ComPortDosierpumpe", 6}};
    QVERIFY(startStation(settings, {"--port", "scale=1", "--port", "keyreader=2", "--port", "relay=3",
                                    "--port", "scanner=4", "--port", "dosing=5"}));
    const StationContext& st = station();
    // value(0) yields an empty entry when nothing was shown, so the failure message can be built
    // even from an empty list.
    QVERIFY2(m_responder->shown.isEmpty(), qPrintable(m_responder->shown.value(0).text));
    QVERIFY(st.relayConnected && st.scaleConnected && st.keyReaderConnected && st.scannerConnected &&
            st.dosingConnected);
    // These values are read back from the database, so they prove that the ports found were stored
    // and not just used for this run.
    QCOMPARE(setting("COMPortrelais"), 3);
    QCOMPARE(setting("COMPortwaage"), 1);
    QCOMPARE(setting("COMPortschloss"), 2);
    QCOMPARE(setting("COMPortscanner"), 4);
    QCOMPARE(setting("ComPortDosierpumpe"), 5);
    // The configuration in memory has to follow the stored value, or the running program would go
    // on with port 2.
    QCOMPARE(st.config.COMPortwaage, qint16(1));
    // The scale logged its failed port 0; port 3 (the relay card's) was skipped, not tried.
    const QStringList log = logTexts(m_station->path());
    QCOMPARE(log, QStringList{"        Port für Waage nicht geöffnet"});
    // Rest state: pump off, stirrer on, dosing card at the wash level.
    const auto sim = m_sim->status();
    // The simulator's state is compared first and the program's own idea of it afterwards, since a
    // display could say "Ein" without the relay having switched.
    QCOMPARE(sim["pump"], "0");
    QCOMPARE(sim["stirrer"], "1");
    QCOMPARE(sim["level"], "30");
    QVERIFY(process().stirrerOn());
    QCOMPARE(text(*m_haupt, "txtrührwerk"), "Ein");
    QCOMPARE(text(*m_haupt, "txtpumpe"), "Aus");
    QCOMPARE(text(*m_haupt, "txtdosierpumpe"), "30");
}

// The tank holds 480 at start, so zeroing makes 480.0 the simulator's zero point. When the tank
// rises to 730, the terminal reports 730 - 480 = 250, and that must appear both as total and as
// single weight.
void TestRealPorts::start_zeroesTypeThreeScaleAndSwitchesRelayThreeOn() {
    const Settings settings{{"relais", 1}, {"Waage", 3}, {"COMPortrelais", 1}, {"COMPortwaage", 2}};
    QVERIFY(startStation(settings, {"--scale", "3", "--tank", "480", "--no", "keyreader", "--no", "scanner",
                                    "--no", "dosing", "--port", "relay=1", "--port", "scale=2"}));
    QVERIFY(m_responder->shown.isEmpty());
    QVERIFY(station().scaleConnected);
    const auto sim = m_sim->status();
    QCOMPARE(sim["zero"], "480.0");
    QCOMPARE(sim["relay3"], "1");
    QVERIFY(m_sim->events().indexOf("relay relay3 off") < m_sim->events().indexOf("scale zeroed"));
    // The zeroed terminal shows the weight added since.
    QCOMPARE(m_sim->command("tank 730"), "ok tank 730");
    // The new weight arrives with a later poll of the scale, hence the retrying comparison. The
    // single weight can be compared directly once the total is there.
    QTRY_COMPARE(text(*m_haupt, "txtgesamtgewicht"), "250");
    QCOMPARE(text(*m_haupt, "txteinzelgewicht"), "250");
}

void TestRealPorts::keyReader_logsSupplierOnWithQuotaAndOff() {
    const Settings settings{{"schloss", 2}, {"COMPortschloss", 1}, {"Beginnmonat", 9}};
    QVERIFY(startStation(settings, {"--key", "2", "--no", "relay", "--scale", "0", "--no", "scanner", "--no",
                                    "dosing", "--port", "keyreader=1"}));
    Database& db = Connections::instance().main();
    db.exec("INSERT INTO \"Adressen\" (\"Nummer\", \"Name\", \"Anschrift1\", \"Anschrift2\", \"Code\", "
            "\"Aktiv\", "
            "\"Kontingent\", \"Kontingentmonat\") VALUES (17, 'Hof Berger  ', 'Dorfstr. 3', '8700 Lenz', "
            "'AB12CD34EF56GH78', 1, 120000.4, 0)");
    // Deliveries refer to the address by its record id, which is not the supplier number 17.
    const qint64 supplier = db.lastInsertId();
    // A delivery before and one inside the quota year that began on 1 October.
    const QDate today = Clock::instance().now().date();
    // From January to September the current quota year began in the previous calendar year: in May
    // 2024 the two dates are 20231001 and 20230930. From October on it is the current year.
    const int year = today.month() < 10 ? today.year() - 1 : today.year();
    const QString inside = QString::number(year) + "1001", before = QString::number(year) + "0930";
    for (const auto& [date, weight] : {std::pair{before, 900}, std::pair{inside, 1500}})
        db.prepare(
              "INSERT INTO \"Übernahmen\" (\"Adresse\", \"DatumBeginn\", \"Gewicht\") VALUES (?1, ?2, ?3)")
            .bind(1, supplier)
            .bind(2, date)
            .bind(3, weight)
            .exec();

    QCOMPARE(m_sim->command("split AB12CD34EF56GH78 10"), "ok split");
    // The stored name ends in two blanks, and the field must show it without them.
    QTRY_COMPARE_WITH_TIMEOUT(text(*m_haupt, "txtname"), "Hof Berger", 5000);
    QCOMPARE(text(*m_haupt, "txtcode"), "AB12CD34EF56GH78");
    QCOMPARE(text(*m_haupt, "txtnummer"), "17");
    QCOMPARE(text(*m_haupt, "txtanschrift2"), "8700 Lenz");
    QCOMPARE(text(*m_haupt, "txtkontingent"), "120.000");
    QCOMPARE(text(*m_haupt, "txtgeliefert"), "1.500");
    QCOMPARE(text(*m_haupt, "txtrest"), "118.500");
    QVERIFY(m_haupt->control<QLabel>("pankontingent")
                ->text()
                .endsWith(textlesen("stamm", "optadressenjahr", "caption")));
    QCOMPARE(process().statusNumber(), 10);

    // The status is set directly instead of going through a delivery, so that the key is removed
    // during pumping. That must lead to status 30 and clear the supplier's fields.
    process().setStatus(DeliveryStatus::Pumping);
    QCOMPARE(m_sim->command("remove"), "ok remove");
    QTRY_COMPARE_WITH_TIMEOUT(text(*m_haupt, "txtname"), "", 5000);
    QCOMPARE(process().statusNumber(), 30);
    QCOMPARE(text(*m_haupt, "txtcode"), "");
    QCOMPARE(text(*m_haupt, "txtgeliefert"), "");
    QCOMPARE(logTexts(m_station->path()),
             (QStringList{"    Schlüssel AB12CD34EF56GH78 angemeldet.", "    Schlüssel abgemeldet."}));
}

// The first scan comes before the program waits for a sample and must vanish; the second comes in
// SampleWait and must be shown and logged.
void TestRealPorts::scanner_showsSampleNumberOnlyInStatus13() {
    const Settings settings{{"scanner", 1}, {"COMPortscanner", 1}};
    QVERIFY(startStation(
        settings,
        // Whole scans: the first one must be on the line entirely before its emptied line is waited for.
        {"--scale", "0", "--key", "0", "--no", "relay", "--no", "dosing", "--port", "scanner=1", "--whole"}));
    QLineEdit* field = m_haupt->control<QLineEdit>("txtprobenummer");
    // The spy counts changes of the field. Exactly one at the end proves that the first number did
    // not appear even for a moment, which a look at the final text could not.
    QSignalSpy shown(field, &QLineEdit::textChanged);
    QCOMPARE(m_sim->command("scan 11111111111"), "ok scan");
    // The scan is read and dropped once the scanner's poll has emptied the line.
    QTRY_VERIFY_WITH_TIMEOUT(devices().channel(Devices::Kind::Scanner).charactersWaiting() == 0, 5000);
    process().setStatus(DeliveryStatus::SampleWait);
    QCOMPARE(m_sim->command("scan 22222222222"), "ok scan");
    QTRY_COMPARE_WITH_TIMEOUT(field->text(), "22222222222", 5000);
    QCOMPARE(shown.count(), 1);
    QCOMPARE(logTexts(m_station->path()), QStringList{"        Probe Nr. 22222222222 gescannt"});
}

// Both adapters are pulled during operation. The scale's loss is noticed by its own poll, the
// relay card's by the next command sent to it.
void TestRealPorts::unpluggedDevices_giveErrorTextsAndFreezeDisplays() {
    const Settings settings{{"relais", 1}, {"Waage", 2}, {"COMPortrelais", 1}, {"COMPortwaage", 2}};
    QVERIFY(startStation(settings, {"--scale", "2", "--tank", "640", "--key", "0", "--no", "scanner", "--no",
                                    "dosing", "--port", "relay=1", "--port", "scale=2"}));
    QTRY_COMPARE(text(*m_haupt, "txtgesamtgewicht"), "640");
    QCOMPARE(m_sim->command("unplug scale"), "ok unplug");
    QCOMPARE(m_sim->command("unplug relay"), "ok unplug");
    // The scale's poll meets the dead line and gives the port back.
    QTRY_VERIFY_WITH_TIMEOUT(devices().channel(Devices::Kind::Scale).lineLost(), 5000);
    // Compared after the loss was noticed, so it shows that the last weight stays in the field and
    // is not blanked or set to zero.
    QCOMPARE(text(*m_haupt, "txtgesamtgewicht"), "640");
    // A closed pseudo-terminal makes reads fail: the exchange ends with the other-error text.
    QCOMPARE(devices().relay().pumpeEin(), "Sonstiger Fehler beim Einschalten Pumpe");
    // The button takes the same failing path, and the process must not note the pump as running
    // when the card did not confirm it.
    m_haupt->control<QPushButton>("cmdpumpeein")->click();
    QVERIFY(!process().pumpOn());
}

// Each row names a device, the fault put on it and the texts its command may return. For the
// dosing card an answer of the wrong length is a transmission error, while one of the right length
// with wrong content means the level was not set.
void TestRealPorts::simulatedFaults_giveTheirResultTexts_data() {
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("result"); // the texts allowed, separated by |
    QTest::newRow("relay silent") << "relay"
                                  << "silent"
                                  << "Zeitüberschreitung Vorwahl Ein Pumpe";
    QTest::newRow("relay wrong echo") << "relay"
                                      << "echo"
                                      << "Übertragungsfehler Vorwahl Ein Pumpe";
    // Whether the program finds the flooded line busy for a whole second depends on how the two
    // processes are scheduled; either way the babble is never taken for the card's echo.
    QTest::newRow("relay chatter") << "relay"
                                   << "chatter"
                                   << "|Übertragungsfehler Vorwahl Ein Pumpe";
    QTest::newRow("dosing wrong confirmation") << "dosing"
                                               << "echo"
                                               << "Stufe nicht gesetzt";
    QTest::newRow("dosing short answer") << "dosing"
                                         << "length"
                                         << "Übertragungsfehler Dosierpumpe Stufe";
    QTest::newRow("dosing garbage of the right length") << "dosing"
                                                        << "garbage"
                                                        << "Stufe nicht gesetzt";
}

// Each row sends one command to the faulty device: pump on for the relay card, level 2999 for the
// dosing card. 2999 is 11 * 256 + 183, so the confirmation carries the high byte first.
void TestRealPorts::simulatedFaults_giveTheirResultTexts() {
    QFETCH(QString, device);
    QFETCH(QString, fault);
    QFETCH(QString, result);
    const Settings settings{
        {"relais", 1}, {"Dosierpumpe", 1}, {"COMPortrelais", 1}, {"ComPortDosierpumpe", 2}};
    QVERIFY(startStation(settings, {"--scale", "0", "--key", "0", "--no", "scanner", "--port", "relay=1",
                                    "--port", "dosing=2"}));
    QVERIFY(station().relayConnected && station().dosingConnected);
    // The fault is switched on after start-up, because the device must first be found and
    // connected without it.
    QCOMPARE(m_sim->command(QStringLiteral("fault %1 %2").arg(device, fault)),
             QStringLiteral("ok fault %1 %2").arg(device, fault));
    // 2999 is confirmed as 11, 183; the simulator's garbage is seeded and never matches it.
    const QString actual =
        device == "relay" ? devices().relay().pumpeEin() : devices().dosing().dosierPumpeStufe(2999);
    // The chatter row begins with the separator, so its split yields an empty text as the first
    // permitted result. The other rows have no separator and permit exactly one text.
    QVERIFY2(result.split('|').contains(actual), qPrintable(actual));
    // Whatever the fault was, the pump must not have started in the simulator.
    QCOMPARE(m_sim->status()["pump"], "0");
}

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// here, after the class.
QTEST_MAIN(TestRealPorts)
#include "tst_realports.moc"
