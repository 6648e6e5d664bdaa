#pragma once

#include "reception/HauptView.h"
#include "reception/Vorgang.h"

#include <QObject>

namespace kvt::traces {
enum class Operation : quint8;
}

namespace kvt {

class DeliveryDisplay;
class DeviceWatch;
class Devices;
class TraceTap;
struct Konfiguration;

// The delivery process's hands: the station's devices and the main window's process displays. Runs
// the process one step per tick of the process timer.
class ProcessController : public QObject, public ProcessStation {
    Q_OBJECT
public:
    ProcessController(const HauptView& view, Devices& devices, const Konfiguration& config,
                      QObject* parent = nullptr);
    // The process to step and the list to refresh after a stored delivery; both outlive this object.
    void attach(Vorgang& process, DeliveryDisplay& display);
    void setDeviceWatch(const DeviceWatch* watch) { m_watch = watch; }
    // Every command given to a device goes into the delivery's trace with its answer.
    void setTrace(TraceTap* trace) { m_trace = trace; }

    QString pumpeEin() override;
    QString pumpeAus() override;
    QString ruehrwerkEin() override;
    QString ruehrwerkAus() override;
    void dosingForExpectedQuantity(Currency expected) override;
    void dosingWashLevel() override;
    ZeroOutcome zeroScale() override;
    FinishOutcome finishScale() override;
    Currency totalWeight() const override;
    bool weightStable() const override;
    double lastScaleAnswer() const override { return m_lastAnswer; }
    void showSample(const QString& text) override;
    void showStatus(const QString& text) override;
    void setModeOptionsEnabled(bool enabled) override;
    QString statusName(int status) const override;
    void deliveryStored() override;
    bool relayLost() const override;
    void keepUnfinished(const UnfinishedDelivery& delivery) override;
    void dropUnfinished() override;

private:
    void tick();
    QString traced(traces::Operation op, const QString& answer, qint64 number = 0);
    HauptView m_view;
    Devices& m_devices;
    const Konfiguration& m_config;
    Vorgang* m_process = nullptr;
    DeliveryDisplay* m_display = nullptr;
    const DeviceWatch* m_watch = nullptr;
    TraceTap* m_trace = nullptr;
    double m_lastAnswer = 0;
    QString m_lastKeepError;
};

} // namespace kvt
