// The master-data window driven by control name, with scripted messages and a fake key reader.
#include "TestSupport.h"
#include "core/MessageTitles.h"
#include "core/Messages.h"
#include "core/ProgramFolder.h"
#include "database/Connections.h"
#include "database/Database.h"
#include "database/Schema.h"
#include "masterdata/MasterPage.h"
#include "masterdata/MasterTables.h"
#include "masterdata/Stamm.h"
#include "support/ScriptedResponder.h"
#include "texts/Catalogue.h"
#include "texts/Language.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

using namespace kvt;
using namespace kvt::masterdata;
using test::logTexts;

namespace {

// Runs the master-data window against a real database file, working it by control name as an
// operator would: typing, clicking, pressing Enter and Escape. For each test, init() lays out a
// station folder with a copied database, and open() builds the window on it with a fake key
// reader. A test then compares what the window shows, what is in the tables, what was logged and
// which messages the scripted responder collected. Records go in by SQL before open(), so that the
// window loads them at the start. The page constants serve both as tab positions and as arguments
// to table().
enum PageIndex { Vehicles = 0, Articles = 1, Suppliers = 2, Plots = 3, Assignments = 4 };

// The station's key reader as a script of ticks.
class FakeKeys : public KeySource {
public:
    void setCaptureActive(bool on) override {
        active = on;
        ++switches;
        const QCursor* cursor = QApplication::overrideCursor();
        // The pointer shape is sampled at the moment of the switch, since by the time open()
        // returns the hourglass is expected to be gone and could no longer be seen.
        hourglassAtSwitch << (cursor && cursor->shape() == Qt::WaitCursor);
    }
    // Each call uses up one tick from the front. With the script exhausted it returns a default
    // KeyEvent, which the tests also use as the tick on which nothing happens.
    KeyEvent read() override { return ticks.isEmpty() ? KeyEvent{} : ticks.takeFirst(); }
    bool active = false;
    // Counts on and off alike, so one clean open and close gives 2. A second release from the
    // destructor would make it 3.
    int switches = 0;
    QList<bool> hourglassAtSwitch;
    QList<KeyEvent> ticks;
};

Database& db() {
    return Connections::instance().main();
}

// Writes straight to the table, past the window's own checks, and returns the new row's LNummer.
// An active value of 1 is an active record, 0 an inactive one and -1 a hidden one. The code goes
// into Adressen whatever the page is, so pass one for suppliers only.
qint64 addRecord(int page, qint64 number, const QString& name, int active = 1, const QString& code = {}) {
    const TableSpec& t = table(page);
    Statement st = db().prepare(QStringLiteral("INSERT INTO %1 (\"Nummer\", %2, \"Aktiv\") VALUES (?, ?, ?)")
                                    .arg(quoted(t.table), quoted(t.nameColumn)));
    st.bind(1, number).bind(2, name).bind(3, active);
    st.exec();
    // Read before the code is written, because the id is needed to address that row.
    const qint64 id = db().lastInsertId();
    if (!code.isEmpty())
        db().prepare("UPDATE \"Adressen\" SET \"Code\" = ? WHERE \"LNummer\" = ?")
            .bind(1, code)
            .bind(2, id)
            .exec();
    return id;
}

// Counts the rows in the table, not those in the list, so filters play no part. The supplier table
// starts with its placeholder, which is why an untouched one counts 1 while the article table
// counts 0.
int count(int page) {
    Statement st = db().prepare(QStringLiteral("SELECT COUNT(*) FROM %1").arg(quoted(table(page).table)));
    st.step();
    return int(st.int64(0));
}

// Reads one column as text for comparison. A missing row gives "<gone>" and an SQL NULL gives
// "<null>", so a deleted record, a value never written and real column text can be told apart in
// one QCOMPARE.
QString stored(int page, qint64 lnummer, const QString& column) {
    Statement st = db().prepare(QStringLiteral("SELECT %1 FROM %2 WHERE \"LNummer\" = ?")
                                    .arg(quoted(column), quoted(table(page).table)));
    st.bind(1, lnummer);
    return st.step() ? (st.isNull(0) ? QStringLiteral("<null>") : st.text(0)) : QStringLiteral("<gone>");
}

// Expected wording is looked up in the catalogue under the same control and property, so that the
// tests check which message appears and do not break when a text is reworded.
QString text(const char* control, const char* property) {
    return textlesen(Form, QString::fromUtf8(control), QString::fromUtf8(property));
}

// Rebuilds the message for a refused field: the field's two catalogue texts with a blank line
// between them.
QString inputError(const char* control) {
    return text(control, "1") + "\n\n" + text(control, "2");
}

} // namespace

// QtTest runs the private slots in the order they are declared, with init() before and cleanup()
// after each test, and again for each row of a _data table. No test can therefore rely on records
// or messages left behind by another.
class TestStamm : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void capture_setWhileOpenAndClearedHoweverTheWindowCloses_data();
    void capture_setWhileOpenAndClearedHoweverTheWindowCloses();
    void opening_showsTheSuppliersAndLogs();
    void emptyTable_fieldsDisabledAndNewProposesOne();
    void newRecord_after999ProposesZero();
    void duplicateNumber_staysInNewStateWithTheFocusInTheNumber();
    void ok_storesTheNewSupplierShowsAndSelectsIt();
    void ok_newRecordOutsideTheFilterStillShownLast();
    void cancel_writesNothingAndShowsThePreviousRecord();
    void copy_keepsTheFieldsAndProposesANewNumber();
    void blankName_refusesTheMoveWithOneMessage();
    void editInPlace_savedWhenTheRecordIsLeft();
    void supplierName_checkedWhenLeft_data();
    void supplierName_checkedWhenLeft();
    void supplierNumberZero_staysZero();
    void numberOutOfRange_refusedAndTheTypedTextKept();
    void numberFilter_vehiclesEqualityArticlesPrefix();
    void vehicleNumberFilter_lettersShowTheMessageAndListAll();
    void nameFilter_literalAndOrderByHeading();
    void filterEntry2_neverShowsHiddenRecords();
    void escapeTwice_closesOnceWithOneLogLine();
    void escapeInNewState_cancelsAndKeepsTheWindowOpen();
    void delete_rules_data();
    void delete_rules();
    void saveError_keepsTheWindowInItsStateWithTheValues();
    void enterChain_followsTheFieldsToOkOrTheList_data();
    void enterChain_followsTheFieldsToOkOrTheList();
    void einlesen_takesTheHeldKeyAndWarnsOfItsOwner();
    void einlesen_forgetsARemovedKey();
    void evaluation_disabledWithAReasonUntilItExists();
    void plotArea_shownWithTwoDecimals();
    void hourglass_whileTheWindowOpens();
    void placeholderNumber_keptAfterARefusedEntry();
    void saveFailing_closeAsksToDropTheChanges();
    void longStoredText_writtenBackWholeUnlessEdited();
    void delete_numberFieldWithoutANumber_isRuleOne();
    void enterOnAFocusedButton_pressesIt();

private:
    using Page = MasterPage;
    std::unique_ptr<Stamm> open();
    Page* page(Stamm& w, int index) { return w.page(index); }
    // Finds a control by object name and type; a wrong type counts as not found and gives null.
    // The warning prints the name, so that a renamed control can be spotted in the test output.
    template <class T> T* child(Stamm& w, const QString& name) {
        T* c = w.findChild<T*>(name);
        if (!c)
            qWarning("no control %s", qPrintable(name));
        return c;
    }
    void showPage(Stamm& w, int index) { child<QTabWidget>(w, "tabstammdaten")->setCurrentIndex(index); }
    // Moves the list's current row as a click in the list would, so the window may save the record
    // being left or refuse the move. The record must be in the list under the present filter,
    // because its row is looked up in the model.
    void select(Stamm& w, int index, qint64 lnummer) {
        MasterPage* p = w.page(index);
        p->grid()->setCurrentIndex(p->model()->index(p->model()->rowOf(lnummer), 0));
    }
    // Accepts push buttons and tool buttons alike, since the lookup goes through their common base
    // class.
    void click(Stamm& w, const QString& button) {
        QTest::mouseClick(child<QAbstractButton>(w, button), Qt::LeftButton);
    }
    // Gives the texts in the order they were shown. Comparing the whole list checks the number of
    // messages along with their wording.
    QStringList messageTexts() const {
        QStringList t;
        for (const Message& m : m_responder->shown)
            t << m.text;
        return t;
    }

    // Owns the folder with the database and the log of the current test. It is replaced in the
    // next init(), after cleanup() has closed the connections to the files in it.
    std::unique_ptr<test::StationFolder> m_station;
    // Collects the messages in "shown" and takes the replies to questions from "answers". A test
    // that expects a question queues its reply before the click that raises it.
    std::unique_ptr<ScriptedResponder> m_responder;
    // The window gets a pointer to this member, so init() resets it by assignment and its address
    // stays the same. It outlives the windows, which are local to the tests.
    FakeKeys m_keys;
};

// Brings up a fresh station. The order matters: the folder must be known and the database file in
// place before openMain(), and the language is chosen before the message titles are built.
void TestStamm::init() {
    m_station = std::make_unique<test::StationFolder>();
    setProgramFolder(m_station->path());
    Connections::instance().setProgramFolder(m_station->path());
    QVERIFY(QFile::copy(m_station->path("kvt420.neu"), m_station->path("kvt420.mdb")));
    // QFile::copy takes over the permissions of its source, so a write-protected template would
    // give a database that the tests could not write to.
    QFile::setPermissions(m_station->path("kvt420.mdb"), QFile::ReadOwner | QFile::WriteOwner);
    Connections::instance().openMain();
    catalogue::setLanguage(1);
    resetMessageTitles();
    buildMessageTitles();
    // Clears the script, the switch count and the pointer samples, which would otherwise add up
    // from one test to the next.
    m_keys = FakeKeys{};
    m_responder = std::make_unique<ScriptedResponder>();
}

// The connections are closed here because the next init() replaces the folder that holds their
// files.
void TestStamm::cleanup() {
    Connections::instance().closeAll();
    m_responder.reset();
    setProgramFolder(QString());
}

// Shows the window and waits until it is active. Many tests compare QApplication::focusWidget(),
// which is null as long as no window of the program has the focus. A timeout is only a warning, so
// tests that do not depend on the focus can still pass.
std::unique_ptr<Stamm> TestStamm::open() {
    auto w = std::make_unique<Stamm>(nullptr, &m_keys);
    w->show();
    if (!QTest::qWaitForWindowActive(w.get()))
        qWarning("window not active");
    return w;
}

void TestStamm::capture_setWhileOpenAndClearedHoweverTheWindowCloses_data() {
    QTest::addColumn<QString>("how");
    for (const char* how : {"cmdschliessen", "escape", "frame", "destroyed"})
        QTest::newRow(how) << QString::fromUtf8(how);
}

// The row name says how the window goes away, and for the button it is also the control name. In
// the first three cases the window is closed but still exists, so it must be hidden with the
// capture already off.
void TestStamm::capture_setWhileOpenAndClearedHoweverTheWindowCloses() {
    QFETCH(QString, how);
    auto w = open();
    QVERIFY(m_keys.active);
    if (how == "cmdschliessen")
        click(*w, how);
    else if (how == "escape")
        QTest::keyClick(w.get(), Qt::Key_Escape);
    else if (how == "frame")
        w->close();
    else
        w.reset();
    QVERIFY(!m_keys.active);
    if (w)
        QVERIFY(!w->isVisible());
    // Destroying a window that was closed before must not switch the capture off again. The count
    // stays at 2, one for opening and one for closing.
    w.reset();
    QCOMPARE(m_keys.switches, 2);
}

// Suppliers are the page shown first, with the placeholder as the current record although another
// supplier exists.
void TestStamm::opening_showsTheSuppliersAndLogs() {
    addRecord(Suppliers, 3, "Hof Linde");
    auto w = open();
    QCOMPARE(child<QTabWidget>(*w, "tabstammdaten")->currentIndex(), int(Suppliers));
    QCOMPARE(w->windowTitle(), text("allgemein", "adressen"));
    QCOMPARE(page(*w, Suppliers)->model()->rowCount(), 2); // the placeholder and Hof Linde
    QCOMPARE(child<QLineEdit>(*w, "txtAdressenbezeichnung")->text(), QString(schema::PlaceholderName));
    QCOMPARE(child<QComboBox>(*w, "cboAdressen")->currentText(), text("cboadressen", "1"));
    // The leading spaces are part of the text compared: four for a line about the window, eight in
    // the lines about a single record.
    QVERIFY(logTexts(m_station->path()).contains("    Stammdaten geöffnet"));
}

// Uses articles because that table starts without a record, unlike suppliers. With nothing to
// edit, the fields, copy and delete are disabled. After "new" it turns round: the fields open with
// number 1 proposed, while the other tabs, the filter and "new" itself are locked until the record
// is saved or cancelled.
void TestStamm::emptyTable_fieldsDisabledAndNewProposesOne() {
    auto w = open();
    showPage(*w, Articles);
    QCOMPARE(w->windowTitle(), text("allgemein", "32"));
    QVERIFY(!child<QLineEdit>(*w, "txtArtikelnummer")->isEnabled());
    QVERIFY(!child<QPushButton>(*w, "cmdkopieren")->isEnabled());
    QVERIFY(!child<QPushButton>(*w, "cmdlöschen")->isEnabled());
    click(*w, "cmdneu");
    QCOMPARE(w->state(), Stamm::State::New);
    QVERIFY(child<QLineEdit>(*w, "txtArtikelnummer")->isEnabled());
    QCOMPARE(child<QLineEdit>(*w, "txtArtikelnummer")->text(), QStringLiteral("1"));
    QVERIFY(child<QCheckBox>(*w, "chkArtikelaktiv")->isChecked());
    QVERIFY(child<QPushButton>(*w, "cmdok")->isEnabled());
    QVERIFY(!child<QPushButton>(*w, "cmdneu")->isEnabled());
    QCOMPARE(child<QPushButton>(*w, "cmdschliessen")->text(), text("cmdschliessen", "abbrechen"));
    QVERIFY(!child<QTabWidget>(*w, "tabstammdaten")->isTabEnabled(Suppliers));
    QVERIFY(!child<QComboBox>(*w, "cboArtikel")->isEnabled());
    QCOMPARE(w->windowTitle(), text("allgemein", "42"));
    QCOMPARE(QApplication::focusWidget(), child<QLineEdit>(*w, "txtArtikelnummer"));
}

// The proposal is normally the highest number plus one, as in 9 to 10 or 7 to 8 in other tests.
// After 999 that would be 1000, which the number field refuses, so 0 is proposed instead.
void TestStamm::newRecord_after999ProposesZero() {
    addRecord(Plots, 999, "Acker");
    auto w = open();
    showPage(*w, Plots);
    click(*w, "cmdneu");
    QCOMPARE(child<QLineEdit>(*w, "txtSchlägenummer")->text(), QStringLiteral("0"));
}

// A number already in use is reported once, although the field was left before "Ok" was clicked.
// The refusal must keep the new state and the typed name, and put the focus where the correction
// is needed.
void TestStamm::duplicateNumber_staysInNewStateWithTheFocusInTheNumber() {
    addRecord(Articles, 5, "Milch");
    auto w = open();
    showPage(*w, Articles);
    click(*w, "cmdneu");
    child<QLineEdit>(*w, "txtArtikelnummer")->setText("5");
    child<QLineEdit>(*w, "txtArtikelbezeichnung")->setFocus();
    child<QLineEdit>(*w, "txtArtikelbezeichnung")->setText("Käse");
    click(*w, "cmdok");
    QCOMPARE(m_responder->shown.size(), 1);
    QCOMPARE(m_responder->shown[0].text, text("allgemein", "26"));
    QCOMPARE(m_responder->shown[0].title, meldungstitel(Title::Eingabefehler));
    QCOMPARE(w->state(), Stamm::State::New);
    QCOMPARE(QApplication::focusWidget(), child<QLineEdit>(*w, "txtArtikelnummer"));
    QCOMPARE(child<QLineEdit>(*w, "txtArtikelbezeichnung")->text(), QStringLiteral("Käse"));
    QCOMPARE(count(Articles), 1);
    // With a free number the same record goes in.
    child<QLineEdit>(*w, "txtArtikelnummer")->setText("6");
    click(*w, "cmdok");
    QCOMPARE(w->state(), Stamm::State::Browse);
    QCOMPARE(count(Articles), 2);
}

// The proposed 10 is overtyped with 5, so the new supplier belongs between the existing ones and
// not at the end.
void TestStamm::ok_storesTheNewSupplierShowsAndSelectsIt() {
    addRecord(Suppliers, 9, "Zeder");
    auto w = open();
    click(*w, "cmdneu");
    QCOMPARE(child<QLineEdit>(*w, "txtAdressennummer")->text(), QStringLiteral("10"));
    child<QLineEdit>(*w, "txtAdressennummer")->setText("5");
    child<QLineEdit>(*w, "txtAdressenbezeichnung")->setFocus();
    child<QLineEdit>(*w, "txtAdressenbezeichnung")->setText("  Hof Sonne ");
    click(*w, "cmdok");
    QVERIFY2(m_responder->shown.isEmpty(), qPrintable(messageTexts().join('|')));
    QCOMPARE(w->state(), Stamm::State::Browse);
    Page* p = page(*w, Suppliers);
    // The window makes the saved record its current one, which is how the test learns the new
    // LNummer. Dereferencing is valid only because a record is current here.
    const qint64 created = *p->currentRecord();
    // The name was typed with blanks around it and is stored without them. Quantity fields the
    // operator did not touch are stored as 0, not as NULL.
    QCOMPARE(stored(Suppliers, created, "Name"), QStringLiteral("Hof Sonne"));
    QCOMPARE(stored(Suppliers, created, "Aktiv"), QStringLiteral("1"));
    QCOMPARE(stored(Suppliers, created, "Kontingent"), QStringLiteral("0"));
    QCOMPARE(stored(Suppliers, created, "Startliefermenge"), QStringLiteral("0"));
    QCOMPARE(stored(Suppliers, created, "Kontingentmonat"), QStringLiteral("0"));
    QCOMPARE(stored(Suppliers, created, "Code"), QString());
    // Compared with the row the model reports, since the position depends on the sorting.
    QCOMPARE(p->grid()->selectionModel()->selectedRows().value(0).row(), p->model()->rowOf(created));
    QCOMPARE(child<QLineEdit>(*w, "txtAdressenbezeichnung")->text(), QStringLiteral("Hof Sonne"));
    QCOMPARE(w->windowTitle(), text("allgemein", "adressen"));
    QVERIFY(logTexts(m_station->path()).contains("        Adresse 5 Hof Sonne neu angelegt"));
}

// The new article is inactive and the list shows active ones, so the filter alone would hide it
// straight after saving. It is expected as an extra last row: Milch in row 0, Rahm in row 1, and
// Rahm current.
void TestStamm::ok_newRecordOutsideTheFilterStillShownLast() {
    addRecord(Articles, 1, "Milch");
    auto w = open();
    showPage(*w, Articles);
    click(*w, "cmdneu");
    child<QLineEdit>(*w, "txtArtikelbezeichnung")->setText("Rahm");
    child<QCheckBox>(*w, "chkArtikelaktiv")->setChecked(false); // the list shows active ones only
    click(*w, "cmdok");
    Page* p = page(*w, Articles);
    QCOMPARE(p->model()->rowCount(), 2);
    QCOMPARE(p->grid()->currentIndex().row(), 1);
    QCOMPARE(child<QLineEdit>(*w, "txtArtikelbezeichnung")->text(), QStringLiteral("Rahm"));
    QVERIFY(!child<QCheckBox>(*w, "chkArtikelaktiv")->isChecked());
}

// The close button doubles as cancel while a record is being entered. One click must drop the
// entry, show the record from before and give the button its normal caption back, with the window
// still open.
void TestStamm::cancel_writesNothingAndShowsThePreviousRecord() {
    addRecord(Assignments, 4, "Lager");
    auto w = open();
    showPage(*w, Assignments);
    click(*w, "cmdneu");
    child<QLineEdit>(*w, "txtZuordnungenbezeichnung")->setText("Neu");
    click(*w, "cmdschliessen"); // "&Abbrechen" in new state
    QVERIFY(w->isVisible());
    QCOMPARE(w->state(), Stamm::State::Browse);
    QCOMPARE(child<QLineEdit>(*w, "txtZuordnungenbezeichnung")->text(), QStringLiteral("Lager"));
    QCOMPARE(child<QPushButton>(*w, "cmdschliessen")->text(), text("cmdschliessen", "caption"));
    QCOMPARE(count(Assignments), 1);
}

// Copying takes over fields that are not retyped, the code included, so two suppliers may end up
// with the same code. The number alone is proposed afresh, here 7 + 1 = 8, and the source record
// keeps its own row.
void TestStamm::copy_keepsTheFieldsAndProposesANewNumber() {
    const qint64 id = addRecord(Suppliers, 7, "Hof Eiche", 1, "0123456789ABCDEF");
    db().prepare(
            "UPDATE \"Adressen\" SET \"Kontingent\" = 5000, \"Kontingentmonat\" = 1 WHERE \"LNummer\" = ?")
        .bind(1, id)
        .exec();
    auto w = open();
    select(*w, Suppliers, id);
    click(*w, "cmdkopieren");
    QCOMPARE(w->state(), Stamm::State::Copy);
    QCOMPARE(child<QLineEdit>(*w, "txtAdressennummer")->text(), QStringLiteral("8"));
    child<QLineEdit>(*w, "txtAdressenbezeichnung")->setText("Hof Eiche Zwei");
    click(*w, "cmdok");
    const qint64 copy = *page(*w, Suppliers)->currentRecord();
    QVERIFY(copy != id);
    QCOMPARE(stored(Suppliers, copy, "Code"), QStringLiteral("0123456789ABCDEF"));
    QCOMPARE(stored(Suppliers, copy, "Kontingent"), QStringLiteral("5000"));
    QCOMPARE(stored(Suppliers, copy, "Kontingentmonat"), QStringLiteral("1"));
    QVERIFY(logTexts(m_station->path()).contains("        Adresse 8 Hof Eiche Zwei neu angelegt"));
}

void TestStamm::blankName_refusesTheMoveWithOneMessage() {
    const qint64 a = addRecord(Suppliers, 1, "Hof A");
    addRecord(Suppliers, 2, "Hof B");
    auto w = open();
    select(*w, Suppliers, a);
    auto* name = child<QLineEdit>(*w, "txtAdressenbezeichnung");
    name->setFocus();
    name->setText("   ");
    // The arrow asks for a move while the name holds only blanks. The move is refused, the current
    // record and the focus stay, and the old name remains in the database.
    QTest::mouseClick(child<QToolButton>(*w, "navAdressenNext"), Qt::LeftButton);
    QCOMPARE(messageTexts(), QStringList{inputError("txtadressenbezeichnung")});
    QCOMPARE(*page(*w, Suppliers)->currentRecord(), a);
    QCOMPARE(QApplication::focusWidget(), name);
    QCOMPARE(stored(Suppliers, a, "Name"), QStringLiteral("Hof A"));
    // Moving the focus to the list runs the field check; the move it causes is refused without a second box.
    QCoreApplication::processEvents();
    child<QLineEdit>(*w, "txtadressenanschrift1")->setFocus();
    name->setFocus();
    // Leaving the blank name just above raises its own message. Clearing the list here makes the
    // count below cover only the step to the grid and the move that follows.
    m_responder->shown.clear();
    page(*w, Suppliers)->grid()->setFocus();
    // The two suppliers were inserted one after the other, so a + 1 is the LNummer of Hof B.
    select(*w, Suppliers, a + 1);
    QCOMPARE(m_responder->shown.size(), 1);
    QCOMPARE(*page(*w, Suppliers)->currentRecord(), a);
}

// There is no save button for an existing record: stepping to the next one writes the changes. The
// trailing blank in the address is dropped on the way, and the log names the record that was left,
// not the one now shown.
void TestStamm::editInPlace_savedWhenTheRecordIsLeft() {
    const qint64 a = addRecord(Suppliers, 1, "Hof A");
    addRecord(Suppliers, 2, "Hof B");
    auto w = open();
    select(*w, Suppliers, a);
    child<QLineEdit>(*w, "txtadressenanschrift1")->setFocus();
    child<QLineEdit>(*w, "txtadressenanschrift1")->setText("Weg 5 ");
    QTest::mouseClick(child<QToolButton>(*w, "navAdressenNext"), Qt::LeftButton);
    QVERIFY(m_responder->shown.isEmpty());
    QCOMPARE(stored(Suppliers, a, "Anschrift1"), QStringLiteral("Weg 5"));
    QCOMPARE(stored(Suppliers, a, "Status"), QStringLiteral("0"));
    QCOMPARE(child<QLineEdit>(*w, "txtAdressenbezeichnung")->text(), QStringLiteral("Hof B"));
    QVERIFY(logTexts(m_station->path()).contains("        Adresse 1 Hof A geändert"));
}

// The rows fit a rule on the value at the start of the name: 12, -1, .5 and 3 are not zero and are
// refused, while "0 Hof" starts with zero and passes. Digits further back, as in "Hof 12", do not
// matter. A name of blanks is refused as well.
void TestStamm::supplierName_checkedWhenLeft_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("refused");
    for (const char* n : {"12 Hof", "-1x", ".5a", "3 Brüder", "    "})
        QTest::newRow(n) << QString::fromUtf8(n) << true;
    for (const char* n : {"Hof 12", "0 Hof", "Brüder 3"})
        QTest::newRow(n) << QString::fromUtf8(n) << false;
}

void TestStamm::supplierName_checkedWhenLeft() {
    QFETCH(QString, name);
    QFETCH(bool, refused);
    addRecord(Suppliers, 1, "Hof A");
    auto w = open();
    auto* field = child<QLineEdit>(*w, "txtAdressenbezeichnung");
    field->setFocus();
    field->setText(name);
    // Moving the focus away triggers the check. The results are compared at once, without running
    // the event loop, so the message and the return of the focus must happen within this call.
    child<QLineEdit>(*w, "txtadressenanschrift1")->setFocus();
    QCOMPARE(m_responder->shown.size(), refused ? 1 : 0);
    if (refused) {
        QCOMPARE(m_responder->shown[0].text, inputError("txtadressenbezeichnung"));
        QCOMPARE(m_responder->shown[0].icon, MessageIcon::Error);
        QCOMPARE(QApplication::focusWidget(), field);
    }
}

// The placeholder's number is fixed. A valid number such as 7 is refused with a message of its
// own, the field goes back to 0 and keeps the focus.
void TestStamm::supplierNumberZero_staysZero() {
    auto w = open(); // the placeholder supplier with number 0 is current
    auto* number = child<QLineEdit>(*w, "txtAdressennummer");
    QCOMPARE(number->text(), QStringLiteral("0"));
    number->setFocus();
    number->setText("7");
    child<QLineEdit>(*w, "txtAdressenbezeichnung")->setFocus();
    QCOMPARE(messageTexts(), QStringList{text("txtadressennummer", "0")});
    QCOMPARE(number->text(), QStringLiteral("0"));
    QCOMPARE(QApplication::focusWidget(), number);
    // and it cannot be deleted, not even asked
    m_responder->shown.clear();
    click(*w, "cmdlöschen");
    QCOMPARE(messageTexts(), QStringList{text("löschenadressen", "0")});
    // A plain notice is expected here, not the confirmation that precedes other deletions, so no
    // answer is queued.
    QVERIFY(!m_responder->shown[0].question);
}

// The range ends at 999. Unlike the placeholder's number, the refused text stays in the field for
// correction, and "Ok" must not save while it is there. The count of 1 is the placeholder alone.
void TestStamm::numberOutOfRange_refusedAndTheTypedTextKept() {
    auto w = open();
    click(*w, "cmdneu");
    auto* number = child<QLineEdit>(*w, "txtAdressennummer");
    number->setText("1000");
    child<QLineEdit>(*w, "txtAdressenbezeichnung")->setFocus();
    QCOMPARE(messageTexts(), QStringList{inputError("txtadressennummer")});
    QCOMPARE(number->text(), QStringLiteral("1000"));
    child<QLineEdit>(*w, "txtAdressenbezeichnung")->setText("Hof Fern");
    click(*w, "cmdok");
    QCOMPARE(w->state(), Stamm::State::New);
    QCOMPARE(count(Suppliers), 1);
    QCOMPARE(child<QLineEdit>(*w, "txtAdressenbezeichnung")->text(), QStringLiteral("Hof Fern"));
}

// Both tables get the same five numbers, so that the same entry shows the difference. For vehicles
// "12" matches 12 alone; for articles it matches 12, 120 and 129, but not 212, where the digits
// are not at the start.
void TestStamm::numberFilter_vehiclesEqualityArticlesPrefix() {
    for (int p : {Vehicles, Articles})
        for (int n : {1, 12, 120, 129, 212})
            addRecord(p, n, QStringLiteral("R%1").arg(n));
    auto w = open();
    showPage(*w, Vehicles);
    QTest::keyClicks(child<QLineEdit>(*w, "fltFahrzeuge0"), "12");
    QCOMPARE(page(*w, Vehicles)->model()->rowCount(), 1);
    showPage(*w, Articles);
    QTest::keyClicks(child<QLineEdit>(*w, "fltArtikel0"), "12");
    QCOMPARE(page(*w, Articles)->model()->rowCount(), 3);
    QVERIFY(m_responder->shown.isEmpty());
}

// A letter in the vehicle number filter gives a message and empties the filter. The two rows left
// are Traktor and the inactive Anhänger; the record marked -1 stays out even when the rest is
// listed.
void TestStamm::vehicleNumberFilter_lettersShowTheMessageAndListAll() {
    addRecord(Vehicles, 1, "Traktor");
    addRecord(Vehicles, 2, "Anhänger", 0);
    addRecord(Vehicles, 3, "Alt", -1);
    auto w = open();
    showPage(*w, Vehicles);
    QTest::keyClicks(child<QLineEdit>(*w, "fltFahrzeuge0"), "x");
    QCOMPARE(messageTexts(), QStringList{text("allgemein", "0")});
    QCOMPARE(m_responder->shown[0].title, meldungstitel(Title::Eingabefehler));
    QVERIFY(child<QLineEdit>(*w, "fltFahrzeuge0")->text().isEmpty());
    QCOMPARE(page(*w, Vehicles)->model()->rowCount(), 2);
}

// Percent and underscore are wildcards in SQL LIKE. Taken that way, "Zorn 100%" would also find
// "Zorn 1000" and give 2 rows; one row shows that the sign is matched as typed.
void TestStamm::nameFilter_literalAndOrderByHeading() {
    addRecord(Suppliers, 1, "Zorn 100%");
    addRecord(Suppliers, 2, "Abel_");
    addRecord(Suppliers, 3, "Zorn 1000");
    auto w = open();
    QTest::keyClicks(child<QLineEdit>(*w, "fltAdressen1"), "Zorn 100%");
    QCOMPARE(page(*w, Suppliers)->model()->rowCount(), 1);
    child<QLineEdit>(*w, "fltAdressen1")->clear();
    QTest::keyClicks(child<QLineEdit>(*w, "fltAdressen1"), "A");
    QCOMPARE(page(*w, Suppliers)->model()->rowCount(), 1);
    child<QLineEdit>(*w, "fltAdressen1")->clear();
    auto* header = page(*w, Suppliers)->grid()->horizontalHeader();
    // The signal is sent directly in place of a click on the heading. Column 1 sorts by name, with
    // Abel_ first; column 0 sorts by number, with the placeholder's 0 ahead of 1 to 3.
    emit header->sectionClicked(1);
    auto* model = page(*w, Suppliers)->model();
    QCOMPARE(model->data(model->index(0, 1), Qt::DisplayRole).toString(), QStringLiteral("Abel_"));
    emit header->sectionClicked(0);
    QCOMPARE(model->data(model->index(0, 0), Qt::DisplayRole).toString(), QStringLiteral("0"));
}

void TestStamm::filterEntry2_neverShowsHiddenRecords() {
    addRecord(Plots, 1, "Aktiv", 1);
    addRecord(Plots, 2, "Inaktiv", 0);
    addRecord(Plots, 3, "Verborgen", -1);
    auto w = open();
    showPage(*w, Plots);
    auto* filter = child<QComboBox>(*w, "cboSchläge");
    QCOMPARE(filter->count(), 3);
    QCOMPARE(filter->itemText(2), text("form", "12"));
    filter->setCurrentIndex(2);
    // QComboBox sends activated() when the user picks an entry but not on setCurrentIndex(), so
    // the test has to send it itself. Entry 2 then lists the active and the inactive plot, entry 1
    // the active one, and neither lists the one marked -1.
    emit filter->activated(2);
    QCOMPARE(page(*w, Plots)->model()->rowCount(), 2);
    filter->setCurrentIndex(1);
    emit filter->activated(1);
    QCOMPARE(page(*w, Plots)->model()->rowCount(), 1);
}

// The second key press reaches a window that is already hidden. It must not run the closing steps
// again, which a second log line would reveal.
void TestStamm::escapeTwice_closesOnceWithOneLogLine() {
    auto w = open();
    QTest::keyClick(w.get(), Qt::Key_Escape);
    QTest::keyClick(w.get(), Qt::Key_Escape);
    QVERIFY(!w->isVisible());
    QCOMPARE(logTexts(m_station->path()).count("    Stammdaten geschlossen"), 1);
}

// In the new state Escape only cancels the entry. Back in browse state, after a field has been
// entered, it closes the window.
void TestStamm::escapeInNewState_cancelsAndKeepsTheWindowOpen() {
    auto w = open();
    click(*w, "cmdneu");
    QTest::keyClick(w.get(), Qt::Key_Escape);
    QVERIFY(w->isVisible());
    QCOMPARE(w->state(), Stamm::State::Browse);
    QCOMPARE(count(Suppliers), 1);
    // Entering a field clears the escape flag: the next Escape closes.
    child<QLineEdit>(*w, "txtadressenanschrift1")->setFocus();
    QTest::keyClick(w.get(), Qt::Key_Escape);
    QVERIFY(!w->isVisible());
}

// A row gives the page, an SQL statement whose one parameter is the record's LNummer, and the
// refusal as "control/property". The rows cover a reference in the second vehicle column and a
// missing weighing table, which has to block the deletion instead of counting as no reference.
void TestStamm::delete_rules_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("reference"); // SQL that refers to the record (?), empty for none
    QTest::addColumn<bool>("dropWeighings");
    QTest::addColumn<QString>("refusal"); // property under the table's key, empty when deleted
    QTest::newRow("supplier free") << int(Suppliers) << "" << false << "";
    QTest::newRow("supplier with deliveries")
        << int(Suppliers)
        << "INSERT INTO \"Übernahmen\" (\"Adresse\", \"DatumBeginn\") VALUES (?, '20240301')" << false
        << "löschenadressen/vorhanden";
    QTest::newRow("vehicle free") << int(Vehicles) << "" << false << "";
    QTest::newRow("vehicle in column 2")
        << int(Vehicles) << "INSERT INTO \"Wiegungen\" (\"Fahrzeug2\") VALUES (?)" << false << "allgemein/15";
    QTest::newRow("article weighed") << int(Articles) << "INSERT INTO \"Wiegungen\" (\"Artikel\") VALUES (?)"
                                     << false << "allgemein/12";
    QTest::newRow("plot, no weighing table") << int(Plots) << "" << true << "allgemein/18";
    QTest::newRow("assignment weighed")
        << int(Assignments) << "INSERT INTO \"Wiegungen\" (\"Zuordnung\") VALUES (?)" << false
        << "allgemein/21";
}

// Two records are created so that one is left to become current after the deletion. The question
// comes first in each case; the reference is reported only after the operator has said yes, as a
// second message.
void TestStamm::delete_rules() {
    QFETCH(int, page);
    QFETCH(QString, reference);
    QFETCH(bool, dropWeighings);
    QFETCH(QString, refusal);
    addRecord(page, 1, "Erster");
    const qint64 id = addRecord(page, 3, "Dritter");
    if (!reference.isEmpty())
        db().prepare(reference).bind(1, id).exec();
    if (dropWeighings)
        db().exec("DROP TABLE \"Wiegungen\"");
    auto w = open();
    showPage(*w, page);
    select(*w, page, id);
    const int before = count(page);
    // One reply is enough, because the refusal that may follow the question is a notice and takes
    // no answer.
    m_responder->answers << true;
    click(*w, "cmdlöschen");
    QVERIFY(!m_responder->shown.isEmpty());
    QVERIFY(m_responder->shown[0].question);
    QCOMPARE(m_responder->shown[0].title, meldungstitel(Title::Sicherheitsabfrage));
    const bool logged = logTexts(m_station->path()).contains("        Adresse 3 Dritter gelöscht");
    if (refusal.isEmpty()) {
        QCOMPARE(m_responder->shown.size(), 1);
        QCOMPARE(count(page), before - 1);
        QCOMPARE(stored(page, id, "Nummer"), QStringLiteral("<gone>"));
        // Deleting a supplier is logged, deleting a record of another page is not.
        QCOMPARE(logged, page == Suppliers);
        QVERIFY(w->page(page)->currentRecord().has_value());
    } else {
        const QStringList key = refusal.split('/');
        QCOMPARE(m_responder->shown.size(), 2);
        QCOMPARE(m_responder->shown[1].text, text(qUtf8Printable(key[0]), qUtf8Printable(key[1])));
        QCOMPARE(m_responder->shown[1].title, meldungstitel(Title::Bedienungsfehler));
        QCOMPARE(count(page), before);
        QVERIFY(!logged);
    }
    QCOMPARE(w->state(), Stamm::State::Browse);
}

// A trigger makes each insert into the article table fail, so the error arises in the database
// during the save. The new state and the typed name have to survive, so that the operator can try
// again.
void TestStamm::saveError_keepsTheWindowInItsStateWithTheValues() {
    db().exec(
        "CREATE TRIGGER \"kaputt\" BEFORE INSERT ON \"Artikel\" BEGIN SELECT RAISE(ABORT, 'disk I/O'); END");
    auto w = open();
    showPage(*w, Articles);
    click(*w, "cmdneu");
    child<QLineEdit>(*w, "txtArtikelbezeichnung")->setText("Molke");
    click(*w, "cmdok");
    QCOMPARE(m_responder->shown.size(), 1);
    QVERIFY2(m_responder->shown[0].text.startsWith("Fehler ") &&
                 m_responder->shown[0].text.contains(" beim Speichern des Artikels.\n\n"),
             qPrintable(m_responder->shown[0].text));
    // The database's own text closes the message, with a full stop added. The error number near
    // the start is left unchecked.
    QVERIFY(m_responder->shown[0].text.endsWith("disk I/O."));
    QCOMPARE(m_responder->shown[0].title, meldungstitel(Title::Bedienungsfehler));
    QCOMPARE(w->state(), Stamm::State::New);
    QCOMPARE(child<QLineEdit>(*w, "txtArtikelbezeichnung")->text(), QStringLiteral("Molke"));
    QCOMPARE(count(Articles), 0);
}

// A chain lists object names in the order Enter should visit them: first the number, then the
// name, with the goal last. While a new record is entered the goal is "Ok"; in browse state it is
// the list.
void TestStamm::enterChain_followsTheFieldsToOkOrTheList_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("newRecord");
    QTest::addColumn<QStringList>("chain");
    QTest::newRow("suppliers, new") << int(Suppliers) << true
                                    << QStringList{"txtAdressennummer",
                                                   "txtAdressenbezeichnung",
                                                   "txtadressenanschrift1",
                                                   "txtadressenanschrift2",
                                                   "txtadressencode",
                                                   "txtadressenkontingent",
                                                   "txtadressenstartliefermenge",
                                                   "txtadressenEVSNummer",
                                                   "txtadressengennummer",
                                                   "cmdok"};
    QTest::newRow("vehicles, new") << int(Vehicles) << true
                                   << QStringList{"txtFahrzeugenummer", "txtFahrzeugebezeichnung",
                                                  "txtfahrzeugeeigengewicht", "txtfahrzeugekennzeichen",
                                                  "cmdok"};
    QTest::newRow("plots, new") << int(Plots) << true
                                << QStringList{"txtSchlägenummer", "txtSchlägebezeichnung",
                                               "txtschlägefläche", "txtschlägeentfernung", "cmdok"};
    QTest::newRow("assignments, browse")
        << int(Assignments) << false
        << QStringList{"txtZuordnungennummer", "txtZuordnungenbezeichnung", "grdZuordnungen"};
}

void TestStamm::enterChain_followsTheFieldsToOkOrTheList() {
    QFETCH(int, page);
    QFETCH(bool, newRecord);
    QFETCH(QStringList, chain);
    addRecord(page, 1, "Erster");
    auto w = open();
    showPage(*w, page);
    if (newRecord) {
        click(*w, "cmdneu");
        // A new record starts without a usable name, and a blank one would be refused when Enter
        // leaves the field, which would break the chain.
        child<QLineEdit>(*w, chain[1])->setText("Zweiter");
    }
    child<QWidget>(*w, chain[0])->setFocus();
    QStringList visited{QApplication::focusWidget()->objectName()};
    for (int i = 1; i < chain.size(); ++i) {
        // The key goes to whichever control has the focus at that moment, so one wrong step shows
        // up in the rest of the visited list, too.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        visited << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(visited, chain);
    QVERIFY2(m_responder->shown.isEmpty(), qPrintable(messageTexts().join('|')));
    // Enter in the list leads back into the number field.
    QTest::keyClick(w->page(page)->grid(), Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget()->objectName(), chain[0]);
    // and in the "Aktiv" box to the name
    child<QWidget>(*w, table(page).activeField().control)->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget()->objectName(), chain[1]);
}

// timerschloss() is called directly in place of waiting for the timer; it reads one tick and the
// window remembers the key. The button then overwrites the typed code with the held key and names
// the supplier who already has it.
void TestStamm::einlesen_takesTheHeldKeyAndWarnsOfItsOwner() {
    addRecord(Suppliers, 7, "Hof Alt", 1, "ABCDEF0123456789");
    const qint64 fresh = addRecord(Suppliers, 8, "Hof Neu");
    auto w = open();
    select(*w, Suppliers, fresh);
    auto* code = child<QLineEdit>(*w, "txtadressencode");
    click(*w, "cmdeinlesen"); // no key held, empty code: nothing
    QVERIFY(m_responder->shown.isEmpty());
    QVERIFY(code->text().isEmpty());
    m_keys.ticks << KeyEvent{KeyEvent::Kind::Inserted, "ABCDEF0123456789"};
    w->timerschloss();
    code->setText("anderer");
    click(*w, "cmdeinlesen");
    QCOMPARE(code->text(), QStringLiteral("ABCDEF0123456789"));
    QCOMPARE(messageTexts(), QStringList{text("cmdeinlesen", "vorhanden") + "\n\n7 Hof Alt"});
    QCOMPARE(m_responder->shown[0].title, meldungstitel(Title::Bedienungsfehler));
    // The warning does not stop the save: two suppliers may share a code.
    QTest::mouseClick(child<QToolButton>(*w, "navAdressenFirst"), Qt::LeftButton);
    QCOMPARE(stored(Suppliers, fresh, "Code"), QStringLiteral("ABCDEF0123456789"));
}

// The three calls use up three ticks: key inserted, nothing new, key removed. The quiet tick must
// not lose the key; only the removal does, after which the button leaves the code field as it was.
void TestStamm::einlesen_forgetsARemovedKey() {
    auto w = open();
    m_keys.ticks << KeyEvent{KeyEvent::Kind::Inserted, "1111222233334444"} << KeyEvent{}
                 << KeyEvent{KeyEvent::Kind::Removed, {}};
    w->timerschloss();
    w->timerschloss();
    QCOMPARE(w->heldKey().value_or(QString()), QStringLiteral("1111222233334444"));
    w->timerschloss();
    QVERIFY(!w->heldKey());
    click(*w, "cmdeinlesen");
    QVERIFY(child<QLineEdit>(*w, "txtadressencode")->text().isEmpty());
}

// Without a callback the button stays disabled and its tooltip gives the reason. Setting one
// enables it, and a click calls it once.
void TestStamm::evaluation_disabledWithAReasonUntilItExists() {
    auto w = open();
    auto* b = child<QPushButton>(*w, "cmdAuswertung");
    QVERIFY(!b->isEnabled());
    QCOMPARE(b->toolTip(), textlesen(Form, "cmdAuswertung", "tooltiptext"));
    int opened = 0;
    w->setEvaluation([&] { ++opened; });
    click(*w, "cmdAuswertung");
    QCOMPARE(opened, 1);
}

// The area appears in German notation, with a point for thousands and a comma for decimals, so
// 1234.5 becomes 1.234,50. The entry 1.000.000 reads as one million and is refused when the field
// is left.
void TestStamm::plotArea_shownWithTwoDecimals() {
    const qint64 id = addRecord(Plots, 1, "Wiese");
    db().prepare("UPDATE \"Schläge\" SET \"Fläche\" = 1234.5 WHERE \"LNummer\" = ?").bind(1, id).exec();
    auto w = open();
    showPage(*w, Plots);
    QCOMPARE(child<QLineEdit>(*w, "txtschlägefläche")->text(), QStringLiteral("1.234,50"));
    child<QLineEdit>(*w, "txtschlägefläche")->setFocus();
    child<QLineEdit>(*w, "txtschlägefläche")->setText("1.000.000");
    child<QLineEdit>(*w, "txtschlägeentfernung")->setFocus();
    QCOMPARE(messageTexts(), QStringList{inputError("txtschlägefläche")});
}

void TestStamm::hourglass_whileTheWindowOpens() {
    // The list compared below has a single entry, so it also shows that opening switches the
    // capture exactly once.
    auto w = open();
    // The key capture is switched on while the window is built; once open, the pointer is normal.
    QCOMPARE(m_keys.hourglassAtSwitch, QList<bool>{true});
    QVERIFY(!QApplication::overrideCursor());
}

// Two different rules meet in one field. The number 1000 fails the range check, and its text stays
// in the field. The number 7 is within range and so reaches the rule that the placeholder keeps
// number 0. Closing afterwards must write neither value.
void TestStamm::placeholderNumber_keptAfterARefusedEntry() {
    auto w = open(); // the placeholder supplier with number 0 is current
    const qint64 placeholder = *w->page(Suppliers)->currentRecord();
    auto* number = child<QLineEdit>(*w, "txtAdressennummer");
    auto* name = child<QLineEdit>(*w, "txtAdressenbezeichnung");
    number->setFocus();
    number->setText("1000");
    name->setFocus();
    QCOMPARE(messageTexts(), QStringList{inputError("txtadressennummer")});
    QCOMPARE(QApplication::focusWidget(), number);
    // The refused text is no number the record had: 7 is refused too and the field shows 0 again.
    m_responder->shown.clear();
    number->setText("7");
    name->setFocus();
    QCOMPARE(messageTexts(), QStringList{text("txtadressennummer", "0")});
    QCOMPARE(number->text(), QStringLiteral("0"));
    QTest::keyClick(w.get(), Qt::Key_Escape);
    QCOMPARE(stored(Suppliers, placeholder, "Nummer"), QStringLiteral("0"));
}

void TestStamm::saveFailing_closeAsksToDropTheChanges() {
    const qint64 a = addRecord(Suppliers, 1, "Hof A");
    // Makes each update of a supplier fail, so the save that closing triggers cannot succeed.
    db().exec("CREATE TRIGGER \"voll\" BEFORE UPDATE ON \"Adressen\" BEGIN "
              "SELECT RAISE(ABORT, 'database or disk is full'); END");
    auto w = open();
    select(*w, Suppliers, a);
    child<QLineEdit>(*w, "txtadressenanschrift1")->setFocus();
    child<QLineEdit>(*w, "txtadressenanschrift1")->setText("Weg 5");
    // Keep the changes: the window stays open with them.
    m_responder->answers << false;
    click(*w, "cmdschliessen");
    // First comes the notice of the failed save, then the question whether to drop the changes.
    // Answering no must leave both the window and the typed address in place.
    QCOMPARE(m_responder->shown.size(), 2);
    QVERIFY(!m_responder->shown[0].question);
    QVERIFY(m_responder->shown[1].question);
    QCOMPARE(m_responder->shown[1].title, meldungstitel(Title::Sicherheitsabfrage));
    QCOMPARE(m_responder->shown[1].text,
             text("schliessen", "verwerfen1") + "\n\n" + text("schliessen", "verwerfen2"));
    QVERIFY(w->isVisible());
    QCOMPARE(child<QLineEdit>(*w, "txtadressenanschrift1")->text(), QStringLiteral("Weg 5"));
    // The next close asks again; dropping the changes closes the window.
    m_responder->shown.clear();
    m_responder->answers << true;
    QTest::keyClick(w.get(), Qt::Key_Escape);
    // Closing tries the save again and fails again, hence two messages once more. This time yes
    // lets the window go, with the capture released, and the address is still NULL because nothing
    // was written.
    QCOMPARE(m_responder->shown.size(), 2);
    QVERIFY(!w->isVisible());
    QVERIFY(!m_keys.active);
    QCOMPARE(logTexts(m_station->path()).count("    Stammdaten geschlossen"), 1);
    QCOMPARE(stored(Suppliers, a, "Anschrift1"), QStringLiteral("<null>"));
}

// The name field shows the first 30 characters, here "Hofgemeinschaft Obere Au und U". If the save
// wrote back the field's text, visiting the record would shorten the stored name. The stored value
// must stay whole unless the operator has changed the field.
void TestStamm::longStoredText_writtenBackWholeUnlessEdited() {
    const QString longName = "Hofgemeinschaft Obere Au und Untere Au GbR"; // 42 of the column's 50
    const qint64 a = addRecord(Suppliers, 1, longName);
    db().prepare("UPDATE \"Adressen\" SET \"Anschrift1\" = ? WHERE \"LNummer\" = ?")
        .bind(1, QStringLiteral("Lange Straße 123, Hinterhaus, 2. Stock links"))
        .bind(2, a)
        .exec();
    const qint64 b = addRecord(Suppliers, 2, "Hof B");
    auto w = open();
    select(*w, Suppliers, a);
    auto* name = child<QLineEdit>(*w, "txtAdressenbezeichnung");
    QCOMPARE(name->text(), longName.left(30));
    // Entering the fields and leaving the record writes the record, but not the cut values.
    name->setFocus();
    child<QLineEdit>(*w, "txtadressenanschrift1")->setFocus();
    child<QLineEdit>(*w, "txtadressenanschrift2")->setFocus();
    // A real change in another field forces the record to be written; without it the test would
    // prove nothing about the cut values.
    child<QLineEdit>(*w, "txtadressenanschrift2")->setText("Au");
    select(*w, Suppliers, b);
    QVERIFY2(m_responder->shown.isEmpty(), qPrintable(messageTexts().join('|')));
    QCOMPARE(stored(Suppliers, a, "Anschrift2"), QStringLiteral("Au"));
    QCOMPARE(stored(Suppliers, a, "Name"), longName);
    QCOMPARE(stored(Suppliers, a, "Anschrift1"),
             QStringLiteral("Lange Straße 123, Hinterhaus, 2. Stock links"));
    // A name the operator changes is written as typed.
    select(*w, Suppliers, a);
    name->setFocus();
    name->setText("Hof Au");
    select(*w, Suppliers, b);
    QCOMPARE(stored(Suppliers, a, "Name"), QStringLiteral("Hof Au"));
}

// The text in the number field is checked before the question is asked. With letters in it there
// is a single notice and no question, and the article stays.
void TestStamm::delete_numberFieldWithoutANumber_isRuleOne() {
    const qint64 a = addRecord(Articles, 3, "Molke");
    auto w = open();
    showPage(*w, Articles);
    select(*w, Articles, a);
    child<QLineEdit>(*w, "txtArtikelnummer")->setText("abc");
    click(*w, "cmdlöschen");
    QCOMPARE(messageTexts(), QStringList{text("allgemein", "11")});
    QVERIFY(!m_responder->shown[0].question);
    QCOMPARE(count(Articles), 1);
}

// Covers Enter as a button press: it does nothing in the filter cell, starts a new record on "new"
// and saves on "Ok".
void TestStamm::enterOnAFocusedButton_pressesIt() {
    auto w = open();
    // Enter in the filter cell presses no button.
    child<QLineEdit>(*w, "fltAdressen1")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(w->state(), Stamm::State::Browse);
    child<QPushButton>(*w, "cmdneu")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(w->state(), Stamm::State::New);
    child<QLineEdit>(*w, "txtAdressenbezeichnung")->setFocus();
    child<QLineEdit>(*w, "txtAdressenbezeichnung")->setText("Hof Enter");
    // The end of the Enter chain is "&Ok"; Enter there saves the new supplier.
    child<QLineEdit>(*w, "txtadressengennummer")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), child<QPushButton>(*w, "cmdok"));
    // The keypad's Enter is a different key code from Return, so it is used here to have both
    // tested. The final count of 2 is the placeholder and Hof Enter.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter, Qt::KeypadModifier);
    QVERIFY2(m_responder->shown.isEmpty(), qPrintable(messageTexts().join('|')));
    QCOMPARE(w->state(), Stamm::State::Browse);
    QCOMPARE(count(Suppliers), 2);
}

// Supplies main() with a QApplication, which the widgets need. The moc include after it is
// required because a class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(TestStamm)
#include "tst_stamm.moc"
