/*
 * Builds the designer pages for list reports: paper and text lines, tables with their columns, and
 * the sort order of the query's rows. The pages keep little beyond the selection; refresh()
 * rebuilds the widgets from the project, and handlers turn the inputs into edits passed to push().
 * Selections are positions, so refreshing clamps or looks them up again after the lists have
 * changed. Signals are blocked while lists with selection handlers are refilled, because their
 * handlers would otherwise overwrite the selection or start another refresh. Several handlers
 * select a new or moved row right after push(), which relies on the page having been refreshed by
 * then.
 */
#include "reports/designer/ListPages.h"

#include "texts/Catalogue.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kvt::report {

namespace {

using namespace ui;

// The entries must stay in the order of the Align values: ColumnsPanel::refreshSection() looks up
// the text for the grid by using the enum value as the index.
QComboBox* alignChoice(QWidget* parent, const char* name) {
    return choice(
        parent, name,
        {{int(Align::Left), "links"}, {int(Align::Center), "mittig"}, {int(Align::Right), "rechts"}});
}

// Sizes are in millimetres and in portrait, w being the shorter side. PagePanel::refresh() depends
// on this when it compares the shorter side of the page with w.
struct Paper {
    const char* name;
    double w, h;
};
// The position in this table is also the index in the paper box. New sizes can be added here
// without touching the handlers, which take the count from std::size.
constexpr Paper Papers[] = {{"A4", 210, 297}, {"A5", 148, 210}, {"A3", 297, 420}, {"Letter", 215.9, 279.4}};

} // namespace

using namespace ui;

PagePanel::PagePanel(DesignContext& context, QWidget* parent) : QWidget(parent), m_c(context) {
    setObjectName(QStringLiteral("panSeite"));
    auto* paper = new QGroupBox(QStringLiteral("Papier"), this);
    paper->setObjectName(QStringLiteral("fraPapier"));
    m_paper = new QComboBox(paper);
    m_paper->setObjectName(QStringLiteral("cboPapier"));
    for (const Paper& p : Papers)
        m_paper->addItem(QLatin1String(p.name));
    // Added after the named sizes, so its index equals std::size(Papers), 4 for the present table.
    // Both the handler below and refresh() use that index for a custom size.
    m_paper->addItem(catalogueText(QStringLiteral("ReportDesigner"), QStringLiteral("cboPapier"),
                                   QStringLiteral("Eigene"), QStringLiteral("eigene Größe")));
    m_portrait = new QRadioButton(QStringLiteral("Hochformat"), paper);
    m_portrait->setObjectName(QStringLiteral("optHochformat"));
    m_landscape = new QRadioButton(QStringLiteral("Querformat"), paper);
    m_landscape->setObjectName(QStringLiteral("optQuerformat"));
    m_width = new MmSpin(QStringLiteral("txtPapierBreite"), 20, 2000, paper);
    m_height = new MmSpin(QStringLiteral("txtPapierHoehe"), 20, 2000, paper);
    m_left = new MmSpin(QStringLiteral("txtRandLinks"), 0, 100, paper);
    m_top = new MmSpin(QStringLiteral("txtRandOben"), 0, 100, paper);
    m_right = new MmSpin(QStringLiteral("txtRandRechts"), 0, 100, paper);
    m_bottom = new MmSpin(QStringLiteral("txtRandUnten"), 0, 100, paper);
    auto* form = new QFormLayout(paper);
    auto* orientation = new QHBoxLayout;
    orientation->addWidget(m_paper);
    orientation->addWidget(m_portrait);
    orientation->addWidget(m_landscape);
    form->addRow(caption(paper, "lblPapier", "Format:"), orientation);
    form->addRow(caption(paper, "lblPapierBreite", "Breite:"), m_width);
    form->addRow(caption(paper, "lblPapierHoehe", "Höhe:"), m_height);
    auto* margins = new QHBoxLayout;
    for (MmSpin* s : {m_left, m_top, m_right, m_bottom})
        margins->addWidget(s);
    form->addRow(caption(paper, "lblRaender", "Ränder links, oben, rechts, unten:"), margins);

    auto* texts = new QGroupBox(QStringLiteral("Textzeilen"), this);
    texts->setObjectName(QStringLiteral("fraTextzeilen"));
    m_band = choice(texts, "cboBereich",
                    {{int(edit::Band::PageHeader), "Seitenkopf"},
                     {int(edit::Band::Title), "Titel (erste Seite)"},
                     {int(edit::Band::Summary), "Zusammenfassung (Ende)"},
                     {int(edit::Band::PageFooter), "Seitenfuß"}});
    m_lines = new QListWidget(texts);
    m_lines->setObjectName(QStringLiteral("lstZeilen"));
    m_expression = new ExpressionField(context, QStringLiteral("txtZeilenAusdruck"),
                                       QStringLiteral("panZeilenFehler"), texts);
    m_align = alignChoice(texts, "cboZeilenAusrichtung");
    m_font = new FontRow(QStringLiteral("Zeilen"), texts);
    QPushButton* add = button(texts, "cmdZeileNeu", "Neue Zeile");
    QPushButton* remove = button(texts, "cmdZeileLoeschen", "Zeile löschen");
    QPushButton* up = button(texts, "cmdZeileHoch", "Nach oben");
    QPushButton* down = button(texts, "cmdZeileRunter", "Nach unten");
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {add, remove, up, down})
        buttons->addWidget(b);
    auto* tform = new QFormLayout(texts);
    tform->addRow(caption(texts, "lblBereich", "Bereich:"), m_band);
    tform->addRow(m_lines);
    tform->addRow(buttons);
    tform->addRow(caption(texts, "lblZeilenAusdruck", "Ausdruck:"), m_expression);
    tform->addRow(caption(texts, "lblZeilenAusrichtung", "Ausrichtung:"), m_align);
    tform->addRow(caption(texts, "lblZeilenSchrift", "Schrift:"), m_font);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(paper);
    layout->addWidget(texts, 1);

    // Six inputs share one handler because the page setup is stored as a whole.
    for (MmSpin* s : {m_width, m_height, m_left, m_top, m_right, m_bottom})
        connect(s, &MmSpin::committed, this, &PagePanel::commitPage);
    // Picking a named size keeps the chosen orientation: A4 with landscape checked gives width 297
    // and height 210. The entry for a custom size changes nothing, as the user then types the
    // measures.
    connect(m_paper, &QComboBox::activated, this, [this](int i) {
        if (i >= int(std::size(Papers)))
            return;
        const bool landscape = m_landscape->isChecked();
        // show() emits no signal, so both measures can be set before the one commit; committing in
        // between would store a page with one old and one new side.
        m_width->show(landscape ? Papers[i].h : Papers[i].w);
        m_height->show(landscape ? Papers[i].w : Papers[i].h);
        commitPage();
    });
    // Orientation is not stored separately; it follows from which side is longer. Clicking
    // landscape on a 210 x 297 page swaps it to 297 x 210, and clicking the button that already
    // applies leaves the measures as they are.
    for (QRadioButton* o : {m_portrait, m_landscape})
        connect(o, &QRadioButton::clicked, this, [this] {
            // Both values are read before either is shown, since the first show() would overwrite
            // one of them.
            const double a = m_width->value(), b = m_height->value();
            const bool landscape = m_landscape->isChecked();
            m_width->show(landscape ? qMax(a, b) : qMin(a, b));
            m_height->show(landscape ? qMin(a, b) : qMax(a, b));
            commitPage();
        });
    // Another band has its own lines, so the complete page is refreshed. The current row number is
    // kept across the switch if the new band has that many lines.
    connect(m_band, &QComboBox::currentIndexChanged, this, &PagePanel::refresh);
    // The lambda drops the row argument because refresh() asks the list itself. There is no
    // endless loop, as refresh() blocks the list's signals while it refills it.
    connect(m_lines, &QListWidget::currentRowChanged, this, [this] { refresh(); });
    connect(m_expression, &ExpressionField::accepted, this, &PagePanel::commitLine);
    connect(m_align, &QComboBox::activated, this, &PagePanel::commitLine);
    connect(m_font, &FontRow::changed, this, &PagePanel::commitLine);
    // Inserts after the current line: row 1 gives position 2, and an empty list, whose row is -1,
    // gives position 0. The selection moves to the new line once the edit is taken.
    connect(add, &QPushButton::clicked, this, [this] {
        const int at = line() + 1;
        if (m_c.push(
                catalogueText(QStringLiteral("ReportDesigner"), QStringLiteral("cmdZeileNeu"),
                              QStringLiteral("caption"), QStringLiteral("Neue Zeile")),
                [&](Project& p) {
                    // A new line starts with a quoted empty string as its expression, left aligned
                    // and with the default FontSpec.
                    return edit::addLine(p, band(), at, TextLine{QStringLiteral("\"\""), Align::Left, {}});
                }))
            m_lines->setCurrentRow(at);
    });
    // band() and line() are evaluated inside the edit, so they must still give the old selection
    // when it runs. With no line selected, -1 is handed to edit::deleteLine.
    connect(remove, &QPushButton::clicked, this, [this] {
        m_c.push(catalogueText(QStringLiteral("ReportDesigner"), QStringLiteral("cmdZeileLoeschen"),
                               QStringLiteral("caption"), QStringLiteral("Zeile löschen")),
                 [&](Project& p) { return edit::deleteLine(p, band(), line()); });
    });
    // One loop serves both buttons, differing in the step of -1 or 1. The init capture by = by
    // gives the lambda its own copy of the structured binding, which C++17 does not allow to be
    // captured directly.
    for (auto [b, by] : {std::pair{up, -1}, std::pair{down, 1}})
        connect(b, &QPushButton::clicked, this, [this, by = by] {
            // The target is not checked here: moving the first line up gives -1. The selection
            // follows only when push() reports that the move was made.
            const int to = line() + by;
            if (m_c.push(catalogueText(QStringLiteral("ReportDesigner"), QStringLiteral("cmdZeileHoch"),
                                       QStringLiteral("Schritt"), QStringLiteral("Zeile verschieben")),
                         [&](Project& p) { return edit::moveLine(p, band(), line(), to); }))
                m_lines->setCurrentRow(to);
        });
}

// Reads the item data instead of the index, so the order of the entries in the box is free.
edit::Band PagePanel::band() const {
    return edit::Band(m_band->currentData().toInt());
}

// Returns -1 when no line is selected.
int PagePanel::line() const {
    return m_lines->currentRow();
}

// Shows the page measures and the lines of the chosen band. It also serves as the handler for a
// change of band or line, and as the way back after a refused page setup.
void PagePanel::refresh() {
    const Project& p = m_c.document.project();
    const PageSetup& page = p.list.page;
    m_width->show(page.widthMm);
    m_height->show(page.heightMm);
    m_left->show(page.marginLeft);
    m_top->show(page.marginTop);
    m_right->show(page.marginRight);
    m_bottom->show(page.marginBottom);
    // A square page counts as portrait. setChecked() emits no clicked signal, so the orientation
    // handler, which commits, does not run here.
    const bool landscape = page.widthMm > page.heightMm;
    m_landscape->setChecked(landscape);
    m_portrait->setChecked(!landscape);
    // Starts with the index of the custom size, which remains if nothing in the table matches.
    int paper = int(std::size(Papers));
    for (int i = 0; i < int(std::size(Papers)); ++i)
        if (qAbs(qMin(page.widthMm, page.heightMm) - Papers[i].w) < 0.5 &&
            qAbs(qMax(page.widthMm, page.heightMm) - Papers[i].h) < 0.5)
            paper = i;
    m_paper->setCurrentIndex(paper);

    const QList<TextLine>& lines = edit::lines(p, band());
    // Yields a valid row or -1. No selection becomes row 0; row 2 with two lines left becomes 1;
    // for an empty band the upper bound is -1, which wins over the 0 from qMax.
    const int row = qMin(qMax(0, m_lines->currentRow()), int(lines.size()) - 1);
    {
        // clear() and setCurrentRow() would otherwise emit currentRowChanged and enter refresh()
        // again while the list is half filled.
        const QSignalBlocker block(m_lines);
        m_lines->clear();
        for (const TextLine& l : lines)
            m_lines->addItem(l.expression);
        m_lines->setCurrentRow(row);
    }
    const bool has = row >= 0;
    for (QWidget* w : std::initializer_list<QWidget*>{m_expression, m_align, m_font})
        w->setEnabled(has);
    // With no line there is nothing to read from lines[row]; the expression is emptied so that the
    // text of a deleted line does not linger.
    if (!has) {
        m_expression->setText({});
        return;
    }
    m_expression->setText(lines[row].expression);
    select(m_align, int(lines[row].align));
    m_font->setFont(lines[row].font);
}

void PagePanel::commitPage() {
    // The values are matched by position, so their order has to follow the members of PageSetup:
    // width, height, then the margins left, top, right, bottom.
    PageSetup page{m_width->value(), m_height->value(), m_left->value(),
                   m_top->value(),   m_right->value(),  m_bottom->value()};
    if (!m_c.push(
            catalogueText(QStringLiteral("ReportDesigner"), QStringLiteral("fraPapier"),
                          QStringLiteral("caption"), QStringLiteral("Papier")),
            [&](Project& p) { return edit::setPage(p, page); }, ProjectCommand::PageProperty))
        refresh(); // refused (margins wider than the paper): the fields show the project again
}

// Stores expression, alignment and font of the selected line together. While the expression is
// refused nothing is stored, so an alignment chosen in that state waits for the next successful
// commit.
void PagePanel::commitLine() {
    const int at = line();
    const TextLine l{m_expression->text(), Align(m_align->currentData().toInt()), m_font->font()};
    if (m_expression->refused())
        return;
    m_c.push(
        catalogueText(QStringLiteral("ReportDesigner"), QStringLiteral("lblZeilenAusdruck"),
                      QStringLiteral("caption"), QStringLiteral("Ausdruck:")),
        [&](Project& p) { return edit::setLine(p, band(), at, l); }, ProjectCommand::LineProperty,
        QStringLiteral("%1/%2").arg(int(band())).arg(at));
}

// Three levels depend on each other here: the table box determines the section, the section fills
// the grid, and the grid's current row determines which column the editor below shows. A row of
// the grid stands for one column of the report.
ColumnsPanel::ColumnsPanel(DesignContext& context, QWidget* parent) : QWidget(parent), m_c(context) {
    setObjectName(QStringLiteral("panSpalten"));
    m_section = new QComboBox(this);
    m_section->setObjectName(QStringLiteral("cboTabelle"));
    m_newTable = new QComboBox(this);
    m_newTable->setObjectName(QStringLiteral("cboNeueTabelle"));
    // The list of tables is read once, when the page is built; refresh() does not renew it.
    m_newTable->addItems(context.source.tables());
    QPushButton* addTable = button(this, "cmdTabelleNeu", "Tabelle hinzufügen");
    QPushButton* addSub = button(this, "cmdUntertabelleNeu", "Als Untertabelle");
    QPushButton* removeTable = button(this, "cmdTabelleLoeschen", "Tabelle entfernen");
    m_tableSort = new QComboBox(this);
    m_tableSort->setObjectName(QStringLiteral("cboTabellenSortierung"));
    m_header = new QCheckBox(QStringLiteral("Spaltenköpfe drucken"), this);
    m_header->setObjectName(QStringLiteral("chkKopfzeile"));
    m_indent = new MmSpin(QStringLiteral("txtEinzug"), 0, 200, this);
    m_groupBy = new ExpressionField(context, QStringLiteral("txtGruppierung"),
                                    QStringLiteral("panGruppierungFehler"), this);

    // The six headings, and their order, correspond to the cells assembled in refreshSection(); a
    // new one has to be added in both places and in the count.
    m_grid = new QTableWidget(0, 6, this);
    m_grid->setObjectName(QStringLiteral("grdSpalten"));
    const char* heads[] = {"Titel", "Ausdruck", "Format", "Breite", "Ausrichtung", "Summe"};
    for (int i = 0; i < 6; ++i) {
        m_grid->setHorizontalHeaderItem(i, new QTableWidgetItem(QString::fromUtf8(heads[i])));
        // The German text is stored a second time under Qt::UserRole, so it stays available if the
        // displayed heading is replaced. The header item must be set first, because the table
        // widget's model keeps header data in that item.
        m_grid->model()->setHeaderData(i, Qt::Horizontal, QString::fromUtf8(heads[i]), Qt::UserRole);
    }
    // Whole-row, single selection without editing in the cells: the grid is an index to the
    // columns, and changes are made in the editor group, where the expression can be checked.
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_grid->verticalHeader()->hide();
    QPushButton* add = button(this, "cmdSpalteNeu", "Neue Spalte");
    QPushButton* remove = button(this, "cmdSpalteLoeschen", "Spalte löschen");
    QPushButton* left = button(this, "cmdSpalteLinks", "Nach links");
    QPushButton* right = button(this, "cmdSpalteRechts", "Nach rechts");

    auto* editor = new QGroupBox(QStringLiteral("Spalte"), this);
    editor->setObjectName(QStringLiteral("fraSpalte"));
    m_title = new QLineEdit(editor);
    m_title->setObjectName(QStringLiteral("txtTitel"));
    m_expression = new ExpressionField(context, QStringLiteral("txtAusdruck"),
                                       QStringLiteral("panAusdruckFehler"), editor);
    // The item data is the format string stored in the column; the first entry carries an empty
    // one. refreshColumn() may append further entries for formats not listed here.
    m_format = choice(editor, "cboFormat",
                      {{QString(), "wie geliefert"},
                       {QStringLiteral("N0"), "Zahl ohne Dezimalen"},
                       {QStringLiteral("N1"), "Zahl, 1 Dezimale"},
                       {QStringLiteral("N2"), "Zahl, 2 Dezimalen"},
                       {QStringLiteral("N3"), "Zahl, 3 Dezimalen"},
                       {QStringLiteral("D"), "Datum"},
                       {QStringLiteral("T"), "Uhrzeit"}});
    m_width = new MmSpin(QStringLiteral("txtSpaltenBreite"), 1, 1000, editor);
    m_align = alignChoice(editor, "cboAusrichtung");
    m_font = new FontRow(QStringLiteral("Spalten"), editor);
    // As with the alignment, refreshSection() finds the grid text by enum value, so the entries
    // must keep the order of the Aggregate values.
    m_aggregate = choice(editor, "cboSumme",
                         {{int(Aggregate::None), "keine"},
                          {int(Aggregate::Sum), "Summe"},
                          {int(Aggregate::Count), "Anzahl"},
                          {int(Aggregate::Average), "Mittelwert"},
                          {int(Aggregate::Min), "Minimum"},
                          {int(Aggregate::Max), "Maximum"}});
    m_scope = choice(editor, "cboSummenBereich",
                     {{int(SumScope::Table), "je Tabelle"},
                      {int(SumScope::Page), "je Seite"},
                      {int(SumScope::Report), "ganzer Bericht"},
                      {int(SumScope::Group), "je Gruppe"}});
    auto* form = new QFormLayout(editor);
    form->addRow(caption(editor, "lblTitel", "Titel:"), m_title);
    form->addRow(caption(editor, "lblAusdruck", "Ausdruck:"), m_expression);
    form->addRow(caption(editor, "lblFormat", "Format:"), m_format);
    form->addRow(caption(editor, "lblSpaltenBreite", "Breite:"), m_width);
    form->addRow(caption(editor, "lblAusrichtung", "Ausrichtung:"), m_align);
    form->addRow(caption(editor, "lblSpaltenSchrift", "Schrift:"), m_font);
    auto* sums = new QHBoxLayout;
    sums->addWidget(m_aggregate);
    sums->addWidget(m_scope);
    form->addRow(caption(editor, "lblSumme", "Summe am Ende:"), sums);

    auto* table = new QFormLayout;
    auto* tableRow = new QHBoxLayout;
    tableRow->addWidget(m_section, 1);
    tableRow->addWidget(removeTable);
    table->addRow(caption(this, "lblTabelle", "Tabelle:"), tableRow);
    // Over a query the widgets for adding and sorting tables have no use and get no layout row.
    if (!context.source.overQuery()) {
        auto* newRow = new QHBoxLayout;
        newRow->addWidget(m_newTable, 1);
        newRow->addWidget(addTable);
        newRow->addWidget(addSub);
        table->addRow(caption(this, "lblNeueTabelle", "Neue Tabelle:"), newRow);
        table->addRow(caption(this, "lblTabellenSortierung", "Sortierung der Tabelle:"), m_tableSort);
    } else {
        // As children of the panel outside any layout they would appear at its top left corner if
        // not hidden. They still have to exist: refreshSection() fills m_tableSort and
        // commitTable() reads the stored order back from it.
        for (QWidget* w : std::initializer_list<QWidget*>{m_newTable, addTable, addSub, m_tableSort})
            w->hide();
    }
    table->addRow(caption(this, "lblGruppierung", "Zwischensumme bei Wechsel von:"), m_groupBy);
    auto* look = new QHBoxLayout;
    look->addWidget(m_header);
    look->addWidget(caption(this, "lblEinzug", "Einzug:"));
    look->addWidget(m_indent);
    table->addRow(look);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {add, remove, left, right})
        buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(table);
    layout->addWidget(m_grid, 1);
    layout->addLayout(buttons);
    layout->addWidget(editor);

    // Another table starts with its first column; refreshSection() turns the 0 into -1 if the
    // table has none.
    connect(m_section, &QComboBox::currentIndexChanged, this, [this] {
        m_column = 0;
        refreshSection();
    });
    // The grid's row is the report column's index. The signal also comes when just the cell within
    // the row changes, which merely shows the same column again.
    connect(m_grid, &QTableWidget::currentCellChanged, this, [this](int row) {
        m_column = row;
        refreshColumn();
    });
    connect(m_title, &QLineEdit::editingFinished, this, &ColumnsPanel::commitColumn);
    connect(m_expression, &ExpressionField::accepted, this, &ColumnsPanel::commitColumn);
    connect(m_width, &MmSpin::committed, this, &ColumnsPanel::commitColumn);
    connect(m_font, &FontRow::changed, this, &ColumnsPanel::commitColumn);
    // activated leaves out changes made by code, so filling these boxes in refreshColumn() does
    // not commit a column that is only partly shown.
    for (QComboBox* box : {m_format, m_align, m_aggregate, m_scope})
        connect(box, &QComboBox::activated, this, &ColumnsPanel::commitColumn);
    connect(m_tableSort, &QComboBox::activated, this, &ColumnsPanel::commitTable);
    connect(m_header, &QCheckBox::clicked, this, &ColumnsPanel::commitTable);
    connect(m_indent, &MmSpin::committed, this, &ColumnsPanel::commitTable);
    // The grouping expression has its own edit instead of a place in commitTable(), so sort order,
    // header and indent can be changed while its text is refused.
    connect(m_groupBy, &ExpressionField::accepted, this, [this](const QString& text) {
        const edit::SectionPath path = currentPath();
        m_c.push(catalogueText(QStringLiteral("ReportDesigner"), QStringLiteral("lblGruppierung"),
                               QStringLiteral("caption"), QStringLiteral("Zwischensumme bei Wechsel von:")),
                 [&](Project& p) { return edit::setGroupBy(p, path, text); });
    });
    connect(add, &QPushButton::clicked, this, &ColumnsPanel::addColumn);
    connect(remove, &QPushButton::clicked, this, &ColumnsPanel::deleteColumn);
    connect(left, &QPushButton::clicked, this, [this] { moveColumn(-1); });
    connect(right, &QPushButton::clicked, this, [this] { moveColumn(1); });
    // this-> is required, because the local button of the same name hides the member function.
    connect(addTable, &QPushButton::clicked, this, [this] { this->addTable(false); });
    connect(addSub, &QPushButton::clicked, this, [this] { this->addTable(true); });
    connect(removeTable, &QPushButton::clicked, this, &ColumnsPanel::deleteTable);
}

// Turns the item data of the table box back into a path of indexes, outermost table first: {1, 0}
// is the first sub-table of the second table. Without a current entry the path is empty, and the
// callers then have to cope with a null section or an empty parent.
edit::SectionPath ColumnsPanel::currentPath() const {
    const QVariantList v = m_section->currentData().toList();
    edit::SectionPath path;
    for (const QVariant& i : v)
        path << i.toInt();
    return path;
}

int ColumnsPanel::currentColumn() const {
    return m_column;
}

// Selecting the cell triggers the grid's handler, which sets m_column and fills the editor. The
// grid must already have the row, so after an insertion this depends on the refilled grid.
void ColumnsPanel::selectColumn(int index) {
    m_grid->setCurrentCell(index, 0);
}

void ColumnsPanel::refresh() {
    const Project& p = m_c.document.project();
    // Remembered before the box is cleared, since currentPath() reads from that box.
    const edit::SectionPath keep = currentPath();
    {
        // Both clear() and the first addItem() change the current index; unblocked, that would
        // reset m_column to 0 and refresh the section on unfinished data.
        const QSignalBlocker block(m_section);
        m_section->clear();
        for (const edit::SectionPath& path : edit::sectionPaths(p)) {
            QStringList names;
            QVariantList data;
            // Walks the prefixes of the path to collect the names of the enclosing tables: for {0,
            // 1} it asks for the sections {0} and {0, 1}, and the names are joined from the
            // outside in.
            for (int k = 1; k <= path.size(); ++k)
                names << edit::section(p, path.first(k))->table;
            for (int i : path)
                data << i;
            const QString shown = names.join(QStringLiteral(" › "));
            // A table without a name is shown by its position counted from 1, so path {0} appears
            // as (1).
            m_section->addItem(shown.isEmpty() ? QStringLiteral("(%1)").arg(path.first() + 1) : shown, data);
        }
        QVariantList k;
        for (int i : keep)
            k << i;
        // Looks the former path up again and falls back to the first table if it is gone. A path
        // holds positions, so after a deletion the same path may denote the table that moved up.
        m_section->setCurrentIndex(qMax(0, m_section->findData(k)));
    }
    refreshSection();
}

// Fills the table's properties and the grid for the current path. A null section, as for a project
// without tables, leaves the grid empty, m_column at -1 and the table inputs disabled.
void ColumnsPanel::refreshSection() {
    const TableSection* s = edit::section(m_c.document.project(), currentPath());
    {
        // The blocker on the grid matters most: changing its rows or current cell would call the
        // handler and overwrite m_column before it has been clamped below.
        const QSignalBlocker a(m_tableSort), b(m_header), c(m_grid);
        m_tableSort->clear();
        m_tableSort->addItem(catalogueText(QStringLiteral("ReportDesigner"),
                                           QStringLiteral("cboTabellenSortierung"), QStringLiteral("Ohne"),
                                           QStringLiteral("wie gespeichert")),
                             QString());
        if (s) {
            // The suffix is replaced by a sign: a name followed by " DESC" loses 5 characters and
            // gets [-], anything else loses 4 and gets [+]. This expects entries without " DESC"
            // to end in " ASC". The full text remains as item data.
            for (const QString& order : m_c.source.sortOrders(s->table))
                m_tableSort->addItem(order.endsWith(QLatin1String(" DESC"))
                                         ? order.chopped(5) + QStringLiteral(" [-]")
                                         : order.chopped(4) + QStringLiteral(" [+]"),
                                     order);
            // An order the source does not offer is added as it stands. Otherwise the box would
            // fall back to the first entry, and the next commitTable() would store an empty order
            // in its place.
            if (!s->sortOrder.isEmpty() && m_tableSort->findData(s->sortOrder) < 0)
                m_tableSort->addItem(s->sortOrder, s->sortOrder);
            m_tableSort->setCurrentIndex(qMax(0, m_tableSort->findData(s->sortOrder)));
            m_header->setChecked(s->header);
            m_indent->show(s->indentMm);
            m_groupBy->setText(s->groupBy);
        }
        // Resizing keeps the items of surviving rows; setItem() below replaces them, and the table
        // widget owns and deletes them.
        m_grid->setRowCount(s ? int(s->columns.size()) : 0);
        for (int r = 0; s && r < s->columns.size(); ++r) {
            const Column& c = s->columns[r];
            // Alignment and aggregate are looked up by enum value, format by its data. The width
            // is written with one decimal in the input's locale, so 25 becomes 25,0 in German.
            const QStringList cells{c.title,
                                    c.expression,
                                    m_format->itemText(qMax(0, m_format->findData(c.format))),
                                    m_width->locale().toString(c.widthMm, 'f', 1),
                                    m_align->itemText(int(c.align)),
                                    m_aggregate->itemText(int(c.aggregate))};
            for (int k = 0; k < cells.size(); ++k)
                m_grid->setItem(r, k, new QTableWidgetItem(cells[k]));
        }
        // Same clamping as for the text lines, but m_column may lie outside after a table or a
        // column was removed: column 3 of a table that now has two becomes 1.
        m_column = s ? qMin(m_column, int(s->columns.size()) - 1) : -1;
        if (m_column < 0 && s && !s->columns.isEmpty())
            m_column = 0;
        m_grid->setCurrentCell(m_column, 0);
    }
    for (QWidget* w : std::initializer_list<QWidget*>{m_tableSort, m_header, m_indent})
        w->setEnabled(s != nullptr);
    // The blocked grid has not reported its current row, so the editor has to be filled from here.
    refreshColumn();
}

// Shows column m_column in the editor group. The range is checked again, because the grid's
// handler can deliver -1 when no row is current.
void ColumnsPanel::refreshColumn() {
    const TableSection* s = edit::section(m_c.document.project(), currentPath());
    const bool has = s && m_column >= 0 && m_column < s->columns.size();
    for (QWidget* w : std::initializer_list<QWidget*>{m_title, m_expression, m_format, m_width, m_align,
                                                      m_font, m_aggregate, m_scope})
        w->setEnabled(has);
    if (!has) {
        m_title->clear();
        m_expression->setText({});
        return;
    }
    // A reference into the project, not a copy: nothing below may change the project before the
    // last field is filled.
    const Column& c = s->columns[m_column];
    const QSignalBlocker block(m_title);
    m_title->setText(c.title);
    m_expression->setText(c.expression);
    select(m_format, c.format);
    // Without the extra entry, currentData() would not give the stored format, and commitColumn()
    // would replace it when, say, the width is edited. The entry stays in the box and can then be
    // chosen for other columns too.
    if (m_format->findData(c.format) < 0) { // a format written by hand stays as it is
        m_format->addItem(c.format, c.format);
        select(m_format, c.format);
    }
    m_width->show(c.widthMm);
    select(m_align, int(c.align));
    m_font->setFont(c.font);
    select(m_aggregate, int(c.aggregate));
    select(m_scope, int(c.scope));
}

// Collects the editor's inputs into a copy of the stored column and replaces it in one edit,
// whichever input fired. A refused expression holds back the other changes as well, so a text in
// error cannot reach the project by way of a new title.
void ColumnsPanel::commitColumn() {
    const TableSection* s = edit::section(m_c.document.project(), currentPath());
    if (!s || m_column < 0 || m_column >= s->columns.size() || m_expression->refused())
        return;
    Column c = s->columns[m_column];
    c.title = m_title->text();
    c.expression = m_expression->text();
    c.format = m_format->currentData().toString();
    c.widthMm = m_width->value();
    c.align = Align(m_align->currentData().toInt());
    c.font = m_font->font();
    c.aggregate = Aggregate(m_aggregate->currentData().toInt());
    c.scope = SumScope(m_scope->currentData().toInt());
    // Path and index are taken before the push, since a refresh during it may rebuild the box and
    // move the selection they are read from.
    const edit::SectionPath path = currentPath();
    const int at = m_column;
    // Section entry and column index form the merge key: 2/0 is the first column of the third
    // table in the box. Title and width of one column share it, while those of two columns differ.
    m_c.push(
        catalogueText(QStringLiteral("ReportDesigner"), QStringLiteral("fraSpalte"),
                      QStringLiteral("caption"), QStringLiteral("Spalte")),
        [&](Project& p) { return edit::setColumn(p, path, at, c); }, ProjectCommand::ColumnProperty,
        QStringLiteral("%1/%2").arg(m_section->currentIndex()).arg(at));
}

// Sort order, header and indent are written together. The order is taken from the item data, not
// from the displayed text with its [+] or [-]; the first entry yields an empty string.
void ColumnsPanel::commitTable() {
    const TableSection* s = edit::section(m_c.document.project(), currentPath());
    if (!s)
        return;
    const QString order = m_tableSort->currentData().toString();
    const bool header = m_header->isChecked();
    const double indent = m_indent->value();
    const edit::SectionPath path = currentPath();
    m_c.push(catalogueText(QStringLiteral("ReportDesigner"), QStringLiteral("lblTabelle"),
                           QStringLiteral("caption"), QStringLiteral("Tabelle:")),
             [&](Project& p) { return edit::setTableProperties(p, path, order, header, indent); });
}

void ColumnsPanel::addColumn() {
    const TableSection* s = edit::section(m_c.document.project(), currentPath());
    if (!s)
        return;
    // Inserts to the right of the current column: column 1 gives position 2. Without a current
    // column the new one goes to the end, which is 0 for an empty table.
    const int at = m_column < 0 ? int(s->columns.size()) : m_column + 1;
    Column c;
    c.title = catalogueText(QStringLiteral("ReportDesigner"), QStringLiteral("cmdSpalteNeu"),
                            QStringLiteral("Titel"), QStringLiteral("Neue Spalte"));
    // A quoted empty string is a complete expression, so the new column has one to start with.
    // Members not set here keep the defaults of Column.
    c.expression = QStringLiteral("\"\"");
    const edit::SectionPath path = currentPath();
    if (m_c.push(catalogueText(QStringLiteral("ReportDesigner"), QStringLiteral("cmdSpalteNeu"),
                               QStringLiteral("caption"), QStringLiteral("Neue Spalte")),
                 [&](Project& p) { return edit::addColumn(p, path, at, c); }))
        selectColumn(at);
}

// Used with -1 and 1. At the edges the target is -1 or the number of columns; this is left to
// edit::moveColumn, and the selection moves along only if the push succeeds.
void ColumnsPanel::moveColumn(int by) {
    const int from = m_column;
    const int to = m_column + by;
    const edit::SectionPath path = currentPath();
    if (m_c.push(catalogueText(QStringLiteral("ReportDesigner"), QStringLiteral("cmdSpalteLinks"),
                               QStringLiteral("Schritt"), QStringLiteral("Spalte verschieben")),
                 [&](Project& p) { return edit::moveColumn(p, path, from, to); }))
        selectColumn(to);
}

// The selection is not adjusted here: m_column keeps its value, and refreshSection() clamps it if
// the last column was removed.
void ColumnsPanel::deleteColumn() {
    const int at = m_column;
    const edit::SectionPath path = currentPath();
    m_c.push(catalogueText(QStringLiteral("ReportDesigner"), QStringLiteral("cmdSpalteLoeschen"),
                           QStringLiteral("caption"), QStringLiteral("Spalte löschen")),
             [&](Project& p) { return edit::deleteColumn(p, path, at); });
}

void ColumnsPanel::addTable(bool sub) {
    TableSection t;
    t.table = m_newTable->currentText();
    // An empty parent path stands for the top level. A sub-table needs a selected table as its
    // parent, so without one the function returns before any edit.
    const edit::SectionPath parent = sub ? currentPath() : edit::SectionPath();
    if (t.table.isEmpty() || (sub && parent.isEmpty()))
        return;
    if (sub) {
        // A sub-table is reached through the reference between its table and its parent's table.
        const QString up = edit::section(m_c.document.project(), parent)->table;
        // The relation's name is built from both tables, parent first: parent A and sub-table B
        // give A2B. Reversing the order would name a different relation.
        t.relation = up + u'2' + t.table;
    }
    m_c.push(catalogueText(QStringLiteral("ReportDesigner"), QStringLiteral("cmdTabelleNeu"),
                           QStringLiteral("caption"), QStringLiteral("Tabelle hinzufügen")),
             [&](Project& p) { return edit::addTable(p, parent, t); });
}

void ColumnsPanel::deleteTable() {
    // The path is copied before the push, because deleting the table changes the box it comes
    // from.
    const edit::SectionPath path = currentPath();
    m_c.push(catalogueText(QStringLiteral("ReportDesigner"), QStringLiteral("cmdTabelleLoeschen"),
                           QStringLiteral("caption"), QStringLiteral("Tabelle entfernen")),
             [&](Project& p) { return edit::deleteTable(p, path); });
}

// The sort terms shown here are derived from the project's sort line. Buttons parse that line,
// change the resulting list and write it back as a whole; the read-only field shows the line
// itself.
SortPanel::SortPanel(DesignContext& context, QWidget* parent) : QWidget(parent), m_c(context) {
    setObjectName(QStringLiteral("panSortierung"));
    m_terms = new QListWidget(this);
    m_terms->setObjectName(QStringLiteral("lstSortierung"));
    m_column = new QComboBox(this);
    m_column->setObjectName(QStringLiteral("cboSortSpalte"));
    m_up = new QRadioButton(QStringLiteral("aufsteigend"), this);
    m_up->setObjectName(QStringLiteral("optAufsteigend"));
    // One direction must be checked from the start, as the add button reads m_down and takes
    // everything else as ascending.
    m_up->setChecked(true);
    m_down = new QRadioButton(QStringLiteral("absteigend"), this);
    m_down->setObjectName(QStringLiteral("optAbsteigend"));
    QPushButton* add = button(this, "cmdSortHinzu", "Hinzufügen");
    QPushButton* remove = button(this, "cmdSortEntfernen", "Entfernen");
    QPushButton* none = button(this, "cmdSortKeine", "Keine Sortierung");
    m_line = new QLineEdit(this);
    m_line->setObjectName(QStringLiteral("txtSortZeile"));
    m_line->setReadOnly(true);
    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("panSortFehler"));
    m_problem->setStyleSheet(QStringLiteral("color: #b00000"));
    m_problem->setWordWrap(true);
    auto* choose = new QHBoxLayout;
    choose->addWidget(m_column, 1);
    choose->addWidget(m_up);
    choose->addWidget(m_down);
    choose->addWidget(add);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(remove);
    buttons->addWidget(none);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        caption(this, "lblSortierung", "Die Zeilen der Abfrage werden in dieser Reihenfolge gedruckt:"));
    layout->addWidget(m_terms, 1);
    layout->addLayout(buttons);
    layout->addWidget(caption(this, "lblSortSpalte", "Spalte:"));
    layout->addLayout(choose);
    layout->addWidget(m_line);
    layout->addWidget(m_problem);
    connect(add, &QPushButton::clicked, this, [this] {
        QList<SortTerm> t = terms();
        const QString column = m_column->currentText();
        if (column.isEmpty())
            return;
        // A column appears once at most. Adding it again drops the old term and appends the new
        // one: with A and B ascending, adding A descending results in B ascending, A descending.
        // This is also how a direction is changed.
        t.removeIf([&](const SortTerm& s) { return s.column == column; });
        t.append({column, m_down->isChecked()});
        write(t);
    });
    // The row can be used as an index into terms() because refresh() fills the list from the same
    // parse, in the same order.
    connect(remove, &QPushButton::clicked, this, [this] {
        QList<SortTerm> t = terms();
        const int row = m_terms->currentRow();
        if (row >= 0 && row < t.size()) {
            t.removeAt(row);
            write(t);
        }
    });
    connect(none, &QPushButton::clicked, this, [this] { write({}); });
}

// Parses the stored line anew on each call instead of reading the list widget. A line that cannot
// be parsed counts as no terms, so adding a column then replaces the whole line with that one
// term.
QList<SortTerm> SortPanel::terms() const {
    const Project& p = m_c.document.project();
    return sortTermsOf(p.sortLine, m_c.source.queryColumns(p)).value_or(QList<SortTerm>());
}

// Converts the terms to the stored form before the push; the edit itself just sets the finished
// line. An empty list is how the sorting is removed.
void SortPanel::write(const QList<SortTerm>& terms) {
    const QString line = sortLineOf(terms);
    m_c.push(catalogueText(QStringLiteral("ReportDesigner"), QStringLiteral("lblSortierung"),
                           QStringLiteral("Schritt"), QStringLiteral("Sortierung")),
             [&](Project& p) { return edit::setSortLine(p, line); });
}

// Fills the column box from the query and the list from the sort line, and displays the reason if
// that line is not accepted.
void SortPanel::refresh() {
    const Project& p = m_c.document.project();
    const QStringList columns = m_c.source.queryColumns(p);
    // The chosen column is remembered by name, because the query's columns may have been added or
    // reordered; if it is gone the first column is chosen. No blocker is needed, as nothing is
    // connected to this box.
    const QString keep = m_column->currentText();
    m_column->clear();
    m_column->addItems(columns);
    m_column->setCurrentIndex(qMax(0, m_column->findText(keep)));
    QString why;
    // One parse serves both the list and the message, so they cannot disagree. The reason in why
    // is used when no result came back.
    const auto parsed = sortTermsOf(p.sortLine, columns, &why);
    m_terms->clear();
    // The direction is worded with the labels of the radio buttons, so the list follows whatever
    // text those currently show.
    for (const SortTerm& t : parsed.value_or(QList<SortTerm>()))
        m_terms->addItem(t.column + (t.descending ? QStringLiteral(" ▼ ") : QStringLiteral(" ▲ ")) +
                         (t.descending ? m_down->text() : m_up->text()));
    // An empty line is displayed as SORT=default; this is for display and is not written to the
    // project.
    m_line->setText(p.sortLine.isEmpty() ? QStringLiteral("SORT=default") : p.sortLine);
    m_problem->setText(
        parsed ? QString()
               : catalogueText(QStringLiteral("ReportDesigner"), QStringLiteral("panSortFehler"),
                               QStringLiteral("Ungueltig"),
                               QStringLiteral("Die gespeicherte Sortierung wird nicht angenommen: %1"))
                     .arg(why));
    m_problem->setVisible(!parsed);
}

} // namespace kvt::report
