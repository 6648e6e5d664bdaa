// Figures of the device exchanges at a real line's pace (9600 baud, one character every 1.04 ms) against
// the station simulator: each exchange's time against its physical limit, the process tick's length
// during a delivery with all five devices at line rate, and the program's CPU time while it rests.
#include "TestSupport.h"
#include "app/DeviceStart.h"
#include "app/Haupt.h"
#include "app/ReceptionStart.h"
#include "core/ProgramEnd.h"
#include "core/ProgramFolder.h"
#include "database/Configuration.h"
#include "database/Connections.h"
#include "devices/Devices.h"
#include "devices/DosingCard.h"
#include "devices/KeyReader.h"
#include "devices/QtSerialChannel.h"
#include "devices/RelayCard.h"
#include "devices/Scale.h"
#include "devices/StationSim.h"
#include "reception/HauptView.h"
#include "reception/Reception.h"
#include "reception/Vorgang.h"
#include "support/ScriptedResponder.h"
#include "texts/Catalogue.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <unistd.h>

using namespace kvt;

namespace {

// Ten bits per character at 9600 bits a second give 1.0417 ms, so an exchange of 25 characters
// needs at least 26.0 ms on the line.
constexpr double CharacterMs = 10.0 / 9600.0 * 1000.0;

// CPU seconds, user plus system, that the process has used since it started; callers take the
// difference of two readings. A process whose stat file can't be opened gives -1.
double cpuSeconds(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // The command name stands in parentheses and may itself contain spaces or brackets, so
    // splitting starts two characters after the last ')'. Index 0 is then the state letter, and 11
    // and 12 are the user and system clock ticks. At 100 ticks a second, 250 ticks make 2.5 s.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

// Sorts its own copy, so the caller's order stays. With an even count it takes the upper of the
// two middle values: of ten, the sixth smallest. An empty list gives 0.
double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0.0 : values[values.size() / 2];
}

// One row of the table. `characters` must count both directions and every stage of the exchange,
// because the physical limit is computed from it; `run` does one complete exchange on an open
// channel and returns the text for the result column.
struct Exchange {
    const char* name;
    int scaleType;
    int port;       // the simulator's default COM numbers: relay 1, scale 2, key reader 3, dosing 5
    int characters; // sent and received
    std::function<QString(SerialChannel&)> run;
};

// Median milliseconds of ten runs of the exchange against a simulator started with `lineArguments`.
double exchangeTime(const Exchange& e, const QStringList& lineArguments, QString& result) {
    // Declared before the simulator and the channel, so the folder they work in is removed only
    // after both are gone.
    QTemporaryDir folder;
    test::StationSim sim;
    // A failed start returns -1 as the time and leaves `result` as it was, so such a row shows
    // -1.0 and an empty result.
    if (!sim.start(folder.path(),
                   QStringList{"--scale", QString::number(e.scaleType), "--tank", "1234.5", "--settle", "0"} +
                       lineArguments))
        return -1;
    // The channel gets the simulator's folder and then opens the port by its COM number. It is
    // opened once for all ten runs, so opening is in none of the times.
    QtSerialChannel channel(folder.path());
    if (!channel.open(e.port))
        return -1;
    QList<double> ms;
    for (int i = 0; i < 10; ++i) {
        QElapsedTimer t;
        t.start();
        // Each run overwrites the text, so the caller sees the last one.
        result = e.run(channel);
        ms << t.nsecsElapsed() / 1e6;
    }
    return median(ms);
}

void exchanges() {
    // Builds the function for one scale row. Type and finish are captured by value because the
    // returned function is called long after this call has ended. Each run makes a new Scale on
    // the open channel; for type 3 without finish it zeroes the scale instead of checking it.
    const auto scale = [](int type, bool finish) {
        return [type, finish](SerialChannel& channel) {
            Scale s(channel);
            s.setType(type);
            if (finish)
                return s.abschliessen().outcome == Scale::Weighing::Outcome::Ok ? QStringLiteral("Ok")
                                                                                : QStringLiteral("failed");
            return type == 3 ? s.nullstellen() : s.kontrollewaage();
        };
    };
    // Character counts are written as sent plus received, stage by stage. The key reader's 5 + 12
    // + 1 + 11 = 29 characters need 30.2 ms; pump on has two stages of one character each way, so
    // 4 characters or 4.2 ms.
    const QList<Exchange> list{
        {"scale type 1 check (SI CR LF / 21)", 1, 2, 4 + 21, scale(1, false)},
        {"scale type 2 check (SI CR LF / 19)", 2, 2, 4 + 19, scale(2, false)},
        {"scale type 3 zeroing (at CR / OK CR LF)", 3, 2, 3 + 4, scale(3, false)},
        {"scale type 3 finish (fs CR / 19)", 3, 2, 3 + 19, scale(3, true)},
        {"relay check (1 / 1)", 1, 1, 2, [](SerialChannel& c) { return RelayCard(c).kontrolleRelais(); }},
        {"relay pump on (2 stages of 1 / 1)", 1, 1, 4,
         [](SerialChannel& c) { return RelayCard(c).run(RelayCard::Operation::PumpOn); }},
        {"key reader check (SETUP / 12, E / 11)", 1, 3, 5 + 12 + 1 + 11,
         [](SerialChannel& c) {
             KeyReader k(c);
             k.setType(1);
             return k.kontrolleSchloss();
         }},
        {"dosing level (4 / 2; fixed 0.5 s wait)", 1, 5, 6,
         [](SerialChannel& c) { return DosingCard(c).dosierPumpeStufe(500); }},
        {"dosing identification (1 / 40; fixed 2 s wait)", 1, 5, 41,
         [](SerialChannel& c) { return DosingCard(c).kontrolledosierpumpe(); }},
    };
    std::printf("%-48s %9s %9s %9s %9s  %s\n", "exchange at 9600 baud", "line ms", "whole ms", "limit ms",
                "excess", "result");
    for (const Exchange& e : list) {
        // Only the text from the line-rate run is printed; the one from the second run is dropped.
        QString atLine, atOnce;
        const double line = exchangeTime(e, {}, atLine);
        // The same exchange with each answer written at once: the simulator's turnaround and our overhead.
        const double whole = exchangeTime(e, {"--whole"}, atOnce);
        // A device's fixed waits and the turnaround are already in `whole`, so they count towards
        // the limit and not as excess. With 25 characters and whole = 2.0 ms the limit is 28.0 ms;
        // a measured 29.5 ms is then 5.2 % excess.
        const double limit = e.characters * CharacterMs + whole;
        std::printf("%-48s %9.1f %9.1f %9.1f %8.1f%%  %s\n", e.name, line, whole, limit,
                    (line / limit - 1.0) * 100.0, qPrintable(atLine));
    }
}

// The process timer's ticks during a delivery with all devices at line rate: the tick length is the
// time between two tick ends less the timer's interval (the timer is off while a tick runs).
void processTicks() {
    QTemporaryDir folder;
    test::StationSim sim;
    if (!sim.start(folder.path(), {"--configure", "--shipped", test::shippedDir(), "--tank", "500", "--flow",
                                   "100", "--settle", "1"})) {
        std::fprintf(stderr, "simulator did not start\n");
        return;
    }
    // The text database has to be in the program folder before the catalogue is pointed at it
    // below.
    QFile::copy(QDir(test::shippedDir()).filePath("texte.mdb"), QDir(folder.path()).filePath("texte.mdb"));
    setProgramFolder(folder.path());
    catalogue::setPath(QDir(folder.path()).filePath("texte.mdb"));
    catalogue::setLanguage(1);
    Connections::instance().setProgramFolder(folder.path());
    Connections::instance().openMain();
    Database& db = Connections::instance().main();
    // The code is the one the simulated key presents further down, so the process can find this
    // supplier.
    db.exec("INSERT INTO \"Adressen\" (\"Nummer\", \"Name\", \"Code\", \"Aktiv\", \"Kontingent\") "
            "VALUES (1, 'Hof am Bach', 'AAAA000000000001', 1, 10000)");
    // The sample number length of 11 matches the 11 digits scanned below.
    db.exec("UPDATE \"Einstellungen\" SET \"Wartezeitstabil\" = 1, \"Laufzeitpumpe\" = 3, "
            "\"Wartezeitrührwerk\" = 2, \"Probenummerlänge\" = 11, \"Probenahmeaktiv\" = 1");
    // Loaded after the UPDATE, so the configuration in memory holds the values just written.
    einstellungenladen(db, station().config);
    ScriptedResponder responder;
    // Installed before Haupt exists and taken away only after the inner block has destroyed it, so
    // the window never outlives the devices it was started with.
    Devices::install(std::make_unique<Devices>());
    {
        Haupt haupt;
        startDevices(haupt, false);
        startReception(haupt, false);
        Vorgang& process = attachReception(haupt).process();
        QTimer* timer = haupt.view().timervorgang;
        QElapsedTimer clock;
        clock.start();
        qint64 lastEnd = -1;
        QMap<int, QList<double>> byStatus;
        // A tick may change the status, so the status is remembered from the end of the previous
        // tick and the time is booked on the status in which the tick began.
        int statusBefore = process.statusNumber();
        // Qt calls slots in the order they were connected, so this one, connected after startup,
        // runs behind those connected during startup and takes the time at the end of the tick.
        QObject::connect(timer, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            // The first tick has no earlier end to measure from and only sets the mark. With an
            // interval of 100 ms, two ends 112 ms apart count as a tick of 12 ms.
            if (lastEnd >= 0)
                byStatus[statusBefore] << (now - lastEnd) / 1e6 - timer->interval();
            lastEnd = now;
            statusBefore = process.statusNumber();
        });
        // Waits by running the event loop, since the process timer lives in this thread and would
        // stand still in a plain sleep. processEvents returns once nothing is pending, so the
        // condition is polled continuously. It is asked once more at the end, so the result is its
        // state on return.
        const auto waitFor = [](const std::function<bool()>& done, int msecs) {
            QDeadlineTimer deadline(msecs);
            while (!done() && !deadline.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            return done();
        };
        sim.command("milk 600");
        // The key goes in first, and the sample number is scanned only once the process has
        // reached status 13. A timeout there isn't reported by itself; the delivery then normally
        // misses status 43 as well.
        sim.command("insert AAAA000000000001");
        waitFor([&] { return process.statusNumber() == 13; }, 20000);
        sim.command("scan 12345678901");
        // If status 43 isn't reached within 60 s, the ticks are still printed, but the heading
        // says NOT STORED.
        const bool stored = waitFor([&] { return process.statusNumber() == 43; }, 60000);
        sim.command("remove");
        waitFor([&] { return process.statusNumber() == 0; }, 20000);
        QList<double> all;
        std::printf("\nprocess tick at 9600 baud, all five devices (timer interval %d ms; delivery %s)\n",
                    timer->interval(), stored ? "stored" : "NOT STORED");
        // The map is sorted by status number. Each list in it has at least one value, because an
        // entry is created only when a tick is added, so max_element has something to point to.
        for (auto it = byStatus.cbegin(); it != byStatus.cend(); ++it) {
            all += it.value();
            std::printf("  status %2d: ticks %3lld  median %6.1f ms  max %6.1f ms\n", it.key(),
                        qlonglong(it.value().size()), median(it.value()),
                        *std::max_element(it.value().begin(), it.value().end()));
        }
        // Without a single measured tick there is no maximum to dereference.
        if (!all.isEmpty())
            std::printf("  all:       ticks %3lld  median %6.1f ms  max %6.1f ms\n", qlonglong(all.size()),
                        median(all), *std::max_element(all.begin(), all.end()));
    }
    // Devices, connections and the program end settings are global to this process, so they are
    // cleared once the window is gone.
    Devices::install(nullptr);
    Connections::instance().closeAll();
    programend::setRestState({});
    programend::setClosePorts({});
}

// The real program at rest with all five devices at line rate: its CPU time over a minute.
void idleCpu(int seconds) {
    QTemporaryDir folder;
    test::StationSim sim;
    if (!sim.start(folder.path(), {"--configure", "--shipped", test::shippedDir()}))
        return;
    QProcess program;
    // The simulator's "dosing level 30" event is taken as the sign that startup is over; it may
    // take up to 30 s.
    if (!test::startProgram(program, folder.path()) || !sim.waitForEvent("dosing level 30", 30000)) {
        std::fprintf(stderr, "program did not reach its rest state\n");
        return;
    }
    // Two more seconds keep the tail of the startup out of the first reading.
    QThread::sleep(2);
    // Only the difference of the two readings counts: 0.6 s of CPU over 60 s is 1.00 % of one
    // core.
    const double before = cpuSeconds(program.processId());
    QThread::sleep(seconds);
    const double after = cpuSeconds(program.processId());
    std::printf("\nprogram at rest %d s, all devices at 9600 baud: CPU %.3f s = %.2f %% of one core\n",
                seconds, after - before, (after - before) / seconds * 100.0);
    // Asks the program to end and gives it 20 s. It is gone before the simulator and the folder,
    // as locals are destroyed in reverse order.
    program.terminate();
    program.waitForFinished(20000);
}

} // namespace

int main(int argc, char** argv) {
    // Line buffering shows each result as soon as it is ready, even when the output goes to a file
    // or pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // Must be set before QApplication is constructed, which picks the platform plugin; no display
    // is needed then.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Text that isn't a number becomes 0, and 0 or less falls back to 60 below, so idleCpu never
    // divides by zero.
    const int seconds = argc > 1 ? QByteArray(argv[1]).toInt() : 60;
    exchanges();
    processTicks();
    idleCpu(seconds > 0 ? seconds : 60);
    return 0;
}
