// The delivery list and the supplier count of a station with 200 000 deliveries over ten years.
// Prints the median of several runs of each measurement in milliseconds.
#include "database/Database.h"
#include "database/SideStorage.h"
#include "reception/DeliveryList.h"
#include "texts/Catalogue.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>

using namespace kvt;

namespace {

constexpr int Deliveries = 200000;
constexpr int Suppliers = 60;
constexpr int Runs = 7;

void fill(Database& db) {
    // The fixed seed makes each start produce the same times, suppliers and weights, so results of
    // different starts can be compared.
    QRandomGenerator random(420);
    Transaction tx(db);
    Statement st = db.prepare(QStringLiteral(
        "INSERT INTO \"Übernahmen\" (\"Nummer\", \"Status\", \"Aktiv\", \"DatumBeginn\", \"ZeitBeginn\", "
        "\"DatumEnde\", \"ZeitEnde\", \"GewichtBeginn\", \"GewichtEnde\", \"Gewicht\", \"Code\", "
        "\"Adresse\", "
        "\"AdresseNummer\", \"AdresseBezeichnung\", \"ProbeNummer\", \"IDWaage\") "
        "VALUES (?, 1, 1, ?, ?, ?, ?, 0, ?, ?, '', ?, ?, ?, ?, 0)"));
    const QDate first(2015, 1, 1);
    const int days = int(first.daysTo(QDate(2024, 12, 31))) + 1;
    for (int n = 1; n <= Deliveries; ++n) {
        // About 55 deliveries a day, in date order as the station stores them.
        const QDate day = first.addDays(qint64(n) * days / (Deliveries + 1));
        const QString date = day.toString(QStringLiteral("yyyyMMdd"));
        // The offset is below 14 hours, so times run from 05:00:00 to 18:59:59. Within a day they
        // do not follow the delivery numbers.
        const QString time =
            QTime(5, 0).addSecs(random.bounded(14 * 3600)).toString(QStringLiteral("HHmmss"));
        const qint64 supplier = 1 + random.bounded(Suppliers);
        const Currency weight = Currency::fromWhole(200 + random.bounded(4000));
        st.bind(1, qint64(n)).bind(2, date).bind(3, time).bind(4, date).bind(5, time);
        st.bind(6, weight).bind(7, weight).bind(8, supplier).bind(9, supplier);
        st.bind(10, QStringLiteral("Lieferant %1").arg(supplier)).bind(11, QString::number(100000 + n));
        st.exec();
        st.reset();
    }
    tx.commit();
}

// Calls run seven times and returns the middle time. Whatever run changes through captured
// references carries over to the next call; the scrolling measurement below depends on that.
double medianMs(const std::function<void()>& run) {
    QList<double> times;
    for (int i = 0; i < Runs; ++i) {
        QElapsedTimer t;
        t.start();
        run();
        times << double(t.nsecsElapsed()) / 1e6;
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("kvt420.mdb"));
    if (!QFile::copy(QDir(QStringLiteral(KVT_PROGRAM_DIR)).filePath(QStringLiteral("kvt420.neu")), path)) {
        std::fprintf(stderr, "kvt420.neu not found in %s\n", KVT_PROGRAM_DIR);
        return 1;
    }
    catalogue::setLanguage(1);
    Database db = Database::open(path, Database::Mode::ReadWrite);
    QElapsedTimer fillTime;
    fillTime.start();
    fill(db);
    // Registration comes before prepare, which is then given the filled database. The fill timer
    // is read in the printf after both calls, so the printed time includes them.
    registerDeliveryListStorage();
    sidestorage::prepare(db);
    std::printf("filled %d deliveries in %.0f ms\n", Deliveries, double(fillTime.elapsed()));

    // A list shown in the grid: the keys of every row plus the first screen of rows read and formatted.
    auto show = [&](DeliveryFilter filter, const QString& order) {
        // filter and order are captured by value because they are parameters of show and no longer
        // exist when medianMs calls the returned function. db outlives it and is captured by
        // reference.
        return [&db, filter, order] {
            // A new model for each run, so no rows read by an earlier run can shorten this one.
            DeliveryListModel model;
            model.refresh(db, filter, order);
            for (int r = 0; r < qMin(25, model.rowCount()); ++r)
                for (int c = 0; c < model.columnCount(); ++c)
                    model.index(r, c).data();
        };
    };
    struct Case {
        const char* name;
        // Year, month and day, where 0 leaves that part open: {0, 4, 0} takes April of all years.
        DeliveryFilter filter;
        const char* order;
    };
    const Case cases[] = {
        {"Heute (one day)", {2024, 6, 12}, "Nummer"},
        {"one month", {2024, 6, 0}, "Nummer"},
        {"one year", {2024, 0, 0}, "Nummer"},
        {"Alle", {0, 0, 0}, "Nummer"},
        {"April of all years", {0, 4, 0}, "Nummer"},
        {"Alle sorted by Gewicht", {0, 0, 0}, "Gewicht"},
        {"Alle sorted by Lieferant", {0, 0, 0}, "AdresseBezeichnung"},
    };
    for (const Case& c : cases) {
        // Built outside the measurement to supply the row count for the output line.
        DeliveryListModel probe;
        probe.refresh(db, c.filter, QString::fromLatin1(c.order));
        std::printf("Anzeige %-26s %7d rows  %8.2f ms\n", c.name, probe.rowCount(),
                    medianMs(show(c.filter, QString::fromLatin1(c.order))));
    }
    // Scrolling to the end of "Alle": one page read on demand.
    {
        DeliveryListModel model;
        model.refresh(db, DeliveryFilter{}, QStringLiteral("Nummer"));
        // Starts at the last row. Each run then moves up by one page size, so it asks for a row
        // that the previous runs did not ask for, and not for one that is already loaded.
        int row = model.rowCount() - 1;
        const double ms = medianMs([&] {
            model.index(row, 8).data();
            row -= DeliveryListModel::PageSize;
        });
        std::printf("page of %d rows read on scrolling          %8.2f ms\n", DeliveryListModel::PageSize, ms);
    }
    // The delivery editor's ">>" at the end of "Alle" (the main window stands on the edited row), the
    // same without the main window's row (a list changed meanwhile: searched), and the position
    // after an edit near the end of the list.
    {
        DeliveryListModel model;
        model.refresh(db, DeliveryFilter{}, QStringLiteral("Nummer"));
        const int last = model.rowCount() - 1;
        // The second to last row is taken as the edited one, so that ">>" still has a row to go
        // to: row + 1 is the last.
        const qint64 current = model.lnummerAt(last - 1);
        std::printf("editor >> at the end of Alle                %8.3f ms\n", medianMs([&] {
                        DeliveryListModel m;
                        m.refresh(db, DeliveryFilter{}, QStringLiteral("Nummer"));
                        // Passes the position where the row is expected, as the main window would
                        // know it. The next measurement leaves this out, and the difference
                        // between the two is the cost of the search.
                        const int row = m.rowOf(current, last - 1);
                        (void)m.lnummerAt(row + 1);
                    }));
        std::printf("editor >> without the main window's row     %8.3f ms\n", medianMs([&] {
                        DeliveryListModel m;
                        // The refresh lies inside the measured function, so each of these three
                        // figures includes building the list anew.
                        m.refresh(db, DeliveryFilter{}, QStringLiteral("Nummer"));
                        const int row = m.rowOf(current);
                        (void)m.lnummerAt(row + 1);
                    }));
        std::printf("position after an edit near the end         %8.3f ms\n", medianMs([&] {
                        DeliveryListModel m;
                        m.refresh(db, DeliveryFilter{}, QStringLiteral("Nummer"));
                        (void)m.firstRowWithNumberAtLeast(Deliveries - 10);
                    }));
    }
    // One second before noon and noon itself fall into different halves of the day, so the count
    // is measured for both.
    for (const QTime time : {QTime(11, 59, 59), QTime(12, 0, 0)}) {
        int count = 0;
        // The lambda writes count by reference, and the value of the last run is printed. The
        // measurement stands in its own statement so that count is set before printf reads it.
        const double ms =
            medianMs([&] { count = supplierCountHalfDay(db, QDateTime(QDate(2024, 6, 12), time)); });
        std::printf("supplier count at %s: %d suppliers         %8.2f ms\n",
                    qPrintable(time.toString(QStringLiteral("HH:mm:ss"))), count, ms);
    }
    return 0;
}
