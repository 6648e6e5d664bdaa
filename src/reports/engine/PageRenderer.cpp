#include "reports/engine/PageRenderer.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <optional>

namespace kvt::report {

namespace {
QFont fontOf(const FontSpec& spec) {
    QFont f(spec.family);
    f.setPointSizeF(spec.sizePt);
    f.setBold(spec.bold);
    f.setItalic(spec.italic);
    return f;
}
// The font of the texts drawn last: a page sets a handful of fonts many hundred times.
class Fonts {
public:
    Fonts(QPainter& painter, double dotsPerMm) : m_painter(painter), m_k(dotsPerMm) {}
    // Sets the font of the spec at `scale` of its size; its metrics.
    const QFontMetricsF& use(const FontSpec& spec, double scale = 1.0) {
        if (m_metrics && spec.family == m_spec.family && spec.sizePt == m_spec.sizePt &&
            spec.bold == m_spec.bold && spec.italic == m_spec.italic && scale == m_scale)
            return *m_metrics;
        m_spec = spec;
        m_scale = scale;
        QFont f = fontOf(spec);
        // Point sizes are physical: scaled to the device's millimetres.
        f.setPixelSize(qMax(1, int(spec.sizePt * 25.4 / 72.0 * m_k * scale)));
        m_painter.setFont(f);
        m_metrics.emplace(m_painter.font(), m_painter.device());
        return *m_metrics;
    }

private:
    QPainter& m_painter;
    double m_k;
    FontSpec m_spec;
    double m_scale = 1.0;
    std::optional<QFontMetricsF> m_metrics;
};

// One text in its box: vertically centred, placed by its alignment. A text too wide for the box ends
// in "…"; a number is drawn smaller, and past the smallest size over the box's edge.
void drawText(QPainter& painter, Fonts& fonts, const Primitive& p, const QRectF& r, const QString& text) {
    const QFontMetricsF* fm = &fonts.use(p.font);
    QString shown = text;
    double width = fm->horizontalAdvance(shown);
    if (width > r.width() && width > 0) {
        if (p.whole) {
            fm = &fonts.use(p.font, qMax(SmallestNumberScale, r.width() / width));
        } else {
            shown = fm->elidedText(text, Qt::ElideRight, r.width());
        }
        width = fm->horizontalAdvance(shown);
    }
    const double x = p.align == Align::Right    ? r.right() - width
                     : p.align == Align::Center ? r.left() + (r.width() - width) / 2
                                                : r.left();
    painter.drawText(QPointF(x, r.top() + (r.height() - fm->height()) / 2 + fm->ascent()), shown);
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
    Fonts fonts(painter, k);
    for (const Primitive& p : page.items) {
        const QRectF r(p.x * k, p.y * k, p.w * k, p.h * k);
        switch (p.kind) {
        case Primitive::Kind::Text:
            drawText(painter, fonts, p, r, withPageCount(p.text, pageCount));
            break;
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
