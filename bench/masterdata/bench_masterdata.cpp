// The master-data window on a station with 1 000 suppliers (numbers 0 to 999) and 200 000 deliveries:
// opening the window, rebuilding the supplier list per keystroke in the filter cells, and the
// reference check before a supplier's delete. Prints medians of repeated runs.
#include "core/Messages.h"
#include "core/ProgramFolder.h"
#include "database/Connections.h"
#include "database/Database.h"
#include "masterdata/MasterPage.h"
#include "masterdata/MasterRecords.h"
#include "masterdata/MasterTables.h"
#include "masterdata/Stamm.h"
#include "support/ScriptedResponder.h"
#include "texts/Catalogue.h"
#include "texts/WindowTexts.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>

using namespace kvt;
using namespace kvt::masterdata;

namespace {

constexpr int Suppliers = 999; // plus the placeholder with number 0
constexpr int Deliveries = 200000;

// Numbers start at 1 because the row with number 0 is already counted as the placeholder; one
// transaction keeps the 200 000 inserts from being committed singly.
void fill(Database& db) {
    Transaction tx(db);
    Statement s =
        db.prepare("INSERT INTO \"Adressen\" (\"Nummer\", \"Name\", \"Aktiv\", \"Status\", \"Code\") "
                   "VALUES (?, ?, 1, 0, ?)");
    for (int n = 1; n <= Suppliers; ++n) {
        // The code is the number padded to 16 digits, so it differs for each supplier: 12 becomes
        // "0000000000000012".
        s.bind(1, n)
            .bind(2, QStringLiteral("Hof %1 Müller").arg(n))
            .bind(3, QStringLiteral("%1").arg(n, 16, 10, QLatin1Char('0')));
        s.exec();
        s.reset();
    }
    Statement d =
        db.prepare("INSERT INTO \"Übernahmen\" (\"Nummer\", \"Status\", \"Aktiv\", \"DatumBeginn\", "
                   "\"ZeitBeginn\", \"Gewicht\", \"Adresse\") VALUES (?, 50, 1, ?, '080000', 1234, ?)");
    // Suppliers 1..900 deliver; the last 99 have no deliveries, so their check finds nothing.
    for (int i = 0; i < Deliveries; ++i) {
        // 200 deliveries fall on each day, which spreads them over 1 000 days from 2020-01-01. The
        // supplier number runs from 2 (i = 0) to 901 (i = 899) and then starts again.
        d.bind(1, i + 1)
            .bind(2, QDate(2020, 1, 1).addDays(i / 200).toString("yyyyMMdd"))
            .bind(3, 2 + i % 900);
        d.exec();
        d.reset();
    }
    tx.commit();
}

double ms(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e6;
}

// Takes the list by value because sorting must not reorder the caller's samples. With an even
// count the upper of the two middle values is returned, for 200 samples the one at index 100.
double median(QList<double> v) {
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

// The check for an empty list is needed because max_element would return the end iterator, which
// must not be dereferenced.
double maximum(const QList<double>& v) {
    return v.isEmpty() ? 0 : *std::max_element(v.begin(), v.end());
}

} // namespace

int main(int argc, char* argv[]) {
    // Has to be set before QApplication is constructed, since Qt chooses its platform plugin
    // there.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    for (const char* name : {"kvt420.neu", "kvt420.dat", "texte.mdb"})
        QFile::copy(QDir(QStringLiteral(KVT_PROGRAM_DIR)).filePath(QString::fromLatin1(name)),
                    QDir(dir.path()).filePath(QString::fromLatin1(name)));
    // The working database is a copy of the template inside the temporary folder, so the filling
    // does not touch the program directory. The results of the copies above are not checked; a
    // missing template shows up here.
    if (!QFile::copy(QDir(dir.path()).filePath("kvt420.neu"), QDir(dir.path()).filePath("kvt420.mdb"))) {
        std::fprintf(stderr, "kvt420.neu not found in %s\n", KVT_PROGRAM_DIR);
        return 1;
    }
    setProgramFolder(dir.path());
    catalogue::setLanguage(1);
    Connections::instance().setProgramFolder(dir.path());
    Connections::instance().openMain();
    Database& db = Connections::instance().main();
    QElapsedTimer t;
    t.start();
    fill(db);
    std::printf("station filled: %d suppliers, %d deliveries in %.0f ms\n", Suppliers + 1, Deliveries, ms(t));
    ScriptedResponder responder;

    QList<double> opening;
    for (int run = 0; run < 7; ++run) {
        t.restart();
        Stamm w(nullptr, nullptr);
        w.show();
        // Handles the events that show() has queued, so that their work is counted before the
        // timer is read.
        QApplication::processEvents();
        opening << ms(t);
        w.reject();
    }
    std::printf(
        "opening the window (constructed, shown, supplier list filled): median %.1f ms, max %.1f ms\n",
        median(opening), maximum(opening));

    // This window stays open for the text, filter and keystroke measurements below.
    Stamm w(nullptr, nullptr);
    w.show();
    QApplication::processEvents();
    QList<double> texts;
    for (int run = 0; run < 5; ++run) {
        t.restart();
        // Sets the texts again on the finished window, which separates this share from the rest of
        // the opening time.
        fenstertexte(&w);
        texts << ms(t);
    }
    std::printf("  of which the catalogue texts of the window (fenstertexte alone): median %.1f ms\n",
                median(texts));
    MasterPage* page = w.page(SupplierPage);
    QList<double> keystrokes;
    // Types the text and deletes it again, with one sample per key. The cell ends up empty, so the
    // next cell starts from the unfiltered list. "Hof 12" gives 12 samples and "12" gives 4, so
    // five rounds make 80.
    const auto type = [&](QLineEdit* cell, const QString& text) {
        for (const QChar c : text) {
            t.restart();
            QTest::keyClick(cell, c.toLatin1());
            keystrokes << ms(t);
        }
        for (int i = 0; i < text.size(); ++i) {
            t.restart();
            QTest::keyClick(cell, Qt::Key_Backspace);
            keystrokes << ms(t);
        }
    };
    for (int round = 0; round < 5; ++round) {
        type(page->filterCell(1), QStringLiteral("Hof 12"));
        type(page->filterCell(0), QStringLiteral("12"));
    }
    std::printf(
        "list rebuild per keystroke in the filter cells (%d keystrokes, up to %d rows): median %.2f ms, "
        "max %.2f ms\n",
        int(keystrokes.size()), Suppliers + 1, median(keystrokes), maximum(keystrokes));

    const TableSpec& suppliers = table(SupplierPage);
    QList<double> used, unused;
    for (int i = 0; i < 200; ++i) {
        t.restart();
        // Steps through the suppliers that have deliveries: 2, 9, 16 and so on, staying within 2
        // to 901.
        const bool a = isReferenced(db, suppliers, 2 + (i * 7) % 900);
        used << ms(t);
        t.restart();
        // 902 to 999 lie above the highest supplier number used in the deliveries.
        const bool b = isReferenced(db, suppliers, 902 + i % 98);
        unused << ms(t);
        // A wrong answer would mean that the sample was filed under the wrong heading, so it is
        // reported and not passed over.
        if (!a || b)
            std::printf("unexpected reference result\n");
    }
    std::printf("reference check before a supplier's delete: with deliveries median %.3f ms (max %.3f), "
                "without median %.3f ms (max %.3f)\n",
                median(used), maximum(used), median(unused), maximum(unused));
    // Shows whether SQLite finds a supplier's deliveries through an index or by scanning the
    // table, which helps to explain the times above. The readable description is in the last
    // column of each plan row.
    Statement plan =
        db.prepare("EXPLAIN QUERY PLAN SELECT 1 FROM \"Übernahmen\" WHERE \"Adresse\" = ?1 LIMIT 1");
    plan.bind(1, 5);
    while (plan.step())
        std::printf("  plan: %s\n", qPrintable(plan.text(plan.columnCount() - 1)));
    std::printf("messages shown: %d\n", int(responder.shown.size()));
    w.reject();
    Connections::instance().closeAll();
    return 0;
}
