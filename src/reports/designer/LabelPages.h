#pragma once

#include "reports/designer/DesignerWidgets.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QSpinBox;

namespace kvt::report {

// The label sheet: paper, columns and rows, first label's corner, pitch, label size, fill order.
class SheetPanel : public QWidget {
    Q_OBJECT
public:
    SheetPanel(DesignContext& context, QWidget* parent);
    void refresh();

private:
    void commit();

    DesignContext& m_c;
    MmSpin *m_paperW, *m_paperH, *m_firstX, *m_firstY, *m_pitchX, *m_pitchY, *m_labelW, *m_labelH;
    QSpinBox* m_columns;
    QSpinBox* m_rows;
    QComboBox* m_order;
    QLabel* m_problem;
};

// The items of a label: text, barcode, line, box; placed by mouse on the label or typed in mm.
class ItemsPanel : public QWidget {
    Q_OBJECT
public:
    ItemsPanel(DesignContext& context, QWidget* parent);
    void refresh();
    void selectItem(int index);

private:
    void refreshItem();
    void commitItem();
    void commitPlace();
    void addItem(LabelItem::Kind kind);

    DesignContext& m_c;
    QListWidget* m_items;
    LabelCanvas* m_canvas;
    MmSpin *m_x, *m_y, *m_w, *m_h;
    ExpressionField* m_expression;
    QComboBox* m_align;
    FontRow* m_font;
    QComboBox* m_symbology;
    QCheckBox* m_readable;
    int m_item = -1;
};

} // namespace kvt::report
