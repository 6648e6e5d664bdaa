#pragma once

#include "database/Takeover.h"

namespace kvt {

class TableSource;

namespace takeover {

// Writes the rows of an old log's Protokoll table into a new encrypted log `target`. Throws DbError
// or std::runtime_error.
qint64 writeLog(TableSource& source, const QString& target, const QString& password);

// The log's part of the takeover of a program folder: kvt420.dat converted with the folder's log
// password, and the takeover's own lines appended for the current user.
LogPart logTakeover(const QString& programFolder);

} // namespace takeover
} // namespace kvt
