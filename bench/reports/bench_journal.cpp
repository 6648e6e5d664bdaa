// The journal of one year at a busy station: 1 000 suppliers, 200 000 deliveries; the window's
// per-supplier summary and the detail journal to PDF, each with its time and the peak resident size.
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

using namespace kvt;
using kvt::reports::SqlFilter;

namespace {

long peakRssKb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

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
    QRandomGenerator rng(42);
    const QDate first(2023, 1, 1);
    for (int i = 1; i <= deliveries; ++i) {
        const int s = int(rng.bounded(suppliers)) + 1;
        const QString day = first.addDays(rng.bounded(365)).toString(QStringLiteral("yyyyMMdd"));
        const QString time = QTime(0, 0).addSecs(int(rng.bounded(86400))).toString(QStringLiteral("HHmmss"));
        const double kg = 200 + rng.bounded(2000);
        d.bind(1, i).bind(2, day).bind(3, time).bind(4, day).bind(5, time).bind(6, kg).bind(7, kg);
        d.bind(8, qint64(s + 1))
            .bind(9, s)
            .bind(10, QStringLiteral("Lieferant %1").arg(s, 4, 10, QLatin1Char('0')));
        d.bind(11, QString::number(24000000000LL + i));
        d.exec();
        d.reset();
    }
    t.commit();
}

// One output of the window; seconds.
double print(reports::AusJournal& w, const QString& project) {
    w.findChild<QComboBox*>(QStringLiteral("cboLLFilter"))->setCurrentText(project);
    QElapsedTimer timer;
    timer.start();
    w.ausgeben(reports::Output::Pdf);
    return double(timer.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
    const QDir shipped(QStringLiteral(KVT_PROGRAM_DIR));
    for (const char* name : {"kvt420.neu", "kvt420.dat", "texte.mdb"})
        QFile::copy(shipped.filePath(QString::fromLatin1(name)), dir.filePath(QString::fromLatin1(name)));
    if (!QFile::copy(dir.filePath(QStringLiteral("kvt420.neu")),
                     dir.filePath(QStringLiteral("kvt420.mdb")))) {
        std::fprintf(stderr, "kvt420.neu not found in %s\n", KVT_PROGRAM_DIR);
        return 1;
    }
    QFile(dir.filePath(QStringLiteral("kvt420.mdb")))
        .setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QDir(dir.path()).mkpath(QStringLiteral("Reporte"));
    const QDir reports(shipped.filePath(QStringLiteral("Reporte")));
    for (const QString& name : reports.entryList(QDir::Files))
        QFile::copy(reports.filePath(name), dir.filePath(QStringLiteral("Reporte/") + name));
    setProgramFolder(dir.path());
    Connections::instance().setProgramFolder(dir.path());
    Connections::instance().openMain();
    catalogue::setPath(dir.filePath(QStringLiteral("texte.mdb")));
    catalogue::setLanguage(1);
    FakeClock clock(QDateTime(QDate(2023, 12, 31), QTime(18, 0)));
    Clock::setInstance(&clock);
    ScriptedResponder messages;
    report::GuiServices::setOpenExportResults(false);

    QElapsedTimer timer;
    timer.start();
    fill(Connections::instance().main(), 1000, 200000);
    std::printf("filled 1000 suppliers, 200000 deliveries in %.1f s\n", double(timer.nsecsElapsed()) / 1e9);
    const long before = peakRssKb();

    reports::AusJournal w;
    timer.restart();
    w.findChild<QPushButton*>(QStringLiteral("cmdJahr"))->click();
    std::printf("year preset (supplier list of the year): %.2f s\n", double(timer.nsecsElapsed()) / 1e9);
    timer.restart();
    const std::optional<SqlFilter> query =
        reports::journalabfrage(reports::JournalKind::PerSupplier, w.period(), w.supplierChoice(), {});
    reports::reportBinding().setReportQuery(query->sql, query->params);
    std::printf("per-supplier summary query alone: %.2f s, %d rows\n", double(timer.nsecsElapsed()) / 1e9,
                reports::reportBinding().reportQueryRows());
    const double perSupplier = print(w, QStringLiteral("Auswertung_Lieferungen Lieferanten"));
    const long afterSummary = peakRssKb();
    std::printf("per-supplier summary to PDF: %.2f s, peak RSS %ld MB (%ld MB before)\n", perSupplier,
                afterSummary / 1024, before / 1024);
    const double details = print(w, QStringLiteral("Auswertung_Lieferungen Details"));
    std::printf("detail journal to PDF (first 9999 deliveries): %.2f s, peak RSS %ld MB\n", details,
                peakRssKb() / 1024);
    for (const Message& m : messages.shown)
        std::printf("message: %s\n", qPrintable(m.text));
    // An optional folder argument keeps the written documents for a look at them.
    const QString keep = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    for (const QString& f : QDir(dir.filePath(QStringLiteral("Exporte"))).entryList(QDir::Files)) {
        std::printf("written: %s (%lld bytes)\n", qPrintable(f),
                    QFileInfo(dir.filePath(QStringLiteral("Exporte/") + f)).size());
        if (!keep.isEmpty())
            QFile::copy(dir.filePath(QStringLiteral("Exporte/") + f), QDir(keep).filePath(f));
    }
    Connections::instance().closeAll();
    Clock::setInstance(nullptr);
    return 0;
}
