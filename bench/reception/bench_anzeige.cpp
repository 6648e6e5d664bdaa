// Anzeige on the main window (offscreen) with 200 000 deliveries over ten years: the filter bar
// chooses the list, the grid is reset and painted. Prints the median of several runs in ms.
#include "app/Haupt.h"
#include "app/ReceptionStart.h"
#include "core/Clock.h"
#include "core/ProgramFolder.h"
#include "database/Connections.h"
#include "database/Database.h"
#include "reception/DeliveryDisplay.h"
#include "reception/Reception.h"
#include "support/FakeClock.h"
#include "texts/Catalogue.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTableView>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

using namespace kvt;

namespace {

constexpr int Deliveries = 200000;
constexpr int Runs = 7;

void fill(Database& db) {
    Transaction tx(db);
    Statement st = db.prepare(QStringLiteral(
        "INSERT INTO \"Übernahmen\" (\"Nummer\", \"Status\", \"Aktiv\", \"DatumBeginn\", \"ZeitBeginn\", "
        "\"DatumEnde\", \"ZeitEnde\", \"Gewicht\", \"Adresse\", \"AdresseNummer\", \"AdresseBezeichnung\", "
        "\"ProbeNummer\", \"IDWaage\") VALUES (?, 1, 1, ?, ?, ?, ?, ?, ?, ?, ?, '', 0)"));
    // Both end dates count, so days is 3 653. Dividing by Deliveries + 1 keeps the last delivery
    // inside the range: n = 200 000 gives offset 3 652, which is 2024-12-31, while dividing by
    // Deliveries would give 3 653 and land in 2025.
    const QDate first(2015, 1, 1);
    const int days = int(first.daysTo(QDate(2024, 12, 31))) + 1;
    for (int n = 1; n <= Deliveries; ++n) {
        const QString date =
            first.addDays(qint64(n) * days / (Deliveries + 1)).toString(QStringLiteral("yyyyMMdd"));
        // Scatters the times without a random generator, so each start stores the same rows. The
        // offset stays below 50 000 s, so times lie between 05:00:00 and 18:53:19.
        const QString time = QTime(5, 0).addSecs((n * 617) % 50000).toString(QStringLiteral("HHmmss"));
        const qint64 supplier = 1 + n % 60;
        // Begin and end get the same date and time. The binds must follow the column order of the
        // INSERT, where the supplier number then appears twice, as Adresse and as AdresseNummer.
        st.bind(1, qint64(n)).bind(2, date).bind(3, time).bind(4, date).bind(5, time);
        st.bind(6, Currency::fromWhole(200 + n % 4000)).bind(7, supplier).bind(8, supplier);
        st.bind(9, QStringLiteral("Lieferant %1").arg(supplier));
        st.exec();
        st.reset();
    }
    tx.commit();
}

} // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    for (const char* name : {"kvt420.neu", "kvt420.dat", "texte.mdb"})
        QFile::copy(QDir(QStringLiteral(KVT_PROGRAM_DIR)).filePath(QString::fromLatin1(name)),
                    QDir(dir.path()).filePath(QString::fromLatin1(name)));
    if (!QFile::copy(QDir(dir.path()).filePath(QStringLiteral("kvt420.neu")),
                     QDir(dir.path()).filePath(QStringLiteral("kvt420.mdb")))) {
        std::fprintf(stderr, "kvt420.neu not found in %s\n", KVT_PROGRAM_DIR);
        return 1;
    }
    setProgramFolder(dir.path());
    catalogue::setLanguage(1);
    Connections::instance().setProgramFolder(dir.path());
    Connections::instance().openMain();
    fill(Connections::instance().main());
    // The same day as the "Heute" case below, so the program's own today agrees with the filter
    // that is set there.
    FakeClock clock(QDateTime(QDate(2024, 6, 12), QTime(10, 0)));
    Clock::setInstance(&clock);

    Haupt haupt;
    // The lists need their entries before the cases select by index; on an empty combo box
    // setCurrentIndex leaves nothing selected.
    haupt.fillFilterLists();
    haupt.showLayout(Haupt::Mode::Manual);
    haupt.show();
    DeliveryDisplay* display = &attachReception(haupt).display();
    auto* grid = haupt.control<QTableView>(QStringLiteral("grdlieferungen"));
    // The order year, month, day matters, because the loop below picks the index of the case by
    // position in this list.
    const QList<QComboBox*> lists = {haupt.control<QComboBox>(QStringLiteral("cbojahr")),
                                     haupt.control<QComboBox>(QStringLiteral("cbomonat")),
                                     haupt.control<QComboBox>(QStringLiteral("cboTag"))};
    struct Case {
        const char* name;
        int year, month, day; // list indexes
    };
    // Index 0 in a list means no restriction. The year index counts from 2007, so 2024 is entry
    // 17, while month and day indexes equal their numbers.
    const Case cases[] = {{"Heute", 2024 - 2007, 6, 12},
                          {"one month", 2024 - 2007, 6, 0},
                          {"one year", 2024 - 2007, 0, 0},
                          {"Alle", 0, 0, 0}};
    for (const Case& c : cases) {
        QList<double> times;
        for (int i = 0; i < Runs; ++i) {
            for (int l = 0; l < 3; ++l) {
                // Without the blocker each change would emit the combo box's signals, and a
                // connected slot could refresh the list before the timer starts.
                const QSignalBlocker block(lists[l]);
                lists[l]->setCurrentIndex(l == 0 ? c.year : l == 1 ? c.month : c.day);
            }
            QElapsedTimer t;
            t.start();
            display->anzeige();
            // repaint() paints at once, whereas update() would only queue the painting and leave
            // it out of the measured time.
            grid->repaint();
            times << double(t.nsecsElapsed()) / 1e6;
        }
        // With seven runs the middle element, index 3, is the exact median.
        std::sort(times.begin(), times.end());
        std::printf("Anzeige on the window, %-10s %7d rows  %8.2f ms\n", c.name, grid->model()->rowCount(),
                    times[times.size() / 2]);
    }
    Clock::setInstance(nullptr);
    Connections::instance().closeAll();
    return 0;
}
