#pragma once

#include <QList>

namespace kvt::forwarding {

// The central schema as the SQL files of the repository's sql/ folder (NNN_name.sql), in order of
// their number; a server at an older version gets the newer ones, each in its own transaction.
struct Migration {
    int version;
    const char* sql;
};
const QList<Migration>& migrations();

} // namespace kvt::forwarding
