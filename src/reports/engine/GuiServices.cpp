/*
 * Gives the report engine its user interface: progress, dialogs, preview, printing and PDF output.
 * Printing and PDF writing share paintAll, which sends the stored pages to either device. The
 * hooks and the printer file live in function-local statics, so they apply to every GuiServices
 * object in the process. The two functions at the end create the shared services and the shared
 * job on first use.
 */
#include "reports/engine/GuiServices.h"

#include "core/Messages.h"
#include "reports/engine/PageRenderer.h"
#include "reports/engine/ReportPreview.h"
#include "texts/Catalogue.h"

#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QProgressDialog>
#include <QSaveFile>
#include <QUrl>
#include <QVBoxLayout>

namespace kvt::report {

namespace {
// While this path is not empty, printPages writes a PDF there instead of using a printer.
QString& printerFile() {
    static QString f;
    return f;
}
std::function<void(ReportPreview&)>& previewHook() {
    static std::function<void(ReportPreview&)> h;
    return h;
}
std::function<void(QProgressDialog&, int)>& progressHook() {
    static std::function<void(QProgressDialog&, int)> h;
    return h;
}
bool& openResults() {
    static bool b = true;
    return b;
}
QPageLayout::Orientation orientationOf(const Page& p) {
    return p.widthMm > p.heightMm ? QPageLayout::Landscape : QPageLayout::Portrait;
}
// The shorter side always comes first, because QPageLayout does the turning: a page of 297 x 210
// mm becomes size 210 x 297 with Landscape. ExactMatch keeps the measured size instead of snapping
// to a similar standard one.
QPageSize portraitSize(const Page& p) {
    return QPageSize(QSizeF(qMin(p.widthMm, p.heightMm), qMax(p.widthMm, p.heightMm)), QPageSize::Millimeter,
                     QString(), QPageSize::ExactMatch);
}

// Draws every page on a paint device that pages with newPage(); false when the painter fails.
template <typename Device> bool paintAll(Device& device, PageStore& pages) {
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    for (int i = 0; i < pages.count(); ++i) {
        const Page page = pages.page(i);
        // The caller must have set the layout of the first page before painting begins. For later
        // pages the layout comes before newPage(), so that it applies to the page being started;
        // pages of different sizes can thus share one document.
        if (i > 0) {
            device.setPageLayout(QPageLayout(portraitSize(page), orientationOf(page), QMarginsF()));
            device.newPage();
        }
        // Dots per millimetre: at 600 dpi about 23.6.
        renderPage(painter, page, pages.count(), device.resolution() / 25.4);
    }
    // Ending the painter completes the document, so its result counts as part of success.
    return painter.end();
}
} // namespace

void GuiServices::setPrinterFile(const QString& path) {
    printerFile() = path;
}
void GuiServices::setPreviewHook(std::function<void(ReportPreview&)> hook) {
    previewHook() = std::move(hook);
}
void GuiServices::setOpenExportResults(bool open) {
    openResults() = open;
}
void GuiServices::setProgressHook(std::function<void(QProgressDialog&, int)> hook) {
    progressHook() = std::move(hook);
}

// Pushes a wait cursor that progressEnd takes off again, so each start needs its end. The dialog
// is held back for short jobs by the minimum duration of half a second.
void GuiServices::progressStart(const QString& title) {
    delete m_progress;
    m_progress = new QProgressDialog(
        title, catalogueText(QStringLiteral("LL"), QStringLiteral("Abbrechen"), QStringLiteral("Caption")), 0,
        100, m_owner);
    m_progress->setObjectName(QStringLiteral("Fortschritt"));
    m_progress->setWindowModality(Qt::WindowModal);
    m_progress->setMinimumDuration(500);
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void GuiServices::progressText(const QString& text, int percent) {
    if (!m_progress)
        return;
    m_progress->setLabelText(text);
    // For a modal dialog setValue also processes events, which lets a click on the cancel button
    // arrive during the work. The label is set first so that it is up to date when that happens.
    m_progress->setValue(qBound(0, percent, 100));
    if (progressHook())
        progressHook()(*m_progress, percent);
}

bool GuiServices::progressCancelled() {
    return m_progress && m_progress->wasCanceled();
}

void GuiServices::progressEnd() {
    // Without this return, an end with no start would restore a cursor that was not pushed here.
    if (!m_progress)
        return;
    delete m_progress;
    m_progress = nullptr;
    QApplication::restoreOverrideCursor();
}

// `target` must not be null: it holds the preselected code on entry and the chosen one on Ok. On
// cancel it stays unchanged.
int GuiServices::optionsDialog(const QString& text, QString* target) {
    QDialog dialog(m_owner);
    dialog.setObjectName(QStringLiteral("LLOptionen"));
    dialog.setWindowTitle(text);
    auto* choice = new QComboBox(&dialog);
    choice->setObjectName(QStringLiteral("cboZiel"));
    // The number selects the caption in the catalogue, the code is what the caller receives.
    const QList<std::pair<int, const char*>> targets{{0, "PRV"}, {1, "PRN"}, {4, "XLS"}, {5, "PDF"}};
    for (const auto& [index, code] : targets)
        choice->addItem(
            catalogueText(QStringLiteral("LLButton"), QStringLiteral("cmdll"), QString::number(index)),
            QLatin1String(code));
    // findData gives -1 for an unknown code, which then falls back to the first entry, the
    // preview.
    choice->setCurrentIndex(qMax(0, choice->findData(*target)));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(choice);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return code::Cancelled;
    *target = choice->currentData().toString();
    return code::Ok;
}

int GuiServices::printerSetup(int, const QString&) {
    QPrinter printer;
    QPageSetupDialog dialog(&printer, m_owner);
    dialog.setObjectName(QStringLiteral("LLDruckereinrichtung"));
    return dialog.exec() == QDialog::Accepted ? code::Ok : code::Cancelled;
}

int GuiServices::design(const QString& title, int projectType, const QString& path) {
    // An installed designer takes over entirely and its result is passed on; otherwise the user is
    // told and NotAvailable is returned.
    if (m_designer)
        return m_designer(title, projectType, path);
    Messages::inform(
        meldungstitel(Title::Information),
        catalogueText(QStringLiteral("LL"), QStringLiteral("Designer"), QStringLiteral("NichtVerfuegbar")),
        m_owner);
    return code::NotAvailable;
}

// Needs at least one page, since page 0 sets the first layout, and a non-null `error`.
bool GuiServices::writePdf(PageStore& pages, const QString& path, QString* error) {
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // export leaves an existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), file.errorString());
        return false;
    }
    const Page first = pages.page(0);
    QPdfWriter writer(&file);
    writer.setCreator(QStringLiteral("KVT420"));
    writer.setTitle(QFileInfo(path).completeBaseName());
    writer.setResolution(600);
    writer.setPageLayout(QPageLayout(portraitSize(first), orientationOf(first), QMarginsF()));
    const bool painted = paintAll(writer, pages);
    // The order matters: commit() runs only if painting succeeded and the file reported no error.
    if (!painted || file.error() != QFileDevice::NoError || !file.commit()) {
        *error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), file.errorString());
        file.cancelWriting();
        return false;
    }
    return true;
}

bool GuiServices::printPages(PageStore& pages, const QString&, QString* error) {
    QPrinter printer(QPrinter::HighResolution);
    const Page first = pages.page(0);
    if (!printerFile().isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(printerFile());
    }
    // Puts the origin at the edge of the paper instead of the printable area, so that page
    // positions count from the edge.
    printer.setFullPage(true);
    printer.setPageLayout(QPageLayout(portraitSize(first), orientationOf(first), QMarginsF()));
    if (!paintAll(printer, pages)) {
        *error = catalogueText(QStringLiteral("Allgemein"), QStringLiteral("Drucker"),
                               QStringLiteral("NichtVorhanden"));
        return false;
    }
    return true;
}

int GuiServices::showPreview(PageStore& pages, const QString& projectPath) {
    // The preview exists only during this call, so a hook must not keep the reference. A hook
    // replaces the modal loop.
    ReportPreview preview(pages, projectPath, *this, m_owner);
    if (previewHook())
        previewHook()(preview);
    else
        preview.exec();
    return code::Ok;
}

void GuiServices::showExportResult(const QString& path) {
    if (openResults())
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

GuiServices& reportServices() {
    static GuiServices services;
    return services;
}

ReportJob& reportEngine() {
    // The services are created while the job is being built, and are therefore destroyed after it
    // at exit; the job's pointer stays valid throughout its life.
    static ReportJob job(&reportServices());
    return job;
}

} // namespace kvt::report
