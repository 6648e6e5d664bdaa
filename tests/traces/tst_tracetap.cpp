// The recorder on the delivery process: what a delivery's trace holds when its record is stored, what
// an abandoned delivery keeps, and that a trace never holds a record back.
#include "TestSupport.h"
#include "core/Clock.h"
#include "core/ProgramFolder.h"
#include "database/Configuration.h"
#include "database/Connections.h"
#include "database/SideStorage.h"
#include "reception/TraceTap.h"
#include "reception/Vorgang.h"
#include "support/FakeClock.h"
#include "support/QuietStation.h"
#include "traces/TraceStore.h"

#include <QtTest>

using namespace kvt;
using test::logTexts;
using traces::EventKind;

namespace {

// Drives the delivery process tick by tick with a fake clock and a fake station, and checks what
// the recorder stored. In each tick the recorder gets the scale's reading first, then the process
// steps, then the clock moves on. The tests steer by status numbers: they run to a status, change
// the scale or pull the key, and run on. Afterwards they read the record, the trace and the log
// back from the station folder and compare them with each other and with the readings handed in.
QList<int> statuses(const traces::Trace& t) {
    QList<int> s;
    for (const traces::Event& e : t.events)
        if (e.kind == EventKind::Status)
            s << e.code;
    return s;
}

// Returns the first event of the kind, or null if there is none. The pointer leads into the
// trace's own list, so the trace must outlive it and stay unchanged.
const traces::Event* find(const traces::Trace& t, EventKind kind) {
    for (const traces::Event& e : t.events)
        if (e.kind == kind)
            return &e;
    return nullptr;
}

} // namespace

// Qt Test calls init before and cleanup after each test, but the object and its plain members live
// through all of them. What a test changes in the configuration or the station is therefore set
// back in init.
class TestTraceTap : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void storedDelivery_traceCommitsWithTheRecordAndShowsItsWeights();
    void abandonedDelivery_keepsItsTraceWithoutRecord();
    void traceThatCannotBeWritten_neverHoldsTheRecordBack();
    void findings_loggedOnceAfterTheRecordsLine();

private:
    // One process tick: the scale answers, the process steps, a quarter second passes.
    void tick();
    void runUntil(int status);
    void deliver(int kilograms);
    qint64 onlyRecord();

    std::unique_ptr<test::StationFolder> m_station;
    // init does not set the clock back: a later test starts at the time the one before it reached,
    // so tests should not count on 06:15.
    FakeClock m_clock{QDateTime(QDate(2024, 6, 3), QTime(6, 15, 0))};
    QuietStation m_io;
    Konfiguration m_config;
    std::unique_ptr<Vorgang> m_process;
    std::unique_ptr<TraceTap> m_tap;
    QList<Currency> m_fed; // every reading handed to the recorder since the logon
};

void TestTraceTap::init() {
    m_station = std::make_unique<test::StationFolder>();
    QFile::copy(m_station->path("kvt420.neu"), m_station->path("kvt420.mdb"));
    setProgramFolder(m_station->path());
    Clock::setInstance(&m_clock);
    // As in the station's own start, the storage is registered before openMain, so the trace file
    // belongs to the connection that stores the record.
    sidestorage::clearForTest();
    traces::registerStorage();
    Connections::instance().setProgramFolder(m_station->path());
    Connections::instance().openMain();
    Connections::instance().main().exec(
        "INSERT INTO \"Adressen\" (\"Nummer\", \"Name\", \"Code\", \"Aktiv\") VALUES (12, 'Hof Berger', "
        "'0000AB12CD34EF56', 1)");
    m_config = Konfiguration{};
    m_config.Waage = 1;
    m_config.Stabilsignal = 1;
    m_config.Wartezeitstabil = 3;
    m_config.Laufzeitpumpe = 5;
    m_config.Wartezeitrührwerk = 10;
    m_io = QuietStation{};
    // The order matters: the recorder needs the process, and the process must have the recorder
    // before the logon, or the inserted key and status 10 would be missing from the trace.
    m_process = std::make_unique<Vorgang>(m_io, m_config);
    m_tap = std::make_unique<TraceTap>(*m_process, m_config, m_station->path());
    m_process->setTrace(m_tap.get());
    m_fed.clear();
    // Number and code match the supplier row inserted above; the tests find both again in the
    // stored trace.
    LoggedOnSupplier s;
    s.code = QStringLiteral("0000AB12CD34EF56");
    s.found = true;
    s.nummer = 12;
    s.name = QStringLiteral("Hof Berger");
    m_process->logOn(s);
}

void TestTraceTap::cleanup() {
    // The recorder refers to the process, so it goes first. Both are gone before the connections
    // close and the fake clock is taken away.
    m_tap.reset();
    m_process.reset();
    Connections::instance().closeAll();
    sidestorage::clearForTest();
    Clock::setInstance(nullptr);
    setProgramFolder(QString());
}

void TestTraceTap::tick() {
    // The reading comes before the step, so a weight the process takes in this step already has
    // its reading in the trace. The clock moves last, so both bear the same time.
    m_tap->reading(m_io.total, m_io.stable);
    m_fed << m_io.total;
    m_process->step();
    m_clock.advance(0.25);
}

void TestTraceTap::runUntil(int status) {
    // 2000 ticks of a quarter second allow 500 s of station time, which ends a run that hangs. If
    // the status is already reached, no tick passes.
    for (int i = 0; i < 2000 && m_process->statusNumber() != status; ++i)
        tick();
    // A failed comparison leaves just this helper; the calling test goes on, though it is marked
    // as failed.
    QCOMPARE(m_process->statusNumber(), status);
}

void TestTraceTap::deliver(int kilograms) {
    runUntil(25);
    m_io.stable = true; // the milk settles once the truck is empty
    // Adds up to 50 kg per tick: 730 kg arrive as 14 portions of 50 and a last one of 30.
    for (int left = kilograms; left > 0; left -= 50) {
        m_io.total += Currency::fromWhole(std::min(left, 50));
        tick();
    }
    runUntil(0);
}

qint64 TestTraceTap::onlyRecord() {
    Statement st = Connections::instance().main().prepare("SELECT \"LNummer\" FROM \"Übernahmen\"");
    if (!st.step())
        return 0;
    // The number is read before the second step, which moves off the row. The result is 0 for no
    // record and -1 for more than one, so a positive value proves there is exactly one.
    const qint64 lnummer = st.int64(0);
    return st.step() ? -1 : lnummer;
}

void TestTraceTap::storedDelivery_traceCommitsWithTheRecordAndShowsItsWeights() {
    deliver(730);
    const qint64 record = onlyRecord();
    QVERIFY(record > 0);
    const auto stored = traces::forDelivery(Connections::instance().main(), record);
    QVERIFY(stored);
    const traces::Trace& t = stored->trace;
    QCOMPARE(stored->code, QStringLiteral("0000AB12CD34EF56"));
    QCOMPARE(stored->supplierNumber, qint64(12));
    QCOMPARE(stored->beginDate, QStringLiteral("20240603"));
    QCOMPARE(stored->lastStatus, 41);
    QCOMPARE(find(t, EventKind::KeyInserted)->text, QStringLiteral("0000AB12CD34EF56"));
    // From the logon to the record, nothing after it.
    const QList<int> s = statuses(t);
    QCOMPARE(s.first(), 10);
    // The process ran on to status 0, but the trace was closed with the record at 41.
    QCOMPARE(s.last(), 41);
    QVERIFY(std::is_sorted(s.begin(), s.end()));
    // Every reading handed in up to the record, in order, at non-decreasing times.
    QList<Currency> readings;
    qint64 lastMs = 0;
    for (const traces::Event& e : t.events) {
        QVERIFY(e.ms >= lastMs);
        lastMs = e.ms;
        if (e.kind == EventKind::Reading)
            readings << e.weight;
    }
    QVERIFY(readings.size() > 20);
    // More readings were fed after the record was stored, so the trace is compared with the
    // beginning of the list and not with all of it.
    QCOMPARE(readings, m_fed.mid(0, readings.size()));
    // The weights of the record, at the moments they were taken: after the reading they came from.
    Statement rec = Connections::instance().main().prepare(
        "SELECT \"GewichtBeginn\", \"GewichtEnde\", \"Gewicht\" FROM \"Übernahmen\"");
    QVERIFY(rec.step());
    QCOMPARE(rec.currency(2), Currency::fromWhole(730));
    const traces::Event* begin = find(t, EventKind::BeginWeight);
    const traces::Event* end = find(t, EventKind::EndWeight);
    QVERIFY(begin && end);
    QCOMPARE(begin->weight, rec.currency(0));
    QCOMPARE(end->weight, rec.currency(1));
    // Finds the last reading at or before each mark. Equal times must count, since a reading and
    // the weight taken from it in the same tick share one time.
    for (const traces::Event* mark : {begin, end}) {
        const traces::Event* before = nullptr;
        for (const traces::Event& e : t.events)
            if (e.kind == EventKind::Reading && e.ms <= mark->ms)
                before = &e;
        QVERIFY(before);
        QCOMPARE(before->weight, mark->weight);
        QVERIFY(before->stable);
    }
    QVERIFY(begin->ms < end->ms);
    // The delivery weight beside the total: the weight since the begin while the milk is weighed.
    const traces::Event* lastReading = nullptr;
    for (const traces::Event& e : t.events)
        if (e.kind == EventKind::Reading)
            lastReading = &e;
    QCOMPARE(lastReading->delivery, Currency::fromWhole(730));
    QVERIFY(!traces::check(t, Currency::fromWhole(730), {}, QLocale::c()).any());
}

void TestTraceTap::abandonedDelivery_keepsItsTraceWithoutRecord() {
    // Status 16 lies before the begin weight is taken, which the missing BeginWeight event
    // confirms below.
    runUntil(16);
    m_process->logOff(); // the key pulled before the milk was pumped
    QCOMPARE(m_process->statusNumber(), 42);
    runUntil(0);
    QCOMPARE(onlyRecord(), qint64(0));
    Statement st = Connections::instance().main().prepare(
        "SELECT \"TraceId\", \"LNummer\" IS NULL, \"LastStatus\", \"SupplierNumber\" FROM trc.\"Traces\"");
    QVERIFY(st.step());
    QVERIFY(st.int64(1));
    // LastStatus keeps 16, the point the delivery had reached, while the events themselves end
    // with the 42 of the logoff.
    QCOMPARE(st.int64(2), qint64(16));
    QCOMPARE(st.int64(3), qint64(12));
    // The id is read while the statement still stands on its row; the next step then shows that
    // there is no second trace.
    const auto kept = traces::byId(Connections::instance().main(), st.int64(0));
    QVERIFY(!st.step());
    QVERIFY(find(kept->trace, EventKind::KeyRemoved));
    QVERIFY(!find(kept->trace, EventKind::BeginWeight));
    QCOMPARE(statuses(kept->trace).last(), 42);
}

void TestTraceTap::traceThatCannotBeWritten_neverHoldsTheRecordBack() {
    runUntil(25);
    // Dropping the table in the middle of the delivery makes storing the trace fail, while the
    // station's own table is untouched.
    Connections::instance().main().exec("DROP TABLE trc.\"Traces\"");
    m_io.total += Currency::fromWhole(300);
    tick();
    runUntil(43);
    QVERIFY(onlyRecord() > 0);
    const QStringList log = logTexts(m_station->path());
    // One failure gives one log line, and the record is stored and logged as usual.
    QCOMPARE(log.filter("Wiegespur nicht gespeichert: ").size(), 1);
    QVERIFY(log.contains("            Lieferant Nr. 12   300 kg"));
}

void TestTraceTap::findings_loggedOnceAfterTheRecordsLine() {
    // A scale that never settles: with the stability signal off, the station weighs anyway.
    m_config.Stabilsignal = 0;
    // The scale is unsteady for the begin weight alone: deliver turns it stable at status 25, so
    // the end weight adds no finding of its own.
    m_io.stable = false;
    deliver(400);
    const QStringList log = logTexts(m_station->path());
    const qsizetype stored = log.indexOf("            Lieferant Nr. 12   400 kg");
    QVERIFY(stored >= 0);
    QCOMPARE(log.filter("Wiegespur auffällig").size(), 1);
    // The finding must follow directly on the record's line. If the log ended there, value would
    // give an empty string and the comparison would fail without reading past the end.
    QCOMPARE(log.value(stored + 1),
             QStringLiteral("        Wiegespur auffällig: Anfangsgewicht nicht stabil"));
    const auto kept = traces::forDelivery(Connections::instance().main(), onlyRecord());
    QCOMPARE(kept->findings.mask, quint32(traces::Finding::BeginUnstable));
}

QTEST_GUILESS_MAIN(TestTraceTap)
#include "tst_tracetap.moc"
