/*
 * Turns a list project into pages while its data arrives one row at a time. For the section named
 * by currentSection, printRow takes each row and endTable closes the table; finish then adds the
 * summary and the last page. PageFull means the call wants newPage and then the same call again,
 * while NextTable means rows of another section are due. Open tables sit on m_stack from root to
 * innermost sub-table, and m_y is the write position on the page in millimetres. Expressions are
 * parsed once in the constructor and found again by the section's position in m_sections.
 */
#include "reports/engine/ListLayout.h"

#include "reports/engine/Value.h"

#include "database/NameOrder.h"

#include <QDate>

namespace kvt::report {

namespace {
constexpr int PageFull = -998;
constexpr int NextTable = -996;
// Millimetres kept free on both sides of a cell's text: a 20 mm column leaves 18.4 mm for it.
constexpr double CellPad = 0.8;

// Depth first, each table before its sub-tables. The pointers lead into the project's own lists,
// so the project must outlive the layout and stay unchanged.
void flatten(const QList<TableSection>& in, QList<const TableSection*>& out) {
    for (const TableSection& s : in) {
        out.append(&s);
        flatten(s.subTables, out);
    }
}
} // namespace

// The first value seeds both limits; otherwise the initial 0 would win, and 5 and 8 would give a
// minimum of 0.
void Accumulator::add(double v) {
    min = count == 0 ? v : qMin(min, v);
    max = count == 0 ? v : qMax(max, v);
    sum += v;
    ++count;
}

// Without values, Sum and Count are 0 but the others are null. Callers rely on null to mean that
// the cell is free for a text.
Value Accumulator::result(Aggregate kind) const {
    switch (kind) {
    case Aggregate::Sum:
        return Value::ofNumber(sum);
    case Aggregate::Count:
        return Value::ofNumber(double(count));
    case Aggregate::Average:
        return count ? Value::ofNumber(sum / double(count)) : Value::null();
    case Aggregate::Min:
        return count ? Value::ofNumber(min) : Value::null();
    case Aggregate::Max:
        return count ? Value::ofNumber(max) : Value::null();
    case Aggregate::None:
        break;
    }
    return Value::null();
}

ListLayout::ListLayout(const ListProject& project, const Scope& scope, PageStore* store, RowSink* sink,
                       ErrorReport errors)
    : m_project(project), m_scope(scope), m_locale(scope.locale()), m_store(store), m_sink(sink),
      m_errors(std::move(errors)) {
    // Must come first: the loop below adds one entry per section to each expression list, in this
    // order.
    flatten(project.tables, m_sections);
    for (const TableSection* s : std::as_const(m_sections)) {
        std::vector<Expression> exprs;
        for (const Column& c : s->columns) {
            try {
                exprs.push_back(Expression::parse(c.expression));
            } catch (const ExpressionError& e) {
                m_errors(s->table, c.title, e.message());
                // An empty expression holds the place, so that exprs[i] still belongs to
                // columns[i].
                exprs.emplace_back();
            }
        }
        m_columnExpr.push_back(std::move(exprs));
        // Stays empty without a grouping and also when parsing fails; the section is then printed
        // ungrouped.
        std::optional<Expression> group;
        if (!s->groupBy.trimmed().isEmpty()) {
            try {
                group = Expression::parse(s->groupBy);
            } catch (const ExpressionError& e) {
                m_errors(s->table, s->groupBy, e.message());
            }
        }
        m_groupExpr.push_back(std::move(group));
        ColumnTexts subtotals, totals;
        for (const Column& c : s->columns) {
            for (auto [text, out] :
                 {std::pair{&c.subtotalText, &subtotals}, std::pair{&c.totalText, &totals}}) {
                std::optional<Expression> e;
                if (!text->trimmed().isEmpty()) {
                    try {
                        e = Expression::parse(*text);
                    } catch (const ExpressionError& ex) {
                        m_errors(s->table, c.title, ex.message());
                    }
                }
                // Pushed for empty and faulty texts too, because the lists are read by column
                // index.
                out->push_back(std::move(e));
            }
        }
        m_subtotalExpr.push_back(std::move(subtotals));
        m_totalExpr.push_back(std::move(totals));
    }
}

// With no frame open yet, this is the root table for which ensureFrame will open one at the next
// call.
const TableSection* ListLayout::currentSection() const {
    if (!m_stack.isEmpty())
        return m_stack.last().section;
    return m_rootIndex < m_project.tables.size() ? &m_project.tables[m_rootIndex] : nullptr;
}

// Starts from the default font, so a row of small fonts, or one without columns, still has that
// height.
double ListLayout::rowHeight(const QList<Column>& columns) const {
    double h = FontSpec().lineHeightMm();
    for (const Column& c : columns)
        h = qMax(h, c.font.lineHeightMm());
    return h;
}

// The 0.6 mm is the gap drawHeader leaves below the titles; the two must match or printRow
// reserves the wrong height.
double ListLayout::headerHeight(const TableSection& s) const {
    return s.header ? rowHeight(s.columns) + 0.6 : 0.0;
}

bool ListLayout::hasAggregate(const TableSection& s, SumScope scope) const {
    for (const Column& c : s.columns)
        if (c.aggregate != Aggregate::None && c.scope == scope)
            return true;
    return false;
}

double ListLayout::linesHeight(const QList<TextLine>& lines) const {
    double h = 0;
    for (const TextLine& l : lines)
        h += l.font.lineHeightMm();
    return h;
}

// Keeps room for the page footer and, if the first root table has page sums, for their line. On a
// 297 mm page with a 10 mm margin, a 5 mm footer and a 5 mm sum line the limit is 277, so a 5 mm
// row still fits at 272. The tiny tolerance keeps rounding from refusing an exact fit.
bool ListLayout::fits(double height) const {
    const PageSetup& p = m_project.page;
    double bottom = p.heightMm - p.marginBottom - linesHeight(m_project.pageFooter);
    if (!m_project.tables.isEmpty() && hasAggregate(m_project.tables.first(), SumScope::Page))
        bottom -= rowHeight(m_project.tables.first().columns);
    return m_y + height <= bottom + 1e-6;
}

// A line whose expression fails is reported and drawn empty, but keeps its height, so the lines
// below it do not move.
void ListLayout::drawLines(const QList<TextLine>& lines, double top) {
    const PageSetup& p = m_project.page;
    double y = top;
    for (const TextLine& l : lines) {
        QString text;
        try {
            text = Expression::parse(l.expression).evaluate(m_pageScope).toText(m_locale);
        } catch (const ExpressionError& e) {
            m_errors(QStringLiteral("text"), l.expression, e.message());
        }
        const double h = l.font.lineHeightMm();
        m_page.items.append({Primitive::Kind::Text, float(p.marginLeft), float(y),
                             float(p.widthMm - p.marginLeft - p.marginRight), float(h), text, l.font,
                             l.align});
        y += h;
    }
    m_y = qMax(m_y, y);
}

void ListLayout::newPage() {
    if (m_pageOpen)
        closePage();
    const PageSetup& p = m_project.page;
    // Raised before the header lines are drawn, since their expressions read the page number
    // through m_pageScope.
    ++m_pageNumber;
    m_page = Page{p.widthMm, p.heightMm, {}};
    m_pageOpen = true;
    // While this is false, a row that does not fit is printed anyway. A row taller than the page
    // would otherwise ask for a new page forever.
    m_rowsOnPage = false;
    m_y = p.marginTop;
    drawLines(m_project.pageHeader, m_y);
    if (m_pageNumber == 1)
        drawLines(m_project.title, m_y);
    // Parents are included: the next printRow repeats the headers of all open tables, not just the
    // innermost.
    for (Frame& f : m_stack)
        f.headerOnPage = false;
    // Only now, because closePage above has just drawn these sums.
    for (Accumulator& a : m_pageAcc)
        a = Accumulator();
}

void ListLayout::closePage() {
    const PageSetup& p = m_project.page;
    const double footerTop = p.heightMm - p.marginBottom - linesHeight(m_project.pageFooter);
    if (!m_project.tables.isEmpty() && hasAggregate(m_project.tables.first(), SumScope::Page) &&
        m_rowsOnPage) {
        const TableSection& root = m_project.tables.first();
        QList<QString> texts;
        const QList<Value> values = aggregates(root, m_pageAcc, SumScope::Page);
        for (int i = 0; i < root.columns.size(); ++i)
            texts << cellText(root.columns[i], values.value(i));
        // Sits directly above the page footer, in the room that fits() held back from the rows.
        m_y = footerTop - rowHeight(root.columns);
        drawCells(root, texts, wholeCells(root, values), true, true);
    }
    m_y = footerTop;
    drawLines(m_project.pageFooter, footerTop);
    // Without a store the pages are only counted. A failed append is remembered for failed(), and
    // the layout goes on.
    if (m_store && !m_store->append(m_page))
        m_storeFailed = true;
    m_page.items.clear();
    m_pageOpen = false;
}

// The accumulators get one entry per column here, because printRow indexes them directly. A root
// table also starts new page sums.
void ListLayout::pushFrame(const TableSection* section, int level, const QString& path) {
    Frame f;
    f.section = section;
    f.table = QList<Accumulator>(section->columns.size());
    f.level = level;
    f.path = path;
    f.group = QList<Accumulator>(section->columns.size());
    m_stack.append(f);
    if (level == 0)
        m_pageAcc = QList<Accumulator>(section->columns.size());
}

// Opens root tables only when they are needed. After the last one the stack stays empty, and
// printRow and endTable return 0.
void ListLayout::ensureFrame() {
    if (m_stack.isEmpty() && m_rootIndex < m_project.tables.size())
        pushFrame(&m_project.tables[m_rootIndex], 0, m_project.tables[m_rootIndex].table);
}

QList<bool> ListLayout::wholeCells(const TableSection& s, const QList<Value>& values) const {
    QList<bool> whole;
    for (int i = 0; i < s.columns.size(); ++i) {
        const Value& v = values.value(i);
        // A formatted column counts even if its value is text, so dates and times are covered as
        // well.
        whole << (!v.isNull() && (v.isNumeric() || !s.columns[i].format.isEmpty()));
    }
    return whole;
}

void ListLayout::drawCells(const TableSection& s, const QList<QString>& texts, const QList<bool>& whole,
                           bool bold, bool ruleAbove) {
    const PageSetup& p = m_project.page;
    const double left = p.marginLeft + s.indentMm;
    const double h = rowHeight(s.columns);
    const qsizetype n = s.columns.size();
    if (ruleAbove) {
        double w = 0;
        for (const Column& c : s.columns)
            w += c.widthMm;
        m_page.items.append(
            {Primitive::Kind::Line, float(left), float(m_y), float(w), 0, {}, {}, Align::Left});
    }
    // Which filled cell may use each empty one: left-aligned cells take the empty cells to their
    // right first, right-aligned ones the rest to their left.
    QList<qsizetype> owner(n, -1);
    // Column edges, one more than there are columns, so start[last + 1] is the right edge of any
    // span. Widths 20, 30 and 10 from 15 give 15, 35, 65 and 75; a left-aligned text in the first
    // column with the second empty gets x 15.8 and width 48.4.
    QList<double> start(n + 1, left);
    for (qsizetype i = 0; i < n; ++i)
        start[i + 1] = start[i] + s.columns[i].widthMm;
    auto empty = [&](qsizetype i) { return texts.value(i).isEmpty(); };
    for (qsizetype i = 0; i < n; ++i)
        if (!empty(i) && s.columns[i].align == Align::Left)
            for (qsizetype j = i + 1; j < n && empty(j) && owner[j] < 0; ++j)
                owner[j] = i;
    // An empty run between a left-aligned and a right-aligned cell is already taken as a whole by
    // the left one; the owner check stops this pass there.
    for (qsizetype i = n - 1; i >= 0; --i)
        if (!empty(i) && s.columns[i].align == Align::Right)
            for (qsizetype j = i - 1; j >= 0 && empty(j) && owner[j] < 0; --j)
                owner[j] = i;
    for (qsizetype i = 0; i < n; ++i) {
        if (empty(i))
            continue;
        qsizetype first = i, last = i;
        while (first > 0 && owner[first - 1] == i)
            --first;
        while (last + 1 < n && owner[last + 1] == i)
            ++last;
        FontSpec font = s.columns[i].font;
        font.bold = font.bold || bold;
        Primitive cell{Primitive::Kind::Text,
                       float(start[first] + CellPad),
                       float(m_y),
                       float(start[last + 1] - start[first] - 2 * CellPad),
                       float(h),
                       texts.value(i),
                       font,
                       s.columns[i].align};
        cell.whole = whole.value(i);
        m_page.items.append(cell);
    }
    m_y += h;
}

void ListLayout::drawHeader(Frame& f) {
    const TableSection& s = *f.section;
    // Set even if the section shows no header, so that printRow treats it as done for this page.
    f.headerOnPage = true;
    if (!s.header)
        return;
    QList<QString> titles;
    for (const Column& c : s.columns)
        titles << c.title;
    drawCells(s, titles, {}, true, false);
    double w = 0;
    for (const Column& c : s.columns)
        w += c.widthMm;
    const float x = float(m_project.page.marginLeft + s.indentMm);
    m_page.items.append({Primitive::Kind::Line, x, float(m_y + 0.2), float(w), 0, {}, {}, Align::Left});
    m_y += 0.6;
}

// A value that does not suit its column's format falls through to its plain text instead of
// leaving the cell blank.
QString ListLayout::cellText(const Column& c, const Value& v) const {
    const QLocale locale = m_locale;
    double n = 0;
    // The digits after N are the decimals, limited to 0 to 10: N2 shows two, a bare N none and N12
    // ten.
    if (c.format.startsWith(u'N') && !v.isNull() && v.toNumber(&n, locale))
        return locale.toString(n, 'f', qBound(0, c.format.mid(1).toInt(), 10));
    if (c.format == QLatin1String("D")) {
        // Text is cut to its first eight characters, so a time following the date is ignored;
        // numbers are taken as day numbers.
        QDate d = v.type == Value::Type::Text
                      ? QDate::fromString(v.text.trimmed().left(8), QStringLiteral("yyyyMMdd"))
                      : (v.isNumeric() ? dateOfDayNumber(v.number) : QDate());
        if (d.isValid())
            return locale.toString(d, QLocale::ShortFormat);
    }
    // Six characters are split in pairs: 134502 becomes 13:45:02.
    if (c.format == QLatin1String("T") && v.type == Value::Type::Text && v.text.trimmed().size() == 6) {
        const QString t = v.text.trimmed();
        return t.left(2) + u':' + t.mid(2, 2) + u':' + t.mid(4, 2);
    }
    return v.toText(locale);
}

QList<Value> ListLayout::evaluateRow(const TableSection& s, const QString&) {
    // The lookup compares addresses, so s must be the project's own section and not a copy of it.
    const auto& exprs = m_columnExpr[size_t(m_sections.indexOf(&s))];
    QList<Value> values;
    for (int i = 0; i < s.columns.size(); ++i) {
        try {
            values << exprs[size_t(i)].evaluate(m_pageScope);
        } catch (const ExpressionError& e) {
            m_errors(s.table, s.columns[i].title, e.message());
            // A failing cell becomes null, which keeps the list as long as the columns and lets
            // the rest of the row print.
            values << Value::null();
        }
    }
    return values;
}

// The sums are keyed by expression text, so columns of different tables with the same expression
// share one total.
QList<Value> ListLayout::reportAggregates(const TableSection& s) const {
    QList<Value> out;
    for (const Column& c : s.columns)
        out << (c.aggregate != Aggregate::None && c.scope == SumScope::Report
                    ? m_reportAcc.value(c.expression).result(c.aggregate)
                    : Value::null());
    return out;
}

// Columns of another scope come out null, which lets endTable merge the results of several scopes.
QList<Value> ListLayout::aggregates(const TableSection& s, const QList<Accumulator>& acc,
                                    SumScope scope) const {
    QList<Value> out;
    for (int i = 0; i < s.columns.size(); ++i) {
        const Column& c = s.columns[i];
        out << (c.aggregate != Aggregate::None && c.scope == scope ? acc.value(i).result(c.aggregate)
                                                                   : Value::null());
    }
    return out;
}

// Rows whose expression fails get an empty key, so neighbouring ones fall into the same group.
QString ListLayout::groupKey(const TableSection& s) {
    const auto& expr = m_groupExpr[size_t(m_sections.indexOf(&s))];
    if (!expr)
        return {};
    try {
        return expr->evaluate(m_pageScope).toText(m_locale);
    } catch (const ExpressionError& e) {
        m_errors(s.table, s.groupBy, e.message());
        return {};
    }
}

// Evaluated after each printed row and kept in the frame. When a new group value shows that the
// old group is over, the scope already holds the next row, and the text would show the wrong
// fields.
QList<Value> ListLayout::columnTexts(const TableSection& s, const ColumnTexts& exprs, qint64 rows) {
    QList<Value> out;
    const CountScope scope(m_pageScope, rows);
    for (int i = 0; i < s.columns.size(); ++i) {
        const std::optional<Expression>& e = exprs[size_t(i)];
        Value v;
        if (e) {
            try {
                v = e->evaluate(scope);
            } catch (const ExpressionError& ex) {
                m_errors(s.table, s.columns[i].title, ex.message());
            }
        }
        out << v;
    }
    return out;
}

// Only null gives way to a text; a sum of 0 stays.
QList<Value> ListLayout::withTexts(QList<Value> values, const QList<Value>& texts) {
    for (qsizetype i = 0; i < values.size(); ++i)
        if (values[i].isNull())
            values[i] = texts.value(i);
    return values;
}

// The page gets formatted texts, the sink the typed values.
void ListLayout::drawTotals(const Frame& f, const QList<Value>& values) {
    const TableSection& s = *f.section;
    QList<QString> texts;
    for (int i = 0; i < s.columns.size(); ++i)
        texts << cellText(s.columns[i], values[i]);
    drawCells(s, texts, wholeCells(s, values), true, true);
    if (m_sink)
        m_sink->footer(f.level, s.columns, values);
}

int ListLayout::closeGroup(Frame& f) {
    const TableSection& s = *f.section;
    if (!f.groupOpen)
        return 0;
    // Returns before anything has changed, so the same call can be repeated on the new page.
    if (!fits(rowHeight(s.columns)) && m_rowsOnPage)
        return PageFull;
    drawTotals(f, withTexts(aggregates(s, f.group, SumScope::Group), f.groupTexts));
    // Only the group starts again; f.table keeps adding up for the table's own footer.
    f.group = QList<Accumulator>(s.columns.size());
    f.groupOpen = false;
    f.groupRows = 0;
    f.groupTexts.clear();
    return 0;
}

// Until the row is known to fit, no sum or row count is touched, so a repeated call counts nothing
// twice.
int ListLayout::printRow() {
    if (!m_pageOpen)
        newPage();
    ensureFrame();
    if (m_stack.isEmpty())
        return 0;
    {
        // A new group value closes the group before: its subtotal comes first.
        Frame& f = m_stack.last();
        if (m_groupExpr[size_t(m_sections.indexOf(f.section))]) {
            const QString key = groupKey(*f.section);
            // Breaks by the same collation the rows were sorted in.
            if (f.groupOpen && !nameorder::equivalent(key, f.groupKey) && closeGroup(f) == PageFull)
                return PageFull;
            f.groupKey = key;
        }
    }
    // The row must fit together with each header still missing on this page, or a header could be
    // left alone at the bottom. A 5 mm row under two missing headers of 5.6 mm needs 16.2 mm.
    double needed = rowHeight(m_stack.last().section->columns);
    for (const Frame& f : std::as_const(m_stack))
        if (!f.headerOnPage)
            needed += headerHeight(*f.section);
    // The subtotal above may already be drawn at this point. Its group is closed then, so the
    // repeated call does not draw it again.
    if (!fits(needed) && m_rowsOnPage)
        return PageFull;
    // Runs from the root inwards, so parent headers stand above those of their sub-tables.
    for (Frame& f : m_stack)
        if (!f.headerOnPage)
            drawHeader(f);
    Frame& f = m_stack.last();
    const TableSection& s = *f.section;
    const QList<Value> values = evaluateRow(s, f.path);
    QList<QString> texts;
    for (int i = 0; i < s.columns.size(); ++i) {
        texts << cellText(s.columns[i], values[i]);
        double n = 0;
        // Null and non-numeric values are left out of every aggregate, Count included: it counts
        // numbers, not rows.
        if (s.columns[i].aggregate == Aggregate::None || values[i].isNull() ||
            !values[i].toNumber(&n, m_locale))
            continue;
        f.table[i].add(n);
        f.group[i].add(n);
        m_reportAcc[s.columns[i].expression].add(n);
        if (f.level == 0)
            m_pageAcc[i].add(n);
    }
    drawCells(s, texts, wholeCells(s, values), false, false);
    m_rowsOnPage = true;
    const size_t section = size_t(m_sections.indexOf(&s));
    f.groupOpen = m_groupExpr[section].has_value();
    // Sent once per opened table, with its first row, and not again on later pages. A table
    // without rows sends none.
    if (m_sink && f.rows == 0)
        m_sink->header(f.level, s.columns);
    ++f.rows;
    ++f.groupRows;
    // The texts of the lines that may close the group or the table next, over this row.
    if (f.groupOpen)
        f.groupTexts = columnTexts(s, m_subtotalExpr[section], f.groupRows);
    f.tableTexts = columnTexts(s, m_totalExpr[section], f.rows);
    if (m_sink)
        m_sink->row(f.level, s.columns, values);
    if (s.subTables.isEmpty())
        return 0;
    // pushFrame appends to m_stack and may move its frames, so f is set before the call and must
    // not be used after it.
    f.subIndex = 0;
    pushFrame(&s.subTables.first(), f.level + 1, f.path + u'/' + s.subTables.first().table);
    return NextTable;
}

int ListLayout::endTable() {
    if (!m_pageOpen)
        newPage();
    ensureFrame();
    if (m_stack.isEmpty())
        return 0;
    Frame& f = m_stack.last();
    const TableSection& s = *f.section;
    // The last group has no following row to close it. If the table footer below then needs a new
    // page, the repeated call finds the group closed and goes straight to the footer.
    if (closeGroup(f) == PageFull)
        return PageFull;
    // A group-scoped column closes the table with its total over every group.
    const bool footer = (hasAggregate(s, SumScope::Table) || hasAggregate(s, SumScope::Report) ||
                         hasAggregate(s, SumScope::Group)) &&
                        (f.rows > 0 || f.level == 0);
    if (footer) {
        if (!fits(rowHeight(s.columns)) && m_rowsOnPage)
            return PageFull;
        QList<Value> values = aggregates(s, f.table, SumScope::Table);
        // Taken from f.table, since f.group was reset when the last group closed.
        const QList<Value> groups = aggregates(s, f.table, SumScope::Group);
        const QList<Value> report = reportAggregates(s);
        // A column has a single scope, so at most one of the three lists holds a value for it.
        // What is still null goes to the total texts.
        for (int i = 0; i < s.columns.size(); ++i) {
            if (values[i].isNull())
                values[i] = groups[i];
            if (values[i].isNull())
                values[i] = report[i];
        }
        drawTotals(f, withTexts(values, f.tableTexts));
    }
    // The frame goes only after its footer is drawn; f is invalid from here on.
    m_stack.removeLast();
    if (!m_stack.isEmpty()) {
        Frame& parent = m_stack.last();
        // With two sub-tables the index goes from 0 to 1 and opens the second. At 2 the parent row
        // is complete, and 0 tells that the parent's next row is due.
        if (++parent.subIndex < parent.section->subTables.size()) {
            const TableSection& next = parent.section->subTables[parent.subIndex];
            pushFrame(&next, parent.level + 1, parent.path + u'/' + next.table);
            return NextTable;
        }
        return 0;
    }
    // The next root table gets its frame from ensureFrame at the following call; 0 here means that
    // the last one is done.
    return ++m_rootIndex < m_project.tables.size() ? NextTable : 0;
}

// Opens a page if none is open, so a report without any rows still has one page.
int ListLayout::finish() {
    if (!m_pageOpen)
        newPage();
    const double h = linesHeight(m_project.summary);
    if (h > 0) {
        // The summary is not split: if it does not fit below the rows, it moves to a new page as a
        // whole.
        if (!fits(h) && m_rowsOnPage)
            newPage();
        drawLines(m_project.summary, m_y + 1.0);
    }
    closePage();
    return m_pageNumber;
}

} // namespace kvt::report
