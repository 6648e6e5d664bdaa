/*
 * Checks that log lines reach the station's encrypted SQLite log with the right user, date, time
 * and text, and that failures are thrown to the caller. Each test gets its own station folder, a
 * fake clock and cleared authorisation flags, all of them global state that protokollieren() works
 * from. Lines are written through protokollieren() or EventLog::append() and read back over a
 * separate read-only connection. The password comes from the ini file or a default, and it must
 * match the one the log was created with.
 */
#include "TestSupport.h"
#include "core/Clock.h"
#include "core/ProgramFolder.h"
#include "database/Database.h"
#include "log/EventLog.h"
#include "support/FakeClock.h"

#include <QtTest>

using namespace kvt;

namespace {
struct Line {
    QString user, date, time, text;
    // Starts at -1 so that a status that was not read cannot pass the check for 0.
    qint64 status = -1;
};

// Ordering by rowid gives the order of writing, which date and time cannot do for lines of the
// same second.
QList<Line> readLog(const QString& path, const QByteArray& passphrase) {
    Database db = Database::open(path, Database::Mode::ReadOnly, passphrase);
    Statement st = db.prepare(
        "SELECT \"Benutzer\", \"Datum\", \"Zeit\", \"Text\", \"Status\" FROM \"Protokoll\" ORDER BY rowid");
    QList<Line> lines;
    while (st.step()) {
        lines.append({st.text(0), st.text(1), st.text(2), st.text(3), st.int64(4)});
    }
    return lines;
}
} // namespace

class TestEventLog : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void lines_carryUserDateTimeAndLeadingBlanks();
    void log_opensWithThePassphraseOnly();
    void passwordSetting_comesFromIniWithDefault();
    void missingLog_reachesTheCaller();

private:
    std::unique_ptr<test::StationFolder> m_station;
    FakeClock m_clock{QDateTime(QDate(2024, 3, 5), QTime(2, 7, 9))};
};

// Runs before each test function. The flags are reset because one test raises them and they would
// otherwise carry over into the next.
void TestEventLog::init() {
    m_station = std::make_unique<test::StationFolder>();
    setProgramFolder(m_station->path());
    Clock::setInstance(&m_clock);
    authorisation() = Authorisation{};
}

// Clock holds a pointer to a member of this object, so it is taken back before the object can go
// away.
void TestEventLog::cleanup() {
    Clock::setInstance(nullptr);
    setProgramFolder(QString());
}

void TestEventLog::lines_carryUserDateTimeAndLeadingBlanks() {
    protokollieren("Programmstart ----------");
    authorisation().standardUser = true;
    protokollieren("        Kennworteingabe gültig");
    m_clock.advance(0.2); // same second: order comes from the table's own row order
    authorisation().systemUser = true;
    protokollieren("            Lieferant Nr. 12");
    authorisation().standardUser = false; // flags only rise in practice; the system user wins anyway
    protokollieren("x");

    const QList<Line> lines = readLog(m_station->path("kvt420.dat"), "5841Tomex3302894Lqp");
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines[0].user, QStringLiteral("nicht registriert"));
    // Single-digit parts are padded with zeros: 5 March becomes 0305 and 02:07:09 becomes 020709.
    QCOMPARE(lines[0].date, QStringLiteral("20240305"));
    QCOMPARE(lines[0].time, QStringLiteral("020709"));
    QCOMPARE(lines[0].text, QStringLiteral("Programmstart ----------"));
    QCOMPARE(lines[1].user, QStringLiteral("Standardbenutzer"));
    QCOMPARE(lines[1].text, QStringLiteral("        Kennworteingabe gültig"));
    QCOMPARE(lines[2].user, QStringLiteral("Systembenutzer"));
    QCOMPARE(lines[2].time, lines[1].time);
    QCOMPARE(lines[2].text, QStringLiteral("            Lieferant Nr. 12"));
    QCOMPARE(lines[3].user, QStringLiteral("Systembenutzer"));
    for (const Line& line : lines)
        QCOMPARE(line.status, qint64(0));
}

void TestEventLog::log_opensWithThePassphraseOnly() {
    protokollieren("a");
    const QString path = m_station->path("kvt420.dat");
    // open() itself must throw on a missing or wrong passphrase, before any query is run.
    QVERIFY_THROWS_EXCEPTION(DbError, Database::open(path, Database::Mode::ReadOnly));
    QVERIFY_THROWS_EXCEPTION(DbError, Database::open(path, Database::Mode::ReadOnly, QByteArray("falsch")));
    QCOMPARE(readLog(path, "5841Tomex3302894Lqp").size(), 1);
    // A plain SQLite file begins with the text "SQLite format 3", so its absence shows that the
    // header is encrypted too.
    QFile raw(path);
    QVERIFY(raw.open(QIODevice::ReadOnly));
    QVERIFY(!raw.readAll().contains("SQLite format"));
}

void TestEventLog::passwordSetting_comesFromIniWithDefault() {
    QCOMPARE(logPassword(m_station->path()), QStringLiteral("5841Tomex3302894Lqp"));
    const QString other = m_station->path("other.dat");
    EventLog::create(other, "anderes Kennwort");
    QFile ini(m_station->path("kvt420.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[Log]\nPassword=anderes Kennwort\n");
    ini.close();
    // The same call gave the default a few lines above, so the setting is read anew and not kept
    // from the first call.
    QCOMPARE(logPassword(m_station->path()), QStringLiteral("anderes Kennwort"));
    EventLog::append(other, logPassword(m_station->path()), "nicht registriert", "b");
    QCOMPARE(readLog(other, "anderes Kennwort").size(), 1);
    // The station's log was made with the default: a changed setting makes every line fail.
    QVERIFY_THROWS_EXCEPTION(DbError, protokollieren("c"));
}

// Writing a line must not create a log: the error comes through and the file is still absent
// afterwards. Creating one is left to EventLog::create().
void TestEventLog::missingLog_reachesTheCaller() {
    QFile::remove(m_station->path("kvt420.dat"));
    QVERIFY_THROWS_EXCEPTION(DbError, protokollieren("a"));
    QVERIFY(!QFile::exists(m_station->path("kvt420.dat")));
}

QTEST_GUILESS_MAIN(TestEventLog)
#include "tst_eventlog.moc"
