/*
 * Builds the shared bottom block of a report window and controls where Enter moves the focus.
 * buildOutputPanel creates the widgets under the dialog and hands back their pointers with the
 * filled grid; a caller then registers controls with EnterOrder::add. From then on the event
 * filter looks up the control that got the key press and asks its stored function for the target.
 */
#include "reports/ReportWindowParts.h"

#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

namespace kvt::reports {

OutputPanel buildOutputPanel(QDialog* window) {
    OutputPanel p;
    p.panLL = new QLabel(QStringLiteral("Formular:"), window);
    p.panLL->setObjectName(QStringLiteral("panLL"));
    p.controls.cboLLFilter = new QComboBox(window);
    p.controls.cboLLFilter->setObjectName(QStringLiteral("cboLLFilter"));
    p.controls.cboLLFilter->setMinimumWidth(260);
    p.controls.cmdLL = new QPushButton(QStringLiteral("&Vorschau"), window);
    p.controls.cmdLL->setObjectName(QStringLiteral("cmdLL"));
    p.controls.cmdLLDown = new QPushButton(window);
    p.controls.cmdLLDown->setIcon(window->style()->standardIcon(QStyle::SP_ArrowDown));
    p.controls.cmdLLDown->setObjectName(QStringLiteral("cmdLLDown"));
    p.controls.cmdLLDown->setFixedWidth(24);
    p.controls.cboLL = new QComboBox(window);
    p.controls.cboLL->setObjectName(QStringLiteral("cboLL"));
    p.cmdschliessen = new QPushButton(QStringLiteral("&Schließen"), window);
    p.cmdschliessen->setObjectName(QStringLiteral("cmdschliessen"));
    // QDialog makes its buttons auto-default, so Enter in another control would click one of them;
    // switching that off leaves Enter free to move the focus.
    for (QPushButton* b : {p.controls.cmdLL, p.controls.cmdLLDown, p.cmdschliessen})
        b->setAutoDefault(false);
    QObject::connect(p.cmdschliessen, &QPushButton::clicked, window, &QDialog::reject);

    // Created without a parent, so the grid takes effect once the caller places it in the window's
    // layout.
    p.layout = new QGridLayout;
    p.layout->addWidget(p.panLL, 0, 0);
    p.layout->addWidget(p.controls.cboLLFilter, 0, 1, 1, 3);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(0);
    buttons->addWidget(p.controls.cmdLL, 1);
    buttons->addWidget(p.controls.cmdLLDown);
    p.layout->addLayout(buttons, 1, 1);
    p.layout->addWidget(p.cmdschliessen, 1, 3);
    p.layout->addWidget(p.controls.cboLL, 2, 1);
    // The empty column 2 takes the spare width, which keeps the close button at the right edge.
    p.layout->setColumnStretch(2, 1);
    return p;
}

QWidget* outputOrClose(const OutputPanel& panel) {
    return panel.controls.cmdLL->isEnabled() ? static_cast<QWidget*>(panel.controls.cmdLL)
                                             : static_cast<QWidget*>(panel.cmdschliessen);
}

void EnterOrder::add(QWidget* from, std::function<QWidget*()> next) {
    m_next.insert(from, std::move(next));
    from->installEventFilter(this);
}

bool EnterOrder::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return false;
    const auto it = m_next.constFind(watched);
    if (it == m_next.constEnd())
        return false;
    // A null target leaves the focus where it is, yet the key is still swallowed.
    if (QWidget* next = (*it)())
        next->setFocus(Qt::TabFocusReason);
    return true;
}

} // namespace kvt::reports
