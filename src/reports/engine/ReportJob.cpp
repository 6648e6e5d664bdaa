/*
 * Runs one print job at a time, from reading the project to a preview, printout, PDF or workbook.
 * start() loads and checks the project, print() and printFields() feed it, and end() writes the
 * result and frees the job; m_project being set is what marks a job as running. Output is opened
 * by the first print call, so target and export parameters must be set between start() and that
 * call. List rows go through the layout, labels are placed here. Expressions read the current
 * fields and variables through lookup(), so the caller defines those before each row or label.
 */
#include "reports/engine/ReportJob.h"

#include "reports/engine/Barcode.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace kvt::report {

namespace {
// Adds the names an expression refers to, in lower case, as isFieldUsed() looks them up.
void collect(const QString& expression, QSet<QString>& used) {
    try {
        for (const QString& n : Expression::parse(expression).names())
            used.insert(n.toLower());
    } catch (const ExpressionError&) {
        // reported when the expression is laid out
    }
}
void collect(const QList<TextLine>& lines, QSet<QString>& used) {
    for (const TextLine& l : lines)
        collect(l.expression, used);
}
void collect(const QList<TableSection>& tables, QSet<QString>& used) {
    for (const TableSection& t : tables) {
        for (const Column& c : t.columns)
            collect(c.expression, used);
        // Fields of nested tables count as used as well, at whatever depth they stand.
        collect(t.subTables, used);
    }
}
} // namespace

// `services` may be null: the job then runs without progress box or dialogs, and the steps that
// need them answer with a code of their own.
ReportJob::ReportJob(JobServices* services) : m_services(services) {
    // The text goes in as an argument, not as the format, so a percent sign in a field name or
    // path does no harm.
    m_log = [](const QString& text) { qWarning("%s", qPrintable(text)); };
}

// A job destroyed before end() must not leave a half-written workbook behind.
ReportJob::~ReportJob() {
    if (m_xlsx)
        m_xlsx->discard();
}

// Variables stay defined; only what is declared per table set is dropped.
void ReportJob::clearFields() {
    m_fields.clear();
    m_tables.clear();
    m_sortOrders.clear();
}

// The key is in lower case so that lookups ignore case, while the name is kept as given for
// display. Defining a name again replaces its value, which is how the next row's contents get in.
void ReportJob::defineField(const QString& name, const QString& contents, quint32 type) {
    m_fields.insert(name.toLower(), {name, Value::fromContents(contents, type)});
}

void ReportJob::defineVariable(const QString& name, const QString& contents, quint32 type) {
    m_variables.insert(name.toLower(), {name, Value::fromContents(contents, type)});
}

QList<ReportJob::Definition> ReportJob::definitions() const {
    QList<Definition> out;
    for (const Named& f : m_fields)
        out.append({f.name, false, f.value});
    for (const Named& v : m_variables)
        out.append({v.name, true, v.value});
    std::sort(out.begin(), out.end(), [](const Definition& a, const Definition& b) {
        // Fields come before variables; within each kind names are sorted without regard to case.
        return a.variable != b.variable ? !a.variable : a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    return out;
}

void ReportJob::addTable(const QString& id, const QString&) {
    // Repeated ids are ignored, so the list keeps the order of first declaration.
    if (!id.isEmpty() && !m_tables.contains(id))
        m_tables.append(id);
}

// Nothing is kept here: currentTableRelation() answers from the project's own sections.
void ReportJob::addRelation(const QString&, const QString&, const QString&, const QString&) {}

void ReportJob::addSortOrder(const QString& table, const QString& sortId, const QString&) {
    m_sortOrders[table].append(sortId);
}

int ReportJob::design(const QString& title, int projectType, const QString& projectPath) {
    return m_services ? m_services->design(title, projectType, projectPath) : code::NotAvailable;
}

int ReportJob::setProjectPrinter(int, const QString& projectPath, int, const QString&) {
    if (!QFileInfo::exists(projectPath))
        return fail(code::ProjectUnreadable,
                    QStringLiteral("%1: not found").arg(QDir::toNativeSeparators(projectPath)));
    return code::Ok;
}

// Stores the reason and hands the code back, so that a caller can fail in one return statement.
int ReportJob::fail(int c, const QString& text) {
    m_error = text;
    return c;
}

// All checks work on a local project; the members are touched only when they have passed. A
// refused start therefore leaves the pages of the previous job's preview in place.
int ReportJob::start(int projectType, const QString& projectPath, int printMode, int,
                     const QString& boxTitle) {
    if (m_project)
        return fail(code::JobRunning, QStringLiteral("a print job is already running"));
    QString error;
    std::optional<Project> project = projectfile::read(projectPath, &error);
    if (!project)
        return fail(code::ProjectUnreadable, error);
    // The caller's number is compared with the enum's value, 1 for label and 2 for list.
    if (int(project->type) != projectType)
        return fail(code::WrongProjectType,
                    QStringLiteral("%1: not a %2 project")
                        .arg(QDir::toNativeSeparators(projectPath),
                             projectType == 1 ? QStringLiteral("label") : QStringLiteral("list")));
    // Checked before the job exists, so printLabel() can rely on at least one label per sheet.
    if (project->type == ProjectType::Label) {
        const QString problem = project->label.sheet.fitProblem();
        if (!problem.isEmpty())
            return fail(code::ProjectUnreadable,
                        QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(projectPath), problem));
    }
    m_project = std::move(project);
    m_projectPath = projectPath;
    // Modes other than the printer, export included, begin as a preview; an export becomes one
    // only when setOption() or the options dialog names "XLS" or "PDF".
    m_target = printMode == mode::Printer ? QStringLiteral("PRN") : QStringLiteral("PRV");
    m_exportParams.clear();
    m_exportFile.clear();
    m_noted.clear();
    m_used.clear();
    m_outputBegun = false;
    m_cancelled = false;
    m_boxText.clear();
    // No real percentage, so that the first setBoxText() is passed on even at 0.
    m_boxPercent = -1;
    m_pages.reset();
    // -1 means that no sheet is open yet; the first label then differs from it and opens sheet 0.
    m_labelSheet = -1;
    m_labelIndex = 0;
    // Only the half that matches the project's type was filled by the reader, so for labels these
    // lists are empty, and for lists the item loop below does nothing.
    const ListProject& l = m_project->list;
    collect(l.pageHeader, m_used);
    collect(l.title, m_used);
    collect(l.summary, m_used);
    collect(l.pageFooter, m_used);
    collect(l.tables, m_used);
    m_labelItems.clear();
    for (const LabelItem& item : m_project->label.items) {
        collect(item.expression, m_used);
        Expression e;
        // Parsed once here and evaluated for every label. A faulty expression is noted and its
        // item kept, so one bad item does not stop the job.
        try {
            e = Expression::parse(item.expression);
        } catch (const ExpressionError& ex) {
            note(QStringLiteral("%1, label item \"%2\": %3")
                     .arg(QFileInfo(projectPath).fileName(), item.expression, ex.message()));
        }
        m_labelItems.emplace_back(item, std::move(e));
    }
    // Opened last, so that a refused start leaves no progress box standing.
    if (m_services)
        m_services->progressStart(boxTitle);
    return code::Ok;
}

// Other indexes are accepted and ignored. The target is put in upper case because it is compared
// with "XLS", "PDF", "PRN" and "PRV" exactly.
int ReportJob::setOption(int index, const QString& value) {
    if (!m_project)
        return code::NoJob;
    if (index == OptionExportTarget)
        m_target = value.toUpper();
    return code::Ok;
}

QString ReportJob::option(int index) const {
    return index == OptionExportTarget ? m_target : QString();
}

// Needs no running job, but start() empties the parameters, so they have to be set after it.
void ReportJob::setExportParameter(int, const QString&, const QString& key, const QString& value) {
    m_exportParams.insert(key, value);
}

// The dialog changes m_target in place. Without services the target set so far stands and the
// answer is Ok.
int ReportJob::optionsDialog(const QString& text) {
    if (!m_project)
        return code::NoJob;
    return m_services ? m_services->optionsDialog(text, &m_target) : code::Ok;
}

int ReportJob::printerSetup(int projectType, const QString& projectPath) {
    return m_services ? m_services->printerSetup(projectType, projectPath) : code::Ok;
}

// Worked out anew on each call from target and parameters, so both must stay unchanged from
// beginOutput() to end(). For "XLS" the name "Day.XLS" becomes "Day.xlsx".
QString ReportJob::exportPath() const {
    QString file = m_exportParams.value(QStringLiteral("Export.File"));
    // An Excel 2007 workbook under an .XLS name makes office programs warn: it is named .xlsx.
    if (m_target == QLatin1String("XLS") && file.endsWith(QLatin1String(".XLS"), Qt::CaseInsensitive))
        file = file.left(file.size() - 4) + QStringLiteral(".xlsx");
    if (m_target == QLatin1String("PDF") && file.endsWith(QLatin1String(".PDF"), Qt::CaseInsensitive))
        file = file.left(file.size() - 4) + QStringLiteral(".PDF");
    // Without a file name the project's own is used up to its last dot: "day.list.prj" gives
    // "day.list.PDF".
    if (file.isEmpty())
        file = QFileInfo(m_projectPath).completeBaseName() +
               (m_target == QLatin1String("XLS") ? QStringLiteral(".xlsx") : QStringLiteral(".PDF"));
    // An empty path means the current folder, and a file name that is already absolute is taken as
    // it is.
    return QDir(m_exportParams.value(QStringLiteral("Export.Path"))).filePath(file);
}

// Called by each print call, but works only once per job. It is not part of start() because the
// target may still change until the first output.
void ReportJob::beginOutput() {
    if (m_outputBegun)
        return;
    m_outputBegun = true;
    m_pages = std::make_unique<PageStore>(m_previewFolder);
    if (m_target == QLatin1String("XLS")) {
        QDir().mkpath(QFileInfo(exportPath()).absolutePath());
        m_xlsx = std::make_unique<XlsxExport>(exportPath());
    }
    // Labels get no layout, and end() tells the two kinds apart by that. The layout receives bare
    // pointers; pages and workbook stay owned by the job.
    if (m_project->type == ProjectType::List) {
        const QString file = QFileInfo(m_projectPath).fileName();
        m_layout = std::make_unique<ListLayout>(
            // A workbook is built from the rows alone: no pages are kept for it.
            m_project->list, static_cast<const Scope&>(*this), m_xlsx ? nullptr : m_pages.get(), m_xlsx.get(),
            [this, file](const QString& section, const QString& column, const QString& message) {
                note(QStringLiteral("%1, %2, %3: %4").arg(file, section, column, message));
            });
    }
}

int ReportJob::print() {
    if (!m_project)
        return code::NoJob;
    beginOutput();
    if (m_project->type == ProjectType::Label)
        return printLabel();
    m_layout->newPage();
    return code::Ok;
}

// Once seen, a cancel sticks until the next start(), even if the progress box no longer reports
// it.
bool ReportJob::cancelled() {
    if (!m_cancelled && m_services && m_services->progressCancelled())
        m_cancelled = true;
    return m_cancelled;
}

int ReportJob::printFields() {
    if (!m_project || m_project->type != ProjectType::List)
        return code::NoJob;
    // Asked before beginOutput(), so a job cancelled ahead of its first row opens no output. The
    // layout's code is passed on unchanged.
    if (cancelled())
        return code::Cancelled;
    beginOutput();
    return m_layout->printRow();
}

int ReportJob::printFieldsEnd() {
    if (!m_project || m_project->type != ProjectType::List)
        return code::NoJob;
    beginOutput();
    return m_layout->endTable();
}

// "Supplier.*" asks for names beginning with "supplier."; a lone "*" is true as soon as one name
// is used. m_used is already in lower case, so only the question is converted.
bool ReportJob::isFieldUsed(const QString& name) const {
    const QString n = name.toLower();
    if (!n.endsWith(u'*'))
        return m_used.contains(n);
    const QString prefix = n.left(n.size() - 1);
    for (const QString& u : m_used)
        if (u.startsWith(prefix))
            return true;
    return false;
}

int ReportJob::rootTableCount() const {
    return m_project && m_project->type == ProjectType::List ? int(m_project->list.tables.size()) : 0;
}

QString ReportJob::currentTable() const {
    // Before the first print call there is no layout yet, so the first root table is named: the
    // caller can learn which rows to fetch before printing any.
    const TableSection* s = m_layout ? m_layout->currentSection()
                                     : (rootTableCount() ? &m_project->list.tables.first() : nullptr);
    return s ? s->table : QString();
}

QString ReportJob::currentTableSortOrder() const {
    const TableSection* s = m_layout ? m_layout->currentSection()
                                     : (rootTableCount() ? &m_project->list.tables.first() : nullptr);
    return s ? s->sortOrder : QString();
}

QString ReportJob::currentTableRelation() const {
    // No fallback is needed here, as the section before the first output is a root table, which
    // has no relation.
    const TableSection* s = m_layout ? m_layout->currentSection() : nullptr;
    return s ? s->relation : QString();
}

void ReportJob::setBoxText(const QString& text, int percent) {
    // Told for every row; the box changes a hundred times at most.
    if (!m_services || (text == m_boxText && percent == m_boxPercent))
        return;
    m_boxText = text;
    m_boxPercent = percent;
    m_services->progressText(text, percent);
}

// The workbook comes first because a list exported to it writes no pages. The check of the page
// store then covers PDF, printer and preview alike; for a preview nothing more is done, as the
// stored pages are the result.
int ReportJob::finishOutput() {
    if (m_target == QLatin1String("XLS")) {
        QString error;
        // m_xlsx is null when the target became "XLS" only after output had begun.
        if (!m_xlsx || !m_xlsx->commit(&error))
            return fail(code::OutputFailed, error.isEmpty() ? exportPath() : error);
        m_exportFile = exportPath();
    } else if (m_pages->failed()) {
        return fail(code::OutputFailed,
                    QStringLiteral("the pages cannot be written to %1")
                        .arg(QDir::toNativeSeparators(QFileInfo(m_pages->fileName()).absolutePath())));
    } else if (m_target == QLatin1String("PDF")) {
        QDir().mkpath(QFileInfo(exportPath()).absolutePath());
        QString error;
        if (!m_services || !m_services->writePdf(*m_pages, exportPath(), &error))
            return fail(code::OutputFailed, error);
        m_exportFile = exportPath();
    } else if (m_target == QLatin1String("PRN")) {
        QString error;
        if (!m_services || !m_services->printPages(*m_pages, m_projectPath, &error))
            return fail(code::OutputFailed, error);
    }
    // m_exportFile is set only by a finished workbook or PDF, so printouts and previews are not
    // opened.
    if (!m_exportFile.isEmpty() && m_services &&
        m_exportParams.value(QStringLiteral("Export.ShowResult")) == QLatin1String("1"))
        m_services->showExportResult(m_exportFile);
    return code::Ok;
}

// Ends in a fixed order: complete the last page, write the result, then free everything. A job
// that printed nothing ends with Ok and writes no file. The cancel state is asked once more, so a
// cancel after the last row still counts.
int ReportJob::end(int) {
    if (!m_project)
        return code::NoJob;
    int rc = code::Ok;
    // A job cancelled in the progress box leaves nothing behind: no file under the export name (an
    // earlier one stays as it was), nothing printed, nothing opened, no preview.
    if (cancelled()) {
        if (m_pages)
            m_pages->remove();
        m_pages.reset();
        rc = code::Cancelled;
    } else if (m_outputBegun) {
        if (m_layout)
            m_layout->finish();
        else
            closeLabelPage();
        rc = finishOutput();
    }
    // Only a preview needs its pages after the job; for other targets the store is emptied, and
    // showPreview() then answers NoPreview.
    if (m_target != QLatin1String("PRV") && m_pages)
        m_pages->remove();
    // Also reached after a successful commit(), so discard() has to leave a committed workbook in
    // place.
    if (m_xlsx)
        m_xlsx->discard();
    m_xlsx.reset();
    m_layout.reset();
    // From here on start() accepts a new job.
    m_project.reset();
    if (m_services)
        m_services->progressEnd();
    return rc;
}

// Meant for after end(): m_pages outlives the project until the next start() or
// deletePreviewFiles().
int ReportJob::showPreview(const QString& projectPath) {
    if (!m_pages || m_pages->count() == 0)
        return fail(code::NoPreview,
                    QStringLiteral("%1: no pages to show").arg(QDir::toNativeSeparators(projectPath)));
    return m_services ? m_services->showPreview(*m_pages, projectPath) : code::NoPreview;
}

int ReportJob::deletePreviewFiles(const QString&) {
    if (m_pages)
        m_pages->remove();
    m_pages.reset();
    return code::Ok;
}

// A field hides a variable of the same name. Neither found gives nullopt, which is different from
// a defined but empty value.
std::optional<Value> ReportJob::lookup(const QString& name) const {
    const QString key = name.toLower();
    auto f = m_fields.constFind(key);
    if (f != m_fields.constEnd())
        return f->value;
    auto v = m_variables.constFind(key);
    if (v != m_variables.constEnd())
        return v->value;
    return std::nullopt;
}

int ReportJob::pageNumber() const {
    if (m_layout)
        return m_layout->pageNumber();
    // Sheets count from 0, so the first one is page 1; before the first label the answer is 0.
    return m_labelSheet + 1;
}

void ReportJob::undefined(const QString& name) const {
    note(QStringLiteral("%1: the field %2 is not defined; printed empty")
             .arg(QFileInfo(m_projectPath).fileName(), name));
}

// Each text is logged once per job: a field missing in a thousand rows gives one line. The whole
// text is the key, so it should hold nothing that changes from row to row.
void ReportJob::note(const QString& text) const {
    if (m_noted.contains(text))
        return;
    m_noted.insert(text);
    if (m_log)
        m_log(text);
}

// Stores the sheet filled so far, if there is one. A failed write is not reported here;
// finishOutput() asks the store.
void ReportJob::closeLabelPage() {
    if (m_labelSheet >= 0 && !m_pages->append(m_labelPage))
        return;
    m_labelPage.items.clear();
}

int ReportJob::printLabel() {
    if (cancelled())
        return code::Cancelled;
    const LabelSheet& sheet = m_project->label.sheet;
    const LabelSheet::Slot slot = sheet.slot(m_labelIndex++);
    // With 24 labels per sheet, index 24 lands on sheet 1, so sheet 0 is stored and an empty page
    // begun. The last sheet has no successor and is stored by end().
    if (slot.sheet != m_labelSheet) {
        closeLabelPage();
        m_labelSheet = slot.sheet;
        m_labelPage = Page{sheet.paperWidthMm, sheet.paperHeightMm, {}};
    }
    QList<Value> values;
    for (const auto& [item, expr] : m_labelItems) {
        QString text;
        try {
            text = expr.evaluate(*this).toText(Scope::locale());
        } catch (const ExpressionError& e) {
            note(QStringLiteral("%1, label item \"%2\": %3")
                     .arg(QFileInfo(m_projectPath).fileName(), item.expression, e.message()));
        }
        // Added for every item, lines and failed expressions included, so that the values stay in
        // step with the workbook's columns.
        values << Value::ofText(text);
        // Item positions count from the label's corner, page positions from the paper's: an item
        // at x = 2 on a label at 73 is drawn at 75.
        const float x = float(slot.x + item.x);
        const float y = float(slot.y + item.y);
        switch (item.kind) {
        case LabelItem::Kind::Text:
            m_labelPage.items.append(
                {Primitive::Kind::Text, x, y, float(item.w), float(item.h), text, item.font, item.align});
            break;
        case LabelItem::Kind::Line:
            m_labelPage.items.append(
                {Primitive::Kind::Line, x, y, float(item.w), float(item.h), {}, {}, Align::Left});
            break;
        case LabelItem::Kind::Rect:
            m_labelPage.items.append(
                {Primitive::Kind::Box, x, y, float(item.w), float(item.h), {}, {}, Align::Left});
            break;
        case LabelItem::Kind::Barcode: {
            const BarcodeShape shape = encodeBarcode(item.symbology, text);
            if (!shape.error.isEmpty()) {
                note(QStringLiteral("%1, barcode \"%2\": %3")
                         .arg(QFileInfo(m_projectPath).fileName(), text, shape.error));
                // Leaves out only this barcode; the label's other items and its workbook row still
                // follow.
                break;
            }
            // The readable text takes one line off the item's height. At 9 pt that is 9 * 25.4 /
            // 72 * 1.3, about 4.13 mm, so a 15 mm item keeps 10.87 mm for the bars. They get at
            // least 1 mm, even if the text then reaches below the item.
            const double textH = item.humanReadable ? item.font.lineHeightMm() : 0.0;
            const double barsH = qMax(1.0, item.h - textH);
            // Stretches the shape's own units to the item: 80 units on 40 mm make 0.5 mm each.
            // Width and height scale separately, so a square symbol stays square only in a square
            // space.
            const double sx = item.w / shape.width;
            const double sy = barsH / shape.height;
            for (const QRectF& r : shape.bars)
                m_labelPage.items.append({Primitive::Kind::Fill,
                                          float(x + r.x() * sx),
                                          float(y + r.y() * sy),
                                          float(r.width() * sx),
                                          float(r.height() * sy),
                                          {},
                                          {},
                                          Align::Left});
            if (item.humanReadable)
                m_labelPage.items.append({Primitive::Kind::Text, x, float(y + barsH), float(item.w),
                                          float(textH), text, item.font, Align::Center});
            break;
        }
        }
    }
    if (m_xlsx) {
        QList<Column> cols;
        for (const auto& p : m_labelItems) {
            Column c;
            c.title = p.first.expression;
            cols.append(c);
        }
        // The index was already advanced above, so 1 means the first label: the header is written
        // once, ahead of the first row.
        if (m_labelIndex == 1)
            m_xlsx->header(0, cols);
        m_xlsx->row(0, cols, values);
    }
    return code::Ok;
}

} // namespace kvt::report
