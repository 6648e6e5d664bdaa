// The real program killed (SIGKILL) at random moments of a backup into a folder and of a restore
// from one: the station's database is always whole with all its rows, and the backup folder holds
// the previous backup or the new one whole, never a torn one. An operator driver loaded into the
// program presses the buttons; the kill comes at a random point of the time an uninterrupted run
// takes.
#include "BackupFixture.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>

using namespace kvt;

namespace {

constexpr int Suppliers = 12000; // about 13 MB: copies that take a noticeable time
constexpr int KilledRuns = 6;

QString integrity(const QString& path) {
    try {
        Database db = Database::open(path, Database::Mode::ReadOnly);
        Statement check = db.prepare(QStringLiteral("PRAGMA integrity_check"));
        return check.step() ? check.text(0) : QStringLiteral("no answer");
    } catch (const DbError& e) {
        return e.message();
    }
}

// Whole and holding exactly `rows` suppliers.
bool wholeWith(const QString& path, qint64 rows, QString* why) {
    const QString check = integrity(path);
    if (check != QLatin1String("ok")) {
        *why = path + QStringLiteral(": ") + check;
        return false;
    }
    const qint64 n = test::supplierCount(path);
    if (n != rows) {
        *why = path + QStringLiteral(": %1 rows, not %2").arg(n).arg(rows);
        return false;
    }
    return true;
}

// The per-user store of the program: the folder of the last backup or restore.
void rememberFolder(const QString& config, const QString& folder) {
    QDir(config).mkpath(QStringLiteral("KVT420"));
    QVERIFY(test::writeFile(QDir(config).filePath(QStringLiteral("KVT420/KVT420.conf")),
                            "[LL_Auswertung]\nPfad=" + folder.toUtf8() + "\n"));
}

} // namespace

class TestBackupKill : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void killedDuringFolderBackup_databaseAndBackupWhole();
    void killedDuringRestore_databaseWhole();

private:
    // Runs the program with the operator for `window` in `station`; with a delay it is killed that
    // many milliseconds after "&Ok", else it runs to its end. Returns the milliseconds from "&Ok" to
    // the end, or -1 when the operator never pressed "&Ok".
    qint64 run(const QString& window, const QString& station, const QString& config, int killAfterMs);

    QTemporaryDir m_work;
    QString m_station; // a station database with Suppliers suppliers beside the placeholder
    qint64 m_rows = 0;
};

void TestBackupKill::initTestCase() {
    m_station = m_work.filePath("station.mdb");
    test::makeStation(m_station, Suppliers);
    m_rows = test::supplierCount(m_station);
}

qint64 TestBackupKill::run(const QString& window, const QString& station, const QString& config,
                           int killAfterMs) {
    // The program takes this process's environment with its station folder added.
    const QList<std::pair<const char*, QByteArray>> env = {
        {"LD_PRELOAD", KVT_OPERATOR_DRIVER},
        {"KVT_TEST_OPERATOR", window.toUtf8()},
        {"XDG_CONFIG_HOME", QFile::encodeName(config)},
        // A sanitizer build's runtime wants to come first; the preloaded driver comes before it.
        {"ASAN_OPTIONS", "verify_asan_link_order=0"}};
    QList<std::pair<const char*, std::optional<QByteArray>>> saved;
    for (const auto& [name, value] : env) {
        saved.append({name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
        qputenv(name, value);
    }
    QProcess p;
    const bool started = test::startProgram(p, station, {"o"});
    for (const auto& [name, value] : saved)
        value ? qputenv(name, *value) : qunsetenv(name);
    if (!started)
        return -1;
    QByteArray err;
    QElapsedTimer sinceOk;
    QDeadlineTimer deadline(60000);
    while (!err.contains("operator: ok") && !deadline.hasExpired() && p.state() == QProcess::Running) {
        p.waitForReadyRead(100);
        err += p.readAllStandardError();
    }
    if (!err.contains("operator: ok")) {
        p.kill();
        p.waitForFinished();
        qWarning("%s", err.constData());
        return -1;
    }
    sinceOk.start();
    if (killAfterMs >= 0) {
        QThread::msleep(ulong(killAfterMs));
        p.kill(); // SIGKILL
    }
    p.waitForFinished(60000);
    return sinceOk.elapsed();
}

void TestBackupKill::killedDuringFolderBackup_databaseAndBackupWhole() {
    QTemporaryDir previousDir;
    const QString previous = previousDir.filePath("kvt420.mdb");
    test::makeStation(previous, 30);
    const QByteArray previousBytes = test::readFile(previous);

    const auto attempt = [&](int killAfterMs, QString* why) {
        test::StationFolder station;
        QTemporaryDir target, config;
        QFile::copy(m_station, station.path("kvt420.mdb"));
        QFile::copy(previous, target.filePath("kvt420.mdb"));
        rememberFolder(config.path(), target.path());
        const qint64 took = run("sichern", station.path(), config.path(), killAfterMs);
        if (took < 0) {
            *why = "the operator never pressed Ok";
            return took;
        }
        if (!wholeWith(station.path("kvt420.mdb"), m_rows, why))
            return qint64(-1);
        const QString backup = target.filePath("kvt420.mdb");
        if (test::readFile(backup) != previousBytes && !wholeWith(backup, m_rows, why))
            return qint64(-1);
        if (killAfterMs < 0 && test::readFile(backup) == previousBytes) {
            *why = "the uninterrupted backup left the previous one";
            return qint64(-1);
        }
        return took;
    };
    QString why;
    const qint64 whole = attempt(-1, &why);
    QVERIFY2(whole >= 0, qPrintable(why));
    qInfo("an uninterrupted run took %lld ms after Ok", whole);
    for (int i = 0; i < KilledRuns; ++i) {
        const int delay = int(QRandomGenerator::global()->bounded(whole + 1));
        QVERIFY2(attempt(delay, &why) >= 0,
                 qPrintable(QStringLiteral("killed %1 ms after Ok: ").arg(delay) + why));
    }
}

void TestBackupKill::killedDuringRestore_databaseWhole() {
    // The station runs on a copy of the backup less a few suppliers: either row count is whole.
    QTemporaryDir source;
    QFile::copy(m_station, source.filePath("kvt420.mdb"));
    QTemporaryDir stationDb;
    const QString current = stationDb.filePath("kvt420.mdb");
    QFile::copy(m_station, current);
    {
        Database db = Database::open(current, Database::Mode::ReadWrite);
        db.exec("DELETE FROM \"Adressen\" WHERE \"Nummer\" <= 5");
    }
    const qint64 before = test::supplierCount(current);

    const auto attempt = [&](int killAfterMs, QString* why) {
        test::StationFolder station;
        QTemporaryDir config;
        QFile::copy(current, station.path("kvt420.mdb"));
        // The window proposes the remembered folder with KVT420.MDB; the backup there is kvt420.mdb.
        rememberFolder(config.path(), source.path());
        const qint64 took = run("rsichern", station.path(), config.path(), killAfterMs);
        if (took < 0) {
            *why = "the operator never pressed Ok";
            return took;
        }
        const QString db = station.path("kvt420.mdb");
        QString other;
        if (!wholeWith(db, m_rows, why) && !wholeWith(db, before, &other)) {
            *why += "; " + other;
            return qint64(-1);
        }
        if (killAfterMs < 0 && test::supplierCount(db) != m_rows) {
            *why = "the uninterrupted restore left the station's rows";
            return qint64(-1);
        }
        return took;
    };
    QString why;
    const qint64 whole = attempt(-1, &why);
    QVERIFY2(whole >= 0, qPrintable(why));
    qInfo("an uninterrupted run took %lld ms after Ok", whole);
    for (int i = 0; i < KilledRuns; ++i) {
        const int delay = int(QRandomGenerator::global()->bounded(whole + 1));
        QVERIFY2(attempt(delay, &why) >= 0,
                 qPrintable(QStringLiteral("killed %1 ms after Ok: ").arg(delay) + why));
    }
}

QTEST_GUILESS_MAIN(TestBackupKill)
#include "tst_backupkill.moc"
