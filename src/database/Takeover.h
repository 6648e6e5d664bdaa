#pragma once

#include "core/MessageTitles.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace kvt {

class Database;
class TableSource;

struct TakeoverResult {
    QList<Notice> notices; // shown once the message titles exist
    QStringList logLines;  // written once the log is open
    bool endProgram = false;
};

// Converts the Jet files of an installed station in the program folder, first thing at start:
// kvt420.dat into a new encrypted log, then kvt420.mdb into a station database. Each original is
// kept beside it as <name>.jet; a file that cannot be converted changes nothing and ends the start.
TakeoverResult takeOverJetFiles(const QString& programFolder, const QString& shippedFolder);

namespace takeover {

// Why the tables are not a station's (a missing table or field); empty when they are.
QString stationMismatch(TableSource& source);
// Writes a station's tables from `source` into the new file `target`: every table and row, the
// tables the station lacks, the indexes, and both operator passwords reset to "no password" (the
// old layout cannot be read). Returns the number of rows. Throws DbError or std::runtime_error.
qint64 writeStation(TableSource& source, const QString& target);
// Writes the rows of an old log's Protokoll table into a new encrypted log `target`.
qint64 writeLog(TableSource& source, const QString& target, const QString& password);

// Reads an old file; the default opens it with libmdb. Tests give station tables without a Jet file.
using SourceFactory = std::function<std::unique_ptr<TableSource>(const QString& path)>;
void setSourceFactoryForTest(SourceFactory factory);
// How long the reading process may stay silent before it counts as hanging (default 60 s).
void setStallLimitForTest(int milliseconds);

} // namespace takeover
} // namespace kvt
