#include "app/FrmStart.h"
#include "app/Haupt.h"
#include "app/ServiceNotify.h"
#include "app/StartSequence.h"
#include "app/TermSignals.h"
#include "core/ProgramEnd.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("KVT420"));
    QApplication::setApplicationName(QStringLiteral("KVT420"));

    kvt::StartSequence start(QApplication::arguments());
    kvt::TermSignals termSignals;
    QObject::connect(&termSignals, &kvt::TermSignals::terminate, [&start] {
        // Before the start holds the station folder, nothing of it is touched on the way out.
        if (start.holdsStation())
            kvt::ordnungsende();
        else
            kvt::programend::leave(kvt::ExitStatus::Orderly);
    });
    // A start that stops ends with StartFailed, unless a shutdown (an orderly end) came first.
    const auto startEnded = [] {
        return int(kvt::programend::ended() ? kvt::programend::exitStatus() : kvt::ExitStatus::StartFailed);
    };

    auto* frmstart = new kvt::FrmStart;
    if (!start.splash(*frmstart)) {
        delete frmstart;
        return startEnded();
    }
    kvt::Haupt haupt;
    const bool started = start.load(haupt);
    delete frmstart;
    if (!started || kvt::programend::ended())
        return startEnded();
    haupt.show();
    // The station's service counts the start as done when the main window is up.
    kvt::notifyServiceManager("READY=1");
    return app.exec();
}
