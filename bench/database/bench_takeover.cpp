// Converts a Jet file (default: the bundled testV2000.mdb sample; pass a larger station file for
// figures that matter) into SQLite and times it against mdb-export of the same tables to CSV.
// Usage: bench_takeover [file.mdb] [runs]
#include "database/Database.h"
#include "database/IsolatedRun.h"
#include "database/JetConversion.h"
#include "database/JetReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

using namespace kvt;

// Each run takes the same Jet file through three routes: conversion in this process, the same
// conversion in a child process, and mdb-export called for one table after another. Times are
// gathered in microseconds, and the median of each route is turned into milliseconds and rows per
// second. The row count comes from the direct conversion and serves for all three rates.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString file = args.size() > 1 ? args[1] : QStringLiteral(KVT_JET_SAMPLE);
    // Must be at least 1, because the medians read the middle element of each list.
    const int runs = args.size() > 2 ? args[2].toInt() : 5;
    QTemporaryDir dir;
    QList<qint64> ours, isolated, export_;
    qint64 rows = 0;
    for (int run = 0; run < runs; ++run) {
        // A new file name for each run, so the tables are never written into a database that
        // already holds them.
        const QString target = dir.filePath(QStringLiteral("run%1.db").arg(run));
        QElapsedTimer t;
        t.start();
        JetReader reader(file);
        Database db = Database::open(target, Database::Mode::Create);
        Transaction tx(db);
        rows = writeTables(reader, db).rows;
        // Commit and close lie inside the measured time, so the figure includes getting the rows
        // into the file.
        tx.commit();
        db.close();
        ours << t.nsecsElapsed() / 1000;

        // As at start: the reading runs in a child process watched for progress.
        t.restart();
        // The child opens its own reader and its own target file and shares neither with the
        // conversion above. It returns an empty result, as the row count is already known.
        runIsolated(
            [&](const std::function<void()>&) {
                JetReader r(file);
                Database out =
                    Database::open(dir.filePath(QStringLiteral("iso%1.db").arg(run)), Database::Mode::Create);
                Transaction otx(out);
                writeTables(r, out);
                otx.commit();
                return QByteArray();
            },
            60000);
        isolated << t.nsecsElapsed() / 1000;

        t.restart();
        // mdb-export writes one table per call, so starting a process for each table is part of
        // this figure. Each call overwrites export.csv, and -1 waits without a time limit.
        for (const QString& table : reader.tableNames()) {
            QProcess p;
            p.setStandardOutputFile(dir.filePath("export.csv"));
            p.start("mdb-export", {file, table});
            p.waitForFinished(-1);
        }
        export_ << t.nsecsElapsed() / 1000;
    }
    std::sort(ours.begin(), ours.end());
    std::sort(export_.begin(), export_.end());
    std::sort(isolated.begin(), isolated.end());
    // Dividing by 1000.0 keeps the fraction of a millisecond. The rates below divide by seconds:
    // 5000 rows in 250 ms are 5000 / 0.25 = 20000 rows/s.
    const double isolatedMs = isolated[isolated.size() / 2] / 1000.0;
    const double oursMs = ours[ours.size() / 2] / 1000.0, exportMs = export_[export_.size() / 2] / 1000.0;
    std::printf("file %s, %lld rows, median of %d runs\n", qPrintable(file), static_cast<long long>(rows),
                runs);
    std::printf("conversion to SQLite: %.1f ms, %.0f rows/s\n", oursMs, rows / (oursMs / 1000.0));
    std::printf("the same in a child process: %.1f ms, %.0f rows/s\n", isolatedMs,
                rows / (isolatedMs / 1000.0));
    std::printf("mdb-export to CSV:    %.1f ms, %.0f rows/s\n", exportMs, rows / (exportMs / 1000.0));
    return 0;
}
