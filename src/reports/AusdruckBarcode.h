#pragma once

#include "reports/ReportWindowParts.h"

#include <QDialog>

class QLineEdit;

namespace kvt::reports {

// Runs of labels with consecutive numbers (sample barcodes): a start number, a count and a text go
// to a label project named "...Barcode...". The numbers are taken as they stand in the inputs.
class AusdruckBarcode : public QDialog {
    Q_OBJECT
public:
    static inline constexpr int MaxText = 64;

    explicit AusdruckBarcode(QWidget* parent = nullptr);

    qint64 startNumber() const;
    qint64 count() const;
    // Defines the variables Barcode (the number as decimal text) and Text for one label.
    void uebergabeBarcode(const QString& number);
    void ausgeben(Output output);

    void done(int result) override;

private:
    void build();

    QLineEdit* m_number = nullptr;
    QLineEdit* m_count = nullptr;
    QLineEdit* m_text = nullptr;
    OutputPanel m_output;
    OutputChoice* m_choice = nullptr;
};

} // namespace kvt::reports
