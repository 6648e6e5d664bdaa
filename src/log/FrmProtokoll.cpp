/*
 * Shows the event log for a range of days in a table that loads further lines as it is scrolled. A
 * preset button or an edited date leads to protokollanzeigen, which hands a new LogPages to the
 * model. The model reads the first page at once and the later ones when the view asks through
 * canFetchMore and fetchMore. A failure on the first page empties the table, while one on a later
 * page keeps the lines already listed and ends the loading. The constructor runs build first,
 * because the button captions and the first range need its widgets.
 */
#include "log/FrmProtokoll.h"

#include "core/Clock.h"
#include "core/MessageTitles.h"
#include "core/Messages.h"
#include "core/ProgramFolder.h"
#include "core/SharedRoutines.h"
#include "database/Database.h"
#include "log/EventLog.h"
#include "texts/Catalogue.h"
#include "texts/WindowTexts.h"

#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace kvt {

namespace {

// The code comes first, then the text without outer blanks: code 14 and " x " give "14 x".
QString errorDescription(const DbError& e) {
    return QString::number(e.code()) + QLatin1Char(' ') + e.message().trimmed();
}

} // namespace

// The page source must not be null. The first read comes after endResetModel, so if it throws, the
// model is empty but consistent and already holds the new source; the caller then has to call
// clear.
void LogLineModel::reset(std::unique_ptr<LogPages> pages) {
    beginResetModel();
    m_lines.clear();
    m_pages = std::move(pages);
    endResetModel();
    const QList<LogLine> first = m_pages->next();
    append(first);
}

// Dropping the page source also makes canFetchMore false, so nothing is read until the next reset.
void LogLineModel::clear() {
    beginResetModel();
    m_lines.clear();
    m_pages.reset();
    endResetModel();
}

void LogLineModel::append(const QList<LogLine>& lines) {
    // Qt requires the last inserted row not to lie before the first, which an empty list would
    // break. With 250 lines held, 250 more are announced as rows 250 to 499.
    if (lines.isEmpty())
        return;
    beginInsertRows({}, int(m_lines.size()), int(m_lines.size() + lines.size() - 1));
    m_lines.append(lines);
    endInsertRows();
}

int LogLineModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_lines.size());
}

int LogLineModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 4;
}

// The column order here must match the field names in headerData and the initial headings. Stored
// digits are kept in the lines and only turned into readable dates and times for display.
QVariant LogLineModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || role != Qt::DisplayRole || index.row() >= m_lines.size())
        return {};
    const LogLine& l = m_lines.at(index.row());
    switch (index.column()) {
    case 0:
        return l.benutzer;
    case 1:
        return logDateText(l.datum);
    case 2:
        return logTimeText(l.zeit);
    case 3:
        return l.text;
    default:
        return {};
    }
}

QVariant LogLineModel::headerData(int section, Qt::Orientation orientation, int role) const {
    static const QStringList fields{QStringLiteral("Benutzer"), QStringLiteral("Datum"),
                                    QStringLiteral("Zeit"), QStringLiteral("Text")};
    // Row headers and sections out of range go to the base class.
    if (orientation != Qt::Horizontal || section < 0 || section >= fields.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return m_headings.at(section);
    // The field name stays fixed when the heading is renamed, so a column can still be identified
    // by it.
    if (role == Qt::UserRole)
        return fields.at(section);
    return {};
}

bool LogLineModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role) {
    // EditRole is Qt's default for this call and DisplayRole is what the header shows; both set
    // the same text.
    if (orientation != Qt::Horizontal || section < 0 || section >= m_headings.size() ||
        (role != Qt::DisplayRole && role != Qt::EditRole))
        return false;
    m_headings[section] = value.toString();
    emit headerDataChanged(orientation, section, section);
    return true;
}

// The end is known only after a short page, so a range of exactly 250 lines offers one more fetch,
// which adds nothing.
bool LogLineModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && m_pages && !m_pages->atEnd();
}

void LogLineModel::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent))
        return;
    // The view calls this while handling events, and Qt does not support exceptions passing
    // through its event loop, so the error leaves as a signal.
    try {
        append(m_pages->next());
    } catch (const DbError& e) {
        m_pages.reset(); // no endless retries while the grid scrolls
        emit fetchFailed(errorDescription(e));
    }
}

FrmProtokoll::FrmProtokoll(const QString& programFolder, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_path(stationFile(programFolder, EventLog::fileName())), m_password(logPassword(programFolder)) {
    setObjectName(QStringLiteral("Protokoll"));
    setWindowTitle(QStringLiteral("Protokoll"));
    setModal(true);
    build();
    fenstertexteOrDesign(this);
    zentrieren(this);
    // Taken once and before heute, which needs it; the presets and the two captions below then
    // agree on the same day.
    m_today = Clock::instance().now().date();
    // Found by the object names given in build, so a name has to change in both places.
    findChild<QPushButton*>(QStringLiteral("cmdMonat"))
        ->setText(catalogueText(QStringLiteral("Allgemein"), QStringLiteral("Monat"),
                                QString::number(m_today.month()), QStringLiteral("Monat:")));
    findChild<QPushButton*>(QStringLiteral("cmdJahr"))->setText(QString::number(m_today.year()));
    heute();
}

void FrmProtokoll::build() {
    resize(820, 560);
    auto* frame = new QGroupBox(QStringLiteral("Datum"), this);
    frame->setObjectName(QStringLiteral("fraDatum"));
    auto* range = new QGridLayout(frame);
    // Puts the label in the given column and the input in the next: 0 fills columns 0 and 1, 2
    // fills 2 and 3, hence the presets' span of four. The signal is connected here already, but
    // build sets no date, so no listing starts before the model exists.
    auto dateInput = [&](const char* label, const char* labelText, const char* name, int column) {
        auto* pan = new QLabel(QString::fromUtf8(labelText), frame);
        pan->setObjectName(QString::fromUtf8(label));
        auto* edit = new QDateEdit(frame);
        edit->setObjectName(QString::fromUtf8(name));
        edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        edit->setCalendarPopup(true);
        range->addWidget(pan, 0, column);
        range->addWidget(edit, 0, column + 1);
        connect(edit, &QDateEdit::dateChanged, this, [this] { protokollanzeigen(); });
        return edit;
    };
    m_from = dateInput("panDatumVon", " von:", "txtDatumVon", 0);
    m_to = dateInput("panDatumBis", " bis:", "txtDatumBis", 2);
    auto presets = new QHBoxLayout;
    auto preset = [&](const char* name, const char* caption, void (FrmProtokoll::*slot)()) {
        auto* b = new QPushButton(QString::fromUtf8(caption), frame);
        b->setObjectName(QString::fromUtf8(name));
        // Buttons in a QDialog are auto-default otherwise, and Enter in a date input could press
        // one.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        presets->addWidget(b);
    };
    preset("cmdHeute", "Heute", &FrmProtokoll::heute);
    preset("cmdMonat", "Monat:", &FrmProtokoll::monat);
    preset("cmdJahr", "Jahr:", &FrmProtokoll::jahr);
    preset("cmdAlle", "Alle", &FrmProtokoll::alle);
    range->addLayout(presets, 1, 0, 1, 4);

    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("grdProtokoll"));
    m_model = new LogLineModel(m_grid);
    m_model->setObjectName(QStringLiteral("datProtokoll"));
    // The model goes in before the widths are set, because the header has no columns to size until
    // then.
    m_grid->setModel(m_model);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->verticalHeader()->hide();
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 6);
    // The last column, the text, takes whatever width the three fixed ones leave.
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->setColumnWidth(0, 130);
    m_grid->setColumnWidth(1, 90);
    m_grid->setColumnWidth(2, 70);
    // Only later pages report this way; an error on the first page is thrown to protokollanzeigen,
    // which shows the message itself.
    connect(m_model, &LogLineModel::fetchFailed, this, [this](const QString&) {
        Messages::error(meldungstitel(Title::Bedienungsfehler),
                        catalogueText(QStringLiteral("Protokoll"), QStringLiteral("Allgemein"),
                                      QStringLiteral("anzeige"),
                                      QStringLiteral("Das Protokoll kann nicht angezeigt werden.")),
                        this);
    });

    auto* close = new QPushButton(QStringLiteral("&Schließen"), this);
    close->setObjectName(QStringLiteral("cmdschliessen"));
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    layout->addWidget(m_grid, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(close);
    layout->addLayout(bottom);
}

// Year, month, day in fixed width make text order equal day order, which the log query relies on:
// "20240229" sorts before "20240301".
QString FrmProtokoll::von() const {
    return m_from->date().toString(QStringLiteral("yyyyMMdd"));
}

QString FrmProtokoll::bis() const {
    return m_to->date().toString(QStringLiteral("yyyyMMdd"));
}

void FrmProtokoll::setRange(const QDate& from, const QDate& to) {
    {
        // One refresh for both inputs, not one for each.
        const QSignalBlocker a(m_from), b(m_to);
        m_from->setDate(from);
        m_to->setDate(to);
    }
    // Called directly because the blocked inputs announce nothing. It also reloads when the same
    // range is chosen again, so newly written lines appear.
    protokollanzeigen();
}

// A start day after the end day matches no line and gives an empty table, not an error.
void FrmProtokoll::protokollanzeigen() {
    bool failed = false;
    {
        WaitCursor wait;
        try {
            m_model->reset(std::make_unique<LogPages>(m_path, m_password, von(), bis()));
        } catch (const DbError&) {
            // The model already holds the new page source when the first read throws; without this
            // the grid could go on fetching from it.
            m_model->clear();
            failed = true;
        }
    }
    // The pointer is back to normal before the message asks for a click.
    if (failed)
        Messages::error(meldungstitel(Title::Bedienungsfehler),
                        catalogueText(QStringLiteral("Protokoll"), QStringLiteral("Allgemein"),
                                      QStringLiteral("anzeige"),
                                      QStringLiteral("Das Protokoll kann nicht angezeigt werden.")),
                        this);
}

void FrmProtokoll::heute() {
    setRange(m_today, m_today);
}

void FrmProtokoll::monat() {
    // The month's length comes from the date, so February 2024 runs from the 1st to the 29th.
    const QDate first(m_today.year(), m_today.month(), 1);
    setRange(first, QDate(m_today.year(), m_today.month(), first.daysInMonth()));
}

void FrmProtokoll::jahr() {
    setRange(QDate(m_today.year(), 1, 1), QDate(m_today.year(), 12, 31));
}

void FrmProtokoll::alle() {
    std::optional<QString> oldest;
    try {
        // Declared inside the try block, so the wait cursor is gone before the handler shows its
        // message.
        WaitCursor wait;
        oldest = LogPages::oldestDay(m_path, m_password);
    } catch (const DbError&) {
        Messages::error(meldungstitel(Title::Bedienungsfehler),
                        catalogueText(QStringLiteral("Protokoll"), QStringLiteral("Allgemein"),
                                      QStringLiteral("anzeige"),
                                      QStringLiteral("Das Protokoll kann nicht angezeigt werden.")),
                        this);
        return;
    }
    // An empty log or a day that cannot be parsed gives an invalid date, and the range stays as it
    // was.
    const QDate from = oldest ? QDate::fromString(*oldest, QStringLiteral("yyyyMMdd")) : QDate();
    if (from.isValid())
        setRange(from, m_today);
}

} // namespace kvt
