#include "core/SharedRoutines.h"

#include <QApplication>
#include <QLineEdit>
#include <QScreen>

namespace kvt {

void allesmarkieren(QLineEdit* field) {
    if (field)
        field->setSelection(0, int(field->text().size()));
}

void zentrieren(QWidget* window) {
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->geometry();
    const QSize size =
        window->frameGeometry().size().isValid() ? window->frameGeometry().size() : window->size();
    window->move(area.x() + (area.width() - size.width()) / 2,
                 area.y() + (area.height() - size.height()) / 2);
}

WaitCursor::WaitCursor() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

WaitCursor::~WaitCursor() {
    QApplication::restoreOverrideCursor();
}

} // namespace kvt
