#pragma once

#include "database/Currency.h"

#include <QString>
#include <optional>

namespace kvt {

// The delivery under way, kept durably in a small file beside the database (kvt420.lfd) from its
// begin weight until its record is stored or the delivery is abandoned: after a crash or a power cut
// in between, the milk that went into the tank is still known to the office. Never in the delivery
// table: what it holds is not a weighed delivery.
struct UnfinishedDelivery {
    int status = 0; // 20 begin weight taken, 24 pump running
    QString code;   // the key
    qint64 supplierNumber = 0;
    QString supplierName;
    QString sampleNumber;
    QString beginDate, beginTime; // yyyyMMdd, HHmmss
    Currency beginWeight;
    bool reported = false; // written to the event log after a restart

    static QString fileName() { return QStringLiteral("kvt420.lfd"); }
    // Replaces the station's record in one step, synced to the disk. Throws FileError.
    void save(const QString& folder) const;
    // Nothing when there is none; a damaged file gives a record with status 0 and its text as name.
    static std::optional<UnfinishedDelivery> load(const QString& folder);
    // Removes the record; false when it cannot (it then stays for the next start).
    static bool remove(const QString& folder);
    // Every known value in one line, for the event log and the office's message.
    QString describe() const;
};

// After a restart: a delivery left unfinished by the last run is written to the event log, once.
void reportUnfinishedDelivery(const QString& folder);

} // namespace kvt
