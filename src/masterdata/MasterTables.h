#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace kvt::masterdata {

inline const QString Form = QStringLiteral("stamm");

// A catalogue key of the master-data window (its form is always "stamm").
struct TextKey {
    QString control;
    QString property;
    bool isEmpty() const { return control.isEmpty(); }
};

enum class FieldKind {
    Check,   // the "Aktiv" box: 1 ticked, 0 not
    Whole,   // a whole number in a text input
    Decimal, // a number with two decimals
    Text,    // a line of text, trimmed
    Memo,    // the remark, stored as typed
    Period   // the option pair "pro Jahr" / "pro Monat" (Kontingentmonat 0 / 1)
};

// One input of a record page, in the order of the page (top to bottom).
struct FieldSpec {
    QString control; // objectName of the input
    QString column;  // column of the table
    FieldKind kind = FieldKind::Text;
    QString label;   // objectName of its label panel; empty: none
    QString caption; // the label's design caption
    int maxLength = 0;
    double minimum = 0;
    double maximum = 0;
    QString checkKey; // control key of its input error ("1" and "2"); empty: no check of its own
    bool selectOnEntry = false;
    bool inChain() const {
        return kind == FieldKind::Whole || kind == FieldKind::Decimal || kind == FieldKind::Text;
    }
};

// A column of the list on the left of a page: its data field and decimals shown.
struct ListColumn {
    QString field;
    int decimals = -1; // -1: shown as text
};

// Everything that makes one master table's page differ from the others.
struct TableSpec {
    int page = 0;
    QString table;                   // "Adressen"
    QString stem;                    // word in the control names: grdAdressen, cboAdressen ...
    QString tabCaption;              // design caption of its tab
    QString nameColumn;              // "Name" or "Bezeichnung"
    bool numberFilterEquals = false; // vehicles: the number filter compares for equality
    QList<ListColumn> columns;
    QList<FieldSpec> fields;      // aktiv, number, name, the table's own fields, remark
    QList<TextKey> filterEntries; // active / inactive / all not hidden
    TextKey browseCaption, newCaption, copyCaption;
    TextKey listInvalid;  // a filter the column cannot take (Eingabefehler)
    TextKey listMismatch; // the same, the filter cell of the column is emptied
    TextKey listError;    // any other error of the list (with number and description)
    TextKey loadError;
    TextKey numberZero; // the number 0 of an existing record changed
    TextKey duplicate;
    TextKey saveError; // suppliers: catalogue error text; others: "Fehler %1 beim Speichern ..."
    bool saveErrorHasArgument = false;
    TextKey deleteZero, deleteQuestion, deleteInUse, deleteError;
    QString referenceTable; // where records refer to this table's LNummer
    QStringList referenceColumns;
    bool logged = false; // suppliers: log lines on save and delete

    const FieldSpec& field(const QString& column) const;
    const FieldSpec& numberField() const { return field(QStringLiteral("Nummer")); }
    const FieldSpec& nameField() const { return field(nameColumn); }
    const FieldSpec& activeField() const { return field(QStringLiteral("Aktiv")); }
    // The fields whose check runs in the record check, in order (number and name first).
    QList<const FieldSpec*> checkedFields() const;
    // The Enter chain: number, name and the table's own single-line fields.
    QList<const FieldSpec*> chain() const;
};

// Page order of the window: vehicles, articles, suppliers, plots, assignments.
inline constexpr int PageCount = 5;
inline constexpr int SupplierPage = 2;
const QList<TableSpec>& tables();
const TableSpec& table(int page);

// Every catalogue key the window asks for (form "stamm"), for the catalogue's coverage test.
QList<TextKey> catalogueKeys();

} // namespace kvt::masterdata
