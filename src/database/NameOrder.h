#pragma once

#include <QLocale>
#include <QString>

struct sqlite3;

namespace kvt::nameorder {

// Names (suppliers, vehicles, articles ...) are ordered as the office reads them in the chosen
// language: "abel", "Abel", "Ohne", "Öttl", "Zorn" in German, not by their bytes. Every connection
// knows the collation and the filter function below; they are named in queries only, never in a
// table, an index or a view, so that the sqlcipher tool, older program versions and the restore's
// integrity check still open the file.

// " COLLATE NAMES": appended to a name column in an ORDER BY.
QString collate();
// The column quoted, followed by collate() when it holds names (Name, Bezeichnung,
// AdresseBezeichnung), otherwise only quoted.
QString orderTerm(const QString& column);
bool isNameColumn(const QString& column);

// The language the names are ordered in (German until told otherwise). Takes effect at once on
// every connection and thread.
void setLocale(const QLocale& locale);
QLocale locale();

// The collation's answer for two texts: negative, 0 or positive (0 only for the same text).
int compare(const QString& a, const QString& b);
// Whether the collation sees no difference (the same name written composed or decomposed): such
// names sort next to each other and form one group of a report.
bool equivalent(const QString& a, const QString& b);
// The form the name filters compare: canonically composed, case folded ("Öttl" -> "öttl").
QString folded(const QString& text);
// Whether the name begins with the typed text, regardless of case, taken literally.
bool beginsWith(const QString& name, const QString& prefix);

// Registers the collation NAMES and the function NAME_BEGINS(name, prefix) (1 or 0) on a connection.
void registerOn(sqlite3* db);

} // namespace kvt::nameorder
