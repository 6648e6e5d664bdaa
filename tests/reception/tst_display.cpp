/*
 * Works the delivery list of the main window through its buttons, filter lists and signals, and
 * checks what the grid, the database and the user then see. init() builds a station, scripted
 * message answers, a fixed clock and a new window for each test, then attaches the reception part,
 * which supplies the DeliveryDisplay. Editor and plot are replaced by functions that record their
 * calls, so no further window opens. Deliveries are written straight into the database and appear
 * in the grid only when the display reads its list again; several tests use this to prove that a
 * click caused a rebuild.
 */
#include "ReceptionFixture.h"
#include "app/Haupt.h"
#include "app/ReceptionStart.h"
#include "core/Clock.h"
#include "core/Messages.h"
#include "log/EventLog.h"
#include "reception/DeliveryDisplay.h"
#include "reception/Reception.h"
#include "reception/StationContext.h"
#include "support/FakeClock.h"
#include "support/ScriptedResponder.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QtTest>

using namespace kvt;

namespace {

// The texts the tests expect word for word, under the keys by which the program looks them up. A
// new message in a test needs its row here.
const QList<CatalogueRow> Texts = {
    test::text("Allgemein", "Alle", "1", "Alle"),
    test::text("haupt", "löschen", "frage", "Lieferung löschen?"),
    test::text("haupt", "Lieferant", "vorhanden", "Kein aktiver Lieferant vorhanden."),
    test::text("haupt", "löschen", "fehler", "Andere Daten verweisen auf die Lieferung."),
    test::text("haupt", "anzeige", "fehler", "Die Lieferungen konnten nicht angezeigt werden."),
    test::text("Übernahme", "Überschrift", "ändern", "Lieferung ändern"),
    test::text("Übernahme", "Überschrift", "neu", "Neue Lieferung"),
    test::text("Übernahme", "Überschrift", "kopieren", "Lieferung kopieren"),
};

// What the display had set up at the moment it asked for an editor. It is recorded inside the
// call, because the hourglass may be gone afterwards.
struct EditorCall {
    EditMode mode;
    QString caption;
    // The delivery the editor would work on; the opener is not given it as an argument but finds
    // it in the display.
    qint32 remembered;
    bool hourglass; // the hourglass was up while the editor opened
};

} // namespace

// The window is made last and goes first, since it works with the station, the responder and the
// clock. Tests change the data through m_station and read the outcome from the grid,
// m_responder->shown, m_editorCalls and the log lines.
class TestDisplay : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void navigation_wrapsAroundWithoutAlle_data();
    void navigation_wrapsAroundWithoutAlle();
    void heute_selectsTodayAndPanjahrSelectsAll();
    void headerClick_sortsOrKeepsTheOrder_data();
    void headerClick_sortsOrKeepsTheOrder();
    void delete_removesTheRowAndStandsOnTheNext();
    void delete_answeredNo_keepsTheRow();
    void deleteOfTheLastRow_leavesNoRowAndDisablesTheButtons();
    void deleteRefusedByTheDatabase_keepsTheRowAndReports();
    void unreadableList_reportsAndShowsNoRows();
    void activation_rebuildsAndPositions();
    void doubleClick_remembersTheRowAndOpensTheEditor();
    void neu_needsAnActiveSupplier();
    void verlauf_opensThePlotOfTheRowStoodOn();
    void restanzeige_followsTheDeliveryWeight();
    void start_withoutDevices_showsTodayInManualMode();

private:
    QTableView* grid() const { return m_haupt->control<QTableView>("grdlieferungen"); }
    QList<qint64> shownNumbers() const;
    std::unique_ptr<test::ReceptionStation> m_station;
    std::unique_ptr<ScriptedResponder> m_responder;
    std::unique_ptr<FakeClock> m_clock;
    std::unique_ptr<Haupt> m_haupt;
    // Not owned; it belongs to the reception attached to the current window, and init() sets it
    // anew for each test.
    DeliveryDisplay* m_display = nullptr;
    QList<EditorCall> m_editorCalls;
};

// The order counts: the clock is in place before the window is built, and the filter lists are
// filled before the reception is attached to them.
void TestDisplay::init() {
    m_station = std::make_unique<test::ReceptionStation>(Texts);
    m_responder = std::make_unique<ScriptedResponder>();
    m_clock = std::make_unique<FakeClock>(QDateTime(QDate(2024, 3, 5), QTime(9, 0, 0)));
    Clock::setInstance(m_clock.get());
    // Station context and authorisation are shared by the whole process; they are put back to
    // their defaults so that nothing carries over from the test before.
    station() = StationContext{};
    authorisation() = Authorisation{};
    m_haupt = std::make_unique<Haupt>();
    m_haupt->fillFilterLists();
    m_display = &attachReception(*m_haupt).display();
    m_editorCalls.clear();
    m_display->setEditorOpener([this](QWidget*, EditMode mode, const QString& caption) {
        // overrideCursor() is null while no override is set, hence the test of the pointer before
        // its shape is read.
        const QCursor* cursor = QApplication::overrideCursor();
        m_editorCalls << EditorCall{mode, caption, m_display->rememberedDelivery(),
                                    cursor && cursor->shape() == Qt::WaitCursor};
    });
}

// The window goes first, while clock, responder and database still exist. The clock is withdrawn
// here; the object itself stays until the next init() replaces it.
void TestDisplay::cleanup() {
    m_haupt.reset();
    Clock::setInstance(nullptr);
    m_responder.reset();
    m_station.reset();
}

// Column 0 holds the delivery number. The rows are taken from top to bottom, so a comparison with
// this list checks the order as well as the content.
QList<qint64> TestDisplay::shownNumbers() const {
    QList<qint64> n;
    for (int r = 0; r < grid()->model()->rowCount(); ++r)
        n << grid()->model()->index(r, 0).data().toLongLong();
    return n;
}

// The column list is 0 for year, 1 for month and 2 for day, and index 0 of each is "Alle". Days
// and months therefore have their own number as index; in the year list index 1 is 2008, so 2100
// is 1 + 92 = 93.
void TestDisplay::navigation_wrapsAroundWithoutAlle_data() {
    QTest::addColumn<int>("list");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QList<qint64>>("shown");
    // Deliveries 1 on 2008-01-01, 2 on 2100-12-31, 3 on 2024-03-06; the other two lists stay "Alle".
    QTest::newRow(">> on day 31 selects day 1") << 2 << "cmdweiter" << 31 << 1 << QList<qint64>{1};
    QTest::newRow(">> on day 5 selects day 6") << 2 << "cmdweiter" << 5 << 6 << QList<qint64>{3};
    // "Alle" is a starting point but not a stop: forward from it leads to the first entry,
    // backward to the last, and stepping past either end skips it.
    QTest::newRow(">> on Alle selects the first day") << 2 << "cmdweiter" << 0 << 1 << QList<qint64>{1};
    QTest::newRow("<< on day 1 selects day 31") << 2 << "cmdzurück" << 1 << 31 << QList<qint64>{2};
    QTest::newRow("<< on Alle selects the last day") << 2 << "cmdzurück" << 0 << 31 << QList<qint64>{2};
    QTest::newRow("<< on month 4 selects month 3") << 1 << "cmdzurück" << 4 << 3 << QList<qint64>{3};
    QTest::newRow(">> on December selects January") << 1 << "cmdweiter" << 12 << 1 << QList<qint64>{1};
    QTest::newRow(">> on 2100 selects 2008") << 0 << "cmdweiter" << 93 << 1 << QList<qint64>{1};
    QTest::newRow("<< on Alle selects 2100") << 0 << "cmdzurück" << 0 << 93 << QList<qint64>{2};
    // The button for "Alle" goes to index 0 directly, and with the other two lists on "Alle" the
    // three deliveries appear.
    QTest::newRow("Alle of the month") << 1 << "cmdAlle" << 7 << 0 << QList<qint64>{1, 2, 3};
}

void TestDisplay::navigation_wrapsAroundWithoutAlle() {
    QFETCH(int, list);
    QFETCH(QString, button);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QList<qint64>, shown);
    const QList<QComboBox*> lists = {m_haupt->control<QComboBox>("cbojahr"),
                                     m_haupt->control<QComboBox>("cbomonat"),
                                     m_haupt->control<QComboBox>("cboTag")};
    // The other two lists must stand on "Alle", or their choice would hide deliveries the row
    // expects.
    for (QComboBox* c : lists)
        c->setCurrentIndex(0);
    lists[list]->setCurrentIndex(from);
    // The rebuilt list follows each step: these rows only appear when the grid is refreshed.
    m_station->addDelivery(1, "20080101");
    m_station->addDelivery(2, "21001231");
    m_station->addDelivery(3, "20240306");
    // Three lists share buttons of the same object name; the property index tells which list a
    // button serves.
    for (QPushButton* b : m_haupt->findChildren<QPushButton*>(button))
        if (b->property("index").toInt() == list)
            b->click();
    QCOMPARE(lists[list]->currentIndex(), to);
    QCOMPARE(shownNumbers(), shown);
}

// The fixed clock stands on 5 March 2024. The other two deliveries miss it by one day and by one
// year, so a filter that ignored one of these lists would show a row too many.
void TestDisplay::heute_selectsTodayAndPanjahrSelectsAll() {
    m_station->addDelivery(1, "20240305");
    m_station->addDelivery(2, "20240306");
    m_station->addDelivery(3, "20230305");
    m_haupt->control<QPushButton>("cmdHeute")->click();
    QCOMPARE(m_haupt->control<QComboBox>("cbojahr")->currentText(), QStringLiteral("2024"));
    QCOMPARE(m_haupt->control<QComboBox>("cbomonat")->currentIndex(), 3);
    QCOMPARE(m_haupt->control<QComboBox>("cboTag")->currentIndex(), 5);
    QCOMPARE(shownNumbers(), QList<qint64>{1});
    // A list with rows has a current row, and that enables the button.
    QVERIFY(m_haupt->control<QPushButton>("cmdlöschen")->isEnabled());

    // A label has no click(), so the mouse event is sent to it.
    QTest::mouseClick(m_haupt->control<QLabel>("panjahr"), Qt::LeftButton);
    for (const char* list : {"cbojahr", "cbomonat", "cboTag"})
        QCOMPARE(m_haupt->control<QComboBox>(list)->currentIndex(), 0);
    QCOMPARE(shownNumbers(), (QList<qint64>{1, 2, 3}));
}

// Weights of 100, 500, 900 and 1000 give the order 3, 1, 2, 4; the supplier numbers 3, 7, 8 and 9
// give 2, 1, 3, 4. Columns 9 and 1 are no sort columns and must leave the sorting by supplier
// number as it is.
void TestDisplay::headerClick_sortsOrKeepsTheOrder_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("sortField");
    QTest::addColumn<QList<qint64>>("expected");
    QTest::newRow("Gewicht") << 6 << "Gewicht" << QList<qint64>{3, 1, 2, 4};
    QTest::newRow("Probenummer keeps the order, rebuilt")
        << 9 << "AdresseNummer" << QList<qint64>{2, 1, 3, 4};
    QTest::newRow("ID keeps the order") << 1 << "AdresseNummer" << QList<qint64>{2, 1, 3, 4};
}

void TestDisplay::headerClick_sortsOrKeepsTheOrder() {
    QFETCH(int, column);
    QFETCH(QString, sortField);
    QFETCH(QList<qint64>, expected);
    m_station->addDelivery(1, "20240305", "080000", 500, 7);
    m_station->addDelivery(2, "20240305", "090000", 900, 3);
    m_station->addDelivery(3, "20240305", "100000", 100, 8);
    m_haupt->control<QPushButton>("cmdHeute")->click();
    // The signal is sent directly in place of a mouse click. It sets an order that differs from
    // the order of entry, so that "kept" can be told from "never sorted".
    emit grid()->horizontalHeader()->sectionClicked(7); // Adr.Nr.
    QCOMPARE(shownNumbers(), (QList<qint64>{2, 1, 3}));
    // Delivery 4 has the highest weight and the highest supplier number, so it comes last in
    // either order and just shows that the list was read again.
    m_station->addDelivery(4, "20240305", "110000", 1000, 9); // appears only with a rebuild
    emit grid()->horizontalHeader()->sectionClicked(column);
    QCOMPARE(m_display->sortField(), sortField);
    QCOMPARE(shownNumbers(), expected);
}

// Delivery 2 in the middle is deleted after a Yes. It stays the remembered number, and the display
// then stands on the next higher one: delivery 3, now in row 1.
void TestDisplay::delete_removesTheRowAndStandsOnTheNext() {
    for (int n : {1, 2, 3})
        m_station->addDelivery(n, "20240305");
    m_haupt->control<QPushButton>("cmdHeute")->click();
    grid()->setCurrentIndex(grid()->model()->index(1, 0));
    // Answers the one question to come; without an entry here the question counts as answered No,
    // as the next test uses it.
    m_responder->answers = {true};
    m_haupt->control<QPushButton>("cmdlöschen")->click();

    QCOMPARE(m_responder->shown.size(), 1);
    QCOMPARE(m_responder->shown[0].icon, MessageIcon::Question);
    QCOMPARE(m_responder->shown[0].title, meldungstitel(Title::Sicherheitsabfrage));
    QCOMPARE(m_responder->shown[0].text, QStringLiteral("Lieferung löschen?"));
    QCOMPARE(shownNumbers(), (QList<qint64>{1, 3}));
    QCOMPARE(m_display->rememberedDelivery(), 2);
    QCOMPARE(grid()->currentIndex().row(), 1);
    // Exactly one log line, naming the deleted delivery.
    QCOMPARE(m_station->logLines(), QStringList{"        Lieferung 2 löschen"});
}

void TestDisplay::delete_answeredNo_keepsTheRow() {
    m_station->addDelivery(1, "20240305");
    m_haupt->control<QPushButton>("cmdHeute")->click();
    m_haupt->control<QPushButton>("cmdlöschen")->click();
    QCOMPARE(m_responder->shown.size(), 1);
    QCOMPARE(shownNumbers(), QList<qint64>{1});
    // A deletion that was only asked about must not be logged.
    QVERIFY(m_station->logLines().isEmpty());
}

// Delivery 8 stays in the table but lies outside the day's filter, so the visible list gets empty
// although the table does not. The buttons that need a row are disabled, the one for a new
// delivery is not.
void TestDisplay::deleteOfTheLastRow_leavesNoRowAndDisablesTheButtons() {
    m_station->addDelivery(7, "20240305");
    m_station->addDelivery(8, "20240306");
    m_haupt->control<QPushButton>("cmdHeute")->click();
    QCOMPARE(grid()->currentIndex().row(), 0);
    m_responder->answers = {true};
    m_haupt->control<QPushButton>("cmdlöschen")->click();
    QVERIFY(shownNumbers().isEmpty());
    QVERIFY(!grid()->currentIndex().isValid());
    for (const char* button : {"cmdlöschen", "cmdkopieren", "cmdändern"})
        QVERIFY(!m_haupt->control<QPushButton>(button)->isEnabled());
    QVERIFY(m_haupt->control<QPushButton>("cmdneu")->isEnabled());
}

void TestDisplay::deleteRefusedByTheDatabase_keepsTheRowAndReports() {
    m_station->addDelivery(5, "20240305");
    // The trigger makes SQLite refuse the deletion, in the way data that refers to the delivery
    // would.
    m_station->db().exec("CREATE TRIGGER \"referenziert\" BEFORE DELETE ON \"Übernahmen\" "
                         "BEGIN SELECT RAISE(ABORT, 'referenziert'); END");
    m_haupt->control<QPushButton>("cmdHeute")->click();
    m_responder->answers = {true};
    m_haupt->control<QPushButton>("cmdlöschen")->click();
    // First the question, then the report of the refusal. That the log stays empty shows that the
    // line is written only for a deletion that succeeded.
    QCOMPARE(m_responder->shown.size(), 2);
    QCOMPARE(m_responder->shown[1].title, meldungstitel(Title::Bedienungsfehler));
    QCOMPARE(m_responder->shown[1].text, QStringLiteral("Andere Daten verweisen auf die Lieferung."));
    QCOMPARE(shownNumbers(), QList<qint64>{5});
    QVERIFY(m_station->logLines().isEmpty());
}

// The list is read once with success, so there is a row on the screen that must vanish when the
// second reading fails.
void TestDisplay::unreadableList_reportsAndShowsNoRows() {
    m_station->addDelivery(5, "20240305");
    m_haupt->control<QPushButton>("cmdHeute")->click();
    // With the table renamed the query itself fails. SQLite reports its general error, number 1,
    // and this number follows the blank line in the message checked below.
    m_station->db().exec("ALTER TABLE \"Übernahmen\" RENAME TO \"Weg\"");
    m_haupt->control<QPushButton>("cmdHeute")->click();
    QCOMPARE(m_responder->shown.size(), 1);
    QCOMPARE(m_responder->shown[0].icon, MessageIcon::Error);
    QVERIFY(m_responder->shown[0].text.startsWith("Die Lieferungen konnten nicht angezeigt werden.\n\n1 "));
    QVERIFY(shownNumbers().isEmpty());
    QVERIFY(!m_haupt->control<QPushButton>("cmdändern")->isEnabled());
}

void TestDisplay::activation_rebuildsAndPositions() {
    for (int n : {10, 20, 30})
        m_station->addDelivery(n, "20240305");
    m_haupt->control<QPushButton>("cmdHeute")->click();
    // Another window removed 20 and remembered it: the list stands on the next number.
    m_station->db().exec("DELETE FROM \"Übernahmen\" WHERE \"Nummer\" = 20");
    m_display->setRememberedDelivery(20);
    // The window's signal is sent directly, since real activation depends on the window system.
    // The display has to read the list again and find its place by the remembered number.
    emit m_haupt->activated();
    QCOMPARE(shownNumbers(), (QList<qint64>{10, 30}));
    QCOMPARE(grid()->currentIndex().row(), 1);
}

void TestDisplay::doubleClick_remembersTheRowAndOpensTheEditor() {
    m_station->addDelivery(4, "20240305");
    m_station->addDelivery(9, "20240305");
    m_haupt->control<QPushButton>("cmdHeute")->click();
    // Row 1 is delivery 9. The grid's current row was not moved there first, so the display has to
    // take the row from the signal.
    emit grid()->doubleClicked(grid()->model()->index(1, 3));
    QCOMPARE(m_editorCalls.size(), 1);
    QCOMPARE(m_editorCalls[0].mode, EditMode::Change);
    QCOMPARE(m_editorCalls[0].caption, QStringLiteral("Lieferung ändern"));
    QCOMPARE(m_editorCalls[0].remembered, 9);

    m_haupt->control<QPushButton>("cmdkopieren")->click();
    QCOMPARE(m_editorCalls.size(), 2);
    QCOMPARE(m_editorCalls[1].mode, EditMode::Copy);
    QCOMPARE(m_editorCalls[1].caption, QStringLiteral("Lieferung kopieren"));
    m_haupt->control<QPushButton>(QStringLiteral("cmdändern"))->click();
    // The hourglass is up while each editor opens and gone once it runs.
    QCOMPARE(m_editorCalls.size(), 3);
    for (const EditorCall& c : std::as_const(m_editorCalls))
        QVERIFY(c.hourglass);
    // One pass of the event loop is granted before the override cursor must be gone.
    QCoreApplication::processEvents();
    QVERIFY(!QApplication::overrideCursor());
}

// The plot is asked for by the key of the record, not by its visible number, and only while the
// list has a current row.
void TestDisplay::verlauf_opensThePlotOfTheRowStoodOn() {
    QList<std::pair<QWidget*, qint64>> opened;
    m_display->setTraceOpener([&](QWidget* parent, qint64 lnummer) { opened.append({parent, lnummer}); });
    auto* action = grid()->findChild<QAction*>("mnuverlauf");
    QVERIFY(action && grid()->actions().contains(action));
    // The row's context menu: its state is set as it opens (here on an empty list).
    auto openMenu = [this] {
        QTimer::singleShot(0, [] {
            if (QWidget* menu = QApplication::activePopupWidget())
                menu->close();
        });
        QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(5, 5),
                                grid()->viewport()->mapToGlobal(QPoint(5, 5)));
        QCoreApplication::sendEvent(grid()->viewport(), &event);
    };
    m_haupt->control<QPushButton>("cmdHeute")->click();
    openMenu();
    QVERIFY(!action->isEnabled());
    // A disabled action ignores trigger(), so nothing may have been recorded.
    action->trigger();
    QVERIFY(opened.isEmpty());

    m_station->addDelivery(4, "20240305");
    // addDelivery() returns the key of the new record; that, and not the 9, must reach the opener.
    const qint64 second = m_station->addDelivery(9, "20240305");
    m_haupt->control<QPushButton>("cmdHeute")->click();
    grid()->setCurrentIndex(grid()->model()->index(1, 2));
    openMenu();
    QVERIFY(action->isEnabled());
    QCOMPARE(action->text(), QStringLiteral("&Verlauf"));
    action->trigger();
    QCOMPARE(opened.size(), 1);
    // The main window has to be the parent handed over, not the grid or its menu.
    QCOMPARE(opened[0].first, m_haupt.get());
    QCOMPARE(opened[0].second, second);
}

// Without an active supplier a new delivery has nobody to belong to: a message appears and no
// editor opens. After one active supplier has been added, the same button opens the editor.
void TestDisplay::neu_needsAnActiveSupplier() {
    m_haupt->control<QPushButton>("cmdneu")->click();
    QVERIFY(m_editorCalls.isEmpty());
    QCOMPARE(m_responder->shown.size(), 1);
    QCOMPARE(m_responder->shown[0].title, meldungstitel(Title::Bedienungsfehler));
    QCOMPARE(m_responder->shown[0].text, QStringLiteral("Kein aktiver Lieferant vorhanden."));

    m_station->db().exec("INSERT INTO \"Adressen\" (\"Nummer\", \"Name\", \"Aktiv\") VALUES (3, 'Hof', 1)");
    m_haupt->control<QPushButton>("cmdneu")->click();
    QCOMPARE(m_editorCalls.size(), 1);
    QCOMPARE(m_editorCalls[0].mode, EditMode::New);
    QCOMPARE(m_editorCalls[0].caption, QStringLiteral("Neue Lieferung"));
    QVERIFY(m_editorCalls[0].hourglass);
    QCoreApplication::processEvents();
    QVERIFY(!QApplication::overrideCursor());
}

// Delivered are 98500 + 2250 = 100750, shown with a dot between the thousands. Of the quota of
// 100000 that leaves -750, and the minus sign must be shown, not cut off at zero.
void TestDisplay::restanzeige_followsTheDeliveryWeight() {
    m_display->restanzeige(Currency::fromWhole(100000), Currency::fromWhole(98500),
                           Currency::fromWhole(2250));
    QCOMPARE(m_haupt->control<QLineEdit>("txtgeliefert")->text(), QStringLiteral("100.750"));
    QCOMPARE(m_haupt->control<QLineEdit>("txtrest")->text(), QStringLiteral("-750"));
}

// The start has to choose today's filter by itself: delivery 2 is from the day before and must not
// appear. The single log line shows that manual mode was entered once.
void TestDisplay::start_withoutDevices_showsTodayInManualMode() {
    m_station->addDelivery(1, "20240305", "100000", 10, 4);
    m_station->addDelivery(2, "20240304", "100000", 10, 5);
    startReception(*m_haupt, true);
    QCOMPARE(m_haupt->layoutMode(), Haupt::Mode::Manual);
    QVERIFY(m_haupt->control<QRadioButton>("optmanuell")->isChecked());
    QCOMPARE(shownNumbers(), QList<qint64>{1});
    QCOMPARE(m_station->logLines(), QStringList{"    Modus Manueller Betrieb aktiviert"});
}

// Widgets are used here, so a full QApplication is needed and not just a core application.
QTEST_MAIN(TestDisplay)
#include "tst_display.moc"
