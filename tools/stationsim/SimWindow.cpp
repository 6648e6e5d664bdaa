/*
 * Builds a window whose buttons and lists compose text commands for the simulator, so that a click
 * takes the same path as a typed script line. run() sends the command, logs it with its reply and
 * redraws; refresh() reads the whole state back from the simulator and keeps no copy of its own.
 * Redraws also come from the simulator's changed signal and from a timer. The lists of port labels
 * and fault boxes are filled in device order, and refresh() relies on that order.
 */
#include "SimWindow.h"

#include "Simulator.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace stationsim {

SimWindow::SimWindow(Simulator& simulator, QWidget* parent) : QWidget(parent), m_sim(simulator) {
    setWindowTitle(QStringLiteral("KVT420 station simulator"));
    auto* layout = new QVBoxLayout(this);

    auto* supplier = new QGroupBox(QStringLiteral("Supplier"));
    auto* form = new QFormLayout(supplier);
    m_key = new QLineEdit(QStringLiteral("0000000000000001"));
    // insertKey() refuses a code longer than 16 characters, so the field stops there too.
    m_key->setMaxLength(16);
    auto* keyRow = new QHBoxLayout;
    auto* insert = new QPushButton(QStringLiteral("Insert key"));
    auto* remove = new QPushButton(QStringLiteral("Remove key"));
    keyRow->addWidget(m_key);
    keyRow->addWidget(insert);
    keyRow->addWidget(remove);
    form->addRow(QStringLiteral("Key code"), keyRow);
    m_milk = new QDoubleSpinBox;
    m_milk->setRange(0, 50000);
    // Whole kilograms only, matching the command text built below: 1500 gives "milk 1500".
    m_milk->setDecimals(0);
    m_milk->setSuffix(QStringLiteral(" kg"));
    m_milk->setValue(1500);
    auto* milkRow = new QHBoxLayout;
    auto* setMilk = new QPushButton(QStringLiteral("Set milk in truck"));
    milkRow->addWidget(m_milk);
    milkRow->addWidget(setMilk);
    form->addRow(QStringLiteral("Milk waiting"), milkRow);
    m_sample = new QLineEdit(QStringLiteral("12345678901"));
    auto* scanRow = new QHBoxLayout;
    auto* scan = new QPushButton(QStringLiteral("Scan sample"));
    scanRow->addWidget(m_sample);
    scanRow->addWidget(scan);
    form->addRow(QStringLiteral("Sample barcode"), scanRow);
    // Asked once, while the window is built: a trace loaded later by a command adds no button.
    if (m_sim.replayLoaded()) {
        auto* replay = new QPushButton(QStringLiteral("Replay the recorded delivery"));
        form->addRow(QStringLiteral("Weight trace"), replay);
        connect(replay, &QPushButton::clicked, this, [this] { run(QStringLiteral("replay")); });
    }
    layout->addWidget(supplier);
    connect(insert, &QPushButton::clicked, this, [this] { run(QStringLiteral("insert ") + m_key->text()); });
    connect(remove, &QPushButton::clicked, this, [this] { run(QStringLiteral("remove")); });
    connect(setMilk, &QPushButton::clicked, this,
            [this] { run(QStringLiteral("milk %1").arg(m_milk->value(), 0, 'f', 0)); });
    connect(scan, &QPushButton::clicked, this, [this] { run(QStringLiteral("scan ") + m_sample->text()); });

    auto* devices = new QGroupBox(QStringLiteral("Devices"));
    auto* grid = new QGridLayout(devices);
    for (int i = 0; i < DeviceCount; ++i) {
        // The row number doubles as the device value, so row i of the grid, m_ports[i] and
        // m_faults[i] belong to the same device.
        const Device device = Device(i);
        const QString name = deviceName(device);
        grid->addWidget(new QLabel(name), i, 0);
        auto* port = new QLabel;
        m_ports << port;
        grid->addWidget(port, i, 1);
        auto* fault = new QComboBox;
        // These words go into the fault command as they stand and are selected again from
        // faultName(), so they must match the simulator's fault names.
        for (const char* f : {"none", "silent", "echo", "length", "chatter", "garbage"})
            fault->addItem(QString::fromLatin1(f));
        m_faults << fault;
        grid->addWidget(fault, i, 2);
        auto* unplug = new QPushButton(QStringLiteral("Unplug"));
        auto* replug = new QPushButton(QStringLiteral("Replug"));
        grid->addWidget(unplug, i, 3);
        grid->addWidget(replug, i, 4);
        // A device missing from the configuration keeps its row but can't be operated; this is
        // decided once, when the window is built.
        const bool present = m_sim.present(device);
        for (QWidget* w :
             {static_cast<QWidget*>(fault), static_cast<QWidget*>(unplug), static_cast<QWidget*>(replug)})
            w->setEnabled(present);
        // textActivated fires only when the user picks an entry. The setCurrentText() in refresh()
        // therefore sends no command back to the simulator.
        connect(fault, &QComboBox::textActivated, this,
                [this, name](const QString& f) { run(QStringLiteral("fault %1 %2").arg(name, f)); });
        connect(unplug, &QPushButton::clicked, this, [this, name] { run(QStringLiteral("unplug ") + name); });
        connect(replug, &QPushButton::clicked, this, [this, name] { run(QStringLiteral("replug ") + name); });
    }
    layout->addWidget(devices);

    // The state line and the log change all the time; they wrap instead of widening the window.
    m_state = new QLabel;
    m_state->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_state->setWordWrap(true);
    layout->addWidget(m_state);
    m_log = new QPlainTextEdit;
    m_log->setReadOnly(true);
    // Past 500 lines the oldest are dropped, so a long run doesn't grow the log without end.
    m_log->setMaximumBlockCount(500);
    m_log->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_log->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->addWidget(m_log);

    connect(&m_sim, &Simulator::event, m_log, &QPlainTextEdit::appendPlainText);
    connect(&m_sim, &Simulator::changed, this, &SimWindow::refresh);
    // The scale settles with time alone; show it.
    auto* settle = new QTimer(this);
    connect(settle, &QTimer::timeout, this, &SimWindow::refresh);
    settle->start(250);
    // Fills the labels at once; they would otherwise stay empty until the first signal or timer
    // tick.
    refresh();
}

// The command runs before its own line is appended, so events it raises on the way appear in the
// log above the "> " line.
void SimWindow::run(const QString& command) {
    m_log->appendPlainText(QStringLiteral("> ") + command + QStringLiteral("\n  ") + m_sim.command(command));
    refresh();
}

void SimWindow::refresh() {
    m_state->setText(
        QStringLiteral(
            "Tank %1 kg%2   milk in truck %3 kg   pump %4   stirrer %5   relay 3 %6   dosing level %7")
            .arg(m_sim.tankWeight(), 0, 'f', 1)
            .arg(m_sim.stable() ? QStringLiteral(" (stable)") : QString())
            .arg(m_sim.milkWaiting(), 0, 'f', 0)
            .arg(m_sim.pump() ? QStringLiteral("on") : QStringLiteral("off"))
            .arg(m_sim.stirrer() ? QStringLiteral("on") : QStringLiteral("off"))
            .arg(m_sim.relay3() ? QStringLiteral("on") : QStringLiteral("off"))
            .arg(m_sim.dosingLevel()));
    for (int i = 0; i < DeviceCount; ++i) {
        const Device device = Device(i);
        // Three cases in this order: not configured, open with its terminal path, or configured
        // but closed.
        m_ports[i]->setText(!m_sim.present(device)  ? QStringLiteral("absent")
                            : m_sim.plugged(device) ? m_sim.portPath(device)
                                                    : QStringLiteral("unplugged"));
        // Reads the fault back, so a fault set by another route than this box shows here as well.
        m_faults[i]->setCurrentText(faultName(m_sim.fault(device)));
    }
}

} // namespace stationsim
