#pragma once

#include "reports/OutputChoice.h"

#include <QHash>
#include <QObject>
#include <functional>

class QDialog;
class QGridLayout;
class QLabel;
class QPushButton;

namespace kvt::reports {

// The bottom block every report window has: project list, output buttons and list, close button.
struct OutputPanel {
    QLabel* panLL = nullptr;
    OutputControls controls;
    QPushButton* cmdschliessen = nullptr;
    QGridLayout* layout = nullptr;
};
// Builds the block as children of `window`; cmdschliessen closes the window.
OutputPanel buildOutputPanel(QDialog* window);

// Enter moves the focus from one control to the next chosen one and is swallowed there.
class EnterOrder : public QObject {
public:
    explicit EnterOrder(QObject* parent) : QObject(parent) {}
    void add(QWidget* from, std::function<QWidget*()> next);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QHash<QObject*, std::function<QWidget*()>> m_next;
};

// cmdLL when it can be used, otherwise the close button: where Enter goes from the project list.
QWidget* outputOrClose(const OutputPanel& panel);

} // namespace kvt::reports
