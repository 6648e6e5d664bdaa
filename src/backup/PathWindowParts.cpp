/*
 * Supplies the controls and the missing-disk question for windows that work with a backup path.
 * addPathWindowParts builds its rows into the layout it is given and returns pointers to the
 * controls; it connects no signals, so the caller must do that. askAgainForDisk is independent of
 * these controls and needs only a parent window.
 */
#include "backup/PathWindowParts.h"

#include "core/MessageTitles.h"
#include "core/Messages.h"
#include "texts/Catalogue.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kvt {

bool askAgainForDisk(const QString& drive, QWidget* window) {
    const auto text = [](const char* property) {
        return catalogueText(QStringLiteral("sichern"), QStringLiteral("laufwerk"),
                             QString::fromUtf8(property));
    };
    // The hourglass of a running backup or restore gives way to the question and comes back after it.
    const bool waiting = QApplication::overrideCursor() != nullptr;
    if (waiting)
        QApplication::restoreOverrideCursor();
    const bool again = Messages::ask(
        meldungstitel(Title::Information),
        text("1") + QDir::toNativeSeparators(drive) + text("2") + QStringLiteral("\n\n") + text("3"), window);
    // Set again only if a cursor was taken off above, so the stack of override cursors is as deep
    // as before and the caller's own restoreOverrideCursor still matches.
    if (waiting)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    return again;
}

PathWindowParts addPathWindowParts(QDialog& window, QVBoxLayout& layout, const QString& captionName,
                                   const QString& caption) {
    PathWindowParts parts;
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(caption, &window);
    label->setObjectName(captionName);
    parts.path = new QLineEdit(&window);
    parts.path->setObjectName(QStringLiteral("txtpfad"));
    parts.path->setReadOnly(true);
    parts.path->setMinimumWidth(360);
    parts.choose = new QPushButton(QStringLiteral("..."), &window);
    parts.choose->setObjectName(QStringLiteral("cmdpfad"));
    // Push buttons in a QDialog are auto-default. Switching that off here and for `cancel` leaves
    // `ok` as the one that Enter presses.
    parts.choose->setAutoDefault(false);
    row->addWidget(label);
    // The stretch factor gives the path field the extra width when the window grows.
    row->addWidget(parts.path, 1);
    row->addWidget(parts.choose);
    layout.addLayout(row);
    parts.status = new QLabel(&window);
    parts.status->setObjectName(QStringLiteral("panstatus"));
    parts.status->setFrameShape(QFrame::Panel);
    parts.status->setFrameShadow(QFrame::Sunken);
    layout.addWidget(parts.status);
    auto* buttons = new QHBoxLayout;
    parts.ok = new QPushButton(QStringLiteral("&Ok"), &window);
    parts.ok->setObjectName(QStringLiteral("cmdok"));
    parts.cancel = new QPushButton(QStringLiteral("&Abbrechen"), &window);
    parts.cancel->setObjectName(QStringLiteral("cmdabbrechen"));
    parts.cancel->setAutoDefault(false);
    buttons->addStretch();
    buttons->addWidget(parts.ok);
    buttons->addWidget(parts.cancel);
    layout.addLayout(buttons);
    return parts;
}

} // namespace kvt
