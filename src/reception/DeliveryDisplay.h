#pragma once

#include "reception/DeliveryList.h"
#include "reception/EditMode.h"
#include "reception/HauptView.h"

#include <QObject>
#include <functional>

class QAction;
class QComboBox;
class QTableView;

namespace kvt {

// Opens the delivery editor modally with its mode and caption over the main window; the display's
// remembered delivery number is the one to change or copy, and the editor sets it to the delivery
// to stand on afterwards. Until the editor exists, an empty window stands in for it.
using DeliveryEditorOpener = std::function<void(QWidget* parent, EditMode mode, const QString& caption)>;

// The main window's delivery list with its filter bar, header sort, deletion, editor buttons and
// the supplier count.
class DeliveryDisplay : public QObject {
    Q_OBJECT
public:
    explicit DeliveryDisplay(const HauptView& view, QObject* parent = nullptr);

    // nullptr restores the stand-in window.
    void setEditorOpener(DeliveryEditorOpener opener) { m_editorOpener = std::move(opener); }
    // The lines that record a delivery before it is deleted (its number, supplier, weight, times),
    // logged after the deletion's own line.
    using DeletionTrail = std::function<QStringList(qint64 lnummer)>;
    void setDeletionTrail(DeletionTrail trail) { m_deletionTrail = std::move(trail); }
    // Opens the plot of a delivery's weight trace ("Verlauf" on the list's row); none: no action.
    using TraceOpener = std::function<void(QWidget* parent, qint64 lnummer)>;
    void setTraceOpener(TraceOpener opener) { m_traceOpener = std::move(opener); }
    // The plot of the delivery the list stands on.
    void verlauf();
    // Stands on the row of a delivery (by LNummer); false when the list does not hold it.
    bool standOnDelivery(qint64 lnummer, int hint = -1);
    // The delivery number the list stands on again after a change (0: none).
    qint32 rememberedDelivery() const { return m_remembered; }
    void setRememberedDelivery(qint32 number) { m_remembered = number; }
    QString sortField() const { return m_sortField; }
    // The window became active again: the list is read anew and stands on the remembered delivery.
    void refresh();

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
    // The grid's current row; -1 when none.
    int currentRow() const;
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

    HauptView m_view;
    QTableView* m_grid = nullptr;
    DeliveryEditorOpener m_editorOpener;
    DeletionTrail m_deletionTrail;
    TraceOpener m_traceOpener;
    QAction* m_traceAction = nullptr;
    QString m_sortField = QStringLiteral("Nummer");
    qint32 m_remembered = 0;
    QList<QComboBox*> m_lists; // year, month, day
    DeliveryListModel* m_model = nullptr;
};

} // namespace kvt
