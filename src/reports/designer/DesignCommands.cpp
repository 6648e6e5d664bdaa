/*
 * Makes project edits undoable by storing whole projects before and after. pushEdit runs the edit
 * on a copy and pushes a ProjectCommand; the push calls redo at once, and that is what puts the
 * new project into the document.
 */
#include "reports/designer/DesignCommands.h"

#include <QUndoStack>

namespace kvt::report {

ProjectCommand::ProjectCommand(DesignDocument& document, const QString& text, Project after, int mergeId,
                               QString mergeKey)
    : QUndoCommand(text), m_document(document), m_before(document.project()), m_after(std::move(after)),
      m_mergeId(mergeId), m_mergeKey(std::move(mergeKey)) {}

void ProjectCommand::redo() {
    m_document.setProject(m_after);
}

void ProjectCommand::undo() {
    m_document.setProject(m_before);
}

// Keeps its own m_before and takes the newer m_after: moves from 10 to 12 and 12 to 15 undo in one
// step to 10.
bool ProjectCommand::mergeWith(const QUndoCommand* other) {
    const auto* o = static_cast<const ProjectCommand*>(other);
    if (o->m_mergeId != m_mergeId || o->m_mergeKey != m_mergeKey || m_mergeId == NoMerge)
        return false;
    m_after = o->m_after;
    return true;
}

bool pushEdit(QUndoStack& stack, DesignDocument& document, const QString& text,
              const std::function<bool(Project&)>& edit, int mergeId, const QString& mergeKey) {
    Project after = document.project();
    // Comparing the serialized forms keeps edits without effect off the undo stack.
    if (!edit(after) || projectfile::serialize(after) == projectfile::serialize(document.project()))
        return false;
    stack.push(new ProjectCommand(document, text, std::move(after), mergeId, mergeKey));
    return true;
}

} // namespace kvt::report
