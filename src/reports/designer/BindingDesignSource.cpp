/*
 * Gives the designer a fixed view of what the binding defined and runs its previews through the
 * normal print run. The constructor copies names, tables and sort orders once. preview writes the
 * edited project to a temporary file, points the binding at it and swaps the job's services for
 * one that collects pages; runPreview then chooses the label, query or table run. Binding and job
 * are shared with the window that opened the designer, so preview has to put back their settings
 * afterwards.
 */
#include "reports/designer/BindingDesignSource.h"

#include "reports/designer/ProjectNaming.h"
#include "reports/designer/SortChoice.h"

#include <QFile>
#include <algorithm>

namespace kvt::reports {

using namespace report;

namespace {

// Keeps the pages a preview run hands over instead of showing them; prints and exports nothing.
class CaptureServices : public JobServices {
public:
    explicit CaptureServices(PageStore& out) : m_out(out) {}
    bool writePdf(PageStore&, const QString&, QString* error) override {
        *error = QStringLiteral("no output while designing");
        return false;
    }
    bool printPages(PageStore& pages, const QString& path, QString* error) override {
        return writePdf(pages, path, error);
    }
    // Copies the pages into the caller's store, since the designer shows them itself. A page the
    // store does not take ends the run with OutputFailed.
    int showPreview(PageStore& pages, const QString&) override {
        for (int i = 0; i < pages.count(); ++i)
            if (!m_out.append(pages.page(i)))
                return code::OutputFailed;
        return code::Ok;
    }

private:
    PageStore& m_out;
};

// Rows of the report query in the order of the third line, as the database would return them.
void sortRows(RowSet& rows, const QList<SortTerm>& terms) {
    // Terms naming a column the row set lacks are left out instead of failing the preview.
    QList<std::pair<int, bool>> keys;
    for (const SortTerm& t : terms)
        if (const int c = rows.column(t.column); c >= 0)
            keys.append({c, t.descending});
    // A stable sort keeps rows with equal keys in the order the query returned them.
    std::stable_sort(rows.rows.begin(), rows.rows.end(), [&](const QVariantList& a, const QVariantList& b) {
        for (const auto& [c, desc] : keys) {
            // Descending order swaps the operands, which also moves the nulls: 3, null, 1 becomes
            // null, 1, 3 ascending and 3, 1, null descending.
            const QVariant& x = desc ? b[c] : a[c];
            const QVariant& y = desc ? a[c] : b[c];
            if (x.isNull() != y.isNull())
                return x.isNull();
            const bool text = rows.kinds.value(c) == ColumnKind::Text;
            if (text ? x.toString() != y.toString() : x.toDouble() != y.toDouble())
                return text ? x.toString() < y.toString() : x.toDouble() < y.toDouble();
        }
        return false;
    });
}

} // namespace

BindingDesignSource::BindingDesignSource(ReportBinding& binding, ReportJob& job)
    : m_binding(binding), m_job(job), m_overQuery(binding.designOverQuery()), m_tables(job.tables()) {
    for (const ReportJob::Definition& d : job.definitions())
        m_names.append({d.name, d.variable, d.value});
    // Null columns of the first row are not defined, yet the project may print them.
    if (m_overQuery)
        for (const QString& c : binding.reportQuery().columns)
            if (std::none_of(m_names.cbegin(), m_names.cend(), [&](const DesignName& n) {
                    return !n.variable && n.name.compare(c, Qt::CaseInsensitive) == 0;
                }))
                m_names.append({c, false, Value::null()});
    for (const QString& t : std::as_const(m_tables))
        m_sortOrders.insert(t, job.sortOrders(t));
}

QStringList BindingDesignSource::queryColumns(const Project& project) const {
    if (m_overQuery)
        return m_binding.reportQuery().columns;
    QStringList columns;
    if (project.type != ProjectType::List || project.list.tables.isEmpty())
        return columns;
    for (const QString& order : m_sortOrders.value(project.list.tables.first().table)) {
        // Cuts the direction off at the last blank, so "Nummer DESC" gives "Nummer" and a column
        // name containing blanks stays whole. The ASC and DESC entries of a column collapse into
        // one.
        const QString column = order.left(order.lastIndexOf(u' '));
        if (!columns.contains(column))
            columns << column;
    }
    return columns;
}

bool BindingDesignSource::preview(const Project& project, int rows, PageStore& pages, QString* error) {
    const QString path = m_folder.filePath(projectFileName(QStringLiteral("Vorschau"), project.type));
    if (!m_folder.isValid() || !projectfile::write(path, project, error)) {
        if (error->isEmpty())
            *error = m_folder.errorString();
        return false;
    }
    CaptureServices capture(pages);
    // The current services and project path are kept for the restore below, because the window
    // prints through the same job and binding later.
    JobServices* const services = m_job.services();
    const QString projectPath = m_binding.projectPath();
    m_job.setServices(&capture);
    m_binding.setProjectPath(path);
    std::optional<RunMessage> message;
    try {
        message = runPreview(project, path, rows);
    } catch (const DbError& e) {
        message = RunMessage{MessageIcon::Error, {}, e.message()};
    }
    // A database error can leave the job open; it is ended while the capturing services are still
    // installed, before the window's own return.
    if (m_job.isRunning())
        m_job.end(0);
    m_job.setServices(services);
    m_binding.setProjectPath(projectPath);
    m_binding.setRowLimit(ReportBinding::NoRowLimit);
    QFile::remove(path);
    if (message)
        *error = message->text;
    return !message;
}

std::optional<RunMessage> BindingDesignSource::runPreview(const Project& project, const QString& path,
                                                          int rows) {
    // Labels ignore `rows`: the run asks for one sheet's worth, held between 1 and 500, so a sheet
    // reporting 0 still previews one label.
    if (project.type == ProjectType::Label)
        return m_binding.etikettendrucken(Output::Preview, {}, qBound(1, project.label.sheet.perSheet(), 500),
                                          nullptr);
    if (m_overQuery) {
        const RowSet all = m_binding.reportQuery();
        // Sorting comes before cutting: with rows 3, 1, 2 and a limit of 2 the preview shows 1, 2
        // and not 1, 3. A sort line that cannot be read leaves the query's order.
        RowSet first = all;
        sortRows(first, sortTermsOf(project.sortLine, all.columns).value_or(QList<SortTerm>()));
        first.rows = first.rows.mid(0, rows);
        m_binding.setReportRows(first);
        std::optional<RunMessage> message;
        try {
            // The shortened rows sit in the shared binding during the run, so the full set goes
            // back on the normal path and on an exception alike.
            message = m_binding.einfachelistedrucken(Output::Preview, {});
        } catch (...) {
            m_binding.setReportRows(all);
            throw;
        }
        m_binding.setReportRows(all);
        return message;
    }
    // One root table: the rows come in the project's own sort order, as the journal asks for them.
    SqlFilter filter{QStringLiteral(" LIMIT ?"), {rows}};
    if (project.list.tables.size() == 1) {
        QString why;
        const std::optional<QString> order =
            m_binding.sortierungausprojekt(path, queryColumns(project), &why);
        if (!order)
            return RunMessage{MessageIcon::Error, {}, why};
        // SQL wants ORDER BY ahead of LIMIT, hence the prepend. A project with several root tables
        // gets the limit alone.
        filter.sql.prepend(*order);
    }
    m_binding.setRowLimit(rows);
    return m_binding.listedrucken(Output::Preview, {}, true, filter);
}

} // namespace kvt::reports
