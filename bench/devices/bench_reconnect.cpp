// Figures of the device watch with the real program against the station simulator: the time from
// a replugged adapter to its device working again, and the program's CPU time while a device stays
// unplugged for a minute.
#include "TestSupport.h"
#include "devices/StationSim.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <unistd.h>

using namespace kvt;

namespace {

// User plus system CPU seconds of a process so far.
double cpuSeconds(qint64 pid) {
    // A process that is gone has no stat file; the result is then -1.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // Counting starts behind the bracketed command name, which may contain spaces. From there
    // index 0 is the state letter, and 11 and 12 are user and system ticks.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    const double ticks = fields.value(11).toDouble() + fields.value(12).toDouble();
    return ticks / double(sysconf(_SC_CLK_TCK));
}

// Reads the log again every 20 ms until one entry equals `line` in full, leading spaces included.
// The times measured with it are therefore coarse by about 20 ms plus one reading of the log.
bool waitForLog(const QString& folder, const QString& line, int msecs) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < msecs) {
        if (test::logTexts(folder).contains(line))
            return true;
        QThread::msleep(20);
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    test::StationSim sim;
    if (!sim.start(folder.path(), {"--configure", "--shipped", test::shippedDir()})) {
        std::fprintf(stderr, "simulator did not start\n");
        return 1;
    }
    const int seconds = 5;
    {
        // The inner block destroys the QSettings object, which writes the file out, before the
        // program is started and can read it.
        QSettings ini(QDir(folder.path()).filePath("kvt420.ini"), QSettings::IniFormat);
        ini.setValue("Devices/ReconnectSeconds", seconds);
    }
    QProcess program;
    if (!test::startProgram(program, folder.path()) || !sim.waitForEvent("dosing level 30", 30000)) {
        std::fprintf(stderr, "program did not reach its rest state\n");
        return 1;
    }
    // Lets the startup settle before the first device is pulled.
    QThread::sleep(2);
    std::printf("ReconnectSeconds=%d\n", seconds);
    // The simulator's name for each device beside the name the program writes in its log.
    const struct {
        const char* device;
        const char* name;
    } devices[] = {{"relay", "Relaiskarte"},
                   {"scale", "Waage"},
                   {"keyreader", "Magnetschloss"},
                   {"scanner", "Scanner"},
                   {"dosing", "Dosierpumpe"}};
    // One device at a time: the next is unplugged only after this one is back or its 30 s have run
    // out. The log keeps growing, but each message begins with the device's own name, so entries
    // of earlier devices don't match.
    for (const auto& d : devices) {
        QElapsedTimer lost;
        lost.start();
        sim.command(QStringLiteral("unplug %1").arg(d.device));
        bool seen = false;
        while (!seen && lost.elapsed() < 15000) {
            const QStringList log = test::logTexts(folder.path());
            // The text after the colon varies, so only the beginning of the entry is compared,
            // unlike the message of the return, which is matched whole.
            seen = std::any_of(log.begin(), log.end(), [&](const QString& l) {
                return l.startsWith(QStringLiteral("        %1 getrennt: ").arg(d.name));
            });
            QThread::msleep(20);
        }
        // After 15 s without the entry the line says NOT SEEN, the time is just the limit, and the
        // device is replugged all the same.
        std::printf("%-10s unplug -> logged lost: %s%.2f s\n", d.device, seen ? "" : "NOT SEEN ",
                    lost.elapsed() / 1000.0);
        QElapsedTimer t;
        // Started before the command, so the time includes the simulator's handling of it and the
        // program's wait for its next attempt.
        t.start();
        sim.command(QStringLiteral("replug %1").arg(d.device));
        const bool back =
            waitForLog(folder.path(), QStringLiteral("        %1 wieder verbunden").arg(d.name), 30000);
        std::printf("%-10s replug -> working: %s%.2f s\n", d.device, back ? "" : "NOT BACK ",
                    t.elapsed() / 1000.0);
    }
    // One device away for a minute: the program's CPU time meanwhile.
    sim.command(QStringLiteral("unplug scale"));
    // Read right after the command, so the minute also includes the program noticing the loss.
    const double before = cpuSeconds(program.processId());
    QThread::sleep(60);
    const double after = cpuSeconds(program.processId());
    std::printf("scale unplugged 60 s: program CPU %.3f s = %.2f %% of one core\n", after - before,
                (after - before) / 60.0 * 100.0);
    // The scale is back on the line before the program is asked to end.
    sim.command(QStringLiteral("replug scale"));
    program.terminate();
    program.waitForFinished(20000);
    return 0;
}
