/*
 * Runs the simulator as a program driven by text lines: commands come in on standard input, while
 * replies and "ready", "event" and "error" lines go out on standard output. The options are
 * checked first, then the station is configured if asked, and only after a successful start are
 * the input and the window attached. Both then work on the same Simulator from one event loop. Bad
 * option values end with exit code 2, a failed configuration or start with 1.
 */
#include "SimWindow.h"
#include "Simulator.h"
#include "StationSetup.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <unistd.h>

using namespace stationsim;

namespace {

// Standard output into a pipe is block-buffered, so without the flush a script waiting for a reply
// could hang.
void say(const QString& line) {
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Settings that concern only the program around the simulator; shipped matters only together with
// configure.
struct Extra {
    bool headless = false;
    bool configure = false;
    QString shipped;
};

// On false, error holds the reason and options may be partly filled, so the caller must not go on
// with them.
bool parseOptions(const QCoreApplication& app, Options& options, Extra& extra, QString& error) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Station devices of KVT420 on pseudo-terminals"));
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("folder"), QStringLiteral("Station folder that receives ports.ini."),
         QStringLiteral("dir")},
        {QStringLiteral("scale"), QStringLiteral("Scale type 1, 2 or 3; 0 = none."), QStringLiteral("type"),
         QStringLiteral("1")},
        {QStringLiteral("key"), QStringLiteral("Key reader type 1 or 2; 0 = none."), QStringLiteral("type"),
         QStringLiteral("1")},
        {QStringLiteral("no"), QStringLiteral("Leave a device out (relay, scanner, dosing)."),
         QStringLiteral("device")},
        {QStringLiteral("port"), QStringLiteral("Port number of a device, e.g. scale=7."),
         QStringLiteral("device=n")},
        {QStringLiteral("flow"), QStringLiteral("Pump flow in kg/s."), QStringLiteral("kg/s"),
         QStringLiteral("20")},
        {QStringLiteral("settle"), QStringLiteral("Seconds until the scale is stable."), QStringLiteral("s"),
         QStringLiteral("2")},
        {QStringLiteral("noise"), QStringLiteral("Random deviation of each reading in kg."),
         QStringLiteral("kg"), QStringLiteral("0")},
        {QStringLiteral("tank"), QStringLiteral("Tank weight at start in kg."), QStringLiteral("kg"),
         QStringLiteral("0")},
        {QStringLiteral("baud"), QStringLiteral("Line rate of the devices' answers (10 bits a character)."),
         QStringLiteral("rate"), QStringLiteral("9600")},
        {QStringLiteral("whole"), QStringLiteral("Send each answer at once instead of at the line rate.")},
        {QStringLiteral("replay"),
         QStringLiteral("An exported weight trace to play back; the command \"replay\" starts it."),
         QStringLiteral("file")},
        {QStringLiteral("headless"), QStringLiteral("No window; commands on standard input only.")},
        {QStringLiteral("configure"),
         QStringLiteral("Set the station's device types and ports to the simulator's.")},
        {QStringLiteral("shipped"),
         QStringLiteral("Folder of the shipped kvt420.neu and kvt420.dat (for --configure)."),
         QStringLiteral("dir")},
    });
    // For --help and unknown options process() prints its text and ends the program itself, so
    // those cases never reach the error return.
    parser.process(app);
    options.folder = parser.value(QStringLiteral("folder"));
    options.scaleType = parser.value(QStringLiteral("scale")).toInt();
    options.keyType = parser.value(QStringLiteral("key")).toInt();
    options.flow = parser.value(QStringLiteral("flow")).toDouble();
    options.settle = parser.value(QStringLiteral("settle")).toDouble();
    options.noise = parser.value(QStringLiteral("noise")).toDouble();
    options.tank = parser.value(QStringLiteral("tank")).toDouble();
    options.replay = parser.value(QStringLiteral("replay"));
    bool baudOk = false;
    options.baud = parser.value(QStringLiteral("baud")).toDouble(&baudOk);
    if (parser.isSet(QStringLiteral("whole")))
        options.baud = 0.0;
    extra.headless = parser.isSet(QStringLiteral("headless"));
    extra.configure = parser.isSet(QStringLiteral("configure"));
    // Built beside the program: build/tools/stationsim/stationsim and build/KVT420/.
    extra.shipped = parser.isSet(QStringLiteral("shipped"))
                        ? parser.value(QStringLiteral("shipped"))
                        : QCoreApplication::applicationDirPath() + QStringLiteral("/../../KVT420");
    if (options.scaleType < 0 || options.scaleType > 3 || options.keyType < 0 || options.keyType > 2) {
        error = QStringLiteral("scale type 0..3, key reader type 0..2");
        return false;
    }
    // Written as a negated >= so that "nan" is refused too; baud < 0 would be false for it.
    if (!baudOk || !(options.baud >= 0)) {
        error = QStringLiteral("baud rate 0 or more");
        return false;
    }
    // Applied after --scale and --key were read, so "--no scale" wins over "--scale 2" whatever
    // their order on the command line.
    for (const QString& name : parser.values(QStringLiteral("no"))) {
        Device device{};
        if (!parseDevice(name, device)) {
            error = QStringLiteral("unknown device ") + name;
            return false;
        }
        switch (device) {
        case Device::Relay:
            options.relay = false;
            break;
        case Device::Scanner:
            options.scanner = false;
            break;
        case Device::Dosing:
            options.dosing = false;
            break;
        case Device::Scale:
            options.scaleType = 0;
            break;
        case Device::KeyReader:
            options.keyType = 0;
            break;
        }
    }
    // "scale=7" splits into two parts and gives port 7. "scale" or "scale=7=8" leaves ok false and
    // is refused. If a device is named twice, the last assignment holds.
    for (const QString& assignment : parser.values(QStringLiteral("port"))) {
        const QStringList parts = assignment.split(QLatin1Char('='));
        Device device{};
        bool ok = false;
        const int port = parts.size() == 2 ? parts[1].toInt(&ok) : 0;
        if (!ok || !parseDevice(parts[0], device) || port < 1 || port > 32) {
            error = QStringLiteral("bad --port ") + assignment;
            return false;
        }
        options.ports[device] = port;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // The raw arguments are searched because the application object must exist before the parser
    // can run, and its class depends on this answer. QApplication needs a display,
    // QCoreApplication does not. The window is later decided by extra.headless, which has to
    // agree, since widgets need a QApplication.
    bool headless = false;
    for (int i = 1; i < argc; ++i)
        headless = headless || QByteArray(argv[i]) == "--headless";
    std::unique_ptr<QCoreApplication> app = headless ? std::make_unique<QCoreApplication>(argc, argv)
                                                     : std::make_unique<QApplication>(argc, argv);
    Options options;
    Extra extra;
    QString error;
    if (!parseOptions(*app, options, extra, error)) {
        say(QStringLiteral("error ") + error);
        return 2;
    }
    if (extra.configure) {
        error = options.folder.isEmpty() ? QStringLiteral("--configure needs --folder")
                                         : configureStation(options, extra.shipped);
        if (!error.isEmpty()) {
            say(QStringLiteral("error ") + error);
            return 1;
        }
    }
    Simulator simulator(options);
    if (!simulator.start()) {
        say(QStringLiteral("error ") + simulator.error());
        return 1;
    }
    // Printed only once start() has succeeded, so a script can wait for this line before using the
    // ports. Events are connected afterwards, which keeps them from appearing ahead of it.
    say(QStringLiteral("ready ") + simulator.command(QStringLiteral("ports")).mid(3));
    QObject::connect(&simulator, &Simulator::event,
                     [](const QString& text) { say(QStringLiteral("event ") + text); });

    // Script lines on standard input; the end of input ends a headless run.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    // Bytes after the last newline wait here for the next read. Decoding only whole lines also
    // keeps a UTF-8 character intact when two reads split it.
    QByteArray partial;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[1024];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        // At end of input the descriptor stays readable, so an enabled notifier would fire without
        // pause. With a window the program keeps running without its script.
        if (n <= 0) {
            input.setEnabled(false);
            if (extra.headless)
                QCoreApplication::quit();
            return;
        }
        partial.append(buffer, n);
        // One read may hold several lines or part of one: "a\nqu" runs "a" and keeps "qu", and a
        // following "it\n" completes "quit".
        for (qsizetype nl = partial.indexOf('\n'); nl >= 0; nl = partial.indexOf('\n')) {
            const QString line = QString::fromUtf8(partial.left(nl));
            partial.remove(0, nl + 1);
            // Handled here and not passed to the simulator; lines already received behind it are
            // dropped.
            if (line.trimmed() == QLatin1String("quit")) {
                QCoreApplication::quit();
                return;
            }
            const QString reply = simulator.command(line);
            if (!reply.isEmpty())
                say(reply);
        }
    });

    // Declared after simulator and app so that it is destroyed before both: it holds on to the
    // simulator, and widgets must not outlive the QApplication.
    std::unique_ptr<SimWindow> window;
    if (!extra.headless) {
        window = std::make_unique<SimWindow>(simulator);
        window->show();
    }
    return app->exec();
}
