// run.sh in a copy of the checkout whose installer, build, simulator and program are stand-ins that
// note what ran: what the script does on a machine without a display, with a failing simulator and
// with a station folder left behind by an earlier failed run.
#include "TestSupport.h"

#include <QProcess>
#include <QtTest>

using namespace kvt;

namespace {

bool writeScript(const QString& path, const QByteArray& body) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write("#!/bin/sh\n" + body);
    f.close();
    return f.setPermissions(f.permissions() | QFile::ExeOwner);
}

// A checkout with the real run.sh; everything it calls notes its name in "calls".
class Checkout {
public:
    explicit Checkout(const QByteArray& simulator) {
        const QString source = QDir(qEnvironmentVariable("KVT_SOURCE_DIR")).filePath("run.sh");
        m_ok = QFile::copy(source, path("run.sh")) &&
               writeScript(path("scripts/deps.sh"), "echo deps >> \"$(dirname \"$0\")/../calls\"\n") &&
               writeScript(path("scripts/build.sh"), "echo build >> \"$(dirname \"$0\")/../calls\"\n") &&
               writeScript(path("build/tools/stationsim/stationsim"), simulator) &&
               writeScript(path("build/KVT420/KVT420"),
                           "echo \"program $KVT420_HOME $*\" >> \"$(dirname \"$0\")/../../calls\"\n");
    }
    bool ok() const { return m_ok; }
    QString path(const QString& name = {}) const { return QDir(m_dir.path()).filePath(name); }
    QString station(const QString& name = {}) const { return QDir(path("build/station")).filePath(name); }
    QStringList calls() const {
        QFile f(path("calls"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts)
                                           : QStringList{};
    }
    // Runs it with the given display variables (and no others); returns its exit code.
    int run(const QStringList& display, QString& said) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "KVT_NO_SIMULATOR"})
            env.remove(name);
        for (const QString& assignment : display)
            env.insert(assignment.section('=', 0, 0), assignment.section('=', 1));
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start("bash", {path("run.sh"), "o"});
        if (!p.waitForFinished(60000))
            return -1;
        said = QString::fromUtf8(p.readAll());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

private:
    QTemporaryDir m_dir;
    bool m_ok = false;
};

// A simulator that configures nothing: it writes the port list and waits to be ended.
const QByteArray PortsOnly = "mkdir -p \"$2\"; echo '[Ports]' > \"$2/ports.ini\"; exec sleep 60\n";

} // namespace

class TestRunScript : public QObject {
    Q_OBJECT
private slots:
    void noDisplay_saysHowToRunItAndLeavesNothingBehind();
    void failingSimulator_stopsWithItsMessageBeforeTheDatabase();
    void demoSuppliers_onlyIntoAStationDatabaseWithItsTables_data();
    void demoSuppliers_onlyIntoAStationDatabaseWithItsTables();
};

void TestRunScript::noDisplay_saysHowToRunItAndLeavesNothingBehind() {
    Checkout checkout("touch \"$2/simulator-ran\"\n");
    QVERIFY(checkout.ok());
    QString said;
    QCOMPARE(checkout.run({}, said), 1);
    QVERIFY2(said.contains("run.sh: no display") && said.contains("xvfb-run") && said.contains("ssh -X"),
             qPrintable(said));
    // Nothing installed, built, started or written.
    QCOMPARE(checkout.calls(), QStringList{});
    QVERIFY(!QFileInfo::exists(checkout.station()));
}

void TestRunScript::failingSimulator_stopsWithItsMessageBeforeTheDatabase() {
    // As the real one does when the display it was given cannot be opened.
    Checkout checkout("echo 'qt.qpa.xcb: could not connect to display :7' >&2; exit 134\n");
    QVERIFY(checkout.ok());
    QString said;
    QCOMPARE(checkout.run({"DISPLAY=:7"}, said), 1);
    QVERIFY2(said.contains("could not connect to display :7") &&
                 said.contains("the station simulator ended (status 134)"),
             qPrintable(said));
    QCOMPARE(checkout.calls(), (QStringList{"deps", "build"}));
    QCOMPARE(QDir(checkout.station()).entryList(QDir::Files), QStringList{});
}

void TestRunScript::demoSuppliers_onlyIntoAStationDatabaseWithItsTables_data() {
    QTest::addColumn<QByteArray>("simulator");
    QTest::addColumn<bool>("emptyLeftover");
    QTest::addColumn<int>("suppliers"); // -1: no kvt420.mdb afterwards
    const QByteArray configures =
        "mkdir -p \"$2\"; [ -f \"$2/kvt420.mdb\" ] || cp \"$KVT_PROGRAM_DIR/kvt420.neu\" "
        "\"$2/kvt420.mdb\"; echo '[Ports]' > \"$2/ports.ini\"; exec sleep 60\n";
    QTest::newRow("a new station") << configures << false << 3;
    // What an earlier run without a display left: the simulator could not have configured it.
    QTest::newRow("an empty database left behind") << configures << true << 3;
    QTest::newRow("no database at all") << PortsOnly << false << -1;
}

void TestRunScript::demoSuppliers_onlyIntoAStationDatabaseWithItsTables() {
    QFETCH(QByteArray, simulator);
    QFETCH(bool, emptyLeftover);
    QFETCH(int, suppliers);
    Checkout checkout(simulator);
    QVERIFY(checkout.ok());
    if (emptyLeftover) {
        QVERIFY(QDir().mkpath(checkout.station()));
        QFile f(checkout.station("kvt420.mdb"));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QString said;
    QCOMPARE(checkout.run({"QT_QPA_PLATFORM=offscreen"}, said), 0);
    QCOMPARE(checkout.calls(), (QStringList{"deps", "build", "program " + checkout.station() + " o"}));
    if (suppliers < 0) {
        QVERIFY2(said.contains("no station tables"), qPrintable(said));
        QVERIFY(!QFileInfo::exists(checkout.station("kvt420.mdb")));
        return;
    }
    Database db = Database::open(checkout.station("kvt420.mdb"), Database::Mode::ReadOnly);
    Statement st = db.prepare("SELECT COUNT(*) FROM \"Adressen\" WHERE \"Nummer\" > 0");
    QVERIFY(st.step());
    QCOMPARE(st.int64(0), qint64(suppliers));
}

QTEST_GUILESS_MAIN(TestRunScript)
#include "tst_runscript.moc"
