// The backup and restore windows: their entries, the whole flows with their messages, the program
// end, the remembered folder, and disks swapped in the removable drive.
#include "BackupFixture.h"
#include "TestSupport.h"
#include "backup/Backup.h"
#include "backup/RSichern.h"
#include "backup/Sichern.h"
#include "core/FolderDialog.h"
#include "core/Messages.h"
#include "core/ProgramEnd.h"
#include "core/ProgramFolder.h"
#include "database/Connections.h"
#include "support/ScriptedResponder.h"
#include "texts/Catalogue.h"
#include "texts/WindowTextAudit.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QtTest>

using namespace kvt;
using test::logTexts;

namespace {

// Answers message boxes; a message asking for a disk puts the next scripted disk into the drive.
class DiskSwapResponder : public MessageResponder {
public:
    // Installs itself as the responder for the whole process. The drive is borrowed and must
    // outlive this object; it may be null when no disks are involved, and the ask text then has no
    // effect.
    DiskSwapResponder(test::TestDrive* drive, const QString& askText) : m_drive(drive), m_askText(askText) {
        Messages::setResponder(this);
    }
    // Sets no responder rather than the one before, so two of these must not be nested; the cases
    // keep them in separate blocks.
    ~DiskSwapResponder() override { Messages::setResponder(nullptr); }
    // Records the message first, then acts on it. A question takes the next scripted answer and
    // counts as No once the list is empty. Another message inserts the next disk if it contains
    // the ask text, so a request changes the drive before the program reads it again.
    bool respond(const Message& m) override {
        shown.append(m);
        if (m.question)
            return answers.isEmpty() ? false : answers.takeFirst();
        if (m_drive && m.text.contains(m_askText) && !inserts.isEmpty())
            m_drive->insert(inserts.takeFirst());
        return false;
    }
    QStringList texts() const {
        QStringList t;
        for (const Message& m : shown)
            t << m.text;
        return t;
    }
    QList<Message> shown;
    // Used up from the front, one per question.
    QList<bool> answers;
    // Disk numbers in the order the operator offers them, which may deliberately be the wrong one.
    QList<int> inserts;

private:
    test::TestDrive* m_drive;
    QString m_askText;
};

// Looks up a text the way the window does, by control and property, so the cases compare against
// the catalogue and not against fixed wording.
QString sichernText(const char* control, const char* property) {
    return catalogueText("sichern", control, property);
}
QString rsichernText(const char* control, const char* property) {
    return catalogueText("rsichern", control, property);
}

} // namespace

// Each case gets a new station from init() and drives the windows by calling cmdpfad() and cmdok()
// directly, while scripted responders answer the messages and folder dialogs. A finished backup or
// restore is read from programend, which records the end and its exit status while the test
// process runs on.
class TestBackupWindows : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void windows_haveEveryCaptionInEveryLanguage();
    void sichernEntry_opensWindow_cancelGoesOn();
    void rsichernEntry_opensWindow_cancelGoesOn();
    void backupToFolder_compactsCopiesRemembersAndEnds();
    void chooseProgramFolder_isRefused();
    void unwritableTarget_windowStaysUsable();
    void backupOntoDisks_thenRestoreFromDisks();
    void restoreFromFolder_replacesDatabaseAndEnds();
    void restoreNonDatabase_refusedWithNothingChanged();
    void restoreQuestionAnsweredNo_nothingChanged();
    void restoreChooseWrongFile_emptiesField();
    void backupToFolder_restoredThroughTheProposedSource();
    void emptyTarget_asksForAFolder();
    void driveNotMounted_noDiskWrittenAndAskedAgain_data();
    void driveNotMounted_noDiskWrittenAndAskedAgain();

private:
    // Writes the removable drive into the station's ini file. The cases call it before they create
    // a window.
    void useDrive(const QString& mountPoint);
    // Replaced by init() for each case, which deletes the folder of the case before.
    std::unique_ptr<test::StationFolder> m_station;
    QString path(const QString& name) const { return m_station->path(name); }
};

// The order matters: the database file must exist and the folder be set before openMain(). Title,
// end state and remembered folder live beyond a single case and are put back here, so that no case
// starts with the traces of another.
void TestBackupWindows::init() {
    m_station = std::make_unique<test::StationFolder>();
    test::makeStation(path("kvt420.mdb"), 200);
    setProgramFolder(m_station->path());
    Connections::instance().setProgramFolder(m_station->path());
    Connections::instance().openMain();
    catalogue::setLanguage(1);
    resetMessageTitles();
    programend::reset();
    backup::rememberPath(QString());
}

// Closes the connections while the station folder still exists; the next init() deletes it.
void TestBackupWindows::cleanup() {
    Connections::instance().closeAll();
    programend::reset();
    setProgramFolder(QString());
}

void TestBackupWindows::useDrive(const QString& mountPoint) {
    QSettings ini(path("kvt420.ini"), QSettings::IniFormat);
    ini.setValue("Backup/RemovableDrive", mountPoint);
    ini.sync();
}

// The object names are checked because the catalogue lookups use the same names. The gaps of both
// windows are joined, so one failure lists them together.
void TestBackupWindows::windows_haveEveryCaptionInEveryLanguage() {
    ScriptedResponder quiet;
    Sichern s(m_station->path());
    RSichern r(m_station->path());
    QCOMPARE(s.objectName(), QStringLiteral("sichern"));
    QCOMPARE(r.objectName(), QStringLiteral("rsichern"));
    const QStringList missing = test::missingWindowTexts(&s) + test::missingWindowTexts(&r);
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join("; ")));
}

void TestBackupWindows::sichernEntry_opensWindow_cancelGoesOn() {
    ScriptedResponder quiet;
    QString opened;
    // Queued before the entry is called, because sichern() returns only when its window is closed.
    // The timer fires inside the window's event loop and presses Cancel there. Without a modal
    // window the name stays empty and the comparison below fails.
    QTimer::singleShot(0, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        opened = modal ? modal->objectName() : QString();
        if (modal)
            modal->findChild<QPushButton*>("cmdabbrechen")->click();
    });
    sichern(nullptr);
    QCOMPARE(opened, QStringLiteral("sichern"));
    QCOMPARE(logTexts(m_station->path()),
             QStringList({"    Daten sichern geöffnet", "    Sicherung beendet"}));
    QVERIFY(!programend::ended());
    // Cancelling must leave the database connections in use, since the program goes on.
    QVERIFY(!Connections::instance().isReleased());
}

void TestBackupWindows::rsichernEntry_opensWindow_cancelGoesOn() {
    ScriptedResponder quiet;
    QString opened;
    QString shown;
    QTimer::singleShot(0, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        opened = modal ? modal->objectName() : QString();
        if (modal) {
            // Read while the window is still open, before Cancel closes it.
            shown = modal->findChild<QLineEdit*>("txtpfad")->text();
            modal->findChild<QPushButton*>("cmdabbrechen")->click();
        }
    });
    rsichern(nullptr);
    QCOMPARE(opened, QStringLiteral("rsichern"));
    // With no remembered folder the proposal is the bare file name.
    QCOMPARE(shown, QStringLiteral("KVT420.MDB"));
    QCOMPARE(logTexts(m_station->path()),
             QStringList({"    Daten rücksichern geöffnet", "    Rücksicherung beendet"}));
    QVERIFY(!programend::ended());
}

void TestBackupWindows::backupToFolder_compactsCopiesRemembersAndEnds() {
    QTemporaryDir target;
    ScriptedResponder messages;
    ScriptedFolderResponder folders;
    // The final slash is dropped on the way into the field, as the comparison below shows.
    folders.answers = {target.path() + "/"};
    Sichern w(m_station->path());
    w.cmdpfad();
    QCOMPARE(folders.titles, QStringList{sichernText("pfad", "8")});
    QCOMPARE(w.findChild<QLineEdit*>("txtpfad")->text(), target.path());
    QVERIFY(w.cmdok());
    QVERIFY(programend::ended());
    QCOMPARE(programend::exitStatus(), ExitStatus::RestartWanted); // the station's service starts it again
    // A single message for the whole run: the target test, the compaction and the copy report
    // nothing when they succeed.
    QCOMPARE(messages.shown.size(), 1);
    QCOMPARE(messages.shown[0].text,
             sichernText("ok", "1") + "kvt420" + sichernText("ok", "2") + "\n\n" + sichernText("ok", "3"));
    QCOMPARE(messages.shown[0].icon, MessageIcon::Information);
    QVERIFY(QFile::exists(path("DATEN.SIC")));
    // The copy is compared with the station's database as it is after the compaction, so the
    // compaction has to come before the copy.
    QVERIFY(test::readFile(target.filePath("kvt420.mdb")) == test::readFile(path("kvt420.mdb")));
    // 200 suppliers and the placeholder make 201 rows.
    QCOMPARE(test::supplierCount(target.filePath("kvt420.mdb")), qint64(201));
    QCOMPARE(backup::rememberedPath(), target.path());
    QCOMPARE(test::readFile(path("Status.dat")), QByteArray("0\n"));
}

void TestBackupWindows::chooseProgramFolder_isRefused() {
    ScriptedResponder messages;
    ScriptedFolderResponder folders;
    folders.answers = {m_station->path() + "/"};
    // Gives the field a value beforehand, so the case can show that a refused choice leaves it
    // alone.
    backup::rememberPath("/srv/sicherung");
    Sichern w(m_station->path());
    w.cmdpfad();
    QCOMPARE(messages.shown.size(), 1);
    QCOMPARE(messages.shown[0].text, sichernText("pfad", "9"));
    QCOMPARE(messages.shown[0].title, meldungstitel(Title::Eingabefehler));
    QCOMPARE(w.findChild<QLineEdit*>("txtpfad")->text(), QStringLiteral("/srv/sicherung"));
}

void TestBackupWindows::unwritableTarget_windowStaysUsable() {
    QTemporaryDir dir;
    QVERIFY(test::writeFile(dir.filePath("datei"), "x"));
    ScriptedResponder messages;
    Sichern w(m_station->path());
    // Set directly in the field, past the check in cmdpfad(), so that cmdok() itself has to find
    // the bad target.
    w.findChild<QLineEdit*>("txtpfad")->setText(dir.filePath("datei/ordner"));
    const QByteArray before = test::readFile(path("kvt420.mdb"));
    QVERIFY(!w.cmdok());
    QVERIFY(!programend::ended());
    QCOMPARE(messages.shown.size(), 1);
    QCOMPARE(messages.shown[0].title, meldungstitel(Title::Bedienungsfehler));
    QVERIFY(messages.shown[0].text.startsWith(sichernText("pfad", "2") + dir.filePath("datei/ordner")));
    QVERIFY(w.findChild<QPushButton*>("cmdok")->isEnabled());
    QVERIFY(!Connections::instance().isReleased());
    // Unchanged bytes show that the target is tested before the compaction rewrites the database.
    QVERIFY(test::readFile(path("kvt420.mdb")) == before);
}

void TestBackupWindows::backupOntoDisks_thenRestoreFromDisks() {
    // init() has already opened the small database, so it is closed before its file is replaced by
    // a larger one.
    Connections::instance().closeAll();
    QFile::remove(path("kvt420.mdb"));
    // Large enough to need three disks, which the first message below must announce.
    test::makeStation(path("kvt420.mdb"), 3500);
    Connections::instance().openMain();
    test::TestDrive drive(3);
    useDrive(drive.path());
    QByteArray backedUp;
    {
        DiskSwapResponder messages(&drive, sichernText("sicherung", "3"));
        messages.inserts = {1, 2, 3};
        ScriptedFolderResponder folders;
        folders.answers = {drive.path()};
        Sichern w(m_station->path());
        w.cmdpfad();
        QCOMPARE(w.findChild<QLineEdit*>("txtpfad")->text(), QStringLiteral("A:"));
        QVERIFY(w.cmdok());
        // Four messages for three disks: the first gives the number of disks, the second asks for
        // disk 2 and the last reports success.
        QCOMPARE(messages.shown.size(), 4);
        QVERIFY(messages.shown[0].text.startsWith(sichernText("sicherung", "1") + "3" +
                                                  sichernText("sicherung", "2")));
        QVERIFY(messages.shown[1].text.startsWith(sichernText("sicherung", "3") + "2" +
                                                  sichernText("sicherung", "4")));
        QVERIFY(messages.shown[3].text.startsWith(sichernText("ok", "1")));
        QVERIFY(programend::ended());
        // Taken after the compaction, as the reference for the restore further down.
        backedUp = test::readFile(path("kvt420.mdb"));
        // The drive is remembered as "A:" and not by its mount point.
        QCOMPARE(backup::rememberedPath(), QStringLiteral("A:"));
    }
    // Empties the drive, so the restore cannot simply go on with the disk that was written last.
    drive.eject();
    // The station runs on; then the backup is restored from the disks, disk 2 offered first.
    programend::reset();
    Connections::instance().openMain();
    // Empties the table, so that the database before the restore differs from the backup.
    Connections::instance().main().exec("DELETE FROM Adressen");
    {
        DiskSwapResponder messages(&drive, rsichernText("diskette", "1"));
        // Disk 2 is offered when disk 1 is wanted. It is refused, disk 1 is asked for again, and
        // then 1, 2 and 3 follow in order.
        messages.inserts = {2, 1, 2, 3};
        // The first two go to the safety questions, which leaves the third for the message about
        // the wrong disk.
        messages.answers = {true, true, true};
        ScriptedFolderResponder files;
        files.answers = {QDir(drive.path()).filePath("kvt420.mdb")};
        RSichern w(m_station->path());
        w.cmdpfad();
        QCOMPARE(w.findChild<QLineEdit*>("txtpfad")->text(), QStringLiteral("A:/kvt420.mdb"));
        QVERIFY(w.cmdok());
        const QStringList texts = messages.texts();
        const QString ask1 = rsichernText("diskette", "1") + " 1" + rsichernText("diskette", "2");
        // Skips the two safety questions: request for disk 1, wrong disk, request for disk 1
        // again.
        QCOMPARE(texts.mid(2, 3),
                 QStringList({ask1,
                              rsichernText("diskette", "4") + " 1" + rsichernText("diskette", "5") + "\n\n" +
                                  rsichernText("diskette", "6"),
                              ask1}));
        QCOMPARE(texts.last(), rsichernText("ok", "4") + "\n\n" + sichernText("ok", "3"));
        QVERIFY(programend::ended());
    }
    QVERIFY(test::readFile(path("kvt420.mdb")) == backedUp);
    // No kvt420.mdbr may stay beside the database after a successful restore.
    QVERIFY(!QFile::exists(path("kvt420.mdbr")));
}

void TestBackupWindows::restoreFromFolder_replacesDatabaseAndEnds() {
    QTemporaryDir source;
    // 20 suppliers against the station's 200, so the row count (21 or 201) tells which database is
    // in place afterwards.
    test::makeStation(source.filePath("kvt420.mdb"), 20);
    DiskSwapResponder messages(nullptr, QString());
    messages.answers = {true, true};
    ScriptedFolderResponder files;
    files.answers = {source.filePath("kvt420.mdb")};
    RSichern w(m_station->path());
    w.cmdpfad();
    QVERIFY(w.cmdok());
    // Two safety questions and the closing message.
    QCOMPARE(messages.shown.size(), 3);
    QCOMPARE(messages.shown[0].title, meldungstitel(Title::Sicherheitsabfrage));
    QCOMPARE(messages.shown[0].text, rsichernText("ok", "2"));
    QCOMPARE(messages.shown[1].title, meldungstitel(Title::ZweiteSicherheitsabfrage));
    QVERIFY(programend::ended());
    QCOMPARE(programend::exitStatus(), ExitStatus::RestartWanted);
    QCOMPARE(test::supplierCount(path("kvt420.mdb")), qint64(21));
    // The restore remembers the folder with a final slash, the backup without one.
    QCOMPARE(backup::rememberedPath(), source.path() + "/");
}

void TestBackupWindows::restoreNonDatabase_refusedWithNothingChanged() {
    QTemporaryDir source;
    // 64 lines of 16 bytes make 1024 bytes of text, so the file is neither empty nor cut short;
    // its content has to give it away.
    QVERIFY(test::writeFile(source.filePath("KVT420.MDB"), QByteArray("keine Datenbank\n").repeated(64)));
    DiskSwapResponder messages(nullptr, QString());
    messages.answers = {true, true};
    const QByteArray before = test::readFile(path("kvt420.mdb"));
    RSichern w(m_station->path());
    w.findChild<QLineEdit*>("txtpfad")->setText(source.filePath("KVT420.MDB"));
    QVERIFY(!w.cmdok());
    // One message, and no question: the file is checked before the operator is asked to confirm,
    // so both prepared answers stay unused.
    QCOMPARE(messages.shown.size(), 1);
    QVERIFY(!messages.shown[0].question);
    QVERIFY(messages.shown[0].text.startsWith(rsichernText("fehler", "6") + "\n" +
                                              source.filePath("KVT420.MDB")));
    QVERIFY(!programend::ended());
    QVERIFY(!Connections::instance().isReleased());
    QVERIFY(test::readFile(path("kvt420.mdb")) == before);
}

void TestBackupWindows::restoreQuestionAnsweredNo_nothingChanged() {
    QTemporaryDir source;
    test::makeStation(source.filePath("kvt420.mdb"), 20);
    DiskSwapResponder messages(nullptr, QString());
    // Yes to the first question and No to the second: the second one alone must be enough to stop
    // the restore.
    messages.answers = {true, false};
    const QByteArray before = test::readFile(path("kvt420.mdb"));
    RSichern w(m_station->path());
    w.findChild<QLineEdit*>("txtpfad")->setText(source.filePath("kvt420.mdb"));
    QVERIFY(!w.cmdok());
    QCOMPARE(messages.shown.size(), 2);
    QVERIFY(!programend::ended());
    QVERIFY(w.findChild<QPushButton*>("cmdok")->isEnabled());
    QVERIFY(test::readFile(path("kvt420.mdb")) == before);
}

void TestBackupWindows::restoreChooseWrongFile_emptiesField() {
    ScriptedResponder messages;
    ScriptedFolderResponder files;
    // First a file with the wrong name, then an empty string, which stands for a cancelled dialog.
    files.answers = {"/srv/sicherung/liste.txt", ""};
    RSichern w(m_station->path());
    auto* field = w.findChild<QLineEdit*>("txtpfad");
    w.cmdpfad();
    QCOMPARE(field->text(), QString());
    field->setText("/srv/KVT420.MDB");
    w.cmdpfad(); // cancelled: the field keeps its text
    QCOMPARE(field->text(), QStringLiteral("/srv/KVT420.MDB"));
    const QString wrong = rsichernText("pfad", "1") + "\n\n" + rsichernText("pfad", "2");
    // Both calls show the same message, but only the wrong file empties the field; the cancelled
    // dialog keeps it.
    QCOMPARE(messages.shown.size(), 2);
    QCOMPARE(messages.shown[0].text, wrong);
    QCOMPARE(messages.shown[1].text, wrong);
}

void TestBackupWindows::backupToFolder_restoredThroughTheProposedSource() {
    QTemporaryDir target;
    {
        ScriptedResponder messages;
        ScriptedFolderResponder folders;
        folders.answers = {target.path()};
        Sichern w(m_station->path());
        w.cmdpfad();
        QVERIFY(w.cmdok());
        QCOMPARE(QDir(target.path()).entryList(QDir::Files), QStringList{"kvt420.mdb"});
    }
    // The station runs on and loses its suppliers; the backup brings them back.
    programend::reset();
    // The backup ended with the connections released, so the station's database is opened again
    // before it is changed.
    Connections::instance().openMain();
    Connections::instance().main().exec("DELETE FROM Adressen");
    DiskSwapResponder messages(nullptr, QString());
    messages.answers = {true, true};
    RSichern w(m_station->path());
    // The window proposes KVT420.MDB in the remembered folder while the backup wrote kvt420.mdb.
    // On a file system that tells case apart, the restore has to find the file all the same.
    QCOMPARE(w.findChild<QLineEdit*>("txtpfad")->text(),
             QDir::toNativeSeparators(target.path() + "/KVT420.MDB"));
    QVERIFY(w.cmdok());
    QCOMPARE(messages.texts().last(), rsichernText("ok", "4") + "\n\n" + sichernText("ok", "3"));
    QVERIFY(programend::ended());
    QCOMPARE(test::supplierCount(path("kvt420.mdb")), qint64(201));
}

void TestBackupWindows::emptyTarget_asksForAFolder() {
    QTemporaryDir target;
    ScriptedResponder messages;
    ScriptedFolderResponder folders;
    // The first dialog is cancelled and the second returns the target. No case code calls
    // cmdpfad() here: cmdok() opens the dialog itself when the field is empty.
    folders.answers = {"", target.path()};
    Sichern w(m_station->path());
    QCOMPARE(w.findChild<QLineEdit*>("txtpfad")->text(), QString());
    // No folder chosen: nothing happens and the window stays usable.
    QVERIFY(!w.cmdok());
    QCOMPARE(folders.titles, QStringList{sichernText("pfad", "8")});
    QVERIFY(!programend::ended());
    QVERIFY(!Connections::instance().isReleased());
    QVERIFY(w.findChild<QPushButton*>("cmdok")->isEnabled());
    // A folder chosen: the backup goes there.
    QVERIFY(w.cmdok());
    // The field was still empty after the cancelled dialog, so the second cmdok() asked once more.
    QCOMPARE(folders.titles.size(), 2);
    QVERIFY(programend::ended());
    QCOMPARE(test::supplierCount(target.filePath("kvt420.mdb")), qint64(201));
}

// The two rows take different ways through the backup, as disks and as a folder copy, and also end
// differently.
void TestBackupWindows::driveNotMounted_noDiskWrittenAndAskedAgain_data() {
    QTest::addColumn<QString>("shown");
    QTest::newRow("disks") << "A:";
    QTest::newRow("folder on the drive") << "A:/sicherung";
}

void TestBackupWindows::driveNotMounted_noDiskWrittenAndAskedAgain() {
    QFETCH(QString, shown);
    // The drive's mount point is a plain folder on the station's own disk.
    QTemporaryDir mountPoint;
    // The folder exists and can be written, so a copy would succeed; the check for a mounted drive
    // is what has to prevent it.
    QDir(mountPoint.path()).mkpath("sicherung");
    useDrive(mountPoint.path());
    DiskSwapResponder messages(nullptr, QString());
    messages.answers = {true, false}; // tries once more, then gives up
    Sichern w(m_station->path());
    w.findChild<QLineEdit*>("txtpfad")->setText(shown);
    // The result is not checked here because the two rows differ; the end state is compared below.
    w.cmdok();
    const QString again = catalogueText("sichern", "laufwerk", "1") + mountPoint.path() +
                          catalogueText("sichern", "laufwerk", "2") + "\n\n" +
                          catalogueText("sichern", "laufwerk", "3");
    // Asked once at the first try and once more after the Yes; the No then ends it.
    QCOMPARE(messages.texts().count(again), 2);
    // Neither the mount point nor its subfolder may hold a file, or the backup would have landed
    // on the station's own disk.
    QCOMPARE(QDir(mountPoint.path()).entryList(QDir::Files), QStringList());
    QCOMPARE(QDir(mountPoint.filePath("sicherung")).entryList(QDir::Files), QStringList());
    if (shown == "A:") {
        // The disks were asked for and none was written: the backup failed and the program ends.
        QCOMPARE(messages.texts().last(), sichernText("ok", "4") + "kvt420" + sichernText("ok", "5"));
        QVERIFY(programend::ended());
    } else {
        // The folder copy gives up without ending the program, so the operator can choose another
        // target.
        QVERIFY(!programend::ended());
        QVERIFY(w.findChild<QPushButton*>("cmdok")->isEnabled());
    }
}

// Written out instead of using a Qt Test macro, because the environment has to be set before the
// application and the first settings object exist. Otherwise the cases would read and change the
// user's own remembered folder. The folder is declared first and so outlives the application.
int main(int argc, char** argv) {
    // The per-user store of the remembered folder lies in a folder of this run.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    QApplication app(argc, argv);
    TestBackupWindows t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_backupwindows.moc"
