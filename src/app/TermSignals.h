#pragma once

#include <QObject>

class QSocketNotifier;

namespace kvt {

// Turns SIGTERM and SIGINT into a Qt signal on the window thread, so that a station PC that shuts
// down leaves the pump off and the stirrer on.
class TermSignals : public QObject {
    Q_OBJECT
public:
    explicit TermSignals(QObject* parent = nullptr);
    ~TermSignals() override;

signals:
    void terminate();

private:
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace kvt
