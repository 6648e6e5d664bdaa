#pragma once

#include <QList>
#include <QString>
#include <array>

namespace kvt {

// One row of the catalogue source (texte.tsv): the key triple and the five language texts.
struct CatalogueRow {
    QString form, control, property;
    std::array<QString, 5> texts; // Deutsch, English, Français, Italiano, Magyar
    int line = 0;                 // line in the source file
};

// Reads the tab-separated source: form, control, property, then five texts; "#" starts a comment
// line; "\n" in a text is a line feed. Returns false with a message on a malformed line.
bool readCatalogueSource(const QString& path, QList<CatalogueRow>& rows, QString& error);

// Writes texte.mdb (table Texte) from the rows; empty texts become null. Throws DbError.
void writeCatalogue(const QString& path, const QList<CatalogueRow>& rows, qint64 stamp);

} // namespace kvt
