/*
 * Connects a report window's project list and output buttons to the code that prints. OutputChoice
 * keeps the chosen output as a tag and announces it with run; berichtslisteladen fills the list
 * from the report folder, and druckerpruefen tells whether an output can go ahead. The preset
 * printer answer, the mark that the folder message was shown and the report binding are statics
 * that every window shares.
 */
#include "reports/OutputChoice.h"

#include "core/Messages.h"
#include "reports/ProjectList.h"
#include "reports/designer/DesignerEntry.h"
#include "reports/engine/GuiServices.h"
#include "texts/Catalogue.h"

#include <QComboBox>
#include <QPrinterInfo>
#include <QPushButton>

namespace kvt::reports {

namespace {
std::optional<bool>& printerPresent() {
    static std::optional<bool> p;
    return p;
}
bool& folderMessageShown() {
    static bool shown = false;
    return shown;
}
QString llText(const QString& property) {
    return catalogueText(QStringLiteral("LLButton"), QStringLiteral("cmdll"), property);
}
} // namespace

OutputChoice::OutputChoice(const OutputControls& controls, QObject* parent)
    : QObject(parent), m_controls(controls) {
    m_controls.cboLL->clear();
    // The numbers 0 to 5 name the text in the catalogue, serve as the item's data and are later
    // cast to Output, so the three numberings must stay in step.
    for (int i = 0; i <= 5; ++i)
        m_controls.cboLL->addItem(llText(QString::number(i)), i);
    m_controls.cboLL->setCurrentIndex(-1);
    setTag(0);
    connect(m_controls.cmdLL, &QPushButton::clicked, this, [this] { emit run(Output(m_tag)); });
    connect(m_controls.cmdLLDown, &QPushButton::clicked, this, [this] { m_controls.cboLL->showPopup(); });
    // activated comes from the user's choice, not from setCurrentIndex, and it comes again when
    // the same entry is picked twice, so an output can be repeated from the list.
    connect(m_controls.cboLL, &QComboBox::activated, this, [this](int index) {
        if (!m_controls.cboLL->isVisible() || index < 0)
            return;
        // The tag is taken from the item's data, not from its position, and is set before run so
        // that the button shows the output being run.
        setTag(m_controls.cboLL->itemData(index).toInt());
        emit run(Output(m_tag));
    });
}

void OutputChoice::setTag(int tag) {
    m_tag = tag;
    m_controls.cmdLL->setProperty("tag", tag);
    // Captions exist for 0 to 5; another tag is stored but leaves the old caption standing.
    if (tag >= 0 && tag <= 5)
        m_controls.cmdLL->setText(llText(QStringLiteral("Caption") + QString::number(tag)));
}

bool berichtslisteladen(QWidget* window, const OutputControls& c, const QString& listWord,
                        const QString& labelWord) {
    // The object name is part of the settings key, so renaming a window's object loses its
    // remembered project.
    const QString name = window->objectName();
    QString remembered = rememberedProject(name, listWord);
    // Both calls read the same key; only the fallback differs, and a window with a label word
    // falls back to that one.
    if (!labelWord.isEmpty())
        remembered = rememberedProject(name, labelWord);
    const ProjectListing listing = listProjects(reportFolder(), listWord, labelWord, remembered);
    c.cboLLFilter->clear();
    c.cboLLFilter->addItems(listing.names);
    if (listing.folderUnreadable && !folderMessageShown()) {
        folderMessageShown() = true;
        Messages::error(
            meldungstitel(Title::Bedienungsfehler),
            catalogueText(QStringLiteral("LL"), QStringLiteral("Allgemein"), QStringLiteral("Pfad1")),
            window);
    }
    // An unreadable folder also leaves the list empty, so the folder message can be followed by
    // the warning further down.
    if (!listing.names.isEmpty()) {
        c.cboLLFilter->setCurrentIndex(listing.selected);
        return true;
    }
    for (QWidget* w :
         {static_cast<QWidget*>(c.cmdLL), static_cast<QWidget*>(c.cmdLLDown), static_cast<QWidget*>(c.cboLL)})
        w->setEnabled(false);
    Messages::warn(meldungstitel(Title::Warnung),
                   catalogueText(QStringLiteral("Allgemein"), QStringLiteral("LLAuswertung"),
                                 QStringLiteral("keinFormular1")) +
                       QStringLiteral("\n\n") +
                       catalogueText(QStringLiteral("Allgemein"), QStringLiteral("LLAuswertung"),
                                     QStringLiteral("keinFormular2")),
                   window);
    return false;
}

void setPrinterPresent(std::optional<bool> present) {
    printerPresent() = present;
}

bool druckerpruefen(QWidget* window, Output output) {
    if (output != Output::Printer && output != Output::Options && output != Output::PrinterSetup)
        return true;
    // The condition asks whether an answer has been set, not what it is; a preset false is
    // therefore respected and the system is not asked.
    const bool present =
        printerPresent() ? *printerPresent() : !QPrinterInfo::availablePrinterNames().isEmpty();
    if (!present)
        Messages::error(meldungstitel(Title::Bedienungsfehler),
                        catalogueText(QStringLiteral("Allgemein"), QStringLiteral("Drucker"),
                                      QStringLiteral("NichtVorhanden")),
                        window);
    return present;
}

void showRunMessage(const std::optional<RunMessage>& message, QWidget* window) {
    if (message)
        Messages::show(message->icon, message->title, message->text, window);
}

ReportBinding& reportBinding() {
    static ReportBinding binding(report::reportEngine());
    // Initialising a static runs installDesigner once, on the first call. The binding is declared
    // above it because the designer is handed a reference to it.
    static const bool designer =
        (installDesigner(report::reportServices(), binding, report::reportEngine()), true);
    Q_UNUSED(designer);
    return binding;
}

} // namespace kvt::reports
