/*
 * Tests the settings window FrmEinst from opening to saving, cancelling and ending the program.
 * Before each test init copies a new database into a temporary station folder, connects to it and
 * resets the program's global state; cleanup takes this down again. A test usually seeds the
 * single row of "Einstellungen", opens the window, works its controls and then compares the stored
 * row, the messages caught by the responder and the log lines. Database connection, language,
 * message titles, station context and program end are shared by the whole process, so a value left
 * behind would reach the next test.
 */
#include "TestSupport.h"
#include "app/Haupt.h"
#include "app/OfficeWindows.h"
#include "core/FolderDialog.h"
#include "core/Messages.h"
#include "core/ProgramEnd.h"
#include "core/ProgramFolder.h"
#include "database/Compaction.h"
#include "database/Connections.h"
#include "database/Database.h"
#include "database/PasswordRecord.h"
#include "log/EventLog.h"
#include "reception/StationContext.h"
#include "settings/FrmEinst.h"
#include "support/ScriptedResponder.h"
#include "texts/Catalogue.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimeEdit>
#include <QTimer>
#include <QtTest>

using namespace kvt;
using test::logTexts;

namespace {

// The restart message in the language the window ends with.
QString restartText() {
    // Looked up at the time of the call. After a saved change of language it therefore gives the
    // text in the new language, which is the one the window's message has to use.
    return textlesen("frmeinst", "cmdok", "1");
}

// Asks for the main connection on each call. Tests close and reopen it, so the reference should be
// used at once and not kept across closeAll.
Database& db() {
    return Connections::instance().main();
}

// The stored value as text; numbers without a needless fraction (100.0 -> "100").
QString stored(const QString& field) {
    // typeof tells how the value is held: a real 100.0 comes out as "100" and 99.5 as "99.5",
    // while integers and texts are taken as they are. QString::number keeps six significant
    // digits, enough for the real values compared here.
    Statement st = db().prepare("SELECT " + quoted(field) + ", typeof(" + quoted(field) +
                                ") FROM \"Einstellungen\" LIMIT 1");
    if (!st.step())
        return "<no row>";
    return st.text(1) == "real" ? QString::number(st.real(0)) : st.text(0);
}

// Updates without a WHERE because the table is used as a single row. Strings are bound as text and
// everything else as a number, so a time such as "123456" must be passed as a QString to stay
// text.
void setStored(const QString& field, const QVariant& value) {
    Statement st = db().prepare("UPDATE \"Einstellungen\" SET " + quoted(field) + " = ?");
    if (value.typeId() == QMetaType::QString)
        st.bind(1, value.toString());
    else
        st.bind(1, value.toDouble());
    st.exec();
}

// Takes one text for each kind of control: the text itself for a line edit, the index for a combo
// box, "1" for a ticked box and HH:mm:ss for a time. A null widget ends in QFAIL too, but that
// returns only from this helper, and the calling test goes on.
void setControl(QWidget* w, const QString& value) {
    if (auto* e = qobject_cast<QLineEdit*>(w))
        e->setText(value);
    else if (auto* c = qobject_cast<QComboBox*>(w))
        c->setCurrentIndex(value.toInt());
    else if (auto* b = qobject_cast<QCheckBox*>(w))
        b->setChecked(value == "1");
    else if (auto* t = qobject_cast<QTimeEdit*>(w))
        t->setTime(QTime::fromString(value, "HH:mm:ss"));
    else
        QFAIL("unknown control kind");
}

// The counterpart of setControl, with the same text form for each kind of control, so typed and
// shown values can be compared. A missing control gives "<unknown>", which no expected value
// equals.
QString controlText(QWidget* w) {
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->text();
    if (auto* c = qobject_cast<QComboBox*>(w))
        return QString::number(c->currentIndex());
    if (auto* b = qobject_cast<QCheckBox*>(w))
        return b->isChecked() ? "1" : "0";
    if (auto* t = qobject_cast<QTimeEdit*>(w))
        return t->time().toString("HH:mm:ss");
    return "<unknown>";
}

// Records, with each message, whether the hourglass was showing.
class CursorRecorder : public ScriptedResponder {
public:
    bool respond(const Message& message) override {
        // overrideCursor returns null when no override is set. The state is noted before the base
        // class answers, while the message is being handled, and one entry is added for each
        // message.
        const QCursor* cursor = QApplication::overrideCursor();
        hourglass << (cursor && cursor->shape() == Qt::WaitCursor);
        return ScriptedResponder::respond(message);
    }
    QList<bool> hourglass;
};

// Removes a field from the settings row's table (the engine here cannot drop a column).
void dropSettingsField(const QString& field) {
    // The table is rebuilt from the remaining columns: copy, drop, rename, in this order because
    // the old name must be free before the copy can take it. CREATE TABLE AS keeps the rows but
    // not constraints or indexes, which the test using it does not need.
    QStringList kept;
    for (const QString& c : db().columns("Einstellungen"))
        if (c != field)
            kept << quoted(c);
    db().exec("CREATE TABLE \"Rest\" AS SELECT " + kept.join(", ") + " FROM \"Einstellungen\"");
    db().exec("DROP TABLE \"Einstellungen\"");
    db().exec("ALTER TABLE \"Rest\" RENAME TO \"Einstellungen\"");
}

} // namespace

// Each test starts from the state init builds and owns the windows it opens. The slots run in the
// order declared here, but none may rely on an earlier one, since folder, database and responder
// are new for each test and each data row.
class TestFrmEinst : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void save_storesEveryFieldAndShowsItAgain_data();
    void save_storesEveryFieldAndShowsItAgain();
    void leaveCheck_refusesValuesBeyondTheLimits_data();
    void leaveCheck_refusesValuesBeyondTheLimits();
    void ok_refusesAnInvalidFieldOnAnotherPageAndSavesNothing();
    void ok_leavesTheFieldsOfAnUnusedDeviceUnchecked();
    void restartMessage_onlyForDevicesPortsFactorsAndLanguage_data();
    void restartMessage_onlyForDevicesPortsFactorsAndLanguage();
    void scaleType3_hidesTheCalibrationFieldAndStores100();
    void enterKey_movesAlongThePageChain_data();
    void enterKey_movesAlongThePageChain();
    void devicePages_openExactlyWhenATypeIsChosen();
    void devicePages_showEachDevicesLastAnswer();
    void passwords_keptSetClearedOrRefused_data();
    void passwords_keptSetClearedOrRefused();
    void backupFolder_programFolderRefusedOtherFolderTaken();
    void save_takesEffectAtOnce();
    void saveError_keepsTheWindowOpenWithoutTheSavedLine();
    void unwritableLanguageFile_showsAccessMessageAndEndsAtOnce();
    void reloadError_showsTheConfigurationTextAndStillCloses();
    void escape_cancelsWithItsLogLine();
    void enterOnOk_savesAndCloses();
    void hourglass_whileOpeningAndCompactingButNotOverMessages();
    void loadError_showsTheMessageAndCannotSave();
    void cancel_savesNothing();
    void opening_centresTheWindowAtTheSizeItShowsWith();
    void mainWindowButton_opensTheWindow_data();
    void mainWindowButton_opensTheWindow();
    void protokollButton_opensTheViewer();
    void compactButton_releasesTheDatabaseAndEndsTheProgram();

private:
    // The main window is optional. It is passed only where a test looks at its effect, such as the
    // interval of the timer "timervorgang".
    std::unique_ptr<FrmEinst> open(Haupt* haupt = nullptr);
    // Shows the window and waits until it has the focus (offscreen windows activate at once).
    void activate(FrmEinst& w);
    // Opens all the device pages by choosing a type for each device; a page whose device has type
    // 0 stays closed.
    void chooseAllDevices(FrmEinst& w, int scaleType = 1);

    // Owns the temporary folder with the database, the log and the language file. It has to
    // outlive the connections to that database.
    std::unique_ptr<test::StationFolder> m_station;
    // Answers the messages and keeps them in "shown". A test may drop it to put in a responder of
    // its own, as the hourglass test does.
    std::unique_ptr<ScriptedResponder> m_responder;
};

void TestFrmEinst::init() {
    // The order matters: the folder must exist before the program and the connections are pointed
    // at it, and the database file must be there before openMain.
    m_station = std::make_unique<test::StationFolder>();
    setProgramFolder(m_station->path());
    Connections::instance().setProgramFolder(m_station->path());
    QVERIFY(QFile::copy(m_station->path("kvt420.neu"), m_station->path("kvt420.mdb")));
    // QFile::copy carries the permissions over, so a write-protected template would give a
    // database that cannot be saved to.
    QFile::setPermissions(m_station->path("kvt420.mdb"), QFile::ReadOwner | QFile::WriteOwner);
    Connections::instance().openMain();
    // A known name that differs from the typed ones. Tests that must not save compare with it
    // afterwards.
    setStored("Name", QStringLiteral("Milchhof Nord"));
    // Some tests switch the language, and with it the message titles. Both go back to the start
    // here, because the expected titles and texts are those of language 1.
    catalogue::setLanguage(1);
    resetMessageTitles();
    station() = StationContext{};
    authorisation() = Authorisation{};
    programend::reset();
    m_responder = std::make_unique<ScriptedResponder>();
}

void TestFrmEinst::cleanup() {
    // Connections are closed first, since the database file lies in the folder that is removed at
    // the end.
    Connections::instance().closeAll();
    m_responder.reset();
    // A test that ended the program leaves that state behind for the whole process. It has to be
    // left before the next test, and only if the end was in fact reached.
    if (programend::ended())
        test::leaveProgramEnd();
    catalogue::setLanguage(1);
    setProgramFolder(QString());
    m_station.reset();
}

std::unique_ptr<FrmEinst> TestFrmEinst::open(Haupt* haupt) {
    return std::make_unique<FrmEinst>(haupt);
}

// The window is placed before it is shown; it must be centred at the size it then shows with, which
// its fixed-size layout and its texts decide.
void TestFrmEinst::opening_centresTheWindowAtTheSizeItShowsWith() {
    auto w = open();
    // Taken before the window is shown. If showing it changed the size, the position worked out
    // earlier would no longer be the centre, and the size comparison would fail.
    const QRect placed = w->geometry();
    activate(*w);
    // The size it was centred at is the size it shows with (the frame is added by the platform).
    QCOMPARE(placed.size(), w->geometry().size());
    // The centre of a rectangle is rounded to whole pixels, so an odd and an even width can differ
    // by one; hence the tolerance of 1 in both directions.
    const QPoint off = placed.center() - w->screen()->geometry().center();
    QVERIFY2(qAbs(off.x()) <= 1 && qAbs(off.y()) <= 1,
             qPrintable(QStringLiteral("%1/%2 px off").arg(off.x()).arg(off.y())));
}

void TestFrmEinst::activate(FrmEinst& w) {
    // Focus checks need an active window, not just a visible one. A QVERIFY that fails here ends
    // only this helper, so the test that called it continues with its own checks.
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QCoreApplication::processEvents();
}

void TestFrmEinst::chooseAllDevices(FrmEinst& w, int scaleType) {
    // Type 0 means no device. The scale type is a parameter because type 3 hides the calibration
    // field, which changes the path of the Enter key.
    w.findChild<QComboBox*>("cbowaage")->setCurrentIndex(scaleType);
    for (const char* name : {"cboschloss", "cborelais", "cboscanner", "cbodosierpumpe"})
        w.findChild<QComboBox*>(name)->setCurrentIndex(1);
}

// Each row names a control, the text put into it, the column it belongs to, the text expected in
// the database and the text shown on reopening. Typed, stored and shown forms are kept apart
// because trimming, thousands points and decimals make them differ.
void TestFrmEinst::save_storesEveryFieldAndShowsItAgain_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("shown"); // the field's text when the window opens again
    QTest::newRow("name trimmed") << "txtname"
                                  << "  Molkerei Süd  "
                                  << "Name"
                                  << "Molkerei Süd"
                                  << "Molkerei Süd";
    QTest::newRow("address 1") << "txtanschrift1"
                               << "Hauptstraße 1"
                               << "Anschrift1"
                               << "Hauptstraße 1"
                               << "Hauptstraße 1";
    QTest::newRow("address 2") << "txtanschrift2"
                               << "12345 Ort"
                               << "Anschrift2"
                               << "12345 Ort"
                               << "12345 Ort";
    QTest::newRow("addition 1") << "txtzusatz1"
                                << "Zusatz eins"
                                << "Zusatz1"
                                << "Zusatz eins"
                                << "Zusatz eins";
    QTest::newRow("addition 3") << "txtzusatz3"
                                << " drei "
                                << "Zusatz3"
                                << "drei"
                                << "drei";
    QTest::newRow("scale type") << "cbowaage"
                                << "2"
                                << "Waage"
                                << "2"
                                << "2";
    QTest::newRow("key reader type") << "cboschloss"
                                     << "2"
                                     << "schloss"
                                     << "2"
                                     << "2";
    QTest::newRow("relay card type") << "cborelais"
                                     << "1"
                                     << "relais"
                                     << "1"
                                     << "1";
    QTest::newRow("scanner type") << "cboscanner"
                                  << "1"
                                  << "scanner"
                                  << "1"
                                  << "1";
    QTest::newRow("dosing type") << "cbodosierpumpe"
                                 << "1"
                                 << "Dosierpumpe"
                                 << "1"
                                 << "1";
    // The index of the list is the port number itself, with no offset: 32 is stored as 32, and the
    // 0 in the next row is a valid entry too.
    QTest::newRow("scale port 32") << "cboportwaage"
                                   << "32"
                                   << "COMPortwaage"
                                   << "32"
                                   << "32";
    QTest::newRow("key reader port 0") << "cboportschloss"
                                       << "0"
                                       << "COMPortschloss"
                                       << "0"
                                       << "0";
    QTest::newRow("relay port") << "cboportrelais"
                                << "9"
                                << "COMPortrelais"
                                << "9"
                                << "9";
    QTest::newRow("scanner port") << "cboportscanner"
                                  << "11"
                                  << "COMPortscanner"
                                  << "11"
                                  << "11";
    QTest::newRow("dosing port") << "cbocomportdosierpumpe"
                                 << "7"
                                 << "ComPortDosierpumpe"
                                 << "7"
                                 << "7";
    // The point is a thousands separator on input and output but is not stored: "1.500" becomes
    // 1500 and is shown as "1.500" again. The next row types 999999 without the point and still
    // gets it back as "999.999".
    QTest::newRow("base tick with thousands") << "txtgrundtakt"
                                              << "1.500"
                                              << "Wartezeitgrundtakt"
                                              << "1500"
                                              << "1.500";
    QTest::newRow("stable wait") << "txtwartezeit"
                                 << "999999"
                                 << "Wartezeitstabil"
                                 << "999999"
                                 << "999.999";
    QTest::newRow("stable signal off") << "chkstabilsignal"
                                       << "0"
                                       << "Stabilsignal"
                                       << "0"
                                       << "0";
    // Input uses a decimal comma and the database holds a number: "99,5" is stored as 99.5 and
    // shown with two decimals as "99,50".
    QTest::newRow("calibration two decimals") << "txtkalibrierfaktor"
                                              << "99,5"
                                              << "Kalibrierfaktor"
                                              << "99.5"
                                              << "99,50";
    QTest::newRow("maximum delivery") << "txtmaxlieferung"
                                      << "3200"
                                      << "Maxlieferung"
                                      << "3200"
                                      << "3.200";
    QTest::newRow("pump run time") << "txtlaufzeitpumpe"
                                   << "45"
                                   << "Laufzeitpumpe"
                                   << "45"
                                   << "45";
    QTest::newRow("stirrer wait") << "txtwartezeitrührwerk"
                                  << "120"
                                  << "Wartezeitrührwerk"
                                  << "120"
                                  << "120";
    QTest::newRow("sample digits") << "txtprobenummerlänge"
                                   << "64"
                                   << "Probenummerlänge"
                                   << "64"
                                   << "64";
    QTest::newRow("sample wait 0") << "txtprobewartezeit"
                                   << "0"
                                   << "Probewartezeit"
                                   << "0"
                                   << "0";
    QTest::newRow("deliveries averaged") << "txtdurchschnittswerte"
                                         << "12"
                                         << "Durchschnittswerte"
                                         << "12"
                                         << "12";
    // The control and its column have quite different names here. The pair is fixed by the stored
    // data and cannot be derived from the control's name.
    QTest::newRow("washing level") << "txtwaschvorgang"
                                   << "9999"
                                   << "Kalibrierfaktorabschnitt55"
                                   << "9999"
                                   << "9.999";
    QTest::newRow("dosing factor") << "txtgesamtkalibrierfaktor"
                                   << "50"
                                   << "Gesamtkalibrierfaktor"
                                   << "50"
                                   << "50,00";
    // The months are counted from 0, so December is 11 both in the list and in the database.
    QTest::newRow("billing month December") << "cbobeginnmonat"
                                            << "11"
                                            << "Beginnmonat"
                                            << "11"
                                            << "11";
    QTest::newRow("backup 3 on") << "chkas3"
                                 << "1"
                                 << "AS3"
                                 << "1"
                                 << "1";
    // Times are stored as six digits without separators: 08:30:00 becomes "083000". The leading
    // zero survives only as text.
    QTest::newRow("backup time") << "txtas2"
                                 << "08:30:00"
                                 << "ASZeit2"
                                 << "083000"
                                 << "08:30:00";
    // Midnight is a real time and has to be stored as "000000", not as an empty value.
    QTest::newRow("backup time midnight") << "txtas5"
                                          << "00:00:00"
                                          << "ASZeit5"
                                          << "000000"
                                          << "00:00:00";
}

void TestFrmEinst::save_storesEveryFieldAndShowsItAgain() {
    QFETCH(QString, control);
    QFETCH(QString, typed);
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, shown);
    // Gives the fifth time a value other than midnight beforehand, so that the midnight row passes
    // only if the save writes it.
    setStored("ASZeit5", QStringLiteral("123456"));
    {
        auto w = open();
        // The devices come first: choosing them after setControl would overwrite the rows that
        // test a device type.
        chooseAllDevices(*w);
        setControl(w->findChild<QWidget*>(control), typed);
        QVERIFY(w->cmdok());
    }
    // A restart message is fine here, since many rows change a device or a port. What must not
    // appear is a message with any other icon, such as a refused field.
    for (const Message& m : m_responder->shown)
        QCOMPARE(m.icon, MessageIcon::Information);
    QCOMPARE(stored(field), value);
    // A second window, built after the first is gone, has to read the value from the database, so
    // it covers loading as well as saving.
    auto again = open();
    QCOMPARE(controlText(again->findChild<QWidget*>(control)), shown);
}

// Most fields have a row on the limit and one just beyond it, so that a comparison off by one is
// noticed. "page" is the index of the tab that holds the field, needed to open it and to check
// that the window comes back to it.
void TestFrmEinst::leaveCheck_refusesValuesBeyondTheLimits_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("refused");
    // Blanks alone count as empty, because the name is trimmed before it is checked.
    QTest::newRow("name empty") << "txtname"
                                << "   " << 0 << true;
    QTest::newRow("name given") << "txtname"
                                << "A" << 0 << false;
    QTest::newRow("base tick 1") << "txtgrundtakt"
                                 << "1" << 1 << false;
    QTest::newRow("base tick 0") << "txtgrundtakt"
                                 << "0" << 1 << true;
    QTest::newRow("stable wait 999.999") << "txtwartezeit"
                                         << "999.999" << 1 << false;
    QTest::newRow("stable wait 1.000.000") << "txtwartezeit"
                                           << "1.000.000" << 1 << true;
    // The factor runs from 80,00 to 120,00 with the limits included: 80,00 passes, while 79,99 and
    // 120,01 are refused.
    QTest::newRow("calibration 80,00") << "txtkalibrierfaktor"
                                       << "80,00" << 1 << false;
    QTest::newRow("calibration 79,99") << "txtkalibrierfaktor"
                                       << "79,99" << 1 << true;
    QTest::newRow("calibration 120,01") << "txtkalibrierfaktor"
                                        << "120,01" << 1 << true;
    QTest::newRow("maximum delivery 10") << "txtmaxlieferung"
                                         << "10" << 1 << false;
    QTest::newRow("maximum delivery 9") << "txtmaxlieferung"
                                        << "9" << 1 << true;
    // The point must be read as a thousands separator. Taken as a decimal point, "10.000" would be
    // 10, which is the lowest allowed value, and the row would pass.
    QTest::newRow("maximum delivery 10.000") << "txtmaxlieferung"
                                             << "10.000" << 1 << true;
    QTest::newRow("pump run time 0") << "txtlaufzeitpumpe"
                                     << "0" << 3 << true;
    QTest::newRow("pump run time not a number") << "txtlaufzeitpumpe"
                                                << "zehn" << 3 << true;
    QTest::newRow("stirrer wait 999.999") << "txtwartezeitrührwerk"
                                          << "999999" << 3 << false;
    QTest::newRow("stirrer wait 0") << "txtwartezeitrührwerk"
                                    << "0" << 3 << true;
    // Zero is allowed for the sample digits although most of the other number fields start at 1.
    // The upper limit is 64, which the save test stores successfully.
    QTest::newRow("sample digits 0") << "txtprobenummerlänge"
                                     << "0" << 4 << false;
    QTest::newRow("sample digits 65") << "txtprobenummerlänge"
                                      << "65" << 4 << true;
    QTest::newRow("sample wait -1") << "txtprobewartezeit"
                                    << "-1" << 4 << true;
    // This field takes whole numbers only, so 1,5 is refused though it lies above the lower limit
    // of 0.
    QTest::newRow("sample wait fraction") << "txtprobewartezeit"
                                          << "1,5" << 4 << true;
    QTest::newRow("deliveries averaged 999") << "txtdurchschnittswerte"
                                             << "999" << 5 << false;
    QTest::newRow("deliveries averaged 1.000") << "txtdurchschnittswerte"
                                               << "1000" << 5 << true;
    QTest::newRow("washing level 0") << "txtwaschvorgang"
                                     << "0" << 5 << false;
    QTest::newRow("washing level 10.000") << "txtwaschvorgang"
                                          << "10000" << 5 << true;
    // The dosing factor has a wider range than the calibration factor of the scale: 150,00 passes
    // here, while the other one already refuses 120,01.
    QTest::newRow("dosing factor 150,00") << "txtgesamtkalibrierfaktor"
                                          << "150" << 5 << false;
    QTest::newRow("dosing factor 49,99") << "txtgesamtkalibrierfaktor"
                                         << "49,99" << 5 << true;
}

void TestFrmEinst::leaveCheck_refusesValuesBeyondTheLimits() {
    QFETCH(QString, control);
    QFETCH(QString, typed);
    QFETCH(int, page);
    QFETCH(bool, refused);
    auto w = open();
    // Without a chosen type the device pages are disabled, and the fields on them could not be
    // reached.
    chooseAllDevices(*w);
    activate(*w);
    auto* tabs = w->findChild<QTabWidget*>("tab1");
    auto* field = w->findChild<QLineEdit*>(control);
    tabs->setCurrentIndex(page);
    field->setFocus();
    // The check runs when the focus leaves the field, so without the focus the rest of the test
    // would prove nothing.
    QVERIFY(field->hasFocus());
    field->setText(typed);
    // The page to move to must be open whatever the devices are. Page 0 is, and when the field is
    // on page 0 itself, page 7 takes its place.
    const int elsewhere = page == 0 ? 7 : 0;
    tabs->setCurrentIndex(elsewhere); // leaving the page takes the focus off the field
    // Lets queued events run first, so that a check or a return to the field that is only posted
    // has happened before the results are compared.
    QCoreApplication::processEvents();
    if (!refused) {
        QVERIFY(m_responder->shown.isEmpty());
        QCOMPARE(tabs->currentIndex(), elsewhere);
        return;
    }
    // Exactly one message: going back to the field moves the focus again and must not set off the
    // check a second time.
    QCOMPARE(m_responder->shown.size(), 1);
    QCOMPARE(m_responder->shown[0].icon, MessageIcon::Error);
    QCOMPARE(m_responder->shown[0].title, QStringLiteral("KVT420 Eingabefehler"));
    QVERIFY(m_responder->shown[0].text.contains("\n\n"));
    QCOMPARE(tabs->currentIndex(), page);
    QVERIFY(field->hasFocus());
}

void TestFrmEinst::ok_refusesAnInvalidFieldOnAnotherPageAndSavesNothing() {
    auto w = open();
    chooseAllDevices(*w);
    w->findChild<QLineEdit*>("txtname")->setText("Neuer Name");
    // 5 lies below the lowest delivery of 10. The field is on page 1 while page 0 is open, so this
    // is the check made by Ok and not the one on leaving a field.
    w->findChild<QLineEdit*>("txtmaxlieferung")->setText("5");
    QVERIFY(!w->cmdok());
    QCOMPARE(m_responder->shown.size(), 1);
    QCOMPARE(m_responder->shown[0].title, QStringLiteral("KVT420 Eingabefehler"));
    // The window opens the page with the refused field, so the user sees what the message is
    // about.
    QCOMPARE(w->findChild<QTabWidget*>("tab1")->currentIndex(), 1);
    // The valid new name must not be stored either. All fields are checked before anything is
    // written, so a refused save leaves the row as it was.
    QCOMPARE(stored("Name"), QStringLiteral("Milchhof Nord"));
    QVERIFY(!logTexts(m_station->path()).contains("    Einstellungen gespeichert"));
}

void TestFrmEinst::ok_leavesTheFieldsOfAnUnusedDeviceUnchecked() {
    // Without a scanner its page cannot be opened, so a stored value beyond the limits must not block a save.
    setStored("scanner", 0);
    // 80 is beyond the limit of 64 and would be refused if the scanner were in use.
    setStored("Probenummerlänge", 80);
    auto w = open();
    w->findChild<QLineEdit*>("txtname")->setText("Neuer Name");
    QVERIFY(w->cmdok());
    QCOMPARE(stored("Name"), QStringLiteral("Neuer Name"));
    // The value out of range is neither corrected nor dropped by the save.
    QCOMPARE(stored("Probenummerlänge"), QStringLiteral("80"));
}

// The first rows take effect while the program runs and must stay silent. The others touch device
// types, ports, the two factors or the language, and each of them alone has to bring the message.
void TestFrmEinst::restartMessage_onlyForDevicesPortsFactorsAndLanguage_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("restart");
    QTest::newRow("maximum delivery") << "txtmaxlieferung"
                                      << "2000" << false;
    QTest::newRow("name") << "txtname"
                          << "Anderer Hof" << false;
    QTest::newRow("base tick") << "txtgrundtakt"
                               << "300" << false;
    QTest::newRow("backup slot") << "chkas1"
                                 << "1" << false;
    QTest::newRow("scale type") << "cbowaage"
                                << "2" << true;
    QTest::newRow("scanner type") << "cboscanner"
                                  << "0" << true;
    QTest::newRow("relay port") << "cboportrelais"
                                << "8" << true;
    QTest::newRow("dosing port") << "cbocomportdosierpumpe"
                                 << "6" << true;
    QTest::newRow("calibration factor") << "txtkalibrierfaktor"
                                        << "101" << true;
    QTest::newRow("dosing factor") << "txtgesamtkalibrierfaktor"
                                   << "99" << true;
    QTest::newRow("language") << "cbosprache"
                              << "3" << true;
}

void TestFrmEinst::restartMessage_onlyForDevicesPortsFactorsAndLanguage() {
    QFETCH(QString, control);
    QFETCH(QString, typed);
    QFETCH(bool, restart);
    // Both types are set to 1 so that choosing scale 2 and scanner 0 are real changes. Otherwise
    // the result would depend on the values in the copied database.
    setStored("Waage", 1);
    setStored("scanner", 1);
    auto w = open();
    setControl(w->findChild<QWidget*>(control), typed);
    QVERIFY(w->cmdok());
    QCOMPARE(w->restartNeeded(), restart);
    QCOMPARE(m_responder->shown.size(), restart ? 1 : 0);
    if (restart) {
        QCOMPARE(m_responder->shown[0].icon, MessageIcon::Information);
        // Guards the next comparison: with an empty catalogue text two empty strings would match.
        QVERIFY(!restartText().isEmpty());
        QCOMPARE(m_responder->shown[0].text, restartText());
    }
}

void TestFrmEinst::scaleType3_hidesTheCalibrationFieldAndStores100() {
    // A factor other than 100, so that the stored 100 can only come from saving with scale type 3.
    setStored("Kalibrierfaktor", 95.0);
    {
        auto w = open();
        QCOMPARE(w->findChild<QCheckBox*>("chkstabilsignal")->text(),
                 QStringLiteral("nur stabile Gewichte verwenden"));
        w->findChild<QComboBox*>("cbowaage")->setCurrentIndex(3);
        QVERIFY(w->cmdok());
    }
    QCOMPARE(stored("Kalibrierfaktor"), QStringLiteral("100"));
    auto w = open();
    // isHidden tells whether the field itself was hidden. isVisible would be false for every
    // control here, because this window is never shown.
    QVERIFY(w->findChild<QLineEdit*>("txtkalibrierfaktor")->isHidden());
    QVERIFY(w->findChild<QWidget*>("pankalibrierfaktor")->isHidden());
    QCOMPARE(w->findChild<QCheckBox*>("chkstabilsignal")->text(),
             QStringLiteral("Nullpunkt nach Tarierung kontrollieren"));
    // Another scale brings the field back with the stored factor; a factor typed there survives a
    // change between two other scales.
    w->findChild<QComboBox*>("cbowaage")->setCurrentIndex(1);
    // Typed but not saved. Going from type 1 to type 2 has to leave the text alone, since both
    // scales use the field.
    w->findChild<QLineEdit*>("txtkalibrierfaktor")->setText("97,25");
    w->findChild<QComboBox*>("cbowaage")->setCurrentIndex(2);
    QCOMPARE(w->findChild<QLineEdit*>("txtkalibrierfaktor")->text(), QStringLiteral("97,25"));
    // Passing through type 3 discards the typed 97,25: afterwards the field is back with 100,00,
    // the factor stored by the first window.
    w->findChild<QComboBox*>("cbowaage")->setCurrentIndex(3);
    w->findChild<QComboBox*>("cbowaage")->setCurrentIndex(1);
    QVERIFY(!w->findChild<QLineEdit*>("txtkalibrierfaktor")->isHidden());
    QCOMPARE(w->findChild<QLineEdit*>("txtkalibrierfaktor")->text(), QStringLiteral("100,00"));
    QCOMPARE(w->findChild<QCheckBox*>("chkstabilsignal")->text(),
             QStringLiteral("nur stabile Gewichte verwenden"));
}

// The rows cover steps inside a page, the last field of a page leading to Ok, and a hidden field
// that has to be skipped.
void TestFrmEinst::enterKey_movesAlongThePageChain_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("scaleType");
    QTest::addColumn<QString>("to");
    QTest::newRow("name to address") << "txtname" << 1 << "txtanschrift1";
    QTest::newRow("addition 3 to scale type") << "txtzusatz3" << 1 << "cbowaage";
    QTest::newRow("language to Ok") << "cbosprache" << 1 << "cmdok";
    QTest::newRow("stable signal to calibration") << "chkstabilsignal" << 1 << "txtkalibrierfaktor";
    // With scale type 3 the calibration field is hidden, so Enter goes straight on to the maximum
    // delivery. The row before shows the same start with the field in place.
    QTest::newRow("stable signal over hidden calibration") << "chkstabilsignal" << 3 << "txtmaxlieferung";
    QTest::newRow("maximum delivery to Ok") << "txtmaxlieferung" << 1 << "cmdok";
    QTest::newRow("key reader port to Ok") << "cboportschloss" << 1 << "cmdok";
    QTest::newRow("washing level to dosing factor") << "txtwaschvorgang" << 1 << "txtgesamtkalibrierfaktor";
    QTest::newRow("billing month to Ok") << "cbobeginnmonat" << 1 << "cmdok";
    QTest::newRow("password repetition to Ok") << "txtkennwort2w" << 1 << "cmdok";
    QTest::newRow("backup time to next slot") << "txtas2" << 1 << "chkas3";
    QTest::newRow("last backup time to Ok") << "txtas5" << 1 << "cmdok";
}

void TestFrmEinst::enterKey_movesAlongThePageChain() {
    QFETCH(QString, from);
    QFETCH(int, scaleType);
    QFETCH(QString, to);
    auto w = open();
    chooseAllDevices(*w, scaleType);
    activate(*w);
    auto* start = w->findChild<QWidget*>(from);
    auto* tabs = w->findChild<QTabWidget*>("tab1");
    // Opens the page that holds the starting field, since a control on a closed page cannot take
    // the focus. The row therefore needs no page number of its own.
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->widget(i)->isAncestorOf(start))
            tabs->setCurrentIndex(i);
    start->setFocus();
    QVERIFY(start->hasFocus());
    QTest::keyClick(start, Qt::Key_Return);
    QCoreApplication::processEvents();
    QVERIFY(QApplication::focusWidget());
    QCOMPARE(QApplication::focusWidget()->objectName(), to);
    // Enter takes the focus off the field and so runs its check; an acceptable value must pass
    // without a message.
    QVERIFY(m_responder->shown.isEmpty());
    QVERIFY(w->isVisible()); // the key is swallowed, never a default button
}

void TestFrmEinst::devicePages_openExactlyWhenATypeIsChosen() {
    setStored("Waage", 2);
    setStored("scanner", 1);
    auto w = open();
    auto* tabs = w->findChild<QTabWidget*>("tab1");
    // Pages 1 to 5 belong to scale, key reader, relay card, scanner and dosing pump. Only scale
    // and scanner are given a type here, so just 1 and 4 are open; the other three have no type in
    // the copied database.
    QCOMPARE(QList<bool>({tabs->isTabEnabled(1), tabs->isTabEnabled(2), tabs->isTabEnabled(3),
                          tabs->isTabEnabled(4), tabs->isTabEnabled(5)}),
             QList<bool>({true, false, false, true, false}));
    QVERIFY(tabs->isTabEnabled(0) && tabs->isTabEnabled(6) && tabs->isTabEnabled(7));
    // The page has to follow the list at once, without saving or reopening the window.
    w->findChild<QComboBox*>("cboscanner")->setCurrentIndex(0);
    QVERIFY(!tabs->isTabEnabled(4));
    w->findChild<QComboBox*>("cbodosierpumpe")->setCurrentIndex(1);
    QVERIFY(tabs->isTabEnabled(5));
}

void TestFrmEinst::devicePages_showEachDevicesLastAnswer() {
    auto w = open();
    QStringList asked;
    // The window asks the callback for each device by name. Only the scale gets a time; an invalid
    // QDateTime stands for a device that has not answered.
    w->showLastAnswers([&asked](const QString& device) {
        asked << device;
        return device == "waage" ? QDateTime(QDate(2026, 3, 1), QTime(3, 4, 5)) : QDateTime();
    });
    // Sorted because the order of asking does not matter. The comparison still fails if a device
    // is left out or asked twice.
    asked.sort();
    QCOMPARE(asked, (QStringList{"dosierpumpe", "relais", "scanner", "schloss", "waage"}));
    QCOMPARE(w->findChild<QLabel*>("panletzteantwortwaage")->text(), "Letzte Antwort: 03:04:05");
    QCOMPARE(w->findChild<QLabel*>("panletzteantwortrelais")->text(), "");
}

// "opens" is the password that must match after the attempt: the old "alt1" when it is kept or the
// change is refused, the new one when it is taken, and an empty text when the password was
// removed.
void TestFrmEinst::passwords_keptSetClearedOrRefused_data() {
    QTest::addColumn<QString>("typed"); // "<mask>": left as it was
    QTest::addColumn<QString>("again");
    QTest::addColumn<QString>("opens"); // the manual password that matches afterwards
    QTest::addColumn<bool>("saved");
    QTest::newRow("unchanged keeps the stored password") << "<mask>"
                                                         << "<mask>"
                                                         << "alt1" << true;
    QTest::newRow("new password with its repetition") << "neu1"
                                                      << "neu1"
                                                      << "neu1" << true;
    QTest::newRow("blanks around are trimmed") << " neu1 "
                                               << "neu1"
                                               << "neu1" << true;
    // Empty fields are an order to remove the password, quite unlike fields left with the mask,
    // which keep it.
    QTest::newRow("both cleared: no password") << ""
                                               << ""
                                               << "" << true;
    QTest::newRow("repetition differs") << "neu1"
                                        << "neu2"
                                        << "alt1" << false;
    // The repetition still holds the mask, which differs from "neu1", so the change is refused as
    // a wrong repetition.
    QTest::newRow("only the password typed") << "neu1"
                                             << "<mask>"
                                             << "alt1" << false;
}

void TestFrmEinst::passwords_keptSetClearedOrRefused() {
    QFETCH(QString, typed);
    QFETCH(QString, again);
    QFETCH(QString, opens);
    QFETCH(bool, saved);
    // Both records are written with known passwords. The second one is never touched in the window
    // and serves to show that saving the first does not disturb it.
    setStored("Programmstatus1",
              password::write(password::makeEmptyField(), password::Kind::Manual, "alt1", 1000));
    setStored("Programmstatus2",
              password::write(password::makeEmptyField(), password::Kind::Maintenance, "wart2", 1000));
    const QString before1 = stored("Programmstatus1");
    const QString before2 = stored("Programmstatus2");
    auto w = open();
    auto* field = w->findChild<QLineEdit*>("txtkennwort1");
    auto* repetition = w->findChild<QLineEdit*>("txtkennwort1w");
    // The fields show a fixed mask in place of the password, and the window recognises an
    // unchanged password by it. It therefore has to be there before anything is typed.
    QCOMPARE(field->text(), FrmEinst::passwordMask());
    QCOMPARE(repetition->text(), FrmEinst::passwordMask());
    QCOMPARE(field->echoMode(), QLineEdit::Password);
    if (typed != "<mask>")
        field->setText(typed);
    if (again != "<mask>")
        repetition->setText(again);

    QCOMPARE(w->cmdok(), saved);
    const QString after1 = stored("Programmstatus1");
    // Checked through the record functions and not by comparing text. A refused change has to
    // leave "alt1" valid, so this holds for both outcomes.
    QVERIFY(password::verify(after1, password::Kind::Manual, opens));
    QCOMPARE(password::state(after1, password::Kind::Manual),
             opens.isEmpty() ? password::State::NoPassword : password::State::Set);
    // Only the record's positions change; the filler and the other password stay.
    QCOMPARE(after1.left(200), before1.left(200));
    // The first 200 characters and those from index 305 on must be the same as before. Only
    // indexes 200 to 304 may differ, which is 105 characters.
    QCOMPARE(after1.mid(305), before1.mid(305));
    QCOMPARE(stored("Programmstatus2"), before2);
    if (!saved) {
        QCOMPARE(m_responder->shown.size(), 1);
        QCOMPARE(m_responder->shown[0].title, QStringLiteral("KVT420 Eingabefehler"));
        QCOMPARE(m_responder->shown[0].icon, MessageIcon::Error);
        QCOMPARE(w->findChild<QTabWidget*>("tab1")->currentIndex(), 7);
    }
    // Neither the old nor the new manual password may turn up in the log, whether the save went
    // through or not.
    const QString log = logTexts(m_station->path()).join('\n');
    QVERIFY(!log.contains("alt1") && !log.contains("neu1"));
}

void TestFrmEinst::backupFolder_programFolderRefusedOtherFolderTaken() {
    QTemporaryDir target;
    ScriptedFolderResponder folders;
    // One answer for each click: the program folder, another folder, and an empty text for a
    // dialog closed without a choice. The slash at the end makes sure that the program folder is
    // recognised even when it is written differently.
    folders.answers = {m_station->path() + "/", target.path(), QString()};
    auto w = open();
    auto* field = w->findChild<QLineEdit*>("txtpfad2");
    auto* choose = w->findChild<QPushButton*>("cmdpfad2");
    choose->click();
    // The refused folder must not get into the field, not even until Ok is pressed.
    QCOMPARE(field->text(), QString());
    QCOMPARE(m_responder->shown.size(), 1);
    QCOMPARE(m_responder->shown[0].title, QStringLiteral("KVT420 Eingabefehler"));
    choose->click();
    QCOMPARE(field->text(), QDir::toNativeSeparators(target.path()));
    choose->click(); // nothing chosen: the field keeps its folder and says so
    QCOMPARE(field->text(), QDir::toNativeSeparators(target.path()));
    QCOMPARE(m_responder->shown.size(), 2);
    QCOMPARE(m_responder->shown[1].title, QStringLiteral("KVT420 Bedienungsfehler"));
    QVERIFY(m_responder->shown[1].text.contains(QDir::toNativeSeparators(target.path())));
    QCOMPARE(folders.titles.size(), 3);
    QVERIFY(w->cmdok());
    // The path is stored as the field shows it, with the separators of the platform.
    QCOMPARE(stored("ASPfad2"), QDir::toNativeSeparators(target.path()));
}

void TestFrmEinst::save_takesEffectAtOnce() {
    // The main window has to exist before the settings window, which is given a pointer to it and
    // changes its timer on saving.
    Haupt haupt;
    {
        auto w = open(&haupt);
        w->findChild<QLineEdit*>("txtgrundtakt")->setText("500");
        // The list counts from 0 and the languages from 1, so index 1 is language 2.
        w->findChild<QComboBox*>("cbosprache")->setCurrentIndex(1);
        QVERIFY(w->cmdok());
    }
    QCOMPARE(station().config.Wartezeitgrundtakt, 500);
    // The interval of the timer itself has to change as well as the loaded configuration, or the
    // new tick would apply only after a restart.
    QCOMPARE(haupt.control<QTimer>("timervorgang")->interval(), 500);
    QCOMPARE(catalogue::language(), 2);
    // The language is also written to the station's language file, apart from the database row.
    // readLanguageFile returns an optional, which must hold a value here.
    QCOMPARE(*readLanguageFile(m_station->path()), 2);
    QCOMPARE(meldungstitel(Title::Warnung), QStringLiteral("KVT420 Warning"));
    QCOMPARE(logTexts(m_station->path()),
             (QStringList{"    Einstellungen geöffnet", "    Einstellungen gespeichert"}));
}

void TestFrmEinst::saveError_keepsTheWindowOpenWithoutTheSavedLine() {
    auto w = open();
    // The row is removed after the window has loaded it. The fields are filled and Ok is
    // available, but the save finds nothing to update.
    db().exec("DELETE FROM \"Einstellungen\"");
    w->findChild<QComboBox*>("cbosprache")->setCurrentIndex(2);
    QVERIFY(!w->cmdok());
    QCOMPARE(m_responder->shown.size(), 1);
    QCOMPARE(m_responder->shown[0].icon, MessageIcon::Error);
    QCOMPARE(m_responder->shown[0].title, QStringLiteral("KVT420 Bedienungsfehler"));
    QVERIFY(m_responder->shown[0].text.startsWith(textlesen("frmeinst", "speichern", "1") + "\n\n"));
    // The language chosen before the failed save must not take effect, and no language file may be
    // written. Both steps come only after the row has been stored.
    QCOMPARE(catalogue::language(), 1);
    QVERIFY(!QFile::exists(m_station->path("SPRACHE.DAT")));
    QCOMPARE(logTexts(m_station->path()), QStringList{"    Einstellungen geöffnet"});
}

void TestFrmEinst::unwritableLanguageFile_showsAccessMessageAndEndsAtOnce() {
    Haupt haupt;
    QVERIFY(QDir(m_station->path()).mkdir("SPRACHE.DAT")); // a folder of that name: no file can be written
    auto w = open(&haupt);
    w->findChild<QLineEdit*>("txtname")->setText("Neuer Name");
    w->findChild<QLineEdit*>("txtgrundtakt")->setText("777");
    // The changed port makes a restart message due. It must not come, because the program ends
    // with the access message first.
    w->findChild<QComboBox*>("cboportwaage")->setCurrentIndex(7); // would ask for a restart
    w->findChild<QPushButton*>("cmdok")->click();

    // Just the access message is shown, made up of the catalogue text and the station's folder.
    QCOMPARE(m_responder->shown.size(), 1);
    QCOMPARE(m_responder->shown[0].icon, MessageIcon::Error);
    QCOMPARE(m_responder->shown[0].title, QStringLiteral("KVT420 Bedienungsfehler"));
    QCOMPARE(m_responder->shown[0].text, textlesen("global", "Zugriffsrecht", "1") + " " +
                                             QDir::toNativeSeparators(m_station->path()) + ".");
    QVERIFY(programend::ended());
    QCOMPARE(w->result(), int(QDialog::Rejected));
    // The row was written before; nothing of the window runs after the end.
    QCOMPARE(logTexts(m_station->path()),
             (QStringList{"    Einstellungen geöffnet", "Programmende ----------"}));
    // The tick of 777 was stored but must not reach the running timer, since loading the new
    // settings belongs to the part that is skipped.
    QVERIFY(haupt.control<QTimer>("timervorgang")->interval() != 777);
    // Opened separately and only for reading, so that the check does not depend on the state of
    // the main connection after the program end.
    Database check = Database::open(m_station->path("kvt420.mdb"), Database::Mode::ReadOnly);
    Statement name = check.prepare("SELECT \"Name\" FROM \"Einstellungen\"");
    QVERIFY(name.step());
    QCOMPARE(name.text(0), QStringLiteral("Neuer Name"));
}

void TestFrmEinst::reloadError_showsTheConfigurationTextAndStillCloses() {
    auto w = open();
    // Dropped after the window has read its data. Saving still works, and the error arises only
    // when the configuration is loaded again afterwards.
    dropSettingsField("Probenahmeaktiv"); // saved by no window, read by every reload
    w->findChild<QLineEdit*>("txtname")->setText("Neuer Name");
    // The save counts as successful because the row is stored; the failed reload is reported but
    // does not keep the window open.
    QVERIFY(w->cmdok());
    QCOMPARE(m_responder->shown.size(), 1);
    QCOMPARE(m_responder->shown[0].icon, MessageIcon::Error);
    QCOMPARE(m_responder->shown[0].title, QStringLiteral("KVT420 Bedienungsfehler"));
    const QString text = m_responder->shown[0].text;
    QVERIFY2(text.startsWith(textlesen("global", "einstellungenladen", "fehler") + "\n\n1 "),
             qPrintable(text));
    // The message has to name the column that could not be read, and the text for a failed save
    // must not appear.
    QVERIFY2(text.contains("Probenahmeaktiv"), qPrintable(text));
    QVERIFY(!text.contains(textlesen("frmeinst", "speichern", "1")));
    QCOMPARE(stored("Name"), QStringLiteral("Neuer Name"));
    QCOMPARE(w->result(), int(QDialog::Accepted));
    QCOMPARE(logTexts(m_station->path()),
             (QStringList{"    Einstellungen geöffnet", "    Einstellungen gespeichert"}));
}

void TestFrmEinst::escape_cancelsWithItsLogLine() {
    auto w = open();
    activate(*w);
    auto* name = w->findChild<QLineEdit*>("txtname");
    // Escape is pressed in a field with changed text, so the key has to reach the window from
    // there and the edit has to be discarded.
    name->setFocus();
    QVERIFY(name->hasFocus());
    name->setText("Verworfen");
    QTest::keyClick(name, Qt::Key_Escape);
    QCOMPARE(w->result(), int(QDialog::Rejected));
    QVERIFY(!w->isVisible());
    QCOMPARE(stored("Name"), QStringLiteral("Milchhof Nord"));
    QCOMPARE(logTexts(m_station->path()),
             (QStringList{"    Einstellungen geöffnet", "    Einstellungen abgebrochen"}));
}

void TestFrmEinst::enterOnOk_savesAndCloses() {
    auto w = open();
    activate(*w);
    w->findChild<QLineEdit*>("txtname")->setText("Per Enter");
    auto* language = w->findChild<QWidget*>("cbosprache");
    language->setFocus();
    QTest::keyClick(language, Qt::Key_Return); // the chain's end: "&Ok"
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("cmdok"));
    // The first Enter only moves the focus to Ok. It takes a second one on the button itself to
    // save.
    QVERIFY(w->isVisible());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(w->result(), int(QDialog::Accepted));
    QCOMPARE(stored("Name"), QStringLiteral("Per Enter"));
    // value(1) is the line after the one for opening. It gives an empty text if there is none, so
    // the test fails instead of reading past the end.
    QCOMPARE(logTexts(m_station->path()).value(1), QStringLiteral("    Einstellungen gespeichert"));
}

void TestFrmEinst::hourglass_whileOpeningAndCompactingButNotOverMessages() {
    // The usual responder is removed before the recorder is created, so that the messages reach
    // the recorder.
    m_responder.reset();
    CursorRecorder recorder;
    db().exec("DELETE FROM \"Einstellungen\"");
    {
        auto w = open(); // the load error is reported while the window is being opened
        // The empty table makes loading fail inside the constructor, where the hourglass is still
        // on. This one message is therefore expected with it; once the window is open, the cursor
        // must be normal again.
        QCOMPARE(recorder.hourglass, QList<bool>{true});
        QVERIFY(!QApplication::overrideCursor());
    }
    // The settings row was deleted above, so a new copy of the database is needed. It must be
    // closed before the file is replaced and opened again afterwards.
    Connections::instance().closeAll();
    QVERIFY(QFile::remove(m_station->path("kvt420.mdb")));
    QVERIFY(QFile::copy(m_station->path("kvt420.neu"), m_station->path("kvt420.mdb")));
    QFile::setPermissions(m_station->path("kvt420.mdb"), QFile::ReadOwner | QFile::WriteOwner);
    Connections::instance().openMain();
    // Both lists are emptied together: the last comparison relies on one cursor entry for each
    // message shown.
    recorder.hourglass.clear();
    recorder.shown.clear();
    // Compacting runs once without a failure and once with one after the copy. In both cases the
    // program ends and the hourglass is gone.
    for (const auto stage : {compaction::Stage::None, compaction::Stage::AfterCompactCopy}) {
        compaction::setFailureForTest(stage);
        auto w = open();
        w->findChild<QPushButton*>("cmdreorg")->click();
        // Put back before the checks, since a failing QVERIFY leaves the function at once and the
        // setting would then stay on for later tests.
        compaction::setFailureForTest(compaction::Stage::None);
        QVERIFY(programend::ended());
        QVERIFY(!QApplication::overrideCursor());
        // The second round needs a running program and an open database again, so the program end
        // is left and the connection reopened before the loop goes on.
        test::leaveProgramEnd();
        Connections::instance().openMain();
    }
    QVERIFY(recorder.shown.size() >= 2);
    // One false for each message: while compacting, the hourglass has to be taken away whenever
    // something is shown to the user.
    QCOMPARE(recorder.hourglass, QList<bool>(recorder.shown.size(), false));
}

void TestFrmEinst::loadError_showsTheMessageAndCannotSave() {
    // Done before the window opens, in contrast to the save error test, so it is loading that
    // fails.
    db().exec("DELETE FROM \"Einstellungen\"");
    auto w = open();
    QCOMPARE(m_responder->shown.size(), 1);
    QCOMPARE(m_responder->shown[0].title, QStringLiteral("KVT420 Bedienungsfehler"));
    QVERIFY(m_responder->shown[0].text.startsWith(textlesen("frmeinst", "laden", "1") + "\n\n"));
    // With nothing loaded the fields do not reflect the stored settings, so Ok is disabled and
    // they cannot be written over them.
    QVERIFY(!w->findChild<QPushButton*>("cmdok")->isEnabled());
}

void TestFrmEinst::cancel_savesNothing() {
    auto w = open();
    w->findChild<QLineEdit*>("txtname")->setText("Verworfen");
    // A changed language as well as a changed name: neither the database, the running language nor
    // the language file may take anything from a cancelled window.
    w->findChild<QComboBox*>("cbosprache")->setCurrentIndex(4);
    w->findChild<QPushButton*>("cmdabbrechen")->click();
    QCOMPARE(w->result(), int(QDialog::Rejected));
    QCOMPARE(stored("Name"), QStringLiteral("Milchhof Nord"));
    QCOMPARE(catalogue::language(), 1);
    QVERIFY(!QFile::exists(m_station->path("SPRACHE.DAT")));
    QCOMPARE(logTexts(m_station->path()),
             (QStringList{"    Einstellungen geöffnet", "    Einstellungen abgebrochen"}));
}

// The office buttons of the main window, the settings among them, open their windows.
void TestFrmEinst::mainWindowButton_opensTheWindow_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("window");
    QTest::newRow("settings") << "cmdeinstellungen"
                              << "frmeinst";
    QTest::newRow("journal") << "cmdliste"
                             << "AusJournal";
    QTest::newRow("barcode labels") << "cmdbarcode"
                                    << "AusdruckBarcode";
}

void TestFrmEinst::mainWindowButton_opensTheWindow() {
    QFETCH(QString, button);
    QFETCH(QString, window);
    Haupt haupt;
    // Connects the buttons of the main window with their windows. It has to come before the click.
    attachOfficeWindows(haupt);
    auto* b = haupt.control<QPushButton>(button);
    QVERIFY(b->isEnabled());
    QString opened;
    // Set before the click, which returns only once the modal window has closed. The lambda runs
    // in that window's event loop, notes its name and rejects it; if nothing opened, the name
    // stays empty and the comparison fails.
    QTimer::singleShot(0, [&] {
        auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        opened = modal ? modal->objectName() : QString();
        if (modal)
            modal->reject();
    });
    b->click();
    QCOMPARE(opened, window);
}

void TestFrmEinst::protokollButton_opensTheViewer() {
    auto w = open();
    activate(*w);
    QString opened;
    // Set in advance for the same reason as with the main window's buttons. The viewer is closed
    // here with its own button instead of by rejecting it.
    QTimer::singleShot(0, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        opened = modal ? modal->objectName() : QString();
        if (modal)
            modal->findChild<QPushButton*>("cmdschliessen")->click();
    });
    w->findChild<QPushButton*>("cmdProtokoll")->click();
    QCOMPARE(opened, QStringLiteral("Protokoll"));
    // The log lines of windows opened from the settings are indented further than those of the
    // settings window itself.
    QCOMPARE(logTexts(m_station->path()).value(1), QStringLiteral("        Protokoll geöffnet"));
}

void TestFrmEinst::compactButton_releasesTheDatabaseAndEndsTheProgram() {
    auto w = open();
    auto* button = w->findChild<QPushButton*>("cmdreorg");
    QVERIFY(button->isEnabled());
    button->click();
    // Pressing the button does not bring the user back to the settings: the program end is reached
    // while the click is being handled.
    QVERIFY(programend::ended());
    QCOMPARE(programend::exitStatus(), ExitStatus::RestartWanted); // the station's service starts it again
    QVERIFY(logTexts(m_station->path()).contains("        Datenbankreorganisation gestartet"));
    // The window closes as rejected, so the settings on screen are not saved along with the
    // compaction.
    QCOMPARE(w->result(), int(QDialog::Rejected));
}

QTEST_MAIN(TestFrmEinst)
#include "tst_frmeinst.moc"
