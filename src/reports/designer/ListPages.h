#pragma once

#include "reports/designer/DesignerWidgets.h"
#include "reports/designer/ProjectEdits.h"
#include "reports/designer/SortChoice.h"

#include <QWidget>

class QComboBox;
class QListWidget;
class QRadioButton;
class QCheckBox;
class QTableWidget;
class QLabel;
class QLineEdit;

namespace kvt::report {

// Paper, orientation and margins, and the free text lines (page header, title, summary, footer).
class PagePanel : public QWidget {
    Q_OBJECT
public:
    PagePanel(DesignContext& context, QWidget* parent);
    void refresh();

private:
    void commitPage();
    void commitLine();
    edit::Band band() const;
    int line() const;

    DesignContext& m_c;
    QComboBox* m_paper;
    QRadioButton* m_portrait;
    QRadioButton* m_landscape;
    MmSpin *m_width, *m_height, *m_left, *m_top, *m_right, *m_bottom;
    QComboBox* m_band;
    QListWidget* m_lines;
    ExpressionField* m_expression;
    QComboBox* m_align;
    FontRow* m_font;
};

// The table sections and their columns: title, expression, format, width, alignment, font, aggregate
// and its scope; the per-table sort order of projects over the database structure.
class ColumnsPanel : public QWidget {
    Q_OBJECT
public:
    ColumnsPanel(DesignContext& context, QWidget* parent);
    void refresh();
    int currentColumn() const;
    void selectColumn(int index);

private:
    edit::SectionPath currentPath() const;
    void refreshSection();
    void refreshColumn();
    void commitColumn();
    void commitTable();
    void addColumn();
    void moveColumn(int by);
    void deleteColumn();
    void addTable(bool sub);
    void deleteTable();

    DesignContext& m_c;
    QComboBox* m_section;
    QComboBox* m_newTable;
    QComboBox* m_tableSort;
    QCheckBox* m_header;
    MmSpin* m_indent;
    ExpressionField* m_groupBy;
    QTableWidget* m_grid;
    QLineEdit* m_title;
    ExpressionField* m_expression;
    QComboBox* m_format;
    MmSpin* m_width;
    QComboBox* m_align;
    FontRow* m_font;
    QComboBox* m_aggregate;
    QComboBox* m_scope;
    int m_column = -1;
};

// The sort order the project hands to its query (third line), chosen from the query's columns.
class SortPanel : public QWidget {
    Q_OBJECT
public:
    SortPanel(DesignContext& context, QWidget* parent);
    void refresh();

private:
    void write(const QList<SortTerm>& terms);
    QList<SortTerm> terms() const;

    DesignContext& m_c;
    QListWidget* m_terms;
    QComboBox* m_column;
    QRadioButton* m_up;
    QRadioButton* m_down;
    QLineEdit* m_line; // the third line as it is written
    QLabel* m_problem;
};

} // namespace kvt::report
