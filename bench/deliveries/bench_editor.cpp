// The delivery editor on a station with 200 000 deliveries and 1 000 suppliers (offscreen): opening
// it in change mode on a delivery, and ">>" through 100 deliveries (each step saves the delivery
// shown and loads the next one). Prints median and worst times in ms.
#include "core/Clock.h"
#include "core/Messages.h"
#include "core/ProgramFolder.h"
#include "database/Connections.h"
#include "database/Database.h"
#include "database/Schema.h"
#include "deliveries/Uebernahme.h"
#include "log/EventLog.h"
#include "support/FakeClock.h"
#include "support/ScriptedResponder.h"
#include "texts/Catalogue.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

using namespace kvt;

namespace {

// Sets up a filled station in a temporary folder, with a fixed clock and scripted answers to
// messages, and drives the real editor on it. First it times fresh openings, then one editor is
// stepped forward through its button, with NumberOrder telling it the neighbouring delivery. After
// that the parts of a step are timed singly, first through the editor's own methods, then by
// direct calls on the database and the log. The program ends with 1 if the steps did not arrive at
// the expected delivery or a message came up.
constexpr int Deliveries = 200000;
constexpr int Suppliers = 1000;
constexpr int Opens = 15;
constexpr int Steps = 100;

// Stores suppliers and deliveries in one transaction and sees to the indexes only after the
// commit, since building an index once over full tables costs less than keeping it up with each
// insert.
void fill(Database& db) {
    Transaction tx(db);
    Statement sup = db.prepare(QStringLiteral("INSERT INTO \"Adressen\" (\"Nummer\", \"Name\", "
                                              "\"Anschrift1\", \"Anschrift2\", \"Code\", \"Aktiv\", "
                                              "\"Status\", \"Kontingent\", \"Kontingentmonat\", "
                                              "\"Startliefermenge\", \"EVSNummer\", \"GENNummer\") "
                                              "VALUES (?, ?, '', '', ?, ?, 0, 0, 0, 0, '', '')"));
    for (int n = 1; n <= Suppliers; ++n) {
        sup.bind(1, qint64(n)).bind(2, QStringLiteral("Lieferant %1").arg(n));
        // Each 25th supplier is inactive, 40 of the 1000, so the supplier list has both kinds to
        // deal with.
        sup.bind(3, QStringLiteral("%1").arg(n, 16, 10, QLatin1Char('0'))).bind(4, n % 25 == 0 ? 0 : 1);
        sup.exec();
        sup.reset();
    }
    Statement st = db.prepare(QStringLiteral(
        "INSERT INTO \"Übernahmen\" (\"Nummer\", \"Status\", \"Aktiv\", \"DatumBeginn\", \"ZeitBeginn\", "
        "\"DatumEnde\", \"ZeitEnde\", \"GewichtBeginn\", \"GewichtEnde\", \"Gewicht\", \"Code\", "
        "\"Adresse\", "
        "\"AdresseNummer\", \"AdresseBezeichnung\", \"ProbeNummer\", \"IDWaage\") "
        "VALUES (?, 1, 1, ?, ?, ?, ?, 0, 0, ?, '', ?, ?, ?, '', 0)"));
    const QDate first(2015, 1, 1);
    for (int n = 1; n <= Deliveries; ++n) {
        // 60 deliveries fall on one day. The last one, n = 200000, gives day 3333, 16 February
        // 2024, which lies before the fixed clock set in main.
        const QString date = first.addDays(n / 60).toString(QStringLiteral("yyyyMMdd"));
        // Spreads the times without a random generator, from 05:00:00 to 18:53:19 at the latest: n
        // = 100 gives 61700 % 50000 = 11700 seconds, so 08:15:00. The largest product, 123400000,
        // fits an int.
        const QString time = QTime(5, 0).addSecs((n * 617) % 50000).toString(QStringLiteral("HHmmss"));
        // The supplier's number is one less than its LNummer, hence supplier - 1 below: n = 1234
        // gives LNummer 236 and number 235.
        const qint64 supplier = 2 + n % Suppliers; // LNummer 1 is the placeholder
        st.bind(1, qint64(n)).bind(2, date).bind(3, time).bind(4, date).bind(5, time);
        st.bind(6, Currency::fromWhole(200 + n % 4000)).bind(7, supplier).bind(8, supplier - 1);
        st.bind(9, QStringLiteral("Lieferant %1").arg(supplier - 1));
        st.exec();
        st.reset();
    }
    tx.commit();
    schema::ensureIndexes(db);
}

// The main list in number order, stepping by LNummer as the main window's list does.
class NumberOrder : public DeliveryNavigator {
public:
    std::optional<qint64> previous(qint64 current) override { return neighbour(current, -1); }
    std::optional<qint64> next(qint64 current) override { return neighbour(current, +1); }

private:
    // Deliveries are numbered from 1 to Deliveries without gaps, so the neighbour is found by
    // arithmetic and no query for it enters the step times. At both ends it returns nothing: there
    // is no delivery before 1 or after 200000.
    static std::optional<qint64> neighbour(qint64 current, int direction) {
        const qint64 target = current + direction;
        if (target < 1 || target > Deliveries)
            return std::nullopt;
        return target;
    }
};

struct Figures {
    double median, worst;
};

// Needs at least one value. With an even count it takes the upper of the two middle values, for
// 100 steps index 50 of the sorted list.
Figures figures(QList<double> ms) {
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.last()};
}

} // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    for (const char* name : {"kvt420.neu", "kvt420.dat", "texte.mdb"})
        QFile::copy(QDir(QStringLiteral(KVT_PROGRAM_DIR)).filePath(QString::fromLatin1(name)),
                    QDir(dir.path()).filePath(QString::fromLatin1(name)));
    // kvt420.neu becomes the working database kvt420.mdb. Without it there is nothing to fill, so
    // the program stops here.
    if (!QFile::copy(QDir(dir.path()).filePath(QStringLiteral("kvt420.neu")),
                     QDir(dir.path()).filePath(QStringLiteral("kvt420.mdb")))) {
        std::fprintf(stderr, "kvt420.neu not found in %s\n", KVT_PROGRAM_DIR);
        return 1;
    }
    // Folder, text catalogue and connection have to be in place before the first editor is
    // constructed, since it reads its texts and its delivery through them.
    setProgramFolder(dir.path());
    catalogue::setPath(QDir(dir.path()).filePath(QStringLiteral("texte.mdb")));
    catalogue::setLanguage(1);
    Connections::instance().setProgramFolder(dir.path());
    Connections::instance().openMain();
    fill(Connections::instance().main());
    // Passed on by address, so it must live as long as anything asks for the time.
    FakeClock clock(QDateTime(QDate(2024, 6, 12), QTime(10, 0)));
    Clock::setInstance(&clock);
    ScriptedResponder messages;
    NumberOrder order;

    // Opening: construction (texts, log line) and the first showing (loading the delivery).
    QList<double> opens;
    for (int i = 0; i < Opens; ++i) {
        QElapsedTimer t;
        t.start();
        // Each opening takes another delivery, 100000, 101000 and so on up to 114000, so none
        // finds its row already read by the one before.
        Uebernahme editor(EditMode::Change, qint64(100000 + i * 1000), &order);
        editor.show();
        opens << double(t.nsecsElapsed()) / 1e6;
        // Closes the editor after the time is taken, so closing is not part of the figure.
        editor.reject();
    }

    Uebernahme editor(EditMode::Change, qint64(150000), &order);
    editor.show();
    // Found by its object name; renaming the button in the form would leave this pointer null.
    auto* forward = editor.findChild<QPushButton*>(QStringLiteral("cmdweiter"));
    QList<double> steps;
    for (int i = 0; i < Steps; ++i) {
        QElapsedTimer t;
        t.start();
        // click() runs directly connected slots before it returns, so saving and loading lie
        // within the measured time.
        forward->click();
        steps << double(t.nsecsElapsed()) / 1e6;
    }
    // 100 steps from 150000 must end at 150100. A message could have stopped a step early and made
    // it look fast, so one message is enough to mark the figures.
    const bool moved = editor.currentDelivery() == qint64(150000 + Steps) && messages.shown.isEmpty();
    QList<double> checks, loads;
    // The editor stays on the delivery it reached, so all 20 rounds check and load the same one.
    for (int i = 0; i < 20; ++i) {
        QElapsedTimer t;
        t.start();
        editor.Kontrolle();
        checks << double(t.nsecsElapsed()) / 1e6;
        t.restart();
        editor.laden(); // with its log line "Lieferung ... ändern"
        loads << double(t.nsecsElapsed()) / 1e6;
    }
    editor.reject();

    // Where a step's time goes: the save's transaction, one event-log line, the supplier list.
    QList<double> saves, logs, lists;
    Database& db = Connections::instance().main();
    for (int i = 0; i < 20; ++i) {
        // Read before the clock starts, so the save is timed alone. The read must find a row,
        // which holds for 1000 to 1019 because fill created them.
        DeliveryRecord row = *delivery::read(db, 1000 + i);
        QElapsedTimer t;
        t.start();
        delivery::save(db, EditMode::Change, row);
        saves << double(t.nsecsElapsed()) / 1e6;
        t.restart();
        protokollieren(QStringLiteral("        Messung"));
        logs << double(t.nsecsElapsed()) / 1e6;
        t.restart();
        suppliers::offered(db, row.adresse);
        lists << double(t.nsecsElapsed()) / 1e6;
    }

    const Figures open = figures(opens), step = figures(steps);
    std::printf("deliveries %d, suppliers %d\n", Deliveries, Suppliers);
    std::printf(
        "open editor (change mode): median %.1f ms, worst %.1f ms over %d openings (target < 100 ms)\n",
        open.median, open.worst, Opens);
    std::printf(
        "\">>\" save and load next:  median %.1f ms, worst %.1f ms over %d steps (target < 20 ms)%s\n",
        step.median, step.worst, Steps, moved ? "" : "  [did not move as expected]");
    std::printf(
        "parts (median): checks %.1f ms, load with its log line %.1f ms, save transaction %.1f ms, one log "
        "line %.1f ms, supplier list read %.1f ms\n",
        figures(checks).median, figures(loads).median, figures(saves).median, figures(logs).median,
        figures(lists).median);
    // Closes the database while its temporary folder still exists.
    Connections::instance().closeAll();
    return moved ? 0 : 1;
}
