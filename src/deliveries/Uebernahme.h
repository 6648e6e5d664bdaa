#pragma once

#include "core/SharedRoutines.h"
#include "deliveries/DeliveryNavigator.h"
#include "deliveries/DeliveryRecord.h"
#include "deliveries/SupplierChoice.h"
#include "reception/EditMode.h"

#include <QDialog>
#include <QList>
#include <QStringList>
#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace kvt {

class DbError;

// The delivery record editor: creates, copies and changes one delivery of Übernahmen; in change
// mode "<<" and ">>" save it and step through the main window's list.
class Uebernahme : public QDialog {
    Q_OBJECT
public:
    // `current`: LNummer of the main list's delivery (change and copy); `navigator` may be nullptr
    // (then "<<" and ">>" stay where they are). Writes "Fenster Lieferung geöffnet".
    Uebernahme(EditMode mode, std::optional<qint64> current, DeliveryNavigator* navigator,
               QWidget* parent = nullptr);

    // The delivery number the main list selects when the editor has closed: the number saved
    // last, else the one handed in.
    qint32 selectedNumber() const { return m_selected; }
    void setSelectedNumber(qint32 number) { m_selected = number; }
    // LNummer of the delivery shown (change), or of the one saved last (new, copy).
    std::optional<qint64> currentDelivery() const { return m_current; }
    bool checkFailed() const { return m_failed; }

    // Fills the fields for the mode; runs once when the window is first shown.
    void initialise();
    void Neu();
    void laden();
    bool TextAnzeigeLieferant(qint64 lnummer);
    bool Kontrolle();
    bool speichernLieferung();

    void reject() override;
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    QLineEdit* field(const char* name, int row, const char* panel, const char* caption);
    void onFocusIn(QWidget* w, Qt::FocusReason reason);
    void leaveCheck(QWidget* w);
    bool fieldValid(QWidget* w);
    void tidy(QWidget* w);
    bool checkField(QWidget* w);
    void rejectField(QWidget* w);
    bool checkSupplier();
    void fillSuppliers(const QList<Supplier>& list);
    void reloadSuppliers();
    void onSupplierTyped(const QString& text);
    void onSupplierPicked(int index);
    void positionSupplier(const QString& typed);
    void step(int direction);
    void showBegin();
    void showFields(const DeliveryRecord& r);
    DeliveryRecord enteredValues() const;
    void stepFailure(const char* step, const DbError& e);
    QLocale locale() const;

    EditMode m_mode;
    std::optional<qint64> m_current;
    DeliveryNavigator* m_navigator;
    qint32 m_selected = 0;
    qint64 m_loadedNumber = 0;
    bool m_initialise = true;
    bool m_armed = true;
    bool m_failed = false;
    bool m_checking = false;
    bool m_closed = false;
    bool m_searchByName = false;
    QList<Supplier> m_suppliers; // what the drop-down offers, its LNummer in each item's data
    QStringList m_shownTexts;
    QList<qint64> m_shownKeys;
    std::optional<Supplier> m_held;

    QLineEdit* m_number = nullptr;
    QComboBox* m_supplier = nullptr;
    QLineEdit* m_sample = nullptr;
    QLineEdit* m_beginDate = nullptr;
    QLineEdit* m_beginTime = nullptr;
    QLineEdit* m_weight = nullptr;
    QLineEdit* m_endDate = nullptr;
    QLineEdit* m_endTime = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_back = nullptr;
    QPushButton* m_forward = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_traceButton = nullptr;
    QList<QWidget*> m_chain;             // the fields in Enter order, "&Ok" last
    std::optional<WaitCursor> m_opening; // the hourglass from opening until the fields are filled
};

// Opens the editor modally with the caption the main window chose and returns the delivery
// number for the main list's positionieren (`selectedNumber` when nothing was saved).
qint32 editDelivery(QWidget* parent, EditMode mode, std::optional<qint64> current, qint32 selectedNumber,
                    const QString& caption, DeliveryNavigator* navigator);

} // namespace kvt
