/*
 * Runs the supplier evaluation dialog, which picks suppliers either by address entries on the
 * global page or by a status flag per supplier on the single page, and prints them through a
 * report project. The active-state filter drives both pages: a change reloads the grid and then
 * the address list. Each database change to the flags goes through SupplierSelection, and the bulk
 * changes reload the grid from the database afterwards. m_restricted, set by the grid reload, is
 * shared with the bulk switch so that both work on the same set of rows. Printing turns the page
 * in front into an SQL filter and hands it to the shared report binding.
 */
#include "reports/AusLieferanten.h"

#include "core/Clock.h"
#include "core/Messages.h"
#include "core/SharedRoutines.h"
#include "database/Connections.h"
#include "log/EventLog.h"
#include "reports/ExportName.h"
#include "reports/ProjectList.h"
#include "reports/engine/GuiServices.h"
#include "texts/Catalogue.h"
#include "texts/WindowTexts.h"

#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace kvt::reports {

namespace {

QString text(const char* control, const char* property) {
    return catalogueText(QStringLiteral("AusLieferanten"), QString::fromUtf8(control),
                         QString::fromUtf8(property));
}

// Auto-default is turned off because QDialog otherwise lets Enter click a push button, while this
// window uses Enter to move from field to field.
QPushButton* button(const char* name, const char* caption, QWidget* parent) {
    auto* b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(QString::fromUtf8(name));
    b->setAutoDefault(false);
    return b;
}

Database& db() {
    return Connections::instance().main();
}

} // namespace

// The order matters: build() creates the widgets that the later steps fill, and the filter entries
// and the remembered grid sort must be in place before kundenfilter() reads the lists with them.
AusLieferanten::AusLieferanten(QWidget* parent) : QDialog(parent) {
    const WaitCursor wait; // while the window reads its lists
    setObjectName(QStringLiteral("AusLieferanten"));
    setWindowTitle(QStringLiteral("Auswertung Lieferanten"));
    setModal(true);
    build();
    zentrieren(this);
    fenstertexteOrDesign(this);
    logLine(QStringLiteral("    Auswertung Lieferanten geöffnet"));
    // Catalogue entries 1 to 3 get the item data 0 to 2, which equals their position in the box.
    // ausgeben() passes that position on as the sort order, so the entries must stay in this
    // sequence.
    for (int i = 1; i <= 3; ++i)
        m_sort->addItem(text("Sortierung", QByteArray::number(i).constData()), i - 1);
    m_sort->setCurrentIndex(0);
    m_choice = new OutputChoice(m_output.controls, this);
    connect(m_choice, &OutputChoice::run, this, &AusLieferanten::ausgeben);
    berichtslisteladen(this, m_output.controls, QStringLiteral("Auswertung_Lieferanten"), {});
    m_list->setChecked(true);
    // Read under the grid's object name, the same key setGridSort() stores with. It has to precede
    // kundenfilter(), whose grid query already uses the sort.
    m_gridSort = rememberedGridSort(m_grid->objectName());
    for (const char* f : {"Filter1", "Filter2", "Filter3"})
        m_filter->addItem(text("Lieferanten", f));
    m_filter->setCurrentIndex(0);
    // Called by hand because the box is connected through activated, which Qt emits for a user's
    // choice but not for setCurrentIndex(). Without this call the grid and the address list would
    // start empty.
    kundenfilter();
    m_tabs->setCurrentIndex(GlobaleAuswahl);
    buildEnterOrder();
    auto* setup = new QShortcut(QKeySequence(QStringLiteral("Ctrl+P")), this);
    connect(setup, &QShortcut::activated, this, &AusLieferanten::druckereinrichtung);
}

void AusLieferanten::build() {
    resize(620, 600);
    m_output = buildOutputPanel(this);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("tabKunden"));
    // The pages must be added in the order of the Tab enum, since its values 0 and 1 serve as tab
    // indexes when switching, enabling and choosing the print condition.
    m_tabs->addTab(buildGlobalPage(), QStringLiteral("Globale Auswahl"));
    m_tabs->addTab(buildSinglePage(), QStringLiteral("Einzelauswahl"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(buildSettings());
    layout->addWidget(m_tabs, 1);
    layout->addLayout(m_output.layout);
}

QWidget* AusLieferanten::buildSettings() {
    auto* row = new QWidget(this);
    auto* box = new QHBoxLayout(row);
    box->setContentsMargins(0, 0, 0, 0);
    auto* settings = new QGroupBox(QStringLiteral("Zusatzeinstellungen"), row);
    settings->setObjectName(QStringLiteral("fraZusatzeinstellungen"));
    auto* s = new QHBoxLayout(settings);
    auto* pan = new QLabel(QStringLiteral("Sortierung:"), settings);
    pan->setObjectName(QStringLiteral("panSortierung"));
    m_sort = new QComboBox(settings);
    m_sort->setObjectName(QStringLiteral("cboSortierung"));
    s->addWidget(pan);
    s->addWidget(m_sort, 1);
    auto* mode = new QGroupBox(QStringLiteral("Modus"), row);
    mode->setObjectName(QStringLiteral("fraModus"));
    auto* m = new QHBoxLayout(mode);
    m_list = new QRadioButton(QStringLiteral("Liste"), mode);
    m_list->setObjectName(QStringLiteral("opt1"));
    m->addWidget(m_list);
    box->addWidget(settings, 1);
    box->addWidget(mode);
    return row;
}

QWidget* AusLieferanten::buildGlobalPage() {
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    auto* frame = new QGroupBox(QStringLiteral("Anschrift 2"), page);
    frame->setObjectName(QStringLiteral("fraAnschrift"));
    auto* f = new QVBoxLayout(frame);
    m_anschrift = new QListWidget(frame);
    m_anschrift->setObjectName(QStringLiteral("lstAnschrift"));
    // alleAnschriften() relies on a mode that permits several selected rows; with single
    // selection, selectAll() could not mark the whole list.
    m_anschrift->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto* all = button("cmdAnschrift", "Alle", frame);
    connect(all, &QPushButton::clicked, this, &AusLieferanten::alleAnschriften);
    f->addWidget(m_anschrift, 1);
    f->addWidget(all, 0, Qt::AlignLeft);
    auto* pan = new QLabel(QStringLiteral("Lieferanten:"), page);
    pan->setObjectName(QStringLiteral("panKundenFilter"));
    m_filter = new QComboBox(page);
    m_filter->setObjectName(QStringLiteral("cboKunden"));
    connect(m_filter, &QComboBox::activated, this, &AusLieferanten::kundenfilter);
    auto* transfer = button("cmdUebernehmen", "In die Einzelauswahl übernehmen", page);
    connect(transfer, &QPushButton::clicked, this, &AusLieferanten::uebernehmen);
    grid->addWidget(frame, 0, 0, 1, 2);
    grid->addWidget(pan, 1, 0);
    grid->addWidget(m_filter, 1, 1);
    grid->addWidget(transfer, 2, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    return page;
}

QWidget* AusLieferanten::buildSinglePage() {
    auto* page = new QWidget;
    auto* box = new QVBoxLayout(page);
    m_grid = new QTableView(page);
    m_grid->setObjectName(QStringLiteral("grdLieferanten"));
    m_model = new QStandardItemModel(0, 3, m_grid);
    m_model->setObjectName(QStringLiteral("datAdressen"));
    const char* fields[] = {"Status", "Nummer", "Name"};
    for (int c = 0; c < 3; ++c) {
        // The field name is stored under two roles. A later change of the visible caption touches
        // the display role alone, so the user role still holds the name.
        m_model->setHeaderData(c, Qt::Horizontal, QString::fromUtf8(fields[c]), Qt::DisplayRole);
        m_model->setHeaderData(c, Qt::Horizontal, QString::fromUtf8(fields[c]), Qt::UserRole);
    }
    m_grid->setModel(m_model);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->horizontalHeader()->setSectionsClickable(true);
    // The dialog sees the grid's key presses first, which lets eventFilter() take 0 and 1 before
    // the view uses them for its own keyboard search.
    m_grid->installEventFilter(this);
    // The section numbers follow the fields array: 0 is Status, 1 is Nummer, and the remaining
    // column 2 falls through to Name. A new or moved column needs this mapping changed too.
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        setGridSort(section == 0 ? GridSort::Status : section == 1 ? GridSort::Nummer : GridSort::Name);
    });
    auto* on = button("cmdAktivieren", "alle auswählen", page);
    auto* off = button("cmdDeaktivieren", "alle deaktivieren", page);
    connect(on, &QPushButton::clicked, this, [this] { alleSetzen(true); });
    connect(off, &QPushButton::clicked, this, [this] { alleSetzen(false); });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(on);
    buttons->addWidget(off);
    buttons->addStretch(1);
    box->addWidget(m_grid, 1);
    box->addLayout(buttons);
    return page;
}

void AusLieferanten::buildEnterOrder() {
    auto* order = new EnterOrder(this);
    order->add(m_anschrift, [this] { return m_filter; });
    order->add(m_filter, [this] { return m_output.controls.cboLLFilter; });
    order->add(m_output.controls.cboLLFilter, [this] { return outputOrClose(m_output); });
    order->add(m_sort, [this] { return m_list; });
    // The next field depends on the tab in front when the function is called. On the single page
    // it returns null, because the address list sits on the hidden page and could not take the
    // focus.
    order->add(m_list, [this]() -> QWidget* {
        return m_tabs->currentIndex() == GlobaleAuswahl ? m_anschrift : nullptr;
    });
}

// The position in the filter box is the enum value, so Filter1 to Filter3 stand for 0 to 2. The
// bound also turns the index -1 of a box without a current entry into 0.
ActiveFilter AusLieferanten::activeFilter() const {
    return ActiveFilter(qBound(0, m_filter->currentIndex(), 2));
}

// Output controls and the single page are switched together. The project list stays usable, so a
// project can still be chosen while nothing passes the filter.
void AusLieferanten::setOutputEnabled(bool enabled) {
    m_output.controls.cmdLL->setEnabled(enabled);
    m_output.controls.cmdLLDown->setEnabled(enabled);
    m_output.controls.cboLL->setEnabled(enabled);
    m_tabs->setTabEnabled(Einzelauswahl, enabled);
}

void AusLieferanten::anzeigeKunden() {
    WaitCursor wait;
    // Noted before the rows are removed, since emptying the model also loses the current index. It
    // is -1 when no row was current.
    const int row = m_grid->currentIndex().row();
    try {
        SupplierSelection selection(db());
        // anyPasses() decides two things: whether output is offered, and how gridRows() and later
        // alleSetzen() limit their rows. It must therefore be renewed before the query below.
        m_restricted = selection.anyPasses(activeFilter());
        setOutputEnabled(m_restricted);
        const QList<SupplierRow> rows = selection.gridRows(activeFilter(), m_restricted, m_gridSort);
        // The model is emptied after the query has succeeded, so a database error leaves the old
        // rows standing. setRowCount(0) keeps the column headers, which clear() would drop.
        m_model->setRowCount(0);
        for (const SupplierRow& r : rows) {
            auto* status = new QStandardItem(QString::number(r.status));
            // The supplier's lnummer travels hidden on the status cell. statusTaste() reads it
            // from column 0 to address the record, as the visible Nummer is a separate value.
            status->setData(r.lnummer, Qt::UserRole);
            auto* nummer = new QStandardItem(QString::number(r.nummer));
            nummer->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m_model->appendRow({status, nummer, new QStandardItem(r.name)});
        }
    } catch (const DbError&) {
        Messages::error(meldungstitel(Title::Bedienungsfehler), text("Allgemein", "anzeige"), this);
    }
    // Puts the cursor back on the same row number, not on the same supplier. If row 7 was current
    // and 5 rows remain, the index becomes 4, the last one.
    if (row >= 0 && m_model->rowCount() > 0)
        m_grid->setCurrentIndex(m_model->index(qMin(row, m_model->rowCount() - 1), 0));
}

void AusLieferanten::kundenfilter() {
    anzeigeKunden();
    // Cleared before the read, so after a database error the list is empty rather than showing
    // entries of the previous filter.
    m_anschrift->clear();
    try {
        m_anschrift->addItems(SupplierSelection(db()).anschriftValues(activeFilter()));
    } catch (const DbError&) {
        Messages::error(meldungstitel(Title::Bedienungsfehler), text("Allgemein", "anzeige"), this);
    }
    alleAnschriften();
}

void AusLieferanten::alleAnschriften() {
    if (m_anschrift->count() == 0)
        return;
    m_anschrift->selectAll();
    // NoUpdate moves the current entry without touching the selection. The plain setCurrentRow()
    // would reduce it to the first row and undo selectAll().
    m_anschrift->setCurrentRow(0, QItemSelectionModel::NoUpdate);
}

std::optional<SqlFilter> AusLieferanten::globalCondition() {
    QStringList selected;
    for (int i = 0; i < m_anschrift->count(); ++i)
        if (m_anschrift->item(i)->isSelected())
            selected << m_anschrift->item(i)->text();
    // The second argument tells whether the whole list is selected. With 5 entries, 2 selected
    // gives false and those two texts, 5 selected gives true. An empty list also gives true,
    // because 0 equals 0.
    const std::optional<SqlFilter> f =
        SupplierSelection::auswahlfilter(activeFilter(), selected.size() == m_anschrift->count(), selected);
    if (!f)
        Messages::error(meldungstitel(Title::Eingabefehler), text("Allgemein", "keineAuswahl"), this);
    return f;
}

void AusLieferanten::uebernehmen() {
    // An empty list has to be caught here, since globalCondition() would count it as fully
    // selected.
    if (m_anschrift->count() == 0) {
        Messages::inform(meldungstitel(Title::Information), text("cmdUebernehmen", "leer"), this);
        return;
    }
    // A missing condition has already been reported by globalCondition(), so the method just
    // returns. The confirmation is asked only when a condition exists.
    const std::optional<SqlFilter> condition = globalCondition();
    if (!condition ||
        !Messages::ask(meldungstitel(Title::Sicherheitsabfrage), text("cmdUebernehmen", "frage"), this))
        return;
    WaitCursor wait;
    m_tabs->setCurrentIndex(Einzelauswahl);
    try {
        SupplierSelection(db()).uebernehmen(*condition);
    } catch (const DbError& e) {
        Messages::error(meldungstitel(Title::Bedienungsfehler), e.message(), this);
    }
    // Also runs after a failed update, so the grid shows what the database really holds.
    anzeigeKunden();
}

void AusLieferanten::alleSetzen(bool on) {
    const QString question = on ? text("cmdAktivieren", "frage") : text("cmdDeaktivieren", "frage");
    if (!Messages::ask(meldungstitel(Title::Sicherheitsabfrage), question, this))
        return;
    try {
        // The last two arguments are the old and the new status: switching on changes 0 to 1,
        // switching off 1 to 0. Filter and m_restricted are those of the last grid reload.
        SupplierSelection(db()).setShownStatus(activeFilter(), m_restricted, on ? 0 : 1, on ? 1 : 0);
    } catch (const DbError& e) {
        Messages::error(meldungstitel(Title::Bedienungsfehler), e.message(), this);
    }
    anzeigeKunden();
}

void AusLieferanten::statusTaste(int value) {
    const QModelIndex current = m_grid->currentIndex();
    if (!current.isValid())
        return;
    QStandardItem* status = m_model->item(current.row(), 0);
    try {
        // The expected old status is 1 - value, so key 1 asks for a change from 0 to 1 and key 0
        // for the reverse. The cell is rewritten only when setStatus() reports success, which
        // spares a full reload and keeps the cursor in place.
        if (SupplierSelection(db()).setStatus(status->data(Qt::UserRole).toLongLong(), 1 - value, value))
            status->setText(QString::number(value));
    } catch (const DbError& e) {
        Messages::error(meldungstitel(Title::Bedienungsfehler), e.message(), this);
    }
}

void AusLieferanten::setGridSort(GridSort sort) {
    m_gridSort = sort;
    rememberGridSort(m_grid->objectName(), sort);
    anzeigeKunden();
}

bool AusLieferanten::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_grid && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_0 || key == Qt::Key_1) {
            statusTaste(key == Qt::Key_1 ? 1 : 0);
            // Returning true consumes the key, so the table does not also search for a row
            // starting with that digit. Other keys go on to the base class.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void AusLieferanten::ausgeben(Output output) {
    WaitCursor wait;
    if (!druckerpruefen(this, output))
        return;
    const QString project = m_output.controls.cboLLFilter->currentText();
    if (project.isEmpty())
        return;
    ReportBinding& b = reportBinding();
    b.setBoxTitle(catalogueText(QStringLiteral("LL"), QStringLiteral("Drucken"), QStringLiteral("Text")));
    const QString path = QDir(reportFolder()).filePath(project + QStringLiteral(".lst"));
    b.setProjectPath(path);
    const QString exportBase = exportBaseName(project, Clock::instance().now().date(), ExportDate::Points);
    // The designer needs no choice of suppliers: it opens whatever is chosen.
    const std::optional<SqlFilter> condition = output == Output::Designer ? SqlFilter()
                                               : m_tabs->currentIndex() == Einzelauswahl
                                                   ? SupplierSelection::einzelauswahl(activeFilter())
                                                   : globalCondition();
    if (!condition)
        return; // no Anschrift2 entry chosen: said so, nothing printed
    const SqlFilter filter = printFilter(*condition, m_sort->currentIndex());
    report::reportServices().setOwner(this);
    try {
        // Closing first means each run starts on newly opened connections. Structure and fields
        // are defined after opening and before the designer or the print uses them.
        b.verbindungenschliessen();
        b.verbindungenoeffnen();
        b.datenstrukturdefinieren();
        b.felddefinieren(ReportBinding::Kind::Number, false, QStringLiteral("Anordnung"), -1, {});
        b.tabellealsvariablen(QStringLiteral("Einstellungen"));
        if (output == Output::Designer)
            b.engine().design(QStringLiteral("Design report"), 2, path);
        else
            showRunMessage(b.listedrucken(output, exportBase, true, filter), this);
    } catch (const DbError& e) {
        // The station's own trace keeps the reason; the window shows no message here.
        logLine(QStringLiteral("        Auswertung Lieferanten: ") + e.message());
    }
    // Placed after the catch so the connections are closed after a normal run and after a database
    // error alike.
    b.verbindungenschliessen();
}

void AusLieferanten::druckereinrichtung() {
    // The tag is set to the setup for the first run and to the printer afterwards. If the output
    // list is visible with an entry, that entry replaces the tag and is run too: index 2 becomes
    // Output(2), so the list must follow the enum's order.
    m_choice->setTag(int(Output::PrinterSetup));
    ausgeben(Output::PrinterSetup);
    m_choice->setTag(int(Output::Printer));
    QComboBox* list = m_output.controls.cboLL;
    if (list->isVisible() && list->currentIndex() >= 0) {
        m_choice->setTag(list->currentIndex());
        ausgeben(Output(list->currentIndex()));
    }
}

} // namespace kvt::reports
