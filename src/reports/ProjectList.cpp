/*
 * Finds the report projects a window may offer and remembers the one chosen there. The choice is
 * kept in QSettings; reading and writing build their key with the same helper, so a change to it
 * loses the stored choices.
 */
#include "reports/ProjectList.h"

#include "core/ProgramFolder.h"

#include <QDir>
#include <QSettings>

namespace kvt::reports {

namespace {
QString key(const QString& windowName) {
    return QStringLiteral("LL_Auswertung/") + windowName + QStringLiteral("_LL");
}
} // namespace

QString reportFolder() {
    return QDir(programFolder()).filePath(QStringLiteral("Reporte"));
}

ProjectListing listProjects(const QString& folder, const QString& listWord, const QString& labelWord,
                            const QString& remembered) {
    ProjectListing out;
    QDir dir(folder);
    // A folder that does not exist is reported in the same way as one that cannot be read.
    if (!dir.exists() || !dir.isReadable()) {
        out.folderUnreadable = true;
        return out;
    }
    for (const QString& entry : dir.entryList(QDir::Files | QDir::Hidden)) {
        const QString name = entry.trimmed();
        const bool list =
            !listWord.isEmpty() && name.endsWith(QLatin1String(".lst")) && name.contains(listWord);
        const bool label =
            !labelWord.isEmpty() && name.endsWith(QLatin1String(".lbl")) && name.contains(labelWord);
        if (list || label)
            out.names << entry.left(entry.size() - 4);
    }
    out.names.sort();
    // A list and a label project may share a name apart from the extension; the name is then
    // offered once.
    out.names.removeDuplicates();
    // A remembered project that is no longer there gives -1, which qMax lifts to 0, the first
    // entry.
    if (!out.names.isEmpty())
        out.selected = qMax(0, int(out.names.indexOf(remembered)));
    return out;
}

QString rememberedProject(const QString& windowName, const QString& fallback) {
    QSettings settings(QStringLiteral("KVT420"), QStringLiteral("KVT420"));
    return settings.value(key(windowName), fallback).toString();
}

void berichtwahlspeichern(const QString& windowName, const QString& projectName) {
    QSettings settings(QStringLiteral("KVT420"), QStringLiteral("KVT420"));
    settings.setValue(key(windowName), projectName);
}

} // namespace kvt::reports
