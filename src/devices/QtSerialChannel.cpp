/*
 * Drives a serial port for callers that poll it, and turns port errors into ChannelError. A lost
 * line is remembered in m_failed with its number and text, whether the port's signal or a check
 * after an operation noticed it first. From then on reads, writes and waits throw that same error
 * until the channel is closed or successfully opened again.
 */
#include "devices/QtSerialChannel.h"

namespace kvt {

QtSerialChannel::QtSerialChannel(QString programFolder) : m_folder(std::move(programFolder)) {
    QObject::connect(&m_port, &QSerialPort::errorOccurred, &m_port,
                     [this](QSerialPort::SerialPortError error) { failed(error); });
}

// Only the first loss on an open port is recorded, so follow-up errors cannot overwrite its cause.
// Errors raised while opening fail the isOpen test and are left to open() to report.
void QtSerialChannel::failed(QSerialPort::SerialPortError error) {
    const bool lineLost = error == QSerialPort::ResourceError || error == QSerialPort::ReadError ||
                          error == QSerialPort::WriteError || error == QSerialPort::UnknownError;
    if (!lineLost || !m_port.isOpen() || m_failed)
        return;
    m_failed = true;
    m_failedNumber = int(error);
    m_failedText = m_port.errorString();
    // Not inside the port's own notification: close once it has returned.
    QMetaObject::invokeMethod(
        &m_port,
        [this] {
            // Checked again because close() or open() may have run before this queued call; both
            // reset m_failed, and a freshly opened port must not be closed here.
            if (m_failed && m_port.isOpen())
                m_port.close();
        },
        Qt::QueuedConnection);
}

void QtSerialChannel::throwIfFailed() const {
    throwIfHeld();
    if (m_failed)
        throw ChannelError(m_failedNumber, m_failedText);
}

QtSerialChannel::~QtSerialChannel() {
    close();
}

bool QtSerialChannel::open(int portNumber) {
    // Also forgets an earlier loss, which is why reopen() saves it beforehand.
    close();
    m_failed = false;
    m_portNumber = portNumber;
    m_openError.clear();
    m_openErrorNumber = 0;
    const QString device = portDevice(portNumber, m_folder);
    if (device.isEmpty()) {
        m_openError = QStringLiteral("Port %1 hat kein Gerät").arg(portNumber);
        m_openErrorNumber = int(QSerialPort::DeviceNotFoundError);
        return false;
    }
    m_port.setPortName(device);
    if (!m_port.open(QIODevice::ReadWrite)) {
        m_openError = m_port.errorString();
        m_openErrorNumber = int(m_port.error());
        return false;
    }
    // 9600,N,8,1; the handshake lines keep the platform's defaults.
    const bool set = m_port.setBaudRate(QSerialPort::Baud9600) && m_port.setParity(QSerialPort::NoParity) &&
                     m_port.setDataBits(QSerialPort::Data8) && m_port.setStopBits(QSerialPort::OneStop) &&
                     m_port.setFlowControl(QSerialPort::NoFlowControl);
    // A port that refuses one of the settings is closed again, so false always means that no port
    // is held open.
    if (!set) {
        m_openError = m_port.errorString();
        m_openErrorNumber = int(m_port.error());
        m_port.close();
        return false;
    }
    // An error left over from opening would otherwise be thrown by the first read or write.
    m_port.clearError();
    return true;
}

QString QtSerialChannel::lineError() const {
    if (!m_failed)
        return {};
    return m_failedText.isEmpty() ? QStringLiteral("Fehler %1").arg(m_failedNumber) : m_failedText;
}

bool QtSerialChannel::reopen(int portNumber) {
    // open() wipes the failure state, so it is copied first and put back if the attempt fails. The
    // channel then still counts as lost with its original cause, not as closed.
    const bool wasLost = m_failed;
    const int number = m_failedNumber;
    const QString text = m_failedText;
    if (open(portNumber))
        return true;
    if (wasLost) {
        m_failed = true;
        m_failedNumber = number;
        m_failedText = text;
    }
    return false;
}

void QtSerialChannel::markLost(const QString& why) {
    // Closes the port directly rather than through close(), then sets m_failed, so isOpen() stays
    // true and the next exchange throws the given reason.
    if (m_port.isOpen())
        m_port.close();
    m_port.clearError();
    m_failed = true;
    m_failedNumber = int(QSerialPort::ResourceError);
    m_failedText = why;
}

void QtSerialChannel::close() {
    m_failed = false;
    if (m_port.isOpen())
        m_port.close();
    m_port.clearError();
}

bool QtSerialChannel::isOpen() const {
    // A lost line still counts as open although the port itself may be closed: callers that test
    // isOpen() first go on into the exchange and get the ChannelError instead of "not open".
    return m_port.isOpen() || m_failed;
}

void QtSerialChannel::throwOnError() {
    const QSerialPort::SerialPortError error = m_port.error();
    // A time-out is normal here, as every wait that brings no bytes ends in one.
    if (error == QSerialPort::NoError || error == QSerialPort::TimeoutError)
        return;
    // Must come before clearError(), because failed() reads the port's error text. Errors that do
    // not mean a lost line are thrown once but not remembered.
    failed(error);
    const QString text = m_port.errorString();
    m_port.clearError();
    throw ChannelError(int(error), text);
}

void QtSerialChannel::takeIn() {
    // Without an event loop the port only takes in what the line delivered when asked; ask every time,
    // since an answer arrives a few bytes at a time and its first part may still be unread.
    m_port.waitForReadyRead(0);
}

int QtSerialChannel::charactersWaiting() {
    throwIfFailed();
    if (!m_port.isOpen())
        throw ChannelError(int(QSerialPort::NotOpenError), QStringLiteral("Port nicht geöffnet"));
    // Asking the port first makes a loop over this count see new bytes even when no events are
    // processed.
    takeIn();
    throwOnError();
    return int(m_port.bytesAvailable());
}

QByteArray QtSerialChannel::readOne() {
    throwIfFailed();
    if (!m_port.isOpen())
        throw ChannelError(int(QSerialPort::NotOpenError), QStringLiteral("Port nicht geöffnet"));
    // Bytes already buffered are handed out without asking the line again. If nothing has arrived,
    // the result is empty.
    if (m_port.bytesAvailable() == 0)
        takeIn();
    QByteArray one = m_port.read(1);
    throwOnError();
    return one;
}

void QtSerialChannel::write(const QByteArray& bytes) {
    throwIfFailed();
    if (!m_port.isOpen())
        throw ChannelError(int(QSerialPort::NotOpenError), QStringLiteral("Port nicht geöffnet"));
    if (m_port.write(bytes) != bytes.size())
        throwOnError();
    // Polled use: push the bytes out now rather than at the next event loop turn.
    while (m_port.bytesToWrite() > 0 && m_port.waitForBytesWritten(100)) {
    }
    // The loop also ends when a wait fails; a port error behind that is thrown here.
    throwOnError();
}

void QtSerialChannel::waitForInput(int msecs) {
    throwIfFailed();
    // Sleeps on the port until new bytes come, whether or not some are waiting already.
    if (m_port.isOpen())
        m_port.waitForReadyRead(msecs);
    // Returning normally does not promise input, since a time-out passes as well; callers look at
    // charactersWaiting() again.
    throwOnError();
}

} // namespace kvt
