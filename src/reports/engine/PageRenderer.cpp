#include "reports/engine/PageRenderer.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

namespace kvt::report {

namespace {
QFont fontOf(const FontSpec& spec) {
    QFont f(spec.family);
    f.setPointSizeF(spec.sizePt);
    f.setBold(spec.bold);
    f.setItalic(spec.italic);
    return f;
}
Qt::Alignment flags(Align a) {
    switch (a) {
    case Align::Center:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    case Align::Right:
        return Qt::AlignRight | Qt::AlignVCenter;
    case Align::Left:
        break;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}
} // namespace

double textWidthMm(const QString& text, const FontSpec& font) {
    constexpr double DotsPerMm = 24.0; // about 600 dpi, as the PDF is written
    QFont f = fontOf(font);
    f.setPixelSize(qMax(1, int(font.sizePt * 25.4 / 72.0 * DotsPerMm)));
    return QFontMetricsF(f).horizontalAdvance(text) / DotsPerMm;
}

void renderPage(QPainter& painter, const Page& page, int pageCount, double k) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    QPen pen(Qt::black);
    pen.setWidthF(0.2 * k);
    for (const Primitive& p : page.items) {
        const QRectF r(p.x * k, p.y * k, p.w * k, p.h * k);
        switch (p.kind) {
        case Primitive::Kind::Text: {
            // Point sizes are physical: scale them to the device's millimetres.
            QFont f = fontOf(p.font);
            f.setPixelSize(qMax(1, int(p.font.sizePt * 25.4 / 72.0 * k)));
            painter.setFont(f);
            painter.setPen(Qt::black);
            const QString text = withPageCount(p.text, pageCount);
            if (!p.whole) {
                const QString shown = painter.fontMetrics().elidedText(text, Qt::ElideRight, int(r.width()));
                painter.drawText(r, int(flags(p.align)), shown);
                break;
            }
            // A number is never cut: smaller to fit, and past the smallest size over its box's edge.
            const double width = painter.fontMetrics().horizontalAdvance(text);
            if (width > r.width() && width > 0) {
                const double scale = qMax(SmallestNumberScale, r.width() / width);
                f.setPixelSize(qMax(1, int(p.font.sizePt * 25.4 / 72.0 * k * scale)));
                painter.setFont(f);
            }
            painter.drawText(r, int(flags(p.align)) | Qt::TextDontClip, text);
            break;
        }
        case Primitive::Kind::Line:
            painter.setPen(pen);
            painter.drawLine(QPointF(r.left(), r.top()), QPointF(r.left() + r.width(), r.top() + r.height()));
            break;
        case Primitive::Kind::Box:
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(r);
            break;
        case Primitive::Kind::Fill:
            painter.fillRect(r, Qt::black);
            break;
        }
    }
    painter.restore();
}

} // namespace kvt::report
