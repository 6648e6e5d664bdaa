/*
 * Drives the report designer window through its named controls and checks the project document,
 * the saved file, the preview pages and the printed PDF. A Rig supplies a filled station database,
 * a real print job and the binding between them. A test writes a project file, defines the fields
 * or the query for it and then builds the designer on top, because the designer takes its field
 * names and preview rows from the binding. Some tests build the window directly, while others let
 * the engine's design call open it and run their steps from a timer. Further tests check edit
 * operations, file names and sort lines without a window.
 */
#include "TestSupport.h"
#include "core/Messages.h"
#include "core/ProgramFolder.h"
#include "database/Connections.h"
#include "reports/ProjectList.h"
#include "reports/ReportBinding.h"
#include "reports/designer/BindingDesignSource.h"
#include "reports/designer/DesignerEntry.h"
#include "reports/designer/ExpressionCheck.h"
#include "reports/designer/ProjectEdits.h"
#include "reports/designer/ProjectNaming.h"
#include "reports/designer/ReportDesigner.h"
#include "reports/designer/SortChoice.h"
#include "reports/engine/GuiServices.h"
#include "reports/engine/Project.h"
#include "support/ScriptedResponder.h"
#include "texts/WindowTextAudit.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <QtTest>

using namespace kvt;
using namespace kvt::reports;
using namespace kvt::report;

namespace {

// Title and expression are read as UTF-8 because table names such as Übernahmen contain umlauts.
// Format and aggregate may be left out for plain text columns.
Column col(const char* title, const char* expr, const char* format = "", Aggregate agg = Aggregate::None) {
    Column c;
    c.title = QString::fromUtf8(title);
    c.expression = QString::fromUtf8(expr);
    c.format = QString::fromLatin1(format);
    c.aggregate = agg;
    return c;
}

// A detail journal over the database structure.
Project detailProject() {
    Project p;
    p.sortLine = QStringLiteral("SORT=default");
    TableSection t;
    t.table = QStringLiteral("Übernahmen");
    // Tests address these columns by position: 0 Nr, 1 Datum, 2 Lieferant, 3 Gewicht. Adding or
    // moving one here changes what their setCurrentCell calls select.
    t.columns = {col("Nr", "Übernahmen.Nummer"), col("Datum", "Übernahmen.DatumBeginn", "D"),
                 col("Lieferant", "Übernahmen.Adresse@Adressen.LNummer:Name"),
                 col("Gewicht", "Übernahmen.Gewicht", "N0", Aggregate::Sum)};
    p.list.tables = {t};
    return p;
}

// A per-day summary over the report query.
Project summaryProject() {
    Project p;
    p.sortLine = QStringLiteral("SORT=default");
    TableSection t;
    // The section has no table name, and its expressions are bare column names. They must match
    // the columns of the query in Rig::setSummaryQuery, including the alias SummeGewicht.
    t.columns = {col("Datum", "DatumBeginn", "D"), col("Summe", "SummeGewicht", "N0", Aggregate::Sum)};
    p.list.tables = {t};
    return p;
}

Project labelProject() {
    Project p;
    p.type = ProjectType::Label;
    // The barcode comes first in the list, so it is item 0 and the text is item 1; the tests
    // select them by these numbers. The text keeps the default kind of LabelItem.
    LabelItem bar;
    bar.kind = LabelItem::Kind::Barcode;
    bar.x = 4;
    bar.y = 3;
    bar.w = 50;
    bar.h = 15;
    bar.expression = QStringLiteral("Barcode");
    LabelItem text;
    text.x = 4;
    text.y = 22;
    text.w = 40;
    text.h = 6;
    text.expression = QStringLiteral("Text");
    p.label.items = {bar, text};
    return p;
}

// A file that cannot be opened gives an empty array, the same as an empty file. Comparisons are
// meaningful as long as one side is known to have contents.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A station with five deliveries of two suppliers on three days, and its report folder.
class Station {
public:
    Station() {
        QFile::copy(folder.path(QStringLiteral("kvt420.neu")), folder.path(QStringLiteral("kvt420.mdb")));
        QFile(folder.path(QStringLiteral("kvt420.mdb")))
            .setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        Connections::instance().setProgramFolder(folder.path());
        // The report folder must exist before reportPath and write can be used to place projects
        // in it.
        QDir(folder.path()).mkpath(QStringLiteral("Reporte"));
        Database db = Database::open(folder.path(QStringLiteral("kvt420.mdb")), Database::Mode::ReadWrite);
        db.exec(QStringLiteral("INSERT INTO \"Adressen\"(\"LNummer\",\"Nummer\",\"Name\",\"Aktiv\") VALUES "
                               "(2,17,'Huber',1),(3,18,'Maier',1)"));
        Statement st = db.prepare(
            QStringLiteral("INSERT INTO \"Übernahmen\"(\"Nummer\",\"DatumBeginn\",\"Gewicht\",\"Adresse\") "
                           "VALUES (?,?,?,?)"));
        // The sums per day are the numbers the summary tests look for: 1200 + 900 = 2100 on the
        // first day, 3000 on the second and 500 + 2000 = 2500 on the third. The order by weight
        // thus differs from the order by date, which makes a sort visible. Deliveries 1 to 3
        // belong to Huber, 4 and 5 to Maier.
        const int weights[] = {1200, 900, 3000, 500, 2000};
        const char* days[] = {"20240301", "20240301", "20240302", "20240303", "20240303"};
        for (int i = 0; i < 5; ++i) {
            st.bind(1, i + 1)
                .bind(2, QLatin1String(days[i]))
                .bind(3, double(weights[i]))
                .bind(4, i < 3 ? 2 : 3);
            st.exec();
            st.reset();
        }
    }
    QString reportPath(const QString& name) const {
        return QDir(folder.path(QStringLiteral("Reporte"))).filePath(name);
    }
    // Returns the full path, so that a test can write the project and hand the path on in one
    // step. An existing project of the same name is replaced.
    QString write(const QString& name, const Project& p) const {
        QString error;
        projectfile::write(reportPath(name), p, &error);
        return reportPath(name);
    }
    test::StationFolder folder;
};

// The order of the members matters. The station fills the database first, the job keeps a pointer
// to the services, and the binding works on the job. They are destroyed in the opposite order, so
// none outlives what it refers to.
struct Rig {
    Station station;
    GuiServices services;
    ReportJob job{&services};
    ReportBinding binding{job};
    Rig() {
        job.setLogger([](const QString&) {});
        // Program folder and text catalogue must point into the temporary station before the
        // connections are opened.
        kvt::setProgramFolder(station.folder.path());
        catalogue::setPath(station.folder.path(QStringLiteral("texte.mdb")));
        binding.verbindungenoeffnen();
        binding.setBoxTitle(QStringLiteral("Auswertung"));
        // Gives the variables branch of the designer's field list an entry with known contents,
        // which the field list test looks up.
        job.defineVariable(QStringLiteral("Name_Einstellungen"), QStringLiteral("Station Nord"),
                           typecode::Text);
    }
    // The body runs before the members are destroyed, so the connections are closed while the
    // station folder still exists.
    ~Rig() { binding.verbindungenschliessen(); }
    // The structure as the journal defines it before it opens the designer for a detail project.
    void defineStructure(const QString& path) {
        binding.setProjectPath(path);
        binding.datenstrukturdefinieren();
    }
    // Grouping by day turns the five deliveries into three rows, and the ORDER BY fixes the order
    // that applies while the project has no sort of its own.
    void setSummaryQuery(const QString& path) {
        binding.setProjectPath(path);
        binding.setReportQuery(
            QStringLiteral("SELECT \"DatumBeginn\", SUM(\"Gewicht\") AS \"SummeGewicht\" FROM "
                           "\"Übernahmen\" GROUP BY \"DatumBeginn\" ORDER BY \"DatumBeginn\""));
    }
};

// Gives null after a warning that names the control. Tests that use the result directly rely on
// the control being there; click, typeInto and typeMm check it first.
template <typename T> T* child(QWidget* w, const char* name) {
    T* c = w->findChild<T*>(QLatin1String(name));
    if (!c)
        qWarning("no control %s", name);
    return c;
}

void click(QWidget* w, const char* name) {
    QPushButton* b = child<QPushButton>(w, name);
    QVERIFY(b);
    // click() on a disabled button does nothing and reports nothing, so the state is checked
    // first. A failed check leaves just this helper: the test is marked as failed but goes on with
    // its next line.
    QVERIFY2(b->isEnabled(), name);
    b->click();
}

void typeInto(QWidget* w, const char* name, const QString& text) {
    QLineEdit* e = child<QLineEdit>(w, name);
    QVERIFY(e);
    // Selecting everything lets the typed text replace the old one. Return then finishes the input
    // as a user would, where setText would skip the signals of a real edit.
    e->selectAll();
    QTest::keyClicks(e, text);
    QTest::keyClick(e, Qt::Key_Return);
}

// The text is typed with the decimal sign of the spin box's locale, so 30.5 mm is entered as
// "30,5".
void typeMm(QWidget* w, const char* name, const QString& text) {
    auto* s = child<QDoubleSpinBox>(w, name);
    QVERIFY(s);
    s->selectAll();
    QTest::keyClicks(s, text);
    QTest::keyClick(s, Qt::Key_Return);
}

// Texts of one preview page from top to bottom, left to right.
QStringList pageTexts(const Page& page) {
    QList<Primitive> texts;
    for (const Primitive& p : page.items)
        if (p.kind == Primitive::Kind::Text)
            texts << p;
    // Texts whose heights differ by no more than 0.1 count as one line and are ordered by x. The
    // stable sort keeps the page's own order for texts in the same place.
    std::stable_sort(texts.begin(), texts.end(), [](const Primitive& a, const Primitive& b) {
        return qAbs(a.y - b.y) > 0.1f ? a.y < b.y : a.x < b.x;
    });
    QStringList out;
    for (const Primitive& p : texts)
        out << p.text;
    return out;
}

// Waits up to 60 seconds and gives the standard output line by line. A program that cannot be
// started yields one empty line, so the caller notices it through the missing match.
QStringList run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput()).split(u'\n');
}

// With KVT_DESIGNER_SHOTS set, keeps a picture of the designer as it stands in that folder.
void keepShot(ReportDesigner& d, const char* name) {
    const QString folder = qEnvironmentVariable("KVT_DESIGNER_SHOTS");
    if (folder.isEmpty())
        return;
    // The window has to be shown and its pending events handled before grab(), otherwise the
    // picture would miss the final layout.
    d.show();
    QCoreApplication::processEvents();
    d.refreshPreview();
    d.grab().save(QDir(folder).filePath(QLatin1String(name) + QStringLiteral(".png")));
}

// Runs `script` on the designer as soon as the engine's design call has opened it, then closes it.
void whenDesignerOpens(const std::function<void(ReportDesigner&)>& script) {
    // To be called before the design call, which does not return while the window is open. The
    // timer fires inside the window's own event loop. The script is copied into the timer's
    // function, because this helper has returned by then.
    QTimer::singleShot(0, [script] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<ReportDesigner*>(w); d && d->isVisible()) {
                script(*d);
                // Closing the window lets the waiting design call return. This also happens when a
                // check inside the script fails, since that leaves the script alone, so the test
                // does not hang.
                d->reject();
                return;
            }
        qWarning("the designer did not open");
    });
}

} // namespace

class TestReportDesigner : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // The language is fixed because tests compare message titles and window texts. Opening
        // finished exports is switched off so that printing to PDF starts no viewer.
        catalogue::setLanguage(1);
        GuiServices::setOpenExportResults(false);
    }

    void columnEdits_undoneAndRedone_saveTheSameFiles() {
        Rig rig;
        const QString path =
            rig.station.write(QStringLiteral("Auswertung_Lieferungen Details.lst"), detailProject());
        rig.defineStructure(path);
        BindingDesignSource source(rig.binding, rig.job);
        ReportDesigner d(source, detailProject(), path);
        // Saving the untouched project first gives the bytes the designer itself writes for it, so
        // the later comparison after undoing depends on the edits alone.
        QVERIFY(d.save());
        const QByteArray original = fileBytes(path);

        // Grid rows stand for report columns. With Datum (1) selected, the new column goes to
        // position 2 and one step right takes it to 3, behind Lieferant. Deleting column 0 then
        // removes Nr, which leaves Datum, Lieferant, Probe, Gewicht.
        child<QTableWidget>(&d, "grdSpalten")->setCurrentCell(1, 0);
        click(&d, "cmdSpalteNeu"); // after "Datum"
        typeInto(&d, "txtTitel", QStringLiteral("Probe"));
        typeInto(&d, "txtAusdruck", QStringLiteral("Übernahmen.Probenummer"));
        click(&d, "cmdSpalteRechts");
        child<QTableWidget>(&d, "grdSpalten")->setCurrentCell(0, 0);
        click(&d, "cmdSpalteLoeschen");
        const QList<Column> edited = d.document().project().list.tables[0].columns;
        QStringList titles;
        for (const Column& c : edited)
            titles << c.title;
        QCOMPARE(titles, QStringList({"Datum", "Lieferant", "Probe", "Gewicht"}));
        QCOMPARE(edited[2].expression, QStringLiteral("Übernahmen.Probenummer"));
        QVERIFY(d.save());
        const QByteArray changed = fileBytes(path);

        // The number of steps is read from the stack and not assumed. The loops must click exactly
        // that often, because click() fails on a button that is disabled once nothing is left to
        // undo or redo.
        const int steps = d.undoStack().count();
        QVERIFY(steps >= 4);
        for (int i = 0; i < steps; ++i)
            click(&d, "cmdRueckgaengig");
        QVERIFY(d.save());
        // Comparing bytes covers the whole project, including settings that no single check here
        // looks at.
        QCOMPARE(fileBytes(path), original);
        for (int i = 0; i < steps; ++i)
            click(&d, "cmdWiederholen");
        QVERIFY(d.save());
        QCOMPARE(fileBytes(path), changed);
    }

    void labelItem_movedByTypedMillimetres_landsThereInThePdf() {
        Rig rig;
        const QString path = rig.station.write(QStringLiteral("Barcode.lbl"), labelProject());
        rig.binding.setProjectPath(path);
        // The label's expressions refer to the variables Barcode and Text, so both need contents
        // before anything is shown or printed.
        rig.binding.felddefinieren(ReportBinding::Kind::Text, false, QStringLiteral("Barcode"), 0,
                                   QStringLiteral("4711"));
        rig.binding.felddefinieren(ReportBinding::Kind::Text, false, QStringLiteral("Text"), 0,
                                   QStringLiteral("Probe"));
        {
            // The designer is gone before the label is printed, so the print can get the new
            // position just from the saved file.
            BindingDesignSource source(rig.binding, rig.job);
            ReportDesigner d(source, labelProject(), path);
            child<QListWidget>(&d, "lstElemente")->setCurrentRow(1);
            typeMm(&d, "txtElementX", QStringLiteral("30,5"));
            typeMm(&d, "txtElementY", QStringLiteral("12"));
            QCOMPARE(d.document().project().label.items[1].x, 30.5);
            QCOMPARE(d.document().project().label.items[1].y, 12.0);
            QVERIFY(d.save());
        }
        QVERIFY(!rig.binding.etikettendrucken(Output::Pdf, QStringLiteral("Etikett"), 1, nullptr));
        const QString pdf = QDir(rig.binding.exportFolder()).filePath(QStringLiteral("Etikett.PDF"));
        // Needs the program pdftotext on the machine. With -bbox it lists each word with the edges
        // of its box, measured in points from the top left of the page.
        const QStringList bbox =
            run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
        const QRegularExpression word(QStringLiteral(
            "xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"[0-9.]+\" yMax=\"([0-9.]+)\">Probe<"));
        QRegularExpressionMatch m;
        // The break keeps the first match in m. Without it the next line that does not match would
        // overwrite the result.
        for (const QString& line : bbox)
            if ((m = word.match(line)).hasMatch())
                break;
        QVERIFY2(m.hasMatch(), qPrintable(bbox.join(u'\n')));
        // A point is 1/72 inch and an inch is 25.4 mm, so one point is about 0.353 mm.
        const double mm = 25.4 / 72.0;
        const LabelSheet sheet; // the label is the first one of the default sheet
        // Left-aligned text starts at the item's left edge (within the glyph's side bearing).
        QVERIFY2(qAbs(m.captured(1).toDouble() * mm - (sheet.firstX + 30.5)) < 0.8,
                 qPrintable(m.captured(1)));
        // Vertically the text lies inside the item's 6 mm box.
        QVERIFY2(m.captured(2).toDouble() * mm >= sheet.firstY + 12.0 - 0.3, qPrintable(m.captured(2)));
        // The lower limit of the box is 12 mm for the item's top plus its height of 6 mm, which
        // gives 18 mm below the label's upper edge.
        QVERIFY2(m.captured(3).toDouble() * mm <= sheet.firstY + 18.0 + 0.3, qPrintable(m.captured(3)));
    }

    void invalidExpression_isRefusedWithItsMessage_andNotSaved_data() {
        // Each row pairs an expression with a part of the message it must cause. Function names
        // appear in the message in lower case, whatever was typed. The row with If(True, ...)
        // shows that the whole expression is checked, not just the part an evaluation would reach.
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QString>("message");
        QTest::newRow("operator without operand") << "Übernahmen.Gewicht *"
                                                  << "Unexpected end";
        QTest::newRow("unknown function") << "Gewichte(Übernahmen.Gewicht)"
                                          << "Unknown function gewichte()";
        QTest::newRow("wrong argument count") << "Left(Übernahmen.Name)"
                                              << "left() takes 2 to 2 arguments";
        QTest::newRow("unknown function in the branch not taken") << "If(True, 1, Summe(Übernahmen.Gewicht))"
                                                                  << "Unknown function summe()";
        QTest::newRow("open bracket") << "(Übernahmen.Gewicht"
                                      << "Expected ')'";
    }
    void invalidExpression_isRefusedWithItsMessage_andNotSaved() {
        QFETCH(QString, expression);
        QFETCH(QString, message);
        Rig rig;
        const QString path =
            rig.station.write(QStringLiteral("Auswertung_Lieferungen Details.lst"), detailProject());
        rig.defineStructure(path);
        const QByteArray before = fileBytes(path);
        BindingDesignSource source(rig.binding, rig.job);
        ReportDesigner d(source, detailProject(), path);
        child<QTableWidget>(&d, "grdSpalten")->setCurrentCell(3, 0);
        typeInto(&d, "txtAusdruck", expression);
        auto* panel = child<QLabel>(&d, "panAusdruckFehler");
        QVERIFY2(panel->text().contains(message), qPrintable(panel->text()));
        // Refused text stays in the input field and does not reach the document. No undo step is
        // created either, so the stack still counts as clean.
        QCOMPARE(d.document().project().list.tables[0].columns[3].expression,
                 QStringLiteral("Übernahmen.Gewicht"));
        QVERIFY(d.undoStack().isClean());

        // Catches the message boxes and records them in shown. It is created after the typing, so
        // the count covers the save button alone.
        ScriptedResponder responder;
        click(&d, "cmdSpeichern");
        QCOMPARE(responder.shown.size(), 1);
        QCOMPARE(responder.shown[0].icon, MessageIcon::Error);
        QCOMPARE(responder.shown[0].title, meldungstitel(Title::Eingabefehler));
        QVERIFY2(responder.shown[0].text.contains(message), qPrintable(responder.shown[0].text));
        // The save button must refuse although the document itself is unchanged and valid, because
        // the window still holds text that was not accepted.
        QCOMPARE(fileBytes(path), before);
        // Save as does not write the refused text either.
        typeInto(&d, "txtNeuerName", QStringLiteral("Auswertung_Lieferungen Details Neu"));
        click(&d, "cmdSpeichernUnter");
        QVERIFY(
            !QFile::exists(rig.station.reportPath(QStringLiteral("Auswertung_Lieferungen Details Neu.lst"))));
    }

    void unknownName_isTakenWithAHint() {
        Rig rig;
        const QString path =
            rig.station.write(QStringLiteral("Auswertung_Lieferungen Details.lst"), detailProject());
        rig.defineStructure(path);
        BindingDesignSource source(rig.binding, rig.job);
        ReportDesigner d(source, detailProject(), path);
        child<QTableWidget>(&d, "grdSpalten")->setCurrentCell(3, 0);
        // A misspelt field name is treated differently from an unknown function: the expression is
        // well formed, so it goes into the document, and the label beside it names the unknown
        // field.
        typeInto(&d, "txtAusdruck", QStringLiteral("Übernahmen.Gewichtt / 1000"));
        QCOMPARE(d.document().project().list.tables[0].columns[3].expression,
                 QStringLiteral("Übernahmen.Gewichtt / 1000"));
        QVERIFY(
            child<QLabel>(&d, "panAusdruckFehler")->text().contains(QStringLiteral("Übernahmen.Gewichtt")));
    }

    void sortChosenFromTheList_reachesTheThirdLine_asTheBindingReadsIt() {
        Rig rig;
        const QString path =
            rig.station.write(QStringLiteral("Auswertung_Lieferungen Datum.lst"), summaryProject());
        rig.setSummaryQuery(path);
        // Connects the designer to the engine's services, so that the binding's own design call
        // opens this window instead of the test building it.
        installDesigner(rig.services, rig.binding, rig.job);
        // Filled from inside the script by reference. This works because the design call below
        // runs the script and returns before these lists go out of scope.
        QStringList previewBefore, previewAfter;
        whenDesignerOpens([&](ReportDesigner& d) {
            d.refreshPreview();
            previewBefore = pageTexts(d.previewPages()->page(0));
            auto* column = child<QComboBox>(&d, "cboSortSpalte");
            QCOMPARE(column->count(), 2); // the query's columns, nothing else
            // The order of adding is the order of precedence: SummeGewicht comes first and
            // DatumBeginn just decides between equal sums. Column and direction must both be set
            // before the add button takes them over.
            column->setCurrentIndex(column->findText(QStringLiteral("SummeGewicht")));
            child<QRadioButton>(&d, "optAbsteigend")->click();
            click(&d, "cmdSortHinzu");
            column->setCurrentIndex(column->findText(QStringLiteral("DatumBeginn")));
            child<QRadioButton>(&d, "optAufsteigend")->click();
            click(&d, "cmdSortHinzu");
            QCOMPARE(child<QListWidget>(&d, "lstSortierung")->count(), 2);
            d.refreshPreview();
            previewAfter = pageTexts(d.previewPages()->page(0));
            // Saved within the script, because the window is closed without saving as soon as the
            // script ends.
            QVERIFY(d.save());
        });
        QCOMPARE(rig.binding.einfachelisteentwerfen(), code::Ok);
        QCOMPARE(projectfile::sortExpression(path), QStringLiteral("SummeGewicht DESC, DatumBeginn ASC"));
        QString message;
        // The project file stores bare names, while the binding turns them into an ORDER BY with
        // quoted names. It is given the query's columns to match the names against.
        QCOMPARE(rig.binding.sortierungausprojekt(path, rig.binding.reportQuery().columns, &message),
                 QStringLiteral(" ORDER BY \"SummeGewicht\" DESC, \"DatumBeginn\" ASC"));
        // The preview follows: days by date first (2100, 3000, 2500), then the heaviest day first.
        const auto order = [](const QStringList& texts) {
            QStringList sums;
            for (const QString& t : texts)
                if (t == QLatin1String("2.100") || t == QLatin1String("3.000") || t == QLatin1String("2.500"))
                    sums << t;
            return sums;
        };
        QCOMPARE(order(previewBefore), QStringList({"2.100", "3.000", "2.500"}));
        QCOMPARE(order(previewAfter), QStringList({"3.000", "2.500", "2.100"}));
        // The designer's preview left the window's query as it was.
        QCOMPARE(rig.binding.reportQueryRows(), 3);
        QCOMPARE(rig.binding.projectPath(), path);
    }

    void tableSort_chosenFromTheEngineOrders_ordersTheDetailPreview() {
        Rig rig;
        const QString path =
            rig.station.write(QStringLiteral("Auswertung_Lieferungen Details.lst"), detailProject());
        rig.defineStructure(path);
        BindingDesignSource source(rig.binding, rig.job);
        ReportDesigner d(source, detailProject(), path);
        auto* sort = child<QComboBox>(&d, "cboTabellenSortierung");
        const int desc = sort->findData(QStringLiteral("Gewicht DESC"));
        // Above 0 excludes a missing entry, for which findData gives -1, and also the first entry
        // of the box.
        QVERIFY(desc > 0);
        QVERIFY(sort->findData(QStringLiteral("Gewicht ASC")) > 0);
        sort->setCurrentIndex(desc);
        // setCurrentIndex does not emit activated, which QComboBox sends for a user's choice. The
        // signal is therefore emitted by hand.
        emit sort->activated(desc);
        QCOMPARE(d.document().project().list.tables[0].sortOrder, QStringLiteral("Gewicht DESC"));
        d.refreshPreview();
        QVERIFY2(child<QLabel>(&d, "panVorschauFehler")->text().isEmpty(),
                 qPrintable(child<QLabel>(&d, "panVorschauFehler")->text()));
        const QStringList texts = pageTexts(d.previewPages()->page(0));
        QVERIFY(texts.indexOf(QStringLiteral("3.000")) < texts.indexOf(QStringLiteral("2.000")));
        // In the order of entry 500 (delivery 4) stands before 2000 (delivery 5), so this
        // comparison fails if the chosen sort does not reach the preview.
        QVERIFY(texts.indexOf(QStringLiteral("2.000")) < texts.indexOf(QStringLiteral("500")));
        QVERIFY(texts.contains(QStringLiteral("Maier"))); // the supplier through the relation
        keepShot(d, "designer-list");
    }

    void fieldList_showsTheNamesTheBindingDefined_andInsertsThem() {
        Rig rig;
        const QString path =
            rig.station.write(QStringLiteral("Auswertung_Lieferungen Details.lst"), detailProject());
        rig.defineStructure(path);
        BindingDesignSource source(rig.binding, rig.job);
        ReportDesigner d(source, detailProject(), path);
        auto* fields = child<QTreeWidget>(&d, "lstFelder");
        // Searches all levels of the tree for the exact name. Fields must hang below the first
        // top-level entry and variables below the second, which the parent checks below make sure
        // of.
        const auto find = [&](const QString& name) -> QTreeWidgetItem* {
            const QList<QTreeWidgetItem*> found =
                fields->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
            return found.isEmpty() ? nullptr : found.first();
        };
        for (const char* name :
             {"Übernahmen.Gewicht", "Adressen.Name", "Übernahmen.Adresse@Adressen.LNummer:Name"})
            QVERIFY2(find(QString::fromUtf8(name)) &&
                         find(QString::fromUtf8(name))->parent() == fields->topLevelItem(0),
                     name);
        QTreeWidgetItem* variable = find(QStringLiteral("Name_Einstellungen"));
        QVERIFY(variable && variable->parent() == fields->topLevelItem(1));
        // The third column of the tree shows the contents, here the value the Rig defined for this
        // variable.
        QCOMPARE(variable->text(2), QStringLiteral("Station Nord"));

        child<QTableWidget>(&d, "grdSpalten")->setCurrentCell(0, 0);
        auto* expression = child<QLineEdit>(&d, "txtAusdruck");
        d.show();
        // A widget gets the keyboard focus just in a shown and active window, and activation may
        // take a moment, so the focus is waited for. The expression field has to be the place the
        // user was last in when a field is inserted.
        QApplication::setActiveWindow(&d);
        expression->setFocus();
        QTRY_VERIFY(expression->hasFocus());
        // Emptied so that the inserted name is the whole expression. setText sends no textEdited
        // signal, so this does not count as typing.
        expression->setText(QString());
        fields->setCurrentItem(find(QStringLiteral("Übernahmen.Gewicht")));
        click(&d, "cmdEinfuegen");
        QCOMPARE(d.document().project().list.tables[0].columns[0].expression,
                 QStringLiteral("Übernahmen.Gewicht"));
    }

    void closingWithChanges_asksToSave_data() {
        QTest::addColumn<bool>("answer");
        QTest::newRow("yes saves") << true;
        QTest::newRow("no discards") << false;
    }
    void closingWithChanges_asksToSave() {
        QFETCH(bool, answer);
        Rig rig;
        const QString path =
            rig.station.write(QStringLiteral("Auswertung_Lieferungen Details.lst"), detailProject());
        rig.defineStructure(path);
        const QByteArray before = fileBytes(path);
        BindingDesignSource source(rig.binding, rig.job);
        ReportDesigner d(source, detailProject(), path);
        // A single edit is enough to make the document differ from its file. It also leaves three
        // of the four columns, which the check after saving counts.
        click(&d, "cmdSpalteLoeschen");
        ScriptedResponder responder;
        // The scripted reply to the question that closing raises: true stands for yes, false for
        // no.
        responder.answers = {answer};
        click(&d, "cmdSchliessen");
        QCOMPARE(responder.shown.size(), 1);
        QVERIFY(responder.shown[0].question);
        QCOMPARE(responder.shown[0].title, meldungstitel(Title::Sicherheitsabfrage));
        // One comparison covers both rows: the file differs from its old bytes exactly when the
        // answer was yes.
        QCOMPARE(fileBytes(path) != before, answer);
        if (answer)
            QCOMPARE(projectfile::read(path, nullptr)->list.tables[0].columns.size(), 3);
        // Without changes, nothing is asked.
        ReportDesigner unchanged(source, detailProject(), path);
        click(&unchanged, "cmdSchliessen");
        // Still 1 from the first window, so closing the unchanged one added no question.
        QCOMPARE(responder.shown.size(), 1);
    }

    void saveAs_writesANameTheWindowLists() {
        Rig rig;
        const QString path =
            rig.station.write(QStringLiteral("Auswertung_Lieferungen Details.lst"), detailProject());
        rig.defineStructure(path);
        BindingDesignSource source(rig.binding, rig.job);
        ReportDesigner d(source, detailProject(), path);
        // Makes the copy differ from its original, so that the checks below can tell which of the
        // two files was written.
        click(&d, "cmdSpalteLoeschen");
        ScriptedResponder responder;
        typeInto(&d, "txtNeuerName", QStringLiteral("Auswertung_Lieferungen Meine"));
        click(&d, "cmdSpeichernUnter");
        QCOMPARE(responder.shown.size(), 1); // "Details" lost: it would print as a summary
        QVERIFY(responder.shown[0].text.contains(QStringLiteral("Details")));
        typeInto(&d, "txtNeuerName", QStringLiteral("Auswertung_Lieferungen Details Meine"));
        click(&d, "cmdSpeichernUnter");
        // The count has not grown, so the second name was accepted without a message.
        QCOMPARE(responder.shown.size(), 1);
        // Lists the folder in the way a report window does, which proves that the new name can be
        // found there and not just that a file exists.
        const ProjectListing listed =
            listProjects(reportFolder(), QStringLiteral("Auswertung_Lieferungen"), {}, {});
        QVERIFY2(listed.names.contains(QStringLiteral("Auswertung_Lieferungen Details Meine")),
                 qPrintable(listed.names.join(u',')));
        // Writes the unedited project once more under another name and compares the bytes. The
        // original must still be what was there before the column was deleted.
        QCOMPARE(fileBytes(path),
                 fileBytes(rig.station.write(QStringLiteral("x.lst"), detailProject()))); // original kept
        QCOMPARE(
            projectfile::read(
                rig.station.reportPath(QStringLiteral("Auswertung_Lieferungen Details Meine.lst")), nullptr)
                ->list.tables[0]
                .columns.size(),
            3);
        // Saving under a new name counts as saving: nothing is left to ask about on closing, and
        // the window title now carries the new name.
        QVERIFY(d.undoStack().isClean());
        QVERIFY(d.windowTitle().contains(QStringLiteral("Details Meine")));
    }

    void saveAsNames_data() {
        // The words in a project's name decide how it is listed and printed, so a copy may neither
        // lose nor gain one of them. The comparison respects upper and lower case: "barcode 2"
        // counts as having lost "Barcode". The last column names the word or character at fault
        // and stays empty where there is none to show.
        QTest::addColumn<QString>("original");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("problem");
        QTest::addColumn<QString>("word");
        using K = NameProblem::Kind;
        QTest::newRow("copy keeps the words") << "Auswertung_Lieferungen Details"
                                              << "Auswertung_Lieferungen Details 2" << int(K::None) << "";
        QTest::newRow("empty") << "Barcode"
                               << "  " << int(K::Empty) << "";
        QTest::newRow("blank at the end") << "Barcode"
                                          << "Barcode neu " << int(K::BadCharacter) << "";
        QTest::newRow("path") << "Barcode"
                              << "../Barcode" << int(K::BadCharacter) << "/";
        QTest::newRow("window word lost") << "Barcode"
                                          << "Etikett" << int(K::LostWord) << "Barcode";
        QTest::newRow("window word case") << "Barcode"
                                          << "barcode 2" << int(K::LostWord) << "Barcode";
        QTest::newRow("summary becomes detail")
            << "Auswertung_Lieferungen Datum"
            << "Auswertung_Lieferungen Datum Details" << int(K::AddedWord) << "Details";
        QTest::newRow("per supplier becomes per day")
            << "Auswertung_Lieferungen Lieferanten"
            << "Auswertung_Lieferungen Lieferanten Datum" << int(K::AddedWord) << "Datum";
    }
    void saveAsNames() {
        QFETCH(QString, original);
        QFETCH(QString, name);
        QFETCH(int, problem);
        QFETCH(QString, word);
        const NameProblem p = saveAsProblem(original, name);
        QCOMPARE(int(p.kind), problem);
        QCOMPARE(p.word, word);
    }

    void labelProject_fromScratch_forAnotherSheet_printsThere() {
        Rig rig;
        const QString path = rig.station.write(QStringLiteral("Barcode.lbl"), labelProject());
        rig.binding.setProjectPath(path);
        rig.binding.felddefinieren(ReportBinding::Kind::Text, false, QStringLiteral("Barcode"), 0,
                                   QStringLiteral("4711"));
        BindingDesignSource source(rig.binding, rig.job);
        ReportDesigner d(source, labelProject(), path);
        // A new label project does not start empty but with one item, which is the one edited
        // further down.
        click(&d, "cmdNeu");
        QCOMPARE(d.document().project().label.items.size(), 1);
        // A sheet of 2 x 5 labels of 100 x 50 mm on A4.
        const QList<std::pair<const char*, const char*>> sheet{
            {"txtSpaltenAnzahl", "2"}, {"txtZeilenAnzahl", "5"}, {"txtEtikettBreite", "100"},
            {"txtEtikettHoehe", "50"}, {"txtAbstandX", "100"},   {"txtAbstandY", "52"},
            {"txtErstesX", "5"},       {"txtErstesY", "10"}};
        for (const auto& [name, value] : sheet) {
            // Looked up by the common base class, because the counts and the millimetre values may
            // sit in different kinds of spin box.
            auto* spin = child<QAbstractSpinBox>(&d, name);
            QVERIFY2(spin, name);
            spin->selectAll();
            QTest::keyClicks(spin, QLatin1String(value));
            QTest::keyClick(spin, Qt::Key_Return);
        }
        const LabelSheet s = d.document().project().label.sheet;
        QCOMPARE(s.columns, 2);
        QCOMPARE(s.rows, 5);
        QCOMPARE(s.labelWidth, 100.0);
        // The sheet fits on A4, 210 x 297 mm. Across, 5 + 100 + 100 = 205 mm are needed, and down,
        // 10 + 4 x 52 + 50 = 268 mm.
        QCOMPARE(s.fitProblem(), QString());
        QVERIFY(child<QLabel>(&d, "panBogenFehler")->isHidden());
        child<QListWidget>(&d, "lstElemente")->setCurrentRow(0);
        // The & joins the fixed text with the variable, which gives "Nr. 4711" on each label.
        typeInto(&d, "txtElementAusdruck", QStringLiteral("\"Nr. \" & Barcode"));
        d.refreshPreview();
        QCOMPARE(d.previewPageCount(), 1);
        // The preview fills the whole sheet with the same label, 2 x 5 = 10 times, and still needs
        // a single page.
        QCOMPARE(pageTexts(d.previewPages()->page(0)).count(QStringLiteral("Nr. 4711")), 10);
        keepShot(d, "designer-label");
        typeInto(&d, "txtNeuerName", QStringLiteral("Barcode 100x50"));
        click(&d, "cmdSpeichernUnter");
        // Label projects are asked for through the third argument with the second left empty; the
        // list projects above do it the other way round.
        const ProjectListing listed = listProjects(reportFolder(), {}, QStringLiteral("Barcode"), {});
        QVERIFY(listed.names.contains(QStringLiteral("Barcode 100x50")));
        // A sheet whose labels do not fit is shown as such, and the preview says why.
        auto* rows = child<QAbstractSpinBox>(&d, "txtZeilenAnzahl");
        // A sixth row needs 10 + 5 x 52 + 50 = 320 mm, more than the 297 mm of the page.
        rows->selectAll();
        QTest::keyClicks(rows, QStringLiteral("6"));
        QTest::keyClick(rows, Qt::Key_Return);
        QVERIFY(!child<QLabel>(&d, "panBogenFehler")->isHidden());
        d.refreshPreview();
        QVERIFY(child<QLabel>(&d, "panVorschauFehler")->text().contains(QStringLiteral("do not fit")));
    }

    void labelItem_draggedWithTheMouse_movesInHalfMillimetres() {
        Rig rig;
        const QString path = rig.station.write(QStringLiteral("Barcode.lbl"), labelProject());
        rig.binding.setProjectPath(path);
        BindingDesignSource source(rig.binding, rig.job);
        ReportDesigner d(source, labelProject(), path);
        d.show();
        auto* canvas = child<LabelCanvas>(&d, "picEtikett");
        // The canvas gets its size from the layout after the window is shown. Positions computed
        // before that would use the wrong scale.
        QTRY_VERIFY(canvas->width() > 100);
        const QPoint from = canvas->toWidget(10, 25).toPoint(); // inside the text item (4, 22, 40 x 6)
        // The drag covers 5 mm to the right and 2 mm down, converted to pixels with the current
        // scale. Cutting off the fractions loses up to a pixel, hence the tolerance of 0.5 mm in
        // the check: 4 + 5 = 9 and 22 + 2 = 24.
        const QPoint to = from + QPoint(int(canvas->scale() * 5), int(canvas->scale() * 2));
        QTest::mousePress(canvas, Qt::LeftButton, {}, from);
        QTest::mouseMove(canvas, to);
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, to);
        const LabelItem item = d.document().project().label.items[1];
        QVERIFY2(qAbs(item.x - 9.0) <= 0.5 && qAbs(item.y - 24.0) <= 0.5,
                 qPrintable(QStringLiteral("%1 %2").arg(item.x).arg(item.y)));
        // Twice the position has to be a whole number, so 9.0 and 8.5 pass while 8.7 does not.
        QCOMPARE(std::fmod(item.x * 2, 1.0), 0.0);
        QCOMPARE(child<QDoubleSpinBox>(&d, "txtElementX")->value(), item.x);
        // One click takes back the entire drag to the starting 4 mm, so the movement must be a
        // single undo step however many mouse events it had.
        click(&d, "cmdRueckgaengig");
        QCOMPARE(d.document().project().label.items[1].x, 4.0);
    }

    void designOutput_opensTheDesigner_andItsPreviewKeepsTheEngineFree() {
        Rig rig;
        const QString path =
            rig.station.write(QStringLiteral("Auswertung_Lieferungen Datum.lst"), summaryProject());
        rig.setSummaryQuery(path);
        installDesigner(rig.services, rig.binding, rig.job);
        // The helper just prints a warning if no designer appears. This flag turns that into a
        // failure, as the checks inside the script would otherwise be skipped unnoticed.
        bool opened = false;
        whenDesignerOpens([&](ReportDesigner& d) {
            opened = true;
            d.refreshPreview();
            QCOMPARE(d.previewPageCount(), 1);
            // The preview must have ended its printing by the time it returns; the job is still
            // needed for the real print run.
            QVERIFY(!rig.job.isRunning());
        });
        ScriptedResponder responder;
        QCOMPARE(rig.binding.einfachelisteentwerfen(), code::Ok);
        QVERIFY(opened);
        QVERIFY(responder.shown.isEmpty());
        // The binding may not stay in its design state after the window closes, because the print
        // run that follows has to read the complete query.
        QVERIFY(!rig.binding.designOverQuery());
        // The print run after it is not limited to the preview's rows.
        QVERIFY(!rig.binding.einfachelistedrucken(Output::Pdf, QStringLiteral("Tage")));
    }

    void damagedProject_isReported_andNotOpened() {
        Rig rig;
        const QString path = rig.station.reportPath(QStringLiteral("Auswertung_Lieferungen Datum.lst"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The header lines are valid and the damage starts in the body, so recognising the type is
        // not enough to accept the file.
        f.write("KVT420 report project 1\nTYPE=LIST\nSORT=default\n{ damaged");
        f.close();
        rig.setSummaryQuery(path);
        installDesigner(rig.services, rig.binding, rig.job);
        ScriptedResponder responder;
        // No script waits for a window here. The designer must not open at all, and the binding
        // has to return the error code after one message that names the file.
        QCOMPARE(rig.binding.einfachelisteentwerfen(), code::ProjectUnreadable);
        QCOMPARE(responder.shown.size(), 1);
        QVERIFY(responder.shown[0].text.contains(QStringLiteral("Auswertung_Lieferungen Datum.lst")));
    }

    void windowTexts_areInTheCatalogue_inEveryLanguage() {
        Rig rig;
        const QString list =
            rig.station.write(QStringLiteral("Auswertung_Lieferungen Details.lst"), detailProject());
        rig.defineStructure(list);
        BindingDesignSource source(rig.binding, rig.job);
        ReportDesigner listDesigner(source, detailProject(), list);
        // The audit returns the texts without an entry in the catalogue, so an empty list is the
        // expected result. The label window is checked separately because it shows other controls.
        QCOMPARE(test::missingWindowTexts(&listDesigner), QStringList());
        // The barcode window defines its label's variables before it opens the designer.
        for (const char* name : {"Barcode", "Text"})
            rig.binding.felddefinieren(ReportBinding::Kind::Text, false, QLatin1String(name), 0,
                                       QStringLiteral("1"));
        BindingDesignSource labelSource(rig.binding, rig.job);
        ReportDesigner labelDesigner(labelSource, labelProject(),
                                     rig.station.reportPath(QStringLiteral("Barcode.lbl")));
        const QStringList missing = test::missingWindowTexts(&labelDesigner);
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u',')));
    }

    void editOperations_refuseInvalidAddresses_data() {
        // The number is an index into the array ops in the test below, so both lists must stay in
        // the same order.
        QTest::addColumn<int>("which");
        QTest::newRow("move a column past the end") << 0;
        QTest::newRow("delete a column of a missing sub-table") << 1;
        QTest::newRow("margins wider than the paper") << 2;
        QTest::newRow("a text item without height") << 3;
        QTest::newRow("a line of no length") << 4;
        QTest::newRow("a sort line that is not one") << 5;
    }
    void editOperations_refuseInvalidAddresses() {
        QFETCH(int, which);
        Project p = detailProject();
        Project l = labelProject();
        // The state of both projects before the operation. A refused edit has to leave no trace in
        // either, which the comparison at the end checks through the file format.
        const QByteArray before = projectfile::serialize(p) + projectfile::serialize(l);
        PageSetup page;
        // The margins add up to 211 mm, one more than the 210 mm width of an A4 page.
        page.marginLeft = 100;
        page.marginRight = 111;
        LabelItem line;
        line.kind = LabelItem::Kind::Line;
        // A refused operation returns false. The column numbers run from 0 to 3, so moving to 4 is
        // past the end. The address {0, 0} means the first sub-table of the first table, which
        // this project does not have.
        const std::function<bool()> ops[] = {
            [&] { return edit::moveColumn(p, {0}, 3, 4); },
            [&] {
                return edit::deleteColumn(p, {0, 0}, 0);
            },
            [&] { return edit::setPage(p, page); },
            [&] { return edit::placeItem(l, 1, 1, 1, 10, 0.2); },
            [&] {
                // The line is added successfully and just its placement with 0.2 x 0.2 mm is
                // refused. It is deleted again so that the label equals its earlier state in the
                // comparison below.
                return edit::addItem(l, 2, line) && edit::placeItem(l, 2, 1, 1, 0.2, 0.2)
                           ? true
                           : (edit::deleteItem(l, 2), false);
            },
            [&] { return edit::setSortLine(p, QStringLiteral("Gewicht DESC")); },
        };
        QVERIFY(!ops[which]());
        QCOMPARE(projectfile::serialize(p) + projectfile::serialize(l), before);
        // A flat line is a line.
        QVERIFY(edit::addItem(l, 2, line) && edit::placeItem(l, 2, 1, 1, 30, 0));
    }

    // Refused and empty are different results: "SORT=default" is accepted and gives no terms,
    // while a refused line gives no value at all. The number in the refused rows is not compared.
    void sortLines_roundTrip_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("terms");
        QTest::newRow("default") << "SORT=default" << true << 0;
        QTest::newRow("two columns") << "SORT=SummeGewicht DESC, DatumBeginn ASC" << true << 2;
        QTest::newRow("bracketed, no direction") << "SORT=[DatumBeginn]" << true << 1;
        QTest::newRow("statement behind") << "SORT=DatumBeginn; DELETE FROM Adressen" << false << 0;
        QTest::newRow("column of another query") << "SORT=Gewicht" << false << 0;
    }
    void sortLines_roundTrip() {
        QFETCH(QString, line);
        QFETCH(bool, accepted);
        QFETCH(int, terms);
        // A sort may name just these columns, those of the summary query. Gewicht exists in the
        // database but not here, so a line that sorts by it is refused.
        const QStringList columns{QStringLiteral("DatumBeginn"), QStringLiteral("SummeGewicht")};
        const auto parsed = sortTermsOf(line, columns);
        QCOMPARE(parsed.has_value(), accepted);
        if (!parsed)
            return;
        QCOMPARE(parsed->size(), terms);
        // Writing the terms back and reading them again must give the same terms. The text itself
        // may change on the way, for instance where a line had brackets or no direction.
        QCOMPARE(sortTermsOf(sortLineOf(*parsed), columns), parsed);
        // A name with blanks is written in brackets so that it can be read back as one column; the
        // value true stands for descending.
        QCOMPARE(sortLineOf({{QStringLiteral("Menge je Tag"), true}}),
                 QStringLiteral("SORT=[Menge je Tag] DESC"));
    }
};

// Starts a full widget application, which the designer windows and the simulated keys and mouse
// events of these tests need.
QTEST_MAIN(TestReportDesigner)
#include "tst_reportdesigner.moc"
