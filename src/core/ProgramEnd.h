#pragma once

#include <functional>

namespace kvt {

// The program's exit status tells the station's service whether to start it again: every end but an
// orderly one and a start that stopped at a message (someone has to look at the station) brings the
// station back by itself, and so does a crash.
enum class ExitStatus : int {
    Orderly = 0,     // "&Ende", closing the main window, a shutdown (SIGTERM, SIGINT)
    StartFailed = 1, // the start stopped with a message; also a second program on the station folder
    RestartWanted =
        75, // ended for a fresh start: after a backup, a restore, a compaction, three wrong passwords
};

// The ways the program ends. Each writes Status.dat and the end log line, closes every connection
// and leaves the event loops; only ordnungsende brings the devices to their rest state.
namespace programend {

// Set by the device layer: pump off, stirrer on, relay 3 off (ordnungsende only).
void setRestState(std::function<void()> restState);
// Set by the device layer: close the ports of the connected devices.
void setClosePorts(std::function<void()> closePorts);
// Set by the log at start (log/ProgramEndSteps.h): write the end line into the event log.
void setEndLine(std::function<void()> endLine);
// Set by the log at start: close every connection to the station database.
void setCloseConnections(std::function<void()> closeConnections);

// Status Orderly.
void ordnungsende();
// Status StartFailed: the immediate end of a start that cannot go on.
void programmende();
// As programmende, with status RestartWanted: the program has released or replaced its data and must
// be started afresh.
void programmendeNeustart();
// Leaves the event loops without touching the station folder: a start that never took the station's
// folder (a second program on it) and is told to end.
void leave(ExitStatus status);
// The status the program ends with; Orderly until one of the ends has run.
ExitStatus exitStatus();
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
inline void programmendeNeustart() {
    programend::programmendeNeustart();
}

} // namespace kvt
