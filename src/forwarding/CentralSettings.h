#pragma once

#include <QString>

namespace kvt::forwarding {

// kvt420.ini [Central]: Url= a libpq connection string ("postgresql://station7@zentrale/molkerei?
// sslmode=verify-full"), empty = the station forwards nothing; Station= the station's short name,
// unique in the dairy (its central rows carry it; with row-level security it is the login role).
// The password comes from the URL or from libpq's password file (~/.pgpass, PGPASSFILE).
struct CentralSettings {
    QString url;
    QString station;
    bool enabled() const { return !url.trimmed().isEmpty(); }

    static CentralSettings read(const QString& programFolder);
};

} // namespace kvt::forwarding
