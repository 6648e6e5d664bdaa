#pragma once

#include "reports/engine/Expression.h"
#include "reports/engine/Page.h"
#include "reports/engine/Project.h"

#include <QHash>
#include <QList>
#include <functional>
#include <optional>
#include <vector>

namespace kvt::report {

// Receives the typed rows of a list run in print order (the Excel export builds its sheet from them).
class RowSink {
public:
    virtual ~RowSink() = default;
    virtual void header(int level, const QList<Column>& columns) = 0;
    virtual void row(int level, const QList<Column>& columns, const QList<Value>& values) = 0;
    // Aggregates of a table footer; null values where a column has none.
    virtual void footer(int level, const QList<Column>& columns, const QList<Value>& values) = 0;
};

// Running aggregate of one column.
struct Accumulator {
    double sum = 0;
    qint64 count = 0;
    double min = 0, max = 0;
    void add(double v);
    Value result(Aggregate kind) const;
};

// Lays a list project out page by page as rows arrive. The page being built is kept in memory;
// finished pages go to the store. Codes follow the engine: 0, PageFull (-998), NextTable (-996).
class ListLayout {
public:
    using ErrorReport =
        std::function<void(const QString& section, const QString& column, const QString& message)>;

    ListLayout(const ListProject& project, const Scope& scope, PageStore* store, RowSink* sink,
               ErrorReport errors);

    // Finishes the current page (if any) and opens the next one with its headers.
    void newPage();
    // Lays out one row of the current table. PageFull leaves the row for the next page.
    int printRow();
    // Lays out the footer of the current table and moves on; NextTable when another (sub- or root)
    // table is due, PageFull when the footer needs a new page first.
    int endTable();
    // Summary and the last page; returns the number of pages.
    int finish();

    int pageNumber() const { return m_pageNumber; }
    bool failed() const { return m_storeFailed; }
    // The section whose rows are due, or nullptr when the report has no (more) tables.
    const TableSection* currentSection() const;
    int rootIndex() const { return m_rootIndex; }

private:
    struct Frame {
        const TableSection* section = nullptr;
        QList<Accumulator> table;
        int subIndex = -1; // sub-table of the current row being printed
        bool headerOnPage = false;
        int level = 0;
        QString path;
        int rows = 0;
        QList<Accumulator> group; // the run of rows with the same group value
        QString groupKey;
        bool groupOpen = false; // rows of a group were printed and its subtotal is still due
        int groupRows = 0;
        // The columns' subtotal and total texts over the last row printed.
        QList<Value> groupTexts, tableTexts;
    };
    // Count() of a subtotal or total text: the rows of the group or table it closes.
    class CountScope : public Scope {
    public:
        CountScope(const Scope& inner, qint64 rows) : m_inner(inner), m_rows(rows) {}
        std::optional<Value> lookup(const QString& n) const override { return m_inner.lookup(n); }
        int pageNumber() const override { return m_inner.pageNumber(); }
        QLocale locale() const override { return m_inner.locale(); }
        void undefined(const QString& n) const override { m_inner.undefined(n); }
        qint64 rowCount() const override { return m_rows; }

    private:
        const Scope& m_inner;
        qint64 m_rows;
    };
    using ColumnTexts = std::vector<std::optional<Expression>>; // per column; none where empty

    void ensureFrame();
    void pushFrame(const TableSection* section, int level, const QString& path);
    double rowHeight(const QList<Column>& columns) const;
    double headerHeight(const TableSection& s) const;
    bool hasAggregate(const TableSection& s, SumScope scope) const;
    bool fits(double height) const;
    void drawHeader(Frame& f);
    // One line of cells. A cell may use the empty cells beside it (a left-aligned one those to its
    // right, a right-aligned one those to its left); a `whole` cell is a number, never cut short.
    void drawCells(const TableSection& s, const QList<QString>& texts, const QList<bool>& whole, bool bold,
                   bool ruleAbove);
    QList<bool> wholeCells(const TableSection& s, const QList<Value>& values) const;
    QList<Value> columnTexts(const TableSection& s, const ColumnTexts& exprs, qint64 rows);
    // Aggregates where the columns have them, their subtotal or total texts elsewhere.
    static QList<Value> withTexts(QList<Value> values, const QList<Value>& texts);
    void drawLines(const QList<TextLine>& lines, double top);
    double linesHeight(const QList<TextLine>& lines) const;
    QList<Value> evaluateRow(const TableSection& s, const QString& path);
    QString groupKey(const TableSection& s);
    // A bold sum line under a rule, also handed to the row sink as a footer.
    void drawTotals(const Frame& f, const QList<Value>& values);
    // The subtotal line of the open group; PageFull when it needs a new page first.
    int closeGroup(Frame& f);
    QString cellText(const Column& c, const Value& v) const;
    QList<Value> aggregates(const TableSection& s, const QList<Accumulator>& acc, SumScope scope) const;
    void closePage();
    QList<Value> reportAggregates(const TableSection& s) const;
    // Page numbers come from the layout, everything else from the job's scope.
    class PageScope : public Scope {
    public:
        explicit PageScope(const ListLayout& l) : m_l(l) {}
        std::optional<Value> lookup(const QString& n) const override { return m_l.m_scope.lookup(n); }
        int pageNumber() const override { return m_l.m_pageNumber; }
        QLocale locale() const override { return m_l.m_locale; }
        void undefined(const QString& n) const override { m_l.m_scope.undefined(n); }

    private:
        const ListLayout& m_l;
    };

    const ListProject& m_project;
    const Scope& m_scope;
    QLocale m_locale; // looked up once per job: rows are many
    PageScope m_pageScope{*this};
    PageStore* m_store;
    RowSink* m_sink;
    ErrorReport m_errors;
    std::vector<std::vector<Expression>> m_columnExpr;    // per section in m_sections
    std::vector<std::optional<Expression>> m_groupExpr;   // per section; none without grouping
    std::vector<ColumnTexts> m_subtotalExpr, m_totalExpr; // per section
    QList<const TableSection*> m_sections;
    QHash<QString, Accumulator> m_reportAcc; // by column expression: report sums run over every table
    QList<Accumulator> m_pageAcc;            // page sums of the current root table
    QList<Frame> m_stack;
    Page m_page;
    bool m_pageOpen = false;
    bool m_rowsOnPage = false;
    bool m_storeFailed = false;
    int m_pageNumber = 0;
    int m_rootIndex = 0;
    double m_y = 0;
};

// Aligned x position of a text box.
inline int alignFlags(Align a) {
    return int(a);
}

} // namespace kvt::report
