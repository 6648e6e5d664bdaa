#pragma once

#include "reports/JournalQuery.h"
#include "reports/ReportWindowParts.h"

#include <QDialog>

class QDateEdit;
class QListWidget;
class QTimeEdit;

namespace kvt::reports {

// The delivery journal: deliveries of a period and of chosen suppliers, printed in detail or summed
// per supplier or per day through the report projects named "Auswertung_Lieferungen ...".
class AusJournal : public QDialog {
    Q_OBJECT
public:
    explicit AusJournal(QWidget* parent = nullptr);

    // Refills the supplier list for the date range and selects all; the output is usable exactly
    // when the list is not empty.
    void lieferantenladen();
    void preset(Preset which);
    // Selects every supplier, the first one ending as the current entry.
    void alleLieferanten();
    JournalPeriod period() const;
    SupplierChoice supplierChoice() const;
    // Runs one output of the chosen project.
    void ausgeben(Output output);

    void done(int result) override;

private:
    void build();
    QWidget* buildPeriod();
    QWidget* buildSuppliers();
    void buildEnterOrder();
    void loadRememberedTimes();
    void rememberTimes();
    void defineWindowValues();
    bool printDetails(Output output, const QString& exportBase);
    bool printSummary(Output output, const QString& exportBase, JournalKind kind);
    std::optional<QString> projectOrder(JournalKind kind);

    QDateEdit* m_from = nullptr;
    QDateEdit* m_to = nullptr;
    QTimeEdit* m_fromTime = nullptr;
    QTimeEdit* m_toTime = nullptr;
    QListWidget* m_suppliers = nullptr;
    OutputPanel m_output;
    OutputChoice* m_choice = nullptr;
    QString m_projectPath;
};

} // namespace kvt::reports
