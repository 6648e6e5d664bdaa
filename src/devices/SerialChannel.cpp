/*
 * Turns a port number into a device path, where an entry in ports.ini goes before the platform's
 * own name, and builds the exception that carries a port's error.
 */
#include "devices/SerialChannel.h"

#include <QDir>
#include <QSettings>

namespace kvt {

ChannelError::ChannelError(int number, const QString& description)
    : std::runtime_error(description.toStdString()), m_number(number), m_description(description) {}

QString portDevice(int portNumber, const QString& programFolder) {
    if (portNumber < 1 || portNumber > 32)
        return {};
    const QString ini = QDir(programFolder).filePath(QStringLiteral("ports.ini"));
    if (QFile::exists(ini)) {
        QSettings ports(ini, QSettings::IniFormat);
        const QString mapped =
            ports.value(QStringLiteral("Ports/COM%1").arg(portNumber)).toString().trimmed();
        // A missing or blank entry falls through to the default: port 3 becomes COM3 or
        // /dev/ttyS2.
        if (!mapped.isEmpty())
            return mapped;
    }
#ifdef Q_OS_WIN
    return QStringLiteral("COM%1").arg(portNumber);
#else
    return QStringLiteral("/dev/ttyS%1").arg(portNumber - 1);
#endif
}

} // namespace kvt
