#pragma once

#include <QWidget>

class QLabel;

namespace kvt {

// The splash window shown while the main window loads.
class FrmStart : public QWidget {
    Q_OBJECT
public:
    explicit FrmStart(QWidget* parent = nullptr);
    void setStatus(const QString& text);

private:
    QLabel* m_status;
};

} // namespace kvt
