#pragma once

#include <QWidget>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace stationsim {

class Simulator;

// The control window: keys, samples, milk, and faults of each device, through the script commands.
class SimWindow : public QWidget {
    Q_OBJECT
public:
    explicit SimWindow(Simulator& simulator, QWidget* parent = nullptr);

private:
    void run(const QString& command);
    void refresh();
    Simulator& m_sim;
    QLabel* m_state = nullptr;
    QPlainTextEdit* m_log = nullptr;
    QLineEdit* m_key = nullptr;
    QLineEdit* m_sample = nullptr;
    QDoubleSpinBox* m_milk = nullptr;
    QList<QComboBox*> m_faults;
    QList<QLabel*> m_ports;
};

} // namespace stationsim
