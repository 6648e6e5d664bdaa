#pragma once

#include "reception/HauptView.h"

#include <QMainWindow>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableView;
class QTimer;

namespace kvt {

// The main window: the fixed background panel with every control of the station, named as the
// controls have always been named, and the window's timers. Behaviour is attached by the
// subsystems (devices, reception, backup); the window itself only lays out and shows.
class Haupt : public QMainWindow, public MainWindowLayout {
    Q_OBJECT
public:
    using Mode = OperatingMode;

    // Background panel size: 14895 x 10140 twips at 15 twips a pixel.
    static constexpr int PanelWidth = 993;
    static constexpr int PanelHeight = 676;

    explicit Haupt(QWidget* parent = nullptr);

    // The child control of that name (the first, for control arrays); nullptr when absent.
    template <class T> T* control(const QString& name) const { return findChild<T*>(name); }
    QWidget* panel() const { return m_panel; }
    // The controls, for the code that drives them.
    const HauptView& view() const { return m_view; }

    void showLayout(Mode mode) override;
    Mode layoutMode() const override { return m_mode; }

    // The delivery-process timer's interval; 0 or less leaves the timer stopped.
    void setProcessInterval(int milliseconds) override;
    bool processTimerAllowed() const override { return m_processInterval > 0; }

    void fillFilterLists();
    // One tick of the clock timer: date panel and the overview caption.
    void tickClock();

signals:
    void activated();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildTopBar();
    void buildSupplierRegion();
    void buildQuotaRegion();
    void buildDeviceRegion();
    void buildFilterRegion();
    void buildStatusAndButtons();
    void buildTimers();
    void buildView();

    QLabel* panel(const QString& name, const QString& text, QRect geometry,
                  Qt::Alignment align = Qt::AlignLeft, QWidget* parent = nullptr);
    QLineEdit* field(const QString& name, QRect geometry, bool readOnly = true, QWidget* parent = nullptr);
    QPushButton* button(const QString& name, const QString& text, QRect geometry, QWidget* parent = nullptr);
    QFrame* line(const QString& name, int y);

    QWidget* m_panel = nullptr;
    HauptView m_view;
    Mode m_mode = Mode::Automatic;
    int m_processInterval = 1000;
};

} // namespace kvt
