/*
 * Runs the modal master-data window: five pages, each with a filtered list and the inputs of one
 * record, moving between the states Browse, New, Copy and Delete. Focus entering an input marks
 * its page as pending; choosing another row, refilling the list, starting a new record or closing
 * then goes through leaveRecord, which checks and saves before anything is overwritten. List
 * refills and programmed row changes run under m_quiet so that their signals do not load or save,
 * and selectRow loads the record explicitly afterwards. Field checks also run when an input loses
 * focus, and the flags m_armed and m_justRejected keep one mistake from being reported twice.
 */
#include "masterdata/Stamm.h"

#include "core/MessageTitles.h"
#include "core/Messages.h"
#include "core/SharedRoutines.h"
#include "database/Connections.h"
#include "database/Database.h"
#include "log/EventLog.h"
#include "masterdata/MasterPage.h"
#include "texts/Catalogue.h"
#include "texts/WindowTexts.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace kvt {

using namespace masterdata;

namespace {

QString errorText(const TextKey& key, const DbError& e) {
    // Passes the engine's code and message along with the key, so the operator sees the cause as
    // well as the catalogue text.
    return fehlertextlesen(Form, key.control, key.property, e.code(), e.message());
}

QString textOr(const TextKey& key, const char* german) {
    // windowText is empty when the catalogue cannot be read; the German text then keeps the button
    // from going blank.
    const QString t = windowText(key);
    return t.isEmpty() ? QString::fromUtf8(german) : t;
}

} // namespace

Stamm::Stamm(QWidget* parent, KeySource* keys)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_keys(keys) {
    const WaitCursor wait; // while the window reads its texts and its lists
    setObjectName(Form);
    setWindowTitle(QStringLiteral("Stammdaten"));
    setModal(true);
    build();
    zentrieren(this);
    fenstertexteOrDesign(this);
    logLine(QStringLiteral("    Stammdaten geöffnet"));
    // Held for as long as the window is open; done() releases it. timerschloss reads the key
    // source only while this guard exists.
    m_capture = std::make_unique<KeyCaptureGuard>(m_keys);
    m_timerschloss.setObjectName(QStringLiteral("timerschloss"));
    // The key source is polled twice a second.
    m_timerschloss.setInterval(500);
    connect(&m_timerschloss, &QTimer::timeout, this, &Stamm::timerschloss);
    m_timerschloss.start();
    for (Page* p : m_pages) {
        const QSignalBlocker block(p->filterList());
        // The entries are added in the order active, inactive, all, the same order as the values
        // 0, 1 and 2 of ListFilter::active.
        for (const TextKey& k : p->spec().filterEntries)
            p->filterList()->addItem(windowText(k));
        p->filterList()->setCurrentIndex(0);
        p->recordTab()->setCurrentIndex(0);
    }
    // Connected only after build(), so adding the tabs fills no list. The page entered is the one
    // refilled; changes on the page left stay pending until it is entered again or the window
    // closes.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) {
        if (m_quiet)
            return;
        ueberschrift();
        anzeige(*page(index));
    });
    // The tab moves from 0 to 2 with the connection above already in place, which fills the
    // supplier list before the window is shown.
    m_tabs->setCurrentIndex(SupplierPage);
}

Stamm::~Stamm() = default;

Database& Stamm::db() const {
    // Asked for at each use instead of being kept, because Connections can reopen the database
    // while the window is open.
    return Connections::instance().main();
}

void Stamm::build() {
    resize(900, 520);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("tabstammdaten"));
    // The loop index serves as page number, tab index and index into m_pages alike, so tabs must
    // not be added in another order.
    for (int i = 0; i < PageCount; ++i) {
        m_pages[size_t(i)] = new Page(table(i), m_tabs);
        m_tabs->addTab(m_pages[size_t(i)], table(i).tabCaption);
        connectPage(*m_pages[size_t(i)]);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs, 1);
    layout->addWidget(buildButtons());
    // After a reopen the current list is read again. While a record is being entered this is
    // skipped so that the entry is not disturbed.
    connect(&Connections::instance(), &Connections::reopened, this, [this] {
        if (m_state == State::Browse)
            anzeige(*currentPage());
    });
}

QWidget* Stamm::buildButtons() {
    auto* row = new QWidget(this);
    auto* box = new QHBoxLayout(row);
    box->setContentsMargins(0, 0, 0, 0);
    const auto button = [&](const char* name, const char* caption, void (Stamm::*slot)()) {
        auto* b = new EnterButton(QString::fromUtf8(caption), row);
        b->setObjectName(QString::fromUtf8(name));
        connect(b, &QPushButton::clicked, this, slot);
        box->addWidget(b);
        return b;
    };
    m_new = button("cmdneu", "&Neu", &Stamm::neu);
    m_copy = button("cmdkopieren", "&Kopieren", &Stamm::kopieren);
    m_delete = button("cmdlöschen", "&Löschen", &Stamm::loeschen);
    m_ok = button("cmdok", "&Ok", &Stamm::ok);
    // Ok applies only to New and Copy; funktionen() switches it with the state.
    m_ok->setEnabled(false);
    m_evaluation = new EnterButton(QStringLiteral("&Auswertung"), row);
    m_evaluation->setObjectName(QStringLiteral("cmdAuswertung"));
    m_evaluation->setEnabled(false);
    // The handler is looked up at the click, so setEvaluation can supply or replace it after the
    // button has been made.
    connect(m_evaluation, &QPushButton::clicked, this, [this] {
        if (m_openEvaluation)
            m_openEvaluation();
    });
    box->addWidget(m_evaluation);
    box->addStretch(1);
    m_close = button("cmdschliessen", "&Schließen", &Stamm::schliessen);
    return row;
}

void Stamm::connectPage(Page& p) {
    // The filter on the inputs supplies the pending mark, the check on leaving and the Enter key;
    // the one on the grid is for the Enter key alone.
    for (QWidget* w : p.inputs())
        w->installEventFilter(this);
    p.grid()->installEventFilter(this);
    // The grid must already have its model here: setting a model gives a view a new selection
    // model, and this connection would stay with the old one.
    connect(p.grid()->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this, &p](const QModelIndex& c, const QModelIndex& prev) { currentChanged(p, c, prev); });
    connect(p.grid(), &QTableView::doubleClicked, this, [this, &p] { listEntered(p); });
    // Columns 0 and 1 set the sort order to number or name. A click on a further column keeps the
    // order and just refills the list.
    connect(p.grid()->horizontalHeader(), &QHeaderView::sectionClicked, this, [this, &p](int column) {
        if (column == 0)
            p.order = p.spec().numberField().column;
        else if (column == 1)
            p.order = p.spec().nameColumn;
        anzeige(p);
    });
    // textEdited is sent for typing only, so clearing the cell from code in anzeige() does not
    // start another refill.
    for (int c = 0; c < 2; ++c)
        connect(p.filterCell(c), &QLineEdit::textEdited, this, [this, &p] { anzeige(p); });
    connect(p.filterList(), &QComboBox::activated, this, [this, &p] { anzeige(p); });
    const char* moves[] = {"First", "Previous", "Next", "Last"};
    for (int i = 0; i < 4; ++i) {
        auto* b = p.navigator()->findChild<QToolButton*>(
            QStringLiteral("nav%1%2").arg(p.spec().stem, QString::fromLatin1(moves[i])));
        connect(b, &QToolButton::clicked, this, [&p, i] {
            const int count = p.model()->rowCount();
            const int at = p.grid()->currentIndex().row();
            // The targets are clamped to the list: with 5 rows and row 0 current they are 0, 0, 1
            // and 4. Moving the current index rather than loading directly sends the step through
            // currentChanged, with its check and save.
            const int targets[] = {0, qMax(0, at - 1), qMin(count - 1, at + 1), count - 1};
            if (count > 0)
                p.grid()->setCurrentIndex(
                    p.model()->index(targets[i], qMax(0, p.grid()->currentIndex().column())));
        });
    }
    if (p.einlesen())
        connect(p.einlesen(), &QPushButton::clicked, this, &Stamm::einlesen);
}

void Stamm::setEvaluation(std::function<void()> open) {
    m_openEvaluation = std::move(open);
    // An empty function turns the button off again.
    m_evaluation->setEnabled(bool(m_openEvaluation));
    if (m_openEvaluation)
        m_evaluation->setToolTip(QString());
}

masterdata::MasterPage* Stamm::currentPage() const {
    return page(m_tabs->currentIndex());
}

void Stamm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A dialog is shown again after being hidden, but the starting page and focus are set at the
    // first show only.
    if (m_activated)
        return;
    m_activated = true;
    {
        // The supplier list was filled in the constructor; with the signals blocked, selecting its
        // tab does not read it a second time.
        const QSignalBlocker block(m_tabs);
        m_tabs->setCurrentIndex(SupplierPage);
    }
    page(SupplierPage)->grid()->setFocus();
    aktivieren(*page(SupplierPage), false);
    ueberschrift();
}

// ---- list ---------------------------------------------------------------------------------------

void Stamm::anzeige(Page& p) {
    // Leaving comes first, since the refill loads another record over the inputs. If the check or
    // the save refuses, the list stays as it is, even though the filter cell already shows the new
    // text.
    if (m_state == State::Browse && !leaveRecord(p))
        return;
    WaitCursor wait;
    ListFilter filter = p.filter();
    // Letters in the vehicles' number cell end up here. The cell is cleared for the next refill,
    // but `filter` is a copy taken before that, so it is told to ignore its cells for this one.
    if (!filterFits(p.spec(), filter)) {
        Messages::error(meldungstitel(Title::Eingabefehler), windowText(p.spec().listMismatch), this);
        p.filterCell(0)->clear();
        filter.cellsIgnored = true;
    }
    // When even the second attempt fails, the rows and the record shown remain.
    if (!fillList(p, filter))
        return;
    selectRow(p, 0);
    aktivieren(p, false);
}

// Fills the list; after a database error once more with the not-hidden condition alone.
bool Stamm::fillList(Page& p, ListFilter filter) {
    // The current column is remembered so that a refill does not move the cell cursor sideways.
    const int column = qMax(0, p.grid()->currentIndex().column());
    p.model()->setLocale(catalogue::locale());
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            const QList<ListRow> rows = listRecords(db(), p.spec(), filter);
            // Replacing the rows changes the current row, which would otherwise run currentChanged
            // in the middle of the refill. Callers therefore have to call selectRow themselves.
            const QScopedValueRollback quiet(m_quiet, true);
            p.model()->setRows(rows);
            if (!rows.isEmpty())
                p.grid()->setCurrentIndex(p.model()->index(0, column));
            return true;
        } catch (const DbError& e) {
            // The first failure is blamed on the filter and tried again without the cells; the
            // second one cannot come from them and is reported with the database's own error.
            if (attempt == 0) {
                Messages::error(meldungstitel(Title::Eingabefehler), windowText(p.spec().listInvalid), this);
                filter.cellsIgnored = true;
                continue;
            }
            Messages::error(meldungstitel(Title::Bedienungsfehler), errorText(p.spec().listError, e), this);
            return false;
        }
    }
    return false;
}

void Stamm::selectRow(Page& p, int row) {
    const int count = p.model()->rowCount();
    // With an empty list no record is shown any more, so leaveRecord has nothing to save. The
    // inputs are not cleared here.
    if (count == 0) {
        p.shown.reset();
        return;
    }
    // Callers may pass a row that is not there: -1 for a record not found becomes 0, and row 5 of
    // a list with 5 rows becomes 4.
    row = qBound(0, row, count - 1);
    {
        const QScopedValueRollback quiet(m_quiet, true);
        p.grid()->setCurrentIndex(p.model()->index(row, qMax(0, p.grid()->currentIndex().column())));
        p.grid()->selectRow(row);
    }
    // The signal was suppressed above, so the load is started here. In New and Copy the inputs
    // belong to the record being entered and are left alone.
    if (m_state == State::Browse)
        laden(p);
}

void Stamm::laden(Page& p) {
    // A load asked for while speichern is writing is skipped once, so it cannot replace the inputs
    // being saved.
    if (p.saving) {
        p.saving = false;
        return;
    }
    const std::optional<qint64> record = p.currentRecord();
    if (!record)
        return;
    try {
        const std::optional<Values> values = loadRecord(db(), p.spec(), *record);
        if (!values)
            return;
        p.showValues(*values, catalogue::locale());
        // `shown` names the record the inputs belong to, which later decides what is saved or
        // deleted. keptNumber is the stored number, not the typed one, and the rules for number 0
        // rely on it.
        p.shown = record;
        p.keptNumber = values->value(p.spec().numberField().column).toLongLong();
    } catch (const DbError& e) {
        Messages::error(meldungstitel(Title::Bedienungsfehler), errorText(p.spec().loadError, e), this);
    }
}

void Stamm::currentChanged(Page& p, const QModelIndex& current, const QModelIndex& previous) {
    // Moves within one row only change the column and need neither a save nor a load.
    if (m_quiet || m_state != State::Browse || current.row() == previous.row())
        return;
    if (!leaveRecord(p)) {
        const QScopedValueRollback quiet(m_quiet, true);
        // The selection has already moved when this signal arrives, so it is put back. The row is
        // found through the record shown, with the previous row as a substitute, and m_quiet keeps
        // the way back from starting another check.
        const int back = p.shown ? p.model()->rowOf(*p.shown) : previous.row();
        p.grid()->setCurrentIndex(p.model()->index(back, qMax(0, current.column())));
        p.grid()->selectRow(back);
        return;
    }
    laden(p);
}

// ---- checks and saving ------------------------------------------------------------------------

bool Stamm::leaveRecord(Page& p) {
    // True means the caller may go on, including when there is nothing to save. New and Copy are
    // not saved from here; ok() does that.
    if (p.saving || m_state != State::Browse || !p.shown)
        return true;
    if (!p.pending)
        return true;
    if (m_justRejected)
        return false; // the field check of this same action has spoken already
    if (!kontrollieren(p))
        return false;
    return speichern(p);
}

bool Stamm::kontrollieren(Page& p) {
    if (!isVisible())
        return true;
    // Stops at the first field that fails, so one message appears at a time. Number and name stand
    // first in the list.
    for (const FieldSpec* f : p.spec().checkedFields())
        if (!checkField(p, *f))
            return false;
    return true;
}

bool Stamm::checkField(Page& p, const FieldSpec& field) {
    // A stored number 0 matters only for an existing record, so New and Copy never count as kept
    // zero.
    const bool keptZero = m_state == State::Browse && p.keptNumber == 0;
    const CheckResult r =
        masterdata::checkField(p.spec(), field, p.inputText(field), catalogue::locale(), keptZero);
    if (!r.ok) {
        rejectField(p, field, r.message, r.resetToZero);
        return false;
    }
    m_checkFailed = false;
    m_armed = true;
    return true;
}

void Stamm::rejectField(Page& p, const FieldSpec& field, const QString& message, bool resetToZero) {
    m_checkFailed = true;
    // Disarmed before the message opens, because the focus changes around it would otherwise check
    // the field again. Focus returning to an input arms the check once more.
    m_armed = false;
    m_justRejected = true;
    // The zero timer clears the flag the next time an event loop runs.
    QTimer::singleShot(0, this, [this] { m_justRejected = false; });
    if (resetToZero)
        p.setInputText(field, QStringLiteral("0"));
    Messages::error(meldungstitel(Title::Eingabefehler), message, this);
    {
        // The failing field may be on a page that is not current, as when closing. The tab is
        // switched quietly because a normal switch would refill that page and lose the entry.
        const QScopedValueRollback quiet(m_quiet, true);
        m_tabs->setCurrentWidget(&p);
    }
    p.recordTab()->setCurrentIndex(0);
    p.input(field)->setFocus();
}

bool Stamm::speichern(Page& p) {
    // Without a pending change this reports success and writes nothing, so a caller that wants a
    // write has to set `pending` first.
    if (!isVisible() || !p.pending)
        return true;
    // Lets leaveAllForClosing tell a failed save from a failed field check, since both make
    // leaveRecord return false.
    m_saveFailed = false;
    std::optional<qint64> existing;
    if (m_state == State::Browse) {
        if (!p.shown)
            return true;
        // Browse overwrites the record shown; in New and Copy `existing` stays empty, which makes
        // saveRecord create one.
        existing = p.shown;
    } else if (m_state != State::New && m_state != State::Copy) {
        return true;
    }
    const Values values = p.values(catalogue::locale());
    p.saving = true;
    const SaveResult result = saveRecord(db(), p.spec(), values, existing);
    p.saving = false;
    if (result.outcome != SaveOutcome::Saved) {
        m_saveFailed = true;
        showSaveError(p, result);
        return false;
    }
    // Cleared only after success, so a failed save keeps the changes and is tried again at the
    // next leave.
    p.pending = false;
    p.saved = result.lnummer;
    // The number itself may have been edited; the rules for number 0 must go by what is now
    // stored.
    if (existing)
        p.keptNumber = values.value(p.spec().numberField().column).toLongLong();
    if (existing) {
        // Only this row is reread, whatever the filter. A record just set to inactive therefore
        // stays in an active-only list until the next refill. If rereading fails, the save still
        // stands and the row keeps its old text.
        try {
            if (const auto row = listRow(db(), p.spec(), *existing))
                p.model()->setRow(p.model()->rowOf(*existing), *row);
        } catch (const DbError&) {
        }
    }
    if (p.spec().logged)
        logLine(QStringLiteral("        Adresse %1 %2 %3")
                    .arg(p.inputText(p.spec().numberField()).trimmed(),
                         p.inputText(p.spec().nameField()).trimmed(),
                         existing ? QStringLiteral("geändert") : QStringLiteral("neu angelegt")));
    return true;
}

void Stamm::showSaveError(const Page& p, const SaveResult& result) {
    const TableSpec& t = p.spec();
    // A duplicate number can be corrected by the operator, so the focus goes to the number field;
    // other failures only show a message.
    if (result.outcome == SaveOutcome::Duplicate) {
        Messages::error(meldungstitel(Title::Eingabefehler), windowText(t.duplicate), this);
        m_tabs->setCurrentWidget(const_cast<Page*>(&p));
        p.recordTab()->setCurrentIndex(0);
        p.numberInput()->setFocus();
        return;
    }
    // The small tables put the code into %1 and add the description after a blank line; the
    // suppliers leave the wording to the general error text routine.
    const QString text = t.saveErrorHasArgument
                             ? windowText(t.saveError).arg(result.code) + QStringLiteral("\n\n") +
                                   result.description + QLatin1Char('.')
                             : fehlertextlesen(Form, t.saveError.control, t.saveError.property, result.code,
                                               result.description);
    Messages::error(meldungstitel(Title::Bedienungsfehler), text, this);
}

// ---- buttons ------------------------------------------------------------------------------------

void Stamm::aktivieren(Page& p, bool zwang) {
    // `zwang` enables the inputs although the list is empty, which is needed to enter the first
    // record of a table. Copy and delete also require Browse.
    const bool on = p.hasRecords() || zwang;
    p.setInputsEnabled(on);
    m_delete->setEnabled(on && m_state == State::Browse);
    m_copy->setEnabled(on && m_state == State::Browse);
}

void Stamm::funktionen(Page& p) {
    // Everything here follows from m_state, so the state has to be set before the call.
    const bool browse = m_state == State::Browse;
    m_new->setEnabled(browse);
    m_copy->setEnabled(browse);
    m_delete->setEnabled(browse);
    m_ok->setEnabled(!browse);
    m_close->setText(
        browse ? textOr({QStringLiteral("cmdschliessen"), QStringLiteral("caption")}, "&Schließen")
               : textOr({QStringLiteral("cmdschliessen"), QStringLiteral("abbrechen")}, "&Abbrechen"));
    p.filterList()->setEnabled(browse);
    p.filterButton()->setEnabled(browse);
    p.navigator()->setEnabled(browse);
    // Locking the other tabs also keeps currentPage() on the page being edited until ok() or
    // abbrechen() ends the entry.
    for (int i = 0; i < PageCount; ++i)
        m_tabs->setTabEnabled(i, browse || i == m_tabs->currentIndex()); // a disabled tab disables its page
    // Copy and delete were enabled above for any list; this takes them back when the list is
    // empty.
    if (browse)
        aktivieren(p, false);
}

void Stamm::ueberschrift() {
    setWindowTitle(windowText(currentPage()->spec().browseCaption));
}

void Stamm::neu() {
    Page& p = *currentPage();
    // Must run before the state changes, because leaveRecord saves only in Browse.
    if (!leaveRecord(p))
        return;
    m_state = State::New;
    setWindowTitle(windowText(p.spec().newCaption));
    // An empty table has its inputs disabled, so they are forced on before they are cleared for
    // the new record.
    aktivieren(p, true);
    p.clearForNew(catalogue::locale());
    funktionen(p);
    try {
        // Set after clearForNew so that the proposal is not cleared again. With 41 as the highest
        // number the field shows 42. If the query fails, the operator types the number.
        p.setInputText(p.spec().numberField(), QString::number(proposeNumber(db(), p.spec())));
    } catch (const DbError&) {
    }
    p.pending = true;
    p.recordTab()->setCurrentIndex(0);
    p.numberInput()->setFocus();
}

void Stamm::kopieren() {
    Page& p = *currentPage();
    // The copy starts from the inputs on screen, so a record is required and its own changes are
    // saved first. Only the number is replaced below.
    if (!p.hasRecords() || !leaveRecord(p))
        return;
    m_state = State::Copy;
    setWindowTitle(windowText(p.spec().copyCaption));
    funktionen(p);
    try {
        p.setInputText(p.spec().numberField(), QString::number(proposeNumber(db(), p.spec())));
    } catch (const DbError&) {
    }
    p.pending = true;
    p.recordTab()->setCurrentIndex(0);
    p.numberInput()->setFocus();
}

void Stamm::ok() {
    Page& p = *currentPage();
    // The click on Ok takes the focus from the input, whose check may already have shown its
    // message; m_justRejected avoids a second one.
    if ((m_state != State::New && m_state != State::Copy) || !isVisible() || m_justRejected)
        return;
    if (!kontrollieren(p))
        return;
    // speichern writes nothing without this mark.
    p.pending = true;
    if (!speichern(p))
        return;
    // Back to Browse before the list is filled, as selectRow loads the record only in that state.
    m_state = State::Browse;
    const qint64 created = p.saved;
    const bool listed = fillList(p, p.filter());
    // The filter may exclude the new record, for example an inactive one in the active-only list.
    // It is then appended so that it can still be selected and shown.
    if (listed && p.model()->rowOf(created) < 0) {
        try {
            if (const auto row = listRow(db(), p.spec(), created))
                p.model()->appendRow(*row);
        } catch (const DbError&) {
        }
    }
    funktionen(p);
    selectRow(p, p.model()->rowOf(created));
    ueberschrift();
}

void Stamm::abbrechen() {
    Page& p = *currentPage();
    // Disarmed first, because the changes below can take the focus from an input, and a discarded
    // entry must not be checked.
    m_armed = false;
    m_state = State::Browse;
    p.pending = false;
    funktionen(p);
    if (!p.hasRecords()) {
        p.clearForNew(catalogue::locale());
        aktivieren(p, false);
    } else {
        // `shown` still names the record from before New or Copy, so that record is loaded again
        // over the discarded entry.
        selectRow(p, p.shown ? p.model()->rowOf(*p.shown) : 0);
    }
    ueberschrift();
}

void Stamm::loeschen() {
    Page& p = *currentPage();
    const TableSpec& t = p.spec();
    if (m_state != State::Browse)
        return;
    // The placeholder keeps its number whatever the field shows; any other record goes by the field.
    if (numericValue(p.inputText(t.numberField()), catalogue::locale()) == 0 ||
        (p.shown && p.keptNumber == 0)) {
        Messages::error(meldungstitel(Title::Bedienungsfehler), windowText(t.deleteZero), this);
        return;
    }
    if (!p.hasRecords() || !p.shown)
        return;
    // While the question is open, this state keeps row changes from loading or saving.
    m_state = State::Delete;
    const bool confirmed =
        Messages::ask(meldungstitel(Title::Sicherheitsabfrage), windowText(t.deleteQuestion), this);
    const qint64 record = *p.shown;
    const bool removed = confirmed && removeRecord(p, record);
    m_state = State::Browse;
    if (!removed)
        return;
    // The deleted record's changes are dropped; otherwise a later leave would try to save them.
    p.pending = false;
    p.shown.reset();
    // The row is taken before the refill, so the record that moves up into it is selected next.
    // After deleting the last of four rows, row 3 is clamped to row 2.
    const int row = p.model()->rowOf(record);
    fillList(p, p.filter());
    if (!p.hasRecords()) {
        p.clearForNew(catalogue::locale());
        aktivieren(p, false);
        return;
    }
    selectRow(p, row);
    aktivieren(p, false);
}

// The reference check and the delete itself; true when the record is gone.
bool Stamm::removeRecord(Page& p, qint64 lnummer) {
    const TableSpec& t = p.spec();
    // The reference check and the delete share one handler, so a failure in either is reported and
    // returns false.
    try {
        if (isReferenced(db(), t, lnummer)) {
            Messages::error(meldungstitel(Title::Bedienungsfehler), windowText(t.deleteInUse), this);
            return false;
        }
        if (t.logged)
            logLine(QStringLiteral("        Adresse %1 %2 gelöscht")
                        .arg(p.inputText(t.numberField()).trimmed(), p.inputText(t.nameField()).trimmed()));
        deleteRecord(db(), t, lnummer);
        return true;
    } catch (const DbError& e) {
        // Without the weighing table nothing can be known to be unused: the record stays.
        Messages::error(meldungstitel(Title::Bedienungsfehler),
                        t.logged ? errorText(t.deleteError, e) : windowText(t.deleteInUse), this);
        return false;
    }
}

void Stamm::schliessen() {
    // In these states the same button reads as cancel: the entry is discarded and the window stays
    // open.
    if (m_state == State::New || m_state == State::Copy) {
        abbrechen();
        return;
    }
    // Stops a second close from starting while the first is still checking, saving or asking.
    // Focus entering an input also resets the flag.
    if (m_closing)
        return;
    m_closing = true;
    if (!leaveAllForClosing()) {
        // Refused: the next close is a new attempt.
        m_closing = false;
        m_escape = false;
        return;
    }
    logLine(QStringLiteral("    Stammdaten geschlossen"));
    accept();
}

// Saves every page's pending changes, the current page first. A save that fails (a read-only or full
// database) would hold the window for ever: the operator may drop that page's changes instead.
bool Stamm::leaveAllForClosing() {
    // The current page comes first, so its messages appear while the operator is still looking at
    // it.
    Page& current = *currentPage();
    QList<Page*> order{&current};
    for (Page* p : m_pages)
        if (p != &current)
            order << p;
    for (Page* p : order) {
        if (p != &current && !p->pending)
            continue;
        // Reset for each page, so that a failure found below belongs to this page.
        m_saveFailed = false;
        if (leaveRecord(*p))
            continue;
        if (!m_saveFailed)
            return false; // a field check failed: the field is to be corrected
        const QString question = windowText({QStringLiteral("schliessen"), QStringLiteral("verwerfen1")}) +
                                 QStringLiteral("\n\n") +
                                 windowText({QStringLiteral("schliessen"), QStringLiteral("verwerfen2")});
        if (!Messages::ask(meldungstitel(Title::Sicherheitsabfrage), question, this))
            return false;
        // With the mark gone, this page's changes are dropped and the next page follows.
        p->pending = false;
    }
    return true;
}

void Stamm::reject() {
    // The title bar's close button arrives here. Unlike the cancel button, it discards a new entry
    // and then goes on to close the window.
    if (m_state == State::New || m_state == State::Copy)
        abbrechen();
    schliessen();
}

void Stamm::done(int result) {
    // accept() ends here as well. The timer stops before the guard is released, since timerschloss
    // depends on it.
    m_timerschloss.stop();
    m_capture.reset();
    QDialog::done(result);
}

// ---- keys ---------------------------------------------------------------------------------------

void Stamm::timerschloss() {
    // Without a key source nothing is read, and the code can still be typed.
    if (m_keys && m_capture)
        m_heldKey.take(m_keys->read());
}

void Stamm::einlesen() {
    Page& p = *page(SupplierPage);
    const FieldSpec& code = p.spec().field(QStringLiteral("Code"));
    // A code read from a key replaces the field's text; otherwise the typed text is examined.
    // Setting the text from code does not mark the page, so `pending` is set by hand.
    if (const auto held = m_heldKey.code()) {
        p.setInputText(code, *held);
        p.pending = true;
    }
    const QString typed = p.inputText(code).trimmed();
    if (typed.isEmpty())
        return;
    try {
        // This is a notice only: the code stays in the field and can still be saved.
        if (const auto owner = activeSupplierWithCode(db(), typed))
            Messages::error(meldungstitel(Title::Bedienungsfehler),
                            windowText({QStringLiteral("cmdeinlesen"), QStringLiteral("vorhanden")}) +
                                QStringLiteral("\n\n") + QString::number(owner->nummer) + QLatin1Char(' ') +
                                owner->name,
                            this);
    } catch (const DbError&) {
    }
}

void Stamm::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        // Holding Escape repeats the key press, which would cancel an entry and then close the
        // window at once. Focus on an input or a refused close allows the next Escape.
        if (m_escape)
            return;
        m_escape = true;
        // Focus goes to the button first because the focus-out check is skipped when this button
        // receives it. Clicking it gives Escape the button's current meaning, cancel or close.
        m_close->setFocus();
        m_close->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void Stamm::listEntered(Page& p) {
    // The inputs are disabled when the list is empty; then the New button is the useful next stop.
    if (p.numberInput()->isEnabled()) {
        p.recordTab()->setCurrentIndex(0);
        p.numberInput()->setFocus();
    } else {
        m_new->setFocus();
    }
}

void Stamm::enterKey(Page& p, const FieldSpec& field) {
    // The check box is not part of the chain, so its successor is named here: Enter skips the
    // number and goes to the name.
    if (field.kind == FieldKind::Check) {
        p.input(p.spec().nameField())->setFocus();
        return;
    }
    const QList<const FieldSpec*> chain = p.spec().chain();
    // Compares addresses, which works because both pointers come from the same spec. An input
    // outside the chain gives -1 and, like the last one, leads to Ok, or to the list while Ok is
    // disabled.
    const qsizetype at = chain.indexOf(&field);
    if (at >= 0 && at + 1 < chain.size())
        p.input(*chain[at + 1])->setFocus();
    else if (m_ok->isEnabled())
        m_ok->setFocus();
    else
        p.grid()->setFocus();
}

bool Stamm::eventFilter(QObject* watched, QEvent* event) {
    for (Page* p : m_pages) {
        if (watched == p->grid() && event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                listEntered(*p);
                return true;
            }
            return false;
        }
        const FieldSpec* field = p->fieldOf(watched);
        if (!field)
            continue;
        switch (event->type()) {
        case QEvent::FocusIn:
            // Entering an input is enough to mark the page, even if nothing is typed; leaving the
            // record then checks and saves it.
            p->pending = true;
            m_armed = true;
            m_closing = false;
            m_escape = false;
            // Postponed until the focus change is over, as the mouse press that gave the focus
            // would otherwise set the cursor and remove the selection.
            if (field->selectOnEntry)
                QTimer::singleShot(0, watched,
                                   [w = qobject_cast<QLineEdit*>(watched)] { allesmarkieren(w); });
            break;
        case QEvent::FocusOut: {
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            // No check when another window or a popup takes the focus, since the operator has not
            // left the field. Going to the close button is exempt too, so that a wrong entry can
            // be cancelled.
            if (!m_armed || field->checkKey.isEmpty() || reason == Qt::ActiveWindowFocusReason ||
                reason == Qt::PopupFocusReason || QApplication::focusWidget() == m_close || !isVisible())
                break;
            checkField(*p, *field);
            break;
        }
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // The remark keeps Enter for its line breaks.
            if ((key == Qt::Key_Return || key == Qt::Key_Enter) && field->kind != FieldKind::Memo) {
                enterKey(*p, *field);
                return true;
            }
            break;
        }
        default:
            break;
        }
        // The event was only observed, so the input still handles it itself.
        return false;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace kvt
