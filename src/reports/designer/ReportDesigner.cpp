/*
 * Shows one project in a modal window with editing tabs, a list of names to insert and a preview.
 * The tabs share one context holding the document, the undo stack and the data source. When the
 * document reports a change, the panels are refreshed at once and a timer is restarted that lays
 * the preview out after a pause. Saving first checks the expression fields, then writes the file
 * and marks the undo stack clean; that clean state drives the asterisk in the title and the
 * question on closing. The static run() is the way in: it reads the file or starts an empty
 * project, then runs the dialog.
 */
#include "reports/designer/ReportDesigner.h"

#include "core/Messages.h"
#include "reports/ReportBinding.h"
#include "reports/designer/LabelPages.h"
#include "reports/designer/ListPages.h"
#include "reports/designer/ProjectNaming.h"
#include "reports/engine/PageRenderer.h"
#include "reports/engine/ReportEngine.h"
#include "texts/Catalogue.h"
#include "texts/WindowTexts.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kvt::report {

using namespace ui;

namespace {
// Handed to the source at each preview. The preview is repeated after changes, so a larger number
// costs time at each pause in editing.
constexpr int PreviewRows = 30;

// Names are folded to lower case, so a lookup in this set must fold its key as well. Names that
// differ only in case share one entry.
QSet<QString> knownNames(const DesignSource& source) {
    QSet<QString> out;
    for (const DesignName& n : source.names())
        out.insert(n.name.toLower());
    return out;
}

// The numeric value of the type indexes the array and also forms the catalogue key: type 2 gives
// "Typ2" with "Zahl". The array must therefore keep the order of the type enumeration and grow
// along with it.
QString typeText(const Value& v) {
    const char* names[] = {"", "Text", "Zahl", "Datum", "Ja/Nein"};
    return catalogueText(QStringLiteral("ReportDesigner"), QStringLiteral("lstFelder"),
                         QStringLiteral("Typ%1").arg(int(v.type)), QString::fromUtf8(names[int(v.type)]));
}
} // namespace

// The context is built from the document and the undo stack, so both must be declared before it in
// the class: members are initialised in the order of declaration, whatever the order written here.
// The source is held by reference and has to outlive the window.
ReportDesigner::ReportDesigner(DesignSource& source, Project project, const QString& path, QWidget* parent)
    : QDialog(parent), m_source(source),
      m_document(std::move(project), path), m_context{m_document, m_stack, source, knownNames(source)} {
    setObjectName(QStringLiteral("ReportDesigner"));
    setWindowTitle(QStringLiteral("Berichtsdesigner"));
    setSizeGripEnabled(true);
    QPushButton* save = button(this, "cmdSpeichern", "&Speichern");
    QPushButton* undo = button(this, "cmdRueckgaengig", "&Rückgängig");
    QPushButton* redo = button(this, "cmdWiederholen", "&Wiederholen");
    QPushButton* blank = button(this, "cmdNeu", "&Leer beginnen");
    QPushButton* close = button(this, "cmdSchliessen", "S&chließen");
    auto* bar = new QHBoxLayout;
    for (QPushButton* b : {save, undo, redo, blank})
        bar->addWidget(b);
    bar->addStretch();
    bar->addWidget(close);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("tabDesigner"));
    // Only the panels for the project's type are created; the pointers of the others stay null,
    // which refreshAll() relies on. The tabs are not rebuilt later, so the type must not change
    // while the window is open.
    if (m_document.project().type == ProjectType::List) {
        m_page = new PagePanel(m_context, m_tabs);
        m_columns = new ColumnsPanel(m_context, m_tabs);
        m_sort = new SortPanel(m_context, m_tabs);
        m_tabs->addTab(m_columns, QStringLiteral("Spalten"));
        m_tabs->addTab(m_page, QStringLiteral("Seite und Texte"));
        m_tabs->addTab(m_sort, QStringLiteral("Sortierung"));
    } else {
        m_items = new ItemsPanel(m_context, m_tabs);
        m_sheet = new SheetPanel(m_context, m_tabs);
        m_tabs->addTab(m_items, QStringLiteral("Elemente"));
        m_tabs->addTab(m_sheet, QStringLiteral("Bogen"));
    }
    auto* side = new QSplitter(Qt::Vertical, this);
    side->addWidget(buildFieldList());
    side->addWidget(buildPreview());
    side->setSizes({220, 560});
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(m_tabs);
    split->addWidget(side);
    split->setSizes({700, 580});

    // The suggestion keeps the words that saveAsProblem() compares, since adding " 2" neither
    // removes one nor creates one.
    m_newName = new QLineEdit(m_document.name() + QStringLiteral(" 2"), this);
    m_newName->setObjectName(QStringLiteral("txtNeuerName"));
    QPushButton* saveAsButton = button(this, "cmdSpeichernUnter", "Speichern &unter");
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(caption(this, "lblNeuerName", "Neuer Name:"));
    nameRow->addWidget(m_newName, 1);
    nameRow->addWidget(saveAsButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(split, 1);
    layout->addLayout(nameRow);
    resize(1280, 820);

    // Being single-shot and restarted by each change, the timer merges quick edits: changes at 0,
    // 300 and 600 ms lead to one layout at about 1000 ms.
    m_previewTimer = new QTimer(this);
    m_previewTimer->setSingleShot(true);
    m_previewTimer->setInterval(400);
    connect(m_previewTimer, &QTimer::timeout, this, &ReportDesigner::refreshPreview);
    // The panels follow immediately, so they show the new state after an undo or redo as well;
    // only the costly page layout waits.
    connect(&m_document, &DesignDocument::changed, this, [this] {
        refreshAll();
        m_previewTimer->start();
    });
    connect(&m_stack, &QUndoStack::canUndoChanged, undo, &QPushButton::setEnabled);
    connect(&m_stack, &QUndoStack::canRedoChanged, redo, &QPushButton::setEnabled);
    connect(&m_stack, &QUndoStack::cleanChanged, this, &ReportDesigner::updateTitle);
    connect(undo, &QPushButton::clicked, &m_stack, &QUndoStack::undo);
    connect(redo, &QPushButton::clicked, &m_stack, &QUndoStack::redo);
    connect(save, &QPushButton::clicked, this, &ReportDesigner::save);
    connect(saveAsButton, &QPushButton::clicked, this, [this] { saveAs(m_newName->text()); });
    connect(blank, &QPushButton::clicked, this, &ReportDesigner::startFromScratch);
    // Goes through reject(), so the button asks about unsaved changes just as Escape does.
    connect(close, &QPushButton::clicked, this, &ReportDesigner::reject);
    // The stack signals only changes of these states, and it starts empty, so the initial state is
    // set by hand.
    undo->setEnabled(false);
    redo->setEnabled(false);

    // Needs the named widgets to exist. The title is set after it, so that the project name and
    // the change mark are what stays in the title bar.
    fenstertexteOrDesign(this);
    refreshAll();
    updateTitle();
    // The first preview also comes from the timer, so the constructor returns without having asked
    // the source for pages.
    m_previewTimer->start();
}

// Members are destroyed before the base class deletes the child widgets. The event filters have to
// come off here, while the document, the stack and the context still exist.
ReportDesigner::~ReportDesigner() {
    // The fields would take their text when the closing window takes their focus away, after the
    // document they write to is gone.
    for (ExpressionField* f : findChildren<ExpressionField*>())
        f->edit()->removeEventFilter(f);
}

// Fills the tree once from the source, under one heading for fields and one for variables. The
// value column shows the value the source supplied with the name, formatted for the catalogue's
// locale.
QWidget* ReportDesigner::buildFieldList() {
    auto* box = new QWidget(this);
    m_fields = new QTreeWidget(box);
    m_fields->setObjectName(QStringLiteral("lstFelder"));
    m_fields->setColumnCount(3);
    m_fields->setHeaderLabels({catalogueText(QStringLiteral("ReportDesigner"), QStringLiteral("lstFelder"),
                                             QStringLiteral("Name"), QStringLiteral("Name")),
                               catalogueText(QStringLiteral("ReportDesigner"), QStringLiteral("lstFelder"),
                                             QStringLiteral("Typ"), QStringLiteral("Typ")),
                               catalogueText(QStringLiteral("ReportDesigner"), QStringLiteral("lstFelder"),
                                             QStringLiteral("Wert"), QStringLiteral("Wert (erste Zeile)"))});
    m_fields->setRootIsDecorated(true);
    auto* fields = new QTreeWidgetItem(
        m_fields, {catalogueText(QStringLiteral("ReportDesigner"), QStringLiteral("lstFelder"),
                                 QStringLiteral("Felder"), QStringLiteral("Felder"))});
    auto* variables = new QTreeWidgetItem(
        m_fields, {catalogueText(QStringLiteral("ReportDesigner"), QStringLiteral("lstFelder"),
                                 QStringLiteral("Variablen"), QStringLiteral("Variablen"))});
    const QLocale locale = catalogue::locale();
    for (const DesignName& n : m_source.names()) {
        auto* item = new QTreeWidgetItem(n.variable ? variables : fields,
                                         {n.name, typeText(n.value), n.value.toText(locale)});
        // insertName() reads the name from here and not from the visible text. The two headings
        // carry no such data, so choosing one of them inserts nothing.
        item->setData(0, Qt::UserRole, n.name);
    }
    fields->setExpanded(true);
    variables->setExpanded(true);
    m_fields->setColumnWidth(0, 260);
    m_fields->setColumnWidth(1, 70);
    QPushButton* insert = button(box, "cmdEinfuegen", "In den Ausdruck &einfügen");
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(caption(box, "lblFelder", "Felder und Variablen (Doppelklick fügt ein):"));
    layout->addWidget(m_fields, 1);
    layout->addWidget(insert);
    connect(insert, &QPushButton::clicked, this, &ReportDesigner::insertName);
    connect(m_fields, &QTreeWidget::itemDoubleClicked, this, &ReportDesigner::insertName);
    return box;
}

QWidget* ReportDesigner::buildPreview() {
    auto* box = new QWidget(this);
    m_previewView = new QLabel(box);
    m_previewView->setObjectName(QStringLiteral("picVorschau"));
    m_previewScroll = new QScrollArea(box);
    m_previewScroll->setWidget(m_previewView);
    m_previewScroll->setAlignment(Qt::AlignHCenter);
    m_previewPage = new QSpinBox(box);
    m_previewPage->setObjectName(QStringLiteral("txtVorschauSeite"));
    // Stays at a single page until the first preview sets the real range.
    m_previewPage->setRange(1, 1);
    m_previewCount = new QLabel(box);
    m_previewCount->setObjectName(QStringLiteral("panVorschauSeiten"));
    // The number is the zoom in percent that showPreviewPage() reads back; 0 stands for fitting
    // the page to the width.
    m_previewZoom =
        choice(box, "cboVorschauZoom", {{0, "Seitenbreite"}, {100, "100 %"}, {150, "150 %"}, {200, "200 %"}});
    m_previewProblem = new QLabel(box);
    m_previewProblem->setObjectName(QStringLiteral("panVorschauFehler"));
    m_previewProblem->setStyleSheet(QStringLiteral("color: #b00000"));
    m_previewProblem->setWordWrap(true);
    auto* row = new QHBoxLayout;
    row->addWidget(caption(box, "lblVorschau", "Vorschau mit den ersten Zeilen, Seite:"));
    row->addWidget(m_previewPage);
    row->addWidget(m_previewCount);
    row->addStretch();
    row->addWidget(m_previewZoom);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(row);
    layout->addWidget(m_previewProblem);
    layout->addWidget(m_previewScroll, 1);
    // The box counts pages from 1, the page store from 0.
    connect(m_previewPage, &QSpinBox::valueChanged, this, [this](int v) { showPreviewPage(v - 1); });
    // A new zoom redraws the current page from the stored pages; the source is not asked again.
    connect(m_previewZoom, &QComboBox::currentIndexChanged, this,
            [this] { showPreviewPage(m_previewPage->value() - 1); });
    return box;
}

// The panels are reached through QWidget pointers, so each is cast back to its class to call its
// own refresh(). A new panel has to be added both to the list and to the chain of casts, otherwise
// it would keep showing old values after an undo.
void ReportDesigner::refreshAll() {
    for (auto* p : std::initializer_list<QWidget*>{m_page, m_columns, m_sort, m_sheet, m_items}) {
        if (!p)
            continue;
        if (auto* x = qobject_cast<PagePanel*>(p))
            x->refresh();
        else if (auto* y = qobject_cast<ColumnsPanel*>(p))
            y->refresh();
        else if (auto* z = qobject_cast<SortPanel*>(p))
            z->refresh();
        else if (auto* s = qobject_cast<SheetPanel*>(p))
            s->refresh();
        else if (auto* i = qobject_cast<ItemsPanel*>(p))
            i->refresh();
    }
}

// Can be called directly as well as by the timer. Stopping the timer first keeps a direct call
// from being followed by a second layout of the same state. The pages go into a new store, so none
// from the previous run remain.
void ReportDesigner::refreshPreview() {
    m_previewTimer->stop();
    m_pages = std::make_unique<PageStore>();
    QString error;
    // A failure does not end the method: the message is shown, and whatever pages reached the
    // store are still counted and displayed.
    const bool ok = m_source.preview(m_document.project(), PreviewRows, *m_pages, &error);
    m_previewProblem->setText(ok ? QString() : error);
    m_previewProblem->setVisible(!ok);
    // Shrinking the range may change the box's value and would draw a page through its signal;
    // with signals blocked, the page is drawn once, by the last call below.
    const QSignalBlocker block(m_previewPage);
    m_previewPage->setRange(1, qMax(1, m_pages->count()));
    m_previewCount->setText(QStringLiteral("/ %1").arg(m_pages->count()));
    // Keeps the page being viewed where possible. From page 5, with 3 pages left, the range sets
    // the box to 3 and index 2 is drawn. With no pages the index becomes -1, which clears the
    // view.
    showPreviewPage(qMin(m_previewPage->value() - 1, m_pages->count() - 1));
}

int ReportDesigner::previewPageCount() const {
    return m_pages ? m_pages->count() : 0;
}

// Takes an index from 0. Without pages, or with a negative index, the picture is removed and the
// label shrunk so that no empty area is left to scroll.
void ReportDesigner::showPreviewPage(int index) {
    if (!m_pages || m_pages->count() == 0 || index < 0) {
        m_previewView->setPixmap(QPixmap());
        m_previewView->resize(1, 1);
        return;
    }
    const Page page = m_pages->page(index);
    // The page fits the width of the preview.
    const int zoom = m_previewZoom->currentData().toInt();
    // Pixels per millimetre. At 96 dpi and 100 % this is 96 / 25.4, about 3.78, so a page 210 mm
    // wide takes 793 pixels. To fit the width, a viewport of 638 pixels gives (638 - 8) / 210 = 3.
    // The scale does not fall below 1 when fitting, and the inner minimum keeps a page width of 0
    // from being a divisor.
    const double k = zoom > 0
                         ? logicalDpiX() / 25.4 * zoom / 100.0
                         : qMax(1.0, (m_previewScroll->viewport()->width() - 8) / qMax(1.0, page.widthMm));
    // At least one pixel each way, because a painter cannot work on a null pixmap.
    QPixmap pixmap(qMax(1, int(page.widthMm * k)), qMax(1, int(page.heightMm * k)));
    pixmap.fill(Qt::white);
    QPainter painter(&pixmap);
    renderPage(painter, page, m_pages->count(), k);
    // Painting has to be finished before the label takes the pixmap.
    painter.end();
    m_previewView->setPixmap(pixmap);
    // The scroll area does not resize its widget by itself, so the label is given the size of the
    // picture.
    m_previewView->resize(pixmap.size());
}

// Using the tree or the button can take the focus from the expression, so the target comes from
// the context and not from the focus widget. Nothing happens on a heading, without a remembered
// expression, or when that field is disabled.
void ReportDesigner::insertName() {
    const QTreeWidgetItem* item = m_fields->currentItem();
    const QString name = item ? item->data(0, Qt::UserRole).toString() : QString();
    if (name.isEmpty() || !m_context.lastExpression || !m_context.lastExpression->isEnabled())
        return;
    m_context.lastExpression->insert(name);
}

// Gives for example "Berichtsdesigner - Lager *". The asterisk also disappears when undo returns
// to the saved state, since the stack counts that position as clean.
void ReportDesigner::updateTitle() {
    setWindowTitle(catalogueText(QStringLiteral("ReportDesigner"), QStringLiteral("ReportDesigner"),
                                 QStringLiteral("caption"), QStringLiteral("Berichtsdesigner")) +
                   QStringLiteral(" - ") + m_document.name() +
                   (m_stack.isClean() ? QString() : QStringLiteral(" *")));
}

// Searches the expression fields of all tabs, stops at the first refused one, shows its text with
// the error and moves the focus there. Both save() and saveAs() call this before writing.
bool ReportDesigner::expressionsAccepted() {
    for (const ExpressionField* f : findChildren<ExpressionField*>()) {
        if (!f->refused())
            continue;
        Messages::error(
            meldungstitel(Title::Eingabefehler),
            catalogueText(
                QStringLiteral("ReportDesigner"), QStringLiteral("Meldung"), QStringLiteral("Ausdruck"),
                QStringLiteral("Ein Ausdruck ist fehlerhaft; das Projekt wird nicht gespeichert.")) +
                QStringLiteral("\n\n") + f->text() + QStringLiteral("\n") + f->error(),
            this);
        f->edit()->setFocus();
        return false;
    }
    return true;
}

bool ReportDesigner::writeTo(const QString& path) {
    QString error;
    if (!m_document.saveAs(path, &error)) {
        Messages::error(meldungstitel(Title::Bedienungsfehler), error, this);
        return false;
    }
    // Reached only after a successful write, so a failed one leaves the asterisk and the question
    // on closing in place.
    m_stack.setClean();
    // A stack that was already clean emits no signal here, so the title is updated directly and
    // takes the document's current name.
    updateTitle();
    return true;
}

bool ReportDesigner::save() {
    return expressionsAccepted() && writeTo(m_document.path());
}

// Checks run from cheap to final: expressions, then the name, then the question about an existing
// file. Nothing is written until all have passed.
bool ReportDesigner::saveAs(const QString& name) {
    if (!expressionsAccepted())
        return false;
    const NameProblem problem = saveAsProblem(m_document.name(), name);
    if (!problem.ok()) {
        // Both arrays are indexed by NameProblem::Kind and must keep its order; the first entry
        // belongs to None and is not reached. Saving "Barcode klein" as "Etikett klein" gives
        // LostWord, so index 3 is used and "Barcode" replaces %1.
        const char* keys[] = {"", "NameLeer", "NameZeichen", "NameWortFehlt", "NameWortNeu"};
        const char* german[] = {
            "", "Bitte einen Namen eingeben.", "Der Name enthält ein Zeichen, das nicht erlaubt ist. %1",
            "Der Name muss \"%1\" enthalten, damit das Fenster das Projekt anzeigt und gleich druckt.",
            "Der Name darf \"%1\" nicht enthalten: das Projekt würde anders gedruckt."};
        const int k = int(problem.kind);
        Messages::error(meldungstitel(Title::Eingabefehler),
                        catalogueText(QStringLiteral("ReportDesigner"), QStringLiteral("Meldung"),
                                      QLatin1String(keys[k]), QString::fromUtf8(german[k]))
                            .arg(problem.word),
                        this);
        m_newName->setFocus();
        return false;
    }
    // The copy goes into the folder of the current project, with the extension taken from the
    // type: "Lager" becomes "Lager.lbl" for a label and "Lager.lst" for a list.
    const QString path = QDir(QFileInfo(m_document.path()).absolutePath())
                             .filePath(projectFileName(name, m_document.project().type));
    // The question also comes up when the name entered is that of the open project and its file
    // exists. Declining leaves the file and the undo state alone.
    if (QFileInfo::exists(path) &&
        !Messages::ask(meldungstitel(Title::Sicherheitsabfrage),
                       catalogueText(QStringLiteral("ReportDesigner"), QStringLiteral("Meldung"),
                                     QStringLiteral("Ueberschreiben"),
                                     QStringLiteral("Das Projekt \"%1\" gibt es schon. Überschreiben?"))
                           .arg(name),
                       this))
        return false;
    return writeTo(path);
}

// Replaces the whole project in one undoable step, so a single undo brings the former one back.
// The file is not touched until the next save.
void ReportDesigner::startFromScratch() {
    Project blank;
    // The type is kept because the tabs were built for it.
    blank.type = m_document.project().type;
    blank.sortLine = QStringLiteral("SORT=default");
    if (blank.type == ProjectType::Label) {
        LabelItem text;
        text.x = 2;
        text.y = 2;
        // Leaves 2 mm on either side: on a label 70 mm wide the text runs from 2 to 68.
        text.w = blank.label.sheet.labelWidth - 4;
        text.h = 5;
        text.expression = QStringLiteral("\"\"");
        blank.label.items = {text};
    } else {
        TableSection t;
        // When the source works over a query or lists no tables, the section keeps its default
        // table name; the test for an empty list also protects first().
        if (!m_source.overQuery() && !m_source.tables().isEmpty())
            t.table = m_source.tables().first();
        blank.list.tables = {t};
    }
    // The edit refers to the local project by reference, so it can be run only while push() is
    // running, not later.
    m_context.push(catalogueText(QStringLiteral("ReportDesigner"), QStringLiteral("cmdNeu"),
                                 QStringLiteral("caption"), QStringLiteral("Leer beginnen")),
                   [&](Project& p) {
                       p = blank;
                       return true;
                   });
}

// Returns whether the window may go. The focus is cleared before the clean test, because text
// taken over at that moment can itself be the unsaved change. Declining to save discards the
// changes and closes; agreeing closes only if save() succeeds, so a refused expression or a failed
// write keeps the window open.
bool ReportDesigner::mayClose() {
    if (QWidget* typing = focusWidget())
        typing->clearFocus(); // the field being typed in takes its text first
    if (m_stack.isClean())
        return true;
    if (!Messages::ask(meldungstitel(Title::Sicherheitsabfrage),
                       catalogueText(QStringLiteral("ReportDesigner"), QStringLiteral("Meldung"),
                                     QStringLiteral("Speichern"),
                                     QStringLiteral("Das Projekt wurde geändert. Änderungen speichern?")),
                       this))
        return true;
    return save();
}

void ReportDesigner::reject() {
    // QDialog::closeEvent() calls reject() in turn. The flag records that the question has been
    // settled, so it is not asked a second time.
    if (m_closing || mayClose()) {
        m_closing = true;
        QDialog::reject();
    }
}

// Handles closing by the title bar. Ignoring the event keeps the window open when mayClose()
// refuses.
void ReportDesigner::closeEvent(QCloseEvent* event) {
    if (!m_closing && !mayClose()) {
        event->ignore();
        return;
    }
    m_closing = true;
    QDialog::closeEvent(event);
}

// A missing file is no error: the window then opens on an empty project of the requested type with
// the default sort. The type number is compared with the enumeration's own value below, so the two
// have to agree.
int ReportDesigner::run(DesignSource& source, int projectType, const QString& path, QWidget* parent) {
    Project project;
    project.type = projectType == 1 ? ProjectType::Label : ProjectType::List;
    project.sortLine = QStringLiteral("SORT=default");
    if (QFileInfo::exists(path)) {
        QString error;
        std::optional<Project> read = projectfile::read(path, &error);
        // The first test guards the second, since a failed read holds no project. A readable file
        // of the other type gets its own message, while a failed read shows the reader's error.
        if (!read || int(read->type) != projectType) {
            Messages::error(
                meldungstitel(Title::Bedienungsfehler),
                read ? QStringLiteral("%1: %2").arg(
                           QDir::toNativeSeparators(path),
                           catalogueText(QStringLiteral("ReportDesigner"), QStringLiteral("Meldung"),
                                         QStringLiteral("Art"), QStringLiteral("falsche Projektart")))
                     : error,
                parent);
            return code::ProjectUnreadable;
        }
        project = *read;
    }
    ReportDesigner designer(source, project, path, parent);
    // The dialog's result is not evaluated: the caller gets Ok whether or not the project was
    // saved.
    designer.exec();
    return code::Ok;
}

} // namespace kvt::report
