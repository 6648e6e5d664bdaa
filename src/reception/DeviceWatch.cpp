/*
 * Moves configured devices between connected and lost, and brings lost ones back through a check
 * that advances in small steps. begin() sets the starting states; check() then looks once a second
 * and calls markLost() or attempt(). attempt() reopens the port, holds the line and creates a
 * probe, which advanceChecks() drives on a 20 ms timer until it passes into back() or fails into a
 * longer pause. Health, pauses, path flags and probes are arrays indexed by kind. The state stays
 * Lost during a check, and check() skips a kind that has a probe.
 */
#include "reception/DeviceWatch.h"

#include "core/Clock.h"
#include "core/ProgramFolder.h"
#include "database/Configuration.h"
#include "devices/DosingCard.h"
#include "devices/KeyReader.h"
#include "devices/RelayCard.h"
#include "devices/Scale.h"
#include "devices/SerialChannel.h"
#include "log/EventLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTimer>
#include <algorithm>

namespace kvt {

namespace {
// Upper limit in seconds for the doubling pause after failed checks; a longer configured pause
// takes its place.
constexpr double LongestPause = 60.0;
// How often a running check looks for its answers: well inside a device's quiet gap and time-outs.
constexpr int CheckTick = 20;

int portOf(const Konfiguration& k, Devices::Kind kind) {
    switch (kind) {
    case Devices::Kind::Relay:
        return k.COMPortrelais;
    case Devices::Kind::Scale:
        return k.COMPortwaage;
    case Devices::Kind::KeyReader:
        return k.COMPortschloss;
    case Devices::Kind::Scanner:
        return k.COMPortscanner;
    case Devices::Kind::Dosing:
        break;
    }
    return k.ComPortDosierpumpe;
}

double monotonic() {
    return Clock::instance().monotonicSeconds();
}
} // namespace

// A missing file gives the defaults. Text that is not a number leaves reconnection on and the
// pause at 5 seconds; a pause below 1 is ignored as well, and one above 3600 is cut to 3600.
ReconnectSettings ReconnectSettings::read(const QString& programFolder) {
    ReconnectSettings r;
    const QString ini = QDir(programFolder).filePath(QStringLiteral("kvt420.ini"));
    if (!QFile::exists(ini))
        return r;
    QSettings s(ini, QSettings::IniFormat);
    bool ok = false;
    const int enabled = s.value(QStringLiteral("Devices/Reconnect"), 1).toInt(&ok);
    r.enabled = !ok || enabled != 0;
    const int seconds = s.value(QStringLiteral("Devices/ReconnectSeconds"), 5).toInt(&ok);
    if (ok && seconds >= 1)
        r.seconds = std::min(seconds, 3600);
    return r;
}

// Neither timer runs yet: begin() starts the one-second look and attempt() the check tick. Both
// arguments are kept as references, so they must outlive the watch.
DeviceWatch::DeviceWatch(Devices& devices, const Konfiguration& config, QObject* parent)
    : QObject(parent), m_devices(devices), m_config(config), m_timer(new QTimer(this)) {
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &DeviceWatch::check);
    m_checkTimer = new QTimer(this);
    m_checkTimer->setInterval(CheckTick);
    connect(m_checkTimer, &QTimer::timeout, this, &DeviceWatch::advanceChecks);
}

QString DeviceWatch::deviceName(Kind kind) {
    switch (kind) {
    case Kind::Relay:
        return QStringLiteral("Relaiskarte");
    case Kind::Scale:
        return QStringLiteral("Waage");
    case Kind::KeyReader:
        return QStringLiteral("Magnetschloss");
    case Kind::Scanner:
        return QStringLiteral("Scanner");
    case Kind::Dosing:
        break;
    }
    return QStringLiteral("Dosierpumpe");
}

QString DeviceWatch::deviceKey(Kind kind) {
    // The order must match the numeric values of the enum, since the kind is used directly as the
    // index. The strip builds its label names and text lookups from these keys.
    static const char* const keys[KindCount] = {"relais", "waage", "schloss", "scanner", "dosierpumpe"};
    return QString::fromLatin1(keys[index(kind)]);
}

bool DeviceWatch::configured(Kind kind) const {
    const Konfiguration& k = m_config;
    switch (kind) {
    case Kind::Relay:
        return k.relais >= 1;
    case Kind::Scale:
        return k.Waage > 0;
    case Kind::KeyReader:
        return k.schloss > 0;
    case Kind::Scanner:
        return k.scanner > 0;
    case Kind::Dosing:
        break;
    }
    return k.Dosierpumpe > 0;
}

// The array is indexed by kind like the members. Devices that are not configured keep the default
// Health and cause no signal; if none is configured, the timer is not started.
void DeviceWatch::begin(const ReconnectSettings& settings, const bool connected[KindCount]) {
    m_settings = settings;
    const QDateTime now = Clock::instance().now();
    bool any = false;
    for (const Kind kind : Kinds) {
        const int i = index(kind);
        m_health[i] = Health{};
        m_pause[i] = m_settings.seconds;
        m_nextAttempt[i] = monotonic() + m_settings.seconds;
        if (!configured(kind))
            continue;
        any = true;
        m_health[i].state = connected[i] ? State::Connected : State::Lost;
        if (connected[i])
            m_health[i].lastAnswer = now;
        else
            m_health[i].lostSince = now;
        // Noting the path now keeps a port that is already there from counting as newly appeared
        // at the first look; the device waits for its pause instead.
        m_pathSeen[i] = pathPresent(kind);
        emit changed(kind);
    }
    if (any)
        m_timer->start();
}

bool DeviceWatch::isLost(Kind kind) const {
    if (!m_settings.enabled || !configured(kind))
        return false;
    // The const reference makes the call use a channel() that is callable on const Devices;
    // m_devices itself refers to a non-const object even in this const method.
    const Devices& devices = m_devices;
    return m_health[index(kind)].state == State::Lost || devices.channel(kind).lineLost();
}

void DeviceWatch::answered(Kind kind) {
    Health& h = m_health[index(kind)];
    // An answer does not bring a lost device back; only back() does that, after a passed check.
    if (h.state != State::Connected)
        return;
    h.lastAnswer = Clock::instance().now();
}

void DeviceWatch::check() {
    for (const Kind kind : Kinds) {
        // While a probe exists the line belongs to the check, and a second attempt would reopen
        // the port under it.
        if (!configured(kind) || m_probes[index(kind)])
            continue;
        const Health& h = m_health[index(kind)];
        SerialChannel& channel = m_devices.channel(kind);
        // A dead line is marked lost even with reconnection off; only the retries below depend on
        // the setting.
        if (h.state == State::Connected && channel.lineLost()) {
            markLost(kind, channel.lineError());
        } else if (h.state == State::Lost && m_settings.enabled) {
            const bool present = pathPresent(kind);
            // Only the change from absent to present counts. A path that stays present is tried
            // again when the pause is over, not at every look.
            const bool appeared = present && !m_pathSeen[index(kind)];
            m_pathSeen[index(kind)] = present;
            if (appeared || monotonic() >= m_nextAttempt[index(kind)])
                attempt(kind);
        }
    }
}

void DeviceWatch::markLost(Kind kind, const QString& error) {
    const int i = index(kind);
    m_health[i].state = State::Lost;
    m_health[i].lostSince = Clock::instance().now();
    m_pause[i] = m_settings.seconds;
    m_nextAttempt[i] = monotonic() + m_settings.seconds;
    // An unplugged adapter usually has no path at this point, so the flag becomes false and its
    // return triggers an attempt at the next look.
    m_pathSeen[i] = pathPresent(kind);
    if (m_settings.enabled)
        logLine(QStringLiteral("        %1 getrennt: %2").arg(deviceName(kind), error));
    emit lost(kind);
    emit changed(kind);
}

void DeviceWatch::attempt(Kind kind) {
    const int i = index(kind);
    SerialChannel& channel = m_devices.channel(kind);
    // A port that cannot be opened is retried after the configured pause, without doubling;
    // doubling is kept for ports that open but fail their check.
    if (!channel.reopen(portOf(m_config, kind))) {
        m_nextAttempt[i] = monotonic() + m_settings.seconds;
        return;
    }
    // The hold must be in place before the probe talks, so that other traffic does not mix with
    // its answers. advanceCheck() releases it when the check ends.
    channel.hold(true);
    m_probes[i] = std::make_unique<DeviceProbe>(channel, checkSteps(kind));
    m_backStepsAdded[i] = false;
    m_checkTimer->start();
    advanceCheck(kind);
}

void DeviceWatch::advanceChecks() {
    for (const Kind kind : Kinds)
        if (m_probes[index(kind)])
            advanceCheck(kind);
}

void DeviceWatch::advanceCheck(Kind kind) {
    const int i = index(kind);
    DeviceProbe& probe = *m_probes[i];
    DeviceProbe::State state = probe.advance();
    // The further steps are appended once, when the start check passes. Without the flag, passing
    // them would append them again and the check would not end.
    if (state == DeviceProbe::State::Passed && !m_backStepsAdded[i] && m_backSteps) {
        m_backStepsAdded[i] = true;
        probe.append(m_backSteps(kind));
        state = probe.advance();
    }
    if (state == DeviceProbe::State::Running)
        return;
    // Both values are copied first, because reset() destroys the probe they come from.
    const QString failure = probe.failure();
    const QByteArray received = probe.received();
    m_probes[i].reset();
    // Several devices may be under check at once, so the shared tick stops only when the last
    // probe is gone.
    if (std::none_of(std::begin(m_probes), std::end(m_probes), [](const auto& p) { return p != nullptr; }))
        m_checkTimer->stop();
    SerialChannel& channel = m_devices.channel(kind);
    channel.hold(false);
    if (state == DeviceProbe::State::Failed) {
        channel.markLost(failure.isEmpty() ? QStringLiteral("keine gültige Antwort") : failure);
        // With a setting of 5 the pauses run 10, 20, 40, 60, 60. With 300 the limit is max(60,
        // 300), so the pause stays at 300. markLost() and back() return it to the setting.
        m_pause[i] = std::min(m_pause[i] * 2, std::max(LongestPause, double(m_settings.seconds)));
        m_nextAttempt[i] = monotonic() + m_pause[i];
        return;
    }
    back(kind, received);
}

void DeviceWatch::back(Kind kind, const QByteArray& received) {
    const int i = index(kind);
    if (kind == Kind::KeyReader) {
        // The old buffer goes first; then the bytes received during the check are passed on, since
        // they may hold key messages as well as the check's own answer.
        m_devices.keyReader().clearBuffer();
        m_devices.keyReader().keepMessagesFrom(received);
    }
    Health& h = m_health[i];
    // The state is set before the callback and the signals, so whoever reacts to them already
    // finds the device connected.
    h.state = State::Connected;
    h.lostSince = QDateTime();
    h.lastAnswer = Clock::instance().now();
    m_pause[i] = m_settings.seconds;
    // The state the station wants goes out before anyone else talks to the device.
    if (m_onBack)
        m_onBack(kind);
    logLine(QStringLiteral("        %1 wieder verbunden").arg(deviceName(kind)));
    emit reconnected(kind);
    emit changed(kind);
}

bool DeviceWatch::pathPresent(Kind kind) const {
    const QString path = portDevice(portOf(m_config, kind), programFolder());
    return !path.isEmpty() && QFileInfo::exists(path);
}

QList<DeviceProbe::Step> DeviceWatch::checkSteps(Kind kind) {
    switch (kind) {
    case Kind::Relay:
        return RelayCard::checkSteps();
    case Kind::Scale:
        return m_devices.scale().identifySteps();
    case Kind::KeyReader:
        return m_devices.keyReader().checkSteps();
    case Kind::Scanner:
        // The scanner has no check steps of its own, so nothing is asked of it beyond reopening
        // the port.
        return {};
    case Kind::Dosing:
        break;
    }
    return DosingCard::identificationSteps();
}

} // namespace kvt
