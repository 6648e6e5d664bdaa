#pragma once

#include "reports/engine/Project.h"

#include <QString>

namespace kvt::report {

// Why a name cannot hold a copy of a project so that the same window lists it and prints it the same
// way. Windows list a project by a word in its name (Auswertung_Lieferungen, Auswertung_Lieferanten,
// Barcode) and the journal tells detail from summary projects by further words (Details,
// Lieferanten, Datum): a copy keeps exactly the words of its original.
struct NameProblem {
    enum class Kind { None, Empty, BadCharacter, LostWord, AddedWord };
    Kind kind = Kind::None;
    QString word; // the word lost or added
    bool ok() const { return kind == Kind::None; }
};

NameProblem saveAsProblem(const QString& originalName, const QString& newName);
// The file name of a project: name + ".lst" for lists, ".lbl" for labels.
QString projectFileName(const QString& name, ProjectType type);

} // namespace kvt::report
