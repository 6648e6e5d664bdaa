// Weight traces: the recorder's cost per scale reading (through the station's tap on the delivery
// process), the stored size of a typical 2-minute delivery (clean and with a scale whose last digit
// wanders), the cost of checking and storing it with its record, and the time the plot window takes
// to open on a 30-minute trace. Prints the figures; `--show` keeps the plot open for a screenshot.
#include "../../tests/traces/TraceBuilder.h"
#include "core/Clock.h"
#include "core/ProgramFolder.h"
#include "database/Configuration.h"
#include "database/Connections.h"
#include "database/SideStorage.h"
#include "deliveries/Verlauf.h"
#include "reception/TraceTap.h"
#include "reception/Vorgang.h"
#include "support/QuietStation.h"
#include "support/QuietStation.h"
#include "support/ScriptedResponder.h"
#include "texts/Catalogue.h"
#include "traces/TraceStore.h"

#include <QApplication>
#include <QChartView>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>

using namespace kvt;

namespace {

double median(QList<double> v) {
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

// Readings through the tap as the scale's signal hands them in: the delivery weight, the clock and
// the recorder. Each round is one 2-minute delivery's worth (480 readings), with a fresh trace.
void recordingCost() {
    Konfiguration config;
    config.Waage = 1;
    QuietStation station; // every device answers; the scale's own weight is not read here
    station.total = Currency();
    Vorgang process(station, config);
    TraceTap tap(process, config, QString());
    LoggedOnSupplier supplier;
    supplier.code = QStringLiteral("AAAA000000000001");
    QList<double> perReading;
    for (int round = 0; round < 200; ++round) {
        process.setStatus(DeliveryStatus::Rest);
        process.logOn(supplier);
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < 480; ++i)
            tap.reading(Currency::fromWhole(500 + i), i % 7 != 0);
        perReading << double(t.nsecsElapsed()) / 1e6 / 480.0;
    }
    std::printf("recording: %.5f ms per reading (median of 200 deliveries of 480 readings; worst %.5f ms)\n",
                median(perReading), *std::max_element(perReading.begin(), perReading.end()));
}

test::BuiltDelivery twoMinutes() {
    // Logon, scan, settling: about 10 s; 1900 kg at 20 kg/s; run-on and settling: 15 s.
    test::DeliveryShape s;
    s.milkKg = 1900;
    s.flow = 20.0;
    return test::buildDelivery(s);
}

void traceSize() {
    const test::BuiltDelivery d = twoMinutes();
    traces::Trace noisy = d.trace;
    QRandomGenerator random(4711);
    for (traces::Event& e : noisy.events)
        if (e.kind == traces::EventKind::Reading) {
            const Currency n = Currency::fromWhole(random.bounded(3) - 1);
            e.weight += n;
            if (e.delivery != Currency())
                e.delivery += n;
        }
    const qint64 seconds = d.trace.events.last().ms / 1000;
    int readings = 0;
    for (const traces::Event& e : d.trace.events)
        readings += e.kind == traces::EventKind::Reading;
    const QByteArray clean = traces::encode(d.trace), wandering = traces::encode(noisy);
    std::printf("trace of a %lld s delivery (%d readings, %lld events): %lld bytes; with a last digit "
                "wandering by 1 kg: %lld bytes; exported text %lld bytes\n",
                seconds, readings, qint64(d.trace.events.size()), qint64(clean.size()),
                qint64(wandering.size()), qint64(traces::toText(d.trace).toUtf8().size()));
    std::printf("  200 000 such deliveries a year: %.0f MB (clean), %.0f MB (wandering)\n",
                200000.0 * clean.size() / 1e6, 200000.0 * wandering.size() / 1e6);
}

void storeCost(const QString& folder) {
    Database& db = Connections::instance().main();
    const test::BuiltDelivery d = twoMinutes();
    // The record alone, then the record with its checked trace: what the trace adds to status 41.
    for (const bool withTrace : {false, true}) {
        QList<double> times;
        for (int i = 0; i < 100; ++i) {
            QElapsedTimer t;
            t.start();
            Transaction tx(db);
            db.exec(
                QStringLiteral("INSERT INTO \"Übernahmen\" (\"Nummer\", \"Aktiv\", \"Adresse\", \"Gewicht\") "
                               "VALUES (1, 1, 1, 1900)"));
            if (withTrace) {
                traces::StoredTrace row;
                row.lnummer = db.lastInsertId();
                row.trace = d.trace;
                row.beginDate = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
                row.findings = traces::check(d.trace, Currency::fromWhole(1900),
                                             traces::supplierHistory(db, 1, *row.lnummer), QLocale::c());
                traces::store(db, row);
            }
            tx.commit();
            times << double(t.nsecsElapsed()) / 1e6;
        }
        std::printf("%s: median %.2f ms (100 commits, synchronous=FULL)\n",
                    withTrace ? "record with its checked trace in one transaction (two files)"
                              : "record alone",
                    median(times));
    }
    std::printf("kvt420.trc after 100 traces: %lld bytes\n",
                QFileInfo(QDir(folder).filePath(QStringLiteral("kvt420.trc"))).size());
}

qint64 halfHourRecord() {
    test::DeliveryShape s;
    s.milkKg = 9000;
    s.flow = 5.0;
    const test::BuiltDelivery d = test::buildDelivery(s);
    Database& db = Connections::instance().main();
    db.exec(
        QStringLiteral("INSERT INTO \"Übernahmen\" (\"Nummer\", \"Aktiv\", \"DatumBeginn\", \"ZeitBeginn\", "
                       "\"Gewicht\", \"AdresseNummer\", \"AdresseBezeichnung\") VALUES (4711, 1, '20240603', "
                       "'061500', 9000, 12, 'Hof Berger')"));
    traces::StoredTrace row;
    row.lnummer = db.lastInsertId();
    row.trace = d.trace;
    row.beginDate = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    row.findings = traces::check(d.trace, Currency::fromWhole(9000), {}, QLocale::c());
    Transaction tx(db);
    traces::store(db, row);
    tx.commit();
    return *row.lnummer;
}

// From reading the trace to the first painted frame of the window.
void plotOpen(qint64 lnummer) {
    QList<double> times;
    for (int i = 0; i < 15; ++i) {
        QElapsedTimer t;
        t.start();
        const auto stored = traces::forDelivery(Connections::instance().main(), lnummer);
        Verlauf window(*stored, QStringLiteral("4711"), QStringLiteral("bench"));
        window.resize(1000, 640);
        window.show();
        window.findChild<QChartView*>()->grab();
        times << double(t.nsecsElapsed()) / 1e6;
    }
    std::printf(
        "plot window on a 30-minute trace (7 200 readings): median %.1f ms, worst %.1f ms from reading "
        "the trace to the first painted frame (15 openings)\n",
        median(times), *std::max_element(times.begin(), times.end()));
}

} // namespace

int main(int argc, char** argv) {
    const bool show = argc > 1 && QByteArray(argv[1]) == "--show";
    // `--export FOLDER`: the PNG, PDF and text of the 30-minute plot, copied there for a look.
    const QString exportTo =
        argc > 2 && QByteArray(argv[1]) == "--export" ? QString::fromLocal8Bit(argv[2]) : QString();
    if (!show) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("QT_LOGGING_RULES", "qt.qpa.*=false");
    }
    QApplication app(argc, argv);
    QTemporaryDir dir;
    for (const char* name : {"kvt420.neu", "kvt420.dat", "texte.mdb"})
        QFile::copy(QDir(QStringLiteral(KVT_PROGRAM_DIR)).filePath(QString::fromLatin1(name)),
                    dir.filePath(QString::fromLatin1(name)));
    QFile::copy(dir.filePath(QStringLiteral("kvt420.neu")), dir.filePath(QStringLiteral("kvt420.mdb")));
    setProgramFolder(dir.path());
    catalogue::setPath(dir.filePath(QStringLiteral("texte.mdb")));
    catalogue::setLanguage(1);
    traces::registerStorage();
    Connections::instance().setProgramFolder(dir.path());
    Connections::instance().openMain();
    const qint64 halfHour = halfHourRecord();
    if (show) {
        // For a look at the window (xvfb-run ... bench_traces --show, then import -window root).
        const auto stored = traces::forDelivery(Connections::instance().main(), halfHour);
        Verlauf window(*stored, QStringLiteral("4711 · 12 Hof Berger · 03.06.2024 06:15:00 · 9.000 kg"),
                       QStringLiteral("bench"));
        window.resize(1200, 720);
        window.show();
        QTimer::singleShot(argc > 2 ? QByteArray(argv[2]).toInt() : 8000, &app, &QApplication::quit);
        return app.exec();
    }
    if (!exportTo.isEmpty()) {
        ScriptedResponder quiet;
        const auto stored = traces::forDelivery(Connections::instance().main(), halfHour);
        Verlauf window(*stored, QStringLiteral("4711 · 12 Hof Berger"),
                       QStringLiteral("Verlauf Lieferung 4711"));
        window.resize(1200, 720);
        window.show();
        for (const QString& file : {window.savePng(), window.savePdf(), window.exportTrace()})
            QFile::copy(file, QDir(exportTo).filePath(QFileInfo(file).fileName()));
        return 0;
    }
    recordingCost();
    traceSize();
    storeCost(dir.path());
    plotOpen(halfHour);
    Connections::instance().closeAll();
    return 0;
}
