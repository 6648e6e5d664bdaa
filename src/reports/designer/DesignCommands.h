#pragma once

#include "reports/designer/DesignDocument.h"

#include <QUndoCommand>
#include <functional>

class QUndoStack;

namespace kvt::report {

// One undoable change of the designed project: the project before and after it. Steps with the same
// merge id and key that follow each other (typing in one field, dragging one item) become one step.
class ProjectCommand : public QUndoCommand {
public:
    enum MergeId { NoMerge = -1, ColumnProperty = 1, ItemPlace, LineProperty, PageProperty, SheetProperty };

    ProjectCommand(DesignDocument& document, const QString& text, Project after, int mergeId = NoMerge,
                   QString mergeKey = {});
    void redo() override;
    void undo() override;
    int id() const override { return m_mergeId; }
    bool mergeWith(const QUndoCommand* other) override;

private:
    DesignDocument& m_document;
    Project m_before;
    Project m_after;
    int m_mergeId;
    QString m_mergeKey;
};

// Applies `edit` (one of the operations of ProjectEdits.h) to a copy of the document's project and
// pushes the result as one step; false, with nothing pushed, when the edit refuses.
bool pushEdit(QUndoStack& stack, DesignDocument& document, const QString& text,
              const std::function<bool(Project&)>& edit, int mergeId = ProjectCommand::NoMerge,
              const QString& mergeKey = {});

} // namespace kvt::report
