// Pump stop accuracy: the real program in automatic mode against the simulator, 20 deliveries with a
// process tick of 250 ms and a pump run-on of 5 s; time from the truck running empty (the last weight
// change) to the pump-off command reaching the relay card.
#include "../../tests/devices/StationSim.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int deliveries = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 20;
    const QString shipped = QStringLiteral(KVT_PROGRAM_DIR);
    QTemporaryDir folder;
    kvt::test::StationSim sim;
    if (!sim.start(folder.path(), {"--configure", "--shipped", shipped, "--scale", "1", "--tank", "500",
                                   "--flow", "200", "--settle", "1", "--no", "scanner"})) {
        std::printf("simulator did not start\n");
        return 1;
    }
    {
        kvt::Database db = kvt::Database::open(folder.filePath("kvt420.mdb"), kvt::Database::Mode::ReadWrite);
        db.exec("INSERT INTO \"Adressen\" (\"Nummer\", \"Name\", \"Code\", \"Aktiv\", \"Kontingent\") "
                "VALUES (1, 'Hof am Bach', 'AAAA000000000001', 1, 10000)");
        db.exec("UPDATE \"Einstellungen\" SET \"Wartezeitgrundtakt\" = 250, \"Laufzeitpumpe\" = 5, "
                "\"Wartezeitstabil\" = 1, \"Wartezeitrührwerk\" = 1, \"scanner\" = 0");
    }
    QProcess program;
    kvt::test::startProgram(program, folder.path());
    if (!sim.waitForEvent("dosing level 30", 30000)) {
        std::printf("station did not start\n");
        return 1;
    }
    QList<double> seconds;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < deliveries; ++i) {
        sim.clearEvents();
        sim.command("milk 300");
        sim.command("insert AAAA000000000001");
        if (!sim.waitForEvent("milk empty", 60000))
            break;
        const qint64 empty = clock.nsecsElapsed();
        sim.clearEvents(); // the pump was switched off once before pumping, at the logon
        if (!sim.waitForEvent("relay pump off", 60000))
            break;
        seconds.append(double(clock.nsecsElapsed() - empty) / 1e9);
        sim.command("remove");
        sim.waitForEvent("relay stirrer on", 60000);
    }
    program.terminate();
    program.waitForFinished(20000);
    if (seconds.isEmpty()) {
        std::printf("no delivery finished\n");
        return 1;
    }
    std::sort(seconds.begin(), seconds.end());
    std::printf(
        "last weight change to pump off, %lld deliveries (run-on 5 s, scale settles 1 s, tick 250 ms): "
        "min %.3f s, median %.3f s, max %.3f s\n",
        qlonglong(seconds.size()), seconds.first(), seconds[seconds.size() / 2], seconds.last());
    return 0;
}
