// The real program against the simulator: a delivery's trace holds every scale answer the program got
// from the logon to its record, in order, with the record's weights at the moments they were taken;
// the record and its trace commit together; the exported trace, replayed by the simulator, gives the
// same weight again.
#include "../devices/StationSim.h"
#include "database/SideStorage.h"
#include "traces/TraceStore.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>

using namespace kvt;
using test::logTexts;
using traces::EventKind;
using traces::Operation;

namespace {

const QString Code = QStringLiteral("AAAA000000000001");

bool logged(const QString& folder, const QString& line) {
    return logTexts(folder).contains(line);
}

// A station folder configured for the simulator with one supplier and short waits.
bool prepare(const QString& folder, test::StationSim& sim, const QStringList& simArgs) {
    if (!sim.start(folder, QStringList{"--configure", "--shipped", test::shippedDir()} + simArgs))
        return false;
    Database db = Database::open(QDir(folder).filePath("kvt420.mdb"), Database::Mode::ReadWrite);
    db.exec("INSERT INTO \"Adressen\" (\"Nummer\", \"Name\", \"Code\", \"Aktiv\", \"Kontingent\") VALUES (1, "
            "'Hof am Bach', '" +
            Code + "', 1, 10000)");
    db.exec("UPDATE \"Einstellungen\" SET \"Wartezeitstabil\" = 1, \"Laufzeitpumpe\" = 3, "
            "\"Wartezeitrührwerk\" = 2, \"Probenummerlänge\" = 11, \"Probenahmeaktiv\" = 1");
    return true;
}

// Starts the program and waits until it rests in automatic mode.
bool startAtRest(QProcess& program, const QString& folder, test::StationSim& sim) {
    if (!test::startProgram(program, folder) || !sim.waitForEvent("dosing level 30", 30000))
        return false;
    QDeadlineTimer deadline(10000);
    while (!logged(folder, "    Automatikbetrieb aktiviert") && !deadline.hasExpired())
        QTest::qWait(50);
    return !deadline.hasExpired();
}

void endProgram(QProcess& program) {
    program.terminate();
    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitCode(), 0);
}

struct Record {
    qint64 lnummer = 0;
    Currency begin, end, weight;
};

// The station's only delivery record and the trace stored with it.
std::pair<Record, std::optional<traces::StoredTrace>> storedDelivery(const QString& folder) {
    sidestorage::clearForTest();
    traces::registerStorage();
    Connections::instance().setProgramFolder(folder);
    Connections::instance().openMain();
    Database& db = Connections::instance().main();
    Record r;
    Statement st =
        db.prepare("SELECT \"LNummer\", \"GewichtBeginn\", \"GewichtEnde\", \"Gewicht\" FROM \"Übernahmen\"");
    std::optional<traces::StoredTrace> trace;
    if (st.step()) {
        r = {st.int64(0), st.currency(1), st.currency(2), st.currency(3)};
        trace = traces::forDelivery(db, r.lnummer);
    }
    Connections::instance().closeAll();
    return {r, trace};
}

// Opened for writing: a transaction cut off by a kill is rolled back from its journal.
qint64 countRows(const QString& path, const QString& table) {
    Database db = Database::open(path, Database::Mode::ReadWrite);
    Statement st = db.prepare("SELECT count(*) FROM " + table);
    st.step();
    return st.int64(0);
}

const traces::Event* first(const traces::Trace& t, EventKind kind, int code = -1) {
    for (const traces::Event& e : t.events)
        if (e.kind == kind && (code < 0 || e.code == code))
            return &e;
    return nullptr;
}

// The last reading at or before a moment.
const traces::Event* readingAt(const traces::Trace& t, qint64 ms) {
    const traces::Event* found = nullptr;
    for (const traces::Event& e : t.events)
        if (e.kind == EventKind::Reading && e.ms <= ms)
            found = &e;
    return found;
}

} // namespace

class TestTraceRun : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void delivery_traceHoldsEveryAnswerInOrderAndTheRecordsWeights();
    void exportedTrace_replayedGivesTheSameWeight();
    void killedBetweenRecordAndCommit_leavesNeither();

private:
    // One delivery of `kg` at the simulator's pace: key, scan when asked, the record, key out.
    void deliver(test::StationSim& sim, const QString& folder, int kg);

    QTemporaryDir m_original;
    QStringList m_answers; // the scale's answers during the original delivery, "kg stable"
    Record m_record;
    std::optional<traces::StoredTrace> m_trace;
};

void TestTraceRun::deliver(test::StationSim& sim, const QString& folder, int kg) {
    QVERIFY(sim.command(QStringLiteral("milk %1").arg(kg)).startsWith("ok milk"));
    QVERIFY(sim.command("insert " + Code).startsWith("ok insert"));
    QTRY_VERIFY_WITH_TIMEOUT(!logTexts(folder).filter(QRegularExpression("^        Status 13 ")).isEmpty(),
                             20000);
    QVERIFY(sim.command("scan 12345678901").startsWith("ok scan"));
    QTRY_VERIFY_WITH_TIMEOUT(
        !logTexts(folder).filter(QRegularExpression("^            Lieferant Nr\\. 1 ")).isEmpty(), 90000);
    QVERIFY(sim.command("remove").startsWith("ok remove"));
    QVERIFY(sim.waitForEvent("relay stirrer on", 30000));
}

void TestTraceRun::initTestCase() {
    test::StationSim sim;
    QVERIFY(
        prepare(m_original.path(), sim, {"--scale", "1", "--tank", "500", "--flow", "60", "--settle", "1"}));
    QProcess program;
    QVERIFY(startAtRest(program, m_original.path(), sim));
    QVERIFY(sim.command("trace scale on").startsWith("ok"));
    sim.clearEvents();
    deliver(sim, m_original.path(), 420);
    endProgram(program);
    for (const QString& e : sim.events())
        if (e.startsWith("scale answer "))
            m_answers << e.mid(13);
    std::tie(m_record, m_trace) = storedDelivery(m_original.path());
    QVERIFY(m_trace);
    QCOMPARE(m_record.weight, Currency::fromWhole(420));
}

void TestTraceRun::delivery_traceHoldsEveryAnswerInOrderAndTheRecordsWeights() {
    const traces::Trace& t = m_trace->trace;
    QCOMPARE(m_trace->lnummer, std::optional<qint64>(m_record.lnummer));
    // The readings as the simulator sent them: whole kilograms (rounded half away from zero), stable.
    QStringList readings;
    for (const traces::Event& e : t.events)
        if (e.kind == EventKind::Reading)
            readings << QStringLiteral("%1 %2").arg(e.weight.whole()).arg(int(e.stable));
    QStringList sent;
    for (const QString& a : std::as_const(m_answers))
        sent << QStringLiteral("%1 %2")
                    .arg(qint64(std::round(a.section(' ', 0, 0).toDouble())))
                    .arg(a.section(' ', 1));
    QVERIFY(readings.size() > 20);
    // Every answer from the first one in the trace on, none left out, none added, in their order (the
    // answers before the logon look alike: any place where the whole run fits will do).
    bool fits = false;
    for (qsizetype at = 0; at + readings.size() <= sent.size() && !fits; ++at)
        fits = sent.mid(at, readings.size()) == readings;
    QVERIFY2(fits, qPrintable("trace: " + readings.join(", ") + "\nsent: " + sent.join(", ")));

    // The record's weights at the moments they were taken: the begin weight from the stable reading
    // before the pump ran, the end weight after the card confirmed the pump off.
    const traces::Event* begin = first(t, EventKind::BeginWeight);
    const traces::Event* end = first(t, EventKind::EndWeight);
    const traces::Event* pumpOn = first(t, EventKind::Confirmed, int(Operation::PumpOn));
    const traces::Event* pumpOff = first(t, EventKind::Status, 32);
    QVERIFY(begin && end && pumpOn && pumpOff);
    QCOMPARE(begin->weight, m_record.begin);
    QCOMPARE(end->weight, m_record.end);
    QVERIFY(begin->ms <= pumpOn->ms);
    QVERIFY(pumpOff->ms < end->ms);
    for (const traces::Event* mark : {begin, end}) {
        const traces::Event* reading = readingAt(t, mark->ms);
        QVERIFY(reading);
        QCOMPARE(reading->weight, mark->weight);
        QVERIFY(reading->stable);
    }
    QCOMPARE(readingAt(t, end->ms)->delivery, m_record.weight);
    // The key, the scan and the statuses from the logon to the record.
    QCOMPARE(first(t, EventKind::KeyInserted)->text, Code);
    QCOMPARE(first(t, EventKind::Scan)->text, QStringLiteral("12345678901"));
    QCOMPARE(first(t, EventKind::Status)->code, 10);
    QVERIFY(first(t, EventKind::Status, 41));
    QVERIFY(!first(t, EventKind::Status, 42));
    QVERIFY(!m_trace->findings.any());
}

void TestTraceRun::exportedTrace_replayedGivesTheSameWeight() {
    QTemporaryDir folder;
    const QString exported = folder.filePath("lieferung.kvtspur");
    {
        QFile f(exported);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(traces::toText(m_trace->trace).toUtf8());
    }
    const QString station = folder.filePath("station");
    QVERIFY(QDir().mkpath(station));
    test::StationSim sim;
    // The replay's scale shows the recorded weights: no milk, no tank of its own.
    QVERIFY(prepare(station, sim, {"--scale", "1", "--replay", exported}));
    QProcess program;
    QVERIFY(startAtRest(program, station, sim));
    sim.clearEvents();
    QCOMPARE(sim.command("replay"), QStringLiteral("ok replay"));
    QVERIFY(sim.waitForEvent("replay done", 120000));
    QTRY_VERIFY_WITH_TIMEOUT(
        !logTexts(station).filter(QRegularExpression("^            Lieferant Nr\\. 1 ")).isEmpty(), 60000);
    QVERIFY(sim.events().contains("scan 12345678901"));
    QVERIFY(sim.command("remove").startsWith("ok remove"));
    endProgram(program);
    const auto [record, trace] = storedDelivery(station);
    QCOMPARE(record.weight, m_record.weight);
    QCOMPARE(record.begin, m_record.begin);
    QCOMPARE(record.end, m_record.end);
    QVERIFY(trace);
}

void TestTraceRun::killedBetweenRecordAndCommit_leavesNeither() {
    QTemporaryDir folder;
    test::StationSim sim;
    QVERIFY(prepare(folder.path(), sim, {"--scale", "1", "--tank", "500", "--flow", "60", "--settle", "1"}));
    qputenv("LD_PRELOAD", KVT_COMMIT_HOLD);
    qputenv("ASAN_OPTIONS", "verify_asan_link_order=0");
    QProcess program;
    const bool started = startAtRest(program, folder.path(), sim);
    qunsetenv("LD_PRELOAD");
    qunsetenv("ASAN_OPTIONS");
    QVERIFY(started);
    QVERIFY(sim.command("milk 300").startsWith("ok milk"));
    QVERIFY(sim.command("insert " + Code).startsWith("ok insert"));
    QTRY_VERIFY_WITH_TIMEOUT(
        !logTexts(folder.path()).filter(QRegularExpression("^        Status 13 ")).isEmpty(), 20000);
    QVERIFY(sim.command("scan 12345678901").startsWith("ok scan"));
    QByteArray err;
    QDeadlineTimer deadline(90000);
    while (!err.contains("commit held") && !deadline.hasExpired() && program.state() == QProcess::Running) {
        program.waitForReadyRead(100);
        err += program.readAllStandardError();
    }
    QVERIFY2(err.contains("commit held: record and trace\n"), err.constData());
    program.kill(); // SIGKILL while the record and its trace wait for their commit
    QVERIFY(program.waitForFinished(10000));

    // Opening each file rolls its own part back: neither the record nor its trace is there.
    QCOMPARE(countRows(folder.filePath("kvt420.mdb"), "\"Übernahmen\""), qint64(0));
    QCOMPARE(countRows(folder.filePath("kvt420.trc"), "\"Traces\""), qint64(0));
    // The station starts again and the delivery under way is reported, not guessed.
    QProcess again;
    sim.clearEvents();
    QVERIFY(startAtRest(again, folder.path(), sim));
    endProgram(again);
    QVERIFY(!logTexts(folder.path()).filter("Unvollständige Lieferung vor dem Neustart").isEmpty());
    QCOMPARE(countRows(folder.filePath("kvt420.mdb"), "\"Übernahmen\""), qint64(0));
}

QTEST_GUILESS_MAIN(TestTraceRun)
#include "tst_tracerun.moc"
