/*
 * Looks up the program's texts in an SQLite catalogue and holds the language number that picks the
 * column to read. The look-ups all go through fetch, which brings back the language's text
 * together with the German one. lookup passes on only the first, textlesen falls back to the
 * second, and catalogueText also turns a DbError into an empty or default text. setLanguage has to
 * run before texts are read, else language 1 applies. SPRACHE.DAT keeps the number between runs.
 */
#include "texts/Catalogue.h"

#include "core/ProgramFolder.h"
#include "database/Database.h"
#include "database/NameOrder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <sqlcipher/sqlite3.h>

namespace kvt {

namespace catalogue {

namespace {
int g_language = 1;
bool g_languageSet = false;
QString g_path;

struct Row {
    bool found = false;
    std::optional<QString> language;
    std::optional<QString> german;
};

// The catalogue stays open between look-ups (a window asks for dozens of texts at once); it is
// opened anew when its path or the file changes (a replaced catalogue at start, a test's own).
Database& openCatalogue() {
    static std::optional<Database> db;
    static QString openPath;
    static QDateTime openModified;
    static qint64 openSize = -1;
    const QString p = path();
    const QFileInfo info(p);
    if (!db || p != openPath || info.lastModified() != openModified || info.size() != openSize) {
        // Dropping the old connection first leaves db empty when open throws, so the next look-up
        // tries again instead of reading the former file.
        db.reset();
        db = Database::open(p, Database::Mode::ReadOnly);
        openPath = p;
        openModified = info.lastModified();
        openSize = info.size();
    }
    return *db;
}

Row fetch(const QString& form, const QString& control, const QString& property) {
    Database& db = openCatalogue();
    // Where a key occurs twice, the lowest rowid wins. The statement is local to this call, so
    // none is left over when openCatalogue drops the connection.
    Statement st =
        db.prepare(QStringLiteral("SELECT * FROM \"Texte\" WHERE \"formkey\" = ? AND \"controlkey\" = ? "
                                  "AND \"propertykey\" = ? ORDER BY rowid LIMIT 1"));
    st.bind(1, foldKey(form)).bind(2, foldKey(control)).bind(3, foldKey(property));
    Row row;
    if (!st.step())
        return row;
    row.found = true;
    // SELECT * yields form, control and property as columns 0 to 2, so language 1 reads column 3
    // and language 5 column 7. The table's column order must stay as it is.
    const int col = language() + 2;
    if (col >= st.columnCount())
        throw DbError(SQLITE_RANGE,
                      QStringLiteral("Element in der Auflistung nicht gefunden (Sprachspalte %1)").arg(col));
    if (!st.isNull(col))
        row.language = st.text(col);
    if (!st.isNull(3))
        row.german = st.text(3);
    return row;
}
} // namespace

int language() {
    return g_language;
}

// The number is stored unchecked; outside 1..5 only the locale falls back to German. Name ordering
// is switched here too, so it cannot lag behind the texts.
void setLanguage(int number) {
    g_language = number;
    g_languageSet = true;
    nameorder::setLocale(languageLocale(number));
}

bool languageIsSet() {
    return g_languageSet;
}

QLocale locale() {
    return languageLocale(g_language);
}

QString path() {
    return g_path.isEmpty() ? stationFile(programFolder(), QStringLiteral("texte.mdb")) : g_path;
}

void setPath(const QString& p) {
    g_path = p;
}

// writeCatalogue fills the key columns with this same function, so a change here needs a newly
// written catalogue. " CmdOK " becomes "cmdok".
QString foldKey(const QString& key) {
    return key.trimmed().toCaseFolded();
}

std::optional<QString> lookup(const QString& form, const QString& control, const QString& property) {
    return fetch(form, control, property).language;
}

} // namespace catalogue

QLocale languageLocale(int number) {
    switch (number) {
    case 2:
        return QLocale(QLocale::English, QLocale::UnitedKingdom);
    case 3:
        return QLocale(QLocale::French, QLocale::France);
    case 4:
        return QLocale(QLocale::Italian, QLocale::Italy);
    case 5:
        return QLocale(QLocale::Hungarian, QLocale::Hungary);
    default:
        return QLocale(QLocale::German, QLocale::Germany);
    }
}

QString textlesen(const QString& form, const QString& control, const QString& property) {
    const catalogue::Row row = catalogue::fetch(form, control, property);
    // Only a null column falls back to German; an empty text is returned as it is.
    if (row.language)
        return *row.language;
    return row.german.value_or(QString());
}

QString catalogueText(const QString& form, const QString& control, const QString& property) {
    try {
        return textlesen(form, control, property);
    } catch (const DbError&) {
        return QString();
    }
}

QString catalogueText(const QString& form, const QString& control, const QString& property,
                      const QString& fallback) {
    const QString text = catalogueText(form, control, property);
    return text.isEmpty() ? fallback : text;
}

QString fehlertextlesen(const QString& form, const QString& control, const QString& property, int number,
                        const QString& description) {
    return textlesen(form, control, property) + QStringLiteral("\n\n") + QString::number(number) +
           QLatin1Char(' ') + description.trimmed();
}

std::optional<int> readLanguageFile(const QString& folder) {
    QFile file(stationFile(folder, QStringLiteral("SPRACHE.DAT")));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString first = QString::fromUtf8(file.readLine()).trimmed();
    if (first.isEmpty())
        return std::nullopt;
    // Only the first character counts: "3x" gives 3 and "12" gives 1. A character that is no digit
    // gives -1, which the range check turns away.
    const int n = first.at(0).digitValue();
    if (n < 1 || n > catalogue::LanguageCount)
        return std::nullopt;
    return n;
}

bool writeLanguageFile(const QString& folder, int number) {
    // QSaveFile replaces the old file only on commit, so a failed write leaves the previous number
    // in place. commit also reports an error of the write before it.
    QSaveFile file(stationFile(folder, QStringLiteral("SPRACHE.DAT")));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QByteArray::number(number) + "\n");
    return file.commit();
}

} // namespace kvt
