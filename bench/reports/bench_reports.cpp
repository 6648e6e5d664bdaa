// A detail journal of 10 000 deliveries through the report engine: time to PDF and to an Excel
// workbook, and the peak resident size while the pages are laid out.
#include "reports/engine/GuiServices.h"
#include "reports/engine/ReportJob.h"
#include "texts/Catalogue.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

using namespace kvt;
using namespace kvt::report;

namespace {

// The kernel's mark only rises and nothing here resets it, so each reading covers the whole
// process up to then; -1 means that it could not be read.
long peakRssKb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// Describes the list in memory; main() writes it to disk and passes the path to the job. The field
// names in the expressions must match those that runJob() defines for each row.
Project journal() {
    Project p;
    p.list.pageHeader = {{QStringLiteral("\"Journal der Übernahmen\""),
                          Align::Left,
                          {QStringLiteral("DejaVu Sans"), 12, true, false}}};
    p.list.pageFooter = {{QStringLiteral("\"Seite \" & Page() & \" von \" & Pages()"), Align::Right, {}}};
    TableSection t;
    t.table = QStringLiteral("Übernahmen");
    auto col = [](const char* title, const char* expr, const char* fmt, Aggregate a = Aggregate::None) {
        Column c;
        c.title = QString::fromUtf8(title);
        c.expression = QString::fromUtf8(expr);
        c.format = QString::fromLatin1(fmt);
        c.aggregate = a;
        return c;
    };
    t.columns = {col("Nr", "Übernahmen.Nummer", ""),
                 col("Datum", "Übernahmen.DatumBeginn", "D"),
                 col("Zeit", "Übernahmen.ZeitBeginn", "T"),
                 col("Lieferant", "Übernahmen.AdresseBezeichnung", ""),
                 col("Probe", "Übernahmen.ProbeNummer", ""),
                 col("Gewicht", "Übernahmen.Gewicht", "N0", Aggregate::Sum)};
    // Index 3 is Lieferant; a column put in before it would take the width instead.
    t.columns[3].widthMm = 45;
    p.list.tables = {t};
    return p;
}

// Feeds n rows the way the print run does; returns the seconds from start to the written file.
double runJob(ReportJob& job, const QString& projectPath, const QString& target, const QString& folder,
              int n) {
    QElapsedTimer timer;
    timer.start();
    job.start(2, projectPath, mode::Export, 2, QStringLiteral("Journal"));
    job.setOption(OptionExportTarget, target);
    // The file name is "Journal." plus the target as given, so PDF yields Journal.PDF with a
    // capital extension, the name main() asks for.
    job.setExportParameter(1, target, QStringLiteral("Export.File"), QStringLiteral("Journal.") + target);
    job.setExportParameter(1, target, QStringLiteral("Export.Path"), folder);
    job.print();
    for (int i = 0; i < n; ++i) {
        job.defineField(QStringLiteral("Übernahmen.Nummer"), QString::number(i + 1), typecode::Numeric);
        // The day runs from 01 to 28 and then starts again, so the date is valid in March: row 0
        // gives 20240301, row 27 gives 20240328 and row 28 gives 20240301.
        job.defineField(QStringLiteral("Übernahmen.DatumBeginn"),
                        QStringLiteral("202403%1").arg(i % 28 + 1, 2, 10, QLatin1Char('0')), typecode::Text);
        job.defineField(QStringLiteral("Übernahmen.ZeitBeginn"), QStringLiteral("080500"), typecode::Text);
        job.defineField(QStringLiteral("Übernahmen.AdresseBezeichnung"),
                        QStringLiteral("Lieferant %1").arg(i % 40), typecode::Text);
        job.defineField(QStringLiteral("Übernahmen.ProbeNummer"), QString::number(500000 + i),
                        typecode::Text);
        job.defineField(QStringLiteral("Übernahmen.Gewicht"), QString::number(800 + i % 900),
                        typecode::Numeric);
        int rc = job.printFields();
        // A full page means that the row has not been placed: print() moves on to the next page
        // and the same fields, still defined, are tried again. Without the retry the row would be
        // lost.
        while (rc == code::PageFull) {
            job.print();
            rc = job.printFields();
        }
    }
    // The end of the table can also meet a full page and is repeated in the same way.
    while (job.printFieldsEnd() == code::PageFull)
        job.print();
    const int rc = job.end(0);
    if (rc != code::Ok)
        std::fprintf(stderr, "job failed: %s\n", qPrintable(job.lastError()));
    return double(timer.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    catalogue::setLanguage(1);
    const int rows = argc > 1 ? QByteArray(argv[1]).toInt() : 10000;
    QTemporaryDir dir;
    const QString project = dir.filePath(QStringLiteral("Journal.lst"));
    QString error;
    projectfile::write(project, journal(), &error);
    // Declared before the job, which is given its address, so that it is destroyed after the job.
    GuiServices services;
    GuiServices::setOpenExportResults(false);
    ReportJob job(&services);
    const long before = peakRssKb();
    const double pdf = runJob(job, project, QStringLiteral("PDF"), dir.path(), rows);
    // The order of the runs matters: the value after the workbook is the higher peak of the two,
    // and equals this one if the workbook needed less.
    const long afterPdf = peakRssKb();
    const double xlsx = runJob(job, project, QStringLiteral("XLS"), dir.path(), rows);
    std::printf("rows %d\n", rows);
    std::printf("pdf   %.3f s  (%lld bytes)\n", pdf,
                QFile(dir.filePath(QStringLiteral("Journal.PDF"))).size());
    std::printf("xlsx  %.3f s  (%lld bytes)\n", xlsx,
                QFile(dir.filePath(QStringLiteral("Journal.xlsx"))).size());
    std::printf("peak RSS before %ld kB, after PDF %ld kB, after xlsx %ld kB\n", before, afterPdf,
                peakRssKb());
    // The temporary folder goes at the end, so the PDF is copied out here; a file already at the
    // target is not replaced.
    if (argc > 2)
        QFile::copy(dir.filePath(QStringLiteral("Journal.PDF")), QString::fromLocal8Bit(argv[2]));
    return 0;
}
