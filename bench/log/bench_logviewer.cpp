// Opens the log viewer on a log of 1 000 000 lines (1 000 days of 1 000 lines) and prints how long
// "Heute" and "Alle" take to show their first rows, how long further pages take, and how long a log
// line takes while the viewer is open. Run with QT_QPA_PLATFORM=offscreen.
#include "core/Clock.h"
#include "core/Messages.h"
#include "core/ProgramFolder.h"
#include "database/Database.h"
#include "log/EventLog.h"
#include "log/FrmProtokoll.h"
#include "support/FakeClock.h"
#include "support/ScriptedResponder.h"
#include "texts/Catalogue.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTableView>
#include <cstdio>

using namespace kvt;

namespace {

constexpr int Days = 1000;
constexpr int LinesPerDay = 1000;
const QDate FirstDay(2022, 1, 1);

// One transaction covers all the rows; a commit for each row would make the filling far slower.
void fill(const QString& path, const QString& password) {
    EventLog::create(path, password);
    Database db = Database::open(path, Database::Mode::ReadWrite, EventLog::rawKey(path, password));
    Transaction tx(db);
    Statement st =
        db.prepare("INSERT INTO \"Protokoll\" (\"Status\", \"Benutzer\", \"Datum\", \"Zeit\", \"Text\") "
                   "VALUES (0, 'nicht registriert', ?, ?, ?)");
    for (int d = 0; d < Days; ++d) {
        const QString day = FirstDay.addDays(d).toString("yyyyMMdd");
        for (int i = 0; i < LinesPerDay; ++i) {
            // The step of 80 s keeps a day's lines inside that day: the last one, i = 999, falls
            // at 79 920 s, which is 22:12:00. QTime wraps at midnight, so a larger step could
            // break the rising order.
            const QString time = QTime(0, 0).addSecs(i * 80).toString("HHmmss");
            st.bind(1, day).bind(2, time).bind(
                3, QStringLiteral("        Status %1 Lieferung läuft").arg(i % 60));
            st.exec();
            st.reset();
        }
    }
    tx.commit();
}

double ms(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The folder has a fixed name and is not removed, so a later start finds the log again and
    // skips the filling. The lines appended by the three runs stay in it as well.
    const QString folder = QDir::temp().filePath("kvt420-bench-logviewer");
    QDir().mkpath(folder);
    setProgramFolder(folder);
    catalogue::setLanguage(1);
    const QString path = QDir(folder).filePath(EventLog::fileName());
    const QString password = logPassword(folder);
    if (!QFile::exists(path)) {
        QElapsedTimer t;
        t.start();
        fill(path, password);
        std::printf("log of %d lines written in %.0f ms\n", Days * LinesPerDay, ms(t));
    }
    // The last filled day, 2024-09-26, serves as today. At 23:00 its last filled line (22:12:00)
    // is already past, so "Heute" has a full day to show.
    const QDate today = FirstDay.addDays(Days - 1);
    FakeClock clock(QDateTime(today, QTime(23, 0)));
    Clock::setInstance(&clock);
    ScriptedResponder responder;

    for (int run = 0; run < 3; ++run) {
        QElapsedTimer t;
        t.start();
        FrmProtokoll w(folder);
        // This pointer is used again after the click on cmdAlle, so the figures for "Alle" rely on
        // the window refilling this model and not setting another one on the table.
        auto* model = w.findChild<QTableView*>("grdProtokoll")->model();
        // Covers the constructor alone. The window is not shown, so no painting is included.
        const double heute = ms(t);
        // Must be read before the fetch loop, which raises the row count up to the whole day.
        const int firstRows = model->rowCount();
        t.restart();
        while (model->canFetchMore({}))
            model->fetchMore({});
        const double restOfDay = ms(t);
        std::printf(
            "run %d  Heute: first %d rows shown after %.1f ms; the whole day (%d rows) %.1f ms later\n", run,
            firstRows, heute, model->rowCount(), restOfDay);

        t.restart();
        w.findChild<QPushButton*>("cmdAlle")->click();
        const double alle = ms(t);
        const int alleRows = model->rowCount();
        t.restart();
        // Declared outside the loop because the time is divided by the pages really fetched, which
        // can be fewer than 40 if the model runs out of rows.
        int pages = 0;
        for (; pages < 40 && model->canFetchMore({}); ++pages)
            model->fetchMore({});
        const double perPage = ms(t) / pages;
        std::printf("run %d  Alle: first %d rows shown after %.1f ms; next %d pages %.1f ms each (%d rows)\n",
                    run, alleRows, alle, pages, perPage, model->rowCount());

        // The window w lives until the end of the run, so these appends meet a log that the viewer
        // still has open. The printed value is the mean of ten.
        t.restart();
        for (int i = 0; i < 10; ++i)
            EventLog::append(path, password, "nicht registriert", "        Zeile während der Anzeige");
        std::printf("run %d  a log line while the viewer is open: %.1f ms\n", run, ms(t) / 10);
    }
    // The fake clock is a local of main, so it is taken out before it goes out of scope.
    Clock::setInstance(nullptr);
    std::printf("messages shown: %d\n", int(responder.shown.size()));
    return 0;
}
