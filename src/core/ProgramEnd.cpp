/*
 * The program ends at most once: the first end to run fixes the status, and later calls return at
 * once. A full end runs the steps registered by other layers in a fixed order and then asks the
 * event loops to leave. A step that was not registered is skipped.
 */
#include "core/ProgramEnd.h"

#include "core/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace kvt::programend {

namespace {
std::function<void()> g_restState;
std::function<void()> g_closePorts;
std::function<void()> g_endLine;
std::function<void()> g_closeConnections;

// Swallows whatever a step throws, so that the remaining steps and the exit still happen.
void runQuietly(const std::function<void()>& step) {
    if (!step)
        return;
    try {
        step();
    } catch (...) {
    }
}

bool g_ended = false;
ExitStatus g_status = ExitStatus::Orderly;

void finish(bool restState, ExitStatus status) {
    if (g_ended)
        return;
    // Set before the steps run, so a step that itself calls an end does not start the sequence
    // again.
    g_ended = true;
    g_status = status;
    writeStatusFile();
    runQuietly(g_endLine);
    // The devices need their ports to reach the rest state, so this comes before the ports are
    // closed.
    if (restState)
        runQuietly(g_restState);
    runQuietly(g_closePorts);
    runQuietly(g_closeConnections);
    // This only asks the event loop to return; the caller's code after it still runs.
    QCoreApplication::exit(int(status));
}
} // namespace

void setRestState(std::function<void()> restState) {
    g_restState = std::move(restState);
}

void setClosePorts(std::function<void()> closePorts) {
    g_closePorts = std::move(closePorts);
}

void setEndLine(std::function<void()> endLine) {
    g_endLine = std::move(endLine);
}

void setCloseConnections(std::function<void()> closeConnections) {
    g_closeConnections = std::move(closeConnections);
}

void ordnungsende() {
    finish(true, ExitStatus::Orderly);
}

void programmende() {
    finish(false, ExitStatus::StartFailed);
}

void programmendeNeustart() {
    finish(false, ExitStatus::RestartWanted);
}

void leave(ExitStatus status) {
    if (g_ended)
        return;
    g_ended = true;
    g_status = status;
    QCoreApplication::exit(int(status));
}

ExitStatus exitStatus() {
    return g_status;
}

bool ended() {
    return g_ended;
}

// The registered steps stay in place.
void reset() {
    g_ended = false;
    g_status = ExitStatus::Orderly;
}

bool writeStatusFile() {
    QFile f(stationFile(programFolder(), QStringLiteral("Status.dat")));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write("0\n") == 2;
}

} // namespace kvt::programend
