#pragma once

#include "database/Currency.h"
#include "reception/DeliveryStatus.h"
#include "reception/SupplierLogon.h"
#include "reception/UnfinishedDelivery.h"

#include <QObject>
#include <QString>

namespace kvt {

struct Konfiguration;
class TraceTap;

// A scale whose last valid answer is older than this (four of its polls) gives no weight.
inline constexpr double ScaleAnswerAge = 1.0;

// Answer of a type-3 scale to the zeroing command.
enum class ZeroOutcome { Ok, FlushTimeout, AnswerTimeout, Invalid };

// Answer of a type-3 scale to the finishing command.
struct FinishOutcome {
    bool stillSending = false; // the input could not be emptied: try again at the next tick
    bool valid = false;        // STX/ETX frame received in time
    qint32 weighingNumber = 0;
    Currency net;
};

// What the delivery process needs from the station: its devices and the main window's displays.
class ProcessStation {
public:
    virtual ~ProcessStation() = default;
    // Relay card: each returns "Ok" or the card's error text.
    virtual QString pumpeEin() = 0;
    virtual QString pumpeAus() = 0;
    virtual QString ruehrwerkEin() = 0;
    virtual QString ruehrwerkAus() = 0;
    // Dosing card: the level for an expected quantity, and the wash level.
    virtual void dosingForExpectedQuantity(Currency expected) = 0;
    virtual void dosingWashLevel() = 0;
    // Type-3 scale exchanges; they wait up to 1 + 2 seconds.
    virtual ZeroOutcome zeroScale() = 0;
    virtual FinishOutcome finishScale() = 0;
    // The scale's latest valid reading and its stability.
    virtual Currency totalWeight() const = 0;
    virtual bool weightStable() const = 0;
    // Monotonic seconds of the last valid scale answer.
    virtual double lastScaleAnswer() const = 0;
    // The sample field shows a text of the process (the time-out text).
    virtual void showSample(const QString& text) = 0;
    virtual void showStatus(const QString& text) = 0;
    virtual void setModeOptionsEnabled(bool enabled) = 0;
    virtual QString statusName(int status) const = 0;
    // A delivery was stored: list to the new row, supplier counts.
    virtual void deliveryStored() = 0;
    // The relay card's line died and is being reopened: its switchings cannot be confirmed now.
    virtual bool relayLost() const { return false; }
    // The delivery under way, kept durably from its begin weight until it is stored or abandoned.
    virtual void keepUnfinished(const UnfinishedDelivery& delivery) { (void)delivery; }
    virtual void dropUnfinished() {}
};

// The values of the delivery under way.
struct DeliveryData {
    QString sampleNumber;
    Currency beginWeight, endWeight;
    Currency scaleNet;
    qint32 weighingNumber = 0;
    QString beginDate, beginTime, endDate, endTime;
};

// The delivery process and the one owner of a delivery's state: status, pump and stirrer, the
// supplier whose key started it, sample number and weights. One step per tick of the process timer
// takes it from the logon (status 10) to the stored delivery record and the stirrer switched on
// again (status 0). Key, scanner and relay events come in through its functions; windows observe
// it through its signals and read-only accessors.
class Vorgang : public QObject {
    Q_OBJECT
public:
    Vorgang(ProcessStation& station, const Konfiguration& config, QObject* parent = nullptr);

    void step();

    DeliveryStatus status() const { return m_status; }
    int statusNumber() const { return number(m_status); }
    bool pumpOn() const { return m_pumpOn; }
    bool stirrerOn() const { return m_stirrerOn; }
    const DeliveryData& delivery() const { return m_data; }

    // A key is in the reader and its supplier logged on.
    bool isLoggedOn() const { return m_loggedOn; }
    // The supplier of the last logon; kept for the delivery it started until that is stored or
    // abandoned, whatever the key does meanwhile.
    const LoggedOnSupplier& supplier() const { return m_supplier; }
    // Keys are not read from pump-off to the stored record.
    bool ignoresKeys() const;
    // What pump and stirrer should be doing now: sent first to a relay card that comes back after
    // its line died. The pump runs only while the delivery pumps; the stirrer as the process wants it
    // (at rest as last confirmed).
    bool wantedPumpOn() const;
    bool wantedStirrerOn() const;
    // From the begin weight to the stored record: the dosing card works with the expected quantity.
    bool dosingForDelivery() const;
    // The delivery weight beside the total: the zeroed total of a type-3 scale, else the weight
    // since the begin while the milk is weighed, else 0.
    Currency deliveryWeight(Currency total) const;

    // Key events: a supplier found for the key logs on (status 10); the key leaving (or a second
    // key) logs off: during pumping the pump stops and the delivery is still stored, before it the
    // delivery is abandoned, after it the stirrer wait runs again.
    void logOn(const LoggedOnSupplier& supplier);
    void logOff();
    // A sample number scanned (logged and shown) or typed into the sample field; either counts
    // only while the process waits for it (status 13).
    void sampleScanned(const QString& number);
    void sampleTyped(const QString& text);
    // The relay card confirmed a switching, whoever asked for it.
    void pumpSwitched(bool on);
    void stirrerSwitched(bool on);
    // Entering automatic mode: at rest when the stirrer runs, else through the stirrer wait.
    void enterAutomatic();
    // Puts the process into a status directly, as a change of operating mode does.
    void setStatus(DeliveryStatus status);
    // The recorder whose trace is stored with the delivery record; not owned, may be nullptr.
    void setTrace(TraceTap* trace) { m_trace = trace; }

signals:
    void statusChanged(int status);
    void pumpChanged(bool on);
    void stirrerChanged(bool on);
    void loggedOn(const kvt::LoggedOnSupplier& supplier);
    void loggedOff();
    void sampleNumberChanged(const QString& sampleNumber);

private:
    void act(DeliveryStatus status);
    void moveTo(DeliveryStatus status);
    bool waited(double seconds) const;
    void restartWait();
    bool stable() const;
    bool scaleAnswering() const;
    void pumping();
    bool endOfDelivery();
    bool writeRecord();
    void forgetSupplierUnlessLoggedOn();
    void keepUnfinished();
    QString grouped(Currency value) const;

    ProcessStation& m_io;
    const Konfiguration& m_config;
    DeliveryStatus m_status = DeliveryStatus::Rest;
    bool m_pumpOn = false;
    bool m_stirrerOn = false;
    bool m_loggedOn = false;
    LoggedOnSupplier m_supplier;
    QString m_sampleInput;
    DeliveryData m_data;
    int m_lastLogged = -1;
    double m_waitStart = 0;
    double m_pumpStart = 0;
    Currency m_lastDeliveryWeight;
    QString m_lastWriteError;
    bool m_relayLossLogged = false;
    bool m_unfinishedKept = false;
    TraceTap* m_trace = nullptr;
};

} // namespace kvt
