// Time from the start of the station program to its main window shown, without devices: the splash
// checks and the whole load of the main window in a fresh station folder, ten times.
#include "app/FrmStart.h"
#include "app/Haupt.h"
#include "app/StartSequence.h"
#include "core/Messages.h"
#include "core/ProgramEnd.h"
#include "core/ProgramFolder.h"
#include "database/Connections.h"
#include "support/ScriptedResponder.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

// Each of the ten runs sets up a temporary station folder and goes through the start twice in the
// same process: pass 0 is the first start, pass 1 the later start on what the first left in the
// folder. The clock covers the start sequence, the splash, the main window and one round of events
// after show(), but not closing the connections. A splash check or load that gives false ends the
// program with 1. Messages are only reported at the end and leave the exit code at 0.
int main(int argc, char* argv[]) {
    // Has to come before QApplication is constructed, since Qt chooses its platform plugin there.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString shipped =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QCoreApplication::applicationDirPath() + "/../../KVT420";
    kvt::ScriptedResponder responder;
    QList<double> firstStart, laterStart;
    for (int run = 0; run < 10; ++run) {
        QTemporaryDir station;
        for (const char* n : {"kvt420.neu", "kvt420.dat", "texte.mdb"})
            QFile::copy(QDir(shipped).filePath(n), station.filePath(n));
        QFile language(station.filePath("SPRACHE.DAT"));
        language.open(QIODevice::WriteOnly);
        language.write("1\n");
        language.close();
        kvt::setProgramFolder(station.path());
        for (int pass = 0; pass < 2; ++pass) {
            kvt::programend::reset();
            QElapsedTimer t;
            t.start();
            kvt::StartSequence seq({"KVT420", "o"});
            kvt::FrmStart splash;
            if (!seq.splash(splash))
                return 1;
            kvt::Haupt haupt;
            if (!seq.load(haupt))
                return 1;
            haupt.show();
            QCoreApplication::processEvents();
            (pass == 0 ? firstStart : laterStart).append(double(t.nsecsElapsed()) / 1e6);
            // Connections outlives the pass, so it is closed here, after the time is taken and
            // before the next pass or the removal of the folder.
            kvt::Connections::instance().closeAll();
        }
    }
    if (!responder.shown.isEmpty())
        std::printf("unexpected message: %s\n", qPrintable(responder.shown.first().text));
    for (auto* list : {&firstStart, &laterStart}) {
        // Ten sorted values have no single middle, so the median is the mean of indexes 4 and 5.
        // These indexes belong to the ten runs of the loop above and must change with them.
        std::sort(list->begin(), list->end());
        std::printf("%s start to main window shown: median %.1f ms, min %.1f ms, max %.1f ms (10 runs)\n",
                    list == &firstStart ? "first" : "later", ((*list)[4] + (*list)[5]) / 2, list->first(),
                    list->last());
    }
    return 0;
}
