/*
 * The program folder is resolved anew on each call: first the override, then the environment, then
 * the executable's folder. The file lookups compare names without regard to case, which matters on
 * case-sensitive file systems.
 */
#include "core/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>

namespace kvt {

namespace {
QString g_override;
}

QString programFolder() {
    if (!g_override.isEmpty())
        return g_override;
    const QString home = qEnvironmentVariable("KVT420_HOME");
    // A relative value is resolved against the current directory at the time of the call.
    if (!home.isEmpty())
        return QDir(home).absolutePath();
    return shippedFolder();
}

QString shippedFolder() {
    // applicationDirPath needs an application object, so the override stands in only until one
    // exists.
    if (!g_override.isEmpty() && !QCoreApplication::instance())
        return g_override;
    return QCoreApplication::applicationDirPath();
}

void setProgramFolder(const QString& folder) {
    g_override = folder;
}

bool startWithoutDevices(const QStringList& arguments) {
    // Argument 0 is the program name and is skipped. A lower-case "o" anywhere counts, so "-o" and
    // "demo" both match, but "-O" does not.
    for (int i = 1; i < arguments.size(); ++i)
        if (arguments.at(i).contains(QLatin1Char('o')))
            return true;
    return false;
}

bool dateivorhanden(const QString& folder, const QString& fileName) {
    const QString wanted = fileName.trimmed();
    if (wanted.isEmpty())
        return false;
    const QDir dir(folder);
    if (!dir.exists())
        return false;
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    // Both sides are trimmed, so a wanted " status.dat" finds "STATUS.DAT".
    for (const QString& e : entries)
        if (e.trimmed().compare(wanted, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString stationFile(const QString& folder, const QString& name) {
    const QDir dir(folder);
    // The exact spelling wins when several files differ only in case.
    if (dir.exists(name))
        return dir.filePath(name);
    // Name filters match without regard to case.
    for (const QString& entry : dir.entryList({name}, QDir::Files | QDir::Hidden | QDir::System))
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return dir.filePath(entry);
    return dir.filePath(name);
}

} // namespace kvt
