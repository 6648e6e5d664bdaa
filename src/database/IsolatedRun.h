#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

namespace kvt {

struct IsolatedOutcome {
    bool finished = false; // the work ran to its end; `result` holds what it returned
    QByteArray result;
    QString failure; // why it did not finish (crashed, stopped making progress)
};

// Runs `work` in a child process, so that a reader that crashes or loops on a damaged file cannot
// take the station program with it. The work calls `beat` while it makes progress; a child silent
// for `stallMs` is ended.
IsolatedOutcome runIsolated(const std::function<QByteArray(const std::function<void()>& beat)>& work,
                            int stallMs);

} // namespace kvt
