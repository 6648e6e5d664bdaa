// The Debian package as the build makes it (CTest's package fixture runs CPack): what it holds, what
// lintian says about it, and the program unpacked from it running on a scratch station.
#include "TestSupport.h"
#include "core/ProgramEnd.h"

#include <QProcess>
#include <QtTest>
#include <csignal>

using namespace kvt;
using test::logTexts;

namespace {

QString packagePath() {
    const QDir dir(qEnvironmentVariable("KVT_PACKAGE_DIR"));
    const QStringList debs = dir.entryList({"kvt420_*.deb"}, QDir::Files, QDir::Time);
    return debs.isEmpty() ? QString() : dir.filePath(debs.first());
}

// Runs a command to its end; its standard output, or a null text when it failed.
QString run(const QString& program, const QStringList& arguments, QString* errors = nullptr,
            int msecs = 300000) {
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(msecs))
        return {};
    if (errors)
        *errors = QString::fromUtf8(p.readAllStandardError());
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 ? (out.isNull() ? QString("") : out)
                                                                       : QString();
}

const QString UnitFile = QStringLiteral("usr/lib/systemd/user/kvt420.service");

// The entries of the [Service] section of a unit file, in their order.
QList<QPair<QString, QString>> serviceEntries(const QString& unitFile) {
    QFile f(unitFile);
    QList<QPair<QString, QString>> entries;
    if (!f.open(QIODevice::ReadOnly))
        return entries;
    QString section;
    for (const QString& raw : QString::fromUtf8(f.readAll()).split('\n')) {
        const QString line = raw.trimmed();
        if (line.startsWith('['))
            section = line;
        else if (section == "[Service]" && !line.startsWith('#') && line.contains('='))
            entries.append({line.section('=', 0, 0), line.section('=', 1)});
    }
    return entries;
}

QString serviceEntry(const QString& unitFile, const QString& key) {
    for (const auto& [k, v] : serviceEntries(unitFile))
        if (k == key)
            return v;
    return {};
}

} // namespace

class TestPackage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void contents_holdProgramFolderCommandsDesktopEntryAndUnit();
    void unit_restartsEveryEndButTheOrderlyOneAndAFailedStart();
    void control_dependsOnTheLinkedLibrariesAndMakesTheStationFolder();
    void lintian_findsNoErrors();
    void unpackedProgram_startsAStationAndEndsInOrderOnSigterm();
    void autostartCommand_placesTheEntryInTheUsersOwnFolderOnly();
    void userService_startsAgainAfterAKillButNotAfterAnOrderlyEnd();

private:
    QString m_deb;
    QTemporaryDir m_root; // the package unpacked
};

void TestPackage::initTestCase() {
    m_deb = packagePath();
    QVERIFY2(!m_deb.isEmpty(), "no package: the package_build fixture (CPack) did not make one");
    QVERIFY(!run("dpkg-deb", {"-x", m_deb, m_root.path()}).isNull());
}

void TestPackage::contents_holdProgramFolderCommandsDesktopEntryAndUnit() {
    const QString listing = run("dpkg-deb", {"--contents", m_deb});
    QVERIFY(!listing.isNull());
    QStringList files;
    for (const QString& line : listing.split('\n', Qt::SkipEmptyParts))
        files << line.mid(line.indexOf(" ./") + 2).section(" -> ", 0, 0);
    for (const char* wanted :
         {"/usr/lib/kvt420/KVT420", "/usr/lib/kvt420/kvt420.neu", "/usr/lib/kvt420/kvt420.dat",
          "/usr/lib/kvt420/texte.mdb", "/usr/lib/kvt420/Reporte/Barcode.lbl",
          "/usr/lib/kvt420/Reporte/shipped.sha256", "/usr/bin/kvt420", "/usr/bin/kvt420-autostart",
          "/usr/share/applications/kvt420.desktop", "/usr/share/icons/hicolor/scalable/apps/kvt420.svg",
          "/usr/lib/systemd/user/kvt420.service", "/usr/share/doc/kvt420/copyright"})
        QVERIFY2(files.contains(QString::fromLatin1(wanted)), wanted);
    // The whole shipped report folder of the build.
    const QDir reports(QDir(test::shippedDir()).filePath("Reporte"));
    for (const QString& name : reports.entryList(QDir::Files))
        QVERIFY2(files.contains("/usr/lib/kvt420/Reporte/" + name), qPrintable(name));
    // Nothing of the build's own: no tests, no simulator, no station data.
    QCOMPARE(files.filter(QRegularExpression("tst_|stationsim|kvt420\\.mdb|/var/")), QStringList{});

    QCOMPARE(serviceEntry(m_root.filePath(UnitFile), "ExecStart"), QStringLiteral("/usr/bin/kvt420"));
}

void TestPackage::unit_restartsEveryEndButTheOrderlyOneAndAFailedStart() {
    const QString unit = m_root.filePath(UnitFile);
    QCOMPARE(serviceEntry(unit, "Restart"), QStringLiteral("always"));
    const QStringList prevented = serviceEntry(unit, "RestartPreventExitStatus").split(' ');
    QVERIFY(prevented.contains(QString::number(int(ExitStatus::Orderly))));
    QVERIFY(prevented.contains(QString::number(int(ExitStatus::StartFailed))));
    QVERIFY(!prevented.contains(QString::number(int(ExitStatus::RestartWanted))));
    // Killed before its own end is in place, the program still counts as ended by the shutdown.
    QVERIFY(prevented.contains("SIGTERM"));
    QCOMPARE(serviceEntry(unit, "Type"), QStringLiteral("notify"));
}

void TestPackage::control_dependsOnTheLinkedLibrariesAndMakesTheStationFolder() {
    const QString depends = run("dpkg-deb", {"--field", m_deb, "Depends"});
    QVERIFY(!depends.isNull());
    // From dpkg-shlibdeps: the libraries the program links, each with its version.
    for (const char* library : {"libqt6widgets6", "libqt6serialport6", "libsqlcipher0", "libmdb3", "libzint"})
        QVERIFY2(depends.contains(QString::fromLatin1(library)), qPrintable(depends));
    QVERIFY2(depends.contains("qt6-qpa-plugins"), qPrintable(depends));

    const QString postinst = run("dpkg-deb", {"--info", m_deb, "postinst"});
    QVERIFY(!postinst.isNull());
    QVERIFY(postinst.contains("addgroup --system kvt420"));
    QVERIFY(postinst.contains("chown root:kvt420 /var/lib/kvt420"));
    QVERIFY(postinst.contains("chmod 2775 /var/lib/kvt420"));
}

void TestPackage::lintian_findsNoErrors() {
    if (QStandardPaths::findExecutable("lintian").isEmpty())
        QFAIL("lintian is not installed (scripts/deps.sh installs it)");
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start("lintian", {"--no-tag-display-limit", m_deb});
    QVERIFY(p.waitForFinished(600000));
    const QString said = QString::fromUtf8(p.readAll());
    const QStringList errors = said.split('\n').filter(QRegularExpression("^E: "));
    QVERIFY2(errors.isEmpty(), qPrintable(said));
    // lintian ends with 2 when it could not check the package at all.
    QVERIFY2(p.exitCode() != 2, qPrintable(said));
}

void TestPackage::unpackedProgram_startsAStationAndEndsInOrderOnSigterm() {
    QTemporaryDir station;
    writeLanguageFile(station.path(), 1); // no language window
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KVT420_HOME", station.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(env);
    // The command on the path, as a station user starts it; it finds the program beside itself.
    program.start(m_root.filePath("usr/bin/kvt420"), {"o"});
    QVERIFY(program.waitForStarted());
    const QString modeLine = "    Modus Manueller Betrieb aktiviert";
    QTRY_VERIFY_WITH_TIMEOUT(logTexts(station.path()).contains(modeLine), 30000);
    program.terminate();
    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QCOMPARE(logTexts(station.path()),
             (QStringList{"Programmstart ----------", modeLine, "Programmende ----------"}));
    QFile status(station.filePath("Status.dat"));
    QVERIFY(status.open(QIODevice::ReadOnly));
    QCOMPARE(status.readAll(), QByteArray("0\n"));
    // The station's files, from the unpacked program folder; every one the program made stays writable for
    // the station's group (the command's umask), whoever made it.
    for (const char* name : {"kvt420.mdb", "kvt420.dat", "kvt420.neu", "texte.mdb", "Status.dat",
                             "SPRACHE.DAT", "kvt420.lock", "Reporte/Barcode.lbl"}) {
        const QFileInfo file(station.filePath(QString::fromLatin1(name)));
        QVERIFY2(file.exists(), name);
        if (QByteArray(name) != "SPRACHE.DAT") // written by this test
            QVERIFY2(file.permissions() & QFile::WriteGroup, name);
    }
}

void TestPackage::autostartCommand_placesTheEntryInTheUsersOwnFolderOnly() {
    QTemporaryDir home;
    const QString command = m_root.filePath("usr/bin/kvt420-autostart");
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.remove("XDG_CONFIG_HOME");
    p.setProcessEnvironment(env);
    const auto autostart = [&](const QString& action) {
        p.start(command, {action});
        return p.waitForFinished(20000) && p.exitCode() == 0;
    };
    const QString entry = home.filePath(".config/autostart/kvt420.desktop");
    QVERIFY(autostart("enable"));
    QFile f(entry);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    QVERIFY2(text.contains("\nExec=" + QFileInfo(command).canonicalFilePath() + " login\n"),
             qPrintable(text));
    QVERIFY(text.contains("\nType=Application\n"));
    QVERIFY(autostart("enable")); // again: still one entry
    QCOMPARE(QDir(home.filePath(".config/autostart")).entryList(QDir::Files), QStringList{"kvt420.desktop"});
    QVERIFY(autostart("disable"));
    QVERIFY(!QFile::exists(entry));
}

namespace {
// One property of a user unit, or a null text when systemctl cannot tell.
QString unitProperty(const QString& unit, const QString& property) {
    const QString value = run("systemctl", {"--user", "show", "--property=" + property, "--value", unit});
    return value.isNull() ? value : value.trimmed();
}
} // namespace

void TestPackage::userService_startsAgainAfterAKillButNotAfterAnOrderlyEnd() {
    QString why;
    if (run("systemctl", {"--user", "show-environment"}, &why).isNull())
        QSKIP(qPrintable("no systemd user manager on this machine (systemctl --user: " + why.trimmed() +
                         "); the restart rule is checked against the unit file only"));
    QTemporaryDir station;
    writeLanguageFile(station.path(), 1);
    const QString unit = QStringLiteral("kvt420-test-%1.service").arg(QCoreApplication::applicationPid());
    // The shipped unit's service rules, with a short pause before a restart.
    QStringList arguments{"--user", "--unit=" + unit, "--setenv=KVT420_HOME=" + station.path(),
                          "--setenv=QT_QPA_PLATFORM=offscreen"};
    for (const auto& [key, value] : serviceEntries(m_root.filePath(UnitFile)))
        if (key != "ExecStart" && key != "RestartSec")
            arguments << "--property=" + key + "=" + value;
    arguments << "--property=RestartSec=1" << m_root.filePath("usr/bin/kvt420") << "o";
    QString errors;
    QVERIFY2(!run("systemd-run", arguments, &errors).isNull(), qPrintable(errors));
    const auto cleanup = qScopeGuard([&] {
        run("systemctl", {"--user", "stop", unit});
        run("systemctl", {"--user", "reset-failed", unit});
    });
    const QString modeLine = "    Modus Manueller Betrieb aktiviert";
    QTRY_VERIFY_WITH_TIMEOUT(logTexts(station.path()).contains(modeLine), 30000);
    const QString firstPid = unitProperty(unit, "MainPID");
    QVERIFY(firstPid.toInt() > 0);

    QCOMPARE(::kill(firstPid.toInt(), SIGKILL), 0); // a crash
    QTRY_VERIFY_WITH_TIMEOUT(logTexts(station.path()).filter("Programmstart").size() == 2 &&
                                 unitProperty(unit, "ActiveState") == "active",
                             30000);
    const QString secondPid = unitProperty(unit, "MainPID");
    QVERIFY(secondPid.toInt() > 0 && secondPid != firstPid);
    QCOMPARE(unitProperty(unit, "NRestarts"), QStringLiteral("1"));

    // SIGTERM ends it as "&Ende" does, with the same status: the unit leaves it ended.
    QCOMPARE(::kill(secondPid.toInt(), SIGTERM), 0);
    QTRY_VERIFY_WITH_TIMEOUT(unitProperty(unit, "ActiveState") != "active", 30000);
    // A restart shows as "activating" (auto-restart) from the moment the program ended, for the whole pause.
    QCOMPARE(unitProperty(unit, "ActiveState"), QStringLiteral("inactive"));
    QCOMPARE(logTexts(station.path()).last(), QStringLiteral("Programmende ----------"));
}

QTEST_GUILESS_MAIN(TestPackage)
#include "tst_package.moc"
