#pragma once

namespace kvt::report {
class GuiServices;
class ReportJob;
} // namespace kvt::report

namespace kvt::reports {

class ReportBinding;

// Lets the engine's design call (the designer output of the report windows) open the report designer
// over what this binding defined for the window.
void installDesigner(report::GuiServices& services, ReportBinding& binding, report::ReportJob& job);

} // namespace kvt::reports
