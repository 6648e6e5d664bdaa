/*
 * Runs the program's start inside the test process, on a temporary station folder, and checks the
 * window, the messages, the log and the exit status it leads to. The start has two stages: the
 * splash stage comes first, and only if it succeeds is the main window built and loaded. Messages
 * go to a scripted responder that records them, so a failing start can be judged by what it would
 * have shown. Folder, language, message titles, connections and the program's end are shared by
 * the whole process, so they are set up before each test and the folder and connections are
 * released after it.
 */
#include "TestSupport.h"
#include "app/FrmStart.h"
#include "app/Haupt.h"
#include "app/StartSequence.h"
#include "core/InstanceLock.h"
#include "core/Messages.h"
#include "core/ProgramEnd.h"
#include "core/ProgramFolder.h"
#include "database/Connections.h"
#include "database/Database.h"
#include "log/EventLog.h"
#include "reception/StationContext.h"
#include "support/ScriptedResponder.h"
#include "texts/Catalogue.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>

using namespace kvt;
using test::logTexts;

namespace {

// A missing file and an empty one both give an empty array, so only a comparison with non-empty
// content also proves that the file is there.
QByteArray fileContent(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

class TestStart : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void firstStart_createsDatabaseFromTemplateAndEndsCleanly();
    void languageFile_choosesTheTitlesLanguage();
    void damagedDatabase_endsWithMessageAndKeepsTheFile();
    void missingLogOfExistingStation_endsAtTheSplash();
    void wrongLogPassword_endsWithMessage();
    void damagedCatalogue_endsWithMessage();
    void unusableProgramFolder_endsWithMessage();
    void folderHeldByAnotherProgram_endsAtTheSplashTouchingNothing();
    void zeroProcessInterval_leavesTheProcessTimerStopped();
    void mainWindow_showsModeLayouts();
    void endDuringAStartMessage_endsTheStartToo();

private:
    bool start();
    // Members are destroyed in reverse order, so the window goes before the responder and the
    // folder.
    std::unique_ptr<test::StationFolder> m_station;
    std::unique_ptr<ScriptedResponder> m_responder;
    std::unique_ptr<Haupt> m_haupt;
};

// Qt Test calls this before each test. The resets undo what an earlier test left in the process:
// an ended program, a filled station context, or language 3 with its French message titles, which
// would break the tests that expect German ones.
void TestStart::init() {
    m_station = std::make_unique<test::StationFolder>();
    setProgramFolder(m_station->path());
    m_responder = std::make_unique<ScriptedResponder>();
    programend::reset();
    station() = StationContext{};
    authorisation() = Authorisation{};
    catalogue::setLanguage(1);
    resetMessageTitles();
}

// Runs after a failed test too, so the window may never have been built. It goes first, while the
// connections and the responder still exist. The folder object stays until the next init()
// replaces it.
void TestStart::cleanup() {
    m_haupt.reset();
    Connections::instance().closeAll();
    m_responder.reset();
    setProgramFolder(QString());
}

// False means that either stage failed; m_haupt is still null if it was the splash stage and set
// if it was the loading.
bool TestStart::start() {
    // Without SPRACHE.DAT the language window opens; confirm its preselected Deutsch.
    QTimer answer;
    // A modal window runs its own event loop and holds up the code below until it is closed, so
    // the click has to come from a timer set beforehand. Its name is checked so that no other
    // modal window is answered.
    connect(&answer, &QTimer::timeout, [] {
        if (auto* w = QApplication::activeModalWidget(); w && w->objectName() == "spracheneu")
            w->findChild<QPushButton*>("cmdok")->click();
    });
    answer.start(10);
    // The "o" starts the program without devices, so no scale or relay has to be present.
    StartSequence seq({"KVT420", "o"});
    FrmStart splash;
    if (!seq.splash(splash))
        return false;
    m_haupt = std::make_unique<Haupt>();
    return seq.load(*m_haupt);
}

void TestStart::firstStart_createsDatabaseFromTemplateAndEndsCleanly() {
    QVERIFY(!QFile::exists(m_station->path("kvt420.mdb")));
    QVERIFY(start());
    QVERIFY(m_responder->shown.isEmpty());
    QVERIFY(QFile::exists(m_station->path("kvt420.mdb")));
    QCOMPARE(fileContent(m_station->path("SPRACHE.DAT")), QByteArray("1\n"));
    QCOMPARE(m_haupt->windowTitle(), QStringLiteral("KVT 420; 2019.0.1 - 05.04.2016"));
    // The value comes from the new database, and the next check shows that it reached the timer
    // too.
    QCOMPARE(station().config.Wartezeitgrundtakt, 250);
    QCOMPARE(m_haupt->control<QTimer>("timervorgang")->interval(), 250);
    QVERIFY(m_haupt->control<QRadioButton>("optaktiv")->isChecked());
    auto* years = m_haupt->control<QComboBox>("cbojahr");
    // "Alle" plus 93 years; counted on from 2008 in the second entry, they reach 2100.
    QCOMPARE(years->count(), 1 + 93);
    QCOMPARE(years->itemText(0), QStringLiteral("Alle"));
    QCOMPARE(years->itemText(1), QStringLiteral("2008"));
    // Entry 0 is not a month, so März, the third month, is at index 3. The days have such an extra
    // entry too: 31 + 1 = 32.
    QCOMPARE(m_haupt->control<QComboBox>("cbomonat")->itemText(3), QStringLiteral("März"));
    QCOMPARE(m_haupt->control<QComboBox>("cboTag")->count(), 32);
    QVERIFY(m_haupt->control<QLabel>("pandatum")
                ->text()
                .contains(QRegularExpression("^\\d\\d\\.\\d\\d\\.\\d{4}   \\d\\d:\\d\\d:\\d\\d$")));

    m_haupt->close(); // the frame's close button is "&Ende"
    QVERIFY(programend::ended());
    QCOMPARE(programend::exitStatus(), ExitStatus::Orderly);
    QCOMPARE(fileContent(m_station->path("Status.dat")), QByteArray("0\n"));
    // The whole log is compared, so an additional entry, such as an error in between, would fail
    // here as well.
    QCOMPARE(logTexts(m_station->path()),
             (QStringList{"Programmstart ----------", "    Modus Manueller Betrieb aktiviert",
                          "Programmende ----------"}));
}

void TestStart::languageFile_choosesTheTitlesLanguage() {
    QFile f(m_station->path("SPRACHE.DAT"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The stray "x" shows that the leading digit is enough. The file is then rewritten in its
    // plain form, "3" and a line end.
    f.write("3x\n");
    f.close();
    QVERIFY(start());
    QCOMPARE(catalogue::language(), 3);
    QCOMPARE(fileContent(m_station->path("SPRACHE.DAT")), QByteArray("3\n"));
    QCOMPARE(meldungstitel(Title::Warnung), QStringLiteral("KVT420 Avertissement"));
    QCOMPARE(m_haupt->control<QComboBox>("cbomonat")->itemText(2), QStringLiteral("février"));
}

void TestStart::damagedDatabase_endsWithMessageAndKeepsTheFile() {
    QFile f(m_station->path("kvt420.mdb"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Not an SQLite file, since the header is missing, and not empty either, so it cannot pass for
    // a new database.
    f.write(QByteArray(8192, 'k'));
    f.close();
    QVERIFY(!start());
    QVERIFY(programend::ended());
    QCOMPARE(programend::exitStatus(), ExitStatus::StartFailed); // someone has to look: no restart
    // QCOMPARE leaves the test if the count differs, so shown[0] exists in the lines below.
    QCOMPARE(m_responder->shown.size(), 1);
    QCOMPARE(m_responder->shown[0].icon, MessageIcon::Error);
    QCOMPARE(m_responder->shown[0].title, QStringLiteral("KVT420 Bedienungsfehler"));
    QVERIFY(m_responder->shown[0].text.contains(QDir::toNativeSeparators(m_station->path("kvt420.mdb"))));
    // Byte for byte the same: the start neither repaired the file nor put the template in its
    // place.
    QCOMPARE(fileContent(m_station->path("kvt420.mdb")), QByteArray(8192, 'k'));
}

void TestStart::missingLogOfExistingStation_endsAtTheSplash() {
    // The copied template makes this an existing station. In a new one the missing log would
    // simply be installed.
    QVERIFY(QFile::copy(m_station->path("kvt420.neu"), m_station->path("kvt420.mdb")));
    QVERIFY(QFile::remove(m_station->path("kvt420.dat")));
    QVERIFY(!start());
    QCOMPARE(m_responder->shown.size(), 1);
    QCOMPARE(m_responder->shown[0].text, QStringLiteral("'kvt420.dat' "));
    QVERIFY(!QFile::exists(m_station->path("kvt420.dat")));
}

void TestStart::wrongLogPassword_endsWithMessage() {
    QFile ini(m_station->path("kvt420.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[Log]\nPassword=falsch\n");
    ini.close();
    QVERIFY(!start());
    QCOMPARE(m_responder->shown.size(), 1);
    QVERIFY(m_responder->shown[0].text.contains("kvt420.dat"));
    // The log is opened before the working database is created, so a start that fails there leaves
    // no database behind.
    QVERIFY(!QFile::exists(m_station->path("kvt420.mdb")));
}

void TestStart::damagedCatalogue_endsWithMessage() {
    QFile f(m_station->path("texte.mdb"));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QByteArray(4096, 't'));
    f.close();
    // With the language already chosen, the language window does not open, and the one message
    // counted below is about the catalogue.
    QFile lang(m_station->path("SPRACHE.DAT"));
    QVERIFY(lang.open(QIODevice::WriteOnly));
    lang.write("1\n");
    lang.close();
    QVERIFY(!start());
    QVERIFY(programend::ended());
    QCOMPARE(m_responder->shown.size(), 1);
    QVERIFY(m_responder->shown[0].text.contains("texte.mdb"));
}

void TestStart::unusableProgramFolder_endsWithMessage() {
    // A path inside the station folder that is never created.
    setProgramFolder(m_station->path("gibt es nicht"));
    QVERIFY(!start());
    QCOMPARE(m_responder->shown.size(), 1);
    QCOMPARE(m_responder->shown[0].text, "Auf den Programmordner kann nicht zugegriffen werden: " +
                                             QDir::toNativeSeparators(m_station->path("gibt es nicht")) +
                                             ".");
}

void TestStart::folderHeldByAnotherProgram_endsAtTheSplashTouchingNothing() {
    // Holds the folder until the test ends. It belongs to the same process, so the lock has to
    // work between two objects and not just between two programs.
    InstanceLock other;
    QCOMPARE(other.take(m_station->path()), InstanceLock::Result::Taken);
    // Listed after the lock was taken, so anything the lock itself puts into the folder is in both
    // lists.
    const QStringList before = QDir(m_station->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    QVERIFY(!start());
    QVERIFY(!programend::ended()); // the program's end never ran: it would write into the folder
    QCOMPARE(m_responder->shown.size(), 1);
    QCOMPARE(m_responder->shown[0].icon, MessageIcon::Information);
    QVERIFY(m_responder->shown[0].text.contains("läuft bereits für den Stationsordner " +
                                                QDir::toNativeSeparators(m_station->path()) + "."));
    QCOMPARE(QDir(m_station->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    QCOMPARE(logTexts(m_station->path()), QStringList{});
}

namespace {
// Answers the first message by ending the program, as a SIGTERM while the message waits does.
struct EndingResponder : MessageResponder {
    // Takes over from the responder that init() made. The destructor leaves none set and does not
    // give the earlier one back.
    EndingResponder() { Messages::setResponder(this); }
    ~EndingResponder() override { Messages::setResponder(nullptr); }
    // The end runs inside the message call, so the start sequence gets control back with the
    // program already ended and has to notice that by itself.
    bool respond(const Message& message) override {
        shown << message.text;
        programend::ordnungsende();
        return false;
    }
    QStringList shown;
};
} // namespace

void TestStart::endDuringAStartMessage_endsTheStartToo() {
    QVERIFY(start()); // a station exists; now its scale cannot be found
    // The first run's window and connections must be gone before the database is opened directly
    // and started on a second time.
    m_haupt.reset();
    Connections::instance().closeAll();
    {
        // The inner block closes this connection before the second start opens the same file.
        Database db = Database::open(m_station->path("kvt420.mdb"), Database::Mode::ReadWrite);
        db.exec("UPDATE \"Einstellungen\" SET \"Waage\" = 1, \"relais\" = 1");
    }
    QFile ports(m_station->path("ports.ini"));
    QVERIFY(ports.open(QIODevice::WriteOnly));
    ports.write("[Ports]\n");
    // Assigns all 32 ports to paths that do not exist: for n = 1 both %1 become 1 and %2 the
    // folder, giving COM1=<folder>/kein-geraet-1. The search then cannot find a real device on the
    // test machine.
    for (int n = 1; n <= 32; ++n)
        ports.write(QStringLiteral("COM%1=%2/kein-geraet-%1\n").arg(n).arg(m_station->path()).toUtf8());
    ports.close();
    // Created only now because the first start had to run to its end with the normal responder.
    EndingResponder ending;
    // No "o" this time, so the start does look for its devices.
    StartSequence seq({"KVT420"});
    FrmStart splash;
    QVERIFY(seq.splash(splash));
    m_haupt = std::make_unique<Haupt>();
    QVERIFY(!seq.load(*m_haupt));
    // Just one message: once the program has ended, the start must not go on to ask about the next
    // device.
    QCOMPARE(ending.shown.size(), 1);
    const QStringList log = logTexts(m_station->path());
    QCOMPARE(log.last(), QStringLiteral("Programmende ----------"));
    // One entry from each start. The first window was destroyed without being closed.
    QCOMPARE(log.filter("Programmstart").size(), 2);
    // The start must not go on into automatic mode after the end, nor leave the process timer
    // running.
    QVERIFY(!log.join('\n').contains("Automatikbetrieb"));
    QVERIFY(!m_haupt->view().timervorgang->isActive());
}

void TestStart::zeroProcessInterval_leavesTheProcessTimerStopped() {
    Haupt h;
    // A QTimer with interval 0 fires whenever the event loop is idle, so zero has to mean stopped
    // and not as fast as possible.
    h.setProcessInterval(0);
    QVERIFY(!h.processTimerAllowed());
    QVERIFY(!h.control<QTimer>("timervorgang")->isActive());
    h.setProcessInterval(500);
    QCOMPARE(h.control<QTimer>("timervorgang")->interval(), 500);
}

void TestStart::mainWindow_showsModeLayouts() {
    Haupt h;
    // Needed for the checks below: isVisible() is false for the children of a window that is not
    // shown.
    h.show();
    auto visible = [&](const char* name) { return h.control<QWidget>(name)->isVisible(); };
    // The three modes are set one after another on the same window, so each layout must also hide
    // what the one before it showed; "txtname", for instance, is visible here and hidden in manual
    // mode.
    h.showLayout(Haupt::Mode::Automatic);
    QVERIFY(visible("txtname") && visible("txteinzelgewicht") && !visible("grdlieferungen") &&
            !visible("cmdliste"));
    QVERIFY(!visible("txtgesamtgewicht") && !visible("cmdpumpeein") && visible("cmdende"));
    h.showLayout(Haupt::Mode::Manual);
    QVERIFY(!visible("txtname") && visible("grdlieferungen") && visible("cmdliste") &&
            !visible("cmdeinstellungen"));
    QVERIFY(!visible("txtpumpe") && visible("panprobenahme"));
    h.showLayout(Haupt::Mode::Maintenance);
    QVERIFY(visible("txtgesamtgewicht") && visible("cmdpumpeein") && visible("cmdeinstellungen") &&
            !visible("grdlieferungen"));
    // Three widgets share this object name, so a lookup by name alone gives just one of them.
    QCOMPARE(h.findChildren<QWidget*>("cmdAlle").size(), 3);
}

// Needs a full QApplication because the tests create widgets.
QTEST_MAIN(TestStart)
#include "tst_start.moc"
