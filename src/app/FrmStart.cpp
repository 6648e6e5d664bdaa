/*
 * Builds the splash window entirely in code: a drawn picture, the title, a version line and an
 * empty status label, stacked in a vertical layout on a white background. The constructor does all
 * the work, and setStatus later changes just the last label. The child widgets belong to the
 * window through Qt's parent mechanism, so nothing is deleted by hand.
 */
#include "app/FrmStart.h"

#include "core/SharedRoutines.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

namespace kvt {

namespace {
// A milk can, drawn so the program needs no image files.
QPixmap milkCan() {
    QPixmap pm(120, 140);
    // A new QPixmap has undefined pixels, so it must be filled before drawing; white blends into
    // the window background.
    pm.fill(Qt::white);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 70, 120), 3));
    p.setBrush(QColor(215, 225, 240));
    QPainterPath body;
    body.moveTo(30, 135);
    body.lineTo(30, 60);
    body.quadTo(30, 40, 45, 35);
    body.lineTo(45, 20);
    body.lineTo(75, 20);
    body.lineTo(75, 35);
    body.quadTo(90, 40, 90, 60);
    body.lineTo(90, 135);
    body.closeSubpath();
    p.drawPath(body);
    p.drawRoundedRect(40, 8, 40, 14, 4, 4);
    p.setPen(QPen(QColor(40, 70, 120), 2));
    p.drawLine(30, 80, 90, 80);
    p.drawLine(30, 115, 90, 115);
    return pm;
}
} // namespace

FrmStart::FrmStart(QWidget* parent) : QWidget(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("frmstart"));
    setWindowTitle(QStringLiteral("KVT 420"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("imgbild"));
    picture->setPixmap(milkCan());
    picture->setAlignment(Qt::AlignCenter);
    auto* title = new QLabel(QStringLiteral("KVT 420"), this);
    title->setObjectName(QStringLiteral("lbltitel"));
    title->setFont(QFont(QStringLiteral("Arial"), 36, QFont::Bold));
    title->setAlignment(Qt::AlignCenter);
    auto* version = new QLabel(QStringLiteral("Version 2019"), this);
    version->setObjectName(QStringLiteral("lblversion"));
    version->setAlignment(Qt::AlignCenter);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lblstatus"));
    m_status->setAlignment(Qt::AlignCenter);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 24, 40, 24);
    layout->addWidget(picture);
    layout->addWidget(title);
    layout->addWidget(version);
    layout->addWidget(m_status);
    // The fixed size comes before zentrieren, so the window already has its final size when it is
    // placed.
    setFixedSize(420, 340);
    zentrieren(this);
}

// The window size is fixed and the label does not wrap, so a long text does not widen the window.
void FrmStart::setStatus(const QString& text) {
    m_status->setText(text);
}

} // namespace kvt
