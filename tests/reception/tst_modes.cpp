/*
 * Clicks through the automatic, manual and maintenance modes of the main window and checks what is
 * left behind: authorisation, layout, process status, timer, messages and log lines. Station
 * context, authorisation, program end and devices are global, so init() and cleanup() reset them
 * around every test and data row. Clicking a mode option can open a modal password window, and the
 * click returns only after that window has closed. Its answer therefore has to be queued with a
 * timer before the click. Messages end up in the responder's list, which the tests compare with
 * the small catalogue below.
 */
#include "ReceptionFixture.h"
#include "app/Haupt.h"
#include "app/ReceptionStart.h"
#include "core/Clock.h"
#include "core/Messages.h"
#include "core/ProgramEnd.h"
#include "core/ProgramFolder.h"
#include "database/PasswordRecord.h"
#include "devices/Devices.h"
#include "devices/Scale.h"
#include "log/EventLog.h"
#include "reception/DeliveryDisplay.h"
#include "reception/KEingabe.h"
#include "reception/ModeController.h"
#include "reception/Reception.h"
#include "reception/StationContext.h"
#include "reception/SupplierLogon.h"
#include "reception/UnfinishedDelivery.h"
#include "reception/Vorgang.h"
#include "support/ScriptedChannel.h"
#include "support/ScriptedResponder.h"
#include "texts/Catalogue.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>

using namespace kvt;

namespace {

// The expected messages quote these rows. For "ungültig", row 1 goes with the attempt that ends
// the program and row 2 with the earlier ones. The two "txtkennwort" rows appear in one message,
// separated by an empty line. The device texts end in "!", while their log lines do not.
const QList<CatalogueRow> Texts = {
    test::text("keingabe", "kennwort", "1", "Kennwort für den manuellen Betrieb"),
    test::text("keingabe", "kennwort", "2", "Kennwort für die Wartung"),
    test::text("keingabe", "txtkennwort", "1", "Bitte ein Kennwort eingeben."),
    test::text("keingabe", "txtkennwort", "2", "Das Feld darf nicht leer sein."),
    test::text("keingabe", "ungültig", "1", "Kennwort ungültig. Das Programm wird beendet."),
    test::text("keingabe", "ungültig", "2", "Kennwort ungültig."),
    test::text("haupt", "waage", "verbindung", "Keine Verbindung zur Waage!"),
    test::text("haupt", "magnetschloss", "verbindung", "Keine Verbindung zum Magnetschloss!"),
    test::text("haupt", "relaiskarte", "verbindung", "Keine Verbindung zur Relaiskarte!"),
    test::text("haupt", "auto", "0", "Automatik gestoppt"),
    test::text("haupt", "manuell", "1", "Manueller Betrieb"),
    test::text("haupt", "Wartung", "1", "Wartung"),
};

// What the password window showed, copied while it was open, because the test gets control back
// only after it has closed.
struct PasswordWindowRun {
    QString title;
    QString prompt;
    // Starts as true so that a run nobody filled in fails the check for a non-default "&Ok".
    bool okIsDefault = true;
};

// Answers the next password window: types each input and presses "&Ok"; cancels if still open.
void answerPasswordWindow(const QStringList& inputs, PasswordWindowRun* run = nullptr) {
    // A zero timer fires once an event loop runs, and here that is the modal loop of the password
    // window. Call this before the click. The inputs are copied because this function has returned
    // by then; run must point to something that lives until the click is over.
    QTimer::singleShot(0, [inputs, run] {
        // A failing QVERIFY leaves just this lambda, so the test itself continues with the failure
        // recorded.
        auto* w = qobject_cast<KEingabe*>(QApplication::activeModalWidget());
        QVERIFY(w);
        if (run)
            *run = PasswordWindowRun{w->windowTitle(), w->findChild<QLabel*>("pankennwort")->text(),
                                     w->findChild<QPushButton*>("cmdok")->isDefault()};
        // Stops as soon as an input has closed the window. With "a", "b", "c", "geheim" the third
        // attempt ends the program and "geheim" is not typed any more.
        for (const QString& input : inputs) {
            if (!w->isVisible())
                return;
            // Replaces whatever the previous attempt left in the field.
            w->findChild<QLineEdit*>("txtkennwort")->setText(input);
            w->findChild<QPushButton*>("cmdok")->click();
        }
        // Without this the modal loop would go on and the test would hang in its click. An empty
        // input list means a plain cancel.
        if (w->isVisible())
            w->findChild<QPushButton*>("cmdabbrechen")->click();
    });
}

} // namespace

// Qt Test runs the private slots one by one, with init() before and cleanup() after each test or
// data row. A slot ending in "_data" supplies the rows for the slot of the same name and is not a
// test itself.
class TestModes : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void emptyPassword_opensManualModeWithoutWindow();
    void passwordWindow_authorisesAfterWrongAttempts_data();
    void passwordWindow_authorisesAfterWrongAttempts();
    void thirdWrongPassword_endsTheProgram();
    void cancel_returnsToAutomaticModeWithDeviceMessages();
    void maintenancePassword_authorisesManualModeToo();
    void emptyMaintenancePassword_authorisesMaintenanceOnly();
    void unreadablePasswordRecord_neverOpens();
    void emptyField_isReportedWhenLeavingIt();
    void passwordPrompt_namesTheGateWithTheShippedCatalogue();
    void deliveryStartedBehindThePasswordWindow_keepsAutomaticMode_data();
    void sampleField_takesATypedNumberOnlyWhileTheProcessWaitsForIt();
    void deliveryWeight_isEmptyInMaintenanceMode();
    void statusChange_bringsDeliveredAndRemainingBackWithTheDeliveryWeight();
    void deliveryStartedBehindThePasswordWindow_keepsAutomaticMode();
    void automaticMode_startsTheProcessOnlyWithAllDevices_data();
    void automaticMode_startsTheProcessOnlyWithAllDevices();
    void manualMode_stopsTheProcessAndOffersTheDeviceButtons();
    void activeOptionClickedAgain_leavesTheRunningDeliveryAlone();
    void sampleOptions_storeTheValueAtOnce();
    void clickWaitingAtATick_opensTheWindowAfterTheStepAndTheProcessGoesOn();
    void unfinishedDelivery_isShownOnceInManualMode();

private:
    void setPassword(password::Kind kind, const QString& text, const QString& field = {});
    std::unique_ptr<test::ReceptionStation> m_station;
    std::unique_ptr<ScriptedResponder> m_responder;
    std::unique_ptr<Haupt> m_haupt;
    // Not owned: it belongs to the current m_haupt and has to be fetched again whenever a test
    // builds a new window.
    ModeController* m_modes = nullptr;
    // Looked up at every call, so it follows m_haupt when the window is replaced. The tests rely
    // on repeated calls for one window reaching the same process: they set a status through one
    // call and read it through the next.
    Vorgang& process() { return attachReception(*m_haupt).process(); }
};

// Everything the window may look at while it is built comes first: station, responder and the
// cleared globals. Otherwise device flags or an authorisation from the previous test would carry
// over.
void TestModes::init() {
    m_station = std::make_unique<test::ReceptionStation>(Texts);
    m_responder = std::make_unique<ScriptedResponder>();
    programend::reset();
    station() = StationContext{};
    authorisation() = Authorisation{};
    m_haupt = std::make_unique<Haupt>();
    m_haupt->setProcessInterval(250);
    m_modes = &attachReception(*m_haupt).modes();
    // With the stirrer reported as on, entering automatic mode puts the process to status 0; with
    // it off the result is 42. Tests that need the other case switch it themselves.
    process().stirrerSwitched(true);
}

// Takes things down against the order of init(): the window goes first, while devices, responder
// and station still exist. Installing nullptr also drops the scripted devices that one test puts
// in.
void TestModes::cleanup() {
    if (programend::ended())
        test::leaveProgramEnd();
    m_haupt.reset();
    Devices::install(nullptr);
    m_responder.reset();
    m_station.reset();
    authorisation() = Authorisation{};
    programend::reset();
}

// Stores a password for one mode in the settings table. Normally the current record is read and
// password::write() puts the text into it; a non-empty field is stored exactly as given and text
// is then ignored, which allows records that cannot be read. The table must already hold a row,
// and the update has no WHERE, so it applies to all rows.
void TestModes::setPassword(password::Kind kind, const QString& text, const QString& field) {
    const QString column = kind == password::Kind::Manual ? "Programmstatus1" : "Programmstatus2";
    Statement read = m_station->db().prepare("SELECT \"" + column + "\" FROM \"Einstellungen\"");
    // Returns from this helper alone when no row exists; the calling test would go on with the old
    // password.
    QVERIFY(read.step());
    const QString stored = field.isEmpty() ? password::write(read.text(0), kind, text, 1000) : field;
    // Ends the open read before the same table is written.
    read.reset();
    Statement st = m_station->db().prepare("UPDATE \"Einstellungen\" SET \"" + column + "\" = ?");
    st.bind(1, stored);
    st.exec();
}

// The station's settings are left untouched, so no password is set for manual mode. No answer is
// queued either: if a window did open, the click would not return.
void TestModes::emptyPassword_opensManualModeWithoutWindow() {
    m_haupt->control<QRadioButton>("optmanuell")->click();
    QVERIFY(authorisation().standardUser);
    QVERIFY(!authorisation().systemUser);
    QCOMPARE(m_haupt->layoutMode(), Haupt::Mode::Manual);
    QVERIFY(m_responder->shown.isEmpty());
    // With true, the log lines keep the user in front, as here; without it they begin at the
    // indentation.
    QCOMPARE(m_station->logLines(true),
             QStringList{"Standardbenutzer:     Modus Manueller Betrieb aktiviert"});
}

// The comparison respects case and length, so "Geheim" and "geheimx" are wrong, while surrounding
// blanks do not count. No row has more than two wrong inputs because a third one ends the program.
void TestModes::passwordWindow_authorisesAfterWrongAttempts_data() {
    QTest::addColumn<QStringList>("inputs");
    QTest::addColumn<int>("wrong");
    QTest::newRow("right at once") << QStringList{"geheim"} << 0;
    QTest::newRow("blanks around are trimmed") << QStringList{"  geheim "} << 0;
    QTest::newRow("two wrong, then right") << QStringList{"Geheim", "geheimx", "geheim"} << 2;
    QTest::newRow("empty and blank are attempts") << QStringList{"", "   ", "geheim"} << 2;
}

// Runs one row through the window, then checks messages and log. The log also shows when the
// authorisation takes effect: "gültig" is still written for an unregistered user, "geschlossen"
// already for the standard user.
void TestModes::passwordWindow_authorisesAfterWrongAttempts() {
    QFETCH(QStringList, inputs);
    QFETCH(int, wrong);
    setPassword(password::Kind::Manual, "geheim");
    PasswordWindowRun run;
    answerPasswordWindow(inputs, &run);
    m_haupt->control<QRadioButton>("optmanuell")->click();

    QCOMPARE(run.title, QStringLiteral("Kennwort eingeben"));
    QCOMPARE(run.prompt, QStringLiteral("Kennwort für den manuellen Betrieb"));
    QVERIFY(!run.okIsDefault);
    QVERIFY(authorisation().standardUser);
    QCOMPARE(m_haupt->layoutMode(), Haupt::Mode::Manual);
    QCOMPARE(m_responder->shown.size(), wrong);
    for (const Message& m : std::as_const(m_responder->shown)) {
        QCOMPARE(m.title, meldungstitel(Title::Bedienungsfehler));
        QCOMPARE(m.text, QStringLiteral("Kennwort ungültig."));
    }
    QStringList expected = {"nicht registriert:     Kennwortabfrage für manuellen Betrieb geöffnet"};
    // One line per wrong attempt: two of them give 1 + 2 + 3 = 6 lines in all.
    for (int i = 0; i < wrong; ++i)
        expected << "nicht registriert:         Kennworteingabe ungültig";
    expected << "nicht registriert:         Kennworteingabe gültig"
             << "Standardbenutzer:     Kennworteingabe geschlossen"
             << "Standardbenutzer:     Modus Manueller Betrieb aktiviert";
    QCOMPARE(m_station->logLines(true), expected);

    // Asked once per run: the next choice opens without the window.
    m_haupt->control<QRadioButton>("optauto")->click();
    // No answer is queued for this click, so a second password window would block the test here.
    // The authorisation has to survive the change to automatic mode.
    m_haupt->control<QRadioButton>("optmanuell")->click();
    QCOMPARE(m_haupt->layoutMode(), Haupt::Mode::Manual);
}

// The right password waits as the fourth input to show that the limit is three: it must not be
// reached, and the user stays without authorisation.
void TestModes::thirdWrongPassword_endsTheProgram() {
    setPassword(password::Kind::Manual, "geheim");
    answerPasswordWindow({"a", "b", "c", "geheim"});
    m_haupt->control<QRadioButton>("optmanuell")->click();

    QVERIFY(programend::ended());
    // A fresh start puts the unattended station back to work.
    QCOMPARE(programend::exitStatus(), ExitStatus::RestartWanted);
    QVERIFY(!authorisation().standardUser);
    QCOMPARE(m_responder->shown.size(), 3);
    // The third attempt uses the catalogue text that announces the end, in place of the plain
    // "Kennwort ungültig."
    QCOMPARE(m_responder->shown[2].text, QStringLiteral("Kennwort ungültig. Das Programm wird beendet."));
    QCOMPARE(
        m_station->logLines(),
        (QStringList{"    Kennwortabfrage für manuellen Betrieb geöffnet", "        Kennworteingabe ungültig",
                     "        Kennworteingabe ungültig", "        Kennworteingabe ungültig",
                     "    Kennworteingabe geschlossen", "Programmende ----------"}));
    // No mode change follows the end: neither automatic mode nor its device messages.
    QVERIFY(!m_station->logLines().contains("    Automatikbetrieb aktiviert"));
}

// Cancelling counts as choosing automatic mode, including its device check. Just the scale is
// connected here, so two of the three device messages remain, key lock before relay card.
void TestModes::cancel_returnsToAutomaticModeWithDeviceMessages() {
    setPassword(password::Kind::Manual, "geheim");
    station().scaleConnected = true;
    answerPasswordWindow({});
    m_haupt->control<QRadioButton>("optmanuell")->click();

    QVERIFY(!authorisation().standardUser);
    // The click had already checked "optmanuell"; the cancel has to move the mark back so that
    // option and layout agree.
    QVERIFY(m_haupt->control<QRadioButton>("optauto")->isChecked());
    QCOMPARE(m_haupt->layoutMode(), Haupt::Mode::Automatic);
    QCOMPARE(m_responder->shown.size(), 2);
    QCOMPARE(m_responder->shown[0].icon, MessageIcon::Error);
    QCOMPARE(m_responder->shown[0].title, meldungstitel(Title::Information));
    QCOMPARE(m_responder->shown[0].text, QStringLiteral("Keine Verbindung zum Magnetschloss!"));
    QCOMPARE(m_responder->shown[1].text, QStringLiteral("Keine Verbindung zur Relaiskarte!"));
    // A cancelled window leaves no "Kennworteingabe geschlossen" line, unlike one that ends with a
    // right password or with the third wrong one.
    QCOMPARE(m_station->logLines(),
             (QStringList{"    Kennwortabfrage für manuellen Betrieb geöffnet",
                          "    Automatikbetrieb aktiviert", "        Keine Verbindung zum Magnetschloss",
                          "        Keine Verbindung zur Relaiskarte"}));
}

// "hand" is right for manual mode but counts as a wrong attempt here, because the window checks
// the password of the mode that was chosen. "wartung" then grants both authorisations.
void TestModes::maintenancePassword_authorisesManualModeToo() {
    setPassword(password::Kind::Manual, "hand");
    setPassword(password::Kind::Maintenance, "wartung");
    PasswordWindowRun run;
    answerPasswordWindow({"hand", "wartung"}, &run);
    m_haupt->control<QRadioButton>("optbearbeiten")->click();
    QCOMPARE(run.prompt, QStringLiteral("Kennwort für die Wartung"));
    QVERIFY(authorisation().systemUser && authorisation().standardUser);
    QCOMPARE(m_haupt->layoutMode(), Haupt::Mode::Maintenance);
    QCOMPARE(m_haupt->control<QLineEdit>("txtstatus")->text(), QStringLiteral("Wartung"));

    // No answer is queued: the maintenance password already covers manual mode. The single
    // "geöffnet" line below confirms that no second window came up.
    m_haupt->control<QRadioButton>("optmanuell")->click();
    QCOMPARE(m_haupt->layoutMode(), Haupt::Mode::Manual);
    // With both authorisations set, the log names the system user.
    QCOMPARE(m_station->logLines(true).last(),
             QStringLiteral("Systembenutzer:     Modus Manueller Betrieb aktiviert"));
    QCOMPARE(m_station->logLines().filter("geöffnet").size(), 1);
}

// Without a maintenance password the mode opens at once, but this grants nothing for manual mode,
// whose own password is still asked for. Otherwise anyone could reach manual mode by way of
// maintenance.
void TestModes::emptyMaintenancePassword_authorisesMaintenanceOnly() {
    setPassword(password::Kind::Manual, "hand");
    m_haupt->control<QRadioButton>("optbearbeiten")->click();
    QVERIFY(authorisation().systemUser);
    QVERIFY(!authorisation().standardUser);
    QCOMPARE(m_haupt->layoutMode(), Haupt::Mode::Maintenance);
    PasswordWindowRun run;
    answerPasswordWindow({}, &run);
    m_haupt->control<QRadioButton>("optmanuell")->click();
    QCOMPARE(run.prompt, QStringLiteral("Kennwort für den manuellen Betrieb"));
    // Cancelling leads to automatic mode, not back to maintenance, where the click came from.
    QCOMPARE(m_haupt->layoutMode(), Haupt::Mode::Automatic);
}

// A record with an unknown marker must not be taken for "no password". Both the empty input and
// "x" are refused. Those are two attempts, so the helper can still cancel before the third would
// end the program.
void TestModes::unreadablePasswordRecord_neverOpens() {
    // Marker '7' at position 201: neither "no password" nor a known layout.
    QString field = password::makeEmptyField();
    // The index counts from zero, so 200 is position 201.
    field[200] = QLatin1Char('7');
    setPassword(password::Kind::Manual, QString(), field);
    answerPasswordWindow({"", "x"});
    m_haupt->control<QRadioButton>("optmanuell")->click();
    QVERIFY(!authorisation().standardUser);
    QCOMPARE(m_haupt->layoutMode(), Haupt::Mode::Automatic);
}

// Separates two things that both happen with an empty field: a report when the focus leaves it
// towards "&Ok", and a wrong attempt when "&Ok" is pressed. It works on the focus step by step, so
// it queues its own lambda and not the common helper.
void TestModes::emptyField_isReportedWhenLeavingIt() {
    setPassword(password::Kind::Manual, "geheim");
    QStringList focusAfter;
    // Capturing by reference works because the click below does not return before the window has
    // closed.
    QTimer::singleShot(0, [&] {
        auto* w = qobject_cast<KEingabe*>(QApplication::activeModalWidget());
        QVERIFY(w);
        // Keyboard focus takes effect only in the active window; without this the focus checks
        // would have nothing to read.
        QApplication::setActiveWindow(w);
        auto* field = w->findChild<QLineEdit*>("txtkennwort");
        auto* ok = w->findChild<QPushButton*>("cmdok");
        auto* cancel = w->findChild<QPushButton*>("cmdabbrechen");
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Return); // Enter leads to "&Ok": the empty field is reported
        focusAfter << QApplication::focusWidget()->objectName();
        cancel->setFocus(); // towards "&Abbrechen" the empty field is never reported
        ok->click();        // "&Ok" on the empty field is a wrong attempt and goes back to the field
        focusAfter << QApplication::focusWidget()->objectName();
        ok->setFocus(); // leaving it again reports it again
        cancel->click();
    });
    m_haupt->control<QRadioButton>("optmanuell")->click();
    QCOMPARE(focusAfter, (QStringList{"txtkennwort", "txtkennwort"}));
    // Two reports of the empty field around the wrong attempt, then the device messages of the
    // automatic mode after "&Abbrechen".
    QCOMPARE(m_responder->shown.size(), 3 + 3);
    QCOMPARE(m_responder->shown[0].title, meldungstitel(Title::Eingabefehler));
    QCOMPARE(m_responder->shown[0].text,
             QStringLiteral("Bitte ein Kennwort eingeben.\n\nDas Feld darf nicht leer sein."));
    QCOMPARE(m_responder->shown[1].text, QStringLiteral("Kennwort ungültig."));
    QCOMPARE(m_responder->shown[2].text,
             QStringLiteral("Bitte ein Kennwort eingeben.\n\nDas Feld darf nicht leer sein."));
    // The two reports of the empty field are not attempts and so leave no "ungültig" line.
    QCOMPARE(m_station->logLines().filter("        Kennworteingabe ungültig").size(), 1);
}

// The expected status depends on the stirrer alone: 0 when on, 42 when off, whatever is connected.
// The list of missing devices sets the rest: number of messages, log lines in the order scale, key
// lock, relay card, and whether the process timer runs.
void TestModes::automaticMode_startsTheProcessOnlyWithAllDevices_data() {
    QTest::addColumn<bool>("scale");
    QTest::addColumn<bool>("keyReader");
    QTest::addColumn<bool>("relay");
    QTest::addColumn<int>("stirrer");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("missing");
    const QString scaleLine = "        Keine Verbindung zur Waage";
    const QString readerLine = "        Keine Verbindung zum Magnetschloss";
    const QString relayLine = "        Keine Verbindung zur Relaiskarte";
    QTest::newRow("all connected, stirrer on") << true << true << true << 1 << 0 << QStringList{};
    QTest::newRow("all connected, stirrer off") << true << true << true << 0 << 42 << QStringList{};
    QTest::newRow("no relay card") << true << true << false << 1 << 0 << QStringList{relayLine};
    QTest::newRow("none") << false << false << false << 0 << 42
                          << QStringList{scaleLine, readerLine, relayLine};
}

void TestModes::automaticMode_startsTheProcessOnlyWithAllDevices() {
    QFETCH(bool, scale);
    QFETCH(bool, keyReader);
    QFETCH(bool, relay);
    QFETCH(int, stirrer);
    QFETCH(int, status);
    QFETCH(QStringList, missing);
    station().scaleConnected = scale;
    station().keyReaderConnected = keyReader;
    station().relayConnected = relay;
    process().stirrerSwitched(stirrer == 1);
    // Leaves automatic mode first, because clicking an option that is already active does nothing.
    m_modes->choose(Haupt::Mode::Manual); // no manual password: opens at once
    // A status that is neither 0 nor 42, so the check below proves that entering automatic mode
    // really set it.
    process().setStatus(DeliveryStatus::EndSettling);
    // A marker: it survives when all devices are there and gives way to "Automatik gestoppt" when
    // one is missing.
    m_haupt->control<QLineEdit>("txtstatus")->setText("alt");
    // Dated with the program's own clock so that both deliveries belong to its current day. One is
    // at midnight and one at noon, and the counter is expected to show 1.
    m_station->addDelivery(1, Clock::instance().now().toString("yyyyMMdd"), "000000", 10, 7);
    m_station->addDelivery(2, Clock::instance().now().toString("yyyyMMdd"), "120000", 10, 8);
    m_haupt->control<QRadioButton>("optauto")->click();

    QCOMPARE(process().statusNumber(), status);
    QCOMPARE(m_haupt->control<QTimer>("timervorgang")->isActive(), missing.isEmpty());
    QCOMPARE(m_haupt->control<QLineEdit>("txtstatus")->text(),
             missing.isEmpty() ? QStringLiteral("alt") : QStringLiteral("Automatik gestoppt"));
    QCOMPARE(m_responder->shown.size(), missing.size());
    // Skips the first line, which comes from the change to manual mode above.
    QCOMPARE(m_station->logLines().mid(1), QStringList{"    Automatikbetrieb aktiviert"} + missing);
    // Pump and stirrer cannot be switched by hand in automatic mode, with or without devices.
    for (const char* button : {"cmdpumpeein", "cmdpumpeaus", "cmdrührwerkein", "cmdrührwerkaus"})
        QVERIFY(!m_haupt->control<QPushButton>(button)->isEnabled());
    QCOMPARE(m_haupt->control<QLabel>("pananzahl")->text(), QStringLiteral("1"));
}

// Automatic mode is entered with all devices so that there is a running timer to stop.
void TestModes::manualMode_stopsTheProcessAndOffersTheDeviceButtons() {
    station().scaleConnected = station().keyReaderConnected = station().relayConnected = true;
    m_modes->choose(Haupt::Mode::Automatic);
    QVERIFY(m_haupt->control<QTimer>("timervorgang")->isActive());
    // Pump on and stirrer off cover both cases: of each pair, only the button that would change
    // the present state is enabled.
    process().pumpSwitched(true);
    process().stirrerSwitched(false);
    m_haupt->control<QRadioButton>("optmanuell")->click();
    QVERIFY(!m_haupt->control<QTimer>("timervorgang")->isActive());
    QCOMPARE(m_haupt->control<QLineEdit>("txtstatus")->text(), QStringLiteral("Manueller Betrieb"));
    QVERIFY(!m_haupt->control<QPushButton>("cmdpumpeein")->isEnabled());
    QVERIFY(m_haupt->control<QPushButton>("cmdpumpeaus")->isEnabled());
    QVERIFY(m_haupt->control<QPushButton>("cmdrührwerkein")->isEnabled());
    QVERIFY(!m_haupt->control<QPushButton>("cmdrührwerkaus")->isEnabled());
}

// Choosing automatic mode anew would throw a running delivery back to its start. With the stirrer
// off that would show as status 42 in place of 25, together with a second "aktiviert" line.
void TestModes::activeOptionClickedAgain_leavesTheRunningDeliveryAlone() {
    station().scaleConnected = station().keyReaderConnected = station().relayConnected = true;
    m_modes->choose(Haupt::Mode::Automatic);
    process().setStatus(DeliveryStatus::Pumping);
    process().stirrerSwitched(false);
    m_haupt->control<QRadioButton>("optauto")->click();
    QCOMPARE(process().statusNumber(), 25);
    QCOMPARE(m_station->logLines(), QStringList{"    Automatikbetrieb aktiviert"});
    QVERIFY(m_haupt->control<QTimer>("timervorgang")->isActive());
}

void TestModes::sampleOptions_storeTheValueAtOnce() {
    // Reads the column with a new statement on every call and so sees the last stored value; -1
    // stands for a missing row and matches no expectation.
    auto stored = [&] {
        Statement st = m_station->db().prepare("SELECT \"Probenahmeaktiv\" FROM \"Einstellungen\"");
        return st.step() ? int(st.int64(0)) : -1;
    };
    QCOMPARE(stored(), 1);
    // The value must change in both places without any further save: in the configuration in
    // memory and in the table.
    m_haupt->control<QRadioButton>("optinaktiv")->click();
    QCOMPARE(station().config.Probenahmeaktiv, qint16(0));
    QCOMPARE(stored(), 0);
    m_haupt->control<QRadioButton>("optaktiv")->click();
    QCOMPARE(station().config.Probenahmeaktiv, qint16(1));
    QCOMPARE(stored(), 1);
}

// Uses the delivered catalogue in place of the rows above, to catch texts missing there. The
// windows are built but not shown, so nothing has to answer them.
void TestModes::passwordPrompt_namesTheGateWithTheShippedCatalogue() {
    catalogue::setPath(QDir(test::shippedDir()).filePath("texte.mdb"));
    QStringList prompts;
    for (password::Kind kind : {password::Kind::Manual, password::Kind::Maintenance}) {
        KEingabe window(QString(), kind);
        prompts << window.findChild<QLabel*>("pankennwort")->text();
    }
    QCOMPARE(prompts[0], textlesen("keingabe", "kennwort", "1"));
    QCOMPARE(prompts[1], textlesen("keingabe", "kennwort", "2"));
    // The two comparisons before would also hold if both lookups gave the same text; this one
    // makes sure the user can tell the prompts apart.
    QVERIFY(prompts[0] != prompts[1]);
}

// The empty answer stands for "&Abbrechen". Both rows expect the same result, because a running
// delivery outweighs even the right password.
void TestModes::deliveryStartedBehindThePasswordWindow_keepsAutomaticMode_data() {
    QTest::addColumn<QString>("answer");
    QTest::newRow("right password") << "geheim";
    QTest::newRow("cancelled") << "";
}

void TestModes::deliveryStartedBehindThePasswordWindow_keepsAutomaticMode() {
    QFETCH(QString, answer);
    station().scaleConnected = station().keyReaderConnected = station().relayConnected = true;
    m_modes->choose(Haupt::Mode::Automatic);
    setPassword(password::Kind::Manual, "geheim");
    // Entering automatic mode has already logged an "aktiviert" line; from here on no other may
    // follow.
    const int linesBefore = m_station->logLines().size();
    // Runs inside the modal loop, after the mode was chosen but before the window gives its
    // result, which is exactly when a delivery can begin unnoticed.
    QTimer::singleShot(0, [&] {
        auto* w = qobject_cast<KEingabe*>(QApplication::activeModalWidget());
        QVERIFY(w);
        // Meanwhile a farmer's key started a delivery and the pump runs.
        process().setStatus(DeliveryStatus::Pumping);
        process().pumpSwitched(true);
        if (answer.isEmpty()) {
            w->findChild<QPushButton*>("cmdabbrechen")->click();
        } else {
            w->findChild<QLineEdit*>("txtkennwort")->setText(answer);
            w->findChild<QPushButton*>("cmdok")->click();
        }
    });
    m_haupt->control<QRadioButton>("optmanuell")->click();
    // The delivery went on under the window (the pump may be on its way off): never back to rest.
    QVERIFY2(process().statusNumber() >= 25 && process().statusNumber() <= 41,
             qPrintable(QString::number(process().statusNumber())));
    QCOMPARE(m_haupt->layoutMode(), Haupt::Mode::Automatic);
    QVERIFY(m_haupt->control<QRadioButton>("optauto")->isChecked());
    // The process timer must keep running, or the pump would go on without anyone following the
    // weight.
    QVERIFY(m_haupt->control<QTimer>("timervorgang")->isActive());
    QVERIFY(m_responder->shown.isEmpty());
    // Automatic mode was not left, so it must not be entered again either; doing so would set the
    // status to 0 or 42 and end the delivery.
    const QStringList lines = m_station->logLines().mid(linesBefore);
    QVERIFY(!lines.join('\n').contains("aktiviert"));
}

// A step of the process may wait for a device and let events through meanwhile. A click already in
// the queue must not open the window in the middle of that step, since the step could not finish
// before the window closes. The test sends the click, then triggers a tick by hand and records
// when the window appears.
void TestModes::clickWaitingAtATick_opensTheWindowAfterTheStepAndTheProcessGoesOn() {
    // A relay card that confirms every switching.
    m_haupt.reset();
    // Installed while no window exists, so the new one below is built with these devices. Every
    // kind gets its own open channel that sends back the bytes written to it.
    Devices::install(std::make_unique<Devices>([](Devices::Kind) {
        auto channel = std::make_unique<ScriptedChannel>();
        channel->open(1);
        channel->setScript([](const QByteArray& written) {
            return QList<ScriptedChannel::Reply>{{0.0, written}};
        });
        return channel;
    }));
    m_haupt = std::make_unique<Haupt>();
    m_haupt->setProcessInterval(50);
    // The pointer from init() belonged to the window that was just destroyed.
    m_modes = &attachReception(*m_haupt).modes();
    station().scaleConnected = station().keyReaderConnected = station().relayConnected = true;
    station().config.relais = 1;
    station().config.Wartezeitrührwerk = 1;
    m_modes->choose(Haupt::Mode::Automatic);
    setPassword(password::Kind::Manual, "geheim");
    process().setStatus(DeliveryStatus::StirrerWait);

    // openedInStep starts as true, so the test fails if the watcher never finds a window.
    bool inStep = false, openedInStep = true;
    QList<int> seenWhileOpen;
    QTimer watcher;
    // The watcher ticks in whichever event loop is running, including one nested in a step or that
    // of the password window, and so notices the window wherever it opens.
    watcher.setInterval(5);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto* w = qobject_cast<KEingabe*>(QApplication::activeModalWidget());
        if (!w)
            return;
        // Stopped before qWait() below, which handles events and would otherwise enter this lambda
        // again.
        watcher.stop();
        openedInStep = inStep;
        // The process goes on to rest while the window waits for the password.
        QDeadlineTimer deadline(10000);
        // Notes each status once when it changes. The process timer goes on during qWait(),
        // although the window is still open.
        while (process().statusNumber() != 0 && !deadline.hasExpired()) {
            if (seenWhileOpen.isEmpty() || seenWhileOpen.last() != process().statusNumber())
                seenWhileOpen << process().statusNumber();
            QTest::qWait(5);
        }
        // Adds the final status: 0 if the process came to rest, otherwise the one it was stuck in
        // at the deadline, which fails the last comparison.
        seenWhileOpen << process().statusNumber();
        w->findChild<QPushButton*>("cmdabbrechen")->click();
    });
    watcher.start();
    // The click waits in the event queue when the process timer's tick comes.
    QMetaObject::invokeMethod(m_haupt->control<QRadioButton>("optmanuell"), "click", Qt::QueuedConnection);
    // The flag covers just the hand-triggered tick, which runs the step before invokeMethod()
    // returns.
    inStep = true;
    QVERIFY(QMetaObject::invokeMethod(m_haupt->control<QTimer>("timervorgang"), "timeout"));
    inStep = false;
    // Handles events, so the waiting click is delivered at the latest here. The 15 seconds exceed
    // the watcher's own 10, so a stuck process shows up as a wrong status and not as a timeout.
    QTRY_VERIFY_WITH_TIMEOUT(!seenWhileOpen.isEmpty() && !QApplication::activeModalWidget(), 15000);
    QVERIFY(!openedInStep);
    // The window must have opened while the process was still busy; otherwise nothing would show
    // that it goes on behind the window.
    QVERIFY(seenWhileOpen.first() != 0);
    QCOMPARE(seenWhileOpen.last(), 0);
}

// A delivery cut short by a restart lies in a file in the program folder. Entering manual mode
// reports it in a message and in the log, then removes the file, and that keeps it from appearing
// twice.
void TestModes::unfinishedDelivery_isShownOnceInManualMode() {
    UnfinishedDelivery d;
    d.status = 24;
    d.code = "AAAA000000000001";
    d.supplierNumber = 1;
    d.supplierName = "Hof am Bach";
    d.sampleNumber = "12345678901";
    // Date and time are stored as digits and shown in the local form: 20240305 and 061500 become
    // 05.03.2024 06:15:00.
    d.beginDate = "20240305";
    d.beginTime = "061500";
    d.beginWeight = Currency::fromWhole(500);
    d.save(programFolder());
    m_modes->choose(Haupt::Mode::Manual); // no manual password: opens at once
    QCOMPARE(m_responder->shown.size(), 1);
    QCOMPARE(m_responder->shown.first().icon, MessageIcon::Information);
    const QString line =
        "Lieferant Nr. 1 Hof am Bach, Schlüssel AAAA000000000001, Beginn 05.03.2024 06:15:00, "
        "Anfangsgewicht 500 kg, Probe 12345678901, Status 24";
    // Compares the end only, because an introduction may stand before the details.
    QVERIFY2(m_responder->shown.first().text.endsWith(line), qPrintable(m_responder->shown.first().text));
    QCOMPARE(m_station->logLines().count("        Unvollständige Lieferung vor dem Neustart: " + line),
             qsizetype(1));
    QVERIFY(!QFile::exists(QDir(programFolder()).filePath(UnfinishedDelivery::fileName())));
    m_modes->choose(Haupt::Mode::Automatic); // without devices: their "verbindung" messages
    // Removes the device messages of automatic mode, so the last check sees nothing but the second
    // entry into manual mode.
    m_responder->shown.clear();
    m_modes->choose(Haupt::Mode::Manual);
    QVERIFY(m_responder->shown.isEmpty());
}

// Steps the process by hand through the wait for a sample number: 13 while waiting, 15 once the
// number is complete. The field is open for typing just in between.
void TestModes::sampleField_takesATypedNumberOnlyWhileTheProcessWaitsForIt() {
    auto* field = m_haupt->control<QLineEdit>("txtprobenummer");
    QVERIFY(field->isReadOnly());
    station().config.Probenummerlänge = 11;
    station().config.Probewartezeit = 120;
    process().setStatus(DeliveryStatus::SampleWaitStart);
    process().step();
    QCOMPARE(process().statusNumber(), 13);
    QVERIFY(!field->isReadOnly());
    // Real key presses, because a read-only field ignores those but would accept setText(). The
    // eleven digits match the configured length.
    QTest::keyClicks(field, "12345678901");
    process().step();
    QCOMPARE(process().statusNumber(), 15);
    QCOMPARE(process().delivery().sampleNumber, QStringLiteral("12345678901"));
    QVERIFY(field->isReadOnly());
}

// The same scale answer gives "0" before and an empty field in maintenance mode. The signal is
// emitted directly, so no scale has to be connected.
void TestModes::deliveryWeight_isEmptyInMaintenanceMode() {
    auto* field = m_haupt->control<QLineEdit>("txteinzelgewicht");
    emit devices().scale().weightRead();
    QCOMPARE(field->text(), QStringLiteral("0"));
    m_modes->choose(Haupt::Mode::Maintenance); // no maintenance password: opens at once
    emit devices().scale().weightRead();
    QCOMPARE(field->text(), QString());
}

// The figures of the last delivery on the screen (950 delivered after 750 pumped) go back with the
// delivery weight when the next status sets it to zero, not only at the scale's next answer.
void TestModes::statusChange_bringsDeliveredAndRemainingBackWithTheDeliveryWeight() {
    LoggedOnSupplier s;
    s.found = true;
    s.nummer = 7;
    s.quota = Currency::fromWhole(1000);
    s.delivered = Currency::fromWhole(200);
    process().logOn(s);
    // Puts the old figures in by hand: 200 + 750 = 950 delivered, 1000 - 950 = 50 remaining.
    m_haupt->control<QLineEdit>("txteinzelgewicht")->setText("750");
    m_haupt->control<QLineEdit>("txtgeliefert")->setText("950");
    m_haupt->control<QLineEdit>("txtrest")->setText("50");
    // No scale answer follows, so the new figures must come from the status change itself: weight
    // 0, 200 + 0 = 200 delivered and 1000 - 200 = 800 remaining.
    process().setStatus(DeliveryStatus::StirrerStopped);
    QCOMPARE(m_haupt->control<QLineEdit>("txteinzelgewicht")->text(), QStringLiteral("0"));
    QCOMPARE(m_haupt->control<QLineEdit>("txtgeliefert")->text(), QStringLiteral("200"));
    QCOMPARE(m_haupt->control<QLineEdit>("txtrest")->text(), QStringLiteral("800"));
}

// Supplies main() with the application object that the windows need. The moc include after it is
// required because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestModes)
#include "tst_modes.moc"
