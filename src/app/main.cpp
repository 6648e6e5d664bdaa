#include "app/FrmStart.h"
#include "app/Haupt.h"
#include "app/StartSequence.h"
#include "app/TermSignals.h"
#include "core/ProgramEnd.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("KVT420"));
    QApplication::setApplicationName(QStringLiteral("KVT420"));

    kvt::TermSignals termSignals;
    bool terminated = false;
    QObject::connect(&termSignals, &kvt::TermSignals::terminate, [&terminated] {
        terminated = true;
        kvt::ordnungsende();
    });

    kvt::StartSequence start(QApplication::arguments());
    auto* frmstart = new kvt::FrmStart;
    if (!start.splash(*frmstart)) {
        delete frmstart;
        return 1;
    }
    kvt::Haupt haupt;
    const bool started = start.load(haupt);
    delete frmstart;
    if (!started || kvt::programend::ended())
        return started || terminated ? 0 : 1; // a shutdown during a start message is an orderly end
    haupt.show();
    return app.exec();
}
