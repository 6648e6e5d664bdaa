#pragma once

#include <QList>
#include <QString>

class QWidget;

namespace kvt {

// Answers folder choices instead of a person (tests).
class FolderResponder {
public:
    virtual ~FolderResponder() = default;
    // The chosen folder, or an empty text for "nothing chosen".
    virtual QString choose(const QString& title) = 0;
    // The chosen file, or an empty text; by default answered like a folder choice.
    virtual QString chooseFile(const QString& title, const QString& start) {
        Q_UNUSED(start);
        return choose(title);
    }
};

// The system folder dialog with the given title; the chosen path, or empty when nothing was chosen.
QString ordnerwaehlen(QWidget* owner, const QString& title);

// The system file-open dialog with the given title, starting at `start`; the chosen file, or empty.
QString dateiwaehlen(QWidget* owner, const QString& title, const QString& start);

// Not owned; nullptr restores the real dialog.
void setFolderResponder(FolderResponder* responder);

// Hands out scripted answers in order (empty once they run out) and records the titles asked.
class ScriptedFolderResponder : public FolderResponder {
public:
    ScriptedFolderResponder() { setFolderResponder(this); }
    ~ScriptedFolderResponder() override { setFolderResponder(nullptr); }
    QString choose(const QString& title) override {
        titles.append(title);
        return answers.isEmpty() ? QString() : answers.takeFirst();
    }
    QList<QString> answers;
    QList<QString> titles;
};

} // namespace kvt
