// Figures of reconnection against the station's process: the longest gap between two process steps
// while one, two or five devices are away and their reopened lines stay silent (so that every check fails
// and is tried again), and the real program's CPU time while all five stay unplugged for a minute.
#include "TestSupport.h"
#include "app/DeviceStart.h"
#include "app/Haupt.h"
#include "app/ReceptionStart.h"
#include "core/ProgramEnd.h"
#include "core/ProgramFolder.h"
#include "database/Configuration.h"
#include "database/Connections.h"
#include "devices/Devices.h"
#include "devices/StationSim.h"
#include "reception/HauptView.h"
#include "reception/Reception.h"
#include "reception/Vorgang.h"
#include "support/ScriptedResponder.h"
#include "texts/Catalogue.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <unistd.h>

using namespace kvt;

namespace {

// User plus system CPU time of a process since its start, or -1 if its stat file can't be opened.
// Only differences of two readings are used.
double cpuSeconds(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // Splits behind the last ')', since the command name before it may contain spaces; index 11
    // and 12 are then the user and system ticks.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

// Keeps the event loop turning while it waits, so the process timer and the device watch go on in
// this thread. With a condition that is never true it serves as a pause of fixed length, where a
// thread sleep would stop the very steps being measured.
void waitFor(const std::function<bool()>& done, int msecs) {
    QDeadlineTimer deadline(msecs);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The longest gap between two process steps, beyond the timer's interval, over `seconds` while the given
// devices are unplugged and come back silent.
void stepGaps(const QStringList& devices, int seconds) {
    QTemporaryDir folder;
    test::StationSim sim;
    if (!sim.start(folder.path(), {"--configure", "--shipped", test::shippedDir()})) {
        std::fprintf(stderr, "simulator did not start\n");
        return;
    }
    {
        // One second between attempts instead of the usual setting gives many failing checks
        // within the measured time. The block ends before the devices start, so the file is
        // written by then.
        QSettings ini(QDir(folder.path()).filePath("kvt420.ini"), QSettings::IniFormat);
        ini.setValue("Devices/ReconnectSeconds", 1);
    }
    QFile::copy(QDir(test::shippedDir()).filePath("texte.mdb"), QDir(folder.path()).filePath("texte.mdb"));
    setProgramFolder(folder.path());
    catalogue::setPath(QDir(folder.path()).filePath("texte.mdb"));
    catalogue::setLanguage(1);
    Connections::instance().setProgramFolder(folder.path());
    Connections::instance().openMain();
    einstellungenladen(Connections::instance().main(), station().config);
    ScriptedResponder responder;
    // Installed before the window is made and removed only after the inner block has destroyed it.
    Devices::install(std::make_unique<Devices>());
    {
        Haupt haupt;
        startDevices(haupt, false);
        startReception(haupt, false);
        QTimer* timer = haupt.view().timervorgang;
        // The devices are pulled only once the process is at rest in status 0, or after 20 s at
        // the latest.
        waitFor([&] { return attachReception(haupt).process().statusNumber() == 0; }, 20000);
        for (const QString& d : devices)
            sim.command("unplug " + d);
        waitFor([] { return false; }, 2500); // the losses are found
        // The fault is set before the replug, so the line is already silent when it is first
        // reopened and no check can succeed in between.
        for (const QString& d : devices) {
            sim.command("fault " + d + " silent");
            sim.command("replug " + d);
        }
        QElapsedTimer clock;
        clock.start();
        // -1 marks that no tick has been seen since the clock started; the first one only sets the
        // mark.
        qint64 lastEnd = -1;
        double longest = 0;
        int ticks = 0;
        // Connected after startup, so it runs behind the slots connected earlier to the same timer
        // and sees the end of each step.
        const auto connection = QObject::connect(timer, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            // A check that holds up this thread shows as a longer distance between two ticks. With
            // a 100 ms interval, two ends 350 ms apart give a gap of 250 ms. Starting from 0 keeps
            // a tick that came slightly early from showing as a negative gap.
            if (lastEnd >= 0)
                longest = std::max(longest, (now - lastEnd) / 1e6 - timer->interval());
            lastEnd = now;
            ++ticks;
        });
        waitFor([] { return false; }, seconds * 1000);
        // The slot refers to locals that are destroyed before the window and its timer, so it must
        // be cut off before the block ends.
        QObject::disconnect(connection);
        std::printf("%-42s ticks %4d  longest step gap beyond the %d ms tick: %7.1f ms\n",
                    qPrintable(devices.join('+') + " away, back silent"), ticks, timer->interval(), longest);
    }
    Devices::install(nullptr);
    Connections::instance().closeAll();
    programend::setRestState({});
    programend::setClosePorts({});
    // The function runs several times in one process, so the station's context starts afresh for
    // the next set of devices.
    station() = StationContext{};
}

// The real program runs as a process of its own here, so its CPU time is free of this bench's
// polling.
void lostCpu(int seconds) {
    QTemporaryDir folder;
    test::StationSim sim;
    if (!sim.start(folder.path(), {"--configure", "--shipped", test::shippedDir()}))
        return;
    QProcess program;
    if (!test::startProgram(program, folder.path()) || !sim.waitForEvent("dosing level 30", 30000)) {
        std::fprintf(stderr, "program did not reach its rest state\n");
        return;
    }
    for (const char* d : {"relay", "scale", "keyreader", "scanner", "dosing"})
        sim.command(QStringLiteral("unplug ") + QLatin1String(d));
    // Three seconds let the losses be noticed first, so the measured time holds just the repeated
    // attempts to reopen.
    QThread::sleep(3);
    // For example, 0.9 s of CPU over 60 s is 1.50 % of one core.
    const double before = cpuSeconds(program.processId());
    QThread::sleep(seconds);
    const double after = cpuSeconds(program.processId());
    std::printf("all five unplugged %d s: program CPU %.3f s = %.2f %% of one core\n", seconds,
                after - before, (after - before) / seconds * 100.0);
    program.terminate();
    program.waitForFinished(20000);
}

} // namespace

int main(int argc, char** argv) {
    // Each result appears as soon as its line is complete, also through a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // Has to come before QApplication, which chooses the platform plugin when constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Affects only the CPU measurement. Text that isn't a number gives 0 and is raised to 1, which
    // keeps the division in lostCpu valid.
    const int seconds = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 60;
    // Two devices alone, then a pair, then all five, each for 20 s: comparing the lines shows
    // whether the waits of several silent devices add up in one gap.
    stepGaps({"dosing"}, 20);
    stepGaps({"keyreader"}, 20);
    stepGaps({"relay", "dosing"}, 20);
    stepGaps({"relay", "scale", "keyreader", "scanner", "dosing"}, 20);
    lostCpu(seconds);
    return 0;
}
