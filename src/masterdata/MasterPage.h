#pragma once

#include "masterdata/MasterListModel.h"
#include "masterdata/MasterRecords.h"

#include <QHash>
#include <QWidget>
#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableView;
class QTabWidget;

namespace kvt::masterdata {

// One page of the master-data window, built from its table's description: the list with its filter
// cells, navigator and filter list on the left, the record tab with the fields and the remark on the
// right. It holds the page's own editing flags; the record cycle itself is the window's.
class MasterPage : public QWidget {
    Q_OBJECT
public:
    MasterPage(const TableSpec& table, QWidget* parent = nullptr);

    const TableSpec& spec() const { return m_table; }
    QTableView* grid() const { return m_grid; }
    MasterListModel* model() const { return m_model; }
    QComboBox* filterList() const { return m_filterList; }
    QPushButton* filterButton() const { return m_filterButton; }
    QWidget* navigator() const { return m_navigator; }
    QTabWidget* recordTab() const { return m_recordTab; }
    QLineEdit* filterCell(int column) const { return m_cells.value(column); }
    QPushButton* einlesen() const { return m_einlesen; }

    QWidget* input(const FieldSpec& field) const { return m_inputs.value(field.column); }
    QWidget* numberInput() const { return input(m_table.numberField()); }
    // The inputs that make up the record (both option buttons of the period).
    QList<QWidget*> inputs() const;
    // The field that an input belongs to; nullptr for other widgets.
    const FieldSpec* fieldOf(const QObject* widget) const;
    QString inputText(const FieldSpec& field) const;
    void setInputText(const FieldSpec& field, const QString& text);

    // The fields as they are to be written.
    Values values(const QLocale& locale) const;
    // Copies a record into the fields: texts blanked first, a missing value leaves its field blank.
    void showValues(const Values& values, const QLocale& locale);
    // Blank fields with the defaults of a new record.
    void clearForNew(const QLocale& locale);
    void setInputsEnabled(bool enabled);

    ListFilter filter() const;
    // The record of the list's current row; nullopt without one.
    std::optional<qint64> currentRecord() const;
    bool hasRecords() const;

    // Page flags of the record cycle.
    QString order = QStringLiteral("Nummer");
    bool pending = false; // a field was entered since the last save
    bool saving = false;
    qint64 keptNumber = -1;      // the record's number as loaded or last saved
    std::optional<qint64> shown; // the record whose values the fields show
    qint64 saved = 0;            // the record written by the last save

private:
    void buildList(QWidget* left);
    void buildRecord(QWidget* right);
    QWidget* makeInput(const FieldSpec& field, QWidget* parent);

    const TableSpec& m_table;
    MasterListModel* m_model = nullptr;
    QTableView* m_grid = nullptr;
    QComboBox* m_filterList = nullptr;
    QPushButton* m_filterButton = nullptr;
    QWidget* m_navigator = nullptr;
    QTabWidget* m_recordTab = nullptr;
    QPushButton* m_einlesen = nullptr;
    QHash<int, QLineEdit*> m_cells;
    QHash<QString, QWidget*> m_inputs;
    // Texts as stored and as the field (cut to its limit) showed them when loaded, by column.
    QHash<QString, QString> m_storedTexts;
    QHash<QString, QString> m_shownTexts;
    QWidget* m_yearOption = nullptr;
};

} // namespace kvt::masterdata
