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

signals:
    // A key was read: its code is shown whether or not a supplier was found.
    void keyRead(const QString& code);

private:
    void logOn(const QString& code);
    Vorgang& m_process;
    const Konfiguration& m_config;
};

} // namespace kvt
