#pragma once

#include <QByteArray>
#include <QString>
#include <stdexcept>

namespace kvt {

// A failure of the port itself (unplugged device, read error); device operations turn it into
// their "Sonstiger Fehler" text and never let it out.
class ChannelError : public std::runtime_error {
public:
    ChannelError(int number, const QString& description);
    int number() const { return m_number; }
    QString description() const { return m_description; }

private:
    int m_number;
    QString m_description;
};

// One serial line of the station at 9600 baud, no parity, 8 data bits, 1 stop bit, polled.
class SerialChannel {
public:
    virtual ~SerialChannel() = default;

    // Opens port number n (see portDevice); false for a missing or busy port, port 0 or above 32.
    virtual bool open(int portNumber) = 0;
    // Closes the port; errors are ignored.
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // True once the other side went away (unplugged adapter): the line stays "open" but is dead.
    virtual bool lineLost() const { return false; }
    // What the line died of (the port's error text), once lineLost() is true.
    virtual QString lineError() const { return {}; }
    // Opens the port number again, re-reading ports.ini: a replugged adapter may come back under
    // another device path. When it does not open, a lost line stays lost (its operations keep failing
    // as on the dead line).
    virtual bool reopen(int portNumber) { return open(portNumber); }
    // A reopened port whose device did not answer its check: given back, and the line counts as lost.
    virtual void markLost(const QString& why) {
        (void)why;
        close();
    }
    // Received, unread characters. Throws ChannelError when the port has failed.
    virtual int charactersWaiting() = 0;
    // The next single character, or an empty array when nothing waits. Throws ChannelError.
    virtual QByteArray readOne() = 0;
    // Sends the bytes as they stand, no terminator added. Throws ChannelError.
    virtual void write(const QByteArray& bytes) = 0;
    // Gives the port up to msecs to receive while an exchange waits without letting events run.
    virtual void waitForInput(int msecs) = 0;

    // A reopened line whose device is being checked is held: every operation fails as on a dead line,
    // except those of the check itself (inside a CheckAccess), so that no poll or process step talks to
    // the device in the middle of its check.
    void hold(bool on) { m_held = on; }
    bool held() const { return m_held; }
    class CheckAccess {
    public:
        explicit CheckAccess(SerialChannel& channel) : m_channel(channel) { m_channel.m_checking = true; }
        ~CheckAccess() { m_channel.m_checking = false; }
        CheckAccess(const CheckAccess&) = delete;
        CheckAccess& operator=(const CheckAccess&) = delete;

    private:
        SerialChannel& m_channel;
    };

    // The port number last given to open(), open or not.
    int portNumber() const { return m_portNumber; }
    // The reason the last open() failed, and its error number.
    QString openError() const { return m_openError; }
    int openErrorNumber() const { return m_openErrorNumber; }

protected:
    // Throws for an operation on a held line from outside its check.
    void throwIfHeld() const {
        if (m_held && !m_checking)
            throw ChannelError(0, QStringLiteral("Gerät wird geprüft"));
    }
    int m_portNumber = 0;
    QString m_openError;
    int m_openErrorNumber = 0;

private:
    bool m_held = false;
    bool m_checking = false;
};

// The device path of port n: the entry COMn of [Ports] in ports.ini of the program folder, else
// /dev/ttyS(n-1); empty for port 0 and numbers beyond 32, which have no device.
QString portDevice(int portNumber, const QString& programFolder);

} // namespace kvt
