#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kvt {

// The backup window: compacts kvt420.mdb and copies it into a folder or onto disks in the removable
// drive, then ends the program, so that it starts afresh on the compacted database.
class Sichern : public QDialog {
    Q_OBJECT
public:
    // `programFolder` holds kvt420.mdb, Status.dat and kvt420.ini with the removable drive.
    explicit Sichern(const QString& programFolder, QWidget* parent = nullptr);

    // Chooses the target folder through the folder dialog.
    void cmdpfad();
    // Tests the target, compacts, copies, reports and ends the program; false while the window stays
    // usable (the target test failed).
    bool cmdok();

public slots:
    // "&Abbrechen" and Esc.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void showClock();
    // The compaction and the copy; false when either failed (its message was shown).
    bool runBackup();

    QString m_programFolder;
    QString m_drive;
    QLineEdit* m_pfad = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_date = nullptr;
    QLabel* m_time = nullptr;
    QPushButton* m_ok = nullptr;
    bool m_started = false;
};

// Opens the backup window modally from the main window's "Daten sichern".
void sichern(QWidget* parent);

} // namespace kvt
