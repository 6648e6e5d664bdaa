/*
 * Opens a pseudo-terminal pair and moves raw bytes through its master side. create() must succeed
 * before any traffic: while the master is -1, reads return nothing and writes do nothing. write()
 * keeps trying until the whole buffer is taken, whereas writeSome() tries once and drops the rest.
 */
#include "Pty.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace stationsim {

Pty::~Pty() {
    close();
}

bool Pty::create() {
    close();
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0) {
        // errno is read before close(), whose system calls may overwrite it.
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        close();
        return false;
    }
    m_slavePath = QString::fromLocal8Bit(ptsname(m_master));
    m_slave = ::open(ptsname(m_master), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (m_slave < 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        close();
        return false;
    }
    // Raw from the start: a cooked line would echo the simulator's answers back to it.
    termios tio{};
    tcgetattr(m_slave, &tio);
    cfmakeraw(&tio);
    cfsetispeed(&tio, B9600);
    cfsetospeed(&tio, B9600);
    tcsetattr(m_slave, TCSANOW, &tio);
    return true;
}

void Pty::close() {
    if (m_slave >= 0)
        ::close(m_slave);
    if (m_master >= 0)
        ::close(m_master);
    m_slave = m_master = -1;
}

QByteArray Pty::readAvailable() {
    QByteArray all;
    if (m_master < 0)
        return all;
    char buffer[512];
    for (;;) {
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        // The non-blocking master fails with EAGAIN once it is drained, which ends the loop with
        // the bytes gathered so far.
        if (n <= 0)
            break;
        all.append(buffer, n);
    }
    return all;
}

void Pty::writeSome(const QByteArray& bytes) {
    if (m_master >= 0) [[maybe_unused]]
        const ssize_t n = ::write(m_master, bytes.constData(), size_t(bytes.size()));
}

void Pty::write(const QByteArray& bytes) {
    if (m_master < 0)
        return;
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0) {
            // EAGAIN means the terminal's buffer is full, so the caller waits in 1 ms steps until
            // the other side reads.
            if (errno == EAGAIN || errno == EINTR) {
                usleep(1000);
                continue;
            }
            return;
        }
        done += n;
    }
}

} // namespace stationsim
