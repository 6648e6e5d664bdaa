#pragma once

#include "reports/engine/ReportJob.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QProgressDialog;

namespace kvt::report {

class ReportPreview;

// The windows' side of a job: progress box, options dialog, printer setup, the QPainter outputs
// (printer, PDF) and the preview window.
class GuiServices : public JobServices {
public:
    void setOwner(QWidget* owner) { m_owner = owner; }
    QWidget* owner() const { return m_owner; }
    // What design() opens (title, project type, project path → engine code); without one it says
    // that no designer is available.
    void setDesigner(std::function<int(const QString&, int, const QString&)> designer) {
        m_designer = std::move(designer);
    }

    void progressStart(const QString& title) override;
    void progressText(const QString& text, int percent) override;
    bool progressCancelled() override;
    void progressEnd() override;
    int optionsDialog(const QString& text, QString* target) override;
    int printerSetup(int projectType, const QString& projectPath) override;
    int design(const QString& title, int projectType, const QString& path) override;
    bool writePdf(PageStore& pages, const QString& path, QString* error) override;
    bool printPages(PageStore& pages, const QString& projectPath, QString* error) override;
    int showPreview(PageStore& pages, const QString& projectPath) override;
    void showExportResult(const QString& path) override;

    // Test seams: the printer writes this PDF file instead of a device; the preview is handed to the
    // hook instead of being shown modally; export results are not opened.
    static void setPrinterFile(const QString& path);
    static void setPreviewHook(std::function<void(ReportPreview&)> hook);
    static void setOpenExportResults(bool open);
    // Test seam: called with the progress box at every change of its percentage (a test cancels there).
    static void setProgressHook(std::function<void(QProgressDialog&, int)> hook);

private:
    QPointer<QWidget> m_owner;
    QProgressDialog* m_progress = nullptr;
    std::function<int(const QString&, int, const QString&)> m_designer;
};

// The process-wide engine, driven by the windows' services.
ReportJob& reportEngine();
GuiServices& reportServices();

} // namespace kvt::report
