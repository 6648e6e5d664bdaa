#include "reports/designer/ProjectNaming.h"

namespace kvt::report {

namespace {
// The words the windows list and tell projects apart by, matched exactly as they do.
const char* const Words[] = {
    "Auswertung_Lieferungen", "Auswertung_Lieferanten", "Barcode", "Details", "Lieferanten", "Datum"};
} // namespace

NameProblem saveAsProblem(const QString& originalName, const QString& newName) {
    if (newName.trimmed().isEmpty())
        return {NameProblem::Kind::Empty, {}};
    // The list matches names by their trimmed form: blanks at either end would make two names one.
    if (newName != newName.trimmed() || newName == QLatin1String(".") || newName == QLatin1String(".."))
        return {NameProblem::Kind::BadCharacter, {}};
    for (QChar c : newName)
        if (c.unicode() < 32 || QStringLiteral("/\\:*?\"<>|").contains(c))
            return {NameProblem::Kind::BadCharacter, QString(c)};
    for (const char* w : Words) {
        const QString word = QLatin1String(w);
        const bool before = originalName.contains(word);
        const bool after = newName.contains(word);
        if (before && !after)
            return {NameProblem::Kind::LostWord, word};
        if (!before && after)
            return {NameProblem::Kind::AddedWord, word};
    }
    return {};
}

QString projectFileName(const QString& name, ProjectType type) {
    return name + (type == ProjectType::Label ? QStringLiteral(".lbl") : QStringLiteral(".lst"));
}

} // namespace kvt::report
