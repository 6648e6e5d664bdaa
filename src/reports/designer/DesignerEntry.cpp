/*
 * Connects the engine's design call to the report designer.
 */
#include "reports/designer/DesignerEntry.h"

#include "reports/designer/BindingDesignSource.h"
#include "reports/designer/ReportDesigner.h"
#include "reports/engine/GuiServices.h"

namespace kvt::reports {

void installDesigner(report::GuiServices& services, ReportBinding& binding, report::ReportJob& job) {
    // The references are captured, so services, binding and job must outlive the installed
    // function. Building the source per call picks up the names defined at that moment.
    services.setDesigner([&services, &binding, &job](const QString&, int projectType, const QString& path) {
        BindingDesignSource source(binding, job);
        return report::ReportDesigner::run(source, projectType, path, services.owner());
    });
}

} // namespace kvt::reports
