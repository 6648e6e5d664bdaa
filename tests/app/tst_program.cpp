#include "TestSupport.h"
#include "database/Database.h"

#include <QProcess>
#include <QtTest>

using namespace kvt;
using test::logTexts;

// Starts the real program in a temporary station folder and ends it as a station PC's shutdown does.
class TestProgram : public QObject {
    Q_OBJECT
private slots:
    void startWithoutDevices_endsCleanlyOnSigterm_data();
    void startWithoutDevices_endsCleanlyOnSigterm();
};

void TestProgram::startWithoutDevices_endsCleanlyOnSigterm_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("modeLine");
    QTest::newRow("o") << QStringList{"o"} << "    Modus Manueller Betrieb aktiviert";
    // Automatic mode without devices waits at its first device message when the shutdown comes.
    QTest::newRow("no arguments") << QStringList{} << "    Automatikbetrieb aktiviert";
}

void TestProgram::startWithoutDevices_endsCleanlyOnSigterm() {
    QFETCH(QStringList, args);
    QFETCH(QString, modeLine);
    QTemporaryDir station; // empty: the program brings its shipped files in
    QProcess p;
    QVERIFY(test::startProgram(p, station.path(), args));
    QTRY_VERIFY_WITH_TIMEOUT(logTexts(station.path()).contains(modeLine), 20000);
    QCOMPARE(p.state(), QProcess::Running);
    p.terminate(); // SIGTERM
    QVERIFY(p.waitForFinished(20000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
    QCOMPARE(logTexts(station.path()),
             (QStringList{"Programmstart ----------", modeLine, "Programmende ----------"}));
    QFile status(station.filePath("Status.dat"));
    QVERIFY(status.open(QIODevice::ReadOnly));
    QCOMPARE(status.readAll(), QByteArray("0\n"));
    QVERIFY(QFile::exists(station.filePath("kvt420.mdb")));
}

QTEST_GUILESS_MAIN(TestProgram)
#include "tst_program.moc"
