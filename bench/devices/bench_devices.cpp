// Figures of the device layer against the station simulator: key logon latency with a full
// database, weight display lag, and the port search at start.
#include "app/DeviceStart.h"
#include "app/Haupt.h"
#include "app/ReceptionStart.h"
#include "core/Clock.h"
#include "core/Messages.h"
#include "core/ProgramEnd.h"
#include "core/ProgramFolder.h"
#include "database/Configuration.h"
#include "database/Connections.h"
#include "database/Database.h"
#include "devices/Devices.h"
#include "devices/DosingCard.h"
#include "devices/KeyReader.h"
#include "log/EventLog.h"
#include "reception/KeyLogon.h"
#include "reception/Reception.h"
#include "reception/StationContext.h"
#include "reception/SupplierLogon.h"
#include "reception/Vorgang.h"
#include "support/ScriptedResponder.h"
#include "texts/Catalogue.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

using namespace kvt;

namespace {

using Settings = QList<QPair<QString, int>>;

// Three measurements follow one pattern: a Station prepares folder, database and settings, a Sim
// runs the simulator as a child process, and startDevices connects a main window to it. Commands
// go to the simulator's input, and the measurements watch the window's fields while waitFor keeps
// events running. Taking down has a fixed order: the window goes first, in its inner block, then
// the devices, then the simulator, then the station. Sim itself exchanges single lines and, when
// destroyed, closes the input and kills a process that has not ended after three seconds.
class Sim {
public:
    // True only if the process started and its first line begins with "ready"; line() is not
    // called for a process that did not start.
    bool start(const QString& folder, const QStringList& arguments) {
        m_p.setProgram(QStringLiteral(STATIONSIM));
        m_p.setArguments(QStringList{"--headless", "--folder", folder} + arguments);
        m_p.start();
        return m_p.waitForStarted() && line().startsWith("ready");
    }
    ~Sim() {
        m_p.closeWriteChannel();
        if (!m_p.waitForFinished(3000))
            m_p.kill();
    }
    // The newline ends the command. Waiting for the bytes to be written sends it now and not at
    // the next turn of the event loop, which would add to the measured time.
    void send(const QString& command) {
        m_p.write(command.toUtf8() + '\n');
        m_p.waitForBytesWritten(1000);
    }
    // Waits in slices of 5 ms and runs events between them, so windows and devices of this process
    // go on working. After ten seconds without a full line it usually returns an empty string,
    // which start takes as failure.
    QString line() {
        QDeadlineTimer deadline(10000);
        while (!m_p.canReadLine() && !deadline.hasExpired()) {
            QCoreApplication::processEvents();
            m_p.waitForReadyRead(5);
        }
        return QString::fromUtf8(m_p.readLine()).trimmed();
    }

private:
    QProcess m_p;
};

// Points the process-wide state (program folder, text catalogue, connections, station settings) at
// a temporary folder. The destructor closes the database first; the folder is removed after that,
// when the member dir is destroyed.
struct Station {
    QTemporaryDir dir;
    explicit Station(const Settings& settings) {
        for (const char* name : {"kvt420.neu", "kvt420.dat", "texte.mdb"})
            QFile::copy(QStringLiteral(KVT_SHIPPED "/") + QLatin1String(name),
                        dir.filePath(QLatin1String(name)));
        QFile::copy(dir.filePath("kvt420.neu"), dir.filePath("kvt420.mdb"));
        setProgramFolder(dir.path());
        catalogue::setPath(dir.filePath("texte.mdb"));
        catalogue::setLanguage(1);
        Connections::instance().setProgramFolder(dir.path());
        Connections::instance().openMain();
        Database& db = Connections::instance().main();
        // A column name cannot be a bound parameter, so it is quoted into the statement and only
        // the value is bound.
        for (const auto& [field, value] : settings)
            db.prepare(QStringLiteral("UPDATE \"Einstellungen\" SET %1 = ?1").arg(quoted(field)))
                .bind(1, value)
                .exec();
        // Has to follow the updates: it reads the settings from the database into the station
        // state that the measurements use.
        einstellungenladen(db, station().config);
    }
    ~Station() {
        Connections::instance().closeAll();
        setProgramFolder(QString());
    }
};

// Checks the condition first and then runs events for about a millisecond at a time. It does not
// tell whether the condition came true, so a timeout shows up as a figure of about ten seconds.
void waitFor(const std::function<bool()>& done, int msecs = 10000) {
    QDeadlineTimer deadline(msecs);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

// The list must not be empty. Of 20 values the median is index 10, the upper of the middle two.
void printFigures(const char* what, QList<double> ms) {
    std::sort(ms.begin(), ms.end());
    std::printf("%-58s n=%lld  min %.1f  median %.1f  max %.1f ms\n", what, qlonglong(ms.size()), ms.first(),
                ms[ms.size() / 2], ms.last());
}

// The key codes are K and the number padded to 15 digits. The measurements build their codes the
// same way, so each key they use finds its supplier.
void fillDatabase(Database& db, int suppliers, int deliveries) {
    Transaction t(db);
    Statement a =
        db.prepare("INSERT INTO \"Adressen\" (\"Nummer\", \"Name\", \"Code\", \"Aktiv\", \"Kontingent\", "
                   "\"Kontingentmonat\", \"Startliefermenge\") VALUES (?1, ?2, ?3, 1, 100000, 0, 900)");
    for (int i = 1; i <= suppliers; ++i) {
        a.bind(1, i)
            .bind(2, QStringLiteral("Lieferant %1").arg(i))
            .bind(3, QStringLiteral("K%1").arg(i, 15, 10, QLatin1Char('0')));
        a.exec();
        a.reset();
    }
    Statement u =
        db.prepare("INSERT INTO \"Übernahmen\" (\"Nummer\", \"Adresse\", \"DatumBeginn\", \"ZeitBeginn\", "
                   "\"Gewicht\", \"Aktiv\") VALUES (?1, ?2, ?3, '063000', ?4, 1)");
    // The dates go round over 1100 days from three years ago, a little more than the time up to
    // today, so the current month has deliveries too.
    const QDate first = QDate::currentDate().addYears(-3);
    for (int i = 1; i <= deliveries; ++i) {
        // 7919 has no factor in common with 1000, so each of the 1000 suppliers gets the same
        // share, 200 of 200000 deliveries. i = 1 gives 2 + 919 = 921. The largest product,
        // 1583800000, still fits an int.
        const int supplier = 2 + (i * 7919) % suppliers; // LNummer 1 is the placeholder supplier
        u.bind(1, i)
            .bind(2, supplier)
            .bind(3, first.addDays(i % 1100).toString("yyyyMMdd"))
            .bind(4, 500 + i % 2000);
        u.exec();
        u.reset();
    }
    t.commit();
}

// Measures a logon at three depths: from the simulator's key to the name in the window, then the
// logon called directly without simulator and poll, and last its look-up, expected quantity and
// log line singly.
void keyLogon() {
    ScriptedResponder responder; // the dosing card is configured for the expected quantity but absent
    Station st({{"schloss", 2}, {"COMPortschloss", 1}, {"Dosierpumpe", 1}, {"Probenahmeaktiv", 1}});
    QElapsedTimer fill;
    fill.start();
    fillDatabase(Connections::instance().main(), 1000, 200000);
    std::fprintf(stderr, "database filled in %lld ms\n", fill.elapsed());
    Sim sim;
    if (!sim.start(st.dir.path(), {"--key", "2", "--scale", "0", "--no", "relay", "--no", "scanner", "--no",
                                   "dosing", "--port", "keyreader=1"}))
        return;
    Devices::install(std::make_unique<Devices>());
    {
        // The window lives in this block so that it is gone before install(nullptr) takes the
        // devices away.
        Haupt haupt;
        startDevices(haupt, false);
        QLineEdit* name = haupt.control<QLineEdit>("txtname");
        QList<double> latency;
        for (int i = 0; i < 20; ++i) {
            // The 20 suppliers are all different, 1, 38, 75 up to 704, so the name shown for the
            // last key cannot pass for the next.
            const int supplier = 1 + (i * 37) % 1000;
            // Let the key fall at a different point of the 500 ms poll cycle each time.
            QElapsedTimer pause;
            pause.start();
            // The pauses run from 0 to 438 ms in steps of 73 and stay within one poll cycle.
            // Events go on during the pause, so the polling continues as well.
            waitFor([&] { return pause.elapsed() >= 73 * (i % 7); });
            QElapsedTimer t;
            t.start();
            sim.send(QStringLiteral("insert K%1").arg(supplier, 15, 10, QLatin1Char('0')));
            // For supplier 38 the key is K000000000000038, and the clock stops when the window
            // shows "Lieferant 38".
            waitFor([&] { return name->text() == QStringLiteral("Lieferant %1").arg(supplier); });
            if (name->text().isEmpty())
                std::fprintf(stderr, "no logon: code %s status %d\n",
                             qPrintable(haupt.view().txtcode->text()),
                             attachReception(haupt).process().statusNumber());
            latency << t.nsecsElapsed() / 1e6;
            sim.send("remove");
            // The next round starts only after the window has noticed the removal. Setting the
            // status to Rest then ends what the logon began, so each key meets a station at rest.
            waitFor([&] { return name->text().isEmpty(); });
            attachReception(haupt).process().setStatus(DeliveryStatus::Rest);
        }
        printFigures("key message sent -> supplier shown (poll 500 ms)", latency);
        QList<double> work;
        Reception& reception = attachReception(haupt);
        for (int i = 0; i < 50; ++i) {
            QElapsedTimer t;
            t.start();
            // Calls the logon itself, so no poll interval is in the figure; removal and return to
            // Rest follow after the time is taken.
            reception.keyLogon().inserted(
                QStringLiteral("K%1").arg(1 + (i * 53) % 1000, 15, 10, QLatin1Char('0')));
            work << t.nsecsElapsed() / 1e6;
            reception.keyLogon().removed();
            reception.process().setStatus(DeliveryStatus::Rest);
        }
        printFigures("logon work: look-up, quota, expected quantity, display", work);
        QList<double> lookup, expected, logLine;
        Database& db = Connections::instance().main();
        for (int i = 0; i < 50; ++i) {
            const QString code = QStringLiteral("K%1").arg(1 + (i * 53) % 1000, 15, 10, QLatin1Char('0'));
            QElapsedTimer t;
            t.start();
            // The result is used below without a test, which holds because the codes lie within
            // the 1000 suppliers stored by fillDatabase.
            const auto found = quota::findSupplier(db, code, QDate::currentDate(), 0);
            lookup << t.nsecsElapsed() / 1e6;
            t.restart();
            quota::expectedQuantity(db, found->lnummer, found->startQuantity, 4);
            expected << t.nsecsElapsed() / 1e6;
            t.restart();
            protokollieren(QStringLiteral("    Schlüssel ") + code + QStringLiteral(" angemeldet."));
            logLine << t.nsecsElapsed() / 1e6;
        }
        printFigures("  of which supplier look-up and delivered sum", lookup);
        printFigures("  of which expected quantity", expected);
        printFigures("  of which the event-log line (log writer)", logLine);
    }
    Devices::install(nullptr);
}

// Times how long a new tank weight takes to reach the total weight field, through the simulated
// scale and the polling of the window.
void weightLag() {
    ScriptedResponder responder;
    Station st({{"Waage", 1}, {"COMPortwaage", 1}});
    Sim sim;
    if (!sim.start(st.dir.path(), {"--scale", "1", "--settle", "0", "--key", "0", "--no", "relay", "--no",
                                   "scanner", "--no", "dosing", "--port", "scale=1"}))
        return;
    Devices::install(std::make_unique<Devices>());
    {
        Haupt haupt;
        startDevices(haupt, false);
        QLineEdit* total = haupt.control<QLineEdit>("txtgesamtgewicht");
        QList<double> lag;
        for (int i = 0; i < 20; ++i) {
            // A different weight each round, 100 to 119 kg, so the value still on display cannot
            // end the wait.
            const int kg = 100 + i;
            // Let the change fall at a random point of the 250 ms poll cycle.
            QElapsedTimer pause;
            pause.start();
            // Pauses of 0 to 222 ms in steps of 37, all shorter than one poll cycle.
            waitFor([&] { return pause.elapsed() >= 37 * (i % 7); });
            QElapsedTimer t;
            t.start();
            sim.send(QStringLiteral("tank %1").arg(kg));
            waitFor([&] { return total->text() == QString::number(kg); });
            lag << t.nsecsElapsed() / 1e6;
        }
        printFigures("tank weight changed -> total weight shown (2 polls 500)", lag);
    }
    Devices::install(nullptr);
}

// Times one search for the devices at start. With simulator arguments the ports are
// pseudo-terminals of the simulator; without them no simulator runs, and the port names lead to
// devices that do not exist.
void portSearch(const char* what, const Settings& settings, const QStringList& simArguments,
                bool silent = false) {
    Station st(settings);
    std::unique_ptr<Sim> sim;
    if (!simArguments.isEmpty()) {
        sim = std::make_unique<Sim>();
        if (!sim->start(st.dir.path(), simArguments))
            return;
        for (const char* device : {"relay", "scale", "keyreader", "dosing"})
            if (silent) {
                // Reading the answer makes sure that the fault is in force before the search
                // begins, and keeps it from being taken for the answer to the next command.
                sim->send(QStringLiteral("fault %1 silent").arg(QLatin1String(device)));
                sim->line();
            }
    } else {
        // Leaving this block closes the file, so its content is written before startDevices runs.
        QFile ports(st.dir.filePath("ports.ini")); // no port of the machine takes part
        ports.open(QIODevice::WriteOnly);
        ports.write("[Ports]\n");
        // The one argument fills both places, so port 7 becomes COM7=/dev/kvt-none-7.
        for (int n = 1; n <= 32; ++n)
            ports.write(QStringLiteral("COM%1=/dev/kvt-none-%1\n").arg(n).toUtf8());
    }
    ScriptedResponder responder;
    Devices::install(std::make_unique<Devices>());
    {
        Haupt haupt;
        QElapsedTimer t;
        t.start();
        // The window is built before the clock starts, so only the search is timed. The connection
        // flags are read as soon as it returns.
        startDevices(haupt, false);
        const double ms = t.nsecsElapsed() / 1e6;
        const kvt::StationContext& s = station();
        std::printf(
            "%-58s %.0f ms  (connected: relay %d scale %d key %d scanner %d dosing %d; messages %lld)\n",
            what, ms, s.relayConnected, s.scaleConnected, s.keyReaderConnected, s.scannerConnected,
            s.dosingConnected, qlonglong(responder.shown.size()));
    }
    Devices::install(nullptr);
    // The station state belongs to the whole process. Clearing it keeps settings and connection
    // flags of this search out of the next one.
    station() = kvt::StationContext{};
}

} // namespace

int main(int argc, char** argv) {
    // Output by lines, so each figure appears as soon as it is known, even into a pipe. It must be
    // set before anything is printed.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    keyLogon();
    weightLag();
    // The settings expect the relay on port 1, the scale on 2, the key reader on 3 and the dosing
    // card on 6, while the simulator puts them on 3, 1, 2 and 5, so the search has to look beyond
    // the configured port.
    const Settings all{{"relais", 1},         {"Waage", 1},
                       {"schloss", 1},        {"scanner", 1},
                       {"Dosierpumpe", 1},    {"COMPortrelais", 1},
                       {"COMPortwaage", 2},   {"COMPortschloss", 3},
                       {"COMPortscanner", 4}, {"ComPortDosierpumpe", 6}};
    const QStringList shuffled{"--port",  "scale=1", "--port",    "keyreader=2", "--port",
                               "relay=3", "--port",  "scanner=4", "--port",      "dosing=5"};
    portSearch("port search, all five on other ports than configured", all, shuffled);
    portSearch("port search, no device and no port present", all, {});
    portSearch("port search, five silent devices on pseudo-terminals", all, shuffled, true);
    // The windows and devices of the measurements are gone by now, so programend must keep nothing
    // that would reach for them when the program ends.
    programend::setRestState({});
    programend::setClosePorts({});
    return 0;
}
