#pragma once

#include "traces/Plausibility.h"
#include "traces/Recorder.h"

#include <QObject>

namespace kvt {

class Database;
class Devices;
class Vorgang;
struct Konfiguration;

// The delivery's flight recorder on the station: from the logon (status 10) it hears every scale
// reading, every command to a device with its answer, every confirmation, status change, key and
// scan, and stores the trace in the transaction that writes the delivery record at status 41, checked
// for plausibility. A delivery abandoned before its record keeps its trace without one, as evidence.
class TraceTap : public QObject {
    Q_OBJECT
public:
    // `programFolder` holds kvt420.ini with the retention; old traces are pruned here and at each store.
    TraceTap(Vorgang& process, const Konfiguration& config, const QString& programFolder,
             QObject* parent = nullptr);

    // The devices' own reports: readings, confirmations, keys, scans.
    void attachDevices(Devices& devices);
    // A command the process gave a device and the device's answer ("Ok" or its failure text).
    void command(traces::Operation op, const QString& answer, qint64 number = 0);
    // A type-3 scale's finished weighing: valid or not, its number and net weight.
    void finished(bool ok, qint64 weighingNumber, Currency net);
    // The sample field typed by hand.
    void typed(const QString& text);
    // A valid scale answer (attachDevices hands the scale's in).
    void reading(Currency total, bool stable);

    // Inside the transaction that writes the delivery record `lnummer`: the trace and its findings go
    // with it. A trace that cannot be written never holds the record back (it is logged once).
    void storeWithRecord(Database& db, qint64 lnummer);

    const traces::Recorder& recorder() const { return m_recorder; }

private:
    void onStatus(int status);
    void keyGone();
    void abandon();
    double now() const;

    Vorgang& m_process;
    const Konfiguration& m_config;
    traces::Recorder m_recorder;
    int m_previous = 0;
    int m_keepYears = 2;
    bool m_storedWithRecord = false;
    bool m_keyIn = false; // the key that logged on is in the reader
    traces::Findings m_findings;
    QString m_lastError;
};

} // namespace kvt
