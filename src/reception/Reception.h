#pragma once

#include "database/Currency.h"
#include "devices/DeviceProbe.h"
#include "reception/HauptView.h"

#include <QObject>

namespace kvt {

class DeliveryDisplay;
class DeviceWatch;
class Devices;
class DiskWatch;
class KeyLogon;
class ModeController;
class ProcessController;
class TraceTap;
struct LoggedOnSupplier;
struct StationContext;
class Vorgang;

// The reception on the main window: the delivery process with its hands on the devices, the key
// logon, the delivery list and the operating modes, and every display of the delivery. Each
// control of the window is written from one place here.
class Reception : public QObject {
    Q_OBJECT
public:
    Reception(const HauptView& view, StationContext& context, Devices& devices, QObject* parent = nullptr);

    Vorgang& process() { return *m_process; }
    DeliveryDisplay& display() { return *m_display; }
    ModeController& modes() { return *m_modes; }
    KeyLogon& keyLogon() { return *m_keyLogon; }
    DeviceWatch& watch() { return *m_watch; }
    DiskWatch& disk() { return *m_disk; }
    TraceTap& trace() { return *m_trace; }

    // Start steps 12 and 18: today in the filters, then the operating mode (manual without devices);
    // the watch of the disk's free space begins.
    void start(bool withoutDevices);
    // After the devices were opened: the watch takes over the lines that passed their check and
    // retries the configured ones that did not (kvt420.ini [Devices]). Nothing is watched without
    // devices.
    void watchDevices(bool withoutDevices);
    // One tick of the key-reader timer: the reader is left alone while the master-data window reads
    // it and from pump-off to the stored record; what it sends meanwhile waits in the line.
    void pollKeyReader();

private:
    void attachDevices();
    void attachButtons();
    void attachDosingField();
    void attachTimers();
    void attachWatch();
    QList<DeviceProbe::Step> stepsWhenBack(int kind);
    void deviceBack(int kind);
    void showWeights();
    // The delivery weight (left empty in maintenance) and, with a supplier logged on, the delivered
    // and remaining quantities that follow it.
    void showDeliveryWeight(Currency delivery, bool shown);
    void showPump(bool on);
    void showStirrer(bool on);
    void showLogon(const LoggedOnSupplier& supplier);
    void showLogoff();
    void onStatusChanged(int status);

    HauptView m_view;
    StationContext& m_context;
    Devices& m_devices;
    ProcessController* m_io = nullptr;
    Vorgang* m_process = nullptr;
    KeyLogon* m_keyLogon = nullptr;
    DeliveryDisplay* m_display = nullptr;
    ModeController* m_modes = nullptr;
    DeviceWatch* m_watch = nullptr;
    DiskWatch* m_disk = nullptr;
    TraceTap* m_trace = nullptr;
    // What a returning relay card and dosing card were told as part of their check.
    bool m_backPump = false, m_backStirrer = false;
    qint64 m_backLevel = 0;
};

} // namespace kvt
