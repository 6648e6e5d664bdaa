/*
 * Shows the modal dialog that evaluates deliveries over a period and a choice of suppliers. A
 * change of the period reloads the supplier list, and an empty list disables the output controls.
 * An output run goes through ausgeben, which checks the input, opens the report's connections and
 * hands over to the details or the summary. Both turn period, suppliers and the project's sort
 * order into a filter or query for the shared report binding, which prints, exports or opens the
 * designer. They rely on ausgeben having set the project path first.
 */
#include "reports/AusJournal.h"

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
#include <QDateEdit>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace kvt::reports {

namespace {

// Shared by display, storing and reading back: rememberTimes saves the displayed text, and
// loadRememberedTimes can parse it only in the same format.
const char* const TimeFormat = "HH:mm:ss";

QString journalText(const char* property, const char* german) {
    return catalogueText(QStringLiteral("AusJournal"), QStringLiteral("Allgemein"),
                         QString::fromUtf8(property), QString::fromUtf8(german));
}

QDateEdit* dateInput(const char* name, QWidget* parent) {
    auto* edit = new QDateEdit(parent);
    edit->setObjectName(QString::fromUtf8(name));
    edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    edit->setCalendarPopup(true);
    return edit;
}

QTimeEdit* timeInput(const char* name, QWidget* parent) {
    auto* edit = new QTimeEdit(parent);
    edit->setObjectName(QString::fromUtf8(name));
    edit->setDisplayFormat(QString::fromLatin1(TimeFormat));
    return edit;
}

} // namespace

AusJournal::AusJournal(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AusJournal"));
    setWindowTitle(QStringLiteral("Auswertung"));
    setModal(true);
    // Comes before the calls below, which look up buttons by object name and fill the inputs and
    // the list created here.
    build();
    zentrieren(this);
    fenstertexteOrDesign(this);
    logLine(QStringLiteral("    Auswertung Journal geöffnet"));
    const QDate today = Clock::instance().now().date();
    // Set after fenstertexteOrDesign, so that the current month and year have the last word on
    // these two buttons.
    findChild<QPushButton*>(QStringLiteral("cmdMonat"))
        ->setText(catalogueText(QStringLiteral("Allgemein"), QStringLiteral("Monat"),
                                QString::number(today.month()), QStringLiteral("Monat:")));
    findChild<QPushButton*>(QStringLiteral("cmdJahr"))->setText(QString::number(today.year()));
    // Sets the times to the whole day, so the remembered times have to be loaded after it or they
    // would be lost.
    preset(Preset::Heute);
    loadRememberedTimes();
    m_choice = new OutputChoice(m_output.controls, this);
    connect(m_choice, &OutputChoice::run, this, &AusJournal::ausgeben);
    berichtslisteladen(this, m_output.controls, QStringLiteral("Auswertung_Lieferungen"), {});
    buildEnterOrder();
}

void AusJournal::build() {
    resize(560, 520);
    m_output = buildOutputPanel(this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(buildPeriod());
    // The stretch of 1 gives extra window height to the supplier list; the period above it keeps
    // its own.
    layout->addWidget(buildSuppliers(), 1);
    layout->addLayout(m_output.layout);
}

QWidget* AusJournal::buildPeriod() {
    auto* frame = new QGroupBox(QStringLiteral("Datum"), this);
    frame->setObjectName(QStringLiteral("fraDatum"));
    auto* grid = new QGridLayout(frame);
    auto* panDatum = new QLabel(QStringLiteral("Von:"), frame);
    panDatum->setObjectName(QStringLiteral("panDatum"));
    auto* panbis = new QLabel(QStringLiteral("Bis:"), frame);
    panbis->setObjectName(QStringLiteral("panbis"));
    m_from = dateInput("txtDatumVon", frame);
    m_fromTime = timeInput("txtzeitvon", frame);
    m_to = dateInput("txtDatumBis", frame);
    m_toTime = timeInput("txtzeitbis", frame);
    grid->addWidget(panDatum, 0, 0);
    grid->addWidget(m_from, 0, 1);
    grid->addWidget(m_fromTime, 0, 2);
    grid->addWidget(panbis, 1, 0);
    grid->addWidget(m_to, 1, 1);
    grid->addWidget(m_toTime, 1, 2);
    // Leaving an input lists the suppliers of the new range.
    for (QAbstractSpinBox* input :
         std::initializer_list<QAbstractSpinBox*>{m_from, m_fromTime, m_to, m_toTime})
        connect(input, &QAbstractSpinBox::editingFinished, this, &AusJournal::lieferantenladen);
    auto* presets = new QHBoxLayout;
    // Names and kinds are matched by index, so both arrays must keep the same order. The month and
    // year captions are placeholders that the constructor replaces.
    const std::pair<const char*, const char*> names[] = {
        {"cmdHeute", "Heute"}, {"cmdMonat", "Monat:"}, {"cmdJahr", "Jahr"}, {"cmdAlle", "Alle"}};
    const Preset kinds[] = {Preset::Heute, Preset::Monat, Preset::Jahr, Preset::Alle};
    for (int i = 0; i < 4; ++i) {
        auto* b = new QPushButton(QString::fromUtf8(names[i].second), frame);
        b->setObjectName(QString::fromUtf8(names[i].first));
        // Push buttons in a dialog react to Enter by default; here Enter is wanted for moving from
        // input to input.
        b->setAutoDefault(false);
        // The kind is copied into the lambda, because the loop variable and the array are gone by
        // the time of the click.
        connect(b, &QPushButton::clicked, this, [this, kind = kinds[i]] { preset(kind); });
        presets->addWidget(b);
    }
    grid->addLayout(presets, 2, 0, 1, 3);
    return frame;
}

QWidget* AusJournal::buildSuppliers() {
    auto* frame = new QGroupBox(QStringLiteral("Lieferanten"), this);
    frame->setObjectName(QStringLiteral("fraLieferanten"));
    auto* box = new QVBoxLayout(frame);
    m_suppliers = new QListWidget(frame);
    m_suppliers->setObjectName(QStringLiteral("lstLieferanten"));
    // Several suppliers can be marked together, which selectAll in alleLieferanten and the list of
    // numbers in supplierChoice depend on.
    m_suppliers->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto* all = new QPushButton(QStringLiteral("Alle"), frame);
    all->setObjectName(QStringLiteral("cmdLieferanten"));
    all->setAutoDefault(false);
    connect(all, &QPushButton::clicked, this, &AusJournal::alleLieferanten);
    box->addWidget(m_suppliers, 1);
    box->addWidget(all, 0, Qt::AlignLeft);
    return frame;
}

// Leads from the supplier list through start date, start time, end date and end time to the
// project box. The step after that is left to outputOrClose, as it depends on the state of the
// output panel.
void AusJournal::buildEnterOrder() {
    auto* order = new EnterOrder(this);
    order->add(m_suppliers, [this] { return m_from; });
    order->add(m_from, [this] { return m_fromTime; });
    order->add(m_fromTime, [this] { return m_to; });
    order->add(m_to, [this] { return m_toTime; });
    order->add(m_toTime, [this] { return m_output.controls.cboLLFilter; });
    order->add(m_output.controls.cboLLFilter, [this] { return outputOrClose(m_output); });
}

void AusJournal::loadRememberedTimes() {
    // Organisation, application and key names must match those in rememberTimes, or the saved
    // times are not found.
    QSettings s(QStringLiteral("KVT420"), QStringLiteral("KVT420"));
    const QTime from = QTime::fromString(s.value(QStringLiteral("AusJournal/Zeitvon")).toString(),
                                         QString::fromLatin1(TimeFormat));
    const QTime to = QTime::fromString(s.value(QStringLiteral("AusJournal/Zeitbis")).toString(),
                                       QString::fromLatin1(TimeFormat));
    // A missing or unreadable entry parses to an invalid time, and the input then falls back to
    // the start or the end of the day.
    m_fromTime->setTime(from.isValid() ? from : QTime(0, 0, 0));
    m_toTime->setTime(to.isValid() ? to : QTime(23, 59, 59));
}

// Saves the times only; the dates begin with today whenever the dialog opens.
void AusJournal::rememberTimes() {
    QSettings s(QStringLiteral("KVT420"), QStringLiteral("KVT420"));
    s.setValue(QStringLiteral("AusJournal/Zeitvon"), m_fromTime->text());
    s.setValue(QStringLiteral("AusJournal/Zeitbis"), m_toTime->text());
}

void AusJournal::preset(Preset which) {
    // Only Alle needs the first delivery. If the lookup fails, this stays empty and a range is
    // still computed and set after the message.
    std::optional<QDate> first;
    const QDate today = Clock::instance().now().date();
    try {
        if (which == Preset::Alle)
            first = firstDeliveryDate(Connections::instance().main());
    } catch (const DbError& e) {
        Messages::error(meldungstitel(Title::Bedienungsfehler), e.message(), this);
    }
    const auto [from, to] = presetRange(which, today, first);
    m_from->setDate(from);
    m_to->setDate(to);
    m_fromTime->setTime(QTime(0, 0, 0));
    m_toTime->setTime(QTime(23, 59, 59));
    // Setting values from code does not raise editingFinished, so the list has to be reloaded
    // here.
    lieferantenladen();
}

// The list follows the dates alone. With a start time of 08:00, a supplier whose one delivery came
// at 07:00 is still offered.
void AusJournal::lieferantenladen() {
    m_suppliers->clear();
    try {
        for (const JournalSupplier& s :
             suppliersWithDeliveries(Connections::instance().main(), m_from->date(), m_to->date())) {
            auto* item = new QListWidgetItem(s.name, m_suppliers);
            // supplierChoice reads this number back; the visible name need not be unique.
            item->setData(Qt::UserRole, s.lnummer);
        }
    } catch (const DbError& e) {
        Messages::error(meldungstitel(Title::Bedienungsfehler), e.message(), this);
    }
    // A fresh list starts with everything selected, so a choice made for the previous range is not
    // carried over.
    alleLieferanten();
    // After a failed query that added no item the list is empty, and output stays disabled until a
    // later load finds suppliers.
    const bool any = m_suppliers->count() > 0;
    m_output.controls.cmdLL->setEnabled(any);
    m_output.controls.cmdLLDown->setEnabled(any);
    m_output.controls.cboLL->setEnabled(any);
}

void AusJournal::alleLieferanten() {
    if (m_suppliers->count() == 0)
        return;
    m_suppliers->selectAll();
    // NoUpdate moves the current row without touching the selection; the plain call would leave
    // only the first row selected.
    m_suppliers->setCurrentRow(0, QItemSelectionModel::NoUpdate);
}

JournalPeriod AusJournal::period() const {
    // The order is both dates, then both times. Swapping two values of the same type would still
    // compile.
    return {m_from->date(), m_to->date(), m_fromTime->time(), m_toTime->time()};
}

SupplierChoice AusJournal::supplierChoice() const {
    SupplierChoice c;
    const QList<QListWidgetItem*> selected = m_suppliers->selectedItems();
    // Three of five rows give three numbers, all five give the mark without numbers. No row of a
    // filled list gives neither, which the output functions answer with a request to choose a
    // supplier. An empty list counts as all, since 0 equals 0.
    c.all = selected.size() == m_suppliers->count();
    if (!c.all)
        for (int i = 0; i < m_suppliers->count(); ++i)
            if (m_suppliers->item(i)->isSelected())
                c.numbers << m_suppliers->item(i)->data(Qt::UserRole).toLongLong();
    return c;
}

// The report receives the period as the text shown in the inputs, for example 05.03.2024, so a
// changed display format changes the printed text too.
void AusJournal::defineWindowValues() {
    ReportBinding& b = reportBinding();
    b.tabellealsvariablen(QStringLiteral("Einstellungen"));
    b.felddefinieren(ReportBinding::Kind::Text, false, QStringLiteral("ZeitVon"), 0, m_fromTime->text());
    b.felddefinieren(ReportBinding::Kind::Text, false, QStringLiteral("ZeitBis"), 0, m_toTime->text());
    b.felddefinieren(ReportBinding::Kind::Text, false, QStringLiteral("DatumVon"), 0, m_from->text());
    b.felddefinieren(ReportBinding::Kind::Text, false, QStringLiteral("DatumBis"), 0, m_to->text());
}

// Reads the sort order from the project and allows only columns that suit this kind of journal.
// Nothing is returned when the order is refused, and the user has then been told why, so callers
// just stop. An empty order is a different case and is accepted.
std::optional<QString> AusJournal::projectOrder(JournalKind kind) {
    QString why;
    const std::optional<QString> order =
        reportBinding().sortierungausprojekt(m_projectPath, sortableColumns(kind), &why);
    if (!order)
        Messages::error(
            meldungstitel(Title::Bedienungsfehler),
            catalogueText(QStringLiteral("LL"), QStringLiteral("Allgemein"), QStringLiteral("Sortierung"),
                          QStringLiteral("Die Sortierung des Formulars kann nicht verwendet werden.")) +
                QStringLiteral("\n\n") + why,
            this);
    return order;
}

// False means that nothing was output and a message has already been shown; the same holds for
// printSummary.
bool AusJournal::printDetails(Output output, const QString& exportBase) {
    ReportBinding& b = reportBinding();
    if (output == Output::Designer) {
        // The designer opens whatever the project's sort line, period or supplier choice: it is where
        // a refused sort line is shown and mended.
        b.engine().design(QStringLiteral("Design report"), 2, m_projectPath);
        return true;
    }
    const std::optional<QString> order = projectOrder(JournalKind::Details);
    if (!order)
        return false;
    const std::optional<SqlFilter> filter = globalerFilter(period(), supplierChoice(), *order);
    if (!filter) {
        // Without a supplier the journal would list every delivery; nothing is printed instead.
        Messages::error(meldungstitel(Title::Bedienungsfehler),
                        journalText("filter", "Bitte wählen Sie mindestens einen Lieferanten aus."), this);
        return false;
    }
    showRunMessage(b.listedrucken(output, exportBase, true, *filter), this);
    return true;
}

bool AusJournal::printSummary(Output output, const QString& exportBase, JournalKind kind) {
    // The kind is derived from the project's name, so the message adds that name to show which
    // form has no query.
    if (kind == JournalKind::Unknown) {
        Messages::error(meldungstitel(Title::Bedienungsfehler),
                        journalText("keineAbfrage", "Zu diesem Formular gibt es keine Auswertung.") +
                            QStringLiteral("\n\n") + m_output.controls.cboLLFilter->currentText(),
                        this);
        return false;
    }
    // The designer shows a refused sort line itself and opens over the query in its own order.
    const std::optional<QString> order =
        output == Output::Designer ? reportBinding()
                                         .sortierungausprojekt(m_projectPath, sortableColumns(kind), nullptr)
                                         .value_or(QString())
                                   : projectOrder(kind);
    // This can stop printing and exporting only: for the designer a refused order was replaced by
    // an empty one above.
    if (!order)
        return false;
    const std::optional<SqlFilter> query = journalabfrage(kind, period(), supplierChoice(), *order);
    if (!query) {
        Messages::error(meldungstitel(Title::Bedienungsfehler),
                        journalText("filter", "Bitte wählen Sie mindestens einen Lieferanten aus."), this);
        return false;
    }
    ReportBinding& b = reportBinding();
    // The flagged deliveries join the weight traces, attached to the working connection only.
    if (kind == JournalKind::Flagged)
        b.setReportRows(b.datensaetzelesen(Connections::instance().main(), query->sql, query->params));
    else
        b.setReportQuery(query->sql, query->params);
    // Tested after the query is set, since the binding counts the rows of the current query. It
    // holds for the designer as well, which for a summary does not open over an empty result.
    if (b.reportQueryRows() == 0) {
        Messages::error(meldungstitel(Title::Bedienungsfehler),
                        catalogueText(QStringLiteral("AusLagerbestand"), QStringLiteral("Allgemein"),
                                      QStringLiteral("Datensatz")),
                        this);
        return false;
    }
    if (output == Output::Designer)
        b.einfachelisteentwerfen();
    else
        showRunMessage(b.einfachelistedrucken(output, exportBase), this);
    return true;
}

void AusJournal::ausgeben(Output output) {
    WaitCursor wait;
    // Comes before the checks, so the times are remembered even when the output is then refused.
    rememberTimes();
    if (!druckerpruefen(this, output))
        return;
    const QString project = m_output.controls.cboLLFilter->currentText();
    // Without a chosen project there is nothing to output, and the run ends without a message.
    if (project.isEmpty())
        return;
    const JournalKind kind = journalKind(project);
    // The designer for the details opens without filter or period, so a reversed period does not
    // matter there. A summary builds its query from the period even for the designer and needs a
    // valid one.
    const bool designDetails = kind == JournalKind::Details && output == Output::Designer;
    if (!designDetails && !period().isValid()) {
        Messages::error(meldungstitel(Title::Eingabefehler),
                        journalText("zeitraum", "Das Ende des Zeitraums liegt vor seinem Beginn."), this);
        m_from->setFocus();
        return;
    }
    ReportBinding& b = reportBinding();
    b.setBoxTitle(catalogueText(QStringLiteral("LL"), QStringLiteral("Drucken"), QStringLiteral("Text")));
    // Kept in a member because projectOrder and both output functions read it; it has to be set
    // before they are called.
    m_projectPath = QDir(reportFolder()).filePath(project + QStringLiteral(".lst"));
    b.setProjectPath(m_projectPath);
    const QString exportBase =
        exportBaseName(project, Clock::instance().now().date(), ExportDate::Underscores);
    report::reportServices().setOwner(this);
    try {
        // Closes what an earlier run may have left open, so the data structure below is defined on
        // newly opened connections.
        b.verbindungenschliessen();
        b.verbindungenoeffnen();
        b.datenstrukturdefinieren();
        defineWindowValues();
        if (kind == JournalKind::Details)
            printDetails(output, exportBase);
        else
            printSummary(output, exportBase, kind);
    } catch (const DbError& e) {
        Messages::error(meldungstitel(Title::Bedienungsfehler), e.message(), this);
    }
    // Stands after the catch, so the connections are closed after a success, a refused output and
    // a database error alike.
    b.verbindungenschliessen();
}

void AusJournal::done(int result) {
    // Accepting, cancelling and closing the window all end in done, so the chosen project is saved
    // whichever way the dialog is left.
    berichtwahlspeichern(objectName(), m_output.controls.cboLLFilter->currentText());
    QDialog::done(result);
}

} // namespace kvt::reports
