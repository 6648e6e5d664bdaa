#pragma once

#include "database/PasswordRecord.h"
#include "reception/HauptView.h"

#include <QObject>

namespace kvt {

class DeliveryDisplay;
class Vorgang;

// The three operating modes and the two sample-taking options of the main window.
class ModeController : public QObject {
    Q_OBJECT
public:
    ModeController(const HauptView& view, Vorgang& process, DeliveryDisplay& display,
                   QObject* parent = nullptr);

    // Selects the mode's option and runs the mode change, as choosing another option does; runs
    // even when the option was selected already (the start chooses its mode this way).
    void choose(OperatingMode mode);

private:
    void automatic();
    void manualOrMaintenance(OperatingMode mode);
    void showUnfinishedDelivery();
    // Shows the option of a mode without running a mode change.
    void selectOption(OperatingMode mode);
    // Runs the gate when its user is not authorised yet; true when authorised afterwards.
    bool passGate(password::Kind kind);
    void setDeviceButtons(bool enabled);
    void chooseSampleTaking(bool active);

    HauptView m_view;
    Vorgang& m_process;
    DeliveryDisplay& m_display;
};

} // namespace kvt
