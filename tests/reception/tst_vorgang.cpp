/*
 * Drives the delivery process through its numbered statuses against a fake station and a fake
 * clock, with records written to a database file set up for the test. Tests move the process by
 * calling step() and advancing the clock by hand, so timeouts pass without real waiting. The fake
 * station notes device calls, storing and keep or drop notices in one list and returns the answers
 * a test has set; results are then read from that list, the database and the log. Key handling is
 * tested through KeyLogon on top of the same process, and the last test checks the start date of
 * the quota period alone.
 */
#include "TestSupport.h"
#include "core/Clock.h"
#include "core/ProgramFolder.h"
#include "database/Configuration.h"
#include "database/Connections.h"
#include "database/Database.h"
#include "log/EventLog.h"
#include "reception/KeyLogon.h"
#include "reception/SupplierLogon.h"
#include "reception/Vorgang.h"
#include "support/FakeClock.h"
#include "texts/Catalogue.h"

#include <QtTest>

using namespace kvt;
using test::logTexts;

namespace {

// The station as the delivery process sees it: relay answers, scale displays, sample field.
class FakeStation : public ProcessStation {
public:
    QString pumpeEin() override { return answer("pumpeEin"); }
    QString pumpeAus() override { return answer("pumpeAus"); }
    QString ruehrwerkEin() override { return answer("ruehrwerkEin"); }
    QString ruehrwerkAus() override { return answer("ruehrwerkAus"); }
    // Notes the quantity next to the call, so a test can tell which supplier's expectation the
    // level was set from.
    void dosingForExpectedQuantity(Currency expected) override {
        calls << "dosingExpected";
        dosedFor = expected;
    }
    void dosingWashLevel() override { calls << "dosingWash"; }
    // Takes the queued outcomes first and answers Ok once the queue is empty, so a test lists just
    // the failures it wants before zeroing succeeds.
    ZeroOutcome zeroScale() override {
        calls << "zero";
        return zeroAnswers.isEmpty() ? ZeroOutcome::Ok : zeroAnswers.takeFirst();
    }
    FinishOutcome finishScale() override {
        calls << "finish";
        return finish;
    }
    Currency totalWeight() const override { return total; }
    bool weightStable() const override { return stable; }
    // Follows the clock while the scale is alive, so the last answer is never old. With
    // scaleSilent set it stays at silentSince and its age grows as the test advances the clock,
    // while stable keeps its last value.
    double lastScaleAnswer() const override {
        return scaleSilent ? silentSince : Clock::instance().monotonicSeconds();
    }
    void showSample(const QString& t) override { sample = t; }
    void showStatus(const QString& t) override { statusLine = t; }
    void setModeOptionsEnabled(bool e) override { optionsEnabled = e; }
    // Names status 25 alone, trailing space included. That is why the expected log holds "Status
    // 25 Pumpe läuft " but "Status 10 " with nothing after the number.
    QString statusName(int s) const override { return s == 25 ? QStringLiteral("Pumpe läuft ") : QString(); }
    void deliveryStored() override { calls << "stored"; }
    bool relayLost() const override { return lost; }
    // Puts the status into the call text, so a test can check at which points the delivery was
    // kept, as in "keep 20" and then "keep 24". The field kept holds the latest one.
    void keepUnfinished(const UnfinishedDelivery& d) override {
        calls << QStringLiteral("keep %1").arg(d.status);
        kept = d;
    }
    void dropUnfinished() override { calls << "drop"; }

    // The call is noted before the answer is chosen, so refused operations count as well and
    // repeats can be counted. "Ok" is the confirmation; with failText the process must stay in its
    // status and ask again.
    QString answer(const QString& op) {
        calls << op;
        return failing.contains(op) ? failText : QStringLiteral("Ok");
    }

    // The list calls keeps the order of operations across pump, stirrer, scale and storage. The
    // list failing holds the names of operations to be answered with failText until a test clears
    // it.
    QStringList calls, failing;
    QString failText = QStringLiteral("Zeitüberschreitung Relaiskarte");
    bool lost = false;
    UnfinishedDelivery kept;
    QList<ZeroOutcome> zeroAnswers;
    FinishOutcome finish;
    // A type 1 scale starts with 1000 kg already on it, so a begin weight wrongly taken as zero
    // would show up in the results.
    Currency total = Currency::fromWhole(1000), dosedFor;
    bool stable = true, scaleSilent = false;
    // In the clock's monotonic seconds; read only while scaleSilent is set.
    double silentSince = 0;
    QString sample, statusLine;
    bool optionsEnabled = true;
};

// The members stand in the order of the columns in the query below, because rows are filled by
// position. Moving one means moving the column and its index too.
struct Row {
    qint64 nummer, adresse, adresseNummer, idWaage;
    QString bezeichnung, probe, code;
    Currency begin, end, gewicht;
    qint64 status, aktiv;
};

// Every stored delivery; a row not marked as a valid, active delivery fails the test.
QList<Row> deliveries(Database& db) {
    // Reads the table without a filter and hands Status and Aktiv back as fields. Sorting by
    // LNummer lets tests use first() and last() on the result.
    Statement st = db.prepare(
        "SELECT \"Nummer\", \"Adresse\", \"AdresseNummer\", \"IDWaage\", \"AdresseBezeichnung\", "
        "\"ProbeNummer\", \"Code\", \"GewichtBeginn\", \"GewichtEnde\", \"Gewicht\", \"Status\", \"Aktiv\" "
        "FROM \"Übernahmen\" ORDER BY \"LNummer\"");
    QList<Row> rows;
    while (st.step())
        rows.append({st.int64(0), st.int64(1), st.int64(2), st.int64(3), st.text(4), st.text(5), st.text(6),
                     st.currency(7), st.currency(8), st.currency(9), st.int64(10), st.int64(11)});
    return rows;
}

} // namespace

// Qt Test runs the private slots as tests, with init() before and cleanup() after each data row. A
// slot ending in _data fills the table for the test of the same name.
class TestVorgang : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void wholeDelivery_storesRecordAndSwitchesStirrerOnAgain_data();
    void wholeDelivery_storesRecordAndSwitchesStirrerOnAgain();
    void typeThreeScale_storesNetWeightAndLogsTheDifference();
    void typeThreeScale_failedZeroingIsLoggedAndRetried();
    void sampleWait_takesCompleteNumberOrTimesOut_data();
    void sampleWait_takesCompleteNumberOrTimesOut();
    void unconfirmedRelay_repeatsTheStatus();
    void unknownKeyCode_isBookedToThePlaceholder();
    void failedRecordWrite_staysAndStoresOnceLater();
    void silentScaleWhilePumping_stopsThePump();
    void unconfirmedDeviceOperation_keepsTheStatusAndRepeats_data();
    void unconfirmedDeviceOperation_keepsTheStatusAndRepeats();
    void scaleNoLongerAnswering_givesNoWeight_data();
    void scaleNoLongerAnswering_givesNoWeight();
    void unfinishedDelivery_keptFromBeginWeightUntilStoredOrAbandoned();
    void unknownKeyTakenOut_logsNothingAndChangesNothing();
    void keyReaderBack_codeOfTheKeyInKeepsTheDeliveryElseItEnds();
    void modeOptions_enabledOnlyAtRestAndStirrerWait();
    void keyLeavingWhilePumping_storesTheDeliveryForTheSupplierWhoDelivered_data();
    void keyLeavingWhilePumping_storesTheDeliveryForTheSupplierWhoDelivered();
    void keyLeavingBeforePumping_abandonsTheDelivery();
    void scannedSample_countsOnlyWhileWaitingForIt();
    void dosingLevel_isTheLoggedOnSuppliersExpectedQuantity();
    void deliveryWeight_followsTypeAndStatus_data();
    void deliveryWeight_followsTypeAndStatus();
    void quotaPeriod_startsAtMonthOrBillingYear_data();
    void quotaPeriod_startsAtMonthOrBillingYear();

private:
    void runUntil(int wanted, int maxSteps = 2000);
    void logOn();
    int status() const { return m_vorgang->statusNumber(); }
    void pumpMilk(int kilograms);
    std::unique_ptr<test::StationFolder> m_station;
    // Lives as long as the test object and is not set back in init(), so time runs on from one
    // test to the next. Tests should work with differences, not with absolute monotonic seconds.
    FakeClock m_clock{QDateTime(QDate(2024, 6, 1), QTime(5, 30, 0))};
    FakeStation m_io;
    std::unique_ptr<Vorgang> m_vorgang;
    // Tests change fields here after init() has built the process and expect them to take effect,
    // so the process must go on seeing this object and not a snapshot of it.
    Konfiguration m_config;
    // Row id of the supplier in Adressen, stored with a delivery as Adresse. It is not the
    // supplier number 12, which goes to AdresseNummer.
    qint64 m_supplier = 0;
};

void TestVorgang::init() {
    // A new folder with a new copy of the database for each test keeps delivery numbers and log
    // lines of earlier tests out. The file has to be in place before openMain(), and the clock and
    // folder before the process is built.
    m_station = std::make_unique<test::StationFolder>();
    QFile::copy(m_station->path("kvt420.neu"), m_station->path("kvt420.mdb"));
    setProgramFolder(m_station->path());
    Clock::setInstance(&m_clock);
    Connections::instance().setProgramFolder(m_station->path());
    Connections::instance().openMain();
    Database& db = Connections::instance().main();
    db.exec("INSERT INTO \"Adressen\" (\"Nummer\", \"Name\", \"Code\", \"Aktiv\") VALUES (12, 'Hof Berger', "
            "'0000AB12CD34EF56', 1)");
    // Must follow the insert directly, since another insert on this connection would change the
    // value.
    m_supplier = db.lastInsertId();
    m_config = Konfiguration{};
    Konfiguration& k = m_config;
    k.Waage = 1;
    k.Stabilsignal = 1;
    // Waiting times are compared with the fake clock, which the helpers move by 0.25 s per step.
    // Tests rely on these numbers, for instance by advancing 20.5 s to pass the 20 s of
    // Probewartezeit.
    k.Wartezeitstabil = 3;
    k.Laufzeitpumpe = 5;
    k.Wartezeitrührwerk = 10;
    k.Probewartezeit = 20;
    k.Probenummerlänge = 11;
    k.Maxlieferung = Currency::fromWhole(2800);
    k.Probenahmeaktiv = 1;
    // Clears the recorded calls, queued answers and failures of the previous test. The object
    // stays the same, and the new process is built on it.
    m_io = FakeStation{};
    m_vorgang = std::make_unique<Vorgang>(m_io, m_config);
    logOn();
}

// Hands the supplier straight to the process without KeyLogon, so no key is read or looked up
// here. Code and number match the row inserted in init(); the expected 850 kg are what the dosing
// test looks for.
void TestVorgang::logOn() {
    LoggedOnSupplier s;
    s.code = QStringLiteral("0000AB12CD34EF56");
    s.found = true;
    s.nummer = 12;
    s.name = QStringLiteral("Hof Berger");
    s.expected = Currency::fromWhole(850);
    m_vorgang->logOn(s);
}

void TestVorgang::cleanup() {
    // The process goes first because it works with the station, the database and the clock. The
    // connections are closed while the station folder still exists, as m_station is replaced only
    // by the next init().
    m_vorgang.reset();
    Connections::instance().closeAll();
    Clock::setInstance(nullptr);
    setProgramFolder(QString());
}

// Steps first and then advances the clock, and does nothing at all if the wanted status is already
// reached. The default limit of 2000 steps covers 500 s of simulated time, so a process that hangs
// fails the comparison instead of looping forever.
void TestVorgang::runUntil(int wanted, int maxSteps) {
    for (int i = 0; i < maxSteps && status() != wanted; ++i) {
        m_vorgang->step();
        m_clock.advance(0.25);
    }
    QCOMPARE(status(), wanted);
}

// Milk flows in at 100 kg per tick until the truck is empty; the scale settles afterwards.
void TestVorgang::pumpMilk(int kilograms) {
    // The begin weight has been taken by status 25, so what is added to the total from here on
    // counts as delivered.
    runUntil(25);
    m_io.stable = true; // the flowing milk settles once the truck is empty
    int left = kilograms;
    // Goes on stepping with a flow of 0 after the last milk, because the pump phase ends only
    // after the weight has stayed unchanged for a while. For 1234 kg there are twelve ticks of
    // 100, one of 34 and then empty ones. The guard ends the loop if status 25 is never left.
    for (int guard = 0; status() == 25 && guard < 1000; ++guard) {
        const int flow = std::min(left, 100);
        left -= flow;
        m_io.total += Currency::fromWhole(flow);
        m_vorgang->step();
        m_clock.advance(0.25);
    }
}

void TestVorgang::wholeDelivery_storesRecordAndSwitchesStirrerOnAgain_data() {
    QTest::addColumn<int>("stabilsignal");
    QTest::newRow("stable weights only") << 1;
    QTest::newRow("any weight") << 0;
}

// Takes one delivery from logon back to rest and checks the record, the log and the switches. With
// 1000 kg on the scale and 1234 kg pumped, the record must hold begin 1000, end 2234 and weight
// 1234.
void TestVorgang::wholeDelivery_storesRecordAndSwitchesStirrerOnAgain() {
    QFETCH(int, stabilsignal);
    m_config.Stabilsignal = qint16(stabilsignal);
    // Without the stability signal, an unsettled scale still passes each settling wait.
    m_io.stable = stabilsignal == 1;
    pumpMilk(1234);
    QCOMPARE(status(), 30);
    QCOMPARE(m_vorgang->deliveryWeight(m_io.total), Currency::fromWhole(1234));
    // pumpMilk() has set the scale to stable, so the unsettled case has to be restored before the
    // wait for the end weight.
    m_io.stable = stabilsignal == 1;
    runUntil(0);
    QVERIFY(!m_vorgang->pumpOn());
    QVERIFY(m_vorgang->stirrerOn());
    const QList<Row> rows = deliveries(Connections::instance().main());
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].nummer, qint64(1));
    QCOMPARE(rows[0].adresse, m_supplier);
    QCOMPARE(rows[0].adresseNummer, qint64(12));
    QCOMPARE(rows[0].bezeichnung, QStringLiteral("Hof Berger"));
    QCOMPARE(rows[0].begin, Currency::fromWhole(1000));
    QCOMPARE(rows[0].end, Currency::fromWhole(2234));
    QCOMPARE(rows[0].gewicht, Currency::fromWhole(1234));
    QCOMPARE(rows[0].code, QStringLiteral("0000AB12CD34EF56"));
    QCOMPARE(rows[0].status, qint64(1));
    QCOMPARE(rows[0].aktiv, qint64(1));

    const QStringList log = logTexts(m_station->path());
    // Compares whole log entries, leading spaces included, so a change of indentation or wording
    // in the log breaks these checks.
    QCOMPARE(log.first(), QStringLiteral("        Status 10 "));
    QVERIFY(log.contains("        Status 25 Pumpe läuft "));
    QVERIFY(log.contains("          Zeitüberschreitung"));
    QVERIFY(log.contains("            Lieferant Nr. 12   1.234 kg"));
    QCOMPARE(log.last(), QStringLiteral("        Status 50 "));
    QCOMPARE(m_io.statusLine, QStringLiteral(" 0 "));
    // The pump ran on for at least the run time after the last change.
    QVERIFY(m_io.calls.indexOf("pumpeEin") < m_io.calls.lastIndexOf("pumpeAus"));
    // Next delivery of the same run gets the next number.
    logOn();
    // The scale is not emptied in between, so this delivery begins at 2234 kg.
    pumpMilk(500);
    runUntil(42);
    QCOMPARE(deliveries(Connections::instance().main()).last().nummer, qint64(2));
}

void TestVorgang::typeThreeScale_storesNetWeightAndLogsTheDifference() {
    m_config.Waage = 3;
    m_io.total = Currency();
    // The scale reports its own net weight of 1230 kg and the number 4711, while the totals differ
    // by 1234 kg. The record must take the scale's net weight, the supplier line in the log keeps
    // the 1234 kg, and the gap gets a line of its own.
    m_io.finish = FinishOutcome{false, true, 4711, Currency::fromWhole(1230)};
    pumpMilk(1234);
    runUntil(42);
    QVERIFY(m_io.calls.contains("zero"));
    const Row r = deliveries(Connections::instance().main()).first();
    QCOMPARE(r.gewicht, Currency::fromWhole(1230));
    QCOMPARE(r.idWaage, qint64(4711));
    QCOMPARE(r.begin, Currency());
    const QStringList log = logTexts(m_station->path());
    QVERIFY(log.contains("            Gewichtsdifferenz: Beginn-Ende:1.234 kg, Netto:1.230 kg\""));
    QVERIFY(log.contains("            Lieferant Nr. 12   1.234 kg"));
}

void TestVorgang::typeThreeScale_failedZeroingIsLoggedAndRetried() {
    m_config.Waage = 3;
    m_io.total = Currency();
    // Three failures, each with its own log text, then Ok from the empty queue: four zeroing calls
    // in all.
    m_io.zeroAnswers = {ZeroOutcome::FlushTimeout, ZeroOutcome::AnswerTimeout, ZeroOutcome::Invalid};
    m_io.finish = FinishOutcome{}; // no valid answer: net = difference of the totals, number 0
    pumpMilk(300);
    runUntil(42);
    const QStringList log = logTexts(m_station->path());
    QVERIFY(log.contains("        Zeitüberlauf bei Leeren des Eingangspuffers"));
    QVERIFY(log.contains("        Zeitüberlauf bei Antwort auf Nullstehlbefehl"));
    QVERIFY(log.contains("        Antwort auf Nullstellbefehl ungültig"));
    QCOMPARE(m_io.calls.count("zero"), 4);
    const Row r = deliveries(Connections::instance().main()).first();
    QCOMPARE(r.gewicht, Currency::fromWhole(300));
    QCOMPARE(r.idWaage, qint64(0));
    QVERIFY(!log.join("\n").contains("Gewichtsdifferenz"));
}

void TestVorgang::sampleWait_takesCompleteNumberOrTimesOut_data() {
    QTest::addColumn<QString>("scanned");
    QTest::addColumn<QString>("stored");
    // Spaces around the number are cut off before its length is compared with the 11 of
    // Probenummerlänge. Ten digits are not taken, and the wait goes on.
    QTest::newRow("complete") << " 12345678901 "
                              << "12345678901";
    QTest::newRow("too short") << "1234567890"
                               << "";
}

void TestVorgang::sampleWait_takesCompleteNumberOrTimesOut() {
    QFETCH(QString, scanned);
    QFETCH(QString, stored);
    m_config.scanner = 1;
    runUntil(13);
    m_vorgang->sampleTyped(scanned);
    m_vorgang->step();
    if (stored.isEmpty()) {
        QCOMPARE(status(), 13);
        // Just past the 20 s of Probewartezeit. The delivery then goes on without a sample number
        // instead of stopping.
        m_clock.advance(20.5);
        m_vorgang->step();
    }
    QCOMPARE(status(), 15);
    QCOMPARE(m_vorgang->delivery().sampleNumber, stored);
    pumpMilk(100);
    runUntil(42);
    QCOMPARE(deliveries(Connections::instance().main()).first().probe, stored);
}

// A relay operation without confirmation must neither advance the status nor count as done. Each
// step tries again, so five steps give five calls, and pumpOn() turns true only with the confirmed
// answer.
void TestVorgang::unconfirmedRelay_repeatsTheStatus() {
    m_io.failing = {"ruehrwerkAus"};
    for (int i = 0; i < 5; ++i)
        m_vorgang->step();
    QCOMPARE(status(), 10);
    QCOMPARE(m_io.calls.count("ruehrwerkAus"), 5);
    m_io.failing = {"pumpeEin"};
    runUntil(21);
    m_vorgang->step();
    m_vorgang->step();
    QCOMPARE(status(), 21);
    QVERIFY(!m_vorgang->pumpOn());
    m_io.failing.clear();
    m_vorgang->step();
    QCOMPARE(status(), 24);
    QVERIFY(m_vorgang->pumpOn());
}

void TestVorgang::unknownKeyCode_isBookedToThePlaceholder() {
    // Changes only the table; the supplier logged on still says number 12. The record must follow
    // the code as found in Adressen when storing, so without a match it goes to number 0.
    Connections::instance().main().exec("UPDATE \"Adressen\" SET \"Code\" = 'NEU' WHERE \"Nummer\" = 12");
    pumpMilk(200);
    runUntil(42);
    const Row r = deliveries(Connections::instance().main()).first();
    QCOMPARE(r.adresseNummer, qint64(0));
    QCOMPARE(r.bezeichnung, QStringLiteral("nicht zugeordnet"));
    QVERIFY(logTexts(m_station->path()).contains("            Lieferant Nr. 0   200 kg"));
}

void TestVorgang::failedRecordWrite_staysAndStoresOnceLater() {
    Database& db = Connections::instance().main();
    // The trigger makes every insert fail, as a full disk would. The process has to wait at status
    // 41 and retry on each step, but write the failure to the log once and not ten times.
    db.exec("CREATE TRIGGER voll BEFORE INSERT ON \"Übernahmen\" BEGIN SELECT RAISE(ABORT, 'database or disk "
            "is full'); END");
    pumpMilk(700);
    runUntil(41);
    for (int i = 0; i < 10; ++i)
        m_vorgang->step();
    QCOMPARE(status(), 41);
    QCOMPARE(deliveries(db).size(), 0);
    QCOMPARE(logTexts(m_station->path()).filter("Lieferung nicht gespeichert").size(), 1);
    db.exec("DROP TRIGGER voll");
    m_vorgang->step();
    QCOMPARE(status(), 42);
    QCOMPARE(deliveries(db).size(), 1);
    QCOMPARE(deliveries(db).first().gewicht, Currency::fromWhole(700));
    // One more step after success shows that leaving status 41 ends the retries, so no second
    // record is written.
    m_vorgang->step();
    QCOMPARE(deliveries(db).size(), 1);
}

void TestVorgang::silentScaleWhilePumping_stopsThePump() {
    runUntil(25);
    m_io.stable = false; // the last answer said "unstable", then nothing more
    m_io.scaleSilent = true;
    m_io.silentSince = m_clock.monotonicSeconds();
    // At most 30 steps, or 7.5 s of silence. The log line checked below shows that the silence
    // ended the pumping, and the step after it switches the pump off.
    for (int i = 0; i < 30 && status() == 25; ++i) {
        m_vorgang->step();
        m_clock.advance(0.25);
    }
    QCOMPARE(status(), 30);
    QVERIFY(logTexts(m_station->path()).contains("          Waage antwortet nicht"));
    m_vorgang->step();
    QVERIFY(!m_vorgang->pumpOn());
}

void TestVorgang::unconfirmedDeviceOperation_keepsTheStatusAndRepeats_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<bool>("lineLost");
    // Each status is paired with the operation it waits on. Five statuses and three kinds of
    // failure give 15 rows.
    const struct {
        int status;
        const char* operation;
    } steps[] = {
        {10, "ruehrwerkAus"}, {11, "pumpeAus"}, {21, "pumpeEin"}, {30, "pumpeAus"}, {50, "ruehrwerkEin"}};
    const struct {
        const char* name;
        const char* text;
        bool lost;
    } failures[] = {{"no answer", "Zeitüberschreitung Vorwahl Aus Pumpe", false},
                    {"wrong answer", "Übertragungsfehler Bestätigung Aus Pumpe", false},
                    {"line lost", "Sonstiger Fehler beim Ausschalten Pumpe", true}};
    for (const auto& s : steps)
        for (const auto& f : failures)
            QTest::addRow("%d %s, %s", s.status, s.operation, f.name)
                << s.status << QString::fromUtf8(s.operation) << QString::fromUtf8(f.text) << f.lost;
}

void TestVorgang::unconfirmedDeviceOperation_keepsTheStatusAndRepeats() {
    QFETCH(int, status);
    QFETCH(QString, operation);
    QFETCH(QString, failure);
    QFETCH(bool, lineLost);
    // Most of these statuses are reached by stepping on from the logon. Status 30 is entered by
    // the key leaving, and 50 needs a delivery pumped first.
    if (status == 30) {
        runUntil(25);
        m_vorgang->logOff(); // the key leaves while the pump runs
    } else if (status == 50) {
        pumpMilk(100);
    }
    runUntil(status);
    const bool pumpBefore = m_vorgang->pumpOn(), stirrerBefore = m_vorgang->stirrerOn();
    m_io.failing = {operation};
    m_io.failText = failure;
    m_io.lost = lineLost;
    // Counts are taken as differences, because an operation may have run earlier: pumpeAus belongs
    // to status 11 and again to status 30.
    const qsizetype callsBefore = m_io.calls.count(operation), storedBefore = m_io.calls.count("stored");
    for (int i = 0; i < 8; ++i) {
        m_vorgang->step();
        m_clock.advance(0.25);
    }
    // The local variable from QFETCH hides the member function of the same name, hence this->.
    QCOMPARE(this->status(), status);
    QCOMPARE(m_io.calls.count(operation) - callsBefore, qsizetype(8));
    QCOMPARE(m_vorgang->pumpOn(), pumpBefore);
    QCOMPARE(m_vorgang->stirrerOn(), stirrerBefore);
    QCOMPARE(m_io.calls.count("stored"), storedBefore);
    // A lost card at pump-off is logged once, however long it stays away.
    const qsizetype lossLines =
        logTexts(m_station->path()).count("          Relaiskarte getrennt, Pumpe aus nicht bestätigt");
    QCOMPARE(lossLines, qsizetype(status == 30 && lineLost ? 1 : 0));
    m_io.failing.clear();
    m_io.lost = false;
    m_vorgang->step();
    QVERIFY(this->status() != status);
}

void TestVorgang::scaleNoLongerAnswering_givesNoWeight_data() {
    QTest::addColumn<int>("stabilsignal");
    QTest::addColumn<int>("waitingAt");
    QTest::addColumn<int>("next");
    QTest::newRow("begin weight, stable weights only") << 1 << 16 << 20;
    QTest::newRow("begin weight, any weight") << 0 << 16 << 20;
    QTest::newRow("end weight, stable weights only") << 1 << 33 << 40;
    QTest::newRow("end weight, any weight") << 0 << 33 << 40;
}

void TestVorgang::scaleNoLongerAnswering_givesNoWeight() {
    QFETCH(int, stabilsignal);
    QFETCH(int, waitingAt);
    QFETCH(int, next);
    m_config.Stabilsignal = qint16(stabilsignal);
    if (waitingAt == 33) {
        pumpMilk(300);
        QCOMPARE(status(), 30);
    }
    runUntil(waitingAt);
    // Its last answer said "stable"; then nothing more.
    m_io.scaleSilent = true;
    m_io.silentSince = m_clock.monotonicSeconds();
    // 200 steps are 50 s, far beyond the 3 s of Wartezeitstabil. The fake still reports a stable
    // weight, so only the age of the last answer can hold the process back.
    for (int i = 0; i < 200; ++i) {
        m_vorgang->step();
        m_clock.advance(0.25);
        QVERIFY2(status() != next, "a weight was taken from a scale that stopped answering");
    }
    QVERIFY(deliveries(Connections::instance().main()).isEmpty());
    m_io.scaleSilent = false;
    // Once the scale answers again the wait must end by itself, here within 25 s.
    runUntil(next, 100);
}

void TestVorgang::unfinishedDelivery_keptFromBeginWeightUntilStoredOrAbandoned() {
    m_vorgang->sampleScanned(QStringLiteral("12345678901"));
    pumpMilk(300);
    runUntil(42);
    // Order matters here: the kept copy is dropped only after the record is stored, so at no
    // moment is the delivery missing from both places.
    QCOMPARE(m_io.calls.filter(QRegularExpression("^(keep|drop|stored)")),
             (QStringList{"keep 20", "keep 24", "stored", "drop"}));
    QCOMPARE(m_io.kept.code, QStringLiteral("0000AB12CD34EF56"));
    QCOMPARE(m_io.kept.supplierNumber, qint64(12));
    QCOMPARE(m_io.kept.beginWeight, Currency::fromWhole(1000));
    QCOMPARE(m_io.kept.beginDate, QStringLiteral("20240601"));

    // A delivery abandoned before the pump ran: the key leaves at status 21.
    runUntil(0);
    m_io.calls.clear();
    logOn();
    runUntil(21);
    m_vorgang->logOff();
    QCOMPARE(m_io.calls.filter(QRegularExpression("^(keep|drop)")), (QStringList{"keep 20", "drop"}));
}

void TestVorgang::unknownKeyTakenOut_logsNothingAndChangesNothing() {
    KeyLogon keys(*m_vorgang, m_config);
    // At status 43 the delivery is already stored, so taking the key out is an ordinary logoff
    // that writes the one expected line.
    runUntil(43);
    keys.removed();
    runUntil(0);
    const int before = status();
    // An unknown key is logged when inserted but logs nobody on, so its removal has no logoff to
    // report and the count stays at one.
    keys.inserted(QStringLiteral("FFFF000000000000"));
    keys.removed();
    QCOMPARE(status(), before);
    QVERIFY(!m_vorgang->isLoggedOn());
    const QStringList log = logTexts(m_station->path());
    QCOMPARE(log.count("    Schlüssel FFFF000000000000 angemeldet."), qsizetype(1));
    QCOMPARE(log.count("    Schlüssel abgemeldet."), qsizetype(1)); // only the known supplier's
}

void TestVorgang::keyReaderBack_codeOfTheKeyInKeepsTheDeliveryElseItEnds() {
    KeyLogon keys(*m_vorgang, m_config);
    runUntil(25);
    // The reader announces the key still in it after it came back: the delivery goes on.
    keys.readerBack();
    m_clock.advance(1.0);
    keys.inserted(QStringLiteral("0000AB12CD34EF56"));
    // The time is now past the limit counted from readerBack(), yet the delivery runs on, because
    // the matching code has already settled the question.
    m_clock.advance(KeyLogon::KeyConfirmSeconds);
    keys.checkReaderBack();
    QCOMPARE(status(), 25);
    QVERIFY(m_vorgang->isLoggedOn());
    QVERIFY(logTexts(m_station->path()).contains("    Schlüssel 0000AB12CD34EF56 weiterhin gesteckt."));

    // Back again, and nothing within the time: the key went while the line was away.
    keys.readerBack();
    // Checked shortly before and shortly after the limit: 0.5 s early nothing may happen, 0.5 s
    // late the missing key counts as removed. The decision falls in checkReaderBack(), not by the
    // passing of time alone.
    m_clock.advance(KeyLogon::KeyConfirmSeconds - 0.5);
    keys.checkReaderBack();
    QCOMPARE(status(), 25);
    m_clock.advance(1.0);
    keys.checkReaderBack();
    QCOMPARE(status(), 30); // the delivery so far is stored, one record
    QVERIFY(!m_vorgang->isLoggedOn());
    QVERIFY(logTexts(m_station->path()).contains("    Schlüssel abgemeldet."));
}

void TestVorgang::modeOptions_enabledOnlyAtRestAndStirrerWait() {
    m_vorgang->step();
    // The fake starts with the options enabled, so false here proves that the process has switched
    // them off.
    QVERIFY(!m_io.optionsEnabled);
    pumpMilk(100);
    runUntil(43);
    m_vorgang->step();
    QVERIFY(m_io.optionsEnabled);
    runUntil(0);
    m_vorgang->step();
    QVERIFY(m_io.optionsEnabled);
}

void TestVorgang::keyLeavingWhilePumping_storesTheDeliveryForTheSupplierWhoDelivered_data() {
    QTest::addColumn<bool>("secondKey");
    QTest::newRow("key removed") << false;
    QTest::newRow("another key inserted") << true;
}

// Removing the key and inserting another one must end the same way: pumping stops and the 400 kg
// go to supplier 12. The supplier's data therefore has to outlive the logoff until the record is
// written. The second key is not logged on in the middle of this.
void TestVorgang::keyLeavingWhilePumping_storesTheDeliveryForTheSupplierWhoDelivered() {
    QFETCH(bool, secondKey);
    // Another supplier whose key may turn up; it must not get the milk.
    Connections::instance().main().exec(
        "INSERT INTO \"Adressen\" (\"Nummer\", \"Name\", \"Code\", \"Aktiv\") "
        "VALUES (13, 'Moorhof', '0000000000000013', 1)");
    KeyLogon keys(*m_vorgang, m_config);
    runUntil(25);
    m_io.total += Currency::fromWhole(400);
    m_vorgang->step();
    if (secondKey)
        keys.inserted(QStringLiteral("0000000000000013"));
    else
        keys.removed();
    QCOMPARE(status(), 30);
    QVERIFY(!m_vorgang->isLoggedOn());
    runUntil(42);
    const QList<Row> rows = deliveries(Connections::instance().main());
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].adresse, m_supplier);
    QCOMPARE(rows[0].adresseNummer, qint64(12));
    QCOMPARE(rows[0].bezeichnung, QStringLiteral("Hof Berger"));
    QCOMPARE(rows[0].code, QStringLiteral("0000AB12CD34EF56"));
    QCOMPARE(rows[0].gewicht, Currency::fromWhole(400));
    const QStringList log = logTexts(m_station->path());
    QVERIFY(log.contains("    Schlüssel abgemeldet."));
    QVERIFY(log.contains("            Lieferant Nr. 12   400 kg"));
    // Once stored, the delivery's supplier is let go.
    QCOMPARE(m_vorgang->supplier().code, QString());
}

void TestVorgang::keyLeavingBeforePumping_abandonsTheDelivery() {
    // Here the pump has not run yet, so there is nothing to store and the process goes straight to
    // 42 without a record.
    runUntil(16);
    m_vorgang->logOff();
    QCOMPARE(status(), 42);
    QCOMPARE(m_vorgang->supplier().code, QString());
    runUntil(0);
    QCOMPARE(deliveries(Connections::instance().main()).size(), 0);
    QVERIFY(!m_io.calls.contains("pumpeEin"));
}

void TestVorgang::scannedSample_countsOnlyWhileWaitingForIt() {
    m_config.scanner = 1;
    QSignalSpy shown(m_vorgang.get(), &Vorgang::sampleNumberChanged);
    m_vorgang->sampleScanned(QStringLiteral("99999999999")); // before the wait: dropped
    runUntil(13);
    m_vorgang->step();
    QCOMPARE(status(), 13);
    m_vorgang->sampleScanned(QStringLiteral("12345678901"));
    m_vorgang->step();
    QCOMPARE(status(), 15);
    QCOMPARE(m_vorgang->delivery().sampleNumber, QStringLiteral("12345678901"));
    // A single signal for two scans: the one dropped before the wait must not reach the display
    // either.
    QCOMPARE(shown.size(), 1);
    const QStringList log = logTexts(m_station->path());
    QVERIFY(log.contains("        Probe Nr. 12345678901 gescannt"));
    QVERIFY(!log.join('\n').contains("99999999999"));
}

void TestVorgang::dosingLevel_isTheLoggedOnSuppliersExpectedQuantity() {
    m_config.Dosierpumpe = 1;
    runUntil(21);
    QVERIFY(m_io.calls.contains("dosingExpected"));
    QCOMPARE(m_io.dosedFor, Currency::fromWhole(850));
}

void TestVorgang::deliveryWeight_followsTypeAndStatus_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("shown");
    // The weight is shown from pumping up to saving. For type 1 that is the total less the begin
    // weight, 1300 - 1000 = 300; at 24 and 42 it is 0. Type 3 shows the total as it is, even at
    // status 0.
    QTest::newRow("type 1 before pumping") << 1 << 24 << 0;
    QTest::newRow("type 1 pumping") << 1 << 25 << 300;
    QTest::newRow("type 1 saving") << 1 << 41 << 300;
    QTest::newRow("type 1 after saving") << 1 << 42 << 0;
    QTest::newRow("type 3 shows the total") << 3 << 0 << 1300;
}

void TestVorgang::deliveryWeight_followsTypeAndStatus() {
    QFETCH(int, type);
    QFETCH(int, status);
    QFETCH(int, shown);
    m_config.Waage = qint16(type);
    if (type == 3)
        m_io.total = Currency(); // zeroed
    runUntil(21);                // type 1: the begin weight of 1 000 kg is recorded
    // Sets the status directly, without steps in between, so only the begin weight from the run to
    // 21 plays a part.
    m_vorgang->setStatus(DeliveryStatus(status));
    QCOMPARE(m_vorgang->deliveryWeight(Currency::fromWhole(1300)), Currency::fromWhole(shown));
}

void TestVorgang::quotaPeriod_startsAtMonthOrBillingYear_data() {
    QTest::addColumn<QDate>("today");
    QTest::addColumn<bool>("monthly");
    QTest::addColumn<int>("beginnmonat");
    QTest::addColumn<QString>("start");
    // The month counts from 0: 9 is October, 11 December and 0 January. Monthly periods ignore it.
    // A day before the start month belongs to the period begun the year before, so March 2016
    // gives 20151001, while 1 October itself opens the new one.
    QTest::newRow("monthly") << QDate(2016, 4, 5) << true << 9 << "20160401";
    QTest::newRow("year from October, in March") << QDate(2016, 3, 31) << false << 9 << "20151001";
    QTest::newRow("year from October, on its first day") << QDate(2016, 10, 1) << false << 9 << "20161001";
    QTest::newRow("calendar year") << QDate(2016, 1, 1) << false << 0 << "20160101";
    QTest::newRow("year from December, in November") << QDate(2016, 11, 30) << false << 11 << "20151201";
}

void TestVorgang::quotaPeriod_startsAtMonthOrBillingYear() {
    QFETCH(QDate, today);
    QFETCH(bool, monthly);
    QFETCH(int, beginnmonat);
    QFETCH(QString, start);
    QCOMPARE(quota::periodStart(today, monthly, beginnmonat), start);
}

// Starts the tests with a core application and no GUI. The moc file is included after it because
// the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestVorgang)
#include "tst_vorgang.moc"
