/*
 * Builds one page of list and record widgets from a table description and moves values between the
 * record's fields and a Values map. The constructor creates the widgets, and the other methods
 * rely on them being there. showValues fills the fields and remembers the texts it showed, values
 * reads them back with that memory, and clearForNew goes through showValues with defaults. No
 * signals are connected here; the owner reaches the widgets through the accessors and drives the
 * record cycle.
 */
#include "masterdata/MasterPage.h"

#include "core/SharedRoutines.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace kvt::masterdata {

// The table description is kept by reference and must outlive the page and its list model.
MasterPage::MasterPage(const TableSpec& table, QWidget* parent) : QWidget(parent), m_table(table) {
    setObjectName(QStringLiteral("page%1").arg(table.stem));
    auto* layout = new QHBoxLayout(this);
    auto* left = new QWidget(this);
    auto* right = new QWidget(this);
    layout->addWidget(left, 3);
    layout->addWidget(right, 4);
    buildList(left);
    buildRecord(right);
}

void MasterPage::buildList(QWidget* left) {
    auto* box = new QVBoxLayout(left);
    box->setContentsMargins(0, 0, 0, 0);
    auto* cells = new QHBoxLayout;
    cells->setSpacing(0);
    // Cell 0 filters the number and cell 1 the name; filter() reads both without a test, so both
    // must exist. Further list columns get no cell, just the stretch below that keeps the cells
    // over the left part.
    for (int c = 0; c < 2; ++c) {
        auto* cell = new QLineEdit(left);
        cell->setObjectName(QStringLiteral("flt%1%2").arg(m_table.stem).arg(c));
        cells->addWidget(cell, c == 0 ? 1 : 3);
        m_cells.insert(c, cell);
    }
    if (m_table.columns.size() > 2)
        cells->addStretch(2);
    box->addLayout(cells);

    m_grid = new QTableView(left);
    m_grid->setObjectName(QStringLiteral("grd%1").arg(m_table.stem));
    m_model = new MasterListModel(m_table, m_grid);
    m_grid->setModel(m_model);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 6);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->horizontalHeader()->setSectionsClickable(true);
    m_grid->setColumnWidth(0, 70);
    box->addWidget(m_grid, 1);

    auto* bottom = new QHBoxLayout;
    m_navigator = new QWidget(left);
    m_navigator->setObjectName(QStringLiteral("dat%1").arg(m_table.stem));
    auto* nav = new QHBoxLayout(m_navigator);
    nav->setContentsMargins(0, 0, 0, 0);
    const char* arrows[] = {"|<", "<", ">", ">|"};
    const char* names[] = {"First", "Previous", "Next", "Last"};
    for (int i = 0; i < 4; ++i) {
        auto* b = new QToolButton(m_navigator);
        b->setObjectName(QStringLiteral("nav%1%2").arg(m_table.stem, QString::fromLatin1(names[i])));
        b->setText(QString::fromLatin1(arrows[i]));
        nav->addWidget(b);
    }
    bottom->addWidget(m_navigator);
    auto* label = new QLabel(QStringLiteral(" Filter:"), left);
    label->setObjectName(QStringLiteral("pan%1filter").arg(m_table.stem.toLower()));
    bottom->addWidget(label);
    m_filterList = new QComboBox(left);
    m_filterList->setObjectName(QStringLiteral("cbo%1").arg(m_table.stem));
    bottom->addWidget(m_filterList, 1);
    m_filterButton = new QPushButton(QStringLiteral("..."), left);
    m_filterButton->setObjectName(QStringLiteral("cmd%1").arg(m_table.stem));
    // In a dialog, Qt would otherwise let the Enter key press this button.
    m_filterButton->setAutoDefault(false);
    m_filterButton->setFixedWidth(m_filterButton->fontMetrics().horizontalAdvance(QStringLiteral("....")) +
                                  12);
    bottom->addWidget(m_filterButton);
    box->addLayout(bottom);
}

// Creates the widget for one field; buildRecord names and places it. A period needs two option
// buttons: the month button is returned and becomes the field's input, while the year button is
// kept in m_yearOption, so a table can have one period field at most. Sharing a parent makes the
// two exclude each other.
QWidget* MasterPage::makeInput(const FieldSpec& f, QWidget* parent) {
    switch (f.kind) {
    case FieldKind::Check: {
        auto* c = new QCheckBox(QStringLiteral("Aktiv"), parent);
        return c;
    }
    case FieldKind::Memo:
        return new QPlainTextEdit(parent);
    case FieldKind::Period: {
        auto* year = new QRadioButton(QStringLiteral("pro Jahr"), parent);
        year->setObjectName(QStringLiteral("optadressenjahr"));
        m_yearOption = year;
        return new QRadioButton(QStringLiteral("pro Monat"), parent);
    }
    default: {
        auto* e = new QLineEdit(parent);
        if (f.maxLength > 0)
            e->setMaxLength(f.maxLength);
        if (f.kind != FieldKind::Text)
            e->setAlignment(Qt::AlignRight);
        return e;
    }
    }
}

void MasterPage::buildRecord(QWidget* right) {
    auto* box = new QVBoxLayout(right);
    box->setContentsMargins(0, 0, 0, 0);
    m_recordTab = new QTabWidget(right);
    m_recordTab->setObjectName(QStringLiteral("tab%1").arg(m_table.stem));
    box->addWidget(m_recordTab);
    auto* data = new QWidget(m_recordTab);
    auto* remark = new QWidget(m_recordTab);
    m_recordTab->addTab(data, QStringLiteral("Daten"));
    m_recordTab->addTab(remark, QStringLiteral("Anmerkung"));
    auto* grid = new QGridLayout(data);
    grid->setColumnStretch(1, 1);
    auto* remarkLayout = new QVBoxLayout(remark);
    int row = 0;
    // The check box has to come before Nummer in the field list: it is held here until the row of
    // Nummer is built and gets a place in the grid only there.
    QWidget* activeBox = nullptr;
    for (const FieldSpec& f : m_table.fields) {
        QWidget* parent = f.kind == FieldKind::Memo ? remark : data;
        QWidget* w = makeInput(f, parent);
        w->setObjectName(f.control);
        m_inputs.insert(f.column, w);
        if (f.kind == FieldKind::Check) {
            activeBox = w; // stands to the right of the number
            continue;
        }
        if (f.kind == FieldKind::Memo) {
            remarkLayout->addWidget(w);
            continue;
        }
        // The pair stands beside the field before it and takes no row of its own: after three
        // ordinary fields row is 3 and the pair goes to row 2. An ordinary field must therefore
        // come first.
        if (f.kind == FieldKind::Period) {
            auto* pair = new QHBoxLayout;
            pair->addWidget(m_yearOption);
            pair->addWidget(w);
            pair->addStretch(1);
            grid->addLayout(pair, row - 1, 2);
            continue;
        }
        auto* label = new QLabel(f.caption, data);
        label->setObjectName(f.label);
        grid->addWidget(label, row, 0);
        grid->addWidget(w, row, 1);
        if (f.column == QLatin1String("Nummer") && activeBox)
            grid->addWidget(activeBox, row, 2);
        if (m_table.page == SupplierPage && f.column == QLatin1String("Code")) {
            m_einlesen = new EnterButton(QStringLiteral("Einlesen"), data);
            m_einlesen->setObjectName(QStringLiteral("cmdeinlesen"));
            grid->addWidget(m_einlesen, row, 2);
        }
        ++row;
    }
    // The empty last row takes the spare height and keeps the fields together at the top.
    grid->setRowStretch(row, 1);
}

QList<QWidget*> MasterPage::inputs() const {
    QList<QWidget*> list;
    for (const FieldSpec& f : m_table.fields) {
        list << input(f);
        if (f.kind == FieldKind::Period)
            list << m_yearOption;
    }
    return list;
}

const FieldSpec* MasterPage::fieldOf(const QObject* widget) const {
    for (const FieldSpec& f : m_table.fields)
        if (input(f) == widget || (f.kind == FieldKind::Period && widget == m_yearOption))
            return &f;
    return nullptr;
}

// Check boxes and option buttons have no text here and give an empty string.
QString MasterPage::inputText(const FieldSpec& f) const {
    QWidget* w = input(f);
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->text();
    if (auto* p = qobject_cast<QPlainTextEdit*>(w))
        return p->toPlainText();
    return QString();
}

void MasterPage::setInputText(const FieldSpec& f, const QString& text) {
    QWidget* w = input(f);
    if (auto* e = qobject_cast<QLineEdit*>(w))
        e->setText(text);
    else if (auto* p = qobject_cast<QPlainTextEdit*>(w))
        p->setPlainText(text);
}

// Reads the fields into the types that saveRecord binds: whole numbers, doubles, strings, or, for
// a number that can't be read, an invalid QVariant, which ends up as NULL. A blank number is read
// as 0, not as missing.
Values MasterPage::values(const QLocale& locale) const {
    Values v;
    for (const FieldSpec& f : m_table.fields) {
        QWidget* w = input(f);
        switch (f.kind) {
        case FieldKind::Check:
        case FieldKind::Period:
            // The period's input is the month button, so 1 means per month and 0 per year.
            v.insert(f.column, qint64(qobject_cast<QAbstractButton*>(w)->isChecked() ? 1 : 0));
            break;
        case FieldKind::Whole:
            if (const auto n = parseNumber(inputText(f), locale))
                v.insert(f.column, qint64(std::llround(*n)));
            else
                v.insert(f.column, QVariant());
            break;
        case FieldKind::Decimal:
            // Rounded to two decimals, so 12.346 is written as 12.35.
            if (const auto n = parseNumber(inputText(f), locale))
                v.insert(f.column, std::round(*n * 100.0) / 100.0);
            else
                v.insert(f.column, QVariant());
            break;
        case FieldKind::Text: {
            // A stored text longer than the field's limit is written back whole unless it was edited.
            const QString shown = inputText(f);
            // With a limit of 40, a stored text of 50 characters shows 40; if these still match
            // m_shownTexts, all 50 are written.
            const auto stored = m_storedTexts.constFind(f.column);
            v.insert(f.column, stored != m_storedTexts.cend() && shown == m_shownTexts.value(f.column)
                                   ? *stored
                                   : shown.trimmed());
            break;
        }
        case FieldKind::Memo:
            v.insert(f.column, inputText(f));
            break;
        }
    }
    return v;
}

// Filling the fields emits change signals such as textChanged, so handlers connected to those also
// run while a record is loaded.
void MasterPage::showValues(const Values& values, const QLocale& locale) {
    for (const FieldSpec& f : m_table.fields) {
        const QVariant v = values.value(f.column);
        QWidget* w = input(f);
        switch (f.kind) {
        case FieldKind::Check:
            qobject_cast<QCheckBox*>(w)->setChecked(v.toLongLong() == 1);
            break;
        // Checking one button of the pair unchecks the other; a missing value selects the year.
        case FieldKind::Period:
            (v.toLongLong() == 1 ? qobject_cast<QRadioButton*>(w) : qobject_cast<QRadioButton*>(m_yearOption))
                ->setChecked(true);
            break;
        case FieldKind::Whole:
        case FieldKind::Decimal: {
            const int decimals = f.kind == FieldKind::Decimal ? 2 : 0;
            // The record number is recognised by address, so numberField() must return a reference
            // into fields. It is shown without grouping, as 1234 and not as "1.234" under a German
            // locale.
            const bool plain = &f == &m_table.numberField();
            setInputText(f, !v.isValid() ? QString()
                            : plain      ? QString::number(v.toLongLong())
                                         : formatNumber(v.toDouble(), decimals, locale));
            break;
        }
        case FieldKind::Text:
            setInputText(f, v.toString().trimmed());
            m_storedTexts.insert(f.column, v.toString().trimmed());
            // Read back from the field, since QLineEdit cuts the text to its limit.
            m_shownTexts.insert(f.column, inputText(f));
            break;
        case FieldKind::Memo:
            setInputText(f, v.toString());
            break;
        }
    }
}

// The number field gets no default and stays blank. Going through showValues also replaces the
// remembered texts of the record shown before, so values() can't write them into the new one.
void MasterPage::clearForNew(const QLocale& locale) {
    Values v;
    for (const FieldSpec& f : m_table.fields) {
        if (f.kind == FieldKind::Check)
            v.insert(f.column, qint64(1));
        else if (f.kind == FieldKind::Period)
            v.insert(f.column, qint64(0));
        else if ((f.kind == FieldKind::Whole || f.kind == FieldKind::Decimal) && &f != &m_table.numberField())
            v.insert(f.column, 0.0);
    }
    showValues(v, locale);
}

void MasterPage::setInputsEnabled(bool enabled) {
    for (QWidget* w : inputs())
        w->setEnabled(enabled);
    if (m_einlesen)
        m_einlesen->setEnabled(enabled);
}

ListFilter MasterPage::filter() const {
    ListFilter f;
    f.number = m_cells.value(0)->text();
    f.name = m_cells.value(1)->text();
    // A filter list without a current entry counts as standing on its first one.
    f.active = m_filterList->currentIndex() < 0 ? 0 : m_filterList->currentIndex();
    f.order = order;
    return f;
}

std::optional<qint64> MasterPage::currentRecord() const {
    const QModelIndex i = m_grid->currentIndex();
    if (!i.isValid() || i.row() >= m_model->rowCount())
        return std::nullopt;
    return m_model->lnummer(i.row());
}

bool MasterPage::hasRecords() const {
    return m_model->rowCount() > 0;
}

} // namespace kvt::masterdata
