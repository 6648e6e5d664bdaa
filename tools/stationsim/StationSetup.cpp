/*
 * Brings a station's database into line with the simulator's options before the simulator runs. A
 * missing database is first built from the shipped files, then each setting is written with its
 * own UPDATE. The first failure ends the work and comes back as text.
 */
#include "StationSetup.h"

#include "database/Database.h"

#include <QDir>
#include <QFile>

namespace stationsim {

QString configureStation(const Options& options, const QString& shippedFolder) {
    const QDir station(options.folder);
    const QDir shipped(shippedFolder);
    const QString mdb = station.filePath(QStringLiteral("kvt420.mdb"));
    if (!QFile::exists(mdb)) {
        // QFile::copy refuses to overwrite, so a file already in the station folder is looked for
        // first and kept.
        for (const char* name : {"kvt420.neu", "kvt420.dat"}) {
            const QString file = QString::fromLatin1(name);
            if (!QFile::exists(station.filePath(file)) &&
                !QFile::copy(shipped.filePath(file), station.filePath(file)))
                return QStringLiteral("cannot copy %1 from %2").arg(file, shippedFolder);
        }
        if (!QFile::copy(station.filePath(QStringLiteral("kvt420.neu")), mdb))
            return QStringLiteral("cannot create ") + mdb;
    }
    // Type 0 stands for an absent device, so "--no scale" arrives here as Waage = 0, while its
    // port number is still written.
    const QList<QPair<const char*, int>> values{
        {"relais", options.relay ? 1 : 0},
        {"Waage", options.scaleType},
        {"schloss", options.keyType},
        {"scanner", options.scanner ? 1 : 0},
        {"Dosierpumpe", options.dosing ? 1 : 0},
        {"COMPortrelais", options.ports.value(Device::Relay)},
        {"COMPortwaage", options.ports.value(Device::Scale)},
        {"COMPortschloss", options.ports.value(Device::KeyReader)},
        {"COMPortscanner", options.ports.value(Device::Scanner)},
        {"ComPortDosierpumpe", options.ports.value(Device::Dosing)},
    };
    try {
        kvt::Database db = kvt::Database::open(mdb, kvt::Database::Mode::ReadWrite);
        // A column name cannot be a bound parameter, so it goes quoted into the SQL text and only
        // the value is bound.
        for (const auto& [field, value] : values)
            db.prepare(QStringLiteral("UPDATE \"Einstellungen\" SET %1 = ?1")
                           .arg(kvt::quoted(QString::fromLatin1(field))))
                .bind(1, value)
                .exec();
    } catch (const kvt::DbError& e) {
        return e.message();
    }
    return {};
}

} // namespace stationsim
