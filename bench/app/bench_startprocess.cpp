// Time from starting the station program as a process to its main window up, told by the program itself
// the way it tells the station's user service (READY=1 on NOTIFY_SOCKET), ten times each:
//   - manual mode without devices ("o"), a new station and the same station again;
//   - automatic mode with the five devices simulated at 9600 baud (tools/stationsim), whose start checks
//     are part of every real start.
// The platform is the environment's (under xvfb-run a real X server; offscreen when there is no display).
//   bench_startprocess [program]   program: build/KVT420/KVT420 or an unpacked package's usr/bin/kvt420
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A datagram socket where the program says READY=1.
class NotifySocket {
public:
    explicit NotifySocket(const QString& path) : m_path(path) {
        m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        const QByteArray p = QFile::encodeName(path);
        std::memcpy(a.sun_path, p.constData(), size_t(p.size()));
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    ~NotifySocket() { ::close(m_fd); }
    bool waitReady(int msecs) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < msecs) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 50) > 0) {
                char buffer[256] = {};
                const ssize_t n = ::recv(m_fd, buffer, sizeof buffer - 1, 0);
                if (n > 0 && QByteArray(buffer, int(n)).contains("READY=1"))
                    return true;
            }
        }
        return false;
    }

private:
    QString m_path;
    int m_fd = -1;
};

double median(QList<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QString program = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                     : QCoreApplication::applicationDirPath() + "/../../KVT420/KVT420";
    const QString simulator = QCoreApplication::applicationDirPath() + "/../../tools/stationsim/stationsim";
    QTemporaryDir sockets;
    int socketNumber = 0;
    // One start in the station folder; milliseconds to READY=1, or -1.
    const auto startOnce = [&](const QString& folder, const QStringList& arguments) -> double {
        const QString socketPath = sockets.filePath(QString::number(++socketNumber));
        NotifySocket notify(socketPath);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KVT420_HOME", folder);
        env.insert("NOTIFY_SOCKET", socketPath);
        if (!env.contains("QT_QPA_PLATFORM") && !env.contains("DISPLAY"))
            env.insert("QT_QPA_PLATFORM", "offscreen");
        p.setProcessEnvironment(env);
        QElapsedTimer t;
        t.start();
        p.start(program, arguments);
        const bool ready = notify.waitReady(60000);
        const double ms = double(t.nsecsElapsed()) / 1e6;
        p.terminate();
        p.waitForFinished(20000);
        return ready ? ms : -1;
    };
    QList<double> fresh, existing, devices;
    for (int run = 0; run < 10; ++run) {
        QTemporaryDir station;
        QFile language(station.filePath("SPRACHE.DAT"));
        language.open(QIODevice::WriteOnly);
        language.write("1\n");
        language.close();
        fresh << startOnce(station.path(), {"o"});
        existing << startOnce(station.path(), {"o"});

        QTemporaryDir simulated;
        QFile::copy(station.filePath("SPRACHE.DAT"), simulated.filePath("SPRACHE.DAT"));
        QProcess sim;
        sim.start(simulator, {"--headless", "--folder", simulated.path(), "--configure"});
        if (!sim.waitForReadyRead(10000) || !sim.readLine().startsWith("ready")) {
            std::printf("the simulator %s did not start\n", qPrintable(simulator));
            return 1;
        }
        devices << startOnce(simulated.path(), {});
        sim.closeWriteChannel();
        sim.waitForFinished(5000);
    }
    const std::pair<const char*, QList<double>> rows[] = {{"manual, new station", fresh},
                                                          {"manual, existing station", existing},
                                                          {"automatic, five simulated devices", devices}};
    for (const auto& [name, list] : rows) {
        if (list.contains(-1)) {
            std::printf("%s: no READY=1 within 60 s\n", name);
            return 1;
        }
        std::printf(
            "%s: process start to main window up: median %.0f ms, min %.0f ms, max %.0f ms (%d runs)\n", name,
            median(list), *std::min_element(list.begin(), list.end()),
            *std::max_element(list.begin(), list.end()), int(list.size()));
    }
    return 0;
}
