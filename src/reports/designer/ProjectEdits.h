#pragma once

#include "reports/engine/Project.h"

#include <QList>

namespace kvt::report::edit {

// A table section by its indexes: the root table, then the sub-table at each level below it.
using SectionPath = QList<int>;

// The free text lines of a list project.
enum class Band { PageHeader, Title, Summary, PageFooter };

// Each operation changes the project only when its addresses are valid and returns whether it did.
TableSection* section(Project& project, const SectionPath& path);
const TableSection* section(const Project& project, const SectionPath& path);
// Every section in print order with its path, for choosers.
QList<SectionPath> sectionPaths(const Project& project);

bool addColumn(Project& project, const SectionPath& path, int at, const Column& column);
bool moveColumn(Project& project, const SectionPath& path, int from, int to);
bool deleteColumn(Project& project, const SectionPath& path, int at);
bool setColumn(Project& project, const SectionPath& path, int at, const Column& column);

// Adds a root table (empty parent path) or a sub-table of the parent section, at the end.
bool addTable(Project& project, const SectionPath& parent, const TableSection& table);
bool deleteTable(Project& project, const SectionPath& path);
// Sort order, header and indent of a section; its columns and sub-tables stay.
bool setTableProperties(Project& project, const SectionPath& path, const QString& sortOrder, bool header,
                        double indentMm);
// The expression whose change closes a group with its subtotal line; empty for none.
bool setGroupBy(Project& project, const SectionPath& path, const QString& expression);

QList<TextLine>& lines(Project& project, Band band);
const QList<TextLine>& lines(const Project& project, Band band);
bool addLine(Project& project, Band band, int at, const TextLine& line);
bool deleteLine(Project& project, Band band, int at);
bool moveLine(Project& project, Band band, int from, int to);
bool setLine(Project& project, Band band, int at, const TextLine& line);

bool setPage(Project& project, const PageSetup& page);
// The third line as a station reads it ("SORT=default" or "SORT=" and the sort expression).
bool setSortLine(Project& project, const QString& line);

bool setSheet(Project& project, const LabelSheet& sheet);
bool addItem(Project& project, int at, const LabelItem& item);
bool deleteItem(Project& project, int at);
bool setItem(Project& project, int at, const LabelItem& item);
// Position and size of a label item in millimetres inside the label; sizes below 0.5 mm are refused.
bool placeItem(Project& project, int at, double x, double y, double w, double h);

} // namespace kvt::report::edit
