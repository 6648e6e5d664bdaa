// The journal of a busy station through the journal window: the detail journal to PDF (every row)
// and to a workbook, and the per-supplier summary, each with its time and its own peak resident size.
// Options: --deliveries N (200000), --suppliers N (1000), --repeat N (detail PDF runs, 1),
// --details-only, --csv FILE (the detail journal's rows as CSV, for a peer to convert), --keep DIR.
#include "core/Clock.h"
#include "core/ProgramFolder.h"
#include "database/Connections.h"
#include "reports/AusJournal.h"
#include "reports/JournalQuery.h"
#include "reports/OutputChoice.h"
#include "reports/engine/GuiServices.h"
#include "support/FakeClock.h"
#include "support/ScriptedResponder.h"
#include "texts/Catalogue.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/resource.h>

using namespace kvt;

namespace {

// Starts a new peak of the resident size (Linux 4.0 and later); the next peakRssKb() is this phase's.
void resetPeak() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    // If the file cannot be opened the peak simply stays, and later figures then include the
    // phases before them.
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// Takes the peak from the VmHWM line: the six characters of the label are cut off, the rest is
// trimmed and its first word converted, so "VmHWM:  204800 kB" gives 204800. Without the file or
// the line the result is -1, which main() prints as 0 MB because -1 / 1024 is 0.
long peakRssKb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    // Files under /proc report a size of 0, so the text is read in one go instead of looping until
    // atEnd().
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// Inserts the suppliers first and then the deliveries, which refer to them by number, all in one
// transaction so that no row pays for a commit of its own.
void fill(Database& db, int suppliers, int deliveries) {
    Transaction t(db);
    Statement a = db.prepare(QStringLiteral(
        "INSERT INTO \"Adressen\"(\"Nummer\",\"Name\",\"Anschrift2\",\"Aktiv\",\"Status\",\"Kontingent\","
        "\"EVSNummer\",\"GENNummer\") VALUES (?,?,?,1,0,0,?,?)"));
    for (int i = 1; i <= suppliers; ++i) {
        a.bind(1, i).bind(2, QStringLiteral("Lieferant %1").arg(i, 4, 10, QLatin1Char('0')));
        a.bind(3, QStringLiteral("Gebiet %1").arg(i % 12)).bind(4, QStringLiteral("EVS%1").arg(i));
        a.bind(5, QStringLiteral("GEN%1").arg(i));
        a.exec();
        a.reset();
    }
    Statement d = db.prepare(QStringLiteral(
        "INSERT INTO \"Übernahmen\"(\"Nummer\",\"DatumBeginn\",\"ZeitBeginn\",\"DatumEnde\",\"ZeitEnde\","
        "\"GewichtBeginn\",\"GewichtEnde\",\"Gewicht\",\"Adresse\",\"AdresseNummer\",\"AdresseBezeichnung\","
        "\"ProbeNummer\") VALUES (?,?,?,?,?,0,?,?,?,?,?,?)"));
    // The fixed seed gives the same rows on each run with the same counts, so that times can be
    // compared.
    QRandomGenerator rng(42);
    const QDate first(2023, 1, 1);
    for (int i = 1; i <= deliveries; ++i) {
        const int s = int(rng.bounded(suppliers)) + 1;
        // A year at a busy station: spread over 365 days.
        const QString day = first.addDays(rng.bounded(365)).toString(QStringLiteral("yyyyMMdd"));
        const QString time = QTime(0, 0).addSecs(int(rng.bounded(86400))).toString(QStringLiteral("HHmmss"));
        const double kg = 200 + rng.bounded(2000);
        d.bind(1, i).bind(2, day).bind(3, time).bind(4, day).bind(5, time).bind(6, kg).bind(7, kg);
        // The two columns differ by one: for s = 7, Adresse is 8 and AdresseNummer is 7, the
        // number under which the loop above inserted Lieferant 0007.
        d.bind(8, qint64(s + 1))
            .bind(9, s)
            .bind(10, QStringLiteral("Lieferant %1").arg(s, 4, 10, QLatin1Char('0')));
        // Eleven digits do not fit into 32 bits, hence the LL: row 1 gets 24000000001, and no two
        // rows inserted here share a number.
        d.bind(11, QString::number(24000000000LL + i));
        d.exec();
        d.reset();
    }
    t.commit();
}

// Processor seconds of this process so far (user and system): a figure that other work on a busy
// machine does not inflate, unlike the wall clock.
double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Timing {
    double wall = 0, cpu = 0;
};

// One output of the window.
Timing print(reports::AusJournal& w, const QString& project, reports::Output output) {
    // The project is chosen before the timer starts, so that its cost stays out of the figures. A
    // non-editable box keeps its old selection if no entry has this text.
    w.findChild<QComboBox*>(QStringLiteral("cboLLFilter"))->setCurrentText(project);
    QElapsedTimer timer;
    timer.start();
    const double cpu = cpuSeconds();
    w.ausgeben(output);
    return {double(timer.nsecsElapsed()) / 1e9, cpuSeconds() - cpu};
}

// The rows of the detail journal as the shipped project prints them, as CSV.
void writeCsv(Database& db, const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return;
    // The nine headings follow the order of the columns in the SELECT below; a change to one needs
    // the other.
    f.write("Datum;Beginn;Ende;Nr.;Lieferant;Probe;Anfang kg;Ende kg;Menge kg\n");
    // fill() stores dates as yyyyMMdd and times as HHmmss, so sorting the text also puts a
    // supplier's deliveries in order of time.
    Statement st = db.prepare(QStringLiteral(
        "SELECT \"DatumBeginn\", \"ZeitBeginn\", \"ZeitEnde\", \"AdresseNummer\", \"AdresseBezeichnung\", "
        "\"ProbeNummer\", \"GewichtBeginn\", \"GewichtEnde\", \"Gewicht\" FROM \"Übernahmen\" "
        "ORDER BY \"AdresseNummer\", \"DatumBeginn\", \"ZeitBeginn\""));
    // Cuts by fixed position: 20230704 becomes 04.07.2023, and in the next lambda 061530 becomes
    // 06:15:30.
    auto day = [](const QString& d) { return d.mid(6, 2) + u'.' + d.mid(4, 2) + u'.' + d.left(4); };
    auto time = [](const QString& t) { return t.left(2) + u':' + t.mid(2, 2) + u':' + t.mid(4, 2); };
    while (st.step()) {
        const QStringList cells{day(st.text(0)), time(st.text(1)), time(st.text(2)), st.text(3), st.text(4),
                                st.text(5),      st.text(6),       st.text(7),       st.text(8)};
        f.write(cells.join(u';').toUtf8() + '\n');
    }
}

// The value is the argument after the name, whatever it is; a name in last place counts as not
// given and yields the fallback.
QString option(const QStringList& args, const char* name, const QString& fallback = {}) {
    const qsizetype i = args.indexOf(QString::fromLatin1(name));
    return i >= 0 && i + 1 < args.size() ? args[i + 1] : fallback;
}

} // namespace

int main(int argc, char* argv[]) {
    // Must be set before QApplication is built, which chooses its platform plugin then.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int deliveries = option(args, "--deliveries", QStringLiteral("200000")).toInt();
    const int suppliers = option(args, "--suppliers", QStringLiteral("1000")).toInt();
    const int repeat = qMax(1, option(args, "--repeat", QStringLiteral("1")).toInt());
    const bool detailsOnly = args.contains(QStringLiteral("--details-only"));
    const QString csv = option(args, "--csv");
    const QString keep = option(args, "--keep");
    // The run works on copies in here. The folder is deleted with this object at the end of
    // main(), outputs included, unless --keep copies them out.
    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
    const QDir shipped(QStringLiteral(KVT_PROGRAM_DIR));
    for (const char* name : {"kvt420.neu", "kvt420.dat", "texte.mdb"})
        QFile::copy(shipped.filePath(QString::fromLatin1(name)), dir.filePath(QString::fromLatin1(name)));
    // The copies above go unchecked; this one fails if the template did not arrive and so catches
    // that case.
    if (!QFile::copy(dir.filePath(QStringLiteral("kvt420.neu")),
                     dir.filePath(QStringLiteral("kvt420.mdb")))) {
        std::fprintf(stderr, "kvt420.neu not found in %s\n", KVT_PROGRAM_DIR);
        return 1;
    }
    // QFile::copy() takes over the permissions, so a read-only template would leave a database
    // that cannot be written.
    QFile(dir.filePath(QStringLiteral("kvt420.mdb")))
        .setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QDir(dir.path()).mkpath(QStringLiteral("Reporte"));
    const QDir reports(shipped.filePath(QStringLiteral("Reporte")));
    for (const QString& name :
         reports.entryList({QStringLiteral("*.lst"), QStringLiteral("*.lbl")}, QDir::Files))
        QFile::copy(reports.filePath(name), dir.filePath(QStringLiteral("Reporte/") + name));
    setProgramFolder(dir.path());
    Connections::instance().setProgramFolder(dir.path());
    Connections::instance().openMain();
    catalogue::setPath(dir.filePath(QStringLiteral("texte.mdb")));
    catalogue::setLanguage(1);
    // The year preset below depends on this date: fill() spreads the deliveries over 1 January to
    // 31 December 2023, and the clock stands on the last of these days.
    FakeClock clock(QDateTime(QDate(2023, 12, 31), QTime(18, 0)));
    Clock::setInstance(&clock);
    ScriptedResponder messages;
    report::GuiServices::setOpenExportResults(false);

    QElapsedTimer timer;
    timer.start();
    fill(Connections::instance().main(), suppliers, deliveries);
    std::printf("filled %d suppliers, %d deliveries in %.1f s\n", suppliers, deliveries,
                double(timer.nsecsElapsed()) / 1e9);
    if (!csv.isEmpty())
        writeCsv(Connections::instance().main(), csv);

    reports::AusJournal w;
    timer.restart();
    w.findChild<QPushButton*>(QStringLiteral("cmdJahr"))->click();
    std::printf("year preset (supplier list of the year): %.2f s\n", double(timer.nsecsElapsed()) / 1e9);
    const QString details = QStringLiteral("Auswertung_Lieferungen Details");
    for (int i = 0; i < repeat; ++i) {
        // Each run gets its own peak; without this the figure would be the highest of all phases
        // so far, filling included.
        resetPeak();
        const Timing t = print(w, details, reports::Output::Pdf);
        std::printf("detail journal to PDF (%d deliveries): %.2f s (cpu %.2f s), peak RSS %ld MB\n",
                    deliveries, t.wall, t.cpu, peakRssKb() / 1024);
    }
    if (!detailsOnly) {
        resetPeak();
        const Timing book = print(w, details, reports::Output::Excel);
        std::printf("detail journal to workbook (%d deliveries): %.2f s (cpu %.2f s), peak RSS %ld MB\n",
                    deliveries, book.wall, book.cpu, peakRssKb() / 1024);
        resetPeak();
        const Timing perSupplier =
            print(w, QStringLiteral("Auswertung_Lieferungen Lieferanten"), reports::Output::Pdf);
        std::printf("per-supplier summary to PDF: %.2f s (cpu %.2f s), peak RSS %ld MB\n", perSupplier.wall,
                    perSupplier.cpu, peakRssKb() / 1024);
    }
    for (const Message& m : messages.shown)
        std::printf("message: %s\n", qPrintable(m.text));
    for (const QString& f : QDir(dir.filePath(QStringLiteral("Exporte"))).entryList(QDir::Files)) {
        std::printf("written: %s (%lld bytes)\n", qPrintable(f),
                    QFileInfo(dir.filePath(QStringLiteral("Exporte/") + f)).size());
        // QFile::copy() neither creates the folder nor replaces a file, so DIR has to exist, and
        // files of the same name already there stay as they are.
        if (!keep.isEmpty())
            QFile::copy(dir.filePath(QStringLiteral("Exporte/") + f), QDir(keep).filePath(f));
    }
    Connections::instance().closeAll();
    // The clock lives on this stack and is not owned by Clock, so the pointer is taken back before
    // main() returns.
    Clock::setInstance(nullptr);
    return 0;
}
