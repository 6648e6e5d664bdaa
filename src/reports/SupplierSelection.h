#pragma once

#include "reports/ReportBinding.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace kvt {
class Database;
}

namespace kvt::reports {

// Which suppliers the supplier evaluation offers, by the entry of its active-state list.
enum class ActiveFilter { Active = 0, Inactive = 1, All = 2 };
QString activeCondition(ActiveFilter filter);

// Order of the printed list by the entry of the sort list: number, code or name first.
QString printOrder(int sortIndex);

// Order of the single-selection grid, chosen by a click on a column heading.
enum class GridSort { Status, Nummer, Name };
QString gridOrder(GridSort sort);
// The remembered form ("status", "nummer", "Name") and back; anything else reads as Nummer.
QString gridSortText(GridSort sort);
GridSort gridSortOf(const QString& text);
// Remembered per grid in the per-user store (section "Grd_Sortierung", key "Aus_" + grid name).
GridSort rememberedGridSort(const QString& gridName);
void rememberGridSort(const QString& gridName, GridSort sort);

struct SupplierRow {
    qint64 lnummer = 0;
    int status = 0;
    qint64 nummer = 0;
    QString name;
};

// The supplier choice of the window: its active-state filter and the Anschrift2 entries chosen.
class SupplierSelection {
public:
    explicit SupplierSelection(Database& db) : m_db(db) {}

    // Whether any supplier passes the filter. Throws DbError.
    bool anyPasses(ActiveFilter filter);
    // The distinct trimmed Anschrift2 values of the suppliers passing the filter with Nummer > 0, in
    // order; a missing value is listed as the empty text. Throws DbError.
    QStringList anschriftValues(ActiveFilter filter);
    // The grid's rows: with `restricted` the suppliers passing the filter with Nummer > 0, else all.
    // Throws DbError.
    QList<SupplierRow> gridRows(ActiveFilter filter, bool restricted, GridSort sort);

    // auswahlfilter: the condition of the global choice (without WHERE); every entry selected means
    // every supplier passing the filter but the placeholder. nullopt when none is selected.
    static std::optional<SqlFilter> auswahlfilter(ActiveFilter filter, bool allSelected,
                                                  const QStringList& selected);
    // The single selection: flagged suppliers passing the filter.
    static SqlFilter einzelauswahl(ActiveFilter filter);

    // Status 0 in every supplier row, then 1 in those the condition selects; one transaction.
    // Throws DbError.
    void uebernehmen(const SqlFilter& condition);
    // Sets Status of the grid's rows from `from` to `to` (all on / all off). Throws DbError.
    void setShownStatus(ActiveFilter filter, bool restricted, int from, int to);
    // Sets Status of one supplier to `to` when it is `from`; false when nothing changed. Throws DbError.
    bool setStatus(qint64 lnummer, int from, int to);

private:
    static QString gridCondition(ActiveFilter filter, bool restricted);
    Database& m_db;
};

// " WHERE " + the condition + the printed order: the filter handed to the supplier list's root table.
SqlFilter printFilter(const SqlFilter& condition, int sortIndex);

} // namespace kvt::reports
