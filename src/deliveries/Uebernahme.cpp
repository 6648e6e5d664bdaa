/*
 * Runs the modal dialog in which a delivery is created, copied or changed. The fields are filled
 * when the window is shown; after that, leaving a field queues a check that either tidies the
 * entry or reports it and returns the focus. Ok and the stepping buttons share one path: Kontrolle
 * checks the fields, then speichernLieferung writes the record and keeps its key in m_current.
 * m_held is the supplier that goes into the record, while m_suppliers mirrors the rows of the
 * drop-down. The flags m_armed, m_checking and m_closed decide whether a queued check may still
 * speak.
 */
#include "deliveries/Uebernahme.h"

#include "core/Clock.h"
#include "core/MessageTitles.h"
#include "core/Messages.h"
#include "core/SharedRoutines.h"
#include "database/Connections.h"
#include "database/Database.h"
#include "deliveries/DeliveryFields.h"
#include "deliveries/Verlauf.h"
#include "log/EventLog.h"
#include "reception/OperatingModes.h"
#include "texts/Catalogue.h"
#include "texts/WindowTexts.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <sqlcipher/sqlite3.h>

namespace kvt {

namespace {

// Serves both as the window's object name and as the key under which the failure texts are looked
// up.
const QString Form = QStringLiteral("Übernahme");

QString editorText(const char* form, const char* control, const char* property) {
    return catalogueText(QString::fromUtf8(form), QString::fromUtf8(control), QString::fromUtf8(property));
}

QString twoTexts(const QString& first, const QString& second) {
    return first + QStringLiteral("\n\n") + second;
}

// The two texts of a field's input error: what is wrong, and what is allowed.
QString inputError(const QString& control) {
    if (control == QLatin1String("txtNummer"))
        return twoTexts(editorText("Übernahme", "txtNummer", "fehler1"),
                        editorText("Übernahme", "txtNummer", "fehler2"));
    if (control == QLatin1String("cbolieferant"))
        return twoTexts(editorText("Übernahme", "cbolieferant", "fehler1"),
                        editorText("Übernahme", "cbolieferant", "fehler2"));
    if (control == QLatin1String("txtdatumbeginn"))
        return twoTexts(editorText("Übernahme", "txtdatumbeginn", "fehler1"),
                        editorText("Übernahme", "txtdatumbeginn", "fehler2"));
    if (control == QLatin1String("txtzeitbeginn"))
        return twoTexts(editorText("Übernahme", "txtzeitbeginn", "fehler1"),
                        editorText("Übernahme", "txtzeitbeginn", "fehler2"));
    if (control == QLatin1String("txtgewicht"))
        return twoTexts(editorText("Übernahme", "txtgewicht", "fehler1"),
                        editorText("Übernahme", "txtgewicht", "fehler2"));
    if (control == QLatin1String("txtdatumende"))
        return twoTexts(editorText("Übernahme", "txtdatumende", "fehler1"),
                        editorText("Übernahme", "txtdatumende", "fehler2"));
    // The end time is what remains: the sample number always passes its check, so it never asks
    // for an error text.
    return twoTexts(editorText("Übernahme", "txtzeitende", "fehler1"),
                    editorText("Übernahme", "txtzeitende", "fehler2"));
}

// Qt reports the main Return key and the keypad's Enter as different keys; both count here.
bool isEnter(const QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

Database& db() {
    return Connections::instance().main();
}

} // namespace

Uebernahme::Uebernahme(EditMode mode, std::optional<qint64> current, DeliveryNavigator* navigator,
                       QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_mode(mode),
      m_current(current), m_navigator(navigator) {
    // Held until initialise has filled the fields; stepFailure releases it earlier when a message
    // has to be read.
    m_opening.emplace();
    setObjectName(Form);
    setModal(true);
    build();
    fenstertexteOrDesign(this);
    logLine(QStringLiteral("    Fenster Lieferung geöffnet"));
}

QLocale Uebernahme::locale() const {
    return catalogue::locale();
}

// ---- layout -------------------------------------------------------------------------------------

QLineEdit* Uebernahme::field(const char* name, int row, const char* panel, const char* caption) {
    // The frame is found by its object name, so build must have created it, named it and given it
    // its grid before the first call. `name` becomes the edit's object name, by which inputError
    // later picks the texts.
    auto* frame = findChild<QGroupBox*>(QStringLiteral("fralieferung"));
    auto* grid = qobject_cast<QGridLayout*>(frame->layout());
    auto* label = new QLabel(QString::fromUtf8(caption), frame);
    label->setObjectName(QString::fromUtf8(panel));
    label->setFrameStyle(QFrame::Panel | QFrame::Raised);
    label->setMinimumWidth(110);
    grid->addWidget(label, row, 0);
    auto* edit = new QLineEdit(frame);
    edit->setObjectName(QString::fromUtf8(name));
    grid->addWidget(edit, row, 1);
    return edit;
}

void Uebernahme::build() {
    auto* layout = new QVBoxLayout(this);
    auto* frame = new QGroupBox(this);
    frame->setObjectName(QStringLiteral("fralieferung"));
    auto* grid = new QGridLayout(frame);
    grid->setColumnStretch(1, 1);
    layout->addWidget(frame);

    m_number = field("txtNummer", 0, "pannummer", " Nummer:");
    m_number->setMaxLength(9);
    m_number->setAlignment(Qt::AlignRight);
    auto* supplierPanel = new QLabel(QStringLiteral(" Lieferant:"), frame);
    supplierPanel->setObjectName(QStringLiteral("panlieferant"));
    supplierPanel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    grid->addWidget(supplierPanel, 1, 0);
    m_supplier = new QComboBox(frame);
    m_supplier->setObjectName(QStringLiteral("cbolieferant"));
    m_supplier->setEditable(true);
    // Enter would otherwise add the typed text as a new item, and the rows would no longer match
    // m_suppliers.
    m_supplier->setInsertPolicy(QComboBox::NoInsert);
    // The built-in completion of an editable combo box would change the text while the editor runs
    // its own search by number or name.
    m_supplier->setCompleter(nullptr);
    m_supplier->setMinimumWidth(280);
    grid->addWidget(m_supplier, 1, 1);
    m_sample = field("txtprobenummer", 2, "panprobenummer", " Probenummer:");
    m_sample->setMaxLength(delivery::SampleNumberLength);
    m_beginDate = field("txtdatumbeginn", 3, "pandatumbeginn", " Datum:");
    m_beginTime = field("txtzeitbeginn", 4, "panzeitbeginn", " Zeit:");
    m_weight = field("txtgewicht", 5, "pangewicht", " Gewicht:");
    m_weight->setMaxLength(16);
    m_weight->setAlignment(Qt::AlignRight);
    m_endDate = field("txtdatumende", 6, "pandatumende", " Datum:");
    m_endTime = field("txtzeitende", 7, "panzeitende", " Zeit:");
    for (QLineEdit* e : {m_beginDate, m_beginTime, m_endDate, m_endTime})
        e->setMaxLength(10);

    auto* buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    auto button = [&](const char* name, const char* caption) {
        auto* b = new EnterButton(QString::fromUtf8(caption), this);
        b->setObjectName(QString::fromUtf8(name));
        buttons->addWidget(b);
        return b;
    };
    m_ok = button("cmdok", "&Ok");
    m_back = button("cmdzurück", "<<");
    m_forward = button("cmdweiter", ">>");
    m_cancel = button("cmdabbrechen", "&Abbrechen");
    m_traceButton = button("cmdverlauf", "&Verlauf");
    // Stays disabled unless laden finds a recorded trace for a delivery being changed.
    m_traceButton->setEnabled(false);

    // This order serves three purposes: the tab order, the way Enter moves on, and the sequence in
    // which Kontrolle checks the fields.
    m_chain = {m_number, m_supplier, m_sample,  m_beginDate, m_beginTime,
               m_weight, m_endDate,  m_endTime, m_ok};
    // The loop stops before m_ok, which therefore gets no event filter: Enter on it is not turned
    // into a focus move, and leaving it queues no check.
    for (int i = 0; i + 1 < m_chain.size(); ++i) {
        setTabOrder(m_chain[i], m_chain[i + 1]);
        m_chain[i]->installEventFilter(this);
    }
    setTabOrder(m_ok, m_back);
    setTabOrder(m_back, m_forward);
    setTabOrder(m_forward, m_cancel);

    // The dialog closes only when the check and the save both succeed; otherwise it stays open
    // with the entries as they are.
    connect(m_ok, &QPushButton::clicked, this, [this] {
        if (Kontrolle() && speichernLieferung())
            accept();
    });
    connect(m_back, &QPushButton::clicked, this, [this] { step(-1); });
    connect(m_forward, &QPushButton::clicked, this, [this] { step(+1); });
    connect(m_cancel, &QPushButton::clicked, this, &Uebernahme::reject);
    // The delivery's weight trace as it was recorded; the editor's changes leave it alone.
    connect(m_traceButton, &QPushButton::clicked, this, [this] {
        if (m_current)
            verlaufzeigen(this, *m_current);
    });
    // textEdited and activated report the operator's actions only, so texts and rows set by the
    // code start no new search.
    connect(m_supplier->lineEdit(), &QLineEdit::textEdited, this, &Uebernahme::onSupplierTyped);
    connect(m_supplier, &QComboBox::activated, this, &Uebernahme::onSupplierPicked);
}

// ---- opening and closing ------------------------------------------------------------------------

void Uebernahme::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
    // initialise clears the flag first, so showing the window again does not overwrite what has
    // been entered.
    if (m_initialise)
        initialise();
}

void Uebernahme::initialise() {
    m_initialise = false;
    m_number->setFocus(Qt::OtherFocusReason);
    const bool change = m_mode == EditMode::Change;
    if (m_mode == EditMode::New)
        Neu();
    else
        laden();
    // Stepping needs an existing delivery, so both buttons stay disabled for a new one and for a
    // copy.
    m_back->setEnabled(change);
    m_forward->setEnabled(change);
    m_opening.reset();
}

void Uebernahme::reject() {
    // Leaving the field for "&Abbrechen" checks nothing.
    m_armed = false;
    // m_armed is already cleared, so the FocusOut caused here queues no check. That also covers
    // Esc, which reaches reject without the button having been pressed.
    m_cancel->setFocus(Qt::OtherFocusReason);
    logLine(QStringLiteral("    Fenster Lieferung abgebrochen"));
    QDialog::reject();
}

// QDialog leads both accept and reject here. m_closed lets the closing line be logged once and
// makes leave checks that are still queued return without a message.
void Uebernahme::done(int result) {
    if (!m_closed) {
        m_closed = true;
        logLine(QStringLiteral("    Fenster Lieferung geschlossen"));
    }
    QDialog::done(result);
}

// ---- preparing and loading ----------------------------------------------------------------------

void Uebernahme::stepFailure(const char* step, const DbError& e) {
    m_opening.reset(); // a message is read with the normal pointer
    Messages::error(
        meldungstitel(Title::Bedienungsfehler),
        fehlertextlesen(Form, QString::fromUtf8(step), QStringLiteral("fehler"), e.code(), e.message()),
        this);
}

// Sets the start values of a fresh delivery: begin now, no end, weight 0. Date and time come from
// a single reading of the clock, so they cannot fall on different sides of midnight. The empty end
// fields are filled when they first get the focus.
void Uebernahme::showBegin() {
    const QDateTime now = Clock::instance().now();
    m_beginDate->setText(delivery::dateText(delivery::storedDate(now.date())));
    m_beginTime->setText(delivery::timeText(delivery::storedTime(now.time())));
    m_endDate->clear();
    m_endTime->clear();
    m_weight->setText(delivery::weightText(0, locale()));
}

// Also the first part of laden: a copy gets its new number here, while Change returns at once and
// keeps the fields for laden to fill. The number and the supplier list are read in separate steps,
// so a failure of one still leaves the other filled.
void Uebernahme::Neu() {
    if (m_mode == EditMode::Change)
        return;
    if (m_mode == EditMode::New)
        logLine(QStringLiteral("        Lieferung neu erstellen"));
    try {
        m_number->setText(delivery::numberText(delivery::nextNumber(db())));
    } catch (const DbError& e) {
        stepFailure("neu", e);
    }
    try {
        // The held supplier is dropped before the list is read; the first one offered then takes
        // its place, and with an empty list none is held.
        m_held.reset();
        fillSuppliers(suppliers::offered(db()));
        if (!m_suppliers.isEmpty())
            TextAnzeigeLieferant(m_suppliers.first().lnummer);
    } catch (const DbError& e) {
        stepFailure("neu", e);
    }
    m_sample->clear();
    showBegin();
}

void Uebernahme::laden() {
    Neu();
    std::optional<DeliveryRecord> row;
    try {
        if (m_current)
            row = delivery::read(db(), *m_current);
        // A delivery that no longer exists is turned into a DbError, so it takes the same way to a
        // message as a failed read.
        if (!row)
            throw DbError(SQLITE_NOTFOUND, QStringLiteral("Die Lieferung ist nicht mehr vorhanden."));
    } catch (const DbError& e) {
        stepFailure("laden", e);
        return;
    }
    m_loadedNumber = row->nummer;
    try {
        // Only a delivery being changed can show its trace; a copy is a new delivery. A failed
        // lookup merely leaves the button disabled and shows no message.
        m_traceButton->setEnabled(m_mode == EditMode::Change && traces::hasTrace(db(), row->lnummer));
    } catch (const DbError&) {
        m_traceButton->setEnabled(false);
    }
    if (m_mode == EditMode::Change) {
        m_number->setText(delivery::numberText(row->nummer));
        logLine(QStringLiteral("        Lieferung ") + QString::number(row->nummer) +
                QStringLiteral(" ändern"));
    }
    try {
        // The delivery's own supplier is passed along so that an inactive one, or the placeholder,
        // can still be found in the list and selected.
        fillSuppliers(suppliers::offered(db(), row->adresse));
        // TextAnzeigeLieferant leaves m_held alone when the key is not in the list, so without
        // this reset the supplier of the delivery shown before could remain held.
        m_held.reset();
        TextAnzeigeLieferant(row->adresse);
    } catch (const DbError& e) {
        stepFailure("laden", e);
    }
    // A copy takes only the supplier and the sample number from its source. Its number comes from
    // Neu, and showBegin sets the begin to now, the weight to 0 and the end to empty.
    if (m_mode == EditMode::Copy) {
        logLine(QStringLiteral("        Lieferung ") + QString::number(row->nummer) +
                QStringLiteral(" kopieren"));
        showBegin();
    } else {
        showFields(*row);
    }
    m_sample->setText(row->probeNummer.trimmed());
}

void Uebernahme::showFields(const DeliveryRecord& r) {
    m_beginDate->setText(delivery::dateText(r.datumBeginn));
    m_beginTime->setText(delivery::timeText(r.zeitBeginn));
    m_endDate->setText(delivery::dateText(r.datumEnde));
    m_endTime->setText(delivery::timeText(r.zeitEnde));
    // The field works in whole units; enteredValues turns the entry back into a Currency with
    // fromWhole.
    m_weight->setText(delivery::weightText(r.gewicht.runden().whole(), locale()));
}

// ---- supplier list ------------------------------------------------------------------------------

void Uebernahme::fillSuppliers(const QList<Supplier>& list) {
    // Refilling keeps what the operator typed and where the cursor stands.
    const QSignalBlocker block(m_supplier);
    const QString typed = m_supplier->currentText();
    const int cursor = m_supplier->lineEdit()->cursorPosition();
    QStringList texts;
    QList<qint64> keys;
    for (const Supplier& s : list) {
        texts << suppliers::shownText(s);
        keys << s.lnummer;
    }
    // Stepping through deliveries mostly offers the same suppliers again: the list stays then.
    if (texts != m_shownTexts || keys != m_shownKeys) {
        m_supplier->clear();
        for (qsizetype i = 0; i < texts.size(); ++i)
            m_supplier->addItem(texts[i], keys[i]);
        m_shownTexts = texts;
        m_shownKeys = keys;
    }
    // Replaced even when the rows stayed, since the code or the status of a supplier can change
    // without altering the shown text. Row i of the drop-down and entry i here are the same
    // supplier from now on.
    m_suppliers = list;
    // Clearing the selection also empties the edit line, so the text is put back after it. The
    // cursor comes last because setting the text moves it to the end.
    m_supplier->setCurrentIndex(-1);
    m_supplier->setEditText(typed);
    m_supplier->lineEdit()->setCursorPosition(cursor);
}

// Selects a supplier by key and makes it the held one. A key that is not in the list returns false
// and changes neither the row nor m_held. The index serves both m_suppliers and the drop-down,
// because fillSuppliers keeps them parallel.
bool Uebernahme::TextAnzeigeLieferant(qint64 lnummer) {
    for (int i = 0; i < m_suppliers.size(); ++i)
        if (m_suppliers[i].lnummer == lnummer) {
            const QSignalBlocker block(m_supplier);
            m_held = m_suppliers[i];
            m_supplier->setCurrentIndex(i);
            m_supplier->setEditText(suppliers::shownText(m_suppliers[i]));
            return true;
        }
    return false;
}

// Runs when the supplier field gets the focus and brings back the full list after a search by name
// has narrowed it. The held supplier is asked for explicitly, so it stays listed even when
// inactive.
void Uebernahme::reloadSuppliers() {
    try {
        fillSuppliers(
            suppliers::offered(db(), m_held ? std::optional<qint64>(m_held->lnummer) : std::nullopt));
        // fillSuppliers leaves no row selected. The held supplier's row is chosen again only while
        // the edit line still shows exactly its text; a half-typed entry stays without a
        // selection.
        if (m_held)
            for (int i = 0; i < m_suppliers.size(); ++i)
                if (m_suppliers[i].lnummer == m_held->lnummer &&
                    m_supplier->currentText() == suppliers::shownText(m_suppliers[i])) {
                    const QSignalBlocker block(m_supplier);
                    m_supplier->setCurrentIndex(i);
                }
    } catch (const DbError&) {
        // The list keeps what it held; the check on leaving decides.
    }
}

// The kind of search is chosen while the text is one character long and holds as typing goes on:
// after "5", the text "5 Hof" is still a search by number.
void Uebernahme::onSupplierTyped(const QString& text) {
    // The first character decides: a digit searches by number, anything else by name.
    if (text.size() == 1)
        m_searchByName = !text.at(0).isDigit();
    if (!m_searchByName) {
        positionSupplier(text);
        return;
    }
    // A search by name replaces the list with the matches, and the check on leaving then looks
    // among these only. A failed query leaves the former list in place.
    try {
        fillSuppliers(suppliers::byNamePrefix(db(), text));
    } catch (const DbError&) {
    }
}

// A typed number moves the list to that supplier; the text stays as typed until the field is left.
void Uebernahme::positionSupplier(const QString& typed) {
    const std::optional<qsizetype> at = suppliers::positionByNumber(m_suppliers, typed);
    if (!at)
        return;
    const QSignalBlocker block(m_supplier);
    // Selecting a row overwrites the edit line, so text and cursor are put back. Typing "1" can
    // thus select supplier 12 while the line still reads "1", ready for the next digit.
    const int cursor = m_supplier->lineEdit()->cursorPosition();
    m_supplier->setCurrentIndex(int(*at));
    m_supplier->setEditText(typed);
    m_supplier->lineEdit()->setCursorPosition(cursor);
}

void Uebernahme::onSupplierPicked(int index) {
    if (index >= 0)
        TextAnzeigeLieferant(m_supplier->itemData(index).toLongLong());
}

// Goes by the text in the edit line, not by the selected row. On failure m_held keeps the earlier
// supplier; it is not written, because Kontrolle then stops the save.
bool Uebernahme::checkSupplier() {
    const std::optional<Supplier> found = suppliers::find(m_suppliers, m_supplier->currentText());
    if (!found)
        return false;
    m_held = found;
    TextAnzeigeLieferant(found->lnummer);
    return true;
}

// ---- field checks -------------------------------------------------------------------------------

bool Uebernahme::eventFilter(QObject* watched, QEvent* event) {
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || !m_chain.contains(w))
        return QDialog::eventFilter(watched, event);
    if (event->type() == QEvent::FocusIn) {
        onFocusIn(w, static_cast<QFocusEvent*>(event)->reason());
    } else if (event->type() == QEvent::FocusOut) {
        // The check is queued instead of called here, because leaveCheck has to know which widget
        // received the focus, and that is settled only after this event.
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // A message box or the supplier drop-down taking the focus is no leave of the field.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && m_armed && !m_checking)
            QTimer::singleShot(0, this, [this, w] { leaveCheck(w); });
    } else if (isEnter(event)) {
        // Moves to the next widget of the chain, so Enter in the end time leads to Ok. Returning
        // true keeps the key from the dialog, where it could press a default button.
        m_chain.value(m_chain.indexOf(w) + 1, m_ok)->setFocus(Qt::TabFocusReason);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Arms the leave check again after a rejected entry or an abandoned one had disarmed it. An empty
// end date or time is filled with the current moment, while an existing one is left as it is.
void Uebernahme::onFocusIn(QWidget* w, Qt::FocusReason reason) {
    m_armed = true;
    if (w == m_endDate && m_endDate->text().trimmed().isEmpty())
        m_endDate->setText(delivery::dateText(delivery::storedDate(Clock::instance().now().date())));
    else if (w == m_endTime && m_endTime->text().trimmed().isEmpty())
        m_endTime->setText(delivery::timeText(delivery::storedTime(Clock::instance().now().time())));
    else if (w == m_supplier && reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
        reloadSuppliers();
    // Queued so that it runs after the mouse press that may have brought the focus; the press
    // would otherwise undo the selection. The combo box is no QLineEdit and is skipped.
    if (auto* e = qobject_cast<QLineEdit*>(w))
        QTimer::singleShot(0, e, &QLineEdit::selectAll);
}

// Runs from the event loop some time after the field was left, so the flags are tested again:
// meanwhile the dialog may have been closed or another check may have opened its message.
void Uebernahme::leaveCheck(QWidget* w) {
    // Back in the field (a check already spoke), or on the way to "&Abbrechen": nothing to check.
    if (!m_armed || m_checking || !isVisible() || m_closed || focusWidget() == w || focusWidget() == m_cancel)
        return;
    checkField(w);
}

bool Uebernahme::fieldValid(QWidget* w) {
    // The combo box has to be excluded before the cast, which would give null for it. The same
    // holds for m_ok, which Kontrolle never passes in.
    const QString text = w == m_supplier ? QString() : qobject_cast<QLineEdit*>(w)->text();
    if (w == m_number)
        return delivery::parseNumber(text, locale()).has_value();
    if (w == m_supplier)
        return checkSupplier();
    if (w == m_beginDate || w == m_endDate)
        return delivery::parseDate(text).has_value();
    if (w == m_beginTime || w == m_endTime)
        return delivery::parseTime(text).has_value();
    if (w == m_weight)
        return delivery::parseWeight(text, locale()).has_value();
    return true; // the sample number has no check
}

// A valid entry is shown in the field's own format ("5.3.24" becomes "05.03.2024").
void Uebernahme::tidy(QWidget* w) {
    // The supplier is no line edit and needs nothing here, because checkSupplier has already set
    // its text to the list's form.
    auto* e = qobject_cast<QLineEdit*>(w);
    if (!e)
        return;
    // The parsed values are dereferenced without a test. This holds only because checkField calls
    // tidy after fieldValid has accepted the same text.
    if (w == m_number)
        e->setText(delivery::numberText(*delivery::parseNumber(e->text(), locale())));
    else if (w == m_weight)
        e->setText(delivery::weightText(*delivery::parseWeight(e->text(), locale()), locale()));
    else if (w == m_beginDate || w == m_endDate)
        e->setText(delivery::dateText(*delivery::parseDate(e->text())));
    else if (w == m_beginTime || w == m_endTime)
        e->setText(delivery::timeText(*delivery::parseTime(e->text())));
}

// Shared by the queued leave check and by Kontrolle. On true the field shows its standard format;
// on false the message has been shown and the focus sent back.
bool Uebernahme::checkField(QWidget* w) {
    if (!fieldValid(w)) {
        rejectField(w);
        return false;
    }
    tidy(w);
    m_armed = true;
    return true;
}

void Uebernahme::rejectField(QWidget* w) {
    m_failed = true;
    // Set while the message is open and the focus returns, so that the FocusOut events caused by
    // this queue no further checks and no second message follows.
    m_checking = true;
    Messages::error(meldungstitel(Title::Eingabefehler), inputError(w->objectName()), this);
    m_armed = false;
    w->setFocus(Qt::OtherFocusReason);
    m_checking = false;
}

bool Uebernahme::Kontrolle() {
    // Every field is checked before a save, whatever the last leave left armed.
    m_armed = true;
    // Stops at the first invalid field, so one message appears at a time. The supplier's check
    // also brings m_held into line with the edit line, which enteredValues depends on.
    for (QWidget* w : std::as_const(m_chain))
        if (w != m_ok && !checkField(w))
            return false;
    return true;
}

// ---- saving and stepping ------------------------------------------------------------------------

DeliveryRecord Uebernahme::enteredValues() const {
    DeliveryRecord r;
    // A new delivery and a copy have no row of their own yet and carry the key 0.
    r.lnummer = m_mode == EditMode::Change ? m_current.value_or(0) : 0;
    // Both ways to a save run Kontrolle first, so these fields have already been parsed
    // successfully and the fallback values are not expected to be used.
    r.nummer = delivery::parseNumber(m_number->text(), locale()).value_or(0);
    r.datumBeginn = delivery::parseDate(m_beginDate->text()).value_or(QString());
    r.zeitBeginn = delivery::parseTime(m_beginTime->text()).value_or(QString());
    r.datumEnde = delivery::parseDate(m_endDate->text()).value_or(QString());
    r.zeitEnde = delivery::parseTime(m_endTime->text()).value_or(QString());
    r.gewicht = Currency::fromWhole(delivery::parseWeight(m_weight->text(), locale()).value_or(0));
    r.probeNummer = m_sample->text().trimmed();
    // Number, name and code go into the record beside the key, taken from the held supplier and
    // not from the text in the edit line.
    if (m_held) {
        r.adresse = m_held->lnummer;
        r.adresseNummer = m_held->nummer;
        r.bezeichnung = m_held->name;
        r.code = m_held->code;
    }
    return r;
}

bool Uebernahme::speichernLieferung() {
    const DeliveryRecord values = enteredValues();
    delivery::SaveOutcome outcome;
    // The error is carried out of the block, so that `wait` is destroyed before stepFailure opens
    // its message.
    std::optional<DbError> failure;
    {
        WaitCursor wait; // back to normal before any message
        try {
            outcome = delivery::save(db(), m_mode, values);
        } catch (const DbError& e) {
            failure = e;
        }
    }
    if (failure) {
        m_failed = true;
        stepFailure("speichern", *failure);
        return false;
    }
    // A number already in use is reported as a result, not as an exception. The dialog stays open
    // so that another number can be entered.
    if (outcome.result == delivery::SaveResult::NumberExists) {
        m_failed = true;
        Messages::error(meldungstitel(Title::Bedienungsfehler),
                        twoTexts(editorText("Übernahme", "speichern", "Vorhanden1"),
                                 editorText("Übernahme", "speichern", "Vorhanden2")),
                        this);
        return false;
    }
    m_failed = false;
    // For a new delivery or a copy this is the first time the key is known; step relies on it to
    // look up the neighbours.
    m_current = outcome.lnummer;
    m_selected = qint32(values.nummer);
    QStringList lines{QStringLiteral("        Lieferung ") + QString::number(values.nummer) +
                      QStringLiteral(" speichern")};
    // Corrections are listed below the heading line only when the save hands back the former
    // values.
    if (outcome.before)
        lines += delivery::correctionTrail(*outcome.before, delivery::asWritten(values), locale());
    delivery::logTrail(lines);
    return true;
}

void Uebernahme::step(int direction) {
    // Stepping saves first: an invalid entry or a failed save keeps the dialog on the current
    // delivery, and no neighbour is looked up.
    if (m_mode != EditMode::Change || !Kontrolle() || !speichernLieferung())
        return;
    std::optional<qint64> target;
    if (m_navigator && m_current)
        target = direction < 0 ? m_navigator->previous(*m_current) : m_navigator->next(*m_current);
    QPushButton* pressed = direction < 0 ? m_back : m_forward;
    QPushButton* opposite = direction < 0 ? m_forward : m_back;
    // The focus is moved before the button is disabled, because Qt would otherwise pass it on from
    // a disabled widget to the next one in the tab order.
    if (!target) {
        // At the end of the list the fields keep the delivery just saved.
        if (pressed->hasFocus())
            opposite->setFocus(Qt::OtherFocusReason);
        pressed->setEnabled(false);
        return;
    }
    m_current = target;
    laden();
    // After a step there is a delivery to go back to, so the other button, perhaps disabled at the
    // end of the list, is enabled again.
    opposite->setEnabled(true);
}

// Runs the editor modally and returns the number the caller should select. A save replaces the
// number passed in, even when it was made by stepping and the dialog was then cancelled.
qint32 editDelivery(QWidget* parent, EditMode mode, std::optional<qint64> current, qint32 selectedNumber,
                    const QString& caption, DeliveryNavigator* navigator) {
    Uebernahme editor(mode, current, navigator, parent);
    editor.setWindowTitle(caption);
    editor.setSelectedNumber(selectedNumber);
    editor.exec();
    return editor.selectedNumber();
}

} // namespace kvt
