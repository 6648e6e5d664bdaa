#pragma once

#include "Line.h"
#include "Pty.h"
#include "Replay.h"

#include <QElapsedTimer>
#include <QMap>
#include <QObject>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>
#include <memory>

class QSocketNotifier;
class QTimer;

namespace stationsim {

enum class Device { Relay, Scale, KeyReader, Scanner, Dosing };
inline constexpr int DeviceCount = 5;
QString deviceName(Device device);
bool parseDevice(const QString& name, Device& device);

// How a device misbehaves on request.
enum class Fault { None, Silent, WrongEcho, WrongLength, Chatter, Garbage };
bool parseFault(const QString& name, Fault& fault);
QString faultName(Fault fault);

struct Options {
    QString folder;    // station folder that receives ports.ini
    int scaleType = 1; // 1, 2 or 3; 0 leaves the scale out
    int keyType = 1;   // 1 or 2; 0 leaves the key reader out
    bool relay = true, scanner = true, dosing = true;
    QMap<Device, int> ports{{Device::Relay, 1},
                            {Device::Scale, 2},
                            {Device::KeyReader, 3},
                            {Device::Scanner, 4},
                            {Device::Dosing, 5}};
    double flow = 20.0;  // kg per second while the pump runs and milk is left
    double settle = 2.0; // seconds without change before the scale reports "stable"
    double noise = 0.0;  // kg of random deviation per reading
    double tank = 0.0;   // kg in the tank at start
    double baud = 9600;  // the devices' answers leave at this line rate; 0 = each answer at once
    QString replay;      // an exported weight trace to play back (started by the command "replay")
};

// The station's devices on pseudo-terminals and the physical model of tank, pump and stirrer.
class Simulator : public QObject {
    Q_OBJECT
public:
    explicit Simulator(Options options, QObject* parent = nullptr);
    ~Simulator() override;

    // Creates the pseudo-terminals and writes ports.ini; false with the reason in error().
    bool start();
    QString error() const { return m_error; }

    // Runs one script line (the control window uses the same commands); returns the reply text.
    QString command(const QString& line);

    // State for the window and for "status".
    double tankWeight() const { return m_tank; }
    double milkWaiting() const { return m_milk; }
    bool pump() const { return m_pump; }
    bool stirrer() const { return m_stirrer; }
    bool relay3() const { return m_relay3; }
    int dosingLevel() const { return m_level; }
    bool stable() const;
    QString statusLine() const;
    QString portPath(Device device) const;
    bool present(Device device) const;
    bool plugged(Device device) const;
    Fault fault(Device device) const { return m_faults[int(device)]; }
    bool replayLoaded() const { return m_replay.loaded(); }

signals:
    // Something worth showing happened (a switching, a weighing, a key).
    void event(const QString& text);
    void changed();

private:
    void readFrom(Device device);
    void answer(Device device, const QByteArray& request);
    void answerRelay(const QByteArray& bytes);
    void answerScale(const QByteArray& bytes);
    void answerKeyReader(const QByteArray& bytes);
    void answerDosing(const QByteArray& bytes);
    void send(Device device, QByteArray bytes);
    void step();
    // The ports of the plugged devices; `leaving` (a device index) is written as unplugged already.
    bool writePortsIni(int leaving = -1);
    bool plug(Device device);
    void unplug(Device device);
    void setFlood(Device device, bool on);
    QByteArray scaleAnswer();
    double shownWeight();
    void report(const QString& text);
    void relaySwitched(int which, bool on);
    QString replayCommand(const QString& path);
    void perform(const QList<Replay::Action>& actions);
    QString insertKey(const QString& code);
    void removeKey();

    Options m_options;
    QString m_error;
    std::unique_ptr<Pty> m_ptys[DeviceCount];
    Line* m_lines[DeviceCount] = {};
    QSocketNotifier* m_notifiers[DeviceCount] = {};
    Fault m_faults[DeviceCount] = {};
    // Devices whose received bytes are reported ("event relay got 00 16 17").
    bool m_traced[DeviceCount] = {};
    QByteArray m_pending[DeviceCount];
    QTimer* m_model = nullptr;
    QSocketNotifier* m_floods[DeviceCount] = {}; // chatter: refills the line whenever it has room
    QElapsedTimer m_clock;
    qint64 m_lastStep = 0;
    qint64 m_lastChange = 0;
    QRandomGenerator m_random{4711};

    double m_tank = 0.0;
    double m_milk = 0.0;
    double m_zero = 0.0; // type 3: tank weight at the last zeroing
    int m_weighing = 0;  // type 3: number of the last finished weighing
    bool m_pump = false, m_stirrer = false, m_relay3 = false;
    int m_preselect = -1; // relay card: the byte awaiting its confirmation
    int m_level = 0;
    QByteArray m_keyIn; // the key message of the key in the reader; empty without a key
    Replay m_replay;
    bool m_replayDone = false;
};

} // namespace stationsim
