/*
 * Runs the device start, the device end, key logon, dosing and scan parsing against scripted
 * serial lines instead of hardware. The per-test setup builds a fake clock and a factory that
 * gives each device kind a channel answering like a healthy device; a test may then change those
 * scripts before it calls start, because the ports are opened inside that call. Assertions read
 * the bytes written, the ports tried, the messages shown, the log and the window's fields. Clock,
 * device set, station data and program folder are process-wide, so they are set up and torn down
 * around every test.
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
#include "devices/KeyReader.h"
#include "devices/Scanner.h"
#include "log/EventLog.h"
#include "reception/Reception.h"
#include "reception/Vorgang.h"
#include "support/FakeClock.h"
#include "support/ScriptedChannel.h"
#include "support/ScriptedResponder.h"
#include "texts/Catalogue.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace kvt;
using test::logTexts;

namespace {
using Kind = Devices::Kind;
using Settings = QList<QPair<QString, int>>;
using Replies = QList<ScriptedChannel::Reply>;

// Builds raw command bytes from integers. Unlike a string literal it can hold a zero byte, and
// values above 127 such as 220 keep their bit pattern in the cast to char.
QByteArray bytes(std::initializer_list<int> values) {
    QByteArray b;
    for (int v : values)
        b += char(v);
    return b;
}

// Answers as each device does when it is well.
ScriptedChannel::Script healthy(Kind kind) {
    switch (kind) {
    case Kind::Relay:
        // The card confirms a command by echoing it unchanged.
        return [](const QByteArray& w) { return Replies{{0.01, w}}; };
    case Kind::Scale:
        return [](const QByteArray& w) {
            // The text "at" with a carriage return gets OK; whatever else is written gets a weight
            // line.
            return w == "at\r" ? Replies{{0.05, "OK\r\n"}} : Replies{{0.05, "ST, ,     120.0  kg\r\n"}};
        };
    case Kind::KeyReader:
        return [](const QByteArray&) { return Replies{{0.1, "Setup\r\n"}}; };
    case Kind::Dosing:
        return [](const QByteArray& w) {
            // A one-byte request gets a 40-character reply that begins with KVTP. Longer commands
            // are echoed without their first two bytes, so 3, 128, 5, 220 is answered with 5, 220.
            return w.size() == 1 ? Replies{{0.1, "KVTP" + QByteArray(36, ' ')}} : Replies{{0.1, w.mid(2)}};
        };
    // The scanner gets an empty script, so nothing written to it is answered.
    case Kind::Scanner:
        break;
    }
    return {};
}
} // namespace

// The device steps of the start and the end, the main window's device displays and the logon,
// with every device on a scripted line.
class TestDeviceStart : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs init and cleanup around each test function and, for data-driven tests, around
    // each data row, so no row sees another's state.
    void init();
    void cleanup();
    void withoutDevices_opensNoPortAndRestStateFailsSilently();
    void noDeviceTypes_opensNoPortAndShowsNothing();
    void missingDevices_areReportedInOrderAndScaleLogsEachPort();
    void portSearch_leavesConnectedDevicesPortsAlone();
    void typeThreeScale_relayThreeOffWhileOpeningAndOnAfterRest();
    void typeThreeScaleWithoutRelayCard_neverSwitchesRelayThree();
    void ordnungsende_bringsRestStateAndClosesConnectedPorts();
    void programmende_leavesDevicesAlone();
    void pumpButtons_actOnlyFromTheOppositeState();
    void unknownKey_showsCodeAndStaysIdle();
    void keyReader_isNotReadDuringSavingOrMasterData_data();
    void keyReader_isNotReadDuringSavingOrMasterData();
    void keyLogon_computesExpectedQuantityForDosing();
    void secondKeyWhileLoggedOn_logsOff();
    void typedDosingLevel_isSentRoundedToEven();
    void scan_isDroppedUnlessTerminatedAndLongEnough_data();
    void scan_isDroppedUnlessTerminatedAndLongEnough();

private:
    void start(const Settings& settings, bool withoutDevices = false);
    // Valid from the end of init until cleanup replaces the device set.
    ScriptedChannel& line(Kind kind) { return *m_lines[int(kind)]; }
    std::unique_ptr<FakeClock> m_clock;
    std::unique_ptr<test::DeviceStation> m_station;
    std::unique_ptr<ScriptedResponder> m_responder;
    std::unique_ptr<Haupt> m_haupt;
    // Non-owning pointers indexed by the numeric value of Kind, so the five kinds must stay
    // numbered 0 to 4. The channels themselves are handed over to Devices.
    ScriptedChannel* m_lines[5] = {};
    // Attaches on each call. The tests rely on getting the same process back for the same window,
    // since they set a status through one call and read it through the next.
    Vorgang& process() { return attachReception(*m_haupt).process(); }
    // Polls the reader directly, so a test need not wait for the window's timer.
    void pollKeys() { attachReception(*m_haupt).pollKeyReader(); }
};

void TestDeviceStart::init() {
    // These globals outlive a test, so they return to their defaults before anything reads them.
    programend::reset();
    station() = StationContext{};
    authorisation() = Authorisation{};
    catalogue::setLanguage(1);
    // The clock must exist before the device set, because each channel takes its pointer when the
    // factory runs.
    m_clock = std::make_unique<FakeClock>();
    Clock::setInstance(m_clock.get());
    m_responder = std::make_unique<ScriptedResponder>();
    Devices::install(std::make_unique<Devices>([this](Kind kind) {
        auto channel = std::make_unique<ScriptedChannel>(m_clock.get());
        channel->setScript(healthy(kind));
        // Remembered before ownership moves to the caller. Tests use all five lines before start,
        // so the factory has to have run for every kind by the end of init.
        m_lines[int(kind)] = channel.get();
        return channel;
    }));
}

void TestDeviceStart::cleanup() {
    // The window goes first, while the devices, clock and database connections it may use still
    // exist.
    m_haupt.reset();
    Devices::install(nullptr);
    // Connections are closed before the station that supplied their folder is destroyed.
    Connections::instance().closeAll();
    m_station.reset();
    m_responder.reset();
    // The fake clock object lives on until the next init replaces it; clearing the global pointer
    // here keeps it from dangling at that moment.
    Clock::setInstance(nullptr);
    setProgramFolder(QString());
    // Empties both end hooks, so a later end of the program cannot call into the window destroyed
    // above.
    programend::setRestState({});
    programend::setClosePorts({});
}

// Folder and text catalogue must be set before the window is built, and the window before the
// devices start. Scripts and refused ports belong before this call, database rows and fed input
// after it.
void TestDeviceStart::start(const Settings& settings, bool withoutDevices) {
    m_station = std::make_unique<test::DeviceStation>(settings);
    setProgramFolder(m_station->path());
    catalogue::setPath(m_station->path("texte.mdb"));
    m_haupt = std::make_unique<Haupt>();
    startDevices(*m_haupt, withoutDevices);
}

void TestDeviceStart::withoutDevices_opensNoPortAndRestStateFailsSilently() {
    // Every device type is configured, so it is the flag alone that keeps the ports closed.
    start({{"relais", 1}, {"Waage", 3}, {"schloss", 1}, {"scanner", 1}, {"Dosierpumpe", 1}}, true);
    for (ScriptedChannel* l : m_lines) {
        QVERIFY(l->openedPorts().isEmpty());
        QVERIFY(l->written().isEmpty());
    }
    QVERIFY(m_responder->shown.isEmpty());
    // The rest state would leave the stirrer on, as the type three test shows; here no relay
    // answered, so it stays recorded as off, and without a message.
    QVERIFY(!process().stirrerOn());
    QVERIFY(!m_haupt->control<QTimer>("timerwaage")->isActive());
    QVERIFY(m_haupt->control<QTimer>("timerscanner")->isActive()); // runs, finds its port closed
}

void TestDeviceStart::noDeviceTypes_opensNoPortAndShowsNothing() {
    start({{"relais", 0}, {"Waage", 0}, {"schloss", 0}, {"scanner", 0}, {"Dosierpumpe", 0}});
    for (ScriptedChannel* l : m_lines)
        QVERIFY(l->openedPorts().isEmpty());
    QVERIFY(m_responder->shown.isEmpty());
    QVERIFY(!m_haupt->control<QTimer>("timerschloss")->isActive());
    // Differs from the start without devices: there the scanner type was set and its timer ran,
    // here type 0 keeps it stopped.
    QVERIFY(!m_haupt->control<QTimer>("timerscanner")->isActive());
}

void TestDeviceStart::missingDevices_areReportedInOrderAndScaleLogsEachPort() {
    // Refuses ports 0 to 32 on every line, so both the configured port and the whole search fail.
    for (ScriptedChannel* l : m_lines)
        l->setRefusedPorts([] {
            QList<int> all;
            for (int p = 0; p <= 32; ++p)
                all << p;
            return all;
        }());
    start({{"relais", 1}, {"Waage", 1}, {"schloss", 1}, {"scanner", 1}, {"Dosierpumpe", 1}});
    QStringList texts;
    for (const Message& m : m_responder->shown)
        texts << m.text;
    auto verbindung = [](const char* device) { return textlesen("haupt", device, "verbindung"); };
    // The order is relay, scale, key reader, scanner, dosing pump. The scanner contributes two
    // messages, first its own port error and then the general one, which makes six.
    const QStringList expected{
        verbindung("relaiskarte"),   verbindung("waage"),
        verbindung("magnetschloss"), textlesen("haupt", "fehler", "scanner") + " 2 Port 4 fehlt",
        verbindung("scanner"),       verbindung("dosierpumpe")};
    QCOMPARE(texts, expected);
    QCOMPARE(m_responder->shown[0].title, meldungstitel(Title::Information));
    QCOMPARE(m_responder->shown[0].icon, MessageIcon::Error);
    // Index 3 is the scanner's own port error, which carries the program title and no icon, unlike
    // the connection message at index 0.
    QCOMPARE(m_responder->shown[3].title, programTitle());
    QCOMPARE(m_responder->shown[3].icon, MessageIcon::None);
    // Configured port, then 0 to 32; the scale logs each of the 33 searched ports.
    QCOMPARE(line(Kind::Scale).openedPorts().size(), 34);
    // The failed attempt on the configured port is not logged, hence 33 entries for 34 attempts.
    QCOMPARE(logTexts(m_station->path()), QStringList(33, "        Port für Waage nicht geöffnet"));
    const StationContext& st = station();
    QVERIFY(!st.relayConnected && !st.scaleConnected && !st.keyReaderConnected && !st.scannerConnected &&
            !st.dosingConnected);
    QVERIFY(!m_haupt->control<QTimer>("timerwaage")->isActive());
    QVERIFY(m_haupt->control<QTimer>("timerschloss")->isActive()); // a late reader is still read
}

void TestDeviceStart::portSearch_leavesConnectedDevicesPortsAlone() {
    // Each device answers on a port other than its configured one, and two configured ports are
    // already taken: the scale is set to 4, where the relay card ends up, and the key reader to 9,
    // where the scale ends up.
    line(Kind::Relay).setOnlyPort(4);
    line(Kind::Scale).setOnlyPort(9);
    line(Kind::KeyReader).setOnlyPort(11);
    start({{"relais", 1},
           {"Waage", 1},
           {"schloss", 1},
           {"COMPortrelais", 2},
           {"COMPortwaage", 4},
           {"COMPortschloss", 9}});
    QVERIFY(m_responder->shown.isEmpty());
    QCOMPARE(line(Kind::Scale).openedPorts().first(), 4); // the configured port is always tried
    // The first entry is the configured port, so mid(1) leaves just the search, which must skip
    // port 4 held by the relay card.
    QVERIFY(!line(Kind::Scale).openedPorts().mid(1).contains(4));
    QCOMPARE(line(Kind::Scale).openedPorts().last(), 9);
    const QList<int> keyPorts = line(Kind::KeyReader).openedPorts().mid(1);
    QVERIFY(!keyPorts.contains(4) && !keyPorts.contains(9));
    QCOMPARE(keyPorts.last(), 11);
    // The port found by the search replaces the configured 9 in the station's settings.
    QCOMPARE(station().config.COMPortschloss, qint16(11));
    QVERIFY(m_haupt->control<QTimer>("timerwaage")->isActive());
}

void TestDeviceStart::typeThreeScale_relayThreeOffWhileOpeningAndOnAfterRest() {
    // If byte 28 is never sent, relay3OnAt stays 0 and the one-second check below fails.
    double relay3OnAt = 0, scaleCheckedAt = 0;
    line(Kind::Relay).setScript([&](const QByteArray& w) {
        // Matches because byte 28 is sent in a write of its own.
        if (w == bytes({28}))
            relay3OnAt = m_clock->monotonicSeconds();
        return Replies{{0.01, w}};
    });
    line(Kind::Scale).setScript([&](const QByteArray&) {
        scaleCheckedAt = m_clock->monotonicSeconds();
        return Replies{{0.05, "OK\r\n"}};
    });
    start({{"relais", 1}, {"Waage", 3}});
    // Order matters here: 30 and 31 go out near the beginning, and 28 and 29 come after the other
    // rest state bytes.
    QCOMPARE(line(Kind::Relay).written(), bytes({0, 30, 31, 22, 23, 24, 25, 28, 29}));
    QCOMPARE(line(Kind::Scale).written(), QByteArray("at\r"));
    // Measured on the fake clock: at least one second lies between the last scale query and relay
    // three coming on.
    QVERIFY(relay3OnAt - scaleCheckedAt >= 1.0);
    QVERIFY(process().stirrerOn());
    QVERIFY(!process().pumpOn());
}

void TestDeviceStart::typeThreeScaleWithoutRelayCard_neverSwitchesRelayThree() {
    start({{"relais", 0}, {"Waage", 3}});
    // Runs the orderly end as well, so both the start and the rest state are shown to send nothing
    // to a card that is not configured.
    programend::ordnungsende();
    QVERIFY(line(Kind::Relay).openedPorts().isEmpty());
    QVERIFY(line(Kind::Relay).written().isEmpty());
    QVERIFY(station().scaleConnected);
    QVERIFY(m_responder->shown.isEmpty());
}

void TestDeviceStart::ordnungsende_bringsRestStateAndClosesConnectedPorts() {
    start({{"relais", 1}, {"Waage", 3}, {"schloss", 2}, {"scanner", 1}, {"Dosierpumpe", 1}});
    // Records the stirrer as off, so that finding it on afterwards proves the rest state switched
    // it.
    process().stirrerSwitched(false);
    for (ScriptedChannel* l : m_lines)
        l->clearWritten();
    programend::ordnungsende();
    // Here 30 and 31 come last, where the start sends 28 and 29: relay three ends off.
    QCOMPARE(line(Kind::Relay).written(), bytes({22, 23, 24, 25, 30, 31}));
    QVERIFY(process().stirrerOn());
    QVERIFY(!line(Kind::Relay).isOpen());
    QVERIFY(!line(Kind::Scale).isOpen());
    QVERIFY(!line(Kind::KeyReader).isOpen());
    QVERIFY(line(Kind::Scanner).isOpen()); // closes with the process
    QVERIFY(line(Kind::Dosing).isOpen());
}

void TestDeviceStart::programmende_leavesDevicesAlone() {
    start({{"relais", 1}, {"Waage", 1}});
    line(Kind::Relay).clearWritten();
    // In contrast to ordnungsende it sends no rest state, yet the relay port is still closed.
    programend::programmende();
    QVERIFY(line(Kind::Relay).written().isEmpty());
    QVERIFY(!line(Kind::Relay).isOpen());
}

void TestDeviceStart::pumpButtons_actOnlyFromTheOppositeState() {
    start({{"relais", 1}});
    m_haupt->showLayout(Haupt::Mode::Manual);
    line(Kind::Relay).clearWritten();
    auto* on = m_haupt->control<QPushButton>("cmdpumpeein");
    auto* off = m_haupt->control<QPushButton>("cmdpumpeaus");
    // A disabled button ignores click(), so it is enabled by force to reach the handler.
    on->setEnabled(true);
    on->click();
    QCOMPARE(line(Kind::Relay).written(), bytes({20, 21}));
    QVERIFY(process().pumpOn());
    QCOMPARE(m_haupt->control<QLineEdit>("txtpumpe")->text(), "Ein");
    QVERIFY(off->isEnabled() && !on->isEnabled());
    line(Kind::Relay).clearWritten();
    // Switching on disabled this button; forcing it back shows that the handler itself checks the
    // pump state.
    on->setEnabled(true);
    on->click(); // already on: nothing is sent
    QVERIFY(line(Kind::Relay).written().isEmpty());
    line(Kind::Relay).setScript({}); // the card falls silent
    off->click();
    // Without the card's echo the switch does not count, so state and field keep showing the pump
    // as on, and no message appears.
    QVERIFY(process().pumpOn());
    QCOMPARE(m_haupt->control<QLineEdit>("txtpumpe")->text(), "Ein");
    QVERIFY(m_responder->shown.isEmpty());
}

void TestDeviceStart::unknownKey_showsCodeAndStaysIdle() {
    start({{"schloss", 2}});
    // A key telegram is CODE, sixteen characters and CR LF; the code shown and logged is the part
    // after CODE.
    line(Kind::KeyReader).feed("CODEFFFF0000FFFF0000\r\n");
    m_clock->advance(0.1);
    pollKeys();
    QCOMPARE(m_haupt->control<QLineEdit>("txtcode")->text(), "FFFF0000FFFF0000");
    QCOMPARE(m_haupt->control<QLineEdit>("txtname")->text(), "");
    QCOMPARE(process().statusNumber(), 0);
    QVERIFY(!process().isLoggedOn());
    // The log line is written even though no supplier matches and nobody is logged on.
    QCOMPARE(logTexts(m_station->path()), QStringList{"    Schlüssel FFFF0000FFFF0000 angemeldet."});
}

void TestDeviceStart::keyReader_isNotReadDuringSavingOrMasterData_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("masterData");
    QTest::addColumn<bool>("read");
    QTest::newRow("idle") << 0 << false << true;
    // The status rows sit on both sides of the blocked range's edges: 29 and 43 are read, 30 and
    // 42 are not.
    QTest::newRow("status 29") << 29 << false << true;
    QTest::newRow("status 30") << 30 << false << false;
    QTest::newRow("status 42") << 42 << false << false;
    QTest::newRow("status 43") << 43 << false << true;
    QTest::newRow("master data open") << 0 << true << false;
}

void TestDeviceStart::keyReader_isNotReadDuringSavingOrMasterData() {
    QFETCH(int, status);
    QFETCH(bool, masterData);
    QFETCH(bool, read);
    start({{"schloss", 2}});
    LoggedOnSupplier supplier; // a removal logs a supplier off; with nobody logged on it does nothing
    supplier.code = "0000AB12CD34EF56";
    supplier.found = true;
    process().logOn(supplier);
    // Set after the logon, so that the row's status is the one in force when the reader is polled.
    process().setStatus(DeliveryStatus(status));
    station().masterDataOpen = masterData;
    line(Kind::KeyReader).feed("REMOVED\r\n");
    m_clock->advance(0.1);
    pollKeys();
    // An empty input buffer shows that the telegram was read. In the row for status 42 this is the
    // deciding check, since the expected status is 42 either way.
    QCOMPARE(line(Kind::KeyReader).charactersWaiting() == 0, read);
    QCOMPARE(process().statusNumber(), read ? 42 : status);
}

void TestDeviceStart::keyLogon_computesExpectedQuantityForDosing() {
    start({{"schloss", 2}, {"Dosierpumpe", 1}, {"Probenahmeaktiv", 1}, {"Durchschnittswerte", 4}});
    Database& db = Connections::instance().main();
    // Two addresses share one blank-padded code. The inactive one comes first, so a lookup that
    // ignored Aktiv could pick number 5.
    db.exec("INSERT INTO \"Adressen\" (\"Nummer\", \"Name\", \"Code\", \"Aktiv\", \"Startliefermenge\", "
            "\"Kontingentmonat\") VALUES (5, 'Inaktiv', 'K1              ', 0, 0, 1), "
            "(8, 'Aktiv', 'K1              ', 1, 800, 1)");
    // The row id of the last inserted address, number 8. Deliveries refer to this id and not to
    // Nummer, so the active address must stay last in the insert.
    const qint64 supplier = db.lastInsertId();
    for (const auto& [date, weight] : {std::pair{"20150101", 1000}, std::pair{"20150102", 1200}})
        db.prepare("INSERT INTO \"Übernahmen\" (\"Adresse\", \"DatumBeginn\", \"ZeitBeginn\", \"Gewicht\") "
                   "VALUES (?1, ?2, '080000', ?3)")
            .bind(1, supplier)
            .bind(2, date)
            .bind(3, weight)
            .exec();
    line(Kind::KeyReader).feed("CODEK1              \r\n");
    m_clock->advance(0.1);
    pollKeys();
    QCOMPARE(m_haupt->control<QLineEdit>("txtnummer")->text(), "8");
    QCOMPARE(process().statusNumber(), 10);
    // (1000 + 1200 + 800 + 800) / 4
    QCOMPARE(process().supplier().expected, Currency::fromWhole(950));
    QVERIFY(m_haupt->control<QLabel>("pankontingent")
                ->text()
                .endsWith(textlesen("stamm", "optadressenmonat", "caption")));
}

void TestDeviceStart::secondKeyWhileLoggedOn_logsOff() {
    start({{"schloss", 2}});
    Connections::instance().main().exec("INSERT INTO \"Adressen\" (\"Nummer\", \"Name\", \"Code\", "
                                        "\"Aktiv\") VALUES (3, 'Hof', '0000111122223333', 1)");
    const QByteArray key = "CODE0000111122223333\r\n";
    line(Kind::KeyReader).feed(key);
    m_clock->advance(0.1);
    pollKeys();
    QCOMPARE(process().statusNumber(), 10);
    // Moves the delivery on from status 10, so the second key arrives in the middle of a delivery.
    process().setStatus(DeliveryStatus::PumpOn);
    line(Kind::KeyReader).feed(key);
    m_clock->advance(0.1);
    pollKeys();
    QVERIFY(!process().isLoggedOn());
    // The same key now logs off instead of logging on again, and leaves the same status 42 as a
    // removed key.
    QCOMPARE(process().statusNumber(), 42);
    QCOMPARE(m_haupt->control<QLineEdit>("txtnummer")->text(), "");
    QCOMPARE(m_haupt->control<QLabel>("pankontingent")->text(),
             " " + textlesen("haupt", "pankontingent", "caption"));
}

void TestDeviceStart::typedDosingLevel_isSentRoundedToEven() {
    start({{"Dosierpumpe", 1}});
    line(Kind::Dosing).clearWritten();
    QLineEdit* field = m_haupt->control<QLineEdit>("txtdosierpumpe");
    // The comma is the decimal sign, and Return commits the entry.
    field->setText("1500,5");
    QTest::keyClick(field, Qt::Key_Return);
    // 1500.5 lies halfway and goes to the even 1500, sent high byte first: 5 * 256 + 220. Rounding
    // up would end in 221.
    QCOMPARE(line(Kind::Dosing).written(), bytes({3, 128, 5, 220}));
    // The field is rewritten with the rounded value, with a point as thousands separator.
    QCOMPARE(field->text(), "1.500");
}

void TestDeviceStart::scan_isDroppedUnlessTerminatedAndLongEnough_data() {
    QTest::addColumn<QByteArray>("scan");
    QTest::addColumn<QString>("number"); // "-" = dropped
    QTest::newRow("eleven digits CR LF") << QByteArray("12345678901\r\n") << "12345678901";
    QTest::newRow("CR only") << QByteArray("4711\r") << "4711";
    // A line feed alone does not count as a terminator; a carriage return is needed.
    QTest::newRow("LF only") << QByteArray("4711\n") << "-";
    QTest::newRow("two letters and CR") << QByteArray("AB\r") << "-";
    // Six characters arrive, but two remain once blanks and terminator are gone, which is too
    // short; four are enough in the rows above.
    QTest::newRow("leading blanks removed before the length test") << QByteArray("   AB\r") << "-";
    // Leading blanks go, but one before the carriage return belongs to the number.
    QTest::newRow("blank before the terminator kept") << QByteArray("  4711 \r\n") << "4711 ";
    QTest::newRow("trailing blank after the terminator") << QByteArray("4711\r\n ") << "4711";
}

void TestDeviceStart::scan_isDroppedUnlessTerminatedAndLongEnough() {
    QFETCH(QByteArray, scan);
    QFETCH(QString, number);
    const std::optional<QString> sample = Scanner::sampleNumber(scan);
    // An empty optional means the scan was dropped, and becomes the "-" used in the table.
    QCOMPARE(sample.value_or("-"), number);
}

// Supplies main with a QApplication, which the window's widgets need. The moc output is included
// below because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestDeviceStart)
#include "tst_devicestart.moc"
