/*
 * Drives a delivery table that is filtered by a year, a month and a day list, together with the
 * buttons that step those lists, delete a row or open an editor. Filter changes, header clicks and
 * deletions lead to anzeige(), which reads the lists, rereads the model from the main database,
 * stands on the first row and updates the buttons. m_remembered carries a delivery number across
 * such a rebuild, so positionieren() has to run after anzeige(), which would otherwise move the
 * row away again. The editor, the weight trace and the deletion trail come in as callbacks that
 * may be unset.
 */
#include "reception/DeliveryDisplay.h"

#include "core/Clock.h"
#include "core/Messages.h"
#include "core/SharedRoutines.h"
#include "database/Connections.h"
#include "database/Database.h"
#include "log/EventLog.h"
#include "reception/OperatingModes.h"
#include "texts/Catalogue.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>

#include <sqlcipher/sqlite3.h>

namespace kvt {

namespace {

// Stands in for the delivery editor until it is built: an empty modal window with its caption.
void placeholderEditor(QWidget* parent, EditMode, const QString& caption) {
    QDialog editor(parent);
    editor.setObjectName(QStringLiteral("Übernahme"));
    editor.setWindowTitle(caption);
    editor.resize(480, 320);
    editor.exec();
}

} // namespace

// The order in m_lists is fixed: 0 is the year, 1 the month, 2 the day. filter(), heute() and the
// three rows of step buttons address the lists by these positions.
DeliveryDisplay::DeliveryDisplay(const HauptView& view, QObject* parent) : QObject(parent), m_view(view) {
    setObjectName(QStringLiteral("deliverydisplay"));
    m_grid = view.grdlieferungen;
    m_lists = {view.cbojahr, view.cbomonat, view.cboTag};

    // The window's own model only carried the headings; the list model replaces it.
    QAbstractItemModel* old = m_grid->model();
    // The widths are read before setModel(), because a new model makes the header set up its
    // sections afresh; they are put back once it is in place.
    QList<int> widths;
    for (int c = 0; c < (old ? old->columnCount() : 0); ++c)
        widths << m_grid->columnWidth(c);
    m_model = new DeliveryListModel(m_grid);
    m_model->setObjectName(QStringLiteral("datlieferungen"));
    // Headings are copied only for columns that both models have, so either one may be the wider.
    for (int c = 0; old && c < old->columnCount() && c < m_model->columnCount(); ++c)
        m_model->setHeaderData(c, Qt::Horizontal, old->headerData(c, Qt::Horizontal, Qt::DisplayRole));
    m_grid->setModel(m_model);
    // A view does not own its model, so the old one is deleted by hand, and only after the grid
    // has let go of it.
    delete old;
    for (int c = 0; c < widths.size(); ++c)
        m_grid->setColumnWidth(c, widths[c]);
    // The grid must not sort by itself: a header click picks the sort field for the next database
    // read instead. Sections still have to be clickable for sectionClicked to arrive.
    m_grid->setSortingEnabled(false);
    m_grid->horizontalHeader()->setSectionsClickable(true);
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &DeliveryDisplay::onHeaderClicked);
    connect(m_grid, &QTableView::doubleClicked, this, &DeliveryDisplay::onDoubleClicked);

    // Connected to the index, not to user activation, so changes made by code reread the list too,
    // unless signals are blocked as in selectAll().
    for (QComboBox* list : std::as_const(m_lists))
        connect(list, &QComboBox::currentIndexChanged, this, [this] { anzeige(); });
    for (int i = 0; i < 3; ++i) {
        connect(view.cmdAlle[i], &QPushButton::clicked, this, [this, i] { select(m_lists.value(i), 0); });
        connect(view.cmdzurueck[i], &QPushButton::clicked, this, [this, i] { stepList(i, -1); });
        connect(view.cmdweiter[i], &QPushButton::clicked, this, [this, i] { stepList(i, +1); });
    }
    connect(view.cmdHeute, &QPushButton::clicked, this, &DeliveryDisplay::heute);
    view.panjahr->installEventFilter(this);

    connect(view.cmdloeschen, &QPushButton::clicked, this, &DeliveryDisplay::loeschen);
    connect(view.cmdaendern, &QPushButton::clicked, this, [this] { openEditor(EditMode::Change); });
    connect(view.cmdneu, &QPushButton::clicked, this, [this] { openEditor(EditMode::New); });
    connect(view.cmdkopieren, &QPushButton::clicked, this, [this] { openEditor(EditMode::Copy); });
    connect(&Connections::instance(), &Connections::reopened, this, &DeliveryDisplay::refresh);
    // "Verlauf" in the row's context menu: the delivery's weight trace. Its words are read when the
    // menu opens, so that they follow a change of language.
    m_traceAction = new QAction(QStringLiteral("&Verlauf"), m_grid);
    m_traceAction->setObjectName(QStringLiteral("mnuverlauf"));
    m_grid->addAction(m_traceAction);
    m_grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    // A right click reaches the grid's viewport, the menu key the grid itself.
    m_grid->installEventFilter(this);
    m_grid->viewport()->installEventFilter(this);
    connect(m_traceAction, &QAction::triggered, this, &DeliveryDisplay::verlauf);
    // Gives the row buttons their first state, before any list has been read.
    funktionen();
}

// Does nothing without a current row or without an opener, the same two conditions that enable the
// menu entry in eventFilter().
void DeliveryDisplay::verlauf() {
    if (const std::optional<qint64> lnummer = currentLNummer(); lnummer && m_traceOpener)
        m_traceOpener(m_view.window, *lnummer);
}

void DeliveryDisplay::refresh() {
    anzeige();
    positionieren();
}

// Entry 0 stands for "Alle" and becomes 0, meaning no restriction; so does an empty list with
// index -1. Other entries pass their item data, so the year is filtered by its value and not by
// its position.
DeliveryFilter DeliveryDisplay::filter() const {
    auto chosen = [](const QComboBox* list) {
        return list->currentIndex() > 0 ? list->currentData().toInt() : 0;
    };
    return DeliveryFilter{chosen(m_lists[0]), chosen(m_lists[1]), chosen(m_lists[2])};
}

void DeliveryDisplay::anzeige() {
    // During the start the lists are not filled yet.
    if (m_lists[1]->currentIndex() < 0 || m_lists[2]->currentIndex() < 0)
        return;
    WaitCursor wait;
    // The grid keeps its horizontal scroll position across the refresh.
    const int firstColumn = m_grid->horizontalScrollBar()->value();
    // After a failed read the message is shown and the method still goes on, so that row and
    // buttons match whatever the model then holds.
    try {
        Database& db = Connections::instance().main();
        if (!db.isOpen())
            m_model->clear();
        else
            m_model->refresh(db, filter(), m_sortField);
    } catch (const DbError& e) {
        Messages::error(meldungstitel(Title::Bedienungsfehler),
                        fehlertextlesen(QStringLiteral("haupt"), QStringLiteral("anzeige"),
                                        QStringLiteral("fehler"), e.code(), e.message()),
                        m_view.window);
    }
    m_grid->horizontalScrollBar()->setValue(firstColumn);
    // A freshly read list stands on its first row, as a bound grid does.
    standOnRow(m_model->rowCount() > 0 ? 0 : -1);
    funktionen();
}

// The button for a new delivery is left out, since it needs no row and must work on an empty list.
void DeliveryDisplay::funktionen() {
    const bool rows = m_model->rowCount() > 0;
    for (QPushButton* button : {m_view.cmdloeschen, m_view.cmdkopieren, m_view.cmdaendern})
        button->setEnabled(rows);
}

// 0 means that no number has been remembered; the row chosen by anzeige() then stays.
void DeliveryDisplay::positionieren() {
    if (m_remembered == 0)
        return;
    standOnRow(m_model->firstRowWithNumberAtLeast(m_remembered));
}

// A negative row means no row: selection and current index are both cleared. Otherwise the current
// column is kept, with column 0 when there was no current cell, as its column is then -1.
void DeliveryDisplay::standOnRow(int row) {
    if (row < 0) {
        m_grid->selectionModel()->clear();
        m_grid->setCurrentIndex(QModelIndex());
        return;
    }
    const QModelIndex index = m_model->index(row, qMax(0, m_grid->currentIndex().column()));
    m_grid->setCurrentIndex(index);
    m_grid->scrollTo(index);
}

// The row stays where it is when the delivery is not in the list; the caller learns this from
// false.
bool DeliveryDisplay::standOnDelivery(qint64 lnummer, int hint) {
    const int row = m_model->rowOf(lnummer, hint);
    if (row < 0)
        return false;
    standOnRow(row);
    return true;
}

int DeliveryDisplay::currentRow() const {
    const QModelIndex current = m_grid->currentIndex();
    return current.isValid() ? current.row() : -1;
}

std::optional<qint64> DeliveryDisplay::currentLNummer() const {
    const QModelIndex current = m_grid->currentIndex();
    if (!current.isValid())
        return std::nullopt;
    return m_model->lnummerAt(current.row());
}

void DeliveryDisplay::showLastRow() {
    anzeige();
    // With an empty list this passes -1, which clears the current row.
    standOnRow(m_model->rowCount() - 1);
}

// Setting an index that is already set sends no signal, so the list is reread directly in that
// case. A click on "Alle" therefore refreshes even when "Alle" is already chosen.
void DeliveryDisplay::select(QComboBox* list, int index) {
    if (!list)
        return;
    if (list->currentIndex() == index)
        anzeige();
    else
        list->setCurrentIndex(index);
}

// Expects three indexes in the order of m_lists. The blocker lasts for one pass of the loop, so
// the lists send signals again before anzeige() runs.
void DeliveryDisplay::selectAll(const QList<int>& indexes) {
    // One rebuild for the three lists: the lists in between are never seen.
    for (int i = 0; i < m_lists.size(); ++i) {
        const QSignalBlocker block(m_lists[i]);
        m_lists[i]->setCurrentIndex(indexes[i]);
    }
    anzeige();
}

// A list with fewer than two entries has nothing but "Alle" to offer. With twelve months the last
// index is 12: forward from 12 gives 1, back from 1 or 0 gives 12, and back from 5 gives 4.
void DeliveryDisplay::stepList(int list, int direction) {
    QComboBox* combo = m_lists.value(list);
    if (!combo || combo->count() < 2)
        return;
    const int current = combo->currentIndex();
    const int last = combo->count() - 1;
    // ">>" wraps from the last entry to the first real one, "<<" from "Alle" or the first to the last.
    if (direction > 0)
        select(combo, current >= last ? 1 : current + 1);
    else
        select(combo, current <= 1 ? last : current - 1);
}

// The year is looked up by its data and falls back to "Alle" when it is not listed. Month and day
// serve directly as indexes, which relies on "Alle" at 0 and gapless entries after it: 5 March
// selects index 3 and index 5.
void DeliveryDisplay::heute() {
    const QDate today = Clock::instance().now().date();
    const int year = qMax(0, m_lists[0]->findData(today.year()));
    selectAll({year, today.month(), today.day()});
}

bool DeliveryDisplay::eventFilter(QObject* watched, QEvent* event) {
    // The type first: the filter also sees the events of a grid that is being destroyed.
    if (event->type() == QEvent::ContextMenu && (watched == m_grid || watched == m_grid->viewport())) {
        // The filter runs before the grid handles the event, so text and enabled state are set by
        // the time the menu appears.
        m_traceAction->setText(catalogueText(QStringLiteral("haupt"), QStringLiteral("mnuverlauf"),
                                             QStringLiteral("caption"), QStringLiteral("&Verlauf")));
        m_traceAction->setEnabled(m_traceOpener && currentLNummer().has_value());
    }
    // Releasing the left button on the year panel sets all three lists back to "Alle". The event
    // is still passed on.
    if (watched->objectName() == QLatin1String("panjahr") && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        selectAll({0, 0, 0});
    return QObject::eventFilter(watched, event);
}

// A column without a sort order leaves the previous one in force; the list is reread either way.
void DeliveryDisplay::onHeaderClicked(int section) {
    const std::optional<QString> order =
        sortOrderForColumn(m_model->headerData(section, Qt::Horizontal, Qt::UserRole).toString());
    if (order)
        m_sortField = *order;
    anzeige();
}

void DeliveryDisplay::onDoubleClicked(const QModelIndex& index) {
    if (!index.isValid())
        return;
    // Remembered before the events are processed, because these may rebuild the list and make the
    // index stale. The button is tested afterwards for the same reason: a list that has become
    // empty disables it.
    m_remembered = qint32(m_model->nummerAt(index.row()));
    QApplication::processEvents();
    QPushButton* change = m_view.cmdaendern;
    if (!change->isEnabled())
        return;
    change->setFocus();
    openEditor(EditMode::Change);
}

void DeliveryDisplay::openEditor(EditMode mode) {
    if (mode == EditMode::New) {
        bool supplier = false;
        try {
            // A failed read counts as no supplier, so the new delivery is refused with the same
            // message.
            supplier = hasActiveSupplier(Connections::instance().main());
        } catch (const DbError&) {
        }
        if (!supplier) {
            Messages::error(meldungstitel(Title::Bedienungsfehler),
                            catalogueText(QStringLiteral("haupt"), QStringLiteral("Lieferant"),
                                          QStringLiteral("vorhanden")),
                            m_view.window);
            return;
        }
    }
    const QString key = mode == EditMode::Change ? QStringLiteral("ändern")
                        : mode == EditMode::New  ? QStringLiteral("neu")
                                                 : QStringLiteral("kopieren");
    const QString caption = catalogueText(QStringLiteral("Übernahme"), QStringLiteral("Überschrift"), key);
    // The hourglass shows while the editor reads its record and lists; it goes once the editor's own
    // event loop runs, that is once the window is there.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Queued before the opener is called, because a modal editor returns only when it is closed.
    // It undoes exactly the one override set above.
    QTimer::singleShot(0, qApp, [] { QApplication::restoreOverrideCursor(); });
    if (m_editorOpener)
        m_editorOpener(m_view.window, mode, caption);
    else
        placeholderEditor(m_view.window, mode, caption);
}

void DeliveryDisplay::loeschen() {
    const QModelIndex current = m_grid->currentIndex();
    if (!current.isValid())
        return;
    if (!Messages::ask(
            meldungstitel(Title::Sicherheitsabfrage),
            catalogueText(QStringLiteral("haupt"), QStringLiteral("löschen"), QStringLiteral("frage")),
            m_view.window))
        return;
    const qint64 lnummer = m_model->lnummerAt(current.row());
    try {
        // The trail is collected before the deletion, while the record can still be read, and
        // logged only after the deletion has succeeded.
        const QStringList trail = m_deletionTrail ? m_deletionTrail(lnummer) : QStringList();
        const std::optional<qint64> nummer = deleteDelivery(Connections::instance().main(), lnummer);
        // No number means nothing was deleted: no log entry, and the list stays as it is.
        if (!nummer)
            return;
        // The number no longer exists, but positionieren() looks for the first row with at least
        // that number. After deleting 1205 from 1203, 1205 and 1206 it asks for 1205 and so stands
        // on 1206.
        m_remembered = qint32(*nummer);
        logLines(QStringList{QStringLiteral("        Lieferung ") + QString::number(*nummer) +
                             QStringLiteral(" löschen")} +
                 trail);
    } catch (const DbError& e) {
        // The primary code covers all kinds of constraint failure: a foreign key violation has the
        // extended code 787, whose low byte is 19, SQLITE_CONSTRAINT. The delivery is still there,
        // so the list needs no reread.
        if (e.primaryCode() == SQLITE_CONSTRAINT) {
            Messages::error(
                meldungstitel(Title::Bedienungsfehler),
                catalogueText(QStringLiteral("haupt"), QStringLiteral("löschen"), QStringLiteral("fehler")),
                m_view.window);
            return;
        }
        Messages::error(meldungstitel(Title::Bedienungsfehler),
                        fehlertextlesen(QStringLiteral("haupt"), QStringLiteral("löschen"),
                                        QStringLiteral("fehler0"), e.code(), e.message()),
                        m_view.window);
    }
    anzeige();
    positionieren();
}

// Shows 0 as well when the database is not open.
void DeliveryDisplay::lieferantenanzahlanzeigen() {
    int count = 0;
    try {
        Database& db = Connections::instance().main();
        if (db.isOpen())
            count = supplierCountHalfDay(db, Clock::instance().now());
    } catch (const DbError&) {
        // The count is a hint for the operator; a locked file shows 0 until the next delivery.
    }
    m_view.pananzahl->setText(QString::number(count));
}

// The current delivery counts as already delivered in both fields: with a quota of 500, 300
// delivered before and a weight of 120 they show 420 and 80. The rest turns negative once the
// quota is exceeded.
void DeliveryDisplay::restanzeige(Currency quota, Currency deliveredBefore, Currency deliveryWeight) {
    const QLocale locale = catalogue::locale();
    m_view.txtgeliefert->setText((deliveredBefore + deliveryWeight).toString(locale, 0));
    m_view.txtrest->setText((quota - deliveredBefore - deliveryWeight).toString(locale, 0));
}

} // namespace kvt
