#pragma once

#include "reports/engine/Page.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QSpinBox;
class QComboBox;
class QScrollArea;

namespace kvt::report {

class JobServices;

// The preview of a finished job: one page at a time from the preview file, zoom, page navigation,
// printing and PDF export of the same pages.
class ReportPreview : public QDialog {
    Q_OBJECT
public:
    ReportPreview(PageStore& pages, const QString& projectPath, JobServices& services,
                  QWidget* parent = nullptr);
    int currentPage() const { return m_page; }
    void showPage(int index);

private:
    void exportPdf();
    void printAll();
    void zoomChanged();

    PageStore& m_pages;
    QString m_projectPath;
    JobServices& m_services;
    int m_page = 0;
    QLabel* m_view;
    QScrollArea* m_scroll;
    QSpinBox* m_number;
    QComboBox* m_zoom;
    QLabel* m_count;
};

} // namespace kvt::report
