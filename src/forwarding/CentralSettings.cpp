/*
 * Reads the forwarding settings from the [Central] group of kvt420.ini in the program folder; a
 * missing file or key gives empty strings, and an empty Url leaves forwarding disabled.
 */
#include "forwarding/CentralSettings.h"

#include <QDir>
#include <QFile>
#include <QSettings>

namespace kvt::forwarding {

CentralSettings CentralSettings::read(const QString& programFolder) {
    const QString ini = QDir(programFolder).filePath(QStringLiteral("kvt420.ini"));
    if (!QFile::exists(ini))
        return {};
    QSettings s(ini, QSettings::IniFormat);
    s.beginGroup(QStringLiteral("Central"));
    CentralSettings c;
    c.url = s.value(QStringLiteral("Url")).toString().trimmed();
    c.station = s.value(QStringLiteral("Station")).toString().trimmed();
    return c;
}

} // namespace kvt::forwarding
