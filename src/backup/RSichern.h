#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kvt {

// The restore window: replaces kvt420.mdb by a backup from a folder or joined from disks in the
// removable drive, after two questions, and ends the program so that it starts on the restored data.
class RSichern : public QDialog {
    Q_OBJECT
public:
    // `programFolder` holds kvt420.mdb and kvt420.ini with the removable drive.
    explicit RSichern(const QString& programFolder, QWidget* parent = nullptr);

    // Chooses the source file through the file-open dialog.
    void cmdpfad();
    // Checks, asks, restores, reports and ends the program; false while the window stays open.
    bool cmdok();

public slots:
    // "&Abbrechen" and Esc.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    // Fetches the backup into kvt420.mdbr and renames it into place; false on failure (shown).
    bool restore();

    QString m_programFolder;
    QString m_drive;
    QLineEdit* m_pfad = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_ok = nullptr;
    bool m_started = false;
};

// Opens the restore window modally from the main window's "Rücksichern".
void rsichern(QWidget* parent);

} // namespace kvt
