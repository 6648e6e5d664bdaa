#include "TestSupport.h"
#include "database/Database.h"

#include <QProcess>
#include <QtTest>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace kvt;
using test::logTexts;

// Starts the real program in a temporary station folder and ends it as a station PC's shutdown does.
class TestProgram : public QObject {
    Q_OBJECT
private slots:
    void startWithoutDevices_endsCleanlyOnSigterm_data();
    void startWithoutDevices_endsCleanlyOnSigterm();
    void serviceManager_isToldReadyOnceTheMainWindowIsUp();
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

void TestProgram::serviceManager_isToldReadyOnceTheMainWindowIsUp() {
    // The socket a systemd unit of Type=notify gives the program.
    QTemporaryDir sockets;
    const QByteArray path = QFile::encodeName(sockets.filePath("notify"));
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    QVERIFY(fd >= 0);
    const auto closeSocket = qScopeGuard([fd] { ::close(fd); });
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    QTemporaryDir station;
    writeLanguageFile(station.path(), 1);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KVT420_HOME", station.path());
    env.insert("NOTIFY_SOCKET", QString::fromLocal8Bit(path));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.start(QDir(test::shippedDir()).filePath("KVT420"), {"o"});
    QVERIFY(p.waitForStarted());
    pollfd waiting{fd, POLLIN, 0};
    QCOMPARE(::poll(&waiting, 1, 30000), 1);
    char message[64] = {};
    QVERIFY(::recv(fd, message, sizeof message - 1, 0) > 0);
    QCOMPARE(QByteArray(message), QByteArray("READY=1"));
    // Told after the whole start: the operating mode is already chosen.
    QVERIFY(logTexts(station.path()).contains("    Modus Manueller Betrieb aktiviert"));
    p.terminate();
    QVERIFY(p.waitForFinished(20000));
    QCOMPARE(p.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestProgram)
#include "tst_program.moc"
