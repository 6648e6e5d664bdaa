#pragma once

#include "reports/ReportBinding.h"

#include <QObject>

class QComboBox;
class QPushButton;
class QWidget;

namespace kvt::reports {

// The project list and output controls every report window has.
struct OutputControls {
    QComboBox* cboLLFilter = nullptr;
    QPushButton* cmdLL = nullptr;
    QPushButton* cmdLLDown = nullptr;
    QComboBox* cboLL = nullptr;
};

// cmdLL runs the output of its tag; cmdLLDown drops cboLL down; choosing in cboLL sets the tag and
// caption and runs it at once.
class OutputChoice : public QObject {
    Q_OBJECT
public:
    OutputChoice(const OutputControls& controls, QObject* parent);
    int tag() const { return m_tag; }
    void setTag(int tag);

signals:
    void run(kvt::reports::Output output);

private:
    OutputControls m_controls;
    int m_tag = 0;
};

// Fills cboLLFilter with the window's projects; disables the output controls and warns when there is
// none. The report folder's bad-name message is shown once per run. False when the list is empty.
bool berichtslisteladen(QWidget* window, const OutputControls& controls, const QString& listWord,
                        const QString& labelWord);
// Whether the system has a printer; shows the no-printer message when not. Only outputs that need a
// printer (printer, options dialog, printer setup) ask.
bool druckerpruefen(QWidget* window, Output output);
// Test seam: the answer of the printer check (nullopt: ask the system).
void setPrinterPresent(std::optional<bool> present);
void showRunMessage(const std::optional<RunMessage>& message, QWidget* window);
// The process-wide binding over the process-wide engine.
ReportBinding& reportBinding();

} // namespace kvt::reports
