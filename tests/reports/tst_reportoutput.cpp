/*
 * Prints reports end to end against a small station folder and checks what comes out as PDF,
 * printer file, preview, workbook or error message. A `Rig` builds a `Station` (database, two
 * stored projects), then connects the services, the job and the binding, and the tests drive
 * printing through that binding. Results are read back as text by the external tools `pdftotext`
 * and `unzip`, so both must be on the path. The print calls return something that tests false on
 * success and carries a message on failure. The hooks and settings of `GuiServices` and the
 * `Connections` instance are shared by the whole process, so a test that sets a hook clears it
 * again.
 */
#include "TestSupport.h"
#include "core/Messages.h"
#include "core/ProgramFolder.h"
#include "database/Connections.h"
#include "reports/ReportBinding.h"
#include "reports/engine/GuiServices.h"
#include "reports/engine/Project.h"
#include "reports/engine/ReportPreview.h"
#include "support/ScriptedResponder.h"

#include <QLabel>
#include <QtTest>

using namespace kvt;
using namespace kvt::reports;
using namespace kvt::report;

namespace {

// Blocks for up to 60 seconds and returns only standard output. A program that cannot be started
// gives an empty string, so it shows up as a failed text check in the calling test.
QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// `-layout` keeps the cells of one printed row on one text line, which the group test needs to
// pair a name with its sum; the final `-` sends the text to standard output instead of a file.
QString pdfText(const QString& path) {
    return run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
}

Column col(const char* title, const char* expr, const char* format = "", Aggregate agg = Aggregate::None) {
    Column c;
    c.title = QString::fromUtf8(title);
    c.expression = QString::fromUtf8(expr);
    c.format = QString::fromLatin1(format);
    c.aggregate = agg;
    // Left only if there is neither an aggregate nor a format. "Nr" and "Lieferant" go left,
    // "Datum" goes right through its format "D", and "Gewicht" goes right through both.
    c.align = agg == Aggregate::None && QByteArray(format).isEmpty() ? Align::Left : Align::Right;
    return c;
}

// The detail journal: one row per delivery with its supplier's name, the weight summed.
Project journalProject() {
    Project p;
    p.sortLine = QStringLiteral("SORT=default");
    // `Name_Einstellungen` is no column of the table but a variable that `Rig` defines on the job;
    // with its value the header reads "Journal Station Nord".
    p.list.pageHeader = {{QStringLiteral("\"Journal \" & Name_Einstellungen"),
                          Align::Left,
                          {QStringLiteral("DejaVu Sans"), 12, true, false}}};
    p.list.pageFooter = {{QStringLiteral("\"Seite \" & Page() & \" von \" & Pages()"), Align::Right, {}}};
    TableSection t;
    t.table = QStringLiteral("Übernahmen");
    t.sortOrder = QStringLiteral("Nummer ASC");
    // Tests change these columns by index (0 number, 2 supplier, 3 weight), so a new column
    // belongs at the end. The supplier expression takes the value in `Adresse`, finds the row of
    // `Adressen` with that `LNummer` and yields its `Name`.
    t.columns = {col("Nr", "Übernahmen.Nummer"), col("Datum", "Übernahmen.DatumBeginn", "D"),
                 col("Lieferant", "Übernahmen.Adresse@Adressen.LNummer:Name"),
                 col("Gewicht", "Übernahmen.Gewicht", "N0", Aggregate::Sum)};
    t.columns[2].widthMm = 50;
    p.list.tables = {t};
    return p;
}

Project labelProject() {
    Project p;
    p.type = ProjectType::Label;
    LabelItem bar;
    bar.kind = LabelItem::Kind::Barcode;
    bar.x = 4;
    bar.y = 3;
    bar.w = 50;
    bar.h = 20;
    // Both expressions are plain field names, "Barcode" here and "Text" below; the label test
    // defines the two fields anew for every label.
    bar.expression = QStringLiteral("Barcode");
    LabelItem text;
    text.x = 4;
    // The bar ends at y = 3 + 20 = 23, so text starting at 25 stays clear of it.
    text.y = 25;
    text.w = 55;
    text.h = 5;
    text.expression = QStringLiteral("Text");
    p.label.items = {bar, text};
    return p;
}

// A station folder with a filled database and the two stored projects. `folder` is a member and
// therefore exists before the constructor body runs, so the body can already ask it for paths.
class Station {
public:
    Station() {
        QFile::copy(folder.path(QStringLiteral("kvt420.neu")), folder.path(QStringLiteral("kvt420.mdb")));
        // `QFile::copy` carries the permissions of its source over. A read-only template would
        // otherwise give a database that cannot be opened for writing below.
        QFile(folder.path(QStringLiteral("kvt420.mdb")))
            .setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        Connections::instance().setProgramFolder(folder.path());
        // Only the project folder is created. "Exporte" is left out on purpose of the checks: the
        // preview test expects it to be absent, and another test puts a file in its place.
        QDir(folder.path()).mkpath(QStringLiteral("Reporte"));
        Database db = Database::open(folder.path(QStringLiteral("kvt420.mdb")), Database::Mode::ReadWrite);
        // `LNummer` (2, 3) and `Nummer` (17, 18) differ, so a lookup through the wrong key column
        // would find no supplier name.
        db.exec(QStringLiteral("INSERT INTO \"Adressen\"(\"LNummer\",\"Nummer\",\"Name\",\"Aktiv\") VALUES "
                               "(2,17,'Huber',1),(3,18,'Maier',1)"));
        Statement st = db.prepare(
            QStringLiteral("INSERT INTO \"Übernahmen\"(\"Nummer\",\"DatumBeginn\",\"Gewicht\",\"Adresse\") "
                           "VALUES (?,?,?,?)"));
        // Gives days 20240301 to 20240305 and weights 1001 to 1005, which add up to 5015.
        // Deliveries 1 to 3 belong to Huber and 4 and 5 to Maier. The tests check these figures
        // literally.
        for (int i = 1; i <= 5; ++i) {
            st.bind(1, i)
                .bind(2, QStringLiteral("2024030%1").arg(i))
                .bind(3, 1000.0 + i)
                .bind(4, i <= 3 ? 2 : 3);
            st.exec();
            // The prepared statement has to be reset before it can take the next row's values and
            // run again.
            st.reset();
        }
        QString error;
        projectfile::write(reportPath(QStringLiteral("Auswertung_Lieferungen Details.lst")), journalProject(),
                           &error);
        projectfile::write(reportPath(QStringLiteral("Barcode.lbl")), labelProject(), &error);
    }
    QString reportPath(const QString& name) const {
        return QDir(folder.path(QStringLiteral("Reporte"))).filePath(name);
    }
    QString exportPath(const QString& name) const {
        return QDir(folder.path(QStringLiteral("Exporte"))).filePath(name);
    }
    test::StationFolder folder;
};

// A binding over a real job whose windows are the real ones, with the preview kept from showing.
struct Rig {
    // Members are built in this order and destroyed in reverse: the folder must exist before
    // anything uses it, the job takes a pointer to `services`, and the binding is made from the
    // job. Keep the order when adding members.
    Station station;
    GuiServices services;
    ReportJob job{&services};
    ReportBinding binding{job};
    QStringList log;
    Rig() {
        // Collects the job's log lines so that a test can count them.
        job.setLogger([this](const QString& t) { log << t; });
        kvt::setProgramFolder(station.folder.path());
        catalogue::setPath(station.folder.path(QStringLiteral("texte.mdb")));
        binding.verbindungenoeffnen();
        binding.setBoxTitle(QStringLiteral("Auswertung wird gedruckt"));
        binding.setProjectPath(station.reportPath(QStringLiteral("Auswertung_Lieferungen Details.lst")));
        job.defineVariable(QStringLiteral("Name_Einstellungen"), QStringLiteral("Station Nord"),
                           typecode::Text);
    }
    // Runs before the members are destroyed, so the connections opened in the constructor are
    // closed while the station folder is still there.
    ~Rig() { binding.verbindungenschliessen(); }
};

} // namespace

// Qt Test runs the private slots, `initTestCase` first. Each test makes its own `Rig`, so changes
// to the database or a project file do not reach the next one.
class TestReportOutput : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        catalogue::setLanguage(1);
        GuiServices::setOpenExportResults(false);
    }

    void pdfExport_holdsTheRowsAndTheSum() {
        Rig rig;
        QVERIFY(!rig.binding.listedrucken(Output::Pdf, QStringLiteral("Journal_05_03_2024"), false, {}));
        const QString pdf = rig.station.exportPath(QStringLiteral("Journal_05_03_2024.PDF"));
        QVERIFY(QFile::exists(pdf));
        const QString text = pdfText(pdf);
        QVERIFY2(text.contains(QStringLiteral("Journal Station Nord")), qPrintable(text));
        // The stored text "20240305" comes out through the format "D" as day, month and two-digit
        // year.
        QVERIFY(text.contains(QStringLiteral("05.03.24")));
        QVERIFY(text.contains(QStringLiteral("Maier")));
        // Format "N0" prints no decimals and groups thousands with a point, so 1001 becomes
        // "1.001".
        QVERIFY(text.contains(QStringLiteral("1.001")));
        QVERIFY(text.contains(QStringLiteral("5.015"))); // 1001 + ... + 1005
        QVERIFY(text.contains(QStringLiteral("Seite 1 von 1")));
        // Rows are sorted by `Nummer`, which puts Huber's deliveries 1 to 3 ahead of Maier's 4 and
        // 5.
        QVERIFY(text.indexOf(QStringLiteral("Huber")) < text.indexOf(QStringLiteral("Maier")));
        // Exactly one file: the export must leave no working files beside the PDF.
        QVERIFY(QDir(rig.station.folder.path(QStringLiteral("Exporte"))).entryList(QDir::Files).size() == 1);
    }

    void printer_underTest_printsTheSamePagesToAFile() {
        Rig rig;
        QTemporaryDir out;
        GuiServices::setPrinterFile(out.filePath(QStringLiteral("printer.pdf")));
        QVERIFY(!rig.binding.listedrucken(Output::Printer, QStringLiteral("x"), false, {}));
        // The setting is static and would otherwise send later printer output to a path in this
        // test's temporary folder.
        GuiServices::setPrinterFile({});
        const QString text = pdfText(out.filePath(QStringLiteral("printer.pdf")));
        QVERIFY2(text.contains(QStringLiteral("5.015")) && text.contains(QStringLiteral("Huber")),
                 qPrintable(text));
    }

    void preview_showsThePages_andItsFilesAreDeleted() {
        Rig rig;
        int pages = 0;
        QString previewFile;
        bool pixmap = false;
        // The hook runs during the print call. Page count and picture must be taken here, because
        // the job reports 0 pages once the call has returned.
        GuiServices::setPreviewHook([&](ReportPreview& preview) {
            pages = rig.job.pageCount();
            auto* view = preview.findChild<QLabel*>(QStringLiteral("picSeite"));
            pixmap = view && !view->pixmap().isNull();
        });
        QVERIFY(!rig.binding.listedrucken(Output::Preview, QStringLiteral("x"), false, {}));
        // The hook holds references to locals of this test, so it must be gone before they are.
        GuiServices::setPreviewHook({});
        QCOMPARE(pages, 1);
        QVERIFY(pixmap);
        QCOMPARE(rig.job.pageCount(), 0);
        QVERIFY(!QDir(rig.station.folder.path(QStringLiteral("Exporte"))).exists());
    }

    void excelExport_hasTypedCells() {
        Rig rig;
        QVERIFY(!rig.binding.listedrucken(Output::Excel, QStringLiteral("Journal"), false, {}));
        const QString xlsx = rig.station.exportPath(QStringLiteral("Journal.xlsx"));
        QVERIFY(QFile::exists(xlsx));
        QVERIFY(!QFile::exists(rig.station.exportPath(QStringLiteral("Journal.XLS"))));
        // `-p` writes the named archive member to standard output, so the sheet's XML can be
        // searched without unpacking. Row 1 holds the titles, rows 2 to 6 the five deliveries and
        // row 7 the sum; `s` is a style index whose number does not matter here.
        const QString sheet = run(QStringLiteral("unzip"),
                                  {QStringLiteral("-p"), xlsx, QStringLiteral("xl/worksheets/sheet1.xml")});
        QVERIFY2(sheet.contains(QStringLiteral("Huber")) && sheet.contains(QStringLiteral("Gewicht")),
                 qPrintable(sheet));
        // weight of the first delivery: a number cell, not a string
        QVERIFY2(sheet.contains(QRegularExpression(QStringLiteral("<c r=\"D2\" s=\"\\d+\"><v>1001</v></c>"))),
                 qPrintable(sheet));
        // the date of the fifth delivery as a day number (5 March 2024 = 45356) with a date format
        QVERIFY(
            sheet.contains(QRegularExpression(QStringLiteral("<c r=\"B6\" s=\"\\d+\"><v>45356</v></c>"))));
        // the sum as a stored value
        QVERIFY(sheet.contains(QRegularExpression(QStringLiteral("<c r=\"D7\" s=\"\\d+\"><v>5015</v></c>"))));
        QVERIFY(sheet.contains(QStringLiteral("state=\"frozen\"")));
        QVERIFY(sheet.contains(QStringLiteral("<col ")));
    }

    void labels_printOneBarcodePerNumber() {
        Rig rig;
        rig.binding.setProjectPath(rig.station.reportPath(QStringLiteral("Barcode.lbl")));
        // Called with 0, 1 and 2 for the three labels, which gives the numbers 1000 to 1002.
        const auto define = [&](int i) {
            rig.binding.felddefinieren(ReportBinding::Kind::Text, false, QStringLiteral("Barcode"), 0,
                                       QString::number(1000 + i));
            rig.binding.felddefinieren(ReportBinding::Kind::Text, false, QStringLiteral("Text"), 0,
                                       QStringLiteral("Probe"));
        };
        QVERIFY(!rig.binding.etikettendrucken(Output::Pdf, QStringLiteral("Barcode_05.03.2024"), 3, define));
        // The extension is added to the whole name; ".2024" is not taken for an extension and
        // replaced.
        const QString pdf = rig.station.exportPath(QStringLiteral("Barcode_05.03.2024.PDF"));
        const QString text = pdfText(pdf);
        for (const char* n : {"1000", "1001", "1002"})
            QVERIFY2(text.contains(QLatin1String(n)), qPrintable(text));
        QCOMPARE(text.count(QStringLiteral("Probe")), 3);
        // Keeps a copy for viewing when the variable names a folder. `QFile::copy` does not
        // overwrite, so an older labels.pdf there stays as it is.
        if (!qEnvironmentVariableIsEmpty("KVT_KEEP_PDF"))
            QFile::copy(pdf, qEnvironmentVariable("KVT_KEEP_PDF") + QStringLiteral("/labels.pdf"));
    }

    void damagedProject_givesAMessageNamingIt() {
        Rig rig;
        const QString path = rig.station.reportPath(QStringLiteral("Auswertung_Lieferungen Details.lst"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        const QByteArray all = f.readAll();
        // Half the file remains, so the project still exists and can be opened but its content
        // breaks off. The binding already points at this path from `Rig`.
        f.resize(all.size() / 2);
        f.close();
        const auto message = rig.binding.listedrucken(Output::Pdf, QStringLiteral("x"), false, {});
        QVERIFY(message);
        QVERIFY(message->text.startsWith(QStringLiteral("Error during RptPrintWithBoxStart\nError No: ")));
        QVERIFY(message->text.contains(QStringLiteral("Auswertung_Lieferungen Details.lst")));
        QVERIFY(!rig.job.isRunning());
        QVERIFY(!QFile::exists(rig.station.exportPath(QStringLiteral("x.PDF"))));
    }

    void undefinedField_printsEmptyAndIsLoggedOnce() {
        Rig rig;
        Project p = journalProject();
        p.list.tables[0].columns.append(col("Fehlt", "Übernahmen.GibtEsNicht"));
        QString error;
        QVERIFY(projectfile::write(rig.binding.projectPath(), p, &error));
        QVERIFY(!rig.binding.listedrucken(Output::Pdf, QStringLiteral("x"), false, {}));
        // The field is missing in all five rows, yet the print succeeds and the log gets a single
        // line.
        QCOMPARE(rig.log.size(), 1); // five rows, one line
        QVERIFY(rig.log.first().contains(QStringLiteral("Übernahmen.GibtEsNicht")));
    }

    // A file where the export folder should be: nothing can be written there (also for root).
    void unwritableExportFolder_namesTheFileAndLeavesNothing() {
        Rig rig;
        const QString folder = rig.station.folder.path(QStringLiteral("Exporte"));
        QFile blocker(folder);
        // Opening for writing creates the empty file that takes the folder's name.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const auto pdf = rig.binding.listedrucken(Output::Pdf, QStringLiteral("x"), false, {});
        const auto xlsx = rig.binding.listedrucken(Output::Excel, QStringLiteral("x"), false, {});
        QVERIFY(pdf);
        QVERIFY(xlsx);
        QVERIFY2(pdf->text.contains(QStringLiteral("x.PDF")), qPrintable(pdf->text));
        QVERIFY2(xlsx->text.contains(QStringLiteral("x.xlsx")), qPrintable(xlsx->text));
        QVERIFY(!rig.job.isRunning());
        // Looks in the station folder itself, where a fallback or half-written output would land
        // if the export folder cannot be used.
        QCOMPARE(QDir(rig.station.folder.path()).entryList({QStringLiteral("x.*")}, QDir::Files),
                 QStringList());
    }

    // A stored project whose columns are too narrow still prints every figure whole: smaller, or
    // over the empty cells beside it.
    void narrowColumns_stillPrintEveryNumberWhole() {
        Rig rig;
        {
            Database db = Database::open(rig.station.folder.path(QStringLiteral("kvt420.mdb")),
                                         Database::Mode::ReadWrite);
            // Three times 41152263 is 123456789, so each row and the sum have their own
            // recognisable figure. The other two rows are deleted to keep them out of the sum.
            db.exec(QStringLiteral("UPDATE \"Übernahmen\" SET \"Gewicht\" = 41152263 WHERE \"Nummer\" <= 3"));
            db.exec(QStringLiteral("DELETE FROM \"Übernahmen\" WHERE \"Nummer\" > 3"));
        }
        Project p = journalProject();
        TableSection& t = p.list.tables.first();
        t.columns[0].widthMm = 4; // "Nr", left of the date
        t.columns[3].widthMm = 9; // the weight: "41.152.263" needs about 16 mm
        t.columns[3].font.sizePt = 9;
        QString error;
        QVERIFY(projectfile::write(rig.binding.projectPath(), p, &error));
        QVERIFY(!rig.binding.listedrucken(Output::Pdf, QStringLiteral("schmal"), false, {}));
        const QString text = pdfText(rig.station.exportPath(QStringLiteral("schmal.PDF")));
        QCOMPARE(text.count(QStringLiteral("41.152.263")), 3);
        QVERIFY2(text.contains(QStringLiteral("123.456.789")), qPrintable(text));
        // The title "Gewicht" is shortened with an ellipsis in the 9 mm column, while the figures
        // under it must stay whole.
        QVERIFY2(text.contains(QStringLiteral("G…")), qPrintable(text)); // a title is text: it may be cut
    }

    // The engine's own sort of a table and its group breaks follow the collation of names.
    void engineSortAndGroups_followTheNameOrder() {
        Rig rig;
        {
            Database db = Database::open(rig.station.folder.path(QStringLiteral("kvt420.mdb")),
                                         Database::Mode::ReadWrite);
            db.exec(QStringLiteral("DELETE FROM \"Übernahmen\""));
            int n = 1;
            // The names are inserted out of order. Plain code-point order would put "Abel" before
            // "abel" and both Ö names after "Zorn"; the two "Zorn" rows, first and last, only meet
            // in one group if the sort comes before the grouping.
            for (const char* name : {"Zorn", "Öttl", "abel", "Ohne", "Ökohof", "Abel", "Zorn"}) {
                Statement st = db.prepare(QStringLiteral(
                    "INSERT INTO \"Übernahmen\"(\"Nummer\",\"Gewicht\",\"AdresseBezeichnung\") VALUES "
                    "(?,?,?)"));
                st.bind(1, n).bind(2, 100.0 * n).bind(3, QString::fromUtf8(name));
                st.exec();
                ++n;
            }
        }
        Project p = journalProject();
        TableSection& t = p.list.tables.first();
        t.sortOrder = QStringLiteral("AdresseBezeichnung ASC");
        t.groupBy = QStringLiteral("Übernahmen.AdresseBezeichnung");
        t.columns[2].expression = QStringLiteral("Übernahmen.AdresseBezeichnung");
        t.columns[2].subtotalText = QStringLiteral("\"Summe \" & Übernahmen.AdresseBezeichnung");
        // The weight is summed per group instead of over the whole table.
        t.columns[3].scope = SumScope::Group;
        QString error;
        QVERIFY(projectfile::write(rig.binding.projectPath(), p, &error));
        QVERIFY(!rig.binding.listedrucken(Output::Pdf, QStringLiteral("namen"), false, {}));
        const QString text = pdfText(rig.station.exportPath(QStringLiteral("namen.PDF")));
        QStringList order;
        for (const QString& line : text.split(u'\n')) {
            // A subtotal line ends with name and sum, so the second word from the end is the name:
            // "Summe abel 300" gives "abel".
            const QString name = line.simplified().section(u' ', -2, -2);
            if (line.contains(QLatin1String("Summe ")))
                order << QStringLiteral("Summe ") + name;
        }
        // Seven rows make six groups: "abel" and "Abel" stay apart, lower case first, and Ö sorts
        // like O, so Ohne, Ökohof, Öttl follow each other.
        QCOMPARE(order, (QStringList{"Summe abel", "Summe Abel", "Summe Ohne", "Summe Ökohof", "Summe Öttl",
                                     "Summe Zorn"}));
        QVERIFY2(text.contains(QStringLiteral("Summe Zorn")) && text.contains(QStringLiteral("800")),
                 qPrintable(text)); // 100 + 700 in one group
    }

    void designer_saysNotAvailableYet() {
        Rig rig;
        // Must exist before the call so that it receives the message and records it in `shown`.
        ScriptedResponder responder;
        QCOMPARE(rig.binding.einfachelisteentwerfen(), code::NotAvailable);
        QCOMPARE(responder.shown.size(), 1);
        QVERIFY(responder.shown.first().text.contains(QStringLiteral("noch nicht verfügbar")));
    }
};

// Supplies `main` with the application object that the preview's widgets need. The moc include
// below is required because the `Q_OBJECT` class is defined in a source file.
QTEST_MAIN(TestReportOutput)
#include "tst_reportoutput.moc"
