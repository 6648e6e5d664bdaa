#pragma once

#include "reception/Vorgang.h"

#include <QObject>

namespace kvt {

class Haupt;

// Runs the delivery process on the main window's process timer, against the station's devices and
// the window's displays.
class ProcessController : public QObject, public ProcessStation {
    Q_OBJECT
public:
    explicit ProcessController(Haupt& haupt);
    Vorgang& vorgang() { return m_vorgang; }

    QString pumpeEin() override;
    QString pumpeAus() override;
    QString ruehrwerkEin() override;
    QString ruehrwerkAus() override;
    void dosingForExpectedQuantity() override;
    void dosingWashLevel() override;
    ZeroOutcome zeroScale() override;
    FinishOutcome finishScale() override;
    Currency totalWeight() const override;
    Currency deliveryWeight() const override;
    void setDeliveryWeight(Currency weight) override;
    bool weightStable() const override;
    double lastScaleAnswer() const override { return m_lastAnswer; }
    QString keyCode() const override;
    QString sampleField() const override;
    void setSampleField(const QString& text) override;
    void showStatus(const QString& text) override;
    void setModeOptionsEnabled(bool enabled) override;
    QString statusName(int status) const override;
    void deliveryStored() override;

private:
    void tick();
    Haupt& m_haupt;
    Vorgang m_vorgang;
    double m_lastAnswer = 0;
};

// Creates the process controller of the main window and ties it to the process timer.
void attachProcess(Haupt& haupt);

} // namespace kvt
