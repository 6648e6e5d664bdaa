#pragma once

#include <QString>
#include <QStringList>

namespace kvt::reports {

// The report projects of the report folder a window may use.
struct ProjectListing {
    QStringList names; // without extension, sorted
    int selected = -1; // the remembered one, else the first; -1 when empty
    bool folderUnreadable = false;
};

// Names ending exactly in ".lst" containing listWord and in ".lbl" containing labelWord (either word
// may be empty: that kind is not listed).
ProjectListing listProjects(const QString& reportFolder, const QString& listWord, const QString& labelWord,
                            const QString& remembered);
// The project last chosen in a window (section "LL_Auswertung", key window name + "_LL").
QString rememberedProject(const QString& windowName, const QString& fallback);
void berichtwahlspeichern(const QString& windowName, const QString& projectName);
// Program folder + "Reporte".
QString reportFolder();

} // namespace kvt::reports
