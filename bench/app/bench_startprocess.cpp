// Time from starting the station program as a process to its main window up, told by the program itself
// the way it tells the station's user service (READY=1 on NOTIFY_SOCKET): ten new stations and ten
// starts of an existing one, without devices, in automatic mode. The platform is the environment's
// (under xvfb-run: QT_QPA_PLATFORM=xcb for a real X server; offscreen when nothing is set).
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
    QTemporaryDir sockets;
    QList<double> fresh, existing;
    for (int run = 0; run < 10; ++run) {
        QTemporaryDir station;
        QFile language(station.filePath("SPRACHE.DAT"));
        language.open(QIODevice::WriteOnly);
        language.write("1\n");
        language.close();
        for (int pass = 0; pass < 2; ++pass) {
            const QString socketPath = sockets.filePath(QStringLiteral("n%1-%2").arg(run).arg(pass));
            NotifySocket notify(socketPath);
            QProcess p;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("KVT420_HOME", station.path());
            env.insert("NOTIFY_SOCKET", socketPath);
            if (!env.contains("QT_QPA_PLATFORM") && !env.contains("DISPLAY"))
                env.insert("QT_QPA_PLATFORM", "offscreen");
            p.setProcessEnvironment(env);
            QElapsedTimer t;
            t.start();
            p.start(program, {});
            if (!notify.waitReady(60000)) {
                std::printf("no READY=1 from %s within 60 s\n", qPrintable(program));
                return 1;
            }
            (pass == 0 ? fresh : existing).append(double(t.nsecsElapsed()) / 1e6);
            p.terminate();
            p.waitForFinished(20000);
        }
    }
    for (const auto& [name, list] : {std::pair{"new station", fresh}, std::pair{"existing station", existing}})
        std::printf("%s: process start to main window up: median %.0f ms, min %.0f ms, max %.0f ms (%d runs)\n",
                    name, median(list), *std::min_element(list.begin(), list.end()),
                    *std::max_element(list.begin(), list.end()), int(list.size()));
    return 0;
}
