#pragma once

#include "devices/SerialChannel.h"

#include <QSerialPort>

namespace kvt {

// The real line over QSerialPort; the port number is mapped to a device through ports.ini.
class QtSerialChannel : public SerialChannel {
public:
    explicit QtSerialChannel(QString programFolder);
    ~QtSerialChannel() override;

    bool open(int portNumber) override;
    void close() override;
    bool isOpen() const override;
    bool lineLost() const override { return m_failed; }
    QString lineError() const override;
    bool reopen(int portNumber) override;
    void markLost(const QString& why) override;
    int charactersWaiting() override;
    QByteArray readOne() override;
    void write(const QByteArray& bytes) override;
    void waitForInput(int msecs) override;

private:
    void takeIn();
    void throwOnError();
    void failed(QSerialPort::SerialPortError error);
    void throwIfFailed() const;
    QString m_folder;
    QSerialPort m_port;
    // A line whose other side went away: the port is given back (a hung-up line would keep the
    // event loop busy) and every operation fails as on the dead line, until it is closed.
    bool m_failed = false;
    int m_failedNumber = 0;
    QString m_failedText;
};

} // namespace kvt
