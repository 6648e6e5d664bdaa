/*
 * Runs a dialog that prints a series of barcode labels with consecutive numbers and one common
 * text. The inputs give the first number, the label count and the text; ausgeben() checks printer
 * and project, opens the report connections and defines the fields once with the first number.
 * After that it either opens the designer or prints, redefining the fields through a callback for
 * each label. Closing the dialog stores the chosen project.
 */
#include "reports/AusdruckBarcode.h"

#include "core/Clock.h"
#include "core/Messages.h"
#include "core/SharedRoutines.h"
#include "log/EventLog.h"
#include "reports/ExportName.h"
#include "reports/ProjectList.h"
#include "reports/engine/GuiServices.h"
#include "texts/Catalogue.h"
#include "texts/WindowTexts.h"

#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

namespace kvt::reports {

namespace {

QLineEdit* numberInput(const char* name, QWidget* parent) {
    auto* edit = new QLineEdit(QStringLiteral("1"), parent);
    edit->setObjectName(QString::fromUtf8(name));
    // Accepts an optional minus and up to 15 digits, which fits into qint64 with ample room for
    // adding a label index. An empty field or a lone minus passes as well and is read as 0 by
    // toLongLong().
    edit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?[0-9]{0,15}")), edit));
    edit->setAlignment(Qt::AlignRight);
    return edit;
}

QLabel* panel(const char* name, const char* caption, QWidget* parent) {
    auto* l = new QLabel(QString::fromUtf8(caption), parent);
    l->setObjectName(QString::fromUtf8(name));
    return l;
}

} // namespace

AusdruckBarcode::AusdruckBarcode(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AusdruckBarcode"));
    setWindowTitle(QStringLiteral("Ausdruck Barcode"));
    setModal(true);
    build();
    zentrieren(this);
    fenstertexteOrDesign(this);
    logLine(QStringLiteral("    Ausdruck Barcode geöffnet"));
    // Needs the controls that build() has put into m_output, so it cannot move ahead of that call.
    m_choice = new OutputChoice(m_output.controls, this);
    connect(m_choice, &OutputChoice::run, this, &AusdruckBarcode::ausgeben);
    berichtslisteladen(this, m_output.controls, {}, QStringLiteral("Barcode"));
    m_number->setText(QStringLiteral("1"));
    m_count->setText(QStringLiteral("1"));
    m_text->clear();
    auto* order = new EnterOrder(this);
    order->add(m_number, [this] { return m_count; });
    order->add(m_count, [this] { return m_text; });
    order->add(m_text, [this] { return m_output.controls.cboLLFilter; });
    order->add(m_output.controls.cboLLFilter, [this] { return outputOrClose(m_output); });
}

void AusdruckBarcode::build() {
    resize(460, 240);
    m_output = buildOutputPanel(this);
    m_number = numberInput("txtNummer", this);
    m_count = numberInput("txtAnzahl", this);
    m_text = new QLineEdit(this);
    m_text->setObjectName(QStringLiteral("txtText"));
    m_text->setMaxLength(MaxText);
    auto* form = new QFormLayout;
    form->addRow(panel("panNummer", "Erste Nummer:", this), m_number);
    form->addRow(panel("panAnzahl", "Anzahl:", this), m_count);
    form->addRow(panel("panText", "Text:", this), m_text);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addStretch(1);
    layout->addLayout(m_output.layout);
}

qint64 AusdruckBarcode::startNumber() const {
    return m_number->text().toLongLong();
}

qint64 AusdruckBarcode::count() const {
    return m_count->text().toLongLong();
}

// Called before the output to make both fields known to the project, then again during printing
// with a new number. The text is read from the input each time, while the number comes from the
// caller.
void AusdruckBarcode::uebergabeBarcode(const QString& number) {
    ReportBinding& b = reportBinding();
    b.felddefinieren(ReportBinding::Kind::Text, false, QStringLiteral("Barcode"), 0, number);
    b.felddefinieren(ReportBinding::Kind::Text, false, QStringLiteral("Text"), 0, m_text->text());
}

void AusdruckBarcode::ausgeben(Output output) {
    if (!druckerpruefen(this, output))
        return;
    const QString project = m_output.controls.cboLLFilter->currentText();
    if (project.isEmpty())
        return;
    ReportBinding& b = reportBinding();
    b.setBoxTitle(catalogueText(QStringLiteral("LL"), QStringLiteral("Drucken"), QString()));
    const QString path = QDir(reportFolder()).filePath(project + QStringLiteral(".lbl"));
    b.setProjectPath(path);
    const QString exportBase = exportBaseName(project, Clock::instance().now().date(), ExportDate::Points);
    WaitCursor wait;
    report::reportServices().setOwner(this);
    // Read once, so all labels of a run count from the same first number.
    const qint64 start = startNumber();
    try {
        b.verbindungenschliessen();
        b.verbindungenoeffnen();
        b.tabellealsvariablen(QStringLiteral("Einstellungen"));
        // The designer gets the first number as sample content, and the print run has its fields
        // defined before the first label.
        uebergabeBarcode(QString::number(start));
        if (output == Output::Designer) {
            b.engine().design(QStringLiteral("Design label"), 1, path);
            return;
        }
        // The count is limited to the range of int before the conversion: -3 becomes 0 labels, and
        // 5000000000 becomes 2147483647 instead of wrapping to another value.
        const int labels = int(std::clamp<qint64>(count(), 0, std::numeric_limits<int>::max()));
        // The callback derives each number from the index it receives: with a first number of 100,
        // index 3 gives "103". Leading zeros typed into the input are lost, as the number is
        // formatted anew.
        showRunMessage(b.etikettendrucken(output, exportBase, labels,
                                          [&](int i) { uebergabeBarcode(QString::number(start + i)); }),
                       this);
    } catch (const DbError& e) {
        Messages::error(meldungstitel(Title::Bedienungsfehler), e.message(), this);
    }
}

// Accepting and rejecting a QDialog both end in done(), so the project choice is kept however the
// window is closed. It is stored under the dialog's object name.
void AusdruckBarcode::done(int result) {
    berichtwahlspeichern(objectName(), m_output.controls.cboLLFilter->currentText());
    QDialog::done(result);
}

} // namespace kvt::reports
