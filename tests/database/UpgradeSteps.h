#pragma once

// The station database's upgrade steps written out once, independently of the schema module, so that
// a wrong type, value or order there shows up against this table instead of being copied into the
// expectation.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace kvt::test {

struct StepField {
    int step;
    QString table;
    QString field;
    QString type;   // the column's declared type in the station database
    QVariant value; // what every existing row gets; invalid for the password fields' random filler
};

// Declared types of the station's field kinds: 16-bit integer, 32-bit long, fixed-point currency,
// long text (memo) and text of at most n characters.
inline const QString Integer = QStringLiteral("SMALLINT");
inline const QString Long = QStringLiteral("INTEGER");
inline const QString Money = QStringLiteral("CURRENCY");
inline const QString Memo = QStringLiteral("LONGTEXT");
inline QString text(int size) {
    return QStringLiteral("VARCHAR(%1)").arg(size);
}

// Dosing correction per quantity section written by step 8, percent.
inline const QList<int> SectionCurve = {20, 38, 42, 50, 55, 61, 66, 71, 76, 79,  82,  85,  87,  89,
                                        91, 93, 95, 96, 97, 98, 98, 99, 99, 100, 100, 100, 100, 99,
                                        99, 98, 98, 97, 96, 95, 93, 91, 89, 87,  85,  82,  79,  76,
                                        71, 66, 61, 55, 50, 42, 38, 20, 15, 10,  5,   2,   1};

// Every field the upgrade adds, step by step, each table's fields in the order they are appended.
inline const QList<StepField>& upgradeSteps() {
    static const QList<StepField> steps = [] {
        const QString e = QStringLiteral("Einstellungen"), a = QStringLiteral("Adressen"),
                      u = QStringLiteral("Übernahmen");
        const QString empty = QLatin1String("");
        QList<StepField> s = {
            {1, e, "Beginnmonat", Integer, 0},           {2, a, "Kontingent", Money, 0},
            {3, e, "Probenummerlänge", Integer, 11},     {4, e, "Probewartezeit", Money, 120},
            {5, e, "Programmstatus1", Memo, {}},         {5, e, "Programmstatus2", Memo, {}},
            {6, e, "Kalibrierfaktor", Money, 100},       {7, e, "Dosierpumpe", Integer, 0},
            {7, e, "Gesamtkalibrierfaktor", Money, 100}, {8, e, "Gesamtkalibrierfaktorh", Money, 100},
        };
        for (int n = 1; n <= SectionCurve.size(); ++n)
            s.append({8, e, QStringLiteral("Kalibrierfaktorabschnitt%1").arg(n), Money, SectionCurve[n - 1]});
        s.append({
            {8, e, "Durchschnittswerte", Integer, 4},
            {9, a, "Startliefermenge", Money, 0},
            {10, e, "Dosierpumpenachlaufzeit", Integer, 5},
            {10, e, "Dosierpumpenachlaufstufe", Integer, 50},
            {11, e, "Maxlieferung", Money, 2800},
            {12, u, "IDWaage", Long, 0},
            {13, e, "ComPortDosierpumpe", Integer, 1},
        });
        for (int n = 1; n <= 5; ++n)
            s.append({{14, e, QStringLiteral("AS%1").arg(n), Integer, 0},
                      {14, e, QStringLiteral("ASZeit%1").arg(n), text(6), QStringLiteral("000000")},
                      {14, e, QStringLiteral("ASPfad%1").arg(n), text(255), empty}});
        s.append({
            {15, e, "Probenahmeaktiv", Integer, 1},
            {16, a, "EVSNummer", text(10), empty},
            {16, a, "GENNummer", text(10), empty},
            {17, a, "Kontingentmonat", Integer, 0},
        });
        return s;
    }();
    return steps;
}

// The fields of the oldest layout (mark 1) of the three tables the upgrade changes, with the
// declared types this station program gives them.
struct BaseField {
    QString table;
    QString field;
    QString type;
};

inline const QList<BaseField>& baseLayout() {
    static const QList<BaseField> fields = [] {
        const QString e = QStringLiteral("Einstellungen"), a = QStringLiteral("Adressen"),
                      u = QStringLiteral("Übernahmen");
        const QString counter = QStringLiteral("INTEGER"); // the key, declared INTEGER PRIMARY KEY
        QList<BaseField> f;
        for (const char* n : {"Name", "Anschrift1", "Anschrift2", "Zusatz1", "Zusatz2", "Zusatz3"})
            f.append({e, QString::fromUtf8(n), text(50)});
        for (const char* n : {"Waage", "schloss", "relais", "scanner", "COMPortwaage", "COMPortschloss",
                              "COMPortrelais", "COMPortscanner"})
            f.append({e, QString::fromUtf8(n), Integer});
        f.append({{e, "Wartezeitgrundtakt", Long},
                  {e, "Wartezeitstabil", Long},
                  {e, "Stabilsignal", Integer},
                  {e, "Laufzeitpumpe", Long},
                  {e, "Wartezeitrührwerk", Long},
                  {e, "datenbankversion3", Integer},
                  {a, "LNummer", counter},
                  {a, "Nummer", Long},
                  {a, "Name", text(50)},
                  {a, "Anschrift1", text(50)},
                  {a, "Anschrift2", text(50)},
                  {a, "Code", text(50)},
                  {a, "Aktiv", Integer},
                  {a, "Status", Integer},
                  {a, "Anmerkung", Memo},
                  {u, "LNummer", counter},
                  {u, "Nummer", Long},
                  {u, "Status", Integer},
                  {u, "Aktiv", Integer},
                  {u, "DatumBeginn", text(8)},
                  {u, "ZeitBeginn", text(6)},
                  {u, "DatumEnde", text(8)},
                  {u, "ZeitEnde", text(6)},
                  {u, "GewichtBeginn", Money},
                  {u, "GewichtEnde", Money},
                  {u, "Gewicht", Money},
                  {u, "Code", text(50)},
                  {u, "Adresse", Long},
                  {u, "AdresseNummer", Long},
                  {u, "AdresseBezeichnung", text(50)},
                  {u, "ProbeNummer", text(64)}});
        return f;
    }();
    return fields;
}

// "field type" for each column a database of version mark `mark` has in `table`, in column order:
// the oldest layout, then the fields of every step before `mark`.
inline QStringList expectedColumns(const QString& table, int mark) {
    QStringList columns;
    for (const BaseField& f : baseLayout())
        if (f.table == table)
            columns << f.field + QLatin1Char(' ') + f.type;
    for (const StepField& f : upgradeSteps())
        if (f.table == table && f.step < mark)
            columns << f.field + QLatin1Char(' ') + f.type;
    return columns;
}

} // namespace kvt::test
