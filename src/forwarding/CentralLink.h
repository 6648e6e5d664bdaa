#pragma once

#include "forwarding/Outbox.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <atomic>

struct pg_conn;
struct pg_result;

namespace kvt::forwarding {

// The station's connection to the central PostgreSQL server, through libpq. Every call waits on the
// socket in short steps and gives up as soon as `stop` is set, so a dead network never holds the
// program's end. Used by one thread at a time.
class CentralLink {
public:
    CentralLink(QString url, QString station, const std::atomic<bool>* stop);
    ~CentralLink();
    CentralLink(const CentralLink&) = delete;
    CentralLink& operator=(const CentralLink&) = delete;

    bool isOpen() const { return m_conn != nullptr; }
    // Connects, brings the central schema up to the newest migration and names the station's
    // database identity. False with error() set; the connection is closed then.
    bool open(const Identity& identity, const QString& programVersion);
    void close();

    // Sends the changes in one transaction, each at most once centrally (keyed and versioned).
    // False with error() set: then nothing, or everything, was committed; sending again is harmless.
    bool send(const QList<Change>& changes);
    // Writes the station's health row.
    bool heartbeat(const QJsonObject& health);

    QString error() const { return m_error; }
    // The schema version the server had when the link opened (before any migration of ours).
    int foundVersion() const { return m_foundVersion; }

private:
    struct Result;
    // Runs one command (several statements when there are no parameters) and waits for its end.
    bool run(const QString& sql, const QList<QByteArray>& params = {},
             QList<QList<QByteArray>>* rows = nullptr);
    bool connect();
    bool migrate();
    bool upsertRows(const char* table, const QStringList& updated, const QByteArray& array);
    bool fail(const QString& error);

    QString m_url, m_station;
    const std::atomic<bool>* m_stop;
    pg_conn* m_conn = nullptr;
    QString m_error;
    int m_foundVersion = 0;
};

} // namespace kvt::forwarding
