#pragma once

#include <QList>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableView;
class QTimer;
class QWidget;

namespace kvt {

class DeviceStrip;

// The three operating modes of the main window.
enum class OperatingMode { Automatic, Manual, Maintenance };

// What the main window does for the reception beyond showing its controls.
class MainWindowLayout {
public:
    virtual ~MainWindowLayout() = default;
    // Shows the controls of an operating mode and hides those of the others.
    virtual void showLayout(OperatingMode mode) = 0;
    virtual OperatingMode layoutMode() const = 0;
    // Whether the process timer may run (its interval setting is above 0).
    virtual bool processTimerAllowed() const = 0;
    // The process timer's interval; 0 or less leaves the timer stopped.
    virtual void setProcessInterval(int milliseconds) = 0;
};

// The main window's controls, built once by the window; the reception, the device start and the
// office windows' buttons reach the controls only through it. The window owns every pointer.
struct HauptView {
    QWidget* window = nullptr;
    MainWindowLayout* layout = nullptr;

    // Supplier and quota.
    QLineEdit *txtcode = nullptr, *txtnummer = nullptr, *txtname = nullptr, *txtanschrift1 = nullptr,
              *txtanschrift2 = nullptr, *txtkontingent = nullptr, *txtgeliefert = nullptr, *txtrest = nullptr;
    QLabel *pankontingent = nullptr, *pananzahl = nullptr, *pandatum = nullptr,
           *panlieferuebersicht = nullptr;
    // Devices and process.
    QLineEdit *txtgesamtgewicht = nullptr, *txteinzelgewicht = nullptr, *txtpumpe = nullptr,
              *txtruehrwerk = nullptr, *txtdosierpumpe = nullptr, *txtprobenummer = nullptr,
              *txtstatus = nullptr;
    QLabel* panstabil = nullptr;
    QPushButton *cmdpumpeein = nullptr, *cmdpumpeaus = nullptr, *cmdruehrwerkein = nullptr,
                *cmdruehrwerkaus = nullptr;
    // Operating modes and sample taking.
    QRadioButton *optauto = nullptr, *optmanuell = nullptr, *optbearbeiten = nullptr, *optaktiv = nullptr,
                 *optinaktiv = nullptr;
    // Delivery list and its filters: year, month, day with their "Alle", "<<" and ">>" buttons.
    QTableView* grdlieferungen = nullptr;
    QComboBox *cbojahr = nullptr, *cbomonat = nullptr, *cboTag = nullptr;
    QList<QPushButton*> cmdAlle, cmdzurueck, cmdweiter;
    QPushButton* cmdHeute = nullptr;
    QLabel* panjahr = nullptr;
    // Button row.
    QPushButton *cmdneu = nullptr, *cmdkopieren = nullptr, *cmdaendern = nullptr, *cmdloeschen = nullptr,
                *cmdliste = nullptr, *cmdstammdaten = nullptr, *cmdsichern = nullptr,
                *cmdruecksichern = nullptr, *cmdbarcode = nullptr, *cmdeinstellungen = nullptr,
                *cmdende = nullptr;
    // Timers: scale 250 ms, key reader and scanner 500 ms, process, clock 1 s.
    QTimer *timerwaage = nullptr, *timerschloss = nullptr, *timerscanner = nullptr, *timervorgang = nullptr,
           *timerzeit = nullptr;
    // The devices' health, below the panel.
    DeviceStrip* geraetestatus = nullptr;
};

} // namespace kvt
