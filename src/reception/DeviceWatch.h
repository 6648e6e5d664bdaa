#pragma once

#include "devices/DeviceProbe.h"
#include "devices/Devices.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QTimer;

namespace kvt {

struct Konfiguration;

// kvt420.ini [Devices]: Reconnect=1 (0 leaves a lost device dead until the next start) and
// ReconnectSeconds=5, the pause between two attempts to reopen a lost device.
struct ReconnectSettings {
    bool enabled = true;
    int seconds = 5;
    static ReconnectSettings read(const QString& programFolder);
};

// Watches the five device lines. A line that dies (unplugged adapter, power dip, hub reset) is
// logged once and marked lost; every few seconds, and at once when its device path appears again, its
// COM number is opened again and the device must pass its start check before it counts as back. The
// check never blocks the station: its answers are judged on later ticks, and the line is held for it
// meanwhile. Nothing here searches other ports.
class DeviceWatch : public QObject {
    Q_OBJECT
public:
    using Kind = Devices::Kind;
    enum class State { NotConfigured, Connected, Lost };
    struct Health {
        State state = State::NotConfigured;
        QDateTime lostSince;  // local time the line was found dead
        QDateTime lastAnswer; // local time of the device's last valid answer
    };
    static constexpr int KindCount = 5;
    static constexpr Kind Kinds[KindCount] = {Kind::Relay, Kind::Scale, Kind::KeyReader, Kind::Scanner,
                                              Kind::Dosing};

    DeviceWatch(Devices& devices, const Konfiguration& config, QObject* parent = nullptr);

    // After the start: which devices are configured and which passed their check. A configured
    // device that did not is lost from now on (and retried when reconnection is on).
    void begin(const ReconnectSettings& settings, const bool connected[KindCount]);
    bool reconnecting() const { return m_settings.enabled; }

    // One look at every line: finds dead ones and retries lost ones whose pause is over. Runs each
    // second on its own timer once begun; tests may call it directly.
    void check();

    Health health(Kind kind) const { return m_health[index(kind)]; }
    // A lost device, or a configured one whose line has just died and not been looked at yet;
    // always false without reconnection.
    bool isLost(Kind kind) const;
    // A valid answer of the device came in.
    void answered(Kind kind);

    // What a device that passed its check hears first (the pump and stirrer state, the dosing level),
    // as further steps of the same check; the device is back once they have passed too.
    void setBackSteps(std::function<QList<DeviceProbe::Step>(Kind)> steps) { m_backSteps = std::move(steps); }
    // Runs once a device is back, before anything else is sent to it.
    void setOnBack(std::function<void(Kind)> onBack) { m_onBack = std::move(onBack); }
    // A device whose reopened line is being checked.
    bool checking(Kind kind) const { return m_probes[index(kind)] != nullptr; }

    // German device name of the log lines.
    static QString deviceName(Kind kind);
    // The device's short key in control names and catalogue rows: relais, waage, schloss, scanner,
    // dosierpumpe.
    static QString deviceKey(Kind kind);

signals:
    void changed(kvt::Devices::Kind kind);
    void lost(kvt::Devices::Kind kind);
    void reconnected(kvt::Devices::Kind kind);

private:
    static int index(Kind kind) { return int(kind); }
    bool configured(Kind kind) const;
    void markLost(Kind kind, const QString& error);
    void attempt(Kind kind);
    void advanceChecks();
    void advanceCheck(Kind kind);
    void back(Kind kind, const QByteArray& received);
    QList<DeviceProbe::Step> checkSteps(Kind kind);
    // Whether the device path of the kind's port exists (re-reading ports.ini).
    bool pathPresent(Kind kind) const;

    Devices& m_devices;
    const Konfiguration& m_config;
    ReconnectSettings m_settings;
    QTimer* m_timer = nullptr;
    QTimer* m_checkTimer = nullptr; // runs while a check waits for its answers
    std::unique_ptr<DeviceProbe> m_probes[KindCount];
    bool m_backStepsAdded[KindCount] = {};
    Health m_health[KindCount];
    // Monotonic seconds of the next attempt; a port that opens but whose device stays silent is
    // retried less and less often (up to a minute), as each such check blocks the station briefly.
    double m_nextAttempt[KindCount] = {};
    double m_pause[KindCount] = {};
    // The lost device's path was there at the last look: a path that appears (a replugged USB
    // adapter, a new ports.ini entry) is tried at once rather than after the pause.
    bool m_pathSeen[KindCount] = {};
    std::function<QList<DeviceProbe::Step>(Kind)> m_backSteps;
    std::function<void(Kind)> m_onBack;
};

} // namespace kvt
