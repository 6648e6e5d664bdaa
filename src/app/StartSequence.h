#pragma once

#include "core/InstanceLock.h"

#include <QStringList>

namespace kvt {

class FrmStart;
class Haupt;

// The start of the station program: the splash window's checks and the main window's load.
class StartSequence {
public:
    explicit StartSequence(QStringList arguments) : m_arguments(std::move(arguments)) {}

    // Splash: program folder, the station's lock, shipped files, Jet takeover, the two required files.
    // False = end now.
    bool splash(FrmStart& frmstart);
    // Main window load, steps 1 to 19. False when the program has ended.
    bool load(Haupt& haupt);
    // The start has taken the station folder: from here on an end writes into it.
    bool holdsStation() const { return m_lock.held(); }

private:
    bool fail(const QString& text);
    bool chooseLanguage();
    QStringList m_arguments;
    QStringList m_pendingLogLines;
    InstanceLock m_lock;
};

} // namespace kvt
