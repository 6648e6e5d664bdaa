/*
 * Runs work in a forked child, so that a crash or a hang there does not take the program down. The
 * child sends a dot for each beat, then an R and the result through a pipe. The parent collects
 * the bytes, kills the child when it stays silent too long, and judges the outcome by exit status
 * and marker.
 */
#include "database/IsolatedRun.h"

#include <QElapsedTimer>
#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kvt {

namespace {

void writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        // A failed write is not reported from here; without the marker, the parent finds no
        // result.
        if (n <= 0)
            return;
        data += n;
        size -= size_t(n);
    }
}

} // namespace

IsolatedOutcome runIsolated(const std::function<QByteArray(const std::function<void()>& beat)>& work,
                            int stallMs) {
    IsolatedOutcome outcome;
    int fds[2];
    if (::pipe(fds) != 0) {
        outcome.failure =
            QStringLiteral("kein Kanal zum Leseprozess (%1)").arg(QString::fromLocal8Bit(strerror(errno)));
        return outcome;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        outcome.failure =
            QStringLiteral("kein Leseprozess (%1)").arg(QString::fromLocal8Bit(strerror(errno)));
        return outcome;
    }
    if (pid == 0) {
        ::close(fds[0]);
        const int out = fds[1];
        // The child works on a copy of the memory: changes made there never reach the parent, only
        // the returned bytes do.
        const QByteArray result = work([out] { writeAll(out, ".", 1); });
        writeAll(out, "R", 1);
        writeAll(out, result.constData(), size_t(result.size()));
        ::close(out);
        // No exit handlers of the parent's libraries may run in the child.
        ::_exit(0);
    }
    ::close(fds[1]);
    QByteArray received;
    QElapsedTimer silent;
    silent.start();
    bool stalled = false;
    for (;;) {
        pollfd p{fds[0], POLLIN, 0};
        // Waiting in slices of 200 ms lets the silence be checked regularly; a stall is noticed
        // about that much after the limit at the latest.
        const int ready = ::poll(&p, 1, 200);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready > 0) {
            char buffer[4096];
            const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            // Zero means that the write end is closed, which can be seen only because the parent
            // has closed its own copy.
            if (n <= 0)
                break;
            received.append(buffer, n);
            silent.restart();
        } else if (silent.elapsed() > stallMs) {
            stalled = true;
            ::kill(pid, SIGKILL);
            break;
        }
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Only dots come before the marker, so the first R is the right one: "..RabR" gives position 2
    // and the result "abR".
    const qsizetype r = received.indexOf('R');
    // Asked first, because a child killed for stalling also counts as ended by a signal.
    if (stalled)
        outcome.failure = QStringLiteral("das Lesen kommt nicht voran; die Datei ist vermutlich beschädigt");
    else if (WIFSIGNALED(status))
        outcome.failure =
            QStringLiteral("das Lesen bricht ab (Signal %1); die Datei ist vermutlich beschädigt")
                .arg(WTERMSIG(status));
    else if (r < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        outcome.failure = QStringLiteral("das Lesen endet ohne Ergebnis");
    else {
        outcome.finished = true;
        outcome.result = received.mid(r + 1);
    }
    return outcome;
}

} // namespace kvt
