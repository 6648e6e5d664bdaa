// One event-log line appended to a log that already holds 100 000 lines: median and worst of 1 000.
#include "core/ProgramFolder.h"
#include "database/Database.h"
#include "log/EventLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

// Builds a log in a temporary folder under the current directory, fills it through a direct
// connection in one transaction, and lets that connection close with its block. After that the
// program folder is pointed there and single calls of protokollieren are timed one by one. The
// times depend on the disk of the current directory, so its path is printed with them.
int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir(QDir::currentPath() + "/bench_log_XXXXXX");
    const QString path = dir.filePath("kvt420.dat");
    const QString password = QStringLiteral("5841Tomex3302894Lqp");
    kvt::EventLog::create(path, password);
    {
        kvt::Database db =
            kvt::Database::open(path, kvt::Database::Mode::ReadWrite, kvt::EventLog::rawKey(path, password));
        kvt::Transaction tx(db);
        kvt::Statement st = db.prepare("INSERT INTO \"Protokoll\" VALUES (0, 'nicht registriert', ?, ?, ?)");
        for (int i = 0; i < 100000; ++i) {
            st.reset();
            // The day part ends at 28, which keeps the date valid in February too: i = 9000 gives
            // month 1 + 1 = 2 and day 1 + 30 % 28 = 3, so "20240203".
            st.bind(1, QStringLiteral("2024%1%2")
                           .arg(1 + i / 9000 % 12, 2, 10, QChar('0'))
                           .arg(1 + i / 300 % 28, 2, 10, QChar('0')))
                .bind(2, QStringLiteral("%1").arg(i % 240000, 6, 10, QChar('0')))
                .bind(3, QStringLiteral("        Status %1 Pumpe läuft").arg(i % 50));
            st.exec();
        }
        tx.commit();
    }
    kvt::setProgramFolder(dir.path());
    QList<double> ms;
    for (int i = 0; i < 1000; ++i) {
        QElapsedTimer t;
        t.start();
        kvt::protokollieren(QStringLiteral("            Lieferant Nr. 12 1.234 kg"));
        ms.append(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    std::printf(
        "log line on a log of 100000 lines: median %.2f ms, p90 %.2f ms, worst %.2f ms (1000 lines, %s)\n",
        (ms[499] + ms[500]) / 2, ms[900], ms.last(), qPrintable(QDir::currentPath()));
    return 0;
}
