#pragma once

#include <QByteArray>
#include <QString>

namespace stationsim {

// One pseudo-terminal: the simulator holds the master side, the station program opens the slave path.
class Pty {
public:
    Pty() = default;
    ~Pty();
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    // Creates a new pseudo-terminal in raw mode; false with errorString() on failure.
    bool create();
    // Closes the master and the held slave: the program's reads on it then fail (an unplugged cable).
    void close();
    bool isOpen() const { return m_master >= 0; }
    int masterFd() const { return m_master; }
    QString slavePath() const { return m_slavePath; }
    QString errorString() const { return m_error; }

    // Whatever the program sent since the last call.
    QByteArray readAvailable();
    void write(const QByteArray& bytes);
    // Writes what the line takes now, without waiting.
    void writeSome(const QByteArray& bytes);

private:
    int m_master = -1;
    int m_slave = -1; // held open so that the line keeps its raw settings and reads never see EIO
    QString m_slavePath;
    QString m_error;
};

} // namespace stationsim
