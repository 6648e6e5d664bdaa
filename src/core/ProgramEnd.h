#pragma once

#include <functional>

namespace kvt {

// The two ways the program ends. Both write Status.dat and the end log line, close every
// connection and leave the event loops; only ordnungsende brings the devices to their rest state.
namespace programend {

// Set by the device layer: pump off, stirrer on, relay 3 off (ordnungsende only).
void setRestState(std::function<void()> restState);
// Set by the device layer: close the ports of the connected devices.
void setClosePorts(std::function<void()> closePorts);
// Set by the log at start (log/ProgramEndSteps.h): write the end line into the event log.
void setEndLine(std::function<void()> endLine);
// Set by the log at start: close every connection to the station database.
void setCloseConnections(std::function<void()> closeConnections);

void ordnungsende();
void programmende();
// True once either end has run; the event loop is leaving.
bool ended();
// Forgets that the program ended (tests that start the program several times in one process).
void reset();
// Writes "0" into Status.dat in the program folder; false on failure.
bool writeStatusFile();

} // namespace programend

inline void ordnungsende() {
    programend::ordnungsende();
}
inline void programmende() {
    programend::programmende();
}

} // namespace kvt
