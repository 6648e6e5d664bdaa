// Two real programs on one station folder: the second ends with its message and leaves the first alone.
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QtTest>

using namespace kvt;
using test::logTexts;

namespace {

QByteArray digest(const QString& path) {
    QFile f(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    return f.open(QIODevice::ReadOnly) && hash.addData(&f) ? hash.result() : QByteArray();
}

// Both tests wait for this line as the sign that a start is through. The list is searched for
// whole entries, so the leading spaces count.
const QString ModeLine = QStringLiteral("    Modus Manueller Betrieb aktiviert");

} // namespace

class TestInstance : public QObject {
    Q_OBJECT
private slots:
    void secondProgram_endsWithItsMessageAndLeavesTheFirstAlone();
    void killedProgram_leavesNoLockBehind();
};

void TestInstance::secondProgram_endsWithItsMessageAndLeavesTheFirstAlone() {
    QTemporaryDir station;
    QProcess first;
    QVERIFY(test::startProgram(first, station.path(), {"o"}));
    QTRY_VERIFY_WITH_TIMEOUT(logTexts(station.path()).contains(ModeLine), 20000);
    // Taken only after the first program's mode line, so that its own start is not mistaken for a
    // change made by the second.
    const QStringList logBefore = logTexts(station.path());
    const QByteArray mdbBefore = digest(station.filePath("kvt420.mdb"));
    const QByteArray logFileBefore = digest(station.filePath("kvt420.dat"));

    QProcess second;
    QVERIFY(test::startProgram(second, station.path(), {"o"}));
    // Its message waits on the screen; the same words go to standard error for the service's journal.
    const QString told = "läuft bereits für den Stationsordner " + QDir::toNativeSeparators(station.path());
    QString said;
    // Each read empties the buffer and the message may come in pieces, so the text is collected.
    // An early end of the second program stops the wait, and the next check then shows what it
    // said.
    QTRY_VERIFY_WITH_TIMEOUT((said += QString::fromUtf8(second.readAllStandardError())).contains(told) ||
                                 second.state() == QProcess::NotRunning,
                             20000);
    QVERIFY2(said.contains(told), qPrintable(said));
    QCOMPARE(second.state(), QProcess::Running);
    second.terminate(); // a shutdown while the message waits
    QVERIFY(second.waitForFinished(20000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);

    // Compared while the first program still runs, because its end adds a log line of its own.
    QCOMPARE(logTexts(station.path()), logBefore);
    QCOMPARE(digest(station.filePath("kvt420.mdb")), mdbBefore);
    QCOMPARE(digest(station.filePath("kvt420.dat")), logFileBefore);
    // An orderly end of a running station leaves this file, so the second program must not have
    // written it in the first one's place.
    QVERIFY(!QFile::exists(station.filePath("Status.dat")));

    QCOMPARE(first.state(), QProcess::Running);
    first.terminate();
    QVERIFY(first.waitForFinished(20000));
    QCOMPARE(first.exitCode(), 0);
    // Exactly one start and one end: the second program has left no line.
    QCOMPARE(logTexts(station.path()),
             (QStringList{"Programmstart ----------", ModeLine, "Programmende ----------"}));
}

void TestInstance::killedProgram_leavesNoLockBehind() {
    QTemporaryDir station;
    QProcess crashed;
    QVERIFY(test::startProgram(crashed, station.path(), {"o"}));
    QTRY_VERIFY_WITH_TIMEOUT(logTexts(station.path()).contains(ModeLine), 20000);
    crashed.kill(); // SIGKILL: no end of its own runs
    QVERIFY(crashed.waitForFinished(20000));
    // The lock file outlives the kill, so the next start finds it and has to succeed all the same.
    QVERIFY(QFile::exists(station.filePath("kvt420.lock")));

    QProcess next;
    QVERIFY(test::startProgram(next, station.path(), {"o"}));
    // The killed run's mode line is already in the log, so finding it proves nothing. Two starts
    // with the mode line last can only come from the second run.
    QTRY_VERIFY_WITH_TIMEOUT(logTexts(station.path()).filter("Programmstart").size() == 2 &&
                                 logTexts(station.path()).endsWith(ModeLine),
                             20000);
    next.terminate();
    QVERIFY(next.waitForFinished(20000));
    QCOMPARE(next.exitCode(), 0);
    QCOMPARE(logTexts(station.path()).last(), QStringLiteral("Programmende ----------"));
}

// The test needs no windows itself; the programs run as processes of their own.
QTEST_GUILESS_MAIN(TestInstance)
#include "tst_instance.moc"
