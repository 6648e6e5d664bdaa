/*
 * Stores two callbacks for the program's end; Connections::instance() is asked only when its
 * callback runs, not at installation.
 */
#include "log/ProgramEndSteps.h"

#include "core/ProgramEnd.h"
#include "database/Connections.h"
#include "log/EventLog.h"

namespace kvt {

void installProgramEndSteps() {
    programend::setEndLine([] { protokollieren(QStringLiteral("Programmende ----------")); });
    programend::setCloseConnections([] { Connections::instance().closeAll(); });
}

} // namespace kvt
