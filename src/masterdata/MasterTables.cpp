/*
 * Builds the descriptions of the five master tables, on which the window bases its pages, lists,
 * checks and messages. A chained builder collects each description. Its call order is the order of
 * the inputs on the page, and column names are resolved against the schema, so a misspelt one
 * throws while the list is built. Four tables go through a shared helper that derives their
 * message keys from a few numbers; the suppliers are written out in full because their keys follow
 * no such pattern. The finished list is built on first use and then kept, and the accessors hand
 * out references and pointers into it.
 */
#include "masterdata/MasterTables.h"

#include "database/Schema.h"

#include <stdexcept>

namespace kvt::masterdata {

namespace {

// Control and column names contain umlauts (löschenadressen, Fläche), so the literals are decoded
// as UTF-8.
QString u(const char* s) {
    return QString::fromUtf8(s);
}

TextKey key(const char* control, const char* property) {
    return TextKey{u(control), u(property)};
}

// Numeric properties become their decimal text, so key("form", 4) and key("form", "4") name the
// same entry.
TextKey key(const char* control, int property) {
    return TextKey{u(control), QString::number(property)};
}

// The column's name as the schema spells it; a name the schema lacks is a programming error.
QString column(const QString& table, const char* name) {
    // The comparison ignores case, but the schema's own spelling is returned, so later comparisons
    // and map keys all use one form.
    for (const FieldDef& f : schema::table(table).fields)
        if (f.name.compare(u(name), Qt::CaseInsensitive) == 0)
            return f.name;
    throw std::logic_error("master table column missing from the schema");
}

// An input without label and check of its own (the "Aktiv" box, the remark, the period options).
FieldSpec plain(const QString& control, FieldKind kind) {
    // The check key stays empty, which keeps such an input out of checkedFields().
    FieldSpec f;
    f.control = control;
    f.kind = kind;
    return f;
}

class Builder {
public:
    // The table name must be set before anything else, because field() and common() resolve their
    // columns against it. The stem is needed by common() and remark() to form control names.
    Builder(int page, const char* table, const char* stem, const char* tab) {
        m_t.page = page;
        m_t.table = schema::table(u(table)).name;
        m_t.stem = u(stem);
        m_t.tabCaption = u(tab);
    }

    Builder& field(FieldSpec f, const char* name) {
        // The column is filled in here, which is why line() and number() leave it empty in the
        // FieldSpec they pass.
        f.column = column(m_t.table, name);
        m_t.fields << f;
        return *this;
    }
    Builder& line(const char* control, const char* name, const char* label, const char* caption, int length,
                  const char* check = "", bool select = false) {
        // With the default empty check key the field gets no check of its own; its length limit of
        // `length` characters still goes into the description.
        return field(
            FieldSpec{u(control), {}, FieldKind::Text, u(label), u(caption), length, 0, 0, u(check), select},
            name);
    }
    Builder& number(const char* control, const char* name, const char* label, const char* caption,
                    FieldKind kind, double maximum, const char* check, bool select = false) {
        // The lower limit is fixed at 0, so number() describes ranges from 0 to `maximum` only.
        return field(FieldSpec{u(control), {}, kind, u(label), u(caption), 0, 0, maximum, u(check), select},
                     name);
    }
    // Aktiv, number and name, as every master table has them.
    Builder& common(const char* nameColumn, const char* nameCaption) {
        // Control names use the stem as written, label names and check keys use lower case: the
        // stem "Fahrzeuge" gives the input txtFahrzeugenummer, the label panfahrzeugenummer and
        // the check key txtfahrzeugenummer. Call this first, since it puts Aktiv, number and name
        // at the head of the field list.
        const QString lower = m_t.stem.toLower();
        m_t.nameColumn = column(m_t.table, nameColumn);
        field(plain(QStringLiteral("chk%1aktiv").arg(m_t.stem), FieldKind::Check), "Aktiv");
        const QString numberControl = QStringLiteral("txt%1nummer").arg(m_t.stem);
        // The number runs from 0 to 999. This limit belongs together with proposeNumber, which
        // returns 0 once 999 is taken.
        m_t.fields << FieldSpec{numberControl,
                                column(m_t.table, "Nummer"),
                                FieldKind::Whole,
                                QStringLiteral("pan%1nummer").arg(lower),
                                u(" Nummer:"),
                                0,
                                0,
                                999,
                                numberControl.toLower()};
        const QString nameControl = QStringLiteral("txt%1bezeichnung").arg(m_t.stem);
        m_t.fields << FieldSpec{nameControl,
                                m_t.nameColumn,
                                FieldKind::Text,
                                QStringLiteral("pan%1bezeichnung").arg(lower),
                                u(nameCaption),
                                30,
                                0,
                                0,
                                nameControl.toLower()};
        // This assigns the list columns instead of appending, so extra columns must be added after
        // common(). Number has to stay column 0 and name column 1, because the window's header
        // clicks choose the sort order by these positions.
        m_t.columns = {ListColumn{column(m_t.table, "Nummer")}, ListColumn{m_t.nameColumn}};
        return *this;
    }
    Builder& remark() {
        // As a Memo the remark is left out of the Enter chain. Call this after the table's own
        // fields so that the remark comes last on the page.
        return field(plain(QStringLiteral("txt%1anmerkung").arg(m_t.stem), FieldKind::Memo), "Anmerkung");
    }
    Builder& filters(TextKey a, TextKey b, TextKey c) {
        m_t.filterEntries = {a, b, c};
        return *this;
    }
    Builder& captions(TextKey browse, TextKey created, TextKey copied) {
        m_t.browseCaption = browse;
        m_t.newCaption = created;
        m_t.copyCaption = copied;
        return *this;
    }
    Builder& listKeys(TextKey invalid, TextKey mismatch, TextKey error, TextKey load) {
        m_t.listInvalid = invalid;
        m_t.listMismatch = mismatch;
        m_t.listError = error;
        m_t.loadError = load;
        return *this;
    }
    Builder& saveKeys(TextKey zero, TextKey duplicate, TextKey error, bool withArgument) {
        m_t.numberZero = zero;
        m_t.duplicate = duplicate;
        m_t.saveError = error;
        // The flag selects how the save error is put together: true fills %1 of the text with the
        // error code, false hands the key to the general error text routine.
        m_t.saveErrorHasArgument = withArgument;
        return *this;
    }
    Builder& deleteKeys(TextKey zero, TextKey question, TextKey inUse, TextKey error) {
        m_t.deleteZero = zero;
        m_t.deleteQuestion = question;
        m_t.deleteInUse = inUse;
        m_t.deleteError = error;
        return *this;
    }
    Builder& references(const char* table, std::initializer_list<const char*> columns) {
        // The referring table is set first because its columns are looked up in that table's
        // schema, not in the schema of the table being described.
        m_t.referenceTable = schema::table(u(table)).name;
        for (const char* c : columns)
            m_t.referenceColumns << column(m_t.referenceTable, c);
        return *this;
    }
    // Writable access for the settings that have no builder call, such as `logged` or an
    // additional list column.
    TableSpec& spec() { return m_t; }

private:
    TableSpec m_t;
};

// The four smaller tables share their message keys by number: "allgemein" n.
Builder smallTable(int page, const char* table, const char* stem, const char* tab, int firstFilter,
                   const char* captionBrowse, const char* captionNew, const char* captionCopy,
                   const char* listError, const char* loadError, const char* duplicate, int firstDelete,
                   const char* saveStem) {
    // Consecutive numbers are derived from the first one. For the vehicles firstFilter 1 gives the
    // filter entries 1, 2 and 3, and firstDelete 14 gives 14 for number zero, 16 for the question
    // and 15 for both "in use" and the delete error.
    Builder b(page, table, stem, tab);
    b.common("Bezeichnung", " Bezeichnung:")
        .filters(key("form", firstFilter), key("form", firstFilter + 1), key("form", firstFilter + 2))
        .captions(key("allgemein", captionBrowse), key("allgemein", captionNew),
                  key("allgemein", captionCopy))
        .listKeys(key("allgemein", "0"), key("allgemein", "0"), key("allgemein", listError),
                  key("allgemein", loadError))
        .saveKeys(TextKey{QStringLiteral("txt%1nummer").arg(u(stem).toLower()), QStringLiteral("3")},
                  key("allgemein", duplicate), TextKey{u(saveStem), QStringLiteral("fehler")}, true)
        .deleteKeys(key("allgemein", firstDelete), key("allgemein", firstDelete + 2),
                    key("allgemein", firstDelete + 1), key("allgemein", firstDelete + 1));
    return b;
}

QList<TableSpec> build() {
    Builder vehicles = smallTable(0, "Fahrzeuge", "Fahrzeuge", "Fahrzeuge", 1, "31", "41", "36", "4", "7",
                                  "27", 14, "speichernfahrzeuge");
    // A vehicle can stand in three columns of a weighing, so all three are named as references.
    vehicles
        .number("txtfahrzeugeeigengewicht", "Eigengewicht", "panfahrzeugeeigengewicht",
                " Eigengewicht:", FieldKind::Whole, 999999, "txtfahrzeugeeigengewicht")
        .line("txtfahrzeugekennzeichen", "Kennzeichen", "panfahrzeugekennzeichen", " Kennzeichen:", 30)
        .remark()
        .references("Wiegungen", {"Fahrzeug1", "Fahrzeug2", "Fahrzeug3"});
    vehicles.spec().numberFilterEquals = true;
    // Decimals 0 marks the weight as a numeric column; the default of -1 would show it as text.
    vehicles.spec().columns << ListColumn{column(QStringLiteral("Fahrzeuge"), "Eigengewicht"), 0};

    Builder articles = smallTable(1, "Artikel", "Artikel", "Artikel", 4, "32", "42", "37", "3", "6", "26", 11,
                                  "speichernartikel");
    articles.remark().references("Wiegungen", {"Artikel"});

    // The suppliers' keys are grouped by control name rather than numbered, so the builder is used
    // directly. Their references are in Übernahmen, while the other tables are referred to from
    // Wiegungen.
    Builder suppliers(2, "Adressen", "Adressen", "Adressen");
    suppliers.common("Name", " Name:")
        .line("txtadressenanschrift1", "Anschrift1", "panadressenanschrift1", " Anschrift 1:", 30)
        .line("txtadressenanschrift2", "Anschrift2", "panadressenanschrift2", " Anschrift 2:", 30)
        .line("txtadressencode", "Code", "panadressencode", " Code:", 64)
        .number("txtadressenkontingent", "Kontingent", "panadressenkontingent",
                " Kontingent:", FieldKind::Whole, 9999999, "txtadressenkontingent", true)
        .field(plain(u("optadressenmonat"), FieldKind::Period), "Kontingentmonat")
        .number("txtadressenstartliefermenge", "Startliefermenge", "panadressenstartliefermenge",
                " Startliefermenge:", FieldKind::Whole, 99999, "txtadressenstartliefermenge", true)
        .line("txtadressenEVSNummer", "EVSNummer", "panadressenevsnummer", " EVS:", 10, "", true)
        .line("txtadressengennummer", "GENNummer", "panadressengennummer", " Gen.:", 10, "", true)
        .remark()
        .filters(key("cboadressen", "1"), key("cboadressen", "2"), key("cboadressen", "3"))
        .captions(key("allgemein", "adressen"), key("neu", "3"), key("kopieren", "3"))
        .listKeys(key("anzeigeadressen", "1"), key("anzeigeadressen", "2"), key("anzeigeadressen", "0"),
                  key("allgemein", "9"))
        .saveKeys(key("txtadressennummer", "0"), key("speichernadressen", "vorhanden"),
                  key("speichernadressen", "fehler"), false)
        .deleteKeys(key("löschenadressen", "0"), key("löschenadressen", "frage"),
                    key("löschenadressen", "vorhanden"), key("löschenadressen", "fehler"))
        .references("Übernahmen", {"Adresse"});
    // Besides the log lines, this flag makes a failed delete show the database error instead of
    // the "in use" text.
    suppliers.spec().logged = true;

    Builder plots = smallTable(3, "Schläge", "Schläge", "Schläge", 10, "34", "44", "39", "5", "8", "28", 17,
                               "speichernschläge");
    plots
        .number("txtschlägefläche", "Fläche", "panschlägefläche", " Fläche (ha):", FieldKind::Decimal,
                999999.99, "txtschlägefläche")
        .number("txtschlägeentfernung", "Entfernung", "panschlägeentfernung",
                " Entfernung (km):", FieldKind::Decimal, 999999.99, "txtschlägeentfernung")
        .remark()
        .references("Wiegungen", {"Schlag"});

    Builder assignments = smallTable(4, "Zuordnungen", "Zuordnungen", "Sonstige Zuordnungen", 13, "35", "45",
                                     "40", "2", "10", "30", 20, "speichernzuordnungen");
    assignments.remark().references("Wiegungen", {"Zuordnung"});

    // The position in this list must equal the page number given to each builder, because
    // table(page) simply indexes it and SupplierPage is 2.
    return {vehicles.spec(), articles.spec(), suppliers.spec(), plots.spec(), assignments.spec()};
}

} // namespace

const FieldSpec& TableSpec::field(const QString& name) const {
    // Returns a reference into this spec's own list. An unknown name throws rather than returning
    // an empty field.
    for (const FieldSpec& f : fields)
        if (f.column.compare(name, Qt::CaseInsensitive) == 0)
            return f;
    throw std::out_of_range("no such master field");
}

QList<const FieldSpec*> TableSpec::checkedFields() const {
    // The pointers refer to elements of `fields`, so they hold only while this spec exists and its
    // list is unchanged.
    QList<const FieldSpec*> list;
    for (const FieldSpec& f : fields)
        if (!f.checkKey.isEmpty())
            list << &f;
    return list;
}

QList<const FieldSpec*> TableSpec::chain() const {
    // Check, Memo and Period inputs are skipped. For the articles this leaves number and name; for
    // the plots number, name, Fläche and Entfernung.
    QList<const FieldSpec*> list;
    for (const FieldSpec& f : fields)
        if (f.inChain())
            list << &f;
    return list;
}

const QList<TableSpec>& tables() {
    // Built at the first call, so the schema must be usable by then. Callers may keep addresses of
    // the specs and fields, as nothing changes the list afterwards.
    static const QList<TableSpec> all = build();
    return all;
}

const TableSpec& table(int page) {
    // The page must lie between 0 and PageCount - 1; at() does not turn a wrong index into a
    // default.
    return tables().at(page);
}

QList<TextKey> catalogueKeys() {
    // The result may contain the same key more than once, for instance where a small table uses
    // one text for both listInvalid and listMismatch.
    QList<TextKey> keys;
    for (const TableSpec& t : tables()) {
        keys << t.filterEntries;
        keys << t.browseCaption << t.newCaption << t.copyCaption << t.listInvalid << t.listMismatch
             << t.listError << t.loadError << t.numberZero << t.duplicate << t.saveError << t.deleteZero
             << t.deleteQuestion << t.deleteInUse << t.deleteError;
        // Each checked field has two message texts under its key, the properties "1" and "2".
        for (const FieldSpec* f : t.checkedFields())
            keys << TextKey{f->checkKey, QStringLiteral("1")} << TextKey{f->checkKey, QStringLiteral("2")};
    }
    keys << key("cmdeinlesen", "vorhanden") << key("cmdschliessen", "caption")
         << key("cmdschliessen", "abbrechen");
    return keys;
}

} // namespace kvt::masterdata
