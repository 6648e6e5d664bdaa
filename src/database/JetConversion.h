#pragma once

#include "database/TableSource.h"

namespace kvt {

class Database;

struct ConversionCount {
    int tables = 0;
    qint64 rows = 0;
};

// Creates every table of the source in `db` with names and fields kept and the Jet types mapped to
// the station's (currency exact, counters as automatic keys with their values), and copies every
// row. Runs inside the caller's transaction. Throws DbError or std::runtime_error.
ConversionCount writeTables(TableSource& source, Database& db);

// The column definition a Jet column becomes; `key` makes a counter the table's automatic key.
QString columnSqlFor(const SourceColumn& column, bool key);

} // namespace kvt
