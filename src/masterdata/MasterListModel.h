#pragma once

#include "masterdata/MasterRecords.h"

#include <QAbstractTableModel>
#include <QLocale>

namespace kvt::masterdata {

// The rows of one master table's list. Headings may be renamed (the catalogue's texts); Qt::UserRole
// gives a column's data field.
class MasterListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    MasterListModel(const TableSpec& table, QObject* parent = nullptr);

    void setLocale(const QLocale& locale) { m_locale = locale; }
    void setRows(QList<ListRow> rows);
    // A record added since the last rebuild stands at the end, as in the record source.
    void appendRow(const ListRow& row);
    void clear() { setRows({}); }
    // Shows a record's new values in its row.
    void setRow(int row, const ListRow& values);

    qint64 lnummer(int row) const { return m_rows.at(row).lnummer; }
    // Row of the record; -1 when not listed.
    int rowOf(qint64 lnummer) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role) override;

private:
    const TableSpec& m_table;
    QLocale m_locale;
    QList<ListRow> m_rows;
    QStringList m_headings;
};

} // namespace kvt::masterdata
