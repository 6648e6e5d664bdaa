// The delivery editor window driven by its controls: the three modes, the field checks, the
// supplier list, saving, "<<" and ">>", cancelling, and the event-log lines of each.
#include "DeliveryFixture.h"
#include "core/Messages.h"
#include "deliveries/Uebernahme.h"
#include "support/ScriptedResponder.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <functional>

using namespace kvt;

namespace {

// The main window's list as a fixed order of LNummer keys.
class ListNavigator : public DeliveryNavigator {
public:
    // The keys are LNummer values in the order the editor steps through them. With the fixture's
    // eight deliveries, the step after number 7 is number 12.
    explicit ListNavigator(QList<qint64> keys) : m_keys(std::move(keys)) {}
    // For the first key this asks for index -1, which at() turns into "no neighbour".
    std::optional<qint64> previous(qint64 current) override {
        return at(m_keys.indexOf(current) - 1, current);
    }
    std::optional<qint64> next(qint64 current) override { return at(m_keys.indexOf(current) + 1, current); }

private:
    // Gives the key at index i, or nothing when the list ends there or `current` is not in the
    // list.
    std::optional<qint64> at(qsizetype i, qint64 current) const {
        // The contains() test is needed besides the range test: for an unknown key indexOf() gives
        // -1, so next() would ask for index 0 and wrongly land on the first delivery.
        if (!m_keys.contains(current) || i < 0 || i >= m_keys.size())
            return std::nullopt;
        return m_keys[i];
    }
    QList<qint64> m_keys;
};

// Reads a field as the operator sees it, whether it is the supplier list or a plain line edit. The
// name has to belong to one of the two, because the second lookup is dereferenced without a test.
QString text(QWidget* w, const char* name) {
    if (auto* c = w->findChild<QComboBox*>(QString::fromUtf8(name)))
        return c->currentText();
    return w->findChild<QLineEdit*>(QString::fromUtf8(name))->text();
}

QLineEdit* edit(QWidget* w, const char* name) {
    return w->findChild<QLineEdit*>(QString::fromUtf8(name));
}

// fromUtf8 matters here, since names such as "cmdzurück" hold an umlaut that has to match the
// object name exactly.
QPushButton* button(QWidget* w, const char* name) {
    return w->findChild<QPushButton*>(QString::fromUtf8(name));
}

// A new delivery or copy starts without an end; the operator enters it.
void enterEnd(QWidget* w) {
    // setText() does not move the focus, so the filling-in that happens on entering an empty end
    // field plays no part. The time is given without seconds, which the editor accepts.
    edit(w, "txtdatumende")->setText("05.03.2024");
    edit(w, "txtzeitende")->setText("14:30");
}

// Builds the expected text of a refusal: the two message texts of one control, separated by a
// blank line.
QString both(const char* control, const char* first, const char* second) {
    return textlesen("Übernahme", control, first) + "\n\n" + textlesen("Übernahme", control, second);
}

// Runs `act` on the editor once editDelivery has shown it; a window still open afterwards is
// cancelled, so that a failing check cannot leave the test waiting.
void whenShown(const std::function<void(Uebernahme*)>& act) {
    // Has to be called before editDelivery, which returns only when the window is closed; the
    // timer then fires inside its event loop. `act` is captured by value because the std::function
    // made from the caller's lambda is gone once whenShown returns.
    QTimer::singleShot(0, [act] {
        Uebernahme* editor = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* u = qobject_cast<Uebernahme*>(w); u && u->isVisible())
                editor = u;
        // Without a visible editor `act` does not run, so a test has to start its variables with
        // values that fail its later checks.
        if (!editor)
            return;
        act(editor);
        // Skipped when `act` has already closed the window, for example through "cmdok" or
        // "cmdabbrechen".
        if (editor->isVisible())
            editor->reject();
    });
}

// The lines written since `before` lines were in the log.
QStringList linesSince(test::DeliveryStation& s, qsizetype before) {
    // Take `before` ahead of opening the editor to include its opening lines, or after opening to
    // see just what the next click writes.
    return s.logLines().mid(before);
}

} // namespace

class TestUebernahme : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void entry_opensNewDelivery_withProposalAndFirstSupplier();
    void newSave_storesDeliveryAndReturnsItsNumber();
    void newDelivery_withoutEnd_isRefusedAtEndDate();
    void copy_keepsSupplierAndSample_clearsEndAndWeight();
    void copy_withExistingNumber_isRefusedWithBothTexts();
    void change_allowsAnyNumberFromOne_data();
    void change_allowsAnyNumberFromOne();
    void supplier_chosenByTyping_data();
    void supplier_chosenByTyping();
    void change_keepsDeactivatedSupplier();
    void field_badEntry_isRefusedAndKeepsText_data();
    void field_badEntry_isRefusedAndKeepsText();
    void leavingForCancel_checksNothing();
    void enteringEmptyEnd_fillsNow();
    void forward_movesAndLogsSaveThenChange();
    void forward_atLastDelivery_savesStaysAndDisables();
    void back_atFirstDelivery_savesStaysAndDisables();
    void escape_closesWithoutSaving_andLogsTwoLines();
    void changeSave_logsCorrectionTrailAfterSaveLine();
    void saveRefusedByDatabase_keepsWindowOpenWithTypedValues();
    void supplier_typedDigitPositionsTheList_data();
    void supplier_typedDigitPositionsTheList();
    void enterOnFocusedOk_savesAtTheEndOfTheChain();
    void hourglass_untilTheFieldsAreFilled();

private:
    std::unique_ptr<test::DeliveryStation> m_station;
    std::unique_ptr<ScriptedResponder> m_messages;
    QList<qint64> m_keys; // deliveries 1..7 and 12
    // Shows the editor directly instead of through editDelivery, so the test keeps control and can
    // still ask the closed window for its result, its current delivery and its selected number.
    std::unique_ptr<Uebernahme> open(EditMode mode, std::optional<qint64> current,
                                     DeliveryNavigator* navigator = nullptr);
};

// Runs before each test function and each data row, so a test may save or renumber deliveries
// without affecting the next one.
void TestUebernahme::init() {
    m_station = std::make_unique<test::DeliveryStation>();
    m_messages = std::make_unique<ScriptedResponder>();
    m_keys.clear();
    // Number n weighs 1000 + n kg, so number 2 weighs 1002 kg. Number 3 alone has supplier 2 and a
    // sample number, which lets tests tell it from its neighbours. The gap before 12 shows that
    // the proposed 13 follows the highest number and is neither the first free one nor a count.
    for (qint64 n : {1, 2, 3, 4, 5, 6, 7, 12})
        m_keys << m_station->addDelivery(n, n == 3 ? 2 : 1, 1000 + n, n == 3 ? "P-3" : QString());
}

// Takes the objects down in the reverse order of init().
void TestUebernahme::cleanup() {
    m_messages.reset();
    m_station.reset();
}

std::unique_ptr<Uebernahme> TestUebernahme::open(EditMode mode, std::optional<qint64> current,
                                                 DeliveryNavigator* navigator) {
    auto w = std::make_unique<Uebernahme>(mode, current, navigator);
    w->show();
    // Fields get and lose the focus properly only in an active window, and many tests rely on the
    // checks and fillings tied to that. A window that stays inactive gives just a warning here,
    // which helps to explain a later failure.
    if (!QTest::qWaitForWindowActive(w.get()))
        qWarning("editor window not active");
    return w;
}

// The lambda only collects values; they are compared after editDelivery has returned, because a
// failing QCOMPARE inside the lambda would leave the lambda and not the test.
void TestUebernahme::entry_opensNewDelivery_withProposalAndFirstSupplier() {
    QStringList seen;
    // Both start as true, so the checks for disabled buttons fail if the lambda never ran.
    bool backEnabled = true, forwardEnabled = true;
    whenShown([&](Uebernahme* w) {
        seen << w->objectName() << w->windowTitle();
        for (const char* f : {"txtNummer", "cbolieferant", "txtprobenummer", "txtdatumbeginn",
                              "txtzeitbeginn", "txtgewicht", "txtdatumende", "txtzeitende"})
            seen << text(w, f);
        backEnabled = button(w, "cmdzurück")->isEnabled();
        forwardEnabled = button(w, "cmdweiter")->isEnabled();
        button(w, "cmdabbrechen")->click();
    });
    const qint32 selected = editDelivery(nullptr, EditMode::New, std::nullopt, 4, "Neue Lieferung", nullptr);
    // The supplier number is right-aligned to three places, hence the two blanks before the 1.
    // Begin date and time come from the station's clock, while both end fields stay empty.
    QCOMPARE(seen, QStringList({"Übernahme", "Neue Lieferung", "13", "  1 Hof Anger", "", "05.03.2024",
                                "14:07:09", "0", "", ""}));
    QVERIFY(!backEnabled);
    QVERIFY(!forwardEnabled);
    QCOMPARE(selected, 4); // cancelled: the main list's number stays
    QCOMPARE(m_station->deliveryCount(), 8);
    // Only the last four lines are compared, so anything logged before the editor opened does not
    // matter.
    QCOMPARE(m_station->logLines().mid(m_station->logLines().size() - 4),
             QStringList({"    Fenster Lieferung geöffnet", "        Lieferung neu erstellen",
                          "    Fenster Lieferung abgebrochen", "    Fenster Lieferung geschlossen"}));
}

// Leaves the proposed number, supplier and begin untouched, so the stored row shows that the
// proposals are saved as well as the typed values.
void TestUebernahme::newSave_storesDeliveryAndReturnsItsNumber() {
    whenShown([&](Uebernahme* w) {
        // The point groups thousands: "2.345" is stored as 2345 kg, not as 2.345.
        edit(w, "txtgewicht")->setText("2.345");
        // The blanks around the sample number are expected to be gone in the stored row.
        edit(w, "txtprobenummer")->setText("  S-9 ");
        enterEnd(w);
        button(w, "cmdok")->click();
    });
    const qint32 selected = editDelivery(nullptr, EditMode::New, std::nullopt, 0, "Neue Lieferung", nullptr);
    // value(0) gives an empty message for an empty list, where [0] would be out of range; the
    // description may be evaluated even when the check passes.
    QVERIFY2(m_messages->shown.isEmpty(), qPrintable(m_messages->shown.value(0).text));
    QCOMPARE(selected, 13);
    QCOMPARE(m_station->deliveryCount(), 9);
    Statement st = m_station->db().prepare("SELECT \"Gewicht\", \"ProbeNummer\", \"AdresseNummer\", "
                                           "\"DatumBeginn\", \"ZeitBeginn\", \"DatumEnde\", "
                                           "\"Status\" FROM \"Übernahmen\" WHERE \"Nummer\" = 13");
    QVERIFY(st.step());
    QCOMPARE(st.real(0), 2345.0);
    QCOMPARE(st.text(1), QString("S-9"));
    QCOMPARE(st.int64(2), qint64(1));
    // Dates are stored as year, month, day and times as hour, minute, second, without separators:
    // 05.03.2024 becomes 20240305 and 14:07:09 becomes 140709.
    QCOMPARE(st.text(3), QString("20240305"));
    QCOMPARE(st.text(4), QString("140709"));
    QCOMPARE(st.text(5), QString("20240305"));
    // A delivery saved by the editor gets status 0, while the fixture's deliveries start with 1.
    // Other tests use this to see whether a save took place.
    QCOMPARE(st.int64(6), qint64(0));
    QCOMPARE(m_station->logLines().mid(m_station->logLines().size() - 2),
             QStringList({"        Lieferung 13 speichern", "    Fenster Lieferung geschlossen"}));
}

// The refusal itself puts the focus into the end date, and entering that empty field fills it. One
// further step into the end time is therefore enough for the second "cmdok" to succeed.
void TestUebernahme::newDelivery_withoutEnd_isRefusedAtEndDate() {
    auto w = open(EditMode::New, std::nullopt);
    button(w.get(), "cmdok")->click();
    QCOMPARE(m_messages->shown.size(), 1);
    QCOMPARE(m_messages->shown[0].text, both("txtdatumende", "fehler1", "fehler2"));
    QCOMPARE(w->focusWidget(), edit(w.get(), "txtdatumende"));
    // Entering the field filled in today; the end time is filled on entering it too.
    QCOMPARE(text(w.get(), "txtdatumende"), QString("05.03.2024"));
    edit(w.get(), "txtzeitende")->setFocus();
    button(w.get(), "cmdok")->click();
    // Still one message, the one from the first attempt: the second click was accepted silently.
    QCOMPARE(m_messages->shown.size(), 1);
    QVERIFY(!w->isVisible());
    QCOMPARE(m_station->deliveryCount(), 9);
}

void TestUebernahme::copy_keepsSupplierAndSample_clearsEndAndWeight() {
    // Counted before the window opens, because the two expected lines are written while it opens.
    const qsizetype before = m_station->logLines().size();
    // Index 2 is delivery 3, the one with its own supplier and sample number, so the copied values
    // cannot be mistaken for the defaults of a new delivery.
    auto w = open(EditMode::Copy, m_keys[2]);
    QCOMPARE(text(w.get(), "txtNummer"), QString("13"));
    QCOMPARE(text(w.get(), "cbolieferant"), QString("  2 Hof Berger"));
    QCOMPARE(text(w.get(), "txtprobenummer"), QString("P-3"));
    QCOMPARE(text(w.get(), "txtdatumbeginn"), QString("05.03.2024"));
    QCOMPARE(text(w.get(), "txtzeitbeginn"), QString("14:07:09"));
    QCOMPARE(text(w.get(), "txtdatumende"), QString());
    QCOMPARE(text(w.get(), "txtzeitende"), QString());
    // The copied delivery weighs 1003 kg; a copy starts again at 0.
    QCOMPARE(text(w.get(), "txtgewicht"), QString("0"));
    QVERIFY(!button(w.get(), "cmdweiter")->isEnabled());
    QCOMPARE(linesSince(*m_station, before),
             QStringList({"    Fenster Lieferung geöffnet", "        Lieferung 3 kopieren"}));
}

// A number that is taken is refused by the save, not by the field check: the texts come from
// "speichern" and the title is Bedienungsfehler instead of Eingabefehler. Change mode does allow
// such a number.
void TestUebernahme::copy_withExistingNumber_isRefusedWithBothTexts() {
    auto w = open(EditMode::Copy, m_keys[2]);
    edit(w.get(), "txtNummer")->setText("3");
    enterEnd(w.get());
    button(w.get(), "cmdok")->click();
    QCOMPARE(m_messages->shown.size(), 1);
    QCOMPARE(m_messages->shown[0].title, meldungstitel(Title::Bedienungsfehler));
    QCOMPARE(m_messages->shown[0].icon, MessageIcon::Error);
    QCOMPARE(m_messages->shown[0].text, both("speichern", "Vorhanden1", "Vorhanden2"));
    QVERIFY(w->isVisible());
    QVERIFY(w->checkFailed());
    QCOMPARE(m_station->deliveryCount(), 8);
    QCOMPARE(text(w.get(), "txtNummer"), QString("3"));

    // The same window is used again, which shows that a refused save leaves it ready for a
    // corrected number.
    edit(w.get(), "txtNummer")->setText("14");
    button(w.get(), "cmdok")->click();
    QVERIFY(!w->isVisible());
    QCOMPARE(m_station->deliveryCount(), 9);
    QCOMPARE(w->selectedNumber(), 14);
}

// The accepted range is 1 to 999999, tested at its upper end and just outside both ends. "1"
// already belongs to another delivery and is still allowed in this mode.
void TestUebernahme::change_allowsAnyNumberFromOne_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored"); // empty: refused
    QTest::newRow("number of another delivery") << "1"
                                                << "1";
    QTest::newRow("highest") << "999.999"
                             << "999999";
    QTest::newRow("zero") << "0"
                          << "";
    QTest::newRow("above the highest") << "1000000"
                                       << "";
}

void TestUebernahme::change_allowsAnyNumberFromOne() {
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    // Index 4 is delivery 5.
    auto w = open(EditMode::Change, m_keys[4]);
    QCOMPARE(text(w.get(), "txtNummer"), QString("5"));
    edit(w.get(), "txtNummer")->setText(typed);
    button(w.get(), "cmdok")->click();
    if (stored.isEmpty()) {
        QCOMPARE(m_messages->shown.size(), 1);
        QCOMPARE(m_messages->shown[0].title, meldungstitel(Title::Eingabefehler));
        QCOMPARE(m_messages->shown[0].text, both("txtNummer", "fehler1", "fehler2"));
        QVERIFY(w->isVisible());
        // The row is looked up by its LNummer key, which stays the same when the visible number
        // changes; that is why it is also found after renumbering.
        QCOMPARE(m_station->column(m_keys[4], "Nummer"), QString("5"));
        QCOMPARE(w->focusWidget()->objectName(), QString("txtNummer"));
    } else {
        QVERIFY(m_messages->shown.isEmpty());
        QVERIFY(!w->isVisible());
        QCOMPARE(m_station->column(m_keys[4], "Nummer"), stored);
        QCOMPARE(w->selectedNumber(), stored.toInt());
        // The count stays at 8: the existing row was renumbered and no new one was added.
        QCOMPARE(m_station->deliveryCount(), 8);
    }
}

// A supplier is accepted by number or by its exact name. Small letters, an inactive supplier's
// name and "%" are refused, so the typed text is neither matched loosely nor used as a pattern.
void TestUebernahme::supplier_chosenByTyping_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown"); // empty: refused
    QTest::newRow("number 5") << "5"
                              << "  5 Hof Eder";
    QTest::newRow("full name") << "Hof Berger"
                               << "  2 Hof Berger";
    QTest::newRow("name in small letters") << "hof berger"
                                           << "";
    QTest::newRow("four-digit number") << "1000"
                                       << "1000 Großhof Tausend";
    QTest::newRow("unknown name") << "Hof Zander"
                                  << "";
    QTest::newRow("inactive supplier's name") << "Hof Gruber"
                                              << "";
    QTest::newRow("wildcard") << "%"
                              << "";
}

void TestUebernahme::supplier_chosenByTyping() {
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    auto w = open(EditMode::New, std::nullopt);
    auto* list = w->findChild<QComboBox*>("cbolieferant");
    list->setFocus();
    // The first supplier is already in the field; selecting it makes the typed keys replace it
    // instead of adding to it.
    list->lineEdit()->selectAll();
    QTest::keyClicks(list, typed);
    QCOMPARE(list->currentText(), typed);
    edit(w.get(), "txtprobenummer")->setFocus();
    QCoreApplication::processEvents(); // the check on leaving runs after the focus has moved
    if (shown.isEmpty()) {
        QCOMPARE(m_messages->shown.size(), 1);
        QCOMPARE(m_messages->shown[0].title, meldungstitel(Title::Eingabefehler));
        QCOMPARE(m_messages->shown[0].text, both("cbolieferant", "fehler1", "fehler2"));
        // The refusal brings the focus back to the list and leaves the typed text there for
        // correction.
        QCOMPARE(w->focusWidget(), list);
        QCOMPARE(list->currentText(), typed);
        return;
    }
    QVERIFY2(m_messages->shown.isEmpty(), qPrintable(m_messages->shown.value(0).text));
    QCOMPARE(list->currentText(), shown);
    enterEnd(w.get());
    button(w.get(), "cmdok")->click();
    QVERIFY(!w->isVisible());
    // Cuts the number out of the shown entry: "1000 Großhof Tausend" gives "1000", and "  5 Hof
    // Eder" gives "5" once the leading blanks are trimmed.
    QCOMPARE(m_station->column(w->currentDelivery().value_or(-1), "AdresseNummer"),
             shown.trimmed().section(' ', 0, 0));
}

// Supplier 7 is the inactive Hof Gruber, whose name is refused when typed for a new delivery. An
// existing delivery must still be able to keep it, or it could no longer be changed.
void TestUebernahme::change_keepsDeactivatedSupplier() {
    const qint64 key = m_station->addDelivery(20, 7, 900);
    auto w = open(EditMode::Change, key);
    QCOMPARE(text(w.get(), "cbolieferant"), QString("  7 Hof Gruber"));
    // Entering the list and leaving it again keeps the delivery's own supplier.
    w->findChild<QComboBox*>("cbolieferant")->setFocus();
    edit(w.get(), "txtgewicht")->setFocus();
    QCoreApplication::processEvents();
    QVERIFY(m_messages->shown.isEmpty());
    edit(w.get(), "txtgewicht")->setText("950");
    button(w.get(), "cmdok")->click();
    QVERIFY(!w->isVisible());
    // The row holds the supplier's key, which is compared through supplierKey() and not with the
    // visible number 7.
    QCOMPARE(m_station->column(key, "Adresse"), QString::number(m_station->supplierKey(7)));
    // The name is stored padded to 30 characters, here 10 letters and blanks plus 20 more blanks.
    QCOMPARE(m_station->column(key, "AdresseBezeichnung"), QString("Hof Gruber").leftJustified(30));
    QCOMPARE(m_station->column(key, "Gewicht").toDouble(), 950.0);
}

// The accepted rows mark the limits of the checks: a negative weight is valid, and a date may lack
// leading zeros.
void TestUebernahme::field_badEntry_isRefusedAndKeepsText_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("negative weight") << "txtgewicht"
                                     << "-250" << true;
    QTest::newRow("weight with letters") << "txtgewicht"
                                         << "12abc" << false;
    QTest::newRow("weight above the limit") << "txtgewicht"
                                            << "100.000.000" << false;
    QTest::newRow("begin date 30 February") << "txtdatumbeginn"
                                            << "30.02.2024" << false;
    QTest::newRow("empty begin date") << "txtdatumbeginn"
                                      << "" << false;
    QTest::newRow("begin time 24:00") << "txtzeitbeginn"
                                      << "24:00:00" << false;
    QTest::newRow("end date") << "txtdatumende"
                              << "1.4.2024" << true;
    QTest::newRow("end date with letters") << "txtdatumende"
                                           << "1.April" << false;
    QTest::newRow("end time minutes 60") << "txtzeitende"
                                         << "10:60" << false;
}

void TestUebernahme::field_badEntry_isRefusedAndKeepsText() {
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    auto w = open(EditMode::Change, m_keys[0]);
    QLineEdit* e = edit(w.get(), qPrintable(field));
    // The focus has to come before the text: the check runs when a field is left, and entering an
    // empty end field would overwrite a text set earlier.
    e->setFocus();
    e->setText(typed);
    edit(w.get(), "txtprobenummer")->setFocus();
    // The check on leaving runs after the focus has moved, so its message exists only once the
    // events are processed.
    QCoreApplication::processEvents();
    if (accepted) {
        QVERIFY(m_messages->shown.isEmpty());
        button(w.get(), "cmdok")->click();
        QVERIFY(!w->isVisible());
        return;
    }
    QCOMPARE(m_messages->shown.size(), 1);
    QCOMPARE(m_messages->shown[0].title, meldungstitel(Title::Eingabefehler));
    QCOMPARE(m_messages->shown[0].text, both(qPrintable(field), "fehler1", "fehler2"));
    QCOMPARE(w->focusWidget(), e);
    QCOMPARE(e->text(), typed);
    // "&Ok" refuses the same field again and stores nothing.
    button(w.get(), "cmdok")->click();
    // One message came from leaving the field and one from "cmdok".
    QCOMPARE(m_messages->shown.size(), 2);
    QVERIFY(w->isVisible());
    // Status 1 is the fixture's value; a save would have set it to 0.
    QCOMPARE(m_station->column(m_keys[0], "Status"), QString("1"));
}

void TestUebernahme::leavingForCancel_checksNothing() {
    auto w = open(EditMode::Change, m_keys[0]);
    QLineEdit* weight = edit(w.get(), "txtgewicht");
    weight->setFocus();
    weight->setText("nonsense");
    // A real mouse click is used because click() would not take the focus from the weight field,
    // and the case of leaving a bad entry would not be tested.
    QTest::mouseClick(button(w.get(), "cmdabbrechen"), Qt::LeftButton);
    // Gives a delayed check the chance to run; without this the empty message list would prove
    // nothing.
    QCoreApplication::processEvents();
    QVERIFY(m_messages->shown.isEmpty());
    QVERIFY(!w->isVisible());
    QCOMPARE(m_station->column(m_keys[0], "Status"), QString("1"));
}

void TestUebernahme::enteringEmptyEnd_fillsNow() {
    auto w = open(EditMode::New, std::nullopt);
    // One minute passes between opening and entering: the end time becomes 14:08:09 although the
    // begin is 14:07:09, so the time of entering counts.
    m_station->clock.advance(60);
    edit(w.get(), "txtdatumende")->setFocus();
    edit(w.get(), "txtzeitende")->setFocus();
    QCOMPARE(text(w.get(), "txtdatumende"), QString("05.03.2024"));
    QCOMPARE(text(w.get(), "txtzeitende"), QString("14:08:09"));
}

void TestUebernahme::forward_movesAndLogsSaveThenChange() {
    // Declared before the editor and so destroyed after it, because the editor is given a pointer
    // to the navigator.
    ListNavigator nav(m_keys);
    auto w = open(EditMode::Change, m_keys[2], &nav);
    const qsizetype before = m_station->logLines().size();
    button(w.get(), "cmdweiter")->click();
    QCOMPARE(text(w.get(), "txtNummer"), QString("4"));
    QCOMPARE(w->currentDelivery(), m_keys[3]);
    // The selected number is that of the delivery saved last, 3, and not that of delivery 4 now on
    // display.
    QCOMPARE(w->selectedNumber(), 3);
    // Stepping on saves the delivery even though no field was edited.
    QCOMPARE(m_station->column(m_keys[2], "Status"), QString("0"));
    const QStringList lines = linesSince(*m_station, before);
    // Only the first and last lines are compared, since the save also logs its corrections between
    // them, such as the status going from 1 to 0.
    QCOMPARE(lines.first(), QString("        Lieferung 3 speichern"));
    QCOMPARE(lines.last(), QString("        Lieferung 4 ändern"));
    button(w.get(), "cmdzurück")->click();
    QCOMPARE(text(w.get(), "txtNummer"), QString("3"));
    QCOMPARE(text(w.get(), "cbolieferant"), QString("  2 Hof Berger"));
    QCOMPARE(text(w.get(), "txtprobenummer"), QString("P-3"));
}

// The button is still enabled at the last delivery, as click() has no effect on a disabled one.
// The end is found only when the navigator returns nothing, and by then the typed 777 has been
// saved.
void TestUebernahme::forward_atLastDelivery_savesStaysAndDisables() {
    ListNavigator nav(m_keys);
    auto w = open(EditMode::Change, m_keys.last(), &nav);
    edit(w.get(), "txtgewicht")->setText("777");
    const qsizetype before = m_station->logLines().size();
    button(w.get(), "cmdweiter")->click();
    QCOMPARE(m_station->column(m_keys.last(), "Gewicht").toDouble(), 777.0);
    QCOMPARE(text(w.get(), "txtNummer"), QString("12"));
    QCOMPARE(text(w.get(), "txtgewicht"), QString("777"));
    QVERIFY(!button(w.get(), "cmdweiter")->isEnabled());
    QVERIFY(button(w.get(), "cmdzurück")->isEnabled());
    QCOMPARE(linesSince(*m_station, before).first(), QString("        Lieferung 12 speichern"));
    // No other delivery was loaded, so no line about changing one may appear.
    QVERIFY(!linesSince(*m_station, before).join('\n').contains("ändern"));
    QVERIFY(m_messages->shown.isEmpty());
    // Stepping back enables ">>" again.
    button(w.get(), "cmdzurück")->click();
    // The delivery before 12 in the list is 7, not 11.
    QCOMPARE(text(w.get(), "txtNummer"), QString("7"));
    QVERIFY(button(w.get(), "cmdweiter")->isEnabled());
}

// The same rule at the other end: delivery 1 is saved and stays on display, and "cmdzurück" is
// disabled only after the attempt.
void TestUebernahme::back_atFirstDelivery_savesStaysAndDisables() {
    ListNavigator nav(m_keys);
    auto w = open(EditMode::Change, m_keys.first(), &nav);
    button(w.get(), "cmdzurück")->click();
    QCOMPARE(text(w.get(), "txtNummer"), QString("1"));
    QVERIFY(!button(w.get(), "cmdzurück")->isEnabled());
    QCOMPARE(m_station->column(m_keys.first(), "Status"), QString("0"));
}

void TestUebernahme::escape_closesWithoutSaving_andLogsTwoLines() {
    auto w = open(EditMode::Change, m_keys[1]);
    QLineEdit* weight = edit(w.get(), "txtgewicht");
    weight->setFocus();
    weight->setText("5");
    QTest::keyClick(weight, Qt::Key_Escape);
    QVERIFY(!w->isVisible());
    QCOMPARE(w->result(), int(QDialog::Rejected));
    // Still the fixture's 1000 + 2 kg, not the typed 5.
    QCOMPARE(m_station->column(m_keys[1], "Gewicht").toDouble(), 1002.0);
    QVERIFY(m_messages->shown.isEmpty());
    const QStringList lines = m_station->logLines();
    QCOMPARE(lines.mid(lines.size() - 2),
             QStringList({"    Fenster Lieferung abgebrochen", "    Fenster Lieferung geschlossen"}));
}

void TestUebernahme::changeSave_logsCorrectionTrailAfterSaveLine() {
    auto w = open(EditMode::Change, m_keys[2]);
    edit(w.get(), "txtgewicht")->setText("1.250");
    edit(w.get(), "txtprobenummer")->setText("P-3b");
    const qsizetype before = m_station->logLines().size();
    button(w.get(), "cmdok")->click();
    // The trail names changed fields only, so the supplier is absent. Besides the two edited
    // fields, the save sets the begin and end weights to 0; they were 5.000 and 6.003 kg, whose
    // difference is the old weight of 1.003 kg. The status also drops from 1 to 0.
    QCOMPARE(linesSince(*m_station, before),
             QStringList({"        Lieferung 3 speichern", "            Probenummer: P-3 → P-3b",
                          "            Gewicht: 1.003 kg → 1.250 kg",
                          "            Gewicht Beginn: 5.000 kg → 0 kg",
                          "            Gewicht Ende: 6.003 kg → 0 kg", "            Status: 1 → 0",
                          "    Fenster Lieferung geschlossen"}));
}

void TestUebernahme::saveRefusedByDatabase_keepsWindowOpenWithTypedValues() {
    auto w = open(EditMode::New, std::nullopt);
    // Gives the editor an earlier selection, so that the check further down can show that a failed
    // save does not replace it.
    w->setSelectedNumber(2);
    edit(w.get(), "txtgewicht")->setText("444");
    enterEnd(w.get());
    // Comes after the window has opened, so that the refusal hits the save and nothing earlier.
    m_station->refuseWrites();
    button(w.get(), "cmdok")->click();
    QCOMPARE(m_messages->shown.size(), 1);
    QCOMPARE(m_messages->shown[0].title, meldungstitel(Title::Bedienungsfehler));
    QVERIFY(m_messages->shown[0].text.startsWith(textlesen("Übernahme", "speichern", "fehler") + "\n\n"));
    // The database's own reason has to follow the general text, so that the operator sees both.
    QVERIFY(m_messages->shown[0].text.contains("database or disk is full"));
    QVERIFY(w->isVisible());
    QVERIFY(w->checkFailed());
    QCOMPARE(text(w.get(), "txtgewicht"), QString("444"));
    QCOMPARE(w->selectedNumber(), 2);
    QCOMPARE(m_station->deliveryCount(), 8);
    // The save line may appear only after a successful write; the log must not report a delivery
    // that was not stored.
    QVERIFY(!m_station->logLines().join('\n').contains("speichern"));
    // A failed save must also take back the wait cursor.
    QVERIFY(QApplication::overrideCursor() == nullptr);
}

// While typing, the list moves to the first supplier whose number begins with the digits: "10"
// finds 1000. With no match it stays where it was, on supplier 1.
void TestUebernahme::supplier_typedDigitPositionsTheList_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("current"); // the supplier the list stands on
    QTest::newRow("5") << "5"
                       << "  5 Hof Eder";
    QTest::newRow("2") << "2"
                       << "  2 Hof Berger";
    QTest::newRow("10: the first number that begins so") << "10"
                                                         << "1000 Großhof Tausend";
    QTest::newRow("9: no such number, the list stays") << "9"
                                                       << "  1 Hof Anger";
}

void TestUebernahme::supplier_typedDigitPositionsTheList() {
    QFETCH(QString, typed);
    QFETCH(QString, current);
    auto w = open(EditMode::New, std::nullopt);
    auto* list = w->findChild<QComboBox*>("cbolieferant");
    list->setFocus();
    list->lineEdit()->selectAll();
    QTest::keyClicks(list, typed);
    // The text of the current index is read here, because at this moment it differs from the
    // field's text: after "10" the list stands on 1000 while the field still shows "10".
    QCOMPARE(list->itemText(list->currentIndex()), current);
    // What was typed stays in the field until it is left.
    QCOMPARE(list->currentText(), typed);
}

void TestUebernahme::enterOnFocusedOk_savesAtTheEndOfTheChain() {
    auto w = open(EditMode::New, std::nullopt);
    enterEnd(w.get());
    edit(w.get(), "txtzeitende")->setFocus();
    // The first Return only moves the focus from the last field to "cmdok"; the second one presses
    // the button. Each key goes to the widget that has the focus at that time, as it would for an
    // operator.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), button(w.get(), "cmdok"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY2(m_messages->shown.isEmpty(), qPrintable(m_messages->shown.value(0).text));
    QVERIFY(!w->isVisible());
    QCOMPARE(m_station->deliveryCount(), 9);
    QCOMPARE(w->selectedNumber(), 13);
}

void TestUebernahme::hourglass_untilTheFieldsAreFilled() {
    // Records whether the hourglass showed each time the clock was read: by the log lines and the
    // begin date and time while the editor opens.
    class CursorClock : public FakeClock {
    public:
        // now() is const, which is why the list it appends to is mutable.
        QDateTime now() const override {
            const QCursor* cursor = QApplication::overrideCursor();
            hourglass << (cursor && cursor->shape() == Qt::WaitCursor);
            return FakeClock::now();
        }
        mutable QList<bool> hourglass;
    } clock;
    // Replaces the station's clock only after init() has finished, so readings made while the
    // station was set up are not recorded.
    Clock::setInstance(&clock);
    bool normalWhenShown = false;
    QList<bool> opening;
    whenShown([&](Uebernahme*) {
        normalWhenShown = QApplication::overrideCursor() == nullptr;
        // A copy is taken at this point because cancelling the window afterwards can read the
        // clock again, with the normal cursor showing.
        opening = clock.hourglass;
    });
    editDelivery(nullptr, EditMode::New, std::nullopt, 4, "Neue Lieferung", nullptr);
    // Put back before the checks: a failing one returns at once, and the local clock must not
    // remain installed after it is destroyed.
    Clock::setInstance(&m_station->clock);
    // An empty list would pass the next check without proving anything.
    QVERIFY(!opening.isEmpty());
    // On failure the message gives the position of the first clock reading without the hourglass.
    QVERIFY2(!opening.contains(false), qPrintable(QString::number(opening.indexOf(false))));
    QVERIFY(normalWhenShown);
    QVERIFY(!QApplication::overrideCursor());
}

QTEST_MAIN(TestUebernahme)
#include "tst_uebernahme.moc"
