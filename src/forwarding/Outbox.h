#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

namespace kvt {
class Database;
}

// The station's side of forwarding to the dairy's central database: every change of a delivery or a
// supplier is noted in an outbox table of kvt420.mdb in the same transaction as the change itself,
// and the forwarder sends the outbox in order. Nothing here waits for the network.
namespace kvt::forwarding {

// Registers the outbox, the database identity and the forwarding state with the side storage, so
// that every opening of the working database creates them when missing. Once at start (and tests).
void registerStorage();

// Whether changes are noted; off unless the station forwards ([Central] Url in kvt420.ini).
void setRecording(bool on);
bool recording();
// Called on the noting thread after each note, while the caller's transaction is still open.
void setNotify(std::function<void()> notify);

enum class Kind { Delivery, Supplier };

// Notes the delivery (supplier) with that LNummer as it is now, or as deleted when it is gone,
// inside the caller's open transaction. Does nothing while not recording. Throws DbError, so that
// the caller's change fails with it rather than go unforwarded.
void noteDelivery(Database& db, qint64 lnummer);
void noteSupplier(Database& db, qint64 lnummer);
// The same for a row of a station table by its name; tables other than deliveries and suppliers
// are not forwarded.
void noteRow(Database& db, const QString& table, qint64 lnummer);

// The identity of a station database: a random id, and the generation that orders the identities of
// one station's line of databases (a restored copy gets a higher one).
struct Identity {
    QString id;
    qint64 gen = 0;
};
// The current identity. Throws DbError.
Identity currentIdentity(Database& db);

// Gives a restored copy a new identity before it takes the working database's place: its rows keep
// the identity they were first stored under, rows stored from now on get the new one. A copy without
// an identity takes that of `currentPath` (the database it replaces) as its past, when that has one.
// A copy with neither, or an Access file (the takeover makes a new database of it), is left alone.
// Throws DbError.
void renewForRestore(const QString& restoredPath, const QString& currentPath);

// One noted change as the forwarder sends it.
struct Change {
    qint64 seq = 0; // outbox order; the version within the generation
    Kind kind = Kind::Delivery;
    qint64 key = 0; // LNummer
    QString origin; // identity the row was first stored under
    qint64 gen = 0; // generation of the database that noted the change
    bool deleted = false;
    QString changed;   // station time of the change, ISO 8601 with offset
    QByteArray values; // JSON object of the row's fields (lower-case names); empty for a deletion
};

// The oldest changes not yet acknowledged, at most `limit`. Throws DbError.
QList<Change> pending(Database& db, int limit);
// Forgets every change up to and including `seq` (the server has committed them). Throws DbError.
void acknowledge(Database& db, qint64 seq);
qint64 pendingCount(Database& db);

// Queues the next `rows` rows of the first full upload of a station that held data before it
// forwarded; false once everything is queued. Throws DbError.
bool queueInitialUpload(Database& db, int rows);

// The field names a kind's rows carry centrally (lower case), in the station schema's order.
QStringList centralFields(Kind kind);

} // namespace kvt::forwarding
