/*
 * Path prompts go to the registered responder if there is one, otherwise to the system dialog; the
 * responder does not get the owner window.
 */
#include "core/FolderDialog.h"

#include <QFileDialog>

namespace kvt {

namespace {
FolderResponder* g_responder = nullptr;
} // namespace

void setFolderResponder(FolderResponder* responder) {
    // One responder serves folder and file prompts alike until it is replaced.
    g_responder = responder;
}

QString ordnerwaehlen(QWidget* owner, const QString& title) {
    if (g_responder)
        return g_responder->choose(title);
    return QFileDialog::getExistingDirectory(owner, title, QString(), QFileDialog::ShowDirsOnly);
}

QString dateiwaehlen(QWidget* owner, const QString& title, const QString& start) {
    if (g_responder)
        return g_responder->chooseFile(title, start);
    return QFileDialog::getOpenFileName(owner, title, start);
}

} // namespace kvt
