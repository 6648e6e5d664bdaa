/*
 * Runs the modal settings window: it builds the tab pages in code, fills them from the settings
 * row, checks the entries and writes them back. Widget object names tie everything together;
 * number limits, Enter chains, loading and saving all look controls up by them. The constructor
 * runs build(), then the window texts, then laden(), which keeps the row in m_loaded. Leaving a
 * field checks it through eventFilter(); cmdok() checks all fields and the passwords before
 * speichern() stores the row and refreshes the station's configuration. m_loaded stays the
 * reference for unchanged passwords and for the restart question.
 */
#include "settings/FrmEinst.h"

#include "core/FolderDialog.h"
#include "core/MessageTitles.h"
#include "core/Messages.h"
#include "core/ProgramEnd.h"
#include "core/ProgramFolder.h"
#include "core/SharedRoutines.h"
#include "database/Compaction.h"
#include "database/Connections.h"
#include "database/Database.h"
#include "log/EventLog.h"
#include "log/FrmProtokoll.h"
#include "reception/HauptView.h"
#include "reception/StationContext.h"
#include "texts/Catalogue.h"
#include "texts/Language.h"
#include "texts/WindowTexts.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace kvt {

namespace {

const QString Form = QStringLiteral("frmeinst");
constexpr QChar MaskChar(0xE000); // private use: cannot be typed, so a mask is never taken for a password

QString u(const char* s) {
    return QString::fromUtf8(s);
}

QString errorDescription(const DbError& e) {
    return e.message().trimmed();
}

// An unexpected error of loading or saving: what failed, the engine's number and description.
QString failure(const QString& form, const char* step, const QString& property, const char* german,
                int number, const QString& description) {
    // The result reads as the message, a blank line, then number and description, as in "17 Disk
    // full".
    return settings::text(form, QString::fromUtf8(step), property, QString::fromUtf8(german)) +
           QStringLiteral("\n\n") + QString::number(number) + QLatin1Char(' ') + description.trimmed();
}

// The German input errors the window holds itself: what is wrong, and what is allowed.
struct InputError {
    const char* control;
    const char* what;
    const char* allowed;
};
// The ranges here are wording only: fieldValid() decides by settings::fieldLimit(), so a changed
// limit has to be changed in both places. The first member must equal the object name of the
// field. For passwords only the first field of each pair is listed, because checkPasswords()
// reports under that name.
constexpr InputError InputErrors[] = {
    {"txtname", "Der Name fehlt.", "Bitte geben Sie den Namen der Annahmestelle ein."},
    {"txtgrundtakt", "Die Wartezeit Grundtakt ist ungültig.",
     "Erlaubt sind ganze Zahlen von 1 bis 999.999 Millisekunden."},
    {"txtwartezeit", "Die Wartezeit für die Gewichtstabilisierung ist ungültig.",
     "Erlaubt sind ganze Zahlen von 1 bis 999.999 Sekunden."},
    {"txtkalibrierfaktor", "Der Kalibrierfaktor ist ungültig.", "Erlaubt sind Werte von 80,00 bis 120,00."},
    {"txtmaxlieferung", "Die maximale Liefermenge ist ungültig.",
     "Erlaubt sind ganze Zahlen von 10 bis 9.999 kg."},
    {"txtlaufzeitpumpe", "Die maximale Laufzeit der Pumpe ist ungültig.",
     "Erlaubt sind ganze Zahlen von 1 bis 999.999 Sekunden."},
    {"txtwartezeitrührwerk", "Die Wartezeit für die Wiedereinschaltung des Rührwerks ist ungültig.",
     "Erlaubt sind ganze Zahlen von 1 bis 999.999 Sekunden."},
    {"txtprobenummerlänge", "Die Anzahl der Stellen der Probenummer ist ungültig.",
     "Erlaubt sind ganze Zahlen von 0 bis 64."},
    {"txtprobewartezeit", "Die Wartezeit auf die Probe ist ungültig.",
     "Erlaubt sind ganze Zahlen von 0 bis 999.999 Sekunden."},
    {"txtdurchschnittswerte", "Die Anzahl der berücksichtigten Lieferungen ist ungültig.",
     "Erlaubt sind ganze Zahlen von 1 bis 999."},
    {"txtwaschvorgang", "Die Pumpenleistung für den Waschvorgang ist ungültig.",
     "Erlaubt sind ganze Zahlen von 0 bis 9.999."},
    {"txtgesamtkalibrierfaktor", "Der Kalibrierfaktor der Dosierpumpe ist ungültig.",
     "Erlaubt sind Werte von 50,00 bis 150,00."},
    {"txtkennwort1", "Das Kennwort für den manuellen Betrieb und seine Wiederholung stimmen nicht überein.",
     "Bitte geben Sie das Kennwort zweimal gleich ein."},
    {"txtkennwort2", "Das Kennwort für den Wartungsmodus und seine Wiederholung stimmen nicht überein.",
     "Bitte geben Sie das Kennwort zweimal gleich ein."},
};

// Builds the message from two texts of the control, "1" for what is wrong and "2" for what is
// allowed. A control that has no entry in InputErrors hands empty German texts to the lookup, so a
// newly checked field needs an entry of its own.
QString inputError(const QString& control) {
    QString what, allowed;
    for (const InputError& e : InputErrors)
        if (control == QString::fromUtf8(e.control)) {
            what = QString::fromUtf8(e.what);
            allowed = QString::fromUtf8(e.allowed);
        }
    return settings::text(Form, control, QStringLiteral("1"), what) + QStringLiteral("\n\n") +
           settings::text(Form, control, QStringLiteral("2"), allowed);
}

// Asked anew at each call, so reading and writing of numbers follow the language in use at that
// moment. A field has to be parsed under the same locale it was filled with.
QLocale numberLocale() {
    return settings::stationLocale(catalogue::language());
}

// Pages whose device type list decides whether they can be opened.
struct DevicePage {
    const char* list;
    int page;
};
// The numbers are tab positions and depend on the order of the addTab() calls in build(). The
// pages not listed here (0, 6 and 7) can be opened whatever devices are chosen.
constexpr DevicePage DevicePages[] = {
    {"cbowaage", 1}, {"cboschloss", 2}, {"cborelais", 3}, {"cboscanner", 4}, {"cbodosierpumpe", 5}};

// Enter moves along these chains; the last field of each leads to "&Ok".
const QList<QStringList>& enterChains() {
    static const QList<QStringList> chains{
        {"txtname", "txtanschrift1", "txtanschrift2", "txtzusatz1", "txtzusatz2", "txtzusatz3", "cbowaage",
         "cboschloss", "cborelais", "cboscanner", "cbodosierpumpe", "cbosprache", "cmdok"},
        {"cboportwaage", "txtgrundtakt", "txtwartezeit", "chkstabilsignal", "txtkalibrierfaktor",
         "txtmaxlieferung", "cmdok"},
        {"cboportschloss", "cmdok"},
        {"cboportrelais", "txtlaufzeitpumpe", "txtwartezeitrührwerk", "cmdok"},
        {"cboportscanner", "txtprobenummerlänge", "txtprobewartezeit", "cmdok"},
        {"cbocomportdosierpumpe", "txtdurchschnittswerte", "txtwaschvorgang", "txtgesamtkalibrierfaktor",
         "cmdok"},
        {"cbobeginnmonat", "cmdok"},
        {"txtkennwort1", "txtkennwort1w", "cmdok"},
        {"txtkennwort2", "txtkennwort2w", "cmdok"},
        {"chkas1", "txtas1", "chkas2", "txtas2", "chkas3", "txtas3", "chkas4", "txtas4", "chkas5", "txtas5",
         "cmdok"},
    };
    return chains;
}

} // namespace

// The length has to match the maximum length of the password fields set in buildOtherPage(). A
// longer mask would be cut by the line edit, would no longer equal this text, and passwordChange()
// would take it for a newly typed password.
QString FrmEinst::passwordMask() {
    return QString(10, MaskChar);
}

// The window flags leave a title bar without a close button, so the window is left through its
// buttons or Escape. If laden() fails, the window still opens, but with "&Ok" disabled.
FrmEinst::FrmEinst(MainWindowLayout* haupt, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_haupt(haupt) {
    const WaitCursor wait; // while the window reads its texts and the settings row
    setObjectName(Form);
    setWindowTitle(QStringLiteral("Einstellungen"));
    setModal(true);
    logLine(QStringLiteral("    Einstellungen geöffnet"));
    build();
    m_tabs->setCurrentIndex(0);
    m_restartNeeded = false;
    fenstertexteOrDesign(this);
    // Taken after the window texts are in place and before laden() runs, because applyScaleType()
    // overwrites this caption for a type-3 scale and needs the normal one to go back to.
    m_stableCaption = child<QCheckBox>("chkstabilsignal")->text();
    laden();
    // Centred once texts and settings have given the fixed-size window its final size.
    zentrieren(this);
}

// ---- layout -------------------------------------------------------------------------------------

QGroupBox* FrmEinst::frame(QWidget* page, const char* name, const char* caption) {
    auto* box = new QGroupBox(u(caption), page);
    box->setObjectName(u(name));
    auto* grid = new QGridLayout(box);
    grid->setColumnStretch(1, 1);
    auto* layout = qobject_cast<QVBoxLayout*>(page->layout());
    layout->insertWidget(layout->count() - 1, box); // above the page's closing stretch
    return box;
}

QLabel* FrmEinst::label(QGroupBox* box, const char* name, const QString& text, int row, int column) {
    auto* l = new QLabel(text, box);
    l->setObjectName(u(name));
    qobject_cast<QGridLayout*>(box->layout())->addWidget(l, row, column);
    return l;
}

// Puts a label and a line edit into one grid row and returns the edit. The limit of 40 characters
// is a default that numberField() lowers to 16 and the password fields to 10.
QLineEdit* FrmEinst::textField(QGroupBox* box, const char* name, const char* labelName, const char* labelText,
                               int row) {
    label(box, labelName, u(labelText), row);
    auto* e = new QLineEdit(box);
    e->setObjectName(u(name));
    e->setMaxLength(40);
    qobject_cast<QGridLayout*>(box->layout())->addWidget(e, row, 1);
    return e;
}

QLineEdit* FrmEinst::numberField(QGroupBox* box, const char* name, const char* labelName,
                                 const char* labelText, int row) {
    QLineEdit* e = textField(box, name, labelName, labelText, row);
    e->setMaxLength(16);
    e->setAlignment(Qt::AlignRight);
    return e;
}

// The position of an item is what gets stored: laden() selects by index and speichern() writes
// currentIndex() back. New items therefore belong at the end; one inserted in the middle would
// give stored rows another meaning.
QComboBox* FrmEinst::listField(QGroupBox* box, const char* name, const char* labelName, const char* labelText,
                               int row, const QStringList& items) {
    label(box, labelName, u(labelText), row);
    auto* c = new QComboBox(box); // a drop-down list: no typed text
    c->setObjectName(u(name));
    for (int i = 0; i < items.size(); ++i)
        c->addItem(items.at(i), i);
    qobject_cast<QGridLayout*>(box->layout())->addWidget(c, row, 1);
    return c;
}

QComboBox* FrmEinst::portField(QGroupBox* box, const char* name, const char* labelName, int row) {
    QStringList ports;
    // Starting at 0 makes list index and port number the same, so COM 3 is stored as 3.
    for (int n = 0; n <= 32; ++n)
        ports << QStringLiteral("COM %1").arg(n);
    QComboBox* combo = listField(box, name, labelName, " COM-Port:", row, ports);
    // The device's last valid answer beside its port (filled in by showLastAnswers).
    const QString device = u(name).section(QStringLiteral("port"), 1);
    auto* answer = new QLabel(box);
    answer->setObjectName(QStringLiteral("panletzteantwort") + device);
    qobject_cast<QGridLayout*>(box->layout())->addWidget(answer, row, 2);
    return combo;
}

// Finds the answer labels by their name prefix and asks the callback for the rest of the name, for
// example "scanner". An invalid time empties the label, so an old answer does not stay on display.
void FrmEinst::showLastAnswers(const std::function<QDateTime(const QString&)>& lastAnswer) {
    const QString prefix = QStringLiteral("panletzteantwort");
    for (QLabel* label : findChildren<QLabel*>()) {
        if (!label->objectName().startsWith(prefix))
            continue;
        const QDateTime t = lastAnswer(label->objectName().mid(prefix.size()));
        label->setText(t.isValid() ? catalogueText("haupt", "geraetestatus", "letzteantwort")
                                         .arg(t.toString(QStringLiteral("HH:mm:ss")))
                                   : QString());
    }
}

namespace {
// The stretch must stay the last layout item: frame() inserts each group just before it, which
// keeps the groups at the top in the order they are created. The page has no parent yet; addTab()
// takes it over.
QWidget* newPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addStretch(1);
    return page;
}
} // namespace

QWidget* FrmEinst::buildGeneralPage() {
    QWidget* page = newPage();
    QGroupBox* address = frame(page, "fraadresse", "Name / Adresse");
    textField(address, "txtname", "panname", " Name:", 0);
    textField(address, "txtanschrift1", "pananschrift1", " Anschrift 1:", 1);
    textField(address, "txtanschrift2", "pananschrift2", " Anschrift 2:", 2);
    textField(address, "txtzusatz1", "panzusatz1", " Zusatz 1:", 3);
    textField(address, "txtzusatz2", "panzusatz2", " Zusatz 2:", 4);
    textField(address, "txtzusatz3", "panzusatz3", " Zusatz 3:", 5);
    QGroupBox* devices = frame(page, "frabauteile", "Verwendete Bauteile");
    // The fourth entry has index 3, the scale type that applyScaleType() and speichern() treat
    // specially, so its place in the list must not move.
    listField(devices, "cbowaage", "panwaage", " Wiegeanzeige:", 0,
              {"-", "DSQ-RV", "FHW-RV", "Tandelor PIXON"});
    listField(devices, "cboschloss", "panschloss", " Schloss:", 1, {"-", "HZL610", "HZL611"});
    listField(devices, "cborelais", "panrelais", " Relaiskarte:", 2, {"-", "TOLM Relaiskarte"});
    listField(devices, "cboscanner", "panscanner", " Scanner:", 3, {"-", "NP-880K"});
    listField(devices, "cbodosierpumpe", "pandosierpumpe", " Dosierpumpe:", 4, {"-", "TOLM Dosierpumpe"});
    QGroupBox* language = frame(page, "frasprache", "Sprache");
    // Unlike the other lists the language is stored from 1: the first entry is language 1. laden()
    // subtracts one and speichern() adds it again.
    listField(language, "cbosprache", "pansprache", " Sprache:", 0,
              {"Deutsch", "English", QStringLiteral("Français"), "Italiano", "Magyar"});
    QGroupBox* database = frame(page, "fradatenbank", "Datenbank");
    auto* reorg = new QPushButton(QStringLiteral("Datenbank komprimieren"), database);
    reorg->setObjectName(QStringLiteral("cmdreorg"));
    reorg->setAutoDefault(false);
    qobject_cast<QGridLayout*>(database->layout())->addWidget(reorg, 0, 0);
    connect(reorg, &QPushButton::clicked, this, &FrmEinst::compact);
    return page;
}

// Lays out the scale settings. Rows 3 and 4 depend on the scale chosen on the first page:
// applyScaleType() changes the caption of the check box and hides the calibration factor with its
// label.
QWidget* FrmEinst::buildScalePage() {
    QWidget* page = newPage();
    QGroupBox* box = frame(page, "frawaage", "Einstellungen Wiegeanzeige");
    portField(box, "cboportwaage", "panportwaage", 0);
    numberField(box, "txtgrundtakt", "pangrundtakt", " Wartezeit Grundtakt in Millisekunden:", 1);
    numberField(box, "txtwartezeit", "panwartezeit", " Wartezeit Gewichtstabilisierung in Sekunden:", 2);
    auto* stable = new QCheckBox(QStringLiteral("nur stabile Gewichte verwenden"), box);
    stable->setObjectName(QStringLiteral("chkstabilsignal"));
    qobject_cast<QGridLayout*>(box->layout())->addWidget(stable, 3, 1);
    numberField(box, "txtkalibrierfaktor", "pankalibrierfaktor", " Kalibrierfaktor:", 4);
    const QString maxLabel =
        QLatin1Char(' ') + settings::text(Form, QStringLiteral("panmaxlieferung"), QStringLiteral("caption"),
                                          QStringLiteral("Maximale Liefermenge in kg:"));
    // The temporary byte array lives until the call returns, which is enough because textField()
    // turns the text back into a QString.
    numberField(box, "txtmaxlieferung", "panmaxlieferung", maxLabel.toUtf8().constData(), 5);
    return page;
}

QWidget* FrmEinst::buildKeyReaderPage() {
    QWidget* page = newPage();
    portField(frame(page, "fraschloss", "Einstellungen Schloss"), "cboportschloss", "panportschloss", 0);
    return page;
}

QWidget* FrmEinst::buildRelayPage() {
    QWidget* page = newPage();
    portField(frame(page, "frarelais", "Einstellungen Relaiskarte"), "cboportrelais", "panportrelais", 0);
    numberField(frame(page, "frapumpe", "Einstellungen Pumpe"), "txtlaufzeitpumpe", "panlaufzeitpumpe",
                " Maximale Laufzeit in Sekunden:", 0);
    numberField(frame(page, "frarührwerk", "Einstellungen Rührwerk"), "txtwartezeitrührwerk",
                "panwartezeitrührwerk", " Wartezeit für Wiedereinschaltung in Sekunden:", 0);
    return page;
}

QWidget* FrmEinst::buildScannerPage() {
    QWidget* page = newPage();
    QGroupBox* box = frame(page, "frascanner", "Einstellungen Scanner");
    portField(box, "cboportscanner", "panportscanner", 0);
    numberField(box, "txtprobenummerlänge", "panprobenummerlänge", " Anzahl der Stellen der Probenummer:", 1);
    numberField(box, "txtprobewartezeit", "panprobewartezeit", " Wartezeit auf Probe in Sekunden:", 2);
    return page;
}

QWidget* FrmEinst::buildDosingPage() {
    QWidget* page = newPage();
    portField(frame(page, "fraschnittstelle", "Einstellungen Schnittstellenkarte"), "cbocomportdosierpumpe",
              "pancomportdosierpumpe", 0);
    QGroupBox* box = frame(page, "fradosiervorgang", "Einstellungen Dosiervorgang");
    numberField(box, "txtdurchschnittswerte", "pandurchschnittswerte",
                " Anzahl der berücksichtigten Lieferungen:", 0);
    numberField(box, "txtwaschvorgang", "panwaschvorgang", " Pumpenleistung für Waschvorgang:", 1);
    numberField(box, "txtgesamtkalibrierfaktor", "pangesamtkalibrierfaktor", " Kalibrierfaktor:", 2);
    return page;
}

QWidget* FrmEinst::buildBillingPage() {
    QWidget* page = newPage();
    QStringList months;
    // Text keys run from 1 to 12 but list positions from 0 to 11, and the position is what is
    // stored: January is saved as 0.
    for (int m = 1; m <= 12; ++m)
        months << settings::text(QStringLiteral("Allgemein"), QStringLiteral("Monat"), QString::number(m),
                                 QLocale(QLocale::German).standaloneMonthName(m));
    listField(frame(page, "fraabrechnung", "Einstellungen Abrechnung"), "cbobeginnmonat", "panbeginnmonat",
              " Beginn Abrechnungsjahr:", 0, months);
    return page;
}

QWidget* FrmEinst::buildOtherPage() {
    QWidget* page = newPage();
    QGroupBox* box = frame(page, "frakennwörter", "Kennwörter");
    // One loop makes both password pairs from their names. A trailing "w" marks the repetition and
    // the digit chooses the pair, which gives the rows 0, 1, 2 and 3 in the order of the list.
    for (const char* name : {"txtkennwort1", "txtkennwort1w", "txtkennwort2", "txtkennwort2w"}) {
        const QString n = u(name);
        const bool repetition = n.endsWith(QLatin1Char('w'));
        const int row = (n.contains(QLatin1Char('2')) ? 2 : 0) + (repetition ? 1 : 0);
        const char* text = repetition ? " Wiederholung:"
                           : row == 0 ? " Kennwort für manuellen Betrieb:"
                                      : " Kennwort für Wartungsmodus:";
        // The label's name is derived from the field's: "txtkennwort1w" loses its first three
        // letters and becomes "pankennwort1w".
        QLineEdit* e = textField(box, name, ("pan" + n.mid(3).toUtf8()).constData(), text, row);
        e->setEchoMode(QLineEdit::Password);
        // Same length as passwordMask(), so the mask fits exactly.
        e->setMaxLength(10);
        // Typing over a mask must not keep mask characters in the new password.
        connect(e, &QLineEdit::textEdited, e, [e](const QString& t) {
            // Setting the text from code sends textChanged but not textEdited, so this handler
            // does not call itself.
            if (t.contains(MaskChar))
                e->setText(QString(t).remove(MaskChar));
        });
    }
    QGroupBox* backups = frame(page, "frasicherung", "Einstellungen zur automatischen Datensicherung");
    auto* grid = qobject_cast<QGridLayout*>(backups->layout());
    // The names carry the slot number from 1 to 5; laden(), speichern() and choosePath() find the
    // controls by it.
    for (int n = 1; n <= 5; ++n) {
        const int row = n - 1;
        auto* check = new QCheckBox(QStringLiteral("Sicherung %1").arg(n), backups);
        check->setObjectName(QStringLiteral("chkas%1").arg(n));
        grid->addWidget(check, row, 0);
        label(backups, "panas", QStringLiteral(" täglich um:"), row, 1);
        auto* time = new QTimeEdit(backups);
        time->setObjectName(QStringLiteral("txtas%1").arg(n));
        time->setDisplayFormat(QStringLiteral("HH:mm:ss"));
        grid->addWidget(time, row, 2);
        label(backups, "panpfad", QStringLiteral(" in den Ordner:"), row, 3);
        auto* path = new QLineEdit(backups);
        path->setObjectName(QStringLiteral("txtpfad%1").arg(n));
        // The user can change the folder only through the "..." button, so a new one passes the
        // check in choosePath().
        path->setReadOnly(true);
        path->setMinimumWidth(220);
        grid->addWidget(path, row, 4);
        auto* choose = new QPushButton(QStringLiteral("..."), backups);
        choose->setObjectName(QStringLiteral("cmdpfad%1").arg(n));
        choose->setAutoDefault(false);
        grid->addWidget(choose, row, 5);
        connect(choose, &QPushButton::clicked, this, [this, n] { choosePath(n); });
    }
    // frame() gave the spare width to column 1, which holds a plain label here; the folder path in
    // column 4 needs it instead.
    grid->setColumnStretch(1, 0);
    grid->setColumnStretch(4, 1);
    return page;
}

void FrmEinst::build() {
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("tab1"));
    // The order of these calls fixes the page numbers used in DevicePages and the 7 in
    // checkPasswords(). A page added in between shifts them, and the wrong tabs would be enabled
    // or shown.
    m_tabs->addTab(buildGeneralPage(), QStringLiteral("Allgemein"));
    m_tabs->addTab(buildScalePage(), QStringLiteral("Wiegeanzeige"));
    m_tabs->addTab(buildKeyReaderPage(), QStringLiteral("Schloss"));
    m_tabs->addTab(buildRelayPage(), QStringLiteral("Relaiskarte"));
    m_tabs->addTab(buildScannerPage(), QStringLiteral("Scanner"));
    m_tabs->addTab(buildDosingPage(), QStringLiteral("Dosierpumpe"));
    m_tabs->addTab(buildBillingPage(), QStringLiteral("Abrechnung"));
    m_tabs->addTab(buildOtherPage(), QStringLiteral("Sonstiges"));

    auto* ok = new QPushButton(QStringLiteral("&Ok"), this);
    ok->setObjectName(QStringLiteral("cmdok"));
    auto* log = new QPushButton(QStringLiteral("Protokoll"), this);
    log->setObjectName(QStringLiteral("cmdProtokoll"));
    auto* cancel = new QPushButton(QStringLiteral("&Abbrechen"), this);
    cancel->setObjectName(QStringLiteral("cmdabbrechen"));
    // Buttons in a QDialog are auto-default unless told otherwise, and Enter in a field could then
    // press one. Here Enter belongs to the chains in eventFilter().
    for (QPushButton* b : {ok, log, cancel})
        b->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, [this] { cmdok(); });
    connect(log, &QPushButton::clicked, this, &FrmEinst::openLog);
    connect(cancel, &QPushButton::clicked, this, &FrmEinst::cancel);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ok);
    buttons->addStretch(1);
    buttons->addWidget(log);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addLayout(buttons);
    // The window takes the size its layout asks for and cannot be resized by the user. It follows
    // when texts change or fields are hidden.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    for (const DevicePage& d : DevicePages) {
        auto* list = child<QComboBox>(d.list);
        const int page = d.page;
        connect(list, &QComboBox::currentIndexChanged, this,
                [this, page](int index) { m_tabs->setTabEnabled(page, index > 0); });
        // Needed as the starting state: the list already stands on entry 0, so laden() choosing 0
        // again sends no signal and the page would stay open for a device not in use.
        m_tabs->setTabEnabled(page, false);
    }
    // Connected before laden() runs, so selecting the stored scale there already goes through
    // applyScaleType().
    connect(child<QComboBox>("cbowaage"), &QComboBox::currentIndexChanged, this, &FrmEinst::applyScaleType);

    // The name is added by hand because its rule is "not empty"; number fields join by having a
    // limit. checkAllFields() walks this list in order, so the name is reported first.
    m_checked << child<QWidget>("txtname");
    for (QLineEdit* e : findChildren<QLineEdit*>())
        if (settings::fieldLimit(e->objectName()))
            m_checked << e;
    buildChains();
}

// Links each chain field to its successor and installs this window as event filter. Has to run
// after all pages and "&Ok" exist. Fields in both m_next and m_checked get the call twice, which
// Qt treats as one installation, so their events arrive once.
void FrmEinst::buildChains() {
    for (const QStringList& chain : enterChains())
        for (int i = 0; i + 1 < chain.size(); ++i)
            m_next.insert(findChild<QWidget*>(chain.at(i)), findChild<QWidget*>(chain.at(i + 1)));
    for (QWidget* w : m_next.keys())
        w->installEventFilter(this);
    for (QWidget* w : m_checked)
        w->installEventFilter(this);
    // "&Ok" only ends chains and is no key of m_next, so it needs its own filter for Enter.
    child<QWidget>("cmdok")->installEventFilter(this);
}

// ---- field behaviour ----------------------------------------------------------------------------

// Escape leaves the window the way "&Abbrechen" does, log line included.
void FrmEinst::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        cancel();
        return;
    }
    QDialog::keyPressEvent(event);
}

// The first tab is chosen before the focus is set, because the name field cannot take the focus
// while its page is hidden.
void FrmEinst::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    m_tabs->setCurrentIndex(0);
    child<QWidget>("txtname")->setFocus(Qt::OtherFocusReason);
}

// Watches the fields for three things: gaining the focus selects the content, losing it checks or
// reformats the entry, and Enter moves along the chain. Only handled Enter keys are swallowed;
// focus events go on to the widget, which needs them for its own cursor and painting.
bool FrmEinst::eventFilter(QObject* watched, QEvent* event) {
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w)
        return QDialog::eventFilter(watched, event);
    if (event->type() == QEvent::FocusIn) {
        if (auto* e = qobject_cast<QLineEdit*>(w))
            QTimer::singleShot(0, e, &QLineEdit::selectAll); // after the click that gave the focus
        else if (auto* t = qobject_cast<QTimeEdit*>(w))
            QTimer::singleShot(0, t, &QTimeEdit::selectAll);
    } else if (event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // A message box or dialog taking the window's focus is no leave of the field.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && !m_checking &&
            m_checked.contains(w) && !fieldValid(w)) {
            // The message waits until the focus change is finished, since opening a dialog in the
            // middle of it would move the focus again. Only the field left last is still pending
            // when the timer fires, and a window closed in the meantime shows nothing.
            m_pendingReject = w;
            QTimer::singleShot(0, this, [this, w] {
                if (m_pendingReject == w && isVisible())
                    rejectField(w);
            });
        } else if (auto* e = qobject_cast<QLineEdit*>(w); e && fieldValid(w)) {
            // A valid number is read and written back, so it stands in the uniform format of its
            // field however it was typed. Fields without a limit, such as the address lines, stay
            // as typed.
            if (const auto* limit = settings::fieldLimit(e->objectName()))
                setNumber(limit->control, number(limit->control));
        }
    } else if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        // Every Enter chain ends on "&Ok": Enter there presses it.
        if (enter && w->objectName() == QLatin1String("cmdok")) {
            if (auto* ok = qobject_cast<QPushButton*>(w); ok && ok->isEnabled())
                ok->click();
            // Swallowed even when the button is disabled after a failed load, so that Enter does
            // not reach the dialog.
            return true;
        }
        if (enter && m_next.contains(w)) {
            QWidget* next = m_next.value(w);
            // Hidden fields are passed over: with a type-3 scale Enter goes from "chkstabilsignal"
            // past the hidden calibration factor to "txtmaxlieferung". isHidden() looks at the
            // widget's own flag, so a field that is merely on another tab does not count as
            // hidden.
            while (next && next->isHidden() && m_next.contains(next))
                next = m_next.value(next);
            if (next)
                next->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// The single rule for whether an entry may stay; it shows no message and changes nothing. The name
// needs a visible character, number fields must parse and lie within their limits, and fields
// without a limit pass. An empty number field does not parse into a value within limits merely
// because it is empty; it is judged by settings::parseNumber().
bool FrmEinst::fieldValid(QWidget* field) const {
    // A hidden field, or one on the page of a device not in use, keeps its value unchecked.
    if (field->isHidden() || !field->isEnabled())
        return true;
    auto* e = qobject_cast<QLineEdit*>(field);
    if (!e)
        return true;
    if (e->objectName() == QStringLiteral("txtname"))
        return !e->text().trimmed().isEmpty();
    const settings::FieldLimit* limit = settings::fieldLimit(e->objectName());
    if (!limit)
        return true;
    const auto value = settings::parseNumber(e->text(), numberLocale(), limit->decimals);
    return value && settings::withinLimits(*limit, *value);
}

// Finds the tab whose page contains the field at whatever depth, since fields sit inside group
// boxes. A field outside the pages counts as page 0.
int FrmEinst::pageOf(QWidget* field) const {
    for (int i = 0; i < m_tabs->count(); ++i)
        if (m_tabs->widget(i)->isAncestorOf(field))
            return i;
    return 0;
}

void FrmEinst::rejectField(QWidget* field) {
    // Clearing this first cancels a message still waiting for the same field. Otherwise pressing
    // "&Ok" from an invalid field could report it twice, once from checkAllFields() and once from
    // the timer.
    m_pendingReject = nullptr;
    // Checked again because the deferred call comes later: by then the entry may have been
    // corrected, or the field hidden or disabled.
    if (m_checking || fieldValid(field))
        return;
    // Switching the tab, the message box and setFocus() all move the focus. While this flag is
    // set, eventFilter() starts no further rejection, so one error gives one message.
    m_checking = true;
    m_tabs->setCurrentIndex(pageOf(field));
    Messages::error(meldungstitel(Title::Eingabefehler), inputError(field->objectName()), this);
    field->setFocus(Qt::OtherFocusReason);
    m_checking = false;
}

// Covers fields that were never entered and so never checked on leaving. Stops at the first
// invalid one, which rejectField() shows and focuses; the next error appears at the next attempt.
bool FrmEinst::checkAllFields() {
    for (QWidget* field : std::as_const(m_checked))
        if (!fieldValid(field)) {
            rejectField(field);
            return false;
        }
    return true;
}

// Writes a value with the number of decimals its limit prescribes, or none if the field has no
// limit. number() reads with the same setting, so both have to stay in step.
void FrmEinst::setNumber(const char* name, Currency value) {
    const settings::FieldLimit* limit = settings::fieldLimit(u(name));
    child<QLineEdit>(name)->setText(
        settings::formatNumber(value, numberLocale(), limit ? limit->decimals : 0));
}

// Text that does not parse gives a default Currency and no error, and the limits are not tested
// here. Callers that store the result have to run fieldValid() or checkAllFields() first.
Currency FrmEinst::number(const char* name) const {
    const settings::FieldLimit* limit = settings::fieldLimit(u(name));
    return settings::parseNumber(child<QLineEdit>(name)->text(), numberLocale(), limit ? limit->decimals : 0)
        .value_or(Currency());
}

// A type-3 scale needs no calibration factor, and for it the stability setting means checking the
// zero point after taring.
void FrmEinst::applyScaleType(int type) {
    // With a typed 98, going from type 1 to 2 keeps 98; going on to 3 sets 100 and hides the
    // field; going back to 1 finds it hidden and restores the factor from m_loaded, not the 98.
    const bool pixon = type == 3;
    auto* field = child<QWidget>("txtkalibrierfaktor");
    // Between two other scales the typed factor stays; leaving type 3 brings back the stored one.
    if (pixon)
        setNumber("txtkalibrierfaktor", Currency::fromWhole(100));
    else if (field->isHidden())
        setNumber("txtkalibrierfaktor", m_loaded.config.Kalibrierfaktor);
    // Has to follow the test above, where isHidden() still tells whether the previous type was 3.
    field->setHidden(pixon);
    child<QWidget>("pankalibrierfaktor")->setHidden(pixon);
    child<QCheckBox>("chkstabilsignal")
        ->setText(pixon ? settings::text(Form, QStringLiteral("chkstabilsignal"), QStringLiteral("waage3"),
                                         QStringLiteral("Nullpunkt nach Tarierung kontrollieren"))
                        : m_stableCaption);
}

// ---- load and save ------------------------------------------------------------------------------

bool FrmEinst::laden() {
    // Read into a local row, so a failed load leaves m_loaded as it was.
    settings::SettingsRow row;
    if (auto error = settings::ladenEinstellungen(Connections::instance().main(), row)) {
        Messages::error(meldungstitel(Title::Bedienungsfehler),
                        failure(Form, "laden", QStringLiteral("1"),
                                "Die Einstellungen können nicht geladen werden.", error->code(),
                                errorDescription(*error)),
                        this);
        // A half-loaded window must not overwrite the row.
        child<QWidget>("cmdok")->setEnabled(false);
        return false;
    }
    // Set before the lists below, because selecting the scale can call applyScaleType(), which may
    // take the factor from m_loaded.
    m_loaded = row;
    const Konfiguration& k = row.config;
    const std::pair<const char*, const QString*> texts[] = {
        {"txtname", &k.Name},       {"txtanschrift1", &k.Anschrift1}, {"txtanschrift2", &k.Anschrift2},
        {"txtzusatz1", &k.Zusatz1}, {"txtzusatz2", &k.Zusatz2},       {"txtzusatz3", &k.Zusatz3}};
    for (const auto& [name, value] : texts)
        child<QLineEdit>(name)->setText(value->trimmed());
    const std::pair<const char*, int> lists[] = {
        {"cbowaage", k.Waage},
        {"cboschloss", k.schloss},
        {"cborelais", k.relais},
        {"cboscanner", k.scanner},
        {"cbodosierpumpe", k.Dosierpumpe},
        {"cbosprache", row.language - 1},
        {"cboportwaage", k.COMPortwaage},
        {"cboportschloss", k.COMPortschloss},
        {"cboportrelais", k.COMPortrelais},
        {"cboportscanner", k.COMPortscanner},
        {"cbocomportdosierpumpe", k.ComPortDosierpumpe},
        {"cbobeginnmonat", k.Beginnmonat},
    };
    for (const auto& [name, value] : lists) {
        auto* c = child<QComboBox>(name);
        // A stored value outside the list falls back to the first entry: port 40 shows as COM 0,
        // since the list ends at 32.
        c->setCurrentIndex(value >= 0 && value < c->count() ? value : 0);
    }
    setNumber("txtgrundtakt", Currency::fromWhole(k.Wartezeitgrundtakt));
    setNumber("txtwartezeit", Currency::fromWhole(k.Wartezeitstabil));
    setNumber("txtmaxlieferung", k.Maxlieferung);
    setNumber("txtlaufzeitpumpe", Currency::fromWhole(k.Laufzeitpumpe));
    setNumber("txtwartezeitrührwerk", Currency::fromWhole(k.Wartezeitrührwerk));
    setNumber("txtprobenummerlänge", Currency::fromWhole(k.Probenummerlänge));
    setNumber("txtprobewartezeit", Currency::fromWhole(k.Probewartezeit));
    setNumber("txtdurchschnittswerte", Currency::fromWhole(k.Durchschnittswerte));
    // The pump output for rinsing is kept in Kalibrierfaktorabschnitt55, whatever that name
    // suggests; speichern() writes it to the same member.
    setNumber("txtwaschvorgang", k.Kalibrierfaktorabschnitt55);
    setNumber("txtgesamtkalibrierfaktor", k.Gesamtkalibrierfaktor);
    setNumber("txtkalibrierfaktor", k.Kalibrierfaktor);
    // Called explicitly although the list may have done so already: the list sends no signal when
    // its index does not change, and the stored factor was written into the field just above,
    // where type 3 needs 100.
    applyScaleType(k.Waage);
    child<QCheckBox>("chkstabilsignal")->setChecked(k.Stabilsignal != 0);

    const std::pair<const char*, password::State> passwords[] = {{"txtkennwort1", row.password1},
                                                                 {"txtkennwort1w", row.password1},
                                                                 {"txtkennwort2", row.password2},
                                                                 {"txtkennwort2w", row.password2}};
    // Only the state of a password is known here, not its text. The mask goes into both fields of
    // a pair, so an untouched pair passes the comparison in checkPasswords().
    for (const auto& [name, state] : passwords)
        child<QLineEdit>(name)->setText(state == password::State::NoPassword ? QString() : passwordMask());

    for (int n = 1; n <= 5; ++n) {
        // Control names count from 1 and the arrays from 0: "chkas1" belongs to AS[0].
        const size_t i = size_t(n - 1);
        findChild<QCheckBox*>(QStringLiteral("chkas%1").arg(n))->setChecked(k.AS[i] != 0);
        findChild<QTimeEdit*>(QStringLiteral("txtas%1").arg(n))->setTime(settings::backupTime(k.ASZeit[i]));
        findChild<QLineEdit*>(QStringLiteral("txtpfad%1").arg(n))->setText(k.ASPfad[i].trimmed());
    }
    return true;
}

// Tells whether a password is to be changed. No value means it stays: both fields still show the
// full mask, or none was stored and none was typed. With a stored password and both fields emptied
// the result is an empty text, which differs from no value. A newly typed "abc" comes back as
// "abc". Relies on checkPasswords() having compared the pair.
settings::PasswordChange FrmEinst::passwordChange(password::State stored, const char* field,
                                                  const char* repetition) const {
    const QString typed = child<QLineEdit>(field)->text();
    const QString again = child<QLineEdit>(repetition)->text();
    if (stored != password::State::NoPassword && typed == passwordMask() && again == passwordMask())
        return std::nullopt;
    if (stored == password::State::NoPassword && typed.trimmed().isEmpty() && again.trimmed().isEmpty())
        return std::nullopt;
    return typed.trimmed();
}

// Compares each password with its repetition when "&Ok" is pressed. Both sides are trimmed because
// passwordChange() trims what it hands on, so a trailing blank alone is no difference.
bool FrmEinst::checkPasswords() {
    for (const char* n : {"1", "2"}) {
        const QString name = QStringLiteral("txtkennwort") + u(n);
        auto* typed = findChild<QLineEdit*>(name);
        auto* again = findChild<QLineEdit*>(name + QLatin1Char('w'));
        if (typed->text().trimmed() != again->text().trimmed()) {
            // Position of the page from buildOtherPage() in build().
            m_tabs->setCurrentIndex(7);
            Messages::error(meldungstitel(Title::Eingabefehler), inputError(name), this);
            typed->setFocus(Qt::OtherFocusReason);
            return false;
        }
    }
    return true;
}

// Collects the window into a configuration, stores it and brings the running program up to date.
// No means the database refused the row: nothing else has happened and the window stays usable.
// ProgramEnding means the language could not be stored; the row itself is already saved by then.
// Expects checked fields, as cmdok() ensures.
FrmEinst::Saved FrmEinst::speichern() {
    // Starting from the loaded row keeps the members that have no control in this window.
    Konfiguration k = m_loaded.config;
    for (const auto& [name, member] :
         std::initializer_list<std::pair<const char*, QString*>>{{"txtname", &k.Name},
                                                                 {"txtanschrift1", &k.Anschrift1},
                                                                 {"txtanschrift2", &k.Anschrift2},
                                                                 {"txtzusatz1", &k.Zusatz1},
                                                                 {"txtzusatz2", &k.Zusatz2},
                                                                 {"txtzusatz3", &k.Zusatz3}})
        *member = child<QLineEdit>(name)->text().trimmed();
    for (const auto& [name, member] : std::initializer_list<std::pair<const char*, qint16*>>{
             {"cbowaage", &k.Waage},
             {"cboschloss", &k.schloss},
             {"cborelais", &k.relais},
             {"cboscanner", &k.scanner},
             {"cbodosierpumpe", &k.Dosierpumpe},
             {"cboportwaage", &k.COMPortwaage},
             {"cboportschloss", &k.COMPortschloss},
             {"cboportrelais", &k.COMPortrelais},
             {"cboportscanner", &k.COMPortscanner},
             {"cbocomportdosierpumpe", &k.ComPortDosierpumpe},
             {"cbobeginnmonat", &k.Beginnmonat}})
        *member = qint16(child<QComboBox>(name)->currentIndex());
    // All number fields are read before applyLanguage() below, because number() parses in the
    // current language's format and the texts were written in the one valid until then. Waits of
    // up to 999.999 need 32 bits; the sample number length and the number of deliveries fit 16.
    k.Wartezeitgrundtakt = qint32(number("txtgrundtakt").whole());
    k.Wartezeitstabil = qint32(number("txtwartezeit").whole());
    // The same rule as in applyScaleType(): a type-3 scale is stored with 100, whatever the hidden
    // field holds.
    k.Kalibrierfaktor = k.Waage == 3 ? Currency::fromWhole(100) : number("txtkalibrierfaktor");
    k.Maxlieferung = number("txtmaxlieferung");
    k.Laufzeitpumpe = qint32(number("txtlaufzeitpumpe").whole());
    k.Wartezeitrührwerk = qint32(number("txtwartezeitrührwerk").whole());
    k.Probenummerlänge = qint16(number("txtprobenummerlänge").whole());
    k.Probewartezeit = qint32(number("txtprobewartezeit").whole());
    k.Durchschnittswerte = qint16(number("txtdurchschnittswerte").whole());
    k.Kalibrierfaktorabschnitt55 = number("txtwaschvorgang");
    k.Gesamtkalibrierfaktor = number("txtgesamtkalibrierfaktor");
    k.Stabilsignal = child<QCheckBox>("chkstabilsignal")->isChecked() ? 1 : 0;
    for (int n = 1; n <= 5; ++n) {
        const size_t i = size_t(n - 1);
        k.AS[i] = findChild<QCheckBox*>(QStringLiteral("chkas%1").arg(n))->isChecked() ? 1 : 0;
        k.ASZeit[i] =
            settings::backupTimeText(findChild<QTimeEdit*>(QStringLiteral("txtas%1").arg(n))->time());
        k.ASPfad[i] = findChild<QLineEdit*>(QStringLiteral("txtpfad%1").arg(n))->text().trimmed();
    }
    // The language is no member of the configuration and travels separately, to restartNeeded()
    // and applyLanguage().
    const int language = child<QComboBox>("cbosprache")->currentIndex() + 1;

    Database& db = Connections::instance().main();
    try {
        settings::speichernEinstellungen(db, k,
                                         passwordChange(m_loaded.password1, "txtkennwort1", "txtkennwort1w"),
                                         passwordChange(m_loaded.password2, "txtkennwort2", "txtkennwort2w"));
    } catch (const DbError& e) {
        Messages::error(meldungstitel(Title::Bedienungsfehler),
                        failure(Form, "speichern", QStringLiteral("1"),
                                "Die Einstellungen können nicht gespeichert werden.", e.code(),
                                errorDescription(e)),
                        this);
        return Saved::No;
    }
    // Compares with m_loaded, which still holds the values from opening the window.
    m_restartNeeded = settings::restartNeeded(m_loaded, k, language);

    // Catalogue column, message titles, number locale and Qt's own words follow at once.
    applyLanguage(language);
    // A folder where the language cannot be stored ends the program at once, with its message.
    if (!spracheschreiben())
        return Saved::ProgramEnding;
    // The row is already saved here, so a failed reload is reported but the result stays Yes.
    if (auto error = einstellungenladen(db, station().config))
        Messages::error(meldungstitel(Title::Bedienungsfehler),
                        failure(QStringLiteral("global"), "einstellungenladen", QStringLiteral("fehler"),
                                "Die Einstellungen konnten nicht vollständig geladen werden.", error->code(),
                                errorDescription(*error)),
                        this);
    // Comes after the reload, since the interval is taken from the station's configuration and not
    // from k. The window also works without a main window.
    if (m_haupt)
        m_haupt->setProcessInterval(station().config.Wartezeitgrundtakt);
    return Saved::Yes;
}

// Returns true when the window has been closed, also in the case where the program is ending, and
// false when it stays open for corrections.
bool FrmEinst::cmdok() {
    // The password check runs only if all fields are valid, so the user gets one message at a
    // time.
    if (!checkAllFields() || !checkPasswords())
        return false;
    switch (speichern()) {
    case Saved::No:
        return false;
    case Saved::ProgramEnding:
        reject(); // nothing more of this window runs: no message, no log line
        return true;
    case Saved::Yes:
        break;
    }
    // Shown before accept(), while this window can still be the parent of the message.
    if (m_restartNeeded)
        Messages::inform(meldungstitel(Title::Information),
                         settings::text(Form, QStringLiteral("cmdok"), QStringLiteral("1"),
                                        QStringLiteral("Die geänderten Einstellungen werden erst nach einem "
                                                       "Neustart des Programms wirksam.")),
                         this);
    logLine(QStringLiteral("    Einstellungen gespeichert"));
    accept();
    return true;
}

// ---- buttons ------------------------------------------------------------------------------------

void FrmEinst::cancel() {
    logLine(QStringLiteral("    Einstellungen abgebrochen"));
    reject();
}

void FrmEinst::openLog() {
    logLine(QStringLiteral("        Protokoll geöffnet"));
    FrmProtokoll viewer(programFolder(), this);
    viewer.exec();
}

void FrmEinst::choosePath(int slot) {
    auto* field = findChild<QLineEdit*>(QStringLiteral("txtpfad%1").arg(slot));
    const QString chosen = ordnerwaehlen(
        this, settings::text(QStringLiteral("sichern"), QStringLiteral("pfad"), QStringLiteral("8"),
                             QStringLiteral("Ordner für die Datensicherung wählen")));
    // The check gets the new choice together with the present folder and may return a notice, a
    // folder, both or neither. Without a folder the field keeps its path. A new path is stored
    // only when the window is saved with "&Ok".
    const settings::FolderChoice choice = settings::checkBackupFolder(chosen, field->text(), programFolder());
    if (choice.notice)
        Messages::show(*choice.notice, this);
    if (choice.folder)
        field->setText(*choice.folder);
}

// Closes the database connections, runs the compaction and then ends the window and calls
// programmendeNeustart(). Entries not yet saved in the window are dropped.
void FrmEinst::compact() {
    logLine(QStringLiteral("        Datenbankreorganisation gestartet"));
    try {
        Connections::instance().datenbankschliessen();
        // Lets waiting events such as repaints through before the compaction blocks the window.
        QApplication::processEvents();
        CompactionResult result;
        {
            const WaitCursor wait; // reset before the outcome is shown
            result = reorg(programFolder());
        }
        for (const Notice& n : std::as_const(result.notices))
            showNotice(n, this);
    } catch (const DbError& e) {
        Messages::error(meldungstitel(Title::Bedienungsfehler),
                        QString::number(e.code()) + QLatin1Char(' ') + errorDescription(e), this);
    }
    // Reached after success and after a DbError alike: the connections were closed above, so the
    // window does not go on working with them.
    reject();
    programmendeNeustart();
}

} // namespace kvt
