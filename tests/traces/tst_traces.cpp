// The trace's compact and exported forms, and its storage beside the station database: one trace per
// delivery record, gone with the record, pruned after the retention, committed with the station's own
// rows.
#include "TestSupport.h"
#include "TraceBuilder.h"
#include "database/Connections.h"
#include "database/SideStorage.h"
#include "reception/DeliveryList.h"
#include "traces/TraceStore.h"

#include <QtTest>

using namespace kvt;
using traces::EventKind;

namespace {

// Takes traces through their two written forms and through the database, and checks what comes
// back. The compact bytes must return an equal trace, the exported text one that differs just in
// its tabs, and damaged or foreign input must be refused. The storage tests work on a station
// folder whose fixture registers the trace storage and opens the database, then stores traces with
// or without a delivery record. They follow a trace through replacement, deletion of its record,
// rollback, pruning, listing by findings and the loss of its record.
traces::Trace oddTrace() {
    // Every kind of event with values the typical delivery lacks: half kilograms, negative weights,
    // failed commands with their answer, texts with tabs and umlauts, equal times, a long pause.
    traces::Trace t;
    // Two seconds before the year ends, so the events run over midnight: the one at 3600000 ms
    // falls on 00:59:58 of 1 January 2024, while its offset just counts on.
    t.begin = QDateTime(QDate(2023, 12, 31), QTime(23, 59, 58));
    t.scaleType = 2;
    t.settleSeconds = 3;
    t.runOnSeconds = 7;
    t.stableSignal = 0;
    // The fill callback sets the fields an event uses; the others keep their defaults and must
    // come back as defaults too.
    auto add = [&](qint64 ms, EventKind kind, auto fill) {
        traces::Event e;
        e.kind = kind;
        e.ms = ms;
        fill(e);
        t.events << e;
    };
    add(0, EventKind::KeyInserted, [](auto& e) { e.text = QStringLiteral("Ökohof\tÖttl"); });
    add(0, EventKind::Status, [](auto& e) { e.code = 10; });
    add(3, EventKind::Command, [](auto& e) {
        e.code = int(traces::Operation::StirrerOff);
        e.ok = false;
        e.text = QStringLiteral("Zeitüberschreitung Relaiskarte");
    });
    // This reading and the next share the time 250 ms and the weight but differ in stability and
    // delivery weight. Both must survive, in this order.
    add(250, EventKind::Reading, [](auto& e) {
        e.weight = Currency::fromRaw(-5000);
        e.delivery = Currency::fromRaw(2500);
        e.stable = true;
    });
    add(250, EventKind::Reading, [](auto& e) { e.weight = Currency::fromRaw(-5000); });
    // A step of 3599750 ms from the event before, far longer than the quarter seconds between
    // usual readings.
    add(3600000, EventKind::Reading, [](auto& e) { e.weight = Currency::fromWhole(123456); });
    add(3600001, EventKind::Command, [](auto& e) {
        e.code = int(traces::Operation::FinishScale);
        e.number = 4711;
        e.weight = Currency::fromRaw(12345);
    });
    add(3600002, EventKind::Confirmed, [](auto& e) {
        e.code = int(traces::Operation::DosingLevel);
        e.number = 2999;
    });
    // The leading zero is lost if a form ever treats typed text as a number.
    add(3600003, EventKind::Typed, [](auto& e) { e.text = QStringLiteral("0815"); });
    add(3600004, EventKind::KeyRemoved, [](auto&) {});
    add(3600005, EventKind::EndWeight, [](auto& e) { e.weight = Currency::fromRaw(-12345); });
    return t;
}

// The trace after the exported form: texts lose their tabs, everything else stays.
traces::Trace asExported(traces::Trace t) {
    // The exported form separates its fields by tabs, so a tab inside a text becomes one space:
    // "Ökohof\tÖttl" is expected back as "Ökohof Öttl". The trace came in by value, so the
    // caller's copy keeps its tab.
    for (traces::Event& e : t.events)
        e.text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return t;
}

qint64 countTraces(Database& db) {
    // The prefix trc names the attached trace file. Traces with and without a record are counted
    // alike.
    Statement st = db.prepare("SELECT count(*) FROM trc.\"Traces\"");
    st.step();
    return st.int64(0);
}

// A station folder whose working database has the trace file attached.
class TraceStation : public test::StationFolder {
public:
    // The registration is process-wide, so it is cleared before being made anew. Both the
    // registration and the copied database must be in place before openMain, which opens the
    // station with its trace file.
    TraceStation() {
        sidestorage::clearForTest();
        traces::registerStorage();
        QFile::copy(path("kvt420.neu"), path("kvt420.mdb"));
        Connections::instance().setProgramFolder(path());
        Connections::instance().openMain();
    }
    // Runs before the destructor of StationFolder, so the databases are closed while the base
    // class still holds the folder.
    ~TraceStation() {
        Connections::instance().closeAll();
        sidestorage::clearForTest();
    }
    Database& db() { return Connections::instance().main(); }
    // Opens no transaction of its own, so the insert joins one that the caller has open. The
    // returned id is the LNummer a trace is linked by.
    qint64 addDelivery() {
        db().exec("INSERT INTO \"Übernahmen\" (\"Nummer\", \"Aktiv\", \"Gewicht\") VALUES (1, 1, 800)");
        return db().lastInsertId();
    }
    // Commits its own transaction. A test that needs the trace to share a transaction with the
    // record calls traces::store directly instead.
    qint64 store(std::optional<qint64> lnummer, const QString& day, quint32 findings = 0) {
        traces::StoredTrace row;
        row.lnummer = lnummer;
        row.beginDate = day;
        row.beginTime = QStringLiteral("061500");
        row.findings.mask = findings;
        // The text is the same for whichever mask is given, so it fits just BeginUnstable; for
        // other findings a test should look at the mask or the id.
        if (findings)
            row.findings.texts << QStringLiteral("Anfangsgewicht nicht stabil");
        row.trace = test::buildDelivery({}).trace;
        Transaction tx(db());
        const qint64 id = traces::store(db(), row);
        tx.commit();
        return id;
    }
};

} // namespace

Q_DECLARE_METATYPE(kvt::traces::Trace)

class TestTraces : public QObject {
    Q_OBJECT
private slots:
    void forms_giveBackEveryEvent_data();
    void forms_giveBackEveryEvent();
    void damagedBytes_areNoTrace();
    void foreignText_isRefusedWithItsLine_data();
    void foreignText_isRefusedWithItsLine();
    void store_oneTracePerRecordGoneWithTheRecord();
    void store_committedOnlyWithTheStationsTransaction();
    void prune_removesTracesBeyondTheRetention_data();
    void prune_removesTracesBeyondTheRetention();
    void flagged_listsTracesWithFindingsOfThePeriod();
    void tracesOfMissingRecords_loseTheirLink();
};

void TestTraces::forms_giveBackEveryEvent_data() {
    QTest::addColumn<traces::Trace>("trace");
    QTest::newRow("typical delivery") << test::buildDelivery({}).trace;
    test::DeliveryShape type3;
    type3.scaleType = 3;
    type3.zeroedReadingKg = 1;
    QTest::newRow("type 3 delivery") << test::buildDelivery(type3).trace;
    QTest::newRow("every kind of event, odd values") << oddTrace();
    // A trace without events must still decode to a trace; an empty result would mean refusal.
    QTest::newRow("no events") << traces::Trace{};
}

void TestTraces::forms_giveBackEveryEvent() {
    QFETCH(traces::Trace, trace);
    // The optional is checked before it is dereferenced, so a refused trace fails the test instead
    // of crashing it.
    const std::optional<traces::Trace> decoded = traces::decode(traces::encode(trace));
    QVERIFY(decoded);
    QVERIFY(*decoded == trace);
    QString error;
    const std::optional<traces::Trace> imported = traces::fromText(traces::toText(trace), &error);
    QVERIFY2(imported, qPrintable(error));
    QVERIFY(*imported == asExported(trace));
}

void TestTraces::damagedBytes_areNoTrace() {
    const QByteArray whole = traces::encode(oddTrace());
    // Tries every shorter length from 0 up to one byte less than the whole. A cut exactly between
    // two events must be noticed as well, not read as a shorter trace.
    for (qsizetype n = 0; n < whole.size(); ++n)
        QVERIFY2(!traces::decode(whole.left(n)), qPrintable(QStringLiteral("cut at %1").arg(n)));
    // Each change is made on a fresh copy of the whole, so the refusal can come from that one byte
    // alone.
    QByteArray version = whole;
    version[0] = 2;
    QVERIFY(!traces::decode(version));
    QByteArray form = whole;
    form[1] = 7;
    QVERIFY(!traces::decode(form));
    // Numbers that never end, and a count of more events than there are bytes.
    QVERIFY(!traces::decode(QByteArray("\x01\x00", 2) + QByteArray(64, '\xff')));
    // The length is passed because the data holds zero bytes, at which the constructor would
    // otherwise end the string.
    QVERIFY(!traces::decode(QByteArray("\x01\x00\x01\x05\x0a\x01\x00\x02\xff\xff\x7f", 11)));
}

void TestTraces::foreignText_isRefusedWithItsLine_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");
    QTest::newRow("not a trace") << "Nummer;Gewicht\n1;800\n"
                                 << "line 1: not a KVT420 weight trace";
    QTest::newRow("later format") << "format\t2\n"
                                  << "line 1: unknown format 2";
    QTest::newRow("unknown event") << "format\t1\n0\tpump\t1\n"
                                   << "line 2: unknown event pump";
    QTest::newRow("reading without its values")
        << "format\t1\n250\treading\t500\n"
        << "line 2: a reading needs total, stable and delivery weight";
    // Three values are there but one is not a number; the message is the same as for missing
    // values.
    QTest::newRow("weight that is no number") << "format\t1\n250\treading\tviel\t1\t0\n"
                                              << "line 2: a reading needs total, stable and delivery weight";
}

void TestTraces::foreignText_isRefusedWithItsLine() {
    QFETCH(QString, text);
    QFETCH(QString, error);
    QString why;
    QVERIFY(!traces::fromText(text, &why));
    QCOMPARE(why, error);
}

void TestTraces::store_oneTracePerRecordGoneWithTheRecord() {
    TraceStation station;
    QVERIFY(QFile::exists(station.path("kvt420.trc")));
    const qint64 record = station.addDelivery();
    station.store(record, "20240603");
    // Stored again for the same record (a write retried after a failed commit): the later one counts.
    const qint64 later = station.store(record, "20240604");
    const qint64 abandoned = station.store(std::nullopt, "20240603");
    // Three calls leave two rows, as the second trace for the record replaced the first. The one
    // without a record stands by itself.
    QCOMPARE(countTraces(station.db()), qint64(2));
    const auto found = traces::forDelivery(station.db(), record);
    QVERIFY(found);
    QCOMPARE(found->id, later);
    QCOMPARE(found->beginDate, QStringLiteral("20240604"));
    QVERIFY(found->trace == test::buildDelivery({}).trace);
    QVERIFY(traces::hasTrace(station.db(), record));

    // Deleting through deleteDelivery takes the linked trace along, which brings the count from 2
    // to 1.
    QCOMPARE(deleteDelivery(station.db(), record), std::optional<qint64>(1));
    QVERIFY(!traces::hasTrace(station.db(), record));
    QVERIFY(!traces::forDelivery(station.db(), record));
    // The abandoned delivery's trace has no record to go with.
    QVERIFY(traces::byId(station.db(), abandoned));
    QCOMPARE(countTraces(station.db()), qint64(1));
}

void TestTraces::store_committedOnlyWithTheStationsTransaction() {
    TraceStation station;
    {
        // Leaving the block without a commit rolls back. The trace file is attached to the same
        // connection, so one transaction covers the record and its trace.
        Transaction tx(station.db());
        const qint64 record = station.addDelivery();
        traces::StoredTrace row;
        row.lnummer = record;
        traces::store(station.db(), row);
        // No commit: the record and its trace both stay out.
    }
    QCOMPARE(countTraces(station.db()), qint64(0));
    Statement st = station.db().prepare("SELECT count(*) FROM \"Übernahmen\"");
    QVERIFY(st.step());
    QCOMPARE(st.int64(0), qint64(0));
}

void TestTraces::prune_removesTracesBeyondTheRetention_data() {
    QTest::addColumn<QString>("ini");
    QTest::addColumn<int>("left");
    // Traces of 2021-06-04, 2022-06-02 and 2024-06-01; today is 2024-06-03.
    QTest::newRow("default: two years") << QString() << 1;
    // The limits are tested to the day. Three years back from 2024-06-03 is 2021-06-03, so the
    // trace of 2021-06-04 just stays; two years back is 2022-06-03, so that of 2022-06-02 just
    // goes.
    QTest::newRow("three years") << "[Traces]\nKeepYears=3\n" << 3;
    QTest::newRow("one year") << "[Traces]\nKeepYears=1\n" << 1;
    QTest::newRow("kept for ever") << "[Traces]\nKeepYears=0\n" << 3;
    // A plain conversion of this word would give 0, which means keeping for ever and would leave 3
    // traces; the default leaves 1.
    QTest::newRow("not a number: the default") << "[Traces]\nKeepYears=lange\n" << 1;
}

void TestTraces::prune_removesTracesBeyondTheRetention() {
    QFETCH(QString, ini);
    QFETCH(int, left);
    TraceStation station;
    if (!ini.isEmpty()) {
        // The file object closes at the end of this block, so the text is on disk before Retention
        // reads it.
        QFile f(station.path("kvt420.ini"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(ini.toUtf8());
    }
    for (const char* day : {"20210604", "20220602", "20240601"})
        station.store(std::nullopt, day);
    const traces::Retention r = traces::Retention::read(station.path());
    // Today is passed in as a fixed date, so the result does not change with the day the test
    // runs.
    traces::prune(station.db(), r.keepFrom(QDate(2024, 6, 3)));
    QCOMPARE(countTraces(station.db()), qint64(left));
}

void TestTraces::flagged_listsTracesWithFindingsOfThePeriod() {
    TraceStation station;
    const qint64 record = station.addDelivery();
    station.store(record, "20240603", quint32(traces::Finding::BeginUnstable));
    station.store(std::nullopt, "20240603");
    const qint64 abandoned = station.store(std::nullopt, "20240604", quint32(traces::Finding::ScaleSilent));
    station.store(std::nullopt, "20240701", quint32(traces::Finding::ScaleSilent));
    // Of the four traces, one has no findings and one lies in July. The two left come in order of
    // their day, with or without a record.
    const QList<traces::FlaggedDelivery> rows =
        traces::flagged(station.db(), QDate(2024, 6, 1), QDate(2024, 6, 30));
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].lnummer, std::optional<qint64>(record));
    QCOMPARE(rows[0].findingText, QStringLiteral("Anfangsgewicht nicht stabil"));
    QCOMPARE(rows[1].traceId, abandoned);
    QVERIFY(!rows[1].lnummer);
}

void TestTraces::tracesOfMissingRecords_loseTheirLink() {
    TraceStation station;
    const qint64 kept = station.addDelivery();
    const qint64 gone = station.addDelivery();
    station.store(kept, "20240603");
    const qint64 orphan = station.store(gone, "20240603");
    // The database lost the record without its trace (an older database put in place).
    station.db().exec(QStringLiteral("DELETE FROM \"Übernahmen\" WHERE \"LNummer\" = %1").arg(gone));
    QCOMPARE(traces::unlinkOrphans(station.db()), 1);
    QVERIFY(traces::hasTrace(station.db(), kept));
    QVERIFY(!traces::hasTrace(station.db(), gone));
    // The trace itself is kept and can still be read by its id; just its LNummer is cleared. A
    // second run then finds nothing to do.
    QVERIFY(!traces::byId(station.db(), orphan)->lnummer);
    QCOMPARE(traces::unlinkOrphans(station.db()), 0);
}

QTEST_GUILESS_MAIN(TestTraces)
#include "tst_traces.moc"
