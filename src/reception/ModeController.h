#pragma once

#include "app/Haupt.h"
#include "database/PasswordRecord.h"

#include <QObject>

namespace kvt {

// The three operating modes and the two sample-taking options of the main window.
class ModeController : public QObject {
    Q_OBJECT
public:
    explicit ModeController(Haupt& haupt);
    static ModeController* of(const Haupt& haupt);

    // Selects the mode's option and runs the mode change, as choosing another option does; runs
    // even when the option was selected already (the start chooses its mode this way).
    void choose(Haupt::Mode mode);

private:
    void automatic();
    void manualOrMaintenance(Haupt::Mode mode);
    // Runs the gate when its user is not authorised yet; true when authorised afterwards.
    bool passGate(password::Kind kind);
    void setDeviceButtons(bool enabled);
    void chooseSampleTaking(bool active);

    Haupt& m_haupt;
};

} // namespace kvt
