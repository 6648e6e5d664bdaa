#pragma once

#include <QDate>
#include <QString>

namespace kvt::reports {

// How the date is written into an export's name: the journal joins day, month and year with
// underscores (05_03_2024), the supplier list and the labels with points (05.03.2024).
enum class ExportDate { Underscores, Points };

// The project name, "_" and the day: the name the export file gets before its extension.
QString exportBaseName(const QString& projectName, const QDate& day, ExportDate style);

} // namespace kvt::reports
