#pragma once

#include "reception/DeliveryList.h"
#include "reception/Reception.h"

#include <QObject>

class QComboBox;
class QTableView;

namespace kvt {

class Haupt;

// The main window's delivery list with its filter bar, header sort, deletion, editor buttons and
// the supplier count; attached to the window's controls by their names.
class DeliveryDisplay : public QObject {
    Q_OBJECT
public:
    explicit DeliveryDisplay(Haupt& haupt);
    // The display attached to a main window; nullptr before startReception.
    static DeliveryDisplay* of(const Haupt& haupt);

    void anzeige();
    void funktionen();
    void positionieren();
    void heute();
    void showLastRow();
    void lieferantenanzahlanzeigen();
    void restanzeige(Currency quota, Currency deliveredBefore, Currency deliveryWeight);

    DeliveryFilter filter() const;
    // LNummer of the delivery the list stands on; nullopt on no row.
    std::optional<qint64> currentLNummer() const;
    DeliveryListModel* model() const { return m_model; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void select(QComboBox* list, int index);
    void selectAll(const QList<int>& indexes);
    void stepList(int list, int direction);
    void onHeaderClicked(int section);
    void onDoubleClicked(const QModelIndex& index);
    void loeschen();
    void openEditor(EditMode mode);
    void standOnRow(int row);

    Haupt& m_haupt;
    QTableView* m_grid = nullptr;
    QList<QComboBox*> m_lists; // year, month, day
    DeliveryListModel* m_model = nullptr;
};

} // namespace kvt
