/*
 * Supplies the designer's input widgets: expression field, font row, millimetre spin box and the
 * label drawing area. They share one pattern: the owner loads values through setters that do not
 * report back, and user input is reported by a signal once it is complete. ExpressionField checks
 * text while it is typed but passes on just what has no error. LabelCanvas works on its own copy
 * of the label, changes it during a drag and reports the final place on release.
 */
#include "reports/designer/DesignerWidgets.h"

#include "reports/designer/ExpressionCheck.h"
#include "texts/Catalogue.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <algorithm>
#include <cmath>

namespace kvt::report {

namespace ui {
QLabel* caption(QWidget* parent, const char* name, const char* german) {
    auto* l = new QLabel(QString::fromUtf8(german), parent);
    l->setObjectName(QLatin1String(name));
    return l;
}
QPushButton* button(QWidget* parent, const char* name, const char* german) {
    auto* b = new QPushButton(QString::fromUtf8(german), parent);
    b->setObjectName(QLatin1String(name));
    return b;
}
// A choice whose entries carry their value as item data; the texts come from the catalogue.
QComboBox* choice(QWidget* parent, const char* name, const QList<std::pair<QVariant, const char*>>& entries) {
    auto* c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    int i = 0;
    // The running index is part of the catalogue key, so reordering the entries would pair them
    // with other catalogue texts. The stored value travels as item data and is independent of the
    // text.
    for (const auto& [value, german] : entries)
        c->addItem(catalogueText(QStringLiteral("ReportDesigner"), QLatin1String(name), QString::number(i++),
                                 QString::fromUtf8(german)),
                   value);
    return c;
}
// Signals are blocked so that loading a value does not look like a user's choice. A value without
// an entry gives -1 from findData and falls back to the first entry.
void select(QComboBox* box, const QVariant& value) {
    const QSignalBlocker block(box);
    box->setCurrentIndex(qMax(0, box->findData(value)));
}
} // namespace ui

ExpressionField::ExpressionField(DesignContext& context, const QString& editName, const QString& panelName,
                                 QWidget* parent)
    : QWidget(parent), m_context(context), m_edit(new QLineEdit(this)), m_problem(new QLabel(this)) {
    m_edit->setObjectName(editName);
    m_problem->setObjectName(panelName);
    m_problem->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    layout->addWidget(m_edit);
    layout->addWidget(m_problem);
    m_edit->installEventFilter(this);
    connect(m_edit, &QLineEdit::textEdited, this, &ExpressionField::check);
    connect(m_edit, &QLineEdit::returnPressed, this, &ExpressionField::commit);
}

// m_shown is the last text loaded or accepted; commit and refused compare against it to tell
// whether the user changed anything.
void ExpressionField::setText(const QString& text) {
    m_shown = text;
    m_edit->setText(text);
    check();
}

QString ExpressionField::text() const {
    return m_edit->text();
}

// True only for a faulty text the user entered. A faulty expression that was loaded this way and
// left untouched does not count.
bool ExpressionField::refused() const {
    return !m_error.isEmpty() && m_edit->text() != m_shown;
}

void ExpressionField::insert(const QString& name) {
    // Names with blanks or operator characters are written in brackets.
    const bool plain = std::all_of(name.cbegin(), name.cend(), [](QChar c) {
        // A name such as "Kunde.Ort" goes in as it is, while "Netto Preis" becomes [Netto Preis];
        // otherwise the blank would split it.
        return c.isLetterOrNumber() || c == u'_' || c == u'.' || c == u'@' || c == u':';
    });
    m_edit->insert(plain ? name : u'[' + name + u']');
    check();
    commit();
}

// An error is shown in red and kept in m_error, which blocks commit. Unknown names give an amber
// hint and leave m_error empty, so such an expression can still be accepted. The label is hidden
// when it has nothing to say and then takes no room.
void ExpressionField::check() {
    const ExpressionCheck c = checkExpression(m_edit->text(), m_context.known);
    m_error = c.error;
    if (!c.ok()) {
        m_problem->setStyleSheet(QStringLiteral("color: #b00000"));
        m_problem->setText(c.error);
    } else if (!c.unknownNames.isEmpty()) {
        m_problem->setStyleSheet(QStringLiteral("color: #8a5a00"));
        m_problem->setText(catalogueText(QStringLiteral("ReportDesigner"),
                                         QStringLiteral("panAusdruckFehler"), QStringLiteral("Unbekannt"),
                                         QStringLiteral("Nicht definiert (druckt leer): %1"))
                               .arg(c.unknownNames.join(QStringLiteral(", "))));
    } else {
        m_problem->clear();
    }
    m_problem->setVisible(!m_problem->text().isEmpty());
}

void ExpressionField::commit() {
    check();
    if (!m_error.isEmpty() || m_edit->text() == m_shown)
        return;
    // Updated before the signal, so a focus change or second commit set off by a receiver finds
    // nothing new. For the same reason Return followed by leaving the field reports once.
    m_shown = m_edit->text();
    emit accepted(m_shown);
}

bool ExpressionField::eventFilter(QObject* watched, QEvent* event) {
    // Nothing here clears the pointer when the focus leaves, so it still names this field after
    // the user clicks elsewhere.
    if (watched == m_edit && event->type() == QEvent::FocusIn)
        m_context.lastExpression = this;
    // Leaving the field commits like Return does; the event itself goes on to the line edit.
    if (watched == m_edit && event->type() == QEvent::FocusOut)
        commit();
    return QWidget::eventFilter(watched, event);
}

FontRow::FontRow(const QString& prefix, QWidget* parent)
    : QWidget(parent), m_family(new QComboBox(this)), m_size(new QDoubleSpinBox(this)),
      m_bold(new QCheckBox(QStringLiteral("Fett"), this)),
      m_italic(new QCheckBox(QStringLiteral("Kursiv"), this)) {
    m_family->setObjectName(QStringLiteral("cbo%1Schrift").arg(prefix));
    m_size->setObjectName(QStringLiteral("txt%1Groesse").arg(prefix));
    m_bold->setObjectName(QStringLiteral("chk%1Fett").arg(prefix));
    m_italic->setObjectName(QStringLiteral("chk%1Kursiv").arg(prefix));
    m_family->setEditable(true);
    m_family->addItems({QStringLiteral("DejaVu Sans"), QStringLiteral("DejaVu Serif"),
                        QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Liberation Sans"),
                        QStringLiteral("Liberation Serif")});
    m_size->setLocale(catalogue::locale());
    m_size->setRange(3, 72);
    m_size->setDecimals(1);
    m_size->setSuffix(QStringLiteral(" pt"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_family, 1);
    layout->addWidget(m_size);
    layout->addWidget(m_bold);
    layout->addWidget(m_italic);
    // These signals come from finished user input: typing a family or size reports at the end of
    // the entry, not per character, and clicked is not sent by setChecked.
    connect(m_family->lineEdit(), &QLineEdit::editingFinished, this, &FontRow::changed);
    connect(m_family, &QComboBox::activated, this, &FontRow::changed);
    connect(m_size, &QDoubleSpinBox::editingFinished, this, &FontRow::changed);
    connect(m_bold, &QCheckBox::clicked, this, &FontRow::changed);
    connect(m_italic, &QCheckBox::clicked, this, &FontRow::changed);
}

void FontRow::setFont(const FontSpec& font) {
    // The blockers stop the loading of a font from being reported as a change. A size outside 3 to
    // 72 is clamped by the spin box, so font() then returns the clamped value.
    const QSignalBlocker a(m_family), b(m_size), c(m_bold), d(m_italic);
    m_family->setCurrentText(font.family);
    m_size->setValue(font.sizePt);
    m_bold->setChecked(font.bold);
    m_italic->setChecked(font.italic);
}

FontSpec FontRow::font() const {
    FontSpec f;
    // A blank family keeps the default that FontSpec starts with.
    f.family = m_family->currentText().trimmed().isEmpty() ? f.family : m_family->currentText().trimmed();
    f.sizePt = m_size->value();
    f.bold = m_bold->isChecked();
    f.italic = m_italic->isChecked();
    return f;
}

MmSpin::MmSpin(const QString& name, double min, double max, QWidget* parent) : QDoubleSpinBox(parent) {
    setObjectName(name);
    setLocale(catalogue::locale());
    setRange(min, max);
    setDecimals(1);
    setSingleStep(0.5);
    setSuffix(QStringLiteral(" mm"));
    // Without keyboard tracking, typing 12.5 does not send valueChanged for the intermediate
    // values 1 and 12.
    setKeyboardTracking(false);
    // Sent at the end of an entry even when the value is unchanged; receivers have to cope with
    // repeats.
    connect(this, &QDoubleSpinBox::editingFinished, this, [this] { emit committed(value()); });
}

void MmSpin::show(double value) {
    const QSignalBlocker block(this);
    setValue(value);
}

LabelCanvas::LabelCanvas(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("picEtikett"));
    setMinimumSize(320, 200);
    setMouseTracking(true);
}

// Replaces the working copy, including any place changed by a drag, so the owner's label is what
// is drawn next.
void LabelCanvas::setLabel(const LabelProject& label, int selected) {
    m_label = label;
    m_selected = selected;
    update();
}

// Pixels per millimetre, the smaller of both directions so the whole label fits inside a 10 pixel
// margin. At 320 x 200 pixels a 100 x 50 mm label gives min(300/100, 180/50) = 3. The lower bounds
// prevent a division by zero here and in mouseMoveEvent, which divides by the result.
double LabelCanvas::scale() const {
    const LabelSheet& s = m_label.sheet;
    const double sx = (width() - 20) / qMax(1.0, s.labelWidth);
    const double sy = (height() - 20) / qMax(1.0, s.labelHeight);
    return qMax(0.1, qMin(sx, sy));
}

QPointF LabelCanvas::origin() const {
    return {10.0, 10.0};
}

QPointF LabelCanvas::toWidget(double xMm, double yMm) const {
    return origin() + QPointF(xMm, yMm) * scale();
}

// Normalizing matters for lines running left or upwards: their negative width or height would
// otherwise give a rectangle that is never hit.
QRectF LabelCanvas::itemRect(const LabelItem& item) const {
    return QRectF(toWidget(item.x, item.y), QSizeF(item.w, item.h) * scale()).normalized();
}

int LabelCanvas::itemAt(const QPointF& p) const {
    // Searches from the last item down, because later items are painted over earlier ones. The 3
    // pixel margin makes thin lines easier to hit.
    for (int i = int(m_label.items.size()) - 1; i >= 0; --i)
        if (itemRect(m_label.items[i]).adjusted(-3, -3, 3, 3).contains(p))
            return i;
    return -1;
}

void LabelCanvas::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    const QRectF label(origin(), QSizeF(m_label.sheet.labelWidth, m_label.sheet.labelHeight) * scale());
    p.fillRect(label, Qt::white);
    p.setPen(QPen(Qt::gray, 1, Qt::DashLine));
    p.drawRect(label);
    for (int i = 0; i < m_label.items.size(); ++i) {
        const LabelItem& item = m_label.items[i];
        const QRectF r = itemRect(item);
        p.setPen(QPen(i == m_selected ? QColor(0, 90, 200) : Qt::darkGray, i == m_selected ? 2 : 1));
        if (item.kind == LabelItem::Kind::Line)
            p.drawLine(toWidget(item.x, item.y), toWidget(item.x + item.w, item.y + item.h));
        else
            p.drawRect(r);
        p.setPen(Qt::black);
        const QString shown = item.kind == LabelItem::Kind::Barcode
                                  ? QStringLiteral("||| %1").arg(item.expression)
                                  : item.expression;
        p.drawText(r.adjusted(2, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft, shown);
        // The resize handle is drawn 8 pixels wide, while mousePressEvent accepts 12 pixels around
        // the same corner.
        if (i == m_selected)
            p.fillRect(QRectF(r.bottomRight() - QPointF(4, 4), QSizeF(8, 8)), QColor(0, 90, 200));
    }
}

void LabelCanvas::mousePressEvent(QMouseEvent* event) {
    const QPointF at = event->position();
    // The handle is tested before the items because it reaches beyond its own item; a neighbour
    // lying there would otherwise take the selection.
    if (m_selected >= 0 && m_selected < m_label.items.size()) {
        const QRectF r = itemRect(m_label.items[m_selected]);
        if (QRectF(r.bottomRight() - QPointF(6, 6), QSizeF(12, 12)).contains(at)) {
            m_drag = Drag::Resize;
            m_pressAt = at;
            m_start = m_label.items[m_selected];
            return;
        }
    }
    m_selected = itemAt(at);
    // Sent for a click on empty ground too, with -1, and again when the selected item is clicked
    // once more.
    emit selected(m_selected);
    if (m_selected >= 0) {
        m_drag = Drag::Move;
        m_pressAt = at;
        m_start = m_label.items[m_selected];
    }
    update();
}

void LabelCanvas::mouseMoveEvent(QMouseEvent* event) {
    if (m_drag == Drag::None || m_selected < 0 || m_selected >= m_label.items.size())
        return;
    // Measured from the press position and added to m_start, so rounding does not build up from
    // move to move.
    const QPointF d = (event->position() - m_pressAt) / scale();
    // Rounds to half millimetres: at 3 pixels per mm a 10 pixel move takes x from 5 to 8.33, which
    // snaps to 8.5.
    const auto snap = [](double v) { return std::round(v * 2.0) / 2.0; };
    LabelItem& item = m_label.items[m_selected];
    if (m_drag == Drag::Move) {
        item.x = snap(m_start.x + d.x());
        item.y = snap(m_start.y + d.y());
    } else {
        // Resizing stops at 0.5 mm, so dragging the handle past the opposite edge cannot turn the
        // item over.
        item.w = qMax(0.5, snap(m_start.w + d.x()));
        item.h = qMax(0.5, snap(m_start.h + d.y()));
    }
    update();
}

void LabelCanvas::mouseReleaseEvent(QMouseEvent*) {
    if (m_drag != Drag::None && m_selected >= 0 && m_selected < m_label.items.size()) {
        const LabelItem& item = m_label.items[m_selected];
        // A plain click leaves the place as it was and reports nothing; a drag is reported once,
        // with its final values, however many moves it had.
        if (item.x != m_start.x || item.y != m_start.y || item.w != m_start.w || item.h != m_start.h)
            emit placed(m_selected, item.x, item.y, item.w, item.h);
    }
    m_drag = Drag::None;
}

} // namespace kvt::report
