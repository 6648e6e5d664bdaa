#pragma once

#include <QObject>
#include <QString>

namespace kvt {

struct Konfiguration;
class Vorgang;

// The key reader's messages turned into logons: the first key logs its supplier on (when an active
// supplier carries its code), a second key or the key's removal logs off. Writes the key log lines.
class KeyLogon : public QObject {
    Q_OBJECT
public:
    KeyLogon(Vorgang& process, const Konfiguration& config, QObject* parent = nullptr);

    void inserted(const QString& code);
    void removed();

    // The reader's line was away and is back: a removal sent meanwhile was lost, and the reader cannot
    // be asked whether a key is in. While a supplier is logged on, the logged-on key's code within
    // KeyConfirmSeconds counts as the key still being in; no code within that time counts as a removal.
    void readerBack();
    // One look at that wait, made where a key event may be handled (keys are read).
    void checkReaderBack();
    static constexpr double KeyConfirmSeconds = 5.0;

signals:
    // A key was read: its code is shown whether or not a supplier was found.
    void keyRead(const QString& code);

private:
    void logOn(const QString& code);
    Vorgang& m_process;
    const Konfiguration& m_config;
    double m_confirmUntil = -1; // monotonic seconds; < 0: no reader came back
};

} // namespace kvt
