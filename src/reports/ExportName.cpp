/*
 * Builds an export file's base name, so the project Journal on 5 March 2024 becomes
 * Journal_05_03_2024 or Journal_05.03.2024.
 */
#include "reports/ExportName.h"

namespace kvt::reports {

QString exportBaseName(const QString& projectName, const QDate& day, ExportDate style) {
    const QString format =
        style == ExportDate::Underscores ? QStringLiteral("dd_MM_yyyy") : QStringLiteral("dd.MM.yyyy");
    return projectName + u'_' + day.toString(format);
}

} // namespace kvt::reports
