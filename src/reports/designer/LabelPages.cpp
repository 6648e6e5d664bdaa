/*
 * Builds the two label pages of the designer: one edits the sheet's geometry, the other the items
 * placed on a label. Both read the project through the shared DesignContext and keep no copy of
 * it, so the constructors leave the inputs unfilled until refresh() runs. A user's change travels
 * back as a complete value: a commit function reads the inputs and hands an edit to push(), which
 * reports whether it was taken. Filling the inputs must not look like user input, so the
 * connections use signals that fire on user action, or the signals are blocked meanwhile.
 */
#include "reports/designer/LabelPages.h"

#include "reports/designer/ProjectEdits.h"

#include "texts/Catalogue.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace kvt::report {

using namespace ui;

namespace {
// The lower limit of 1 rules out a sheet without columns or rows. QSpinBox clamps to its range, so
// a stored count of 0 would be shown as 1 and written back as 1 by the next commit.
QSpinBox* countSpin(QWidget* parent, const char* name, int max) {
    auto* s = new QSpinBox(parent);
    s->setObjectName(QLatin1String(name));
    s->setRange(1, max);
    s->setKeyboardTracking(false);
    return s;
}
// The enum's integer value is both the index into names and the catalogue key. The order of the
// array therefore has to follow LabelItem::Kind, and a new kind needs an entry here.
QString kindText(LabelItem::Kind kind) {
    const char* names[] = {"Text", "Strichcode", "Linie", "Rahmen"};
    return catalogueText(QStringLiteral("ReportDesigner"), QStringLiteral("lstElemente"),
                         QString::number(int(kind)), QString::fromUtf8(names[int(kind)]));
}
} // namespace

SheetPanel::SheetPanel(DesignContext& context, QWidget* parent) : QWidget(parent), m_c(context) {
    setObjectName(QStringLiteral("panBogen"));
    m_paperW = new MmSpin(QStringLiteral("txtBogenBreite"), 10, 2000, this);
    m_paperH = new MmSpin(QStringLiteral("txtBogenHoehe"), 10, 2000, this);
    m_columns = countSpin(this, "txtSpaltenAnzahl", 100);
    m_rows = countSpin(this, "txtZeilenAnzahl", 200);
    m_firstX = new MmSpin(QStringLiteral("txtErstesX"), 0, 2000, this);
    m_firstY = new MmSpin(QStringLiteral("txtErstesY"), 0, 2000, this);
    m_pitchX = new MmSpin(QStringLiteral("txtAbstandX"), 0, 2000, this);
    m_pitchY = new MmSpin(QStringLiteral("txtAbstandY"), 0, 2000, this);
    m_labelW = new MmSpin(QStringLiteral("txtEtikettBreite"), 1, 2000, this);
    m_labelH = new MmSpin(QStringLiteral("txtEtikettHoehe"), 1, 2000, this);
    // The fill order is carried as item data, which commit() casts back to FillOrder, so the
    // entries can be reordered or translated freely.
    m_order = choice(this, "cboReihenfolge",
                     {{int(FillOrder::Across), "zeilenweise"}, {int(FillOrder::Down), "spaltenweise"}});
    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("panBogenFehler"));
    m_problem->setStyleSheet(QStringLiteral("color: #b00000"));
    m_problem->setWordWrap(true);
    auto pair = [this](QWidget* a, QWidget* b) {
        auto* row = new QHBoxLayout;
        row->addWidget(a);
        row->addWidget(b);
        return row;
    };
    auto* form = new QFormLayout(this);
    form->addRow(caption(this, "lblBogen", "Bogen Breite, Höhe:"), pair(m_paperW, m_paperH));
    form->addRow(caption(this, "lblAnzahl", "Etiketten nebeneinander, untereinander:"),
                 pair(m_columns, m_rows));
    form->addRow(caption(this, "lblErstes", "Erstes Etikett links, oben:"), pair(m_firstX, m_firstY));
    form->addRow(caption(this, "lblAbstand", "Abstand von Etikett zu Etikett (waagrecht, senkrecht):"),
                 pair(m_pitchX, m_pitchY));
    form->addRow(caption(this, "lblEtikett", "Etikett Breite, Höhe:"), pair(m_labelW, m_labelH));
    form->addRow(caption(this, "lblReihenfolge", "Reihenfolge:"), m_order);
    form->addRow(m_problem);
    for (MmSpin* s : {m_paperW, m_paperH, m_firstX, m_firstY, m_pitchX, m_pitchY, m_labelW, m_labelH})
        connect(s, &MmSpin::committed, this, &SheetPanel::commit);
    // editingFinished also fires when the field merely loses the focus, so commit() can run with
    // values equal to the stored ones.
    for (QSpinBox* s : {m_columns, m_rows})
        connect(s, &QSpinBox::editingFinished, this, &SheetPanel::commit);
    // activated is emitted for a choice made by the user, not for an index set by code, so
    // select() in refresh() does not start a commit.
    connect(m_order, &QComboBox::activated, this, &SheetPanel::commit);
}

void SheetPanel::refresh() {
    const LabelSheet& s = m_c.document.project().label.sheet;
    m_paperW->show(s.paperWidthMm);
    m_paperH->show(s.paperHeightMm);
    m_firstX->show(s.firstX);
    m_firstY->show(s.firstY);
    m_pitchX->show(s.pitchX);
    m_pitchY->show(s.pitchY);
    m_labelW->show(s.labelWidth);
    m_labelH->show(s.labelHeight);
    {
        const QSignalBlocker a(m_columns), b(m_rows);
        m_columns->setValue(s.columns);
        m_rows->setValue(s.rows);
    }
    select(m_order, int(s.order));
    // The sheet is kept as typed, so that a user can change one value after the other; the engine
    // refuses to print a sheet whose labels do not fit, and the preview says why.
    const QString problem = s.fitProblem();
    // The catalogue text must keep its %1, because the reason from fitProblem() is put there.
    m_problem->setText(problem.isEmpty()
                           ? QString()
                           : catalogueText(QStringLiteral("ReportDesigner"), QStringLiteral("panBogenFehler"),
                                           QStringLiteral("Passt"),
                                           QStringLiteral("Die Etiketten passen nicht: %1"))
                                 .arg(problem));
    m_problem->setVisible(!problem.isEmpty());
}

// Starts from the stored sheet, so that any member without an input here survives, then overwrites
// the rest from the fields. All values go in together, whichever field caused the call.
void SheetPanel::commit() {
    LabelSheet s = m_c.document.project().label.sheet;
    s.paperWidthMm = m_paperW->value();
    s.paperHeightMm = m_paperH->value();
    s.columns = m_columns->value();
    s.rows = m_rows->value();
    s.firstX = m_firstX->value();
    s.firstY = m_firstY->value();
    s.pitchX = m_pitchX->value();
    s.pitchY = m_pitchY->value();
    s.labelWidth = m_labelW->value();
    s.labelHeight = m_labelH->value();
    s.order = FillOrder(m_order->currentData().toInt());
    // The lambda refers to the local s, so it is valid only while push() runs. The merge id is
    // passed without a key: an edit of the paper width and one of the pitch look the same to the
    // merging.
    m_c.push(
        catalogueText(QStringLiteral("ReportDesigner"), QStringLiteral("lblBogen"), QStringLiteral("Schritt"),
                      QStringLiteral("Bogen")),
        [&](Project& p) { return edit::setSheet(p, s); }, ProjectCommand::SheetProperty);
}

// Placement and content take separate ways into the project: position and size go through
// commitPlace() or the canvas to edit::placeItem, everything else about an existing item through
// commitItem() to edit::setItem.
ItemsPanel::ItemsPanel(DesignContext& context, QWidget* parent) : QWidget(parent), m_c(context) {
    setObjectName(QStringLiteral("panElemente"));
    m_items = new QListWidget(this);
    m_items->setObjectName(QStringLiteral("lstElemente"));
    m_canvas = new LabelCanvas(this);
    QPushButton* text = button(this, "cmdTextNeu", "Text");
    QPushButton* barcode = button(this, "cmdStrichcodeNeu", "Strichcode");
    QPushButton* line = button(this, "cmdLinieNeu", "Linie");
    QPushButton* box = button(this, "cmdRahmenNeu", "Rahmen");
    QPushButton* remove = button(this, "cmdElementLoeschen", "Löschen");
    // Negative values can be typed for the size as well as the position. Whether an item can have
    // such a size is decided by edit::placeItem, and commitPlace() restores the fields after a
    // refusal.
    m_x = new MmSpin(QStringLiteral("txtElementX"), -2000, 2000, this);
    m_y = new MmSpin(QStringLiteral("txtElementY"), -2000, 2000, this);
    m_w = new MmSpin(QStringLiteral("txtElementBreite"), -2000, 2000, this);
    m_h = new MmSpin(QStringLiteral("txtElementHoehe"), -2000, 2000, this);
    m_expression = new ExpressionField(context, QStringLiteral("txtElementAusdruck"),
                                       QStringLiteral("panElementFehler"), this);
    m_align =
        choice(this, "cboElementAusrichtung",
               {{int(Align::Left), "links"}, {int(Align::Center), "mittig"}, {int(Align::Right), "rechts"}});
    m_font = new FontRow(QStringLiteral("Element"), this);
    m_symbology = choice(this, "cboStrichcode",
                         {{int(Symbology::Code128), "Code 128"},
                          {int(Symbology::Ean13), "EAN-13"},
                          {int(Symbology::Code39), "Code 39"},
                          {int(Symbology::Qr), "QR-Code"},
                          {int(Symbology::DataMatrix), "DataMatrix"}});
    m_readable = new QCheckBox(QStringLiteral("Klartext darunter"), this);
    m_readable->setObjectName(QStringLiteral("chkKlartext"));

    auto* add = new QHBoxLayout;
    for (QPushButton* b : {text, barcode, line, box, remove})
        add->addWidget(b);
    auto* place = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{caption(this, "lblElementX", "links:"), m_x,
                                                      caption(this, "lblElementY", "oben:"), m_y,
                                                      caption(this, "lblElementBreite", "Breite:"), m_w,
                                                      caption(this, "lblElementHoehe", "Höhe:"), m_h})
        place->addWidget(w);
    auto* form = new QFormLayout;
    form->addRow(caption(this, "lblElementAusdruck", "Ausdruck:"), m_expression);
    form->addRow(caption(this, "lblElementAusrichtung", "Ausrichtung:"), m_align);
    form->addRow(caption(this, "lblElementSchrift", "Schrift:"), m_font);
    auto* code = new QHBoxLayout;
    code->addWidget(m_symbology);
    code->addWidget(m_readable);
    form->addRow(caption(this, "lblStrichcode", "Strichcode:"), code);
    auto* top = new QHBoxLayout;
    top->addWidget(m_items, 1);
    top->addWidget(m_canvas, 3);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(add);
    layout->addLayout(place);
    layout->addLayout(form);

    // This is where a selection made in the list, or passed on from the canvas, reaches m_item.
    // Row -1 means no selection and disables the inputs.
    connect(m_items, &QListWidget::currentRowChanged, this, [this](int row) {
        m_item = row;
        refreshItem();
    });
    connect(m_canvas, &LabelCanvas::selected, this, &ItemsPanel::selectItem);
    // The index comes with the signal and m_item is not consulted. Without a merge id the push
    // uses NoMerge, unlike the typed values in commitPlace().
    connect(m_canvas, &LabelCanvas::placed, this, [this](int index, double x, double y, double w, double h) {
        m_c.push(catalogueText(QStringLiteral("ReportDesigner"), QStringLiteral("picEtikett"),
                               QStringLiteral("Schritt"), QStringLiteral("Element verschieben")),
                 [&](Project& p) { return edit::placeItem(p, index, x, y, w, h); });
    });
    for (MmSpin* s : {m_x, m_y, m_w, m_h})
        connect(s, &MmSpin::committed, this, &ItemsPanel::commitPlace);
    connect(m_expression, &ExpressionField::accepted, this, &ItemsPanel::commitItem);
    connect(m_font, &FontRow::changed, this, &ItemsPanel::commitItem);
    connect(m_align, &QComboBox::activated, this, &ItemsPanel::commitItem);
    connect(m_symbology, &QComboBox::activated, this, &ItemsPanel::commitItem);
    // clicked rather than toggled: refreshItem() calls setChecked(), which would emit toggled and
    // could send a half-filled form to commitItem().
    connect(m_readable, &QCheckBox::clicked, this, &ItemsPanel::commitItem);
    connect(text, &QPushButton::clicked, this, [this] { addItem(LabelItem::Kind::Text); });
    connect(barcode, &QPushButton::clicked, this, [this] { addItem(LabelItem::Kind::Barcode); });
    connect(line, &QPushButton::clicked, this, [this] { addItem(LabelItem::Kind::Line); });
    connect(box, &QPushButton::clicked, this, [this] { addItem(LabelItem::Kind::Rect); });
    // The index is copied first, since m_item may move if the page is refreshed during the push.
    // With no item selected, -1 is passed on to edit::deleteItem.
    connect(remove, &QPushButton::clicked, this, [this] {
        const int at = m_item;
        m_c.push(catalogueText(QStringLiteral("ReportDesigner"), QStringLiteral("cmdElementLoeschen"),
                               QStringLiteral("caption"), QStringLiteral("Löschen")),
                 [&](Project& p) { return edit::deleteItem(p, at); });
    });
}

// Goes through the list so that list, m_item, canvas and inputs stay in step: the row change
// triggers the handler that calls refreshItem(). If the row is already current there is no signal
// and nothing happens.
void ItemsPanel::selectItem(int index) {
    m_items->setCurrentRow(index);
}

void ItemsPanel::refresh() {
    const LabelProject& label = m_c.document.project().label;
    // Keeps the selection inside the list after items have gone: with row 2 selected and two items
    // left, qMin(2, 1) gives 1. An empty list gives -1, and the next lines turn -1 into 0 as soon
    // as there is an item.
    m_item = qMin(m_item, int(label.items.size()) - 1);
    if (m_item < 0 && !label.items.isEmpty())
        m_item = 0;
    {
        // Without the blocker, clear() would report row -1, the handler would store it in m_item,
        // and the selection would be lost before setCurrentRow() below could restore it.
        const QSignalBlocker block(m_items);
        m_items->clear();
        for (const LabelItem& i : label.items)
            m_items->addItem(QStringLiteral("%1: %2").arg(kindText(i.kind), i.expression));
        m_items->setCurrentRow(m_item);
    }
    // Needed as an explicit call because the blocked list did not announce its new row.
    refreshItem();
}

// Shows the item m_item on the canvas and in the inputs. Without a valid item the inputs are
// disabled and the expression is emptied; the others keep their last values, which commitItem()
// ignores by its own range check.
void ItemsPanel::refreshItem() {
    const LabelProject& label = m_c.document.project().label;
    m_canvas->setLabel(label, m_item);
    const bool has = m_item >= 0 && m_item < label.items.size();
    for (QWidget* w : std::initializer_list<QWidget*>{m_x, m_y, m_w, m_h, m_expression, m_align, m_font,
                                                      m_symbology, m_readable})
        w->setEnabled(has);
    if (!has) {
        m_expression->setText({});
        return;
    }
    const LabelItem& i = label.items[m_item];
    m_x->show(i.x);
    m_y->show(i.y);
    m_w->show(i.w);
    m_h->show(i.h);
    m_expression->setText(i.expression);
    select(m_align, int(i.align));
    m_font->setFont(i.font);
    select(m_symbology, int(i.symbology));
    const QSignalBlocker block(m_readable);
    m_readable->setChecked(i.humanReadable);
    // Narrows what the loop above has enabled and therefore has to come after it. A line or frame
    // ends with expression, symbology and plain text disabled, a text with just the latter two.
    const bool hasText = i.kind == LabelItem::Kind::Text || i.kind == LabelItem::Kind::Barcode;
    m_expression->setEnabled(hasText);
    m_symbology->setEnabled(i.kind == LabelItem::Kind::Barcode);
    m_readable->setEnabled(i.kind == LabelItem::Kind::Barcode);
}

void ItemsPanel::commitPlace() {
    const int at = m_item;
    const double x = m_x->value(), y = m_y->value(), w = m_w->value(), h = m_h->value();
    // The item's index is the merge key, so typed placements of item 0 and item 1 can be told
    // apart when undo steps are merged.
    if (!m_c.push(
            catalogueText(QStringLiteral("ReportDesigner"), QStringLiteral("picEtikett"),
                          QStringLiteral("Schritt"), QStringLiteral("Element verschieben")),
            [&](Project& p) { return edit::placeItem(p, at, x, y, w, h); }, ProjectCommand::ItemPlace,
            QString::number(at)))
        refreshItem(); // a size the item cannot have: show the stored one again
}

// Stops while the expression holds a refused text, so a change of font or alignment made meanwhile
// is not stored either. It is picked up by the next commit after the text is corrected, unless a
// refresh resets the inputs first.
void ItemsPanel::commitItem() {
    const LabelProject& label = m_c.document.project().label;
    if (m_item < 0 || m_item >= label.items.size() || m_expression->refused())
        return;
    // Working on a copy keeps the kind and the placement, which are not read from the inputs here.
    LabelItem i = label.items[m_item];
    i.expression = m_expression->text();
    i.align = Align(m_align->currentData().toInt());
    i.font = m_font->font();
    i.symbology = Symbology(m_symbology->currentData().toInt());
    i.humanReadable = m_readable->isChecked();
    const int at = m_item;
    m_c.push(catalogueText(QStringLiteral("ReportDesigner"), QStringLiteral("lblElementAusdruck"),
                           QStringLiteral("caption"), QStringLiteral("Ausdruck:")),
             [&](Project& p) { return edit::setItem(p, at, i); });
}

void ItemsPanel::addItem(LabelItem::Kind kind) {
    const LabelSheet& s = m_c.document.project().label.sheet;
    LabelItem i;
    i.kind = kind;
    i.x = 2;
    i.y = 2;
    // Leaves 2 mm on both sides of the item: a label 70 mm wide gives 66. On a label 3 mm wide the
    // result would be -1, so qMax raises it to 1.
    i.w = qMax(1.0, s.labelWidth - 4);
    // A line starts with height 0, making it horizontal. A barcode on a label 30 mm high gets
    // min(15, 26) = 15, on one 10 mm high min(15, 6) = 6; texts and frames are limited to 5 in the
    // same way.
    i.h = kind == LabelItem::Kind::Line
              ? 0
              : qMin(kind == LabelItem::Kind::Barcode ? 15.0 : 5.0, qMax(1.0, s.labelHeight - 4));
    // Texts and barcodes start with a quoted empty string, which is an expression in its own
    // right; lines and frames carry none.
    i.expression = kind == LabelItem::Kind::Text || kind == LabelItem::Kind::Barcode ? QStringLiteral("\"\"")
                                                                                     : QString();
    // The count before the insertion is the index of the appended item.
    const int at = int(m_c.document.project().label.items.size());
    // m_item has to be set before refresh(), which selects that row and fills the inputs from it.
    // If the edit is refused the old selection stays.
    if (m_c.push(kindText(kind), [&](Project& p) { return edit::addItem(p, at, i); })) {
        m_item = at;
        refresh();
    }
}

} // namespace kvt::report
