#pragma once

#include "core/MessageTitles.h"
#include "database/Connections.h"
#include "database/Database.h"
#include "reports/engine/ReportEngine.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <limits>
#include <optional>

namespace kvt::reports {

// One user table of the station database and the query of all its rows.
struct TableEntry {
    QString name;
    QString query;
};

// One declared reference: the child column points at the parent's key column.
struct RelationEntry {
    QString childTable, childColumn, parentTable, parentColumn;
    // Parent table, the digit 2, child table (Adressen2Übernahmen).
    QString id() const { return parentTable + u'2' + childTable; }
    // Child.column@Parent.column: — the names of the parent row's fields begin with it.
    QString prefix() const {
        return childTable + u'.' + childColumn + u'@' + parentTable + u'.' + parentColumn + u':';
    }
};

enum class ColumnKind { Text, Number, Date, Boolean };

// Rows read once and kept apart from their connection.
struct RowSet {
    QStringList columns;
    QList<ColumnKind> kinds;
    QList<QVariantList> rows;
    int column(const QString& name) const;
};

// Output kinds of the output list (6 = printer setup of a project).
enum class Output {
    Preview = 0,
    Printer = 1,
    Designer = 2,
    Options = 3,
    Excel = 4,
    Pdf = 5,
    PrinterSetup = 6
};

// A where/order text built by a report window from fixed words, with its values as parameters.
struct SqlFilter {
    QString sql;
    QVariantList params;
};

// A message a run hands to its window: program title, no icon, as the print runs show them.
struct RunMessage {
    MessageIcon icon = MessageIcon::None;
    QString title;
    QString text;
};

// Contents text and type code of one value by the mapping of the database structure (OLE DB types).
std::pair<QString, quint32> structureValue(const QVariant& value, ColumnKind kind);
// The same by the mapping of the report query (tabellealsvariablen: currency as text, null as empty).
std::pair<QString, quint32> queryValue(const QVariant& value, ColumnKind kind, bool currencyAsText);

// The binding of the station's data to the report engine and its print runs.
class ReportBinding : public DataSource {
public:
    explicit ReportBinding(report::ReportEngine& engine);
    ~ReportBinding() override;

    report::ReportEngine& engine() { return m_engine; }
    void setProjectPath(const QString& path) { m_projectPath = path; }
    QString projectPath() const { return m_projectPath; }
    void setBoxTitle(const QString& title) { m_boxTitle = title; }
    // Program folder + "Exporte".
    QString exportFolder() const;
    int lastStatus() const { return m_status; }

    // Reads the table and relation lists and opens the connections R, B and U. Throws DbError.
    void verbindungenoeffnen();
    void verbindungenschliessen();
    const QList<TableEntry>& tabellenliste() const { return m_tables; }
    const QList<RelationEntry>& beziehungsliste() const { return m_relations; }

    // Tables, relations, sort orders and first-row fields of the whole database. Throws DbError.
    void datenstrukturdefinieren();
    // Every column of the table's first row as variable column + "_" + table. Throws DbError.
    void tabellealsvariablen(const QString& table);
    enum class Kind { Row, Number, Text };
    void felddefinieren(Kind kind, bool asField, const QString& name, double number, const QString& text);

    // The report query of the classic lists (summary queries of the windows). Throws DbError.
    void setReportQuery(const QString& sql, const QVariantList& params = {});
    int reportQueryRows() const { return int(m_query.rows.size()); }
    const RowSet& reportQuery() const { return m_query; }
    // Replaces the rows of the report query (the designer's preview runs over a few of them).
    void setReportRows(RowSet rows) { m_query = std::move(rows); }
    // At most this many rows per table are printed (the designer's preview); NoRowLimit: all of them.
    void setRowLimit(int rows) { m_rowLimit = qMax(1, rows); }
    // Whether the designer now open was opened for a list over the report query.
    bool designOverQuery() const { return m_designOverQuery; }

    // The project's sort expression as a checked ORDER BY over the given columns, or nullopt with the
    // reason in `message` (naming the project file).
    std::optional<QString> sortierungausprojekt(const QString& projectPath, const QStringList& knownColumns,
                                                QString* message) const;

    std::optional<RunMessage> listedrucken(Output kind, const QString& exportBase, bool filterOn,
                                           const SqlFilter& filter);
    int tabelledrucken(bool root, const RowSet& rows, const QString& table, const QString& sortId,
                       int rootCounter);
    std::optional<RunMessage> einfachelistedrucken(Output kind, const QString& exportBase);
    int einfachelisteentwerfen();
    // defineLabel(i) defines the variables of label i (0-based) before it is printed.
    std::optional<RunMessage> etikettendrucken(Output kind, const QString& exportBase, int count,
                                               const std::function<void(int)>& defineLabel);

    // Reads rows (never for a query naming the MSys tables). Throws DbError.
    RowSet datensaetzelesen(Database& db, const QString& sql, const QVariantList& params = {}) const;
    static inline constexpr int NoRowLimit = std::numeric_limits<int>::max();

    void release(const QString& templatePath) override;
    void reopen(const QString& mainPath) override;

private:
    int startJob(int projectType, Output kind, const QString& exportBase, bool targetForPreview);
    std::optional<RunMessage> startFailed(bool withCode) const;
    void defineRow(const RowSet& rows, int row, const QString& prefix, bool onlyUsed);
    void defineParents(const RowSet& rows, int row, const QString& table);
    int printSubTables(const RowSet& rows, int row);
    // Column and descending flag of a sort order id ("Gewicht DESC"); nullopt for none.
    std::optional<std::pair<QString, bool>> sortColumn(const QString& sortId) const;
    void sortRows(RowSet& rows, const QString& sortId) const;
    // One row with its parent rows and sub-tables; the engine's last result.
    int printOneRow(const RowSet& rows, int row, const QString& table);
    int closeTable();
    // The rows of a root table: their keys in print order first, then the rows a batch at a time, so
    // that a year of deliveries is never in memory and the station may store deliveries meanwhile.
    int printRootTable(const TableEntry& entry, bool filterOn, const SqlFilter& filter, const QString& sortId,
                       int rootCounter);
    QList<qint64> rootKeys(const QString& table, const QString& where, const QVariantList& params,
                           const QString& sortId);
    RowSet rowsByKey(Statement& batch, const QList<qint64>& ids, qsizetype from);
    std::optional<RunMessage> previewAndDelete(bool listOverStructure);
    void defineQueryRow(int row, bool asFields);
    QVariant bindable(const RowSet& rows, int row, const QString& column) const;

    report::ReportEngine& m_engine;
    QString m_projectPath;
    QString m_boxTitle;
    int m_status = 0;
    QList<TableEntry> m_tables;
    QList<RelationEntry> m_relations;
    Database m_r, m_b, m_u;
    RowSet m_query;
    int m_rowLimit = NoRowLimit;
    bool m_designOverQuery = false;
};

} // namespace kvt::reports
