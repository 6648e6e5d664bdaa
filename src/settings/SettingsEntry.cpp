/*
 * Enables the settings button and runs a new modal window per click, so unsaved entries never
 * carry over to the next opening.
 */
#include "settings/SettingsEntry.h"

#include "app/Haupt.h"
#include "settings/FrmEinst.h"

#include <QPushButton>

namespace kvt {

void attachSettings(Haupt& haupt) {
    auto* button = haupt.control<QPushButton>(QStringLiteral("cmdeinstellungen"));
    button->setEnabled(true);
    QObject::connect(button, &QPushButton::clicked, &haupt, [&haupt] {
        FrmEinst window(&haupt, &haupt);
        window.exec();
    });
}

} // namespace kvt
