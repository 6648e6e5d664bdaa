/*
 * Serves one table's records to a Qt view, formatting cells by the column descriptions in the
 * table's spec. Rows arrive finished from outside, each change framed by the signals Qt views rely
 * on, while the headings are a separate copy that may be renamed. The spec is held by reference
 * and must outlive the model.
 */
#include "masterdata/MasterListModel.h"

namespace kvt::masterdata {

MasterListModel::MasterListModel(const TableSpec& table, QObject* parent)
    : QAbstractTableModel(parent), m_table(table) {
    for (const ListColumn& c : table.columns)
        m_headings << c.field;
}

// A reset makes views drop their current row and selection, so callers must find their record
// again through rowOf.
void MasterListModel::setRows(QList<ListRow> rows) {
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void MasterListModel::appendRow(const ListRow& row) {
    // The old size is the new row's index: with 5 rows, row 5 is inserted.
    const int at = int(m_rows.size());
    beginInsertRows({}, at, at);
    m_rows << row;
    endInsertRows();
}

// An index out of range is ignored, so rowOf's -1 may be passed straight in.
void MasterListModel::setRow(int row, const ListRow& values) {
    if (row < 0 || row >= m_rows.size())
        return;
    m_rows[row] = values;
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

int MasterListModel::rowOf(qint64 lnummer) const {
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].lnummer == lnummer)
            return i;
    return -1;
}

int MasterListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

int MasterListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_table.columns.size());
}

QVariant MasterListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= m_table.columns.size())
        return {};
    const QVariant& v = m_rows[index.row()].cells.value(index.column());
    const ListColumn& c = m_table.columns[index.column()];
    // The first column holds the record number and is numeric whatever its decimals say; it is
    // shown without grouping, so 1234 stays "1234".
    const bool numeric = c.decimals >= 0 || index.column() == 0;
    if (role == Qt::TextAlignmentRole)
        return numeric ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    if (role != Qt::DisplayRole || !v.isValid())
        return {};
    if (index.column() == 0)
        return QString::number(v.toLongLong());
    if (c.decimals >= 0)
        return formatNumber(v.toDouble(), c.decimals, m_locale);
    return v.toString().trimmed();
}

QVariant MasterListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= m_headings.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return m_headings[section];
    if (role == Qt::UserRole)
        return m_table.columns[section].field;
    return {};
}

bool MasterListModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                                    int role) {
    if (orientation != Qt::Horizontal || section < 0 || section >= m_headings.size() ||
        (role != Qt::DisplayRole && role != Qt::EditRole))
        return false;
    // Only the heading's copy changes; Qt::UserRole goes on giving the field from the spec.
    m_headings[section] = value.toString();
    emit headerDataChanged(orientation, section, section);
    return true;
}

} // namespace kvt::masterdata
