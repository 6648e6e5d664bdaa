#pragma once

#include "reports/designer/DesignCommands.h"
#include "reports/designer/DesignSource.h"

#include <QDoubleSpinBox>
#include <QSet>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QUndoStack;

namespace kvt::report {

class ExpressionField;

// What every page of the designer works on.
struct DesignContext {
    DesignDocument& document;
    QUndoStack& stack;
    DesignSource& source;
    QSet<QString> known;                       // defined names, lower case
    ExpressionField* lastExpression = nullptr; // where the field list inserts
    bool push(const QString& text, const std::function<bool(Project&)>& edit,
              int mergeId = ProjectCommand::NoMerge, const QString& key = {}) {
        return pushEdit(stack, document, text, edit, mergeId, key);
    }
};

namespace ui {
QLabel* caption(QWidget* parent, const char* name, const char* german);
QPushButton* button(QWidget* parent, const char* name, const char* german);
// A choice whose entries carry their value as item data; entry i's text is the catalogue's
// (ReportDesigner, name, i), German when it lacks one.
QComboBox* choice(QWidget* parent, const char* name, const QList<std::pair<QVariant, const char*>>& entries);
// Selects the entry carrying `value` without a signal.
void select(QComboBox* box, const QVariant& value);
} // namespace ui

// An expression input with its check beside it: the error (the text is not taken) or the names
// nothing defines (taken; they print empty). accepted() fires on Enter or leaving the field with a
// text that has no error.
class ExpressionField : public QWidget {
    Q_OBJECT
public:
    ExpressionField(DesignContext& context, const QString& editName, const QString& panelName,
                    QWidget* parent);
    void setText(const QString& text); // shows a text of the project, no signal
    QString text() const;
    // A typed text that the project did not take, because of its error.
    bool refused() const;
    QString error() const { return m_error; }
    void insert(const QString& name);
    QLineEdit* edit() const { return m_edit; }

signals:
    void accepted(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void check();
    void commit();

    DesignContext& m_context;
    QLineEdit* m_edit;
    QLabel* m_problem;
    QString m_shown;
    QString m_error;
};

// Family, size, bold and italic of a font; changed() on every edit.
class FontRow : public QWidget {
    Q_OBJECT
public:
    FontRow(const QString& prefix, QWidget* parent);
    void setFont(const FontSpec& font);
    FontSpec font() const;

signals:
    void changed();

private:
    QComboBox* m_family;
    QDoubleSpinBox* m_size;
    QCheckBox* m_bold;
    QCheckBox* m_italic;
};

// A millimetre input in the station's language (decimal comma in German); committed() on Enter or
// leaving the field.
class MmSpin : public QDoubleSpinBox {
    Q_OBJECT
public:
    MmSpin(const QString& name, double min, double max, QWidget* parent);
    void show(double value); // no signal
signals:
    void committed(double value);
};

// The label drawn to scale with its items: a click selects an item, dragging moves it, dragging the
// corner square resizes it (0.5 mm steps).
class LabelCanvas : public QWidget {
    Q_OBJECT
public:
    explicit LabelCanvas(QWidget* parent);
    void setLabel(const LabelProject& label, int selected);
    // Millimetres per pixel at the current size, and the label's origin on the widget.
    double scale() const;
    QPointF origin() const;
    QPointF toWidget(double xMm, double yMm) const;

signals:
    void selected(int index);
    void placed(int index, double x, double y, double w, double h);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRectF itemRect(const LabelItem& item) const;
    int itemAt(const QPointF& p) const;

    LabelProject m_label;
    int m_selected = -1;
    enum class Drag { None, Move, Resize } m_drag = Drag::None;
    QPointF m_pressAt;
    LabelItem m_start;
};

} // namespace kvt::report
