/*
 * Checks the supplier list window and the filter behind it against a small station database. Most
 * tests build a ReportStation, put suppliers into it with fill, open AusLieferanten, work its
 * controls or call its methods, and then compare list, grid, Status column, messages or exported
 * PDF text with fixed values. The station has to exist before the window, which reads its
 * suppliers on opening. Remembered settings are shared between windows through QSettings, so they
 * are emptied before each test.
 */
#include "ReportStation.h"
#include "reports/AusLieferanten.h"
#include "reports/ReportWindows.h"
#include "reports/SupplierSelection.h"
#include "texts/WindowTextAudit.h"

#include <QComboBox>
#include <QHeaderView>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>

using namespace kvt;
using namespace kvt::reports;

namespace {

// Looks a control up by object name and type. qFatal ends the whole run when there is none, so
// callers may use the returned pointer without a null check, even in the middle of an expression.
template <typename T> T* child(QWidget* w, const char* name) {
    T* c = w->findChild<T*>(QString::fromLatin1(name));
    if (!c)
        qFatal("control %s missing", name);
    return c;
}

// Names of the suppliers a condition selects, by number.
QStringList names(test::ReportStation& s, const SqlFilter& condition) {
    // The condition's SQL goes into the statement as text while its values are bound afterwards by
    // bindFilter, so the placeholders in condition.sql and the entries of condition.params have to
    // match. Sorting by number gives a fixed order to compare with.
    Statement st = s.db().prepare(QStringLiteral("SELECT \"Name\" FROM \"Adressen\" WHERE ") + condition.sql +
                                  QStringLiteral(" ORDER BY \"Nummer\""));
    test::bindFilter(st, condition.params);
    QStringList out;
    while (st.step())
        out << st.text(0);
    return out;
}

// Status of every supplier by name, "Name=Status".
QStringList statuses(test::ReportStation& s) {
    // IFNULL turns a Status that was never set into 0, so a fresh supplier reads "Huber=0" instead
    // of having an empty value. The placeholder has number 0 and therefore comes first in every
    // expected list.
    Statement st = s.db().prepare(
        QStringLiteral("SELECT \"Name\", IFNULL(\"Status\", 0) FROM \"Adressen\" ORDER BY \"Nummer\""));
    QStringList out;
    while (st.step())
        out << st.text(0) + u'=' + st.text(1);
    return out;
}

// Nord: Huber (active), Maier (inactive, flagged); Süd: Zeller; no group: Ohne; and the placeholder.
void fill(test::ReportStation& s) {
    // The blanks in " Nord " are deliberate: Maier must end up in the same group as Huber, which
    // works only if the filter and the list trim the field.
    s.supplier(17, QStringLiteral("Huber"), 1, QStringLiteral("Nord"));
    s.supplier(18, QStringLiteral("Maier"), 0, QStringLiteral(" Nord "));
    s.supplier(19, QStringLiteral("Zeller"), 1, QStringLiteral("Süd"));
    s.supplier(20, QStringLiteral("Ohne"), 1, QString());
    // One flagged supplier is inactive and one is active. That lets the tests tell rows the window
    // shows from rows it hides, since Maier is missing under the active filter but still carries a
    // flag.
    s.db().exec(QStringLiteral("UPDATE \"Adressen\" SET \"Status\" = 1 WHERE \"Name\" IN ('Maier', 'Ohne')"));
    // The placeholder gets a real group, so a filter on "Nord" that forgot to leave out number 0
    // would return it and fail the comparison.
    s.db().exec(QStringLiteral("UPDATE \"Adressen\" SET \"Anschrift2\" = 'Nord' WHERE \"Nummer\" = 0"));
}

QStringList listTexts(QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

QStringList gridColumn(AusLieferanten& w, int column) {
    // The cells are read from the model, so the texts come in the order in which the grid
    // currently holds its rows. A sort or a reload of the grid therefore shows up in the result.
    auto* model = qobject_cast<QStandardItemModel*>(child<QTableView>(&w, "grdLieferanten")->model());
    QStringList out;
    for (int r = 0; r < model->rowCount(); ++r)
        out << model->item(r, column)->text();
    return out;
}

} // namespace

// Qt Test runs each private slot as a test, apart from initTestCase and init, which it calls
// itself. A slot ending in _data supplies the rows for the slot of the same name, and the test
// body then runs once for each row.
class TestSupplierList : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { test::isolateUserStore(); }
    // Runs before every test and every data row. Without it the sort order stored by
    // gridSort_byHeading_isRememberedForTheNextOpening would change the grid rows that other tests
    // address by index.
    void init() { QSettings(QStringLiteral("KVT420"), QStringLiteral("KVT420")).clear(); }

    void globalFilter_selectsByTrimmedAnschrift2_neverThePlaceholder_data() {
        QTest::addColumn<int>("filter");
        QTest::addColumn<bool>("all");
        QTest::addColumn<QStringList>("chosen");
        QTest::addColumn<QStringList>("expected");
        // With "all" set the chosen list is left empty and must not narrow the result. Only the
        // active state filters here, so Maier drops out and Ohne stays although it has no group.
        QTest::newRow("all entries, active")
            << int(ActiveFilter::Active) << true << QStringList() << QStringList{"Huber", "Zeller", "Ohne"};
        QTest::newRow("all entries, every state") << int(ActiveFilter::All) << true << QStringList()
                                                  << QStringList{"Huber", "Maier", "Zeller", "Ohne"};
        QTest::newRow("Nord, every state")
            << int(ActiveFilter::All) << false << QStringList{"Nord"} << QStringList{"Huber", "Maier"};
        // An empty string in the chosen list stands for suppliers without a group. It is a real
        // choice, unlike an empty list, and selects only Ohne.
        QTest::newRow("the empty entry")
            << int(ActiveFilter::Active) << false << QStringList{""} << QStringList{"Ohne"};
        // Both groups are chosen, yet only Maier is inactive, so Huber and Zeller must fall out.
        // State and group have to hold together.
        QTest::newRow("inactive only")
            << int(ActiveFilter::Inactive) << false << QStringList{"Nord", "Süd"} << QStringList{"Maier"};
    }
    void globalFilter_selectsByTrimmedAnschrift2_neverThePlaceholder() {
        QFETCH(int, filter);
        QFETCH(bool, all);
        QFETCH(QStringList, chosen);
        QFETCH(QStringList, expected);
        test::ReportStation s;
        fill(s);
        // The result is an optional: it has to be checked before names dereferences it, because a
        // choice of nothing yields no filter at all.
        const std::optional<SqlFilter> f =
            SupplierSelection::auswahlfilter(ActiveFilter(filter), all, chosen);
        QVERIFY(f);
        QCOMPARE(names(s, *f), expected);
    }

    void globalFilter_withNothingChosen_isNoFilter() {
        // The same empty list with "all" set to true does give a filter, as the rows above show.
        // An absent filter means that there is nothing to select, not that everything passes.
        QVERIFY(!SupplierSelection::auswahlfilter(ActiveFilter::Active, false, {}));
    }

    void anschriftList_followsTheActiveFilter_data() {
        QTest::addColumn<int>("entry");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("active") << 0 << QStringList{"", "Nord", "Süd"};
        // Maier is the only inactive supplier, and its " Nord " has to appear trimmed. Under the
        // other two filters Huber and Maier share one entry, and the empty entry for Ohne sorts
        // first.
        QTest::newRow("inactive") << 1 << QStringList{"Nord"};
        QTest::newRow("all") << 2 << QStringList{"", "Nord", "Süd"};
    }
    void anschriftList_followsTheActiveFilter() {
        QFETCH(int, entry);
        QFETCH(QStringList, expected);
        test::ReportStation s;
        fill(s);
        AusLieferanten w;
        auto* filter = child<QComboBox>(&w, "cboKunden");
        filter->setCurrentIndex(entry);
        // The refill is called directly, so the test does not depend on which signal of the combo
        // box the window listens to.
        w.kundenfilter();
        auto* list = child<QListWidget>(&w, "lstAnschrift");
        QCOMPARE(listTexts(list), expected);
        // After a refill every entry is selected, so the starting choice is the whole list.
        QCOMPARE(list->selectedItems().size(), expected.size());
    }

    void transfer_clearsEveryRow_thenFlagsTheGlobalChoice() {
        test::ReportStation s;
        fill(s);
        AusLieferanten w; // active suppliers: Maier (inactive, flagged) is not shown
        // The entries are "", "Nord" and "Süd", so index 2 is Süd and the two others stay chosen.
        // That leaves Huber and Ohne as the active suppliers to be flagged.
        child<QListWidget>(&w, "lstAnschrift")->item(2)->setSelected(false); // Süd
        // The answer has to be in place before the click, because the question is asked and
        // answered while click is still running.
        s.messages.answers = {true};
        child<QPushButton>(&w, "cmdUebernehmen")->click();
        QCOMPARE(s.messages.shown.size(), 1);
        QVERIFY(s.messages.shown[0].question);
        // Maier loses its old flag although the window does not show it: the transfer first clears
        // the whole table and only then sets Huber and Ohne. Zeller is active but its group was
        // deselected.
        QCOMPARE(statuses(s),
                 QStringList({"nicht zugeordnet=0", "Huber=1", "Maier=0", "Zeller=0", "Ohne=1"}));
        QCOMPARE(child<QTabWidget>(&w, "tabKunden")->currentIndex(), int(AusLieferanten::Einzelauswahl));
        // The window has moved on to the single selection, whose grid must already show the new
        // flags for Huber, Zeller and Ohne in that order.
        QCOMPARE(gridColumn(w, 0), QStringList({"1", "0", "1"}));
    }

    void transfer_answeredNo_changesNothing() {
        test::ReportStation s;
        fill(s);
        AusLieferanten w;
        // No answer is queued, and the question then counts as answered with No. The flags keep
        // the values from fill.
        child<QPushButton>(&w, "cmdUebernehmen")->click();
        QCOMPARE(statuses(s),
                 QStringList({"nicht zugeordnet=0", "Huber=0", "Maier=1", "Zeller=0", "Ohne=1"}));
    }

    void transfer_withNoEntryChosen_saysSo() {
        test::ReportStation s;
        fill(s);
        AusLieferanten w;
        child<QListWidget>(&w, "lstAnschrift")->clearSelection();
        child<QPushButton>(&w, "cmdUebernehmen")->click();
        QCOMPARE(s.messages.shown.size(), 1);
        QCOMPARE(s.messages.shown[0].title, meldungstitel(Title::Eingabefehler));
        // This has to be a plain message and not the transfer question; the flags must stay as
        // they were, not be cleared for an empty choice.
        QVERIFY(!s.messages.shown[0].question);
        QCOMPARE(statuses(s),
                 QStringList({"nicht zugeordnet=0", "Huber=0", "Maier=1", "Zeller=0", "Ohne=1"}));
    }

    void transfer_withAnEmptyList_informs() {
        // The station is not filled, so only what it brings along is in the table and the group
        // list has no entries. That case is told apart from an unselected list by its own title
        // and text.
        test::ReportStation s;
        AusLieferanten w;
        child<QPushButton>(&w, "cmdUebernehmen")->click();
        QCOMPARE(s.messages.shown.size(), 1);
        QCOMPARE(s.messages.shown[0].title, meldungstitel(Title::Information));
        QCOMPARE(s.messages.shown[0].text,
                 catalogueText(QStringLiteral("AusLieferanten"), QStringLiteral("cmdUebernehmen"),
                               QStringLiteral("leer")));
    }

    void keys_setStatusOfTheCurrentRowOnly_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("key");
        QTest::addColumn<QStringList>("expected");
        // Grid rows by number: Huber 0, Zeller 0, Ohne 1.
        QTest::newRow("1 on a cleared row") << 0 << int(Qt::Key_1) << QStringList{"1", "0", "1"};
        QTest::newRow("1 on a flagged row") << 2 << int(Qt::Key_1) << QStringList{"0", "0", "1"};
        QTest::newRow("0 on a flagged row") << 2 << int(Qt::Key_0) << QStringList{"0", "0", "0"};
        QTest::newRow("another key") << 0 << int(Qt::Key_2) << QStringList{"0", "0", "1"};
    }
    void keys_setStatusOfTheCurrentRowOnly() {
        QFETCH(int, row);
        QFETCH(int, key);
        QFETCH(QStringList, expected);
        test::ReportStation s;
        fill(s);
        AusLieferanten w;
        child<QTabWidget>(&w, "tabKunden")->setCurrentIndex(AusLieferanten::Einzelauswahl);
        auto* grid = child<QTableView>(&w, "grdLieferanten");
        // The key acts on the grid's current row, so the row is made current first. Row 2 is Ohne,
        // the only one of the three shown that starts with a flag.
        grid->setCurrentIndex(grid->model()->index(row, 0));
        QTest::keyClick(grid, Qt::Key(key));
        // The grid is compared twice: here with what the key press changed on screen, and again
        // after anzeigeKunden has filled it anew. A change shown but not written would pass only
        // the first comparison.
        QCOMPARE(gridColumn(w, 0), expected);
        w.anzeigeKunden(); // what the database holds
        QCOMPARE(gridColumn(w, 0), expected);
        QVERIFY(statuses(s).contains(QStringLiteral("Maier=1")));
    }

    void allOnAndOff_touchOnlyTheShownRows() {
        test::ReportStation s;
        fill(s);
        AusLieferanten w;
        s.messages.answers = {true};
        child<QPushButton>(&w, "cmdAktivieren")->click();
        // Maier's 1 is still its old flag here. Only the second half, where the shown rows go to 0
        // and Maier keeps its 1, proves that hidden rows are left alone.
        QCOMPARE(statuses(s),
                 QStringList({"nicht zugeordnet=0", "Huber=1", "Maier=1", "Zeller=1", "Ohne=1"}));
        s.messages.answers = {true};
        child<QPushButton>(&w, "cmdDeaktivieren")->click();
        QCOMPARE(statuses(s),
                 QStringList({"nicht zugeordnet=0", "Huber=0", "Maier=1", "Zeller=0", "Ohne=0"}));
    }

    void gridSort_byHeading_isRememberedForTheNextOpening() {
        test::ReportStation s;
        fill(s);
        {
            // The first window lives in its own block and is gone before the next one opens, so
            // the second can know the order only from the settings.
            AusLieferanten w;
            QCOMPARE(gridColumn(w, 2), QStringList({"Huber", "Zeller", "Ohne"}));
            // The heading's signal is emitted directly instead of clicking at a position. Column 2
            // holds the names, and the rows change from number order to Huber, Ohne, Zeller.
            emit child<QTableView>(&w, "grdLieferanten")->horizontalHeader()->sectionClicked(2);
            QCOMPARE(gridColumn(w, 2), QStringList({"Huber", "Ohne", "Zeller"}));
        }
        QCOMPARE(QSettings(QStringLiteral("KVT420"), QStringLiteral("KVT420"))
                     .value(QStringLiteral("Grd_Sortierung/Aus_grdLieferanten"))
                     .toString(),
                 QStringLiteral("Name"));
        AusLieferanten again;
        QCOMPARE(gridColumn(again, 2), QStringList({"Huber", "Ohne", "Zeller"}));
    }

    void noSupplierPasses_disablesOutputAndSingleSelection() {
        test::ReportStation s;
        s.supplier(17, QStringLiteral("Huber"), 1, QStringLiteral("Nord"));
        AusLieferanten w;
        auto* filter = child<QComboBox>(&w, "cboKunden");
        // Huber is active and the only real supplier, so the inactive filter leaves nobody to
        // print or to flag.
        filter->setCurrentIndex(1); // inactive: nobody
        w.kundenfilter();
        QVERIFY(!child<QPushButton>(&w, "cmdLL")->isEnabled());
        QVERIFY(!child<QTabWidget>(&w, "tabKunden")->isTabEnabled(AusLieferanten::Einzelauswahl));
        QCOMPARE(child<QListWidget>(&w, "lstAnschrift")->count(), 0);
    }

    void pdf_namedWithPoints_listsTheChosenGroupInOrder() {
        test::ReportStation s;
        fill(s);
        // Quotation marks and a percent sign in the name must come through to the printed text
        // unchanged. The supplier belongs to Nord, a group that stays chosen.
        s.supplier(21, QStringLiteral("Öttl \"Hof\" 50%"), 1, QStringLiteral("Nord"),
                   QStringLiteral("00000000000000A7"));
        AusLieferanten w;
        child<QListWidget>(&w, "lstAnschrift")->item(2)->setSelected(false); // Süd
        child<QComboBox>(&w, "cboSortierung")->setCurrentIndex(2);           // by name
        w.ausgeben(Output::Pdf);
        QCOMPARE(s.exports(), QStringList({"Auswertung_Lieferanten Liste_05.03.2024.PDF"}));
        const QString text = test::pdfText(s.exportPath(s.exports().first()));
        QVERIFY2(text.contains(QStringLiteral("Milchhof Berger")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("Öttl \"Hof\" 50%")));
        QVERIFY(text.contains(QStringLiteral("00000000000000A7")));
        QVERIFY(text.contains(QStringLiteral("120.000")));
        QVERIFY(!text.contains(QStringLiteral("Zeller")));
        // The placeholder belongs to Nord as well, so the group alone would let it through; it has
        // to be left out by its number.
        QVERIFY(!text.contains(QStringLiteral("nicht zugeordnet")));
        QVERIFY(!text.contains(QStringLiteral("(NULL)")));
        QVERIFY(text.indexOf(QStringLiteral("Huber")) < text.indexOf(QStringLiteral("Ohne")));
        QVERIFY(text.indexOf(QStringLiteral("Ohne")) < text.indexOf(QStringLiteral("Öttl")));
    }

    void pdf_ofTheSingleSelection_printsTheFlaggedSuppliers() {
        test::ReportStation s;
        fill(s);
        AusLieferanten w;
        // The page that is open decides what is printed: here the flagged suppliers instead of the
        // chosen groups.
        child<QTabWidget>(&w, "tabKunden")->setCurrentIndex(AusLieferanten::Einzelauswahl);
        w.ausgeben(Output::Pdf);
        // value(0) gives an empty name when nothing was exported, where first() would assert on
        // the empty list.
        const QString text = test::pdfText(s.exportPath(s.exports().value(0)));
        QVERIFY2(text.contains(QStringLiteral("Ohne")), qPrintable(text));
        QVERIFY(!text.contains(QStringLiteral("Maier"))); // flagged, but not active
        // Huber is active and shown in the grid but carries no flag, so it must not be printed.
        QVERIFY(!text.contains(QStringLiteral("Huber")));
    }

    void pdf_withNoEntryChosen_printsNothing_andSaysSo() {
        test::ReportStation s;
        fill(s);
        AusLieferanten w;
        child<QListWidget>(&w, "lstAnschrift")->clearSelection();
        w.ausgeben(Output::Pdf);
        QVERIFY(s.exports().isEmpty());
        QCOMPARE(s.messages.shown.size(), 1);
        QCOMPARE(s.messages.shown[0].text,
                 catalogueText(QStringLiteral("AusLieferanten"), QStringLiteral("Allgemein"),
                               QStringLiteral("keineAuswahl")));
    }

    void printerSetupKey_printsNothing_thenRunsTheListsChoice_data() {
        QTest::addColumn<int>("listEntry");
        QTest::addColumn<int>("files");
        // Index -1 leaves the output list without a choice. The key then shows the printer setup
        // and exports nothing afterwards, while the PDF row gives exactly one file.
        QTest::newRow("nothing chosen in the list") << -1 << 0;
        QTest::newRow("PDF chosen in the list") << int(Output::Pdf) << 1;
    }
    void printerSetupKey_printsNothing_thenRunsTheListsChoice() {
        QFETCH(int, listEntry);
        QFETCH(int, files);
        test::ReportStation s;
        fill(s);
        AusLieferanten w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        child<QComboBox>(&w, "cboLL")->setCurrentIndex(listEntry);
        bool setupShown = false;
        // The timer is set before the key press because the setup dialog runs its own event loop
        // inside keyClick. The lambda fires in that loop, notes which window is open and rejects
        // it; otherwise the key press would not return.
        QTimer::singleShot(0, qApp, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            setupShown = modal && modal->objectName() == QLatin1String("LLDruckereinrichtung");
            if (auto* d = qobject_cast<QDialog*>(modal))
                d->reject();
        });
        QTest::keyClick(&w, Qt::Key_P, Qt::ControlModifier);
        QVERIFY(setupShown);
        QCOMPARE(s.exports().size(), files);
    }

    void enter_movesThroughTheChoice_data() {
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("tab");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("global choice")
            << "cboSortierung" << int(AusLieferanten::GlobaleAuswahl)
            << QStringList{"opt1", "lstAnschrift", "cboKunden", "cboLLFilter", "cmdLL"};
        // On the single selection page Enter reaches the mode button and stays there, so the
        // second key press must leave the focus where it is.
        QTest::newRow("single choice stops at the mode")
            << "cboSortierung" << int(AusLieferanten::Einzelauswahl) << QStringList{"opt1", "opt1"};
    }
    void enter_movesThroughTheChoice() {
        QFETCH(QString, start);
        QFETCH(int, tab);
        QFETCH(QStringList, order);
        test::ReportStation s;
        fill(s);
        AusLieferanten w;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        child<QTabWidget>(&w, "tabKunden")->setCurrentIndex(tab);
        w.findChild<QWidget*>(start)->setFocus();
        for (const QString& next : order) {
            // Each key goes to whatever has the focus now, so every step starts where the previous
            // one ended and one wrong step breaks the rest of the chain.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QCOMPARE(QApplication::focusWidget()->objectName(), next);
        }
        // Enter must only move the focus; a window that closed would mean the key had reached a
        // default button.
        QVERIFY(w.isVisible());
    }

    void window_hasEveryTextInEveryLanguage() {
        test::ReportStation s;
        AusLieferanten w;
        QCOMPARE(test::missingWindowTexts(&w), QStringList());
    }

    void entryPoint_opensTheWindowModally() {
        test::ReportStation s;
        QString opened;
        // ausLieferanten returns only once its window has closed, so name and closing are arranged
        // beforehand in a timer that runs inside the modal loop.
        QTimer::singleShot(0, qApp, [&] {
            QWidget* w = QApplication::activeModalWidget();
            opened = w ? w->objectName() : QString();
            test::rejectNextModal();
        });
        ausLieferanten(nullptr);
        QCOMPARE(opened, QStringLiteral("AusLieferanten"));
        QVERIFY(
            test::logTexts(s.folder.path()).contains(QStringLiteral("    Auswertung Lieferanten geöffnet")));
    }
};

// The class with Q_OBJECT is defined in this source file, so the moc output has to be included
// after it.
QTEST_MAIN(TestSupplierList)
#include "tst_supplierlist.moc"
