#pragma once

#include "database/Currency.h"

#include <QString>

namespace kvt {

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
    // Dosing card: the level for the logged-on supplier's expected quantity, and the wash level.
    virtual void dosingForExpectedQuantity() = 0;
    virtual void dosingWashLevel() = 0;
    // Type-3 scale exchanges; they wait up to 1 + 2 seconds.
    virtual ZeroOutcome zeroScale() = 0;
    virtual FinishOutcome finishScale() = 0;
    // The scale displays: total weight, delivery weight, stability panel.
    virtual Currency totalWeight() const = 0;
    virtual Currency deliveryWeight() const = 0;
    virtual void setDeliveryWeight(Currency weight) = 0;
    virtual bool weightStable() const = 0;
    // Monotonic seconds of the last valid scale answer.
    virtual double lastScaleAnswer() const = 0;
    // Code of the logged-on supplier's key (16 characters).
    virtual QString keyCode() const = 0;
    virtual QString sampleField() const = 0;
    virtual void setSampleField(const QString& text) = 0;
    virtual void showStatus(const QString& text) = 0;
    virtual void setModeOptionsEnabled(bool enabled) = 0;
    virtual QString statusName(int status) const = 0;
    // A delivery was stored: list to the new row, supplier counts.
    virtual void deliveryStored() = 0;
};

// The values of the delivery under way.
struct DeliveryData {
    QString sampleNumber;
    Currency beginWeight, endWeight;
    Currency scaleNet;
    qint32 weighingNumber = 0;
    QString beginDate, beginTime, endDate, endTime;
};

// The delivery process: one step per tick of the process timer, from the logon (status 10) to the
// stored delivery record and the stirrer switched on again (status 0). Status, pump and stirrer
// state live in station(); the clock is the process clock.
class Vorgang {
public:
    explicit Vorgang(ProcessStation& station) : m_io(station) {}

    void step();
    const DeliveryData& delivery() const { return m_data; }
    // After a change of mode the first status is logged again.
    void forgetLoggedStatus() { m_lastLogged = -1; }

private:
    void act(int status);
    bool waited(double seconds) const;
    void restartWait();
    bool stable() const;
    void pumping();
    bool endOfDelivery();
    bool writeRecord();
    void log(const QString& line);
    QString grouped(Currency value) const;

    ProcessStation& m_io;
    DeliveryData m_data;
    int m_lastLogged = -1;
    double m_waitStart = 0;
    double m_pumpStart = 0;
    Currency m_lastDeliveryWeight;
    QString m_lastWriteError;
};

} // namespace kvt
