#pragma once

#include "TestSupport.h"
#include "database/Configuration.h"
#include "database/Connections.h"
#include "database/Database.h"
#include "reception/StationContext.h"

#include <QProcess>
#include <QRegularExpression>
#include <QtTest>
#include <algorithm>

namespace kvt::test {

// The station simulator as a child process, driven by its line script.
class StationSim {
public:
    ~StationSim() { stop(); }

    // Starts it with the arguments and waits for its "ready" line; false when it did not come.
    bool start(const QString& folder, const QStringList& arguments) {
        m_process.setProgram(QStringLiteral(STATIONSIM));
        m_process.setArguments(QStringList{"--headless", "--folder", folder} + arguments);
        m_process.start();
        if (!m_process.waitForStarted(10000))
            return false;
        const QString ready = nextLine(10000);
        return ready.startsWith(QLatin1String("ready"));
    }
    void stop() {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    // Runs one command and returns its reply line ("ok ..." or "error ...").
    QString command(const QString& line) {
        m_process.write(line.toUtf8() + '\n');
        m_process.waitForBytesWritten(1000);
        for (;;) {
            const QString reply = nextLine(10000);
            if (reply.isEmpty() || reply.startsWith(QLatin1String("ok")) ||
                reply.startsWith(QLatin1String("error")))
                return reply;
        }
    }
    // The simulator's state as "name=value" pairs of its status line.
    QMap<QString, QString> status() {
        QMap<QString, QString> values;
        for (const QString& pair : command(QStringLiteral("status")).mid(3).split(QLatin1Char(' ')))
            values.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
        return values;
    }
    QStringList events() const { return m_events; }
    // Waits until the simulator reports an event; false after msecs.
    bool waitForEvent(const QString& event, int msecs) {
        return waitForEventWhere([&](const QString& e) { return e == event; }, msecs);
    }
    // Waits for an event beginning with the text; the calling program's own events run meanwhile.
    bool waitForEventStarting(const QString& beginning, int msecs) {
        return waitForEventWhere([&](const QString& e) { return e.startsWith(beginning); }, msecs);
    }
    template <class Predicate> bool waitForEventWhere(Predicate matches, int msecs) {
        QDeadlineTimer deadline(msecs);
        while (std::none_of(m_events.begin(), m_events.end(), matches)) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents();
            if (m_process.canReadLine() || m_process.waitForReadyRead(50)) {
                const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
                if (line.startsWith(QLatin1String("event ")))
                    m_events << line.mid(6);
            }
        }
        return true;
    }
    void clearEvents() { m_events.clear(); }

private:
    QString nextLine(int msecs) {
        QDeadlineTimer deadline(msecs);
        while (!m_process.canReadLine()) {
            // Events keep the station's own timers running while the simulator answers.
            QCoreApplication::processEvents();
            if (deadline.hasExpired() || !m_process.waitForReadyRead(20)) {
                if (deadline.hasExpired())
                    return {};
            }
        }
        const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
        if (line.startsWith(QLatin1String("event ")))
            m_events << line.mid(6);
        return line.startsWith(QLatin1String("event ")) ? nextLine(msecs) : line;
    }
    QProcess m_process;
    QStringList m_events;
};

// One delivery at the running program, as a farmer brings it: the milk, the key, the sample scanned
// while the station waits for it, the log's result line, the key taken out; then the stirrer runs
// again and the pump is off.
inline void deliverAtStation(StationSim& sim, const QString& folder, const QString& code,
                             const QString& sample, int kg, const QString& resultLine) {
    sim.clearEvents();
    QVERIFY(sim.command(QStringLiteral("milk %1").arg(kg)).startsWith("ok milk"));
    QVERIFY(sim.command("insert " + code).startsWith("ok insert"));
    QTRY_VERIFY_WITH_TIMEOUT(logTexts(folder).filter(QRegularExpression("^        Status 13 ")).size() >
                                 logTexts(folder).filter(QRegularExpression("^        Status 15 ")).size(),
                             20000);
    QVERIFY(sim.command("scan " + sample).startsWith("ok scan"));
    QTRY_VERIFY_WITH_TIMEOUT(logTexts(folder).contains(resultLine), 90000);
    QVERIFY(sim.command("remove").startsWith("ok remove"));
    QVERIFY(sim.waitForEvent("relay stirrer on", 30000));
    QCOMPARE(sim.status().value("pump"), QStringLiteral("0"));
}

// A station folder whose kvt420.mdb carries the given settings, opened as the main connection.
class DeviceStation : public StationFolder {
public:
    explicit DeviceStation(const QList<QPair<QString, int>>& settings) {
        QFile::copy(path(QStringLiteral("kvt420.neu")), path(QStringLiteral("kvt420.mdb")));
        Connections::instance().setProgramFolder(path());
        Connections::instance().openMain();
        Database& db = Connections::instance().main();
        for (const auto& [field, value] : settings)
            db.prepare(QStringLiteral("UPDATE \"Einstellungen\" SET %1 = ?1").arg(quoted(field)))
                .bind(1, value)
                .exec();
        einstellungenladen(db, station().config);
    }
};

} // namespace kvt::test
