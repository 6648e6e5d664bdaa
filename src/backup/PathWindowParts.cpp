#include "backup/PathWindowParts.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kvt {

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
    parts.choose->setAutoDefault(false);
    row->addWidget(label);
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
