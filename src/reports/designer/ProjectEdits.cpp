/*
 * Applies single edits to a project held in memory. An edit first turns its address (a path of
 * indexes, a band or an item position) into a place inside the project, tests that place and the
 * new values, and only then writes, so a false result means the project is as it was. Table and
 * column edits find their place through section(), line edits through lines(). Both hand out
 * access to the project's own lists, so a result must not be kept across a later change to those
 * lists.
 */
#include "reports/designer/ProjectEdits.h"

namespace kvt::report::edit {

namespace {
// For positions that must already exist. Insertions test their own range, because they also accept
// the position just past the end.
template <typename T> bool validIndex(const QList<T>& list, int i) {
    return i >= 0 && i < list.size();
}
// Writes a section before its sub-tables, depth first. Root tables A and B, where A has two
// sub-tables, give {0}, {0,0}, {0,1}, {1}.
void collectPaths(const QList<TableSection>& tables, const SectionPath& parent, QList<SectionPath>& out) {
    for (int i = 0; i < tables.size(); ++i) {
        SectionPath p = parent;
        p << i;
        out << p;
        collectPaths(tables[i].subTables, p, out);
    }
}
} // namespace

// Goes down one level per index: {1,0} takes root table 1, then its first sub-table. An empty path
// never enters the loop and gives nullptr, as does an index out of range at some level. The
// pointer leads into the lists themselves and becomes stale once one of them is changed.
TableSection* section(Project& project, const SectionPath& path) {
    QList<TableSection>* level = &project.list.tables;
    TableSection* found = nullptr;
    for (int i : path) {
        if (!validIndex(*level, i))
            return nullptr;
        found = &(*level)[i];
        level = &found->subTables;
    }
    return found;
}

// Shares the walk above by casting const away; the result is const again, so callers cannot edit
// through it.
const TableSection* section(const Project& project, const SectionPath& path) {
    return section(const_cast<Project&>(project), path);
}

QList<SectionPath> sectionPaths(const Project& project) {
    QList<SectionPath> out;
    collectPaths(project.list.tables, {}, out);
    return out;
}

bool addColumn(Project& project, const SectionPath& path, int at, const Column& column) {
    TableSection* s = section(project, path);
    // A position equal to the size appends: with three columns, 0 to 3 are accepted.
    if (!s || at < 0 || at > s->columns.size())
        return false;
    s->columns.insert(at, column);
    return true;
}

bool moveColumn(Project& project, const SectionPath& path, int from, int to) {
    TableSection* s = section(project, path);
    // The target is the index the column has afterwards: moving 0 to 2 in A, B, C gives B, C, A.
    // Equal positions return false because nothing would change.
    if (!s || !validIndex(s->columns, from) || !validIndex(s->columns, to) || from == to)
        return false;
    s->columns.move(from, to);
    return true;
}

bool deleteColumn(Project& project, const SectionPath& path, int at) {
    TableSection* s = section(project, path);
    if (!s || !validIndex(s->columns, at))
        return false;
    s->columns.removeAt(at);
    return true;
}

bool setColumn(Project& project, const SectionPath& path, int at, const Column& column) {
    TableSection* s = section(project, path);
    if (!s || !validIndex(s->columns, at) || column.widthMm <= 0)
        return false;
    s->columns[at] = column;
    return true;
}

bool addTable(Project& project, const SectionPath& parent, const TableSection& table) {
    // An empty path stands for the root level here, while section() answers it with nullptr, so
    // this case has to come first.
    if (parent.isEmpty()) {
        project.list.tables.append(table);
        return true;
    }
    TableSection* p = section(project, parent);
    if (!p)
        return false;
    p->subTables.append(table);
    return true;
}

bool deleteTable(Project& project, const SectionPath& path) {
    // Once the full path resolves, its parent resolves too and the last index is in range, so the
    // lookup and removal below need no further test.
    if (path.isEmpty() || !section(project, path))
        return false;
    // {2} removes root table 2; {1,0} looks up {1} and removes its first sub-table. Everything
    // nested below the removed table goes with it.
    QList<TableSection>& level =
        path.size() == 1 ? project.list.tables : section(project, path.first(path.size() - 1))->subTables;
    level.removeAt(path.last());
    return true;
}

bool setTableProperties(Project& project, const SectionPath& path, const QString& sortOrder, bool header,
                        double indentMm) {
    TableSection* s = section(project, path);
    if (!s || indentMm < 0)
        return false;
    s->sortOrder = sortOrder;
    s->header = header;
    s->indentMm = indentMm;
    return true;
}

bool setGroupBy(Project& project, const SectionPath& path, const QString& expression) {
    TableSection* s = section(project, path);
    if (!s)
        return false;
    // An expression of blanks alone becomes empty and so switches grouping off.
    s->groupBy = expression.trimmed();
    return true;
}

QList<TextLine>& lines(Project& project, Band band) {
    switch (band) {
    case Band::PageHeader:
        return project.list.pageHeader;
    case Band::Title:
        return project.list.title;
    case Band::Summary:
        return project.list.summary;
    // The footer leaves the switch for the final return, which gives the function a result on each
    // path without a default label.
    case Band::PageFooter:
        break;
    }
    return project.list.pageFooter;
}

const QList<TextLine>& lines(const Project& project, Band band) {
    return lines(const_cast<Project&>(project), band);
}

bool addLine(Project& project, Band band, int at, const TextLine& line) {
    QList<TextLine>& l = lines(project, band);
    if (at < 0 || at > l.size())
        return false;
    l.insert(at, line);
    return true;
}

bool deleteLine(Project& project, Band band, int at) {
    QList<TextLine>& l = lines(project, band);
    if (!validIndex(l, at))
        return false;
    l.removeAt(at);
    return true;
}

bool moveLine(Project& project, Band band, int from, int to) {
    QList<TextLine>& l = lines(project, band);
    if (!validIndex(l, from) || !validIndex(l, to) || from == to)
        return false;
    l.move(from, to);
    return true;
}

bool setLine(Project& project, Band band, int at, const TextLine& line) {
    QList<TextLine>& l = lines(project, band);
    if (!validIndex(l, at))
        return false;
    l[at] = line;
    return true;
}

bool setPage(Project& project, const PageSetup& page) {
    // The margins must leave some printable space: on a width of 210, margins of 100 and 110 are
    // refused because their sum is not below 210.
    const bool fits = page.widthMm >= 20 && page.heightMm >= 20 &&
                      page.marginLeft + page.marginRight < page.widthMm &&
                      page.marginTop + page.marginBottom < page.heightMm;
    // Tested separately because a negative margin would pass the sums above: -5 and 200 add up to
    // 195 on a width of 210.
    const bool positive =
        page.marginLeft >= 0 && page.marginRight >= 0 && page.marginTop >= 0 && page.marginBottom >= 0;
    if (!fits || !positive)
        return false;
    project.list.page = page;
    return true;
}

bool setSortLine(Project& project, const QString& line) {
    // The value has to stay a single line of the project, so line breaks are refused. The prefix
    // is matched with its case, and "SORT=" with nothing after it passes.
    if (!line.startsWith(QLatin1String("SORT=")) || line.contains(u'\n') || line.contains(u'\r'))
        return false;
    project.sortLine = line;
    return true;
}

bool setSheet(Project& project, const LabelSheet& sheet) {
    if (sheet.columns < 1 || sheet.rows < 1 || sheet.paperWidthMm <= 0 || sheet.paperHeightMm <= 0)
        return false;
    project.label.sheet = sheet;
    return true;
}

bool addItem(Project& project, int at, const LabelItem& item) {
    if (at < 0 || at > project.label.items.size())
        return false;
    project.label.items.insert(at, item);
    return true;
}

bool deleteItem(Project& project, int at) {
    if (!validIndex(project.label.items, at))
        return false;
    project.label.items.removeAt(at);
    return true;
}

bool setItem(Project& project, int at, const LabelItem& item) {
    if (!validIndex(project.label.items, at))
        return false;
    project.label.items[at] = item;
    return true;
}

bool placeItem(Project& project, int at, double x, double y, double w, double h) {
    if (!validIndex(project.label.items, at))
        return false;
    LabelItem& item = project.label.items[at];
    // A line may be flat in one direction; boxes, texts and barcodes need both sizes.
    const bool line = item.kind == LabelItem::Kind::Line;
    // Lines may have negative sizes, so their absolute values are added: 0 by 10 passes, -0.3 by
    // 0.1 gives 0.4 and is refused. A box of 30 by 0.4 is refused for its height alone.
    if ((!line && (w < 0.5 || h < 0.5)) || (line && qAbs(w) + qAbs(h) < 0.5))
        return false;
    item.x = x;
    item.y = y;
    item.w = w;
    item.h = h;
    return true;
}

} // namespace kvt::report::edit
