#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace kvt::report {

// A sort expression from a project file, checked before it reaches SQL: a comma-separated list of
// known column names (bare, "quoted" or [bracketed], optionally qualified with a known table), each
// with an optional ASC or DESC. Returns the ORDER BY clause with quoted identifiers (" ORDER BY
// \"DatumBeginn\" ASC"), an empty text for an empty expression, or nullopt with the reason.
std::optional<QString> validatedOrderBy(const QString& expression, const QStringList& knownColumns,
                                        const QStringList& knownTables, QString* reason);

} // namespace kvt::report
