#pragma once

#include "reports/engine/Expression.h"
#include "reports/engine/ListLayout.h"
#include "reports/engine/Page.h"
#include "reports/engine/Project.h"
#include "reports/engine/ReportEngine.h"
#include "reports/engine/XlsxExport.h"

#include <QHash>
#include <QSet>
#include <functional>
#include <memory>

namespace kvt::report {

// What a job needs from the windows: progress box, choice dialogs, the renderer's outputs and the
// preview. The windows library provides the real ones; tests script them.
class JobServices {
public:
    virtual ~JobServices() = default;
    virtual void progressStart(const QString& /*title*/) {}
    virtual void progressText(const QString& /*text*/, int /*percent*/) {}
    virtual bool progressCancelled() { return false; }
    virtual void progressEnd() {}
    // Lets the user choose the target ("PRV", "PRN", "PDF", "XLS"); Cancelled when they do not.
    virtual int optionsDialog(const QString& /*text*/, QString* /*target*/) { return code::Ok; }
    virtual int printerSetup(int /*projectType*/, const QString& /*projectPath*/) { return code::Ok; }
    virtual int design(const QString& /*title*/, int /*projectType*/, const QString& /*path*/) {
        return code::NotAvailable;
    }
    virtual bool writePdf(PageStore& pages, const QString& path, QString* error) = 0;
    virtual bool printPages(PageStore& pages, const QString& projectPath, QString* error) = 0;
    virtual int showPreview(PageStore& pages, const QString& projectPath) = 0;
    virtual void showExportResult(const QString& /*path*/) {}
};

// The station's report engine: one job at a time over a project file, fed by a print run.
class ReportJob : public ReportEngine, private Scope {
public:
    explicit ReportJob(JobServices* services);
    ~ReportJob() override;

    void setServices(JobServices* services) { m_services = services; }
    JobServices* services() const { return m_services; }
    // Where undefined names and expression errors are written (once each per job).
    void setLogger(std::function<void(const QString&)> logger) { m_log = std::move(logger); }
    // Folder of the preview files (the system's temporary folder when empty).
    void setPreviewFolder(const QString& folder) { m_previewFolder = folder; }

    void clearFields() override;
    void defineField(const QString& name, const QString& contents, quint32 type) override;
    void defineVariable(const QString& name, const QString& contents, quint32 type) override;
    void addTable(const QString& id, const QString& displayName) override;
    void addRelation(const QString& child, const QString& parent, const QString& relationId,
                     const QString& displayName) override;
    void addSortOrder(const QString& table, const QString& sortId, const QString& displayName) override;
    int design(const QString& title, int projectType, const QString& projectPath) override;
    int setProjectPrinter(int projectType, const QString& projectPath, int printerIndex,
                          const QString& printerName) override;
    int start(int projectType, const QString& projectPath, int printMode, int boxType,
              const QString& boxTitle) override;
    int setOption(int index, const QString& value) override;
    QString option(int index) const override;
    void setExportParameter(int kind, const QString& format, const QString& key,
                            const QString& value) override;
    int optionsDialog(const QString& text) override;
    int printerSetup(int projectType, const QString& projectPath) override;
    int print() override;
    int printFields() override;
    int printFieldsEnd() override;
    bool isFieldUsed(const QString& name) const override;
    int rootTableCount() const override;
    QString currentTable() const override;
    QString currentTableSortOrder() const override;
    QString currentTableRelation() const override;
    void setBoxText(const QString& text, int percent) override;
    int end(int flags) override;
    int showPreview(const QString& projectPath) override;
    int deletePreviewFiles(const QString& projectPath) override;
    QString lastError() const override { return m_error; }

    // What the designer offers: the fields and variables, tables and sort orders defined so far.
    struct Definition {
        QString name; // as the binding spelled it
        bool variable = false;
        Value value;
    };
    QList<Definition> definitions() const;
    QStringList tables() const { return m_tables; }
    QStringList sortOrders(const QString& table) const { return m_sortOrders.value(table); }
    bool isRunning() const { return m_project.has_value(); }
    // The export file of the job that just ended (empty for none).
    QString exportFile() const { return m_exportFile; }
    int pageCount() const { return m_pages ? m_pages->count() : 0; }

private:
    std::optional<Value> lookup(const QString& name) const override;
    int pageNumber() const override;
    void undefined(const QString& name) const override;
    void note(const QString& text) const;
    int fail(int code, const QString& text);
    void beginOutput();
    int printLabel();
    void closeLabelPage();
    int finishOutput();
    // Whether the user cancelled the running job; once cancelled, it stays so.
    bool cancelled();
    QString exportPath() const;

    JobServices* m_services;
    std::function<void(const QString&)> m_log;
    QString m_previewFolder;
    struct Named {
        QString name;
        Value value;
    };
    QHash<QString, Named> m_fields; // by lower-case name
    QHash<QString, Named> m_variables;
    QStringList m_tables;
    QHash<QString, QStringList> m_sortOrders;
    QString m_error;

    std::optional<Project> m_project;
    QString m_projectPath;
    QString m_target;
    QHash<QString, QString> m_exportParams;
    QSet<QString> m_used; // lower case
    std::unique_ptr<PageStore> m_pages;
    std::unique_ptr<ListLayout> m_layout;
    std::unique_ptr<XlsxExport> m_xlsx;
    QString m_exportFile;
    bool m_outputBegun = false;
    bool m_cancelled = false; // the user cancelled in the progress box
    QString m_boxText;
    int m_boxPercent = -1;
    mutable QSet<QString> m_noted;
    // label runs
    std::vector<std::pair<LabelItem, Expression>> m_labelItems;
    Page m_labelPage;
    int m_labelIndex = 0;
    int m_labelSheet = -1;
};

} // namespace kvt::report
