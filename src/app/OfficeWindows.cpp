#include "app/OfficeWindows.h"

#include "app/Haupt.h"
#include "settings/FrmEinst.h"

#include <QPushButton>

namespace kvt {

void attachOfficeWindows(Haupt& haupt) {
    const HauptView& view = haupt.view();
    view.cmdeinstellungen->setEnabled(true);
    QObject::connect(view.cmdeinstellungen, &QPushButton::clicked, &haupt, [&haupt] {
        FrmEinst window(&haupt, &haupt);
        window.exec();
    });
}

} // namespace kvt
