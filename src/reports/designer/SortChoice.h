#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace kvt::report {

// One entry of the sort order a project hands to its query: a column of the query, up or down.
struct SortTerm {
    QString column;
    bool descending = false;
    bool operator==(const SortTerm&) const = default;
};

// The third line of a project for these terms: "SORT=default" without terms, otherwise "SORT=" and
// the terms as "Column ASC, Other DESC" (names with other characters than letters, digits and "_"
// in [brackets]), the form the station's sort check accepts.
QString sortLineOf(const QList<SortTerm>& terms);

// The terms of a third line, each column as `columns` spells it; nullopt when the line names
// something else than these columns (a line written by hand), with the reason.
std::optional<QList<SortTerm>> sortTermsOf(const QString& line, const QStringList& columns,
                                           QString* reason = nullptr);

} // namespace kvt::report
