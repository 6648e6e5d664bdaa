#pragma once

#include "reports/designer/DesignerWidgets.h"

#include <QDialog>
#include <QUndoStack>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QSpinBox;
class QTabWidget;
class QTimer;
class QTreeWidget;

namespace kvt::report {

class PagePanel;
class ColumnsPanel;
class SortPanel;
class SheetPanel;
class ItemsPanel;

// The report designer: a list project's page, text lines, tables and columns and query sort, or a
// label project's sheet and items; the names the run defined to insert into expressions; undo and
// redo; a preview over the first rows of the real data; save and save as.
class ReportDesigner : public QDialog {
    Q_OBJECT
public:
    // Opens the project at `path` (a project of `type` from scratch when there is no such file).
    ReportDesigner(DesignSource& source, Project project, const QString& path, QWidget* parent = nullptr);
    ~ReportDesigner() override;

    // Reads the project, shows the window modally; the engine's result code. A damaged project is
    // reported and not opened.
    static int run(DesignSource& source, int projectType, const QString& path, QWidget* parent);

    const DesignDocument& document() const { return m_document; }
    QUndoStack& undoStack() { return m_stack; }
    // Lays the preview out now instead of after the next pause in typing.
    void refreshPreview();
    int previewPageCount() const;
    // The pages of the last preview; nullptr before the first.
    const PageStore* previewPages() const { return m_pages.get(); }
    bool save();
    bool saveAs(const QString& name);

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* buildFieldList();
    QWidget* buildPreview();
    void refreshAll();
    void showPreviewPage(int index);
    void insertName();
    void updateTitle();
    bool mayClose();
    bool expressionsAccepted();
    bool writeTo(const QString& path);
    void startFromScratch();

    DesignSource& m_source;
    DesignDocument m_document;
    QUndoStack m_stack;
    DesignContext m_context;
    QTabWidget* m_tabs = nullptr;
    PagePanel* m_page = nullptr;
    ColumnsPanel* m_columns = nullptr;
    SortPanel* m_sort = nullptr;
    SheetPanel* m_sheet = nullptr;
    ItemsPanel* m_items = nullptr;
    QTreeWidget* m_fields = nullptr;
    QLabel* m_previewView = nullptr;
    QScrollArea* m_previewScroll = nullptr;
    QSpinBox* m_previewPage = nullptr;
    QLabel* m_previewCount = nullptr;
    QLabel* m_previewProblem = nullptr;
    QComboBox* m_previewZoom = nullptr;
    QLineEdit* m_newName = nullptr;
    QTimer* m_previewTimer = nullptr;
    std::unique_ptr<PageStore> m_pages;
    bool m_closing = false;
};

} // namespace kvt::report
