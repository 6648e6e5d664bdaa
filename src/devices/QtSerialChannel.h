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
    int charactersWaiting() override;
    QByteArray readOne() override;
    void write(const QByteArray& bytes) override;
    void waitForInput(int msecs) override;

private:
    void throwOnError();
    QString m_folder;
    QSerialPort m_port;
};

} // namespace kvt
