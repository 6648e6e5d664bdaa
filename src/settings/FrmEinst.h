#pragma once

#include "settings/SettingsRecord.h"

#include <QDateTime>
#include <QDialog>
#include <QHash>
#include <QList>
#include <QStringList>
#include <functional>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QTabWidget;
class QTimeEdit;

namespace kvt {

class MainWindowLayout;

// The settings window: the station's single settings row on eight pages. Nothing is written
// before "&Ok"; a save reloads the running configuration.
class FrmEinst : public QDialog {
    Q_OBJECT
public:
    // `haupt` receives the new process interval after a save; may be nullptr.
    explicit FrmEinst(MainWindowLayout* haupt, QWidget* parent = nullptr);

    // Shown in a password field whose password is set; the stored password itself is never shown.
    static QString passwordMask();

    // What a save achieved: nothing saved (the window stays open), saved and applied, or saved but
    // the language could not be stored, so that the program is ending.
    enum class Saved { No, Yes, ProgramEnding };

    // Loads the settings row into the window; false after a load error (then "&Ok" stays disabled).
    bool laden();
    // Checks the fields and passwords, saves and closes; false when the window stays open.
    bool cmdok();
    // Writes the window into the settings row and applies it.
    Saved speichern();
    bool restartNeeded() const { return m_restartNeeded; }
    // The device pages show each device's last valid answer; `lastAnswer` is asked by device name
    // ("waage", "schloss", "relais", "scanner", "dosierpumpe") and gives an invalid time for none.
    void showLastAnswers(const std::function<QDateTime(const QString&)>& lastAnswer);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void build();
    QWidget* buildGeneralPage();
    QWidget* buildScalePage();
    QWidget* buildKeyReaderPage();
    QWidget* buildRelayPage();
    QWidget* buildScannerPage();
    QWidget* buildDosingPage();
    QWidget* buildBillingPage();
    QWidget* buildOtherPage();
    void buildChains();

    QGroupBox* frame(QWidget* page, const char* name, const char* caption);
    QLabel* label(QGroupBox* frame, const char* name, const QString& text, int row, int column = 0);
    QLineEdit* textField(QGroupBox* frame, const char* name, const char* labelName, const char* labelText,
                         int row);
    QLineEdit* numberField(QGroupBox* frame, const char* name, const char* labelName, const char* labelText,
                           int row);
    QComboBox* listField(QGroupBox* frame, const char* name, const char* labelName, const char* labelText,
                         int row, const QStringList& items);
    QComboBox* portField(QGroupBox* frame, const char* name, const char* labelName, int row);

    // The leave check of one field: true when the value is acceptable (or the field is hidden).
    bool fieldValid(QWidget* field) const;
    // Brings the field's page to the front, shows its input error and puts the focus back.
    void rejectField(QWidget* field);
    bool checkAllFields();
    bool checkPasswords();
    void applyScaleType(int type);
    void setNumber(const char* name, Currency value);
    Currency number(const char* name) const;
    int pageOf(QWidget* field) const;
    settings::PasswordChange passwordChange(password::State stored, const char* field,
                                            const char* repetition) const;
    void choosePath(int slot);
    void compact();
    void openLog();
    void cancel();

    template <class T> T* child(const char* name) const { return findChild<T*>(QString::fromUtf8(name)); }

    MainWindowLayout* m_haupt;
    QTabWidget* m_tabs = nullptr;
    settings::SettingsRow m_loaded;
    bool m_restartNeeded = false;
    bool m_checking = false;
    QWidget* m_pendingReject = nullptr;
    QString m_stableCaption;
    QList<QWidget*> m_checked;
    QHash<QWidget*, QWidget*> m_next;
};

} // namespace kvt
