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
namespace takeover {
// The event log's part of the takeover. The log lies above the station database, so the start hands
// it in (see log/LogTakeover.h).
struct LogPart {
    QString fileName; // the log's name in the program folder
    // Writes an old log's rows into the new log `target`; returns their number. Throws.
    std::function<qint64(TableSource& source, const QString& target)> write;
    // Appends lines to the converted log of the program folder; a failure is swallowed.
    std::function<void(const QStringList& lines)> append;
};
} // namespace takeover

TakeoverResult takeOverJetFiles(const QString& programFolder, const QString& shippedFolder,
                                const takeover::LogPart& log);

namespace takeover {

// Why the tables are not a station's (a missing table or field); empty when they are.
QString stationMismatch(TableSource& source);
// Writes a station's tables from `source` into the new file `target`: every table and row, the
// tables the station lacks, the indexes, and both operator passwords reset to "no password" (the
// old layout cannot be read). Returns the number of rows. Throws DbError or std::runtime_error.
qint64 writeStation(TableSource& source, const QString& target);
// A table of the old file by name without regard to case; empty when absent.
QString findTable(TableSource& source, const QString& name);
// The position of a column of that table without regard to case; -1 when absent.
int findColumn(TableSource& source, const QString& table, const QString& name);

// Reads an old file; the default opens it with libmdb. Tests give station tables without a Jet file.
using SourceFactory = std::function<std::unique_ptr<TableSource>(const QString& path)>;
void setSourceFactoryForTest(SourceFactory factory);
// How long the reading process may stay silent before it counts as hanging (default 60 s).
void setStallLimitForTest(int milliseconds);

} // namespace takeover
} // namespace kvt
