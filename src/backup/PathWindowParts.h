#pragma once

#include <QString>

class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace kvt {

// The controls the backup and the restore window share: a path row (caption, read-only `txtpfad`,
// "..." `cmdpfad`), the status panel `panstatus` and the "&Ok" / "&Abbrechen" row.
struct PathWindowParts {
    QLineEdit* path = nullptr;
    QPushButton* choose = nullptr;
    QLabel* status = nullptr;
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
};

// No disk is in the removable drive (its folder `drive` is not mounted): asks whether to try again,
// with the normal pointer; true for another try.
bool askAgainForDisk(const QString& drive, QWidget* window);

// Adds the shared controls to a window's layout; the window owns them.
PathWindowParts addPathWindowParts(QDialog& window, QVBoxLayout& layout, const QString& captionName,
                                   const QString& caption);

} // namespace kvt
