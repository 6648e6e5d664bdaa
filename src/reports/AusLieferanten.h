#pragma once

#include "reports/ReportWindowParts.h"
#include "reports/SupplierSelection.h"

#include <QDialog>

class QComboBox;
class QListWidget;
class QRadioButton;
class QStandardItemModel;
class QTabWidget;
class QTableView;

namespace kvt::reports {

// The supplier evaluation: supplier lists chosen by their second address line or one by one, printed
// through the report projects named "Auswertung_Lieferanten ...". It also keeps the suppliers'
// selection flag Status that the single selection prints from.
class AusLieferanten : public QDialog {
    Q_OBJECT
public:
    enum Tab { GlobaleAuswahl = 0, Einzelauswahl = 1 };

    explicit AusLieferanten(QWidget* parent = nullptr);

    // Rebuilds the grid for the active-state filter and enables the output accordingly.
    void anzeigeKunden();
    // The active-state filter changed: grid and Anschrift2 list anew, all entries selected.
    void kundenfilter();
    void alleAnschriften();
    // Status from the global choice, after a question.
    void uebernehmen();
    // All shown suppliers on (1) or off (0), after a question.
    void alleSetzen(bool on);
    // Key 0 or 1 on the grid's current row.
    void statusTaste(int value);
    void setGridSort(GridSort sort);
    void ausgeben(Output output);
    // Ctrl+P: the printer setup of the project, then the output list's current choice.
    void druckereinrichtung();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    QWidget* buildSettings();
    QWidget* buildGlobalPage();
    QWidget* buildSinglePage();
    void buildEnterOrder();
    ActiveFilter activeFilter() const;
    std::optional<SqlFilter> globalCondition();
    void setOutputEnabled(bool enabled);

    QComboBox* m_sort = nullptr;
    QRadioButton* m_list = nullptr;
    QTabWidget* m_tabs = nullptr;
    QListWidget* m_anschrift = nullptr;
    QComboBox* m_filter = nullptr;
    QTableView* m_grid = nullptr;
    QStandardItemModel* m_model = nullptr;
    OutputPanel m_output;
    OutputChoice* m_choice = nullptr;
    GridSort m_gridSort = GridSort::Nummer;
    bool m_restricted = true;
};

} // namespace kvt::reports
