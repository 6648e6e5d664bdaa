#pragma once

#include "traces/TraceStore.h"

#include <QDialog>

QT_BEGIN_NAMESPACE
class QChartView;
QT_END_NAMESPACE
class QLineEdit;
class QPushButton;

namespace kvt {

// The plot of one delivery's weight trace, with its findings; the plot goes out as PNG or PDF and the
// trace as a text file (for the simulator's replay) into the station's Exporte folder.
class Verlauf : public QDialog {
    Q_OBJECT
public:
    // `heading`: the delivery as one line (number, supplier, begin, weight); `exportName` the files'
    // name without extension.
    Verlauf(const traces::StoredTrace& stored, const QString& heading, const QString& exportName,
            QWidget* parent = nullptr);

    // Writes the files; the path written, or an empty text after the failure was shown.
    QString savePng();
    QString savePdf();
    QString exportTrace();

private:
    QString target(const QString& extension) const;
    void saved(const QString& path, bool ok);

    traces::StoredTrace m_stored;
    QString m_exportName;
    QChartView* m_view = nullptr;
};

// Opens the plot of the delivery record `lnummer` over `parent`; a delivery without a trace gets a
// message instead.
void verlaufzeigen(QWidget* parent, qint64 lnummer);

} // namespace kvt
