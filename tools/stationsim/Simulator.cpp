/*
 * Simulates the station's devices, each on its own pseudo-terminal, together with the milk that
 * flows between truck and tank. Requests come in through readFrom(), are parsed by the answer
 * methods, and replies leave through send(), which applies the device's fault before the paced
 * Line takes them. step() moves milk and advances a replay by the time passed, and command()
 * changes the same state from text lines. The per-device arrays all use the device value as index.
 * start() opens the terminals and must succeed before the model runs.
 */
#include "Simulator.h"

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>

namespace stationsim {

namespace {
// Indexed by the device value, so the order must follow the enum. The same words are accepted in
// commands and used in file names.
const char* const Names[DeviceCount] = {"relay", "scale", "keyreader", "scanner", "dosing"};
// Indexed by the fault value in the same way; parseFault() turns the position found back into the
// enum.
const char* const FaultNames[] = {"none", "silent", "echo", "length", "chatter", "garbage"};
constexpr char STX = 2, ETX = 3;

// Pads on the left to a fixed width: 1234.5 in width 10 gets four leading spaces. A number too
// long for the width loses its last characters, so the answer's length stays the same.
QByteArray field(double value, int width, int decimals) {
    return QByteArray::number(value, 'f', decimals).rightJustified(width, ' ', true);
}
} // namespace

QString deviceName(Device device) {
    return QString::fromLatin1(Names[int(device)]);
}

// Ignores case and writes the output only on a match, so the caller's value survives a failed
// lookup.
bool parseDevice(const QString& name, Device& device) {
    for (int i = 0; i < DeviceCount; ++i)
        if (name.compare(QLatin1String(Names[i]), Qt::CaseInsensitive) == 0) {
            device = Device(i);
            return true;
        }
    return false;
}

bool parseFault(const QString& name, Fault& fault) {
    for (int i = 0; i < int(std::size(FaultNames)); ++i)
        if (name.compare(QLatin1String(FaultNames[i]), Qt::CaseInsensitive) == 0) {
            fault = Fault(i);
            return true;
        }
    return false;
}

QString faultName(Fault fault) {
    return QString::fromLatin1(FaultNames[int(fault)]);
}

Simulator::Simulator(Options options, QObject* parent) : QObject(parent), m_options(std::move(options)) {
    m_tank = m_options.tank;
    m_clock.start();
    // The lines are made once and live as long as the simulator; plugging only changes the
    // terminal they write to.
    for (Line*& line : m_lines) {
        line = new Line(this);
        line->setBaud(m_options.baud);
    }
    // Only prepared here; start() sets it running once the terminals are open.
    m_model = new QTimer(this);
    m_model->setInterval(50);
    connect(m_model, &QTimer::timeout, this, &Simulator::step);
}

// Removes any earlier flood first, so calling it again is harmless, and it does nothing more for a
// device without an open terminal.
void Simulator::setFlood(Device device, bool on) {
    const int i = int(device);
    delete m_floods[i];
    m_floods[i] = nullptr;
    if (!on || !plugged(device))
        return;
    // The line is kept full, so that the program finds characters waiting whenever it looks.
    m_floods[i] = new QSocketNotifier(m_ptys[i]->masterFd(), QSocketNotifier::Write, this);
    // writeSome() is needed here: write() would wait on the full line and hold up the event loop.
    connect(m_floods[i], &QSocketNotifier::activated, this,
            [this, i] { m_ptys[i]->writeSome(QByteArray(4096, '#')); });
}

Simulator::~Simulator() {
    // Deleted by hand because the terminals, being members, close before QObject deletes its
    // children; the notifiers must go while their descriptors are still open.
    for (auto* notifier : m_notifiers)
        delete notifier;
    for (auto* notifier : m_floods)
        delete notifier;
}

// Tells whether the device is configured at all; plugged() tells whether its terminal is open now.
// A device can be present and unplugged.
bool Simulator::present(Device device) const {
    switch (device) {
    case Device::Relay:
        return m_options.relay;
    case Device::Scale:
        return m_options.scaleType > 0;
    case Device::KeyReader:
        return m_options.keyType > 0;
    case Device::Scanner:
        return m_options.scanner;
    case Device::Dosing:
        return m_options.dosing;
    }
    return false;
}

bool Simulator::plugged(Device device) const {
    return m_ptys[int(device)] && m_ptys[int(device)]->isOpen();
}

QString Simulator::portPath(Device device) const {
    return plugged(device) ? m_ptys[int(device)]->slavePath() : QString();
}

bool Simulator::start() {
    if (!m_options.replay.isEmpty() && !m_replay.load(m_options.replay, &m_error))
        return false;
    // Paths exist only after plugging, so ports.ini is written after this loop.
    for (int i = 0; i < DeviceCount; ++i)
        if (present(Device(i)) && !plug(Device(i)))
            return false;
    if (!writePortsIni())
        return false;
    // Starts the model's time here, so that the first step doesn't count the time spent on setup.
    m_lastStep = m_clock.elapsed();
    m_model->start();
    return true;
}

bool Simulator::plug(Device device) {
    const int i = int(device);
    // The flood and the read notifier watch the old terminal's descriptor, so both go before that
    // terminal is replaced.
    setFlood(device, false);
    delete m_notifiers[i];
    m_notifiers[i] = nullptr;
    m_ptys[i] = std::make_unique<Pty>();
    if (!m_ptys[i]->create()) {
        m_error = QStringLiteral("%1: %2").arg(deviceName(device), m_ptys[i]->errorString());
        return false;
    }
    // Drops a half-received command, which would otherwise join the first bytes on the new
    // terminal.
    m_pending[i].clear();
    m_lines[i]->attach(m_ptys[i].get());
    m_notifiers[i] = new QSocketNotifier(m_ptys[i]->masterFd(), QSocketNotifier::Read, this);
    connect(m_notifiers[i], &QSocketNotifier::activated, this, [this, device] { readFrom(device); });
    // The chosen fault outlasts unplugging, so a chattering device starts again as soon as it is
    // back.
    setFlood(device, m_faults[i] == Fault::Chatter);
    return true;
}

void Simulator::unplug(Device device) {
    const int i = int(device);
    writePortsIni(i); // first, so that no one finds the old path while its number is free
    setFlood(device, false);
    delete m_notifiers[i];
    m_notifiers[i] = nullptr;
    // Drops the bytes still queued, so an answer begun before the unplugging isn't finished after
    // it.
    m_lines[i]->attach(nullptr);
    if (m_ptys[i])
        m_ptys[i]->close();
}

// Rewrites the whole file from the current state. The device with the index given in leaving is
// listed as unplugged although its terminal is still open.
bool Simulator::writePortsIni(int leaving) {
    // Without a folder there is nothing to write, and that counts as success.
    if (m_options.folder.isEmpty())
        return true;
    QFile file(QDir(m_options.folder).filePath(QStringLiteral("ports.ini")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        m_error = file.errorString();
        return false;
    }
    QTextStream out(&file);
    out << "[Ports]\n";
    for (int i = 0; i < DeviceCount; ++i) {
        if (!present(Device(i)))
            continue;
        // An unplugged device's path is gone, as an adapter's /dev/serial/by-id path vanishes: the freed
        // terminal number may soon belong to another program's line.
        const QString path =
            plugged(Device(i)) && i != leaving
                ? m_ptys[i]->slavePath()
                : QDir(m_options.folder).filePath(QStringLiteral("unplugged-") + deviceName(Device(i)));
        // A relay on port 3 gives "COM3=" and its terminal path, or a path ending in
        // "unplugged-relay" while it is away.
        out << "COM" << m_options.ports.value(Device(i)) << "=" << path << "\n";
    }
    return true;
}

void Simulator::report(const QString& text) {
    emit event(text);
    emit changed();
}

void Simulator::readFrom(Device device) {
    const int i = int(device);
    if (!m_ptys[i])
        return;
    const QByteArray bytes = m_ptys[i]->readAvailable();
    // An empty read carries no request and ends here, before tracing and parsing.
    if (bytes.isEmpty())
        return;
    if (m_traced[i])
        report(QStringLiteral("%1 got %2").arg(deviceName(device), QString::fromLatin1(bytes.toHex(' '))));
    answer(device, bytes);
}

// Takes the bytes by value because the faults change them in place.
void Simulator::send(Device device, QByteArray bytes) {
    const int i = int(device);
    if (!m_ptys[i] || bytes.isEmpty())
        return;
    switch (m_faults[i]) {
    case Fault::Silent:
    case Fault::Chatter: // a babbling device answers nothing
        return;
    case Fault::WrongEcho:
        // Flips four bits of the first byte, so it is sure to differ: 20 becomes 65.
        bytes[0] = char(bytes[0] ^ 0x55);
        break;
    // "OK\r\n" goes out as "OK\r"; a relay echo of one byte goes out twice, since cutting it would
    // leave nothing.
    case Fault::WrongLength:
        // One character short; a single character comes twice.
        bytes = bytes.size() == 1 ? bytes + bytes : bytes.chopped(1);
        break;
    case Fault::Garbage:
        // Replaces the contents but keeps the length, so only a check of the contents can notice
        // it.
        for (char& c : bytes)
            c = char(m_random.bounded(256));
        break;
    case Fault::None:
        break;
    }
    m_lines[i]->send(bytes);
}

void Simulator::answer(Device device, const QByteArray& request) {
    switch (device) {
    case Device::Relay:
        answerRelay(request);
        break;
    case Device::Scale:
        answerScale(request);
        break;
    case Device::KeyReader:
        answerKeyReader(request);
        break;
    case Device::Dosing:
        answerDosing(request);
        break;
    case Device::Scanner:
        break; // the scanner only sends
    }
}

// Switching takes two bytes: an even one selects, and the odd one right after it carries out.
// Every byte is echoed through send().
void Simulator::answerRelay(const QByteArray& bytes) {
    for (const char c : bytes) {
        const int b = quint8(c);
        send(Device::Relay, QByteArray(1, c));
        // With a fault set, the card sends its faulty echo, if any, but switches nothing.
        if (m_faults[int(Device::Relay)] != Fault::None)
            continue;
        if (b >= 20 && b <= 31 && b % 2 == 0) {
            m_preselect = b;
            continue;
        }
        if (b >= 21 && b <= 31 && b % 2 == 1 && m_preselect == b - 1) {
            // Each relay has four codes: 20 and 21 switch the pump on, 22 and 23 switch it off.
            // For 27 the difference is 6, so 6 % 4 = 2 means off and 6 / 4 = 1 means the stirrer.
            const bool on = (b - 21) % 4 == 0;
            const int which = (b - 21) / 4; // 0 pump, 1 stirrer, 2 relay 3
            bool& state = which == 0 ? m_pump : which == 1 ? m_stirrer : m_relay3;
            state = on;
            report(QStringLiteral("relay %1 %2")
                       .arg(which == 0   ? QStringLiteral("pump")
                            : which == 1 ? QStringLiteral("stirrer")
                                         : QStringLiteral("relay3"),
                            on ? QStringLiteral("on") : QStringLiteral("off")));
            // Lets a replay that waits for this switching go on.
            relaySwitched(which, on);
        }
        // Any byte but a selecting one clears the selection, so 20, 99, 21 switches nothing.
        m_preselect = -1;
    }
}

// Only scale type 3 subtracts its zero point. Noise is added to the returned value alone, so the
// tank weight doesn't drift.
double Simulator::shownWeight() {
    double w = m_options.scaleType == 3 ? m_tank - m_zero : m_tank;
    // The random number from 0 to 1 is stretched to -1 to 1: with noise 0.5, a draw of 0.75 adds
    // 0.25.
    if (m_options.noise > 0)
        w += (m_random.generateDouble() * 2.0 - 1.0) * m_options.noise;
    return w;
}

bool Simulator::stable() const {
    // With a settling time of 2 s, a change 1500 ms ago gives 1.5, which isn't stable yet.
    return double(m_clock.elapsed() - m_lastChange) / 1000.0 >= m_options.settle;
}

QByteArray Simulator::scaleAnswer() {
    // A replayed delivery's scale shows what the recording shows, whatever the pump does here.
    const bool replaying = m_replay.running();
    const bool s = replaying ? m_replay.stable() : stable();
    const double w = replaying ? m_replay.weight() : shownWeight();
    if (m_traced[int(Device::Scale)])
        report(QStringLiteral("scale answer %1 %2").arg(w, 0, 'f', 1).arg(int(s)));
    // The types differ in layout and in the stability mark. A stable 1234.5 reads "ST, ,    1234.5
    // kg" for type 1 and "S  G 1234.5 kg" for type 3.
    switch (m_options.scaleType) {
    case 1:
        return QByteArray("ST,") + (s ? ' ' : '?') + ',' + field(w, 10, 1) + "  kg\r\n";
    case 2:
        return QByteArray("NT") + (s ? 'S' : 'U') + " ," + field(w, 10, 1) + "kg\r\n";
    default:
        return QByteArray(1, s ? 'S' : 'U') + "  G" + field(w, 7, 1) + " kg\r\n";
    }
}

void Simulator::answerScale(const QByteArray& bytes) {
    // A reference, so that an unfinished command stays in the buffer until the rest arrives with a
    // later read.
    QByteArray& pending = m_pending[int(Device::Scale)];
    pending += bytes;
    for (qsizetype cr = pending.indexOf('\r'); cr >= 0; cr = pending.indexOf('\r')) {
        // Noise before a command (a check of another device on this line) does not spoil it.
        const QByteArray command = pending.left(cr).trimmed().right(2);
        pending.remove(0, cr + 1);
        // Removes a line feed that is already here; one that comes later is trimmed off the front
        // of the next command.
        if (pending.startsWith('\n'))
            pending.remove(0, 1);
        const bool type3 = m_options.scaleType == 3;
        if (command == (type3 ? "wt" : "SI")) {
            send(Device::Scale, scaleAnswer());
        } else if (type3 && command == "at") {
            // A replay's readings come from the recording, so the zero point stays untouched while
            // one runs.
            if (!m_replay.running())
                m_zero = m_tank;
            send(Device::Scale, "OK\r\n");
            report(QStringLiteral("scale zeroed"));
        } else if (type3 && command == "fs") {
            ++m_weighing;
            // The weight goes out in whole tenths without noise: 1234.5 becomes 12345 and is sent
            // as "0012345" after the seven-digit weighing number.
            const double tenths = (m_replay.running() ? m_replay.weight() : m_tank - m_zero) * 10.0;
            send(Device::Scale, QByteArray(1, STX) + QByteArray::number(m_weighing).rightJustified(7, '0') +
                                    ' ' + QByteArray::number(qRound64(tenths)).rightJustified(7, '0') +
                                    QByteArray(1, ETX) + "\r\n");
            report(QStringLiteral("scale weighing %1").arg(m_weighing));
        }
    }
    // Keeps bytes without a carriage return from piling up.
    if (pending.size() > 64)
        pending.clear();
}

// Consumes commands from the front of the buffer. Only key reader type 1 confirms them; for other
// types they are removed without a reply.
void Simulator::answerKeyReader(const QByteArray& bytes) {
    QByteArray& pending = m_pending[int(Device::KeyReader)];
    pending += bytes;
    while (!pending.isEmpty()) {
        if (pending.startsWith("SETUP")) {
            pending.remove(0, 5);
            if (m_options.keyType == 1)
                send(Device::KeyReader, "Setup mode\r\n");
        } else if (pending.startsWith('E')) {
            pending.remove(0, 1);
            if (m_options.keyType == 1)
                send(Device::KeyReader, "Setup end\r\n");
        } else if (QByteArray("SETUP").startsWith(pending)) {
            // A partial "SET" has to stay: dropping its S would leave the E in front, which reads
            // as the end command.
            break; // the rest of the command is still on its way
        } else {
            // Drops one unknown byte and tries again, so a command behind noise is still found.
            pending.remove(0, 1);
        }
    }
}

void Simulator::answerDosing(const QByteArray& bytes) {
    QByteArray& pending = m_pending[int(Device::Dosing)];
    pending += bytes;
    while (!pending.isEmpty()) {
        const int first = quint8(pending.at(0));
        // A single byte 138 asks for the card's name, which is padded to a fixed 40 characters.
        if (first == 138) {
            pending.remove(0, 1);
            send(Device::Dosing, QByteArray("KVTP stationsim dosing card 1.0").leftJustified(40, ' '));
        } else if (first == 3) {
            // A level command has four bytes, so a shorter one waits for the rest.
            if (pending.size() < 4)
                break;
            if (quint8(pending.at(1)) == 128) {
                // High byte first: 3, 128, 1, 44 sets the level to 1 * 256 + 44 = 300, and the
                // reply repeats the bytes 1 and 44.
                const int level = quint8(pending.at(2)) * 256 + quint8(pending.at(3));
                send(Device::Dosing, pending.mid(2, 2));
                // As with the relay card, a fault keeps the command from taking effect.
                if (m_faults[int(Device::Dosing)] == Fault::None) {
                    m_level = level;
                    report(QStringLiteral("dosing level %1").arg(level));
                }
            }
            // All four bytes go even when the second isn't 128; such a command gets no reply.
            pending.remove(0, 4);
        } else {
            pending.remove(0, 1);
        }
    }
}

void Simulator::step() {
    const qint64 now = m_clock.elapsed();
    // Uses the time really passed rather than the timer's 50 ms, so a late tick still moves the
    // right amount of milk.
    const double dt = double(now - m_lastStep) / 1000.0;
    m_lastStep = now;
    if (m_replay.running()) {
        perform(m_replay.advance(dt * 1000.0));
        // A finished replay keeps running, so the flag limits the message to once per start.
        if (m_replay.finished() && !m_replayDone) {
            m_replayDone = true;
            report(QStringLiteral("replay done"));
        }
    }
    if (m_pump && m_milk > 0.0) {
        // With a flow of 20 and 0.05 s passed, 1 kg moves. The minimum takes exactly what is left
        // at the end, so the milk reaches zero and "milk empty" is reported once.
        const double moved = qMin(m_milk, m_options.flow * dt);
        m_tank += moved;
        m_milk -= moved;
        // Every movement restarts the settling time, so the scale can't be stable while milk
        // flows.
        m_lastChange = now;
        emit changed();
        // The last weight change of a delivery: the truck is empty.
        if (m_milk <= 0.0)
            report(QStringLiteral("milk empty"));
    }
}

QString Simulator::insertKey(const QString& text) {
    const QByteArray code = text.toLatin1();
    if (code.isEmpty() || code.size() > 16)
        return QStringLiteral("error key code of 1 to 16 characters");
    // The message is always 22 bytes: "CODE", the code padded to 16 characters, and the line end.
    // It is kept because a key reader plugged in again repeats it.
    m_keyIn = "CODE" + code.leftJustified(16, ' ') + "\r\n";
    send(Device::KeyReader, m_keyIn);
    report(QStringLiteral("key %1 inserted").arg(text));
    return QStringLiteral("ok insert");
}

void Simulator::removeKey() {
    // Forgets the key, so that replugging the reader no longer announces it.
    m_keyIn.clear();
    send(Device::KeyReader, "REMOVED\r\n");
    report(QStringLiteral("key removed"));
}

// "replay" starts the trace of --replay, "replay FILE" loads another one and starts it.
QString Simulator::replayCommand(const QString& path) {
    QString error;
    // A trace that can't be loaded is reported here and nothing is started.
    if (!path.isEmpty() && !m_replay.load(path, &error))
        return QStringLiteral("error ") + error;
    if (!m_replay.loaded())
        return QStringLiteral("error no trace to replay (--replay FILE or replay FILE)");
    m_replay.start();
    // Rearmed for each start, so that this run reports its end too.
    m_replayDone = false;
    report(QStringLiteral("replay started"));
    return QStringLiteral("ok replay");
}

void Simulator::relaySwitched(int which, bool on) {
    using kvt::traces::Operation;
    // The result may hold actions that waited behind this switching, and they are carried out at
    // once. Relay 3 has no branch, so it never moves a replay.
    if (which == 0)
        perform(m_replay.switched(on ? Operation::PumpOn : Operation::PumpOff));
    else if (which == 1)
        perform(m_replay.switched(on ? Operation::StirrerOn : Operation::StirrerOff));
}

void Simulator::perform(const QList<Replay::Action>& actions) {
    for (const Replay::Action& a : actions) {
        switch (a.kind) {
        case Replay::Action::Kind::InsertKey:
            // Trimmed first, because insertKey() counts blanks towards its limit of 16 and pads
            // the code itself.
            insertKey(a.text.trimmed());
            break;
        case Replay::Action::Kind::RemoveKey:
            removeKey();
            break;
        case Replay::Action::Kind::Scan:
            send(Device::Scanner, a.text.toLatin1() + "\r\n");
            report(QStringLiteral("scan %1").arg(a.text));
            break;
        }
    }
}

// Shows the model's own values: the tank weight without zero point or noise, and the stability of
// the model even while a replay supplies the scale.
QString Simulator::statusLine() const {
    return QStringLiteral("tank=%1 milk=%2 stable=%3 pump=%4 stirrer=%5 relay3=%6 level=%7 zero=%8")
        .arg(m_tank, 0, 'f', 1)
        .arg(m_milk, 0, 'f', 1)
        .arg(int(stable()))
        .arg(int(m_pump))
        .arg(int(m_stirrer))
        .arg(int(m_relay3))
        .arg(m_level)
        .arg(m_zero, 0, 'f', 1);
}

// Every command returns a text starting with "ok" or "error", while a blank line or a comment
// returns an empty one. A known verb with the wrong number of words can fall through to the
// unknown command reply at the end.
QString Simulator::command(const QString& line) {
    const QStringList words = line.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty() || words[0].startsWith(QLatin1Char('#')))
        return {};
    const QString verb = words[0].toLower();
    // Taken from the line rather than the word list, so that blanks inside a key code or barcode
    // survive.
    const QString rest = line.trimmed().mid(words[0].size()).trimmed();
    // Changes the target only if the text is a number, so a typing error leaves the old value in
    // force.
    auto number = [&](double& target) {
        bool ok = false;
        const double value = rest.toDouble(&ok);
        if (!ok)
            return QStringLiteral("error %1 needs a number").arg(verb);
        target = value;
        // Only the tank stands on the scale, so new milk in the truck doesn't disturb the
        // settling.
        if (verb == QLatin1String("tank"))
            m_lastChange = m_clock.elapsed();
        emit changed();
        return QStringLiteral("ok %1 %2").arg(verb, rest);
    };
    Device device{};
    if (verb == QLatin1String("insert"))
        return insertKey(rest);
    if (verb == QLatin1String("remove")) {
        removeKey();
        return QStringLiteral("ok remove");
    }
    if (verb == QLatin1String("replay"))
        return replayCommand(rest);
    if (verb == QLatin1String("split")) {
        // A key message in two parts, as a slow reader delivers it: "split CODE PARTLENGTH".
        if (words.size() != 3)
            return QStringLiteral("error split CODE LENGTH");
        const QByteArray message = "CODE" + words[1].toLatin1().leftJustified(16, ' ') + "\r\n";
        // "split 123 6" sends "CODE12" now and the other 16 bytes after 700 ms.
        const int first = words[2].toInt();
        send(Device::KeyReader, message.left(first));
        QTimer::singleShot(700, this,
                           [this, message, first] { send(Device::KeyReader, message.mid(first)); });
        return QStringLiteral("ok split");
    }
    if (verb == QLatin1String("scan")) {
        send(Device::Scanner, rest.toLatin1() + "\r\n");
        return QStringLiteral("ok scan");
    }
    if (verb == QLatin1String("raw") && words.size() >= 2 && parseDevice(words[1], device)) {
        // Raw bytes in hex: "raw scanner 41 42 0d".
        QByteArray bytes;
        for (int i = 2; i < words.size(); ++i)
            bytes += char(words[i].toInt(nullptr, 16));
        // Goes straight to the line, past the faults in send(), so it works even on a silent
        // device.
        m_lines[int(device)]->send(bytes);
        return QStringLiteral("ok raw");
    }
    if (verb == QLatin1String("pieces") && words.size() == 4 && parseDevice(words[1], device)) {
        // The device's next answer in pieces, as a USB adapter delivers it: "pieces scale 5,20 30" cuts
        // before characters 5 and 20 with 30 ms between the pieces; "pieces scale random 30" at random
        // points.
        QList<int> points;
        bool ok = true;
        if (words[2] != QLatin1String("random"))
            for (const QString& p : words[2].split(QLatin1Char(','))) {
                const int point = p.toInt(&ok);
                // Position 0 is refused because there is nothing before the first character to cut
                // off.
                if (!ok || point < 1)
                    return QStringLiteral("error pieces DEVICE POINT,POINT|random PAUSE_MS");
                points << point;
            }
        const int pause = words[3].toInt(&ok);
        if (!ok || pause < 0)
            return QStringLiteral("error pieces DEVICE POINT,POINT|random PAUSE_MS");
        std::sort(points.begin(), points.end());
        // With "random" the list is still empty, which makes the line choose the points itself.
        m_lines[int(device)]->cutNext(points, pause);
        return QStringLiteral("ok pieces");
    }
    if (verb == QLatin1String("milk"))
        return number(m_milk);
    if (verb == QLatin1String("tank"))
        return number(m_tank);
    if (verb == QLatin1String("flow"))
        return number(m_options.flow);
    if (verb == QLatin1String("settle"))
        return number(m_options.settle);
    if (verb == QLatin1String("noise"))
        return number(m_options.noise);
    if (verb == QLatin1String("fault") && words.size() == 3 && parseDevice(words[1], device)) {
        Fault fault{};
        if (!parseFault(words[2], fault))
            return QStringLiteral("error unknown fault %1").arg(words[2]);
        m_faults[int(device)] = fault;
        // Called for every fault, since leaving chatter must also stop a flood that is running.
        setFlood(device, fault == Fault::Chatter);
        emit changed();
        return QStringLiteral("ok fault %1 %2").arg(words[1], words[2]);
    }
    if (verb == QLatin1String("trace") && words.size() == 3 && parseDevice(words[1], device) &&
        (words[2] == QLatin1String("on") || words[2] == QLatin1String("off"))) {
        m_traced[int(device)] = words[2] == QLatin1String("on");
        return QStringLiteral("ok trace %1 %2").arg(words[1], words[2]);
    }
    if (verb == QLatin1String("unplug") && words.size() == 2 && parseDevice(words[1], device)) {
        unplug(device);
        report(QStringLiteral("%1 unplugged").arg(words[1]));
        return QStringLiteral("ok unplug");
    }
    if (verb == QLatin1String("replug") && words.size() == 2 && parseDevice(words[1], device)) {
        // The new terminal may have another path, so ports.ini has to be written again before the
        // device can be found.
        if (!plug(device) || !writePortsIni())
            return QStringLiteral("error ") + m_error;
        report(QStringLiteral("%1 on %2").arg(words[1], portPath(device)));
        // A reader that powers up with a key in it announces that key.
        if (device == Device::KeyReader && !m_keyIn.isEmpty())
            QTimer::singleShot(500, this, [this] {
                // Looked at again when the timer fires, as the key may have been removed in that
                // half second.
                if (!m_keyIn.isEmpty())
                    send(Device::KeyReader, m_keyIn);
            });
        return QStringLiteral("ok replug %1").arg(portPath(device));
    }
    if (verb == QLatin1String("status"))
        return QStringLiteral("ok ") + statusLine();
    if (verb == QLatin1String("ports")) {
        QStringList parts;
        for (int i = 0; i < DeviceCount; ++i)
            if (plugged(Device(i)))
                parts << QStringLiteral("%1=COM%2:%3")
                             .arg(deviceName(Device(i)))
                             .arg(m_options.ports.value(Device(i)))
                             .arg(portPath(Device(i)));
        return QStringLiteral("ok ") + parts.join(QLatin1Char(' '));
    }
    return QStringLiteral("error unknown command: %1").arg(line.trimmed());
}

} // namespace stationsim
