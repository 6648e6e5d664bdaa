#pragma once

#include "reports/ReportBinding.h"
#include "reports/designer/DesignSource.h"
#include "reports/engine/ReportJob.h"

#include <QTemporaryDir>

namespace kvt::reports {

// The designer's view of the station's binding: the names it defined before the designer opened,
// and previews run through the same print run as the window's output, over a copy of the project.
class BindingDesignSource : public report::DesignSource {
public:
    BindingDesignSource(ReportBinding& binding, report::ReportJob& job);

    QList<report::DesignName> names() const override { return m_names; }
    QStringList tables() const override { return m_tables; }
    QStringList sortOrders(const QString& table) const override { return m_sortOrders.value(table); }
    bool overQuery() const override { return m_overQuery; }
    QStringList queryColumns(const report::Project& project) const override;
    bool preview(const report::Project& project, int rows, report::PageStore& pages, QString* error) override;

private:
    std::optional<RunMessage> runPreview(const report::Project& project, const QString& path, int rows);

    ReportBinding& m_binding;
    report::ReportJob& m_job;
    bool m_overQuery;
    QList<report::DesignName> m_names;
    QStringList m_tables;
    QHash<QString, QStringList> m_sortOrders;
    QTemporaryDir m_folder;
};

} // namespace kvt::reports
