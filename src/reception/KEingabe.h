#pragma once

#include "reception/OperatingModes.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kvt {

// The password window: asks the manual-operation or maintenance password, three attempts per
// opening; the third wrong one ends the program.
class KEingabe : public QDialog {
    Q_OBJECT
public:
    KEingabe(QString field, password::Kind kind, QWidget* parent = nullptr);
    ~KEingabe() override;

    // Shows the window modally. True when the password was right (the authorisation is set);
    // false on cancel and after the third wrong password (the program has then ended).
    static bool ask(const QString& field, password::Kind kind, QWidget* parent = nullptr);

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onFocusChanged(QWidget* old, QWidget* now);
    void emptyFieldMessage();
    void onOk();

    PasswordCheck m_check;
    QLabel* m_prompt = nullptr;
    QLineEdit* m_field = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    bool m_checkArmed = false;
    bool m_authorised = false;
};

} // namespace kvt
