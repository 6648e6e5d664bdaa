#pragma once

#include "database/Currency.h"
#include "texts/Catalogue.h"

#include <QAbstractTableModel>
#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QStringList>
#include <QVector>
#include <optional>

namespace kvt {

class Database;

// Year, month and day chosen in the filter lists; 0 = "Alle".
struct DeliveryFilter {
    int year = 0;
    int month = 0;
    int day = 0;
};

// The condition of the delivery list: hidden rows (Aktiv -1) left out, the chosen parts of
// DatumBeginn matched. Values travel as parameters, never inside the text.
struct FilterSql {
    QString where;
    QStringList parameters;
};
FilterSql filterSql(const DeliveryFilter& filter);

// The sort order that a click on the header of the column bound to `field` chooses; nullopt when
// the column leaves the order unchanged (ID, Probenummer).
std::optional<QString> sortOrderForColumn(const QString& field);
// "ORDER BY ..." for a sort order chosen above; any other text sorts by Nummer.
QString orderBySql(const QString& sortOrder);

// One delivery as the grid shows it.
struct DeliveryRow {
    qint64 lnummer = 0;
    std::optional<qint64> nummer, idWaage, adresseNummer;
    QString datumBeginn, zeitBeginn, datumEnde, zeitEnde, bezeichnung, probeNummer;
    std::optional<Currency> gewicht;
};

// "dd.mm.yyyy" from a stored yyyymmdd text, "hh:mm:ss" from hhmmss; empty stays empty.
QString shownDate(const QString& stored);
QString shownTime(const QString& stored);

// The delivery grid's model: the rows are counted first; their keys (in list order) and the rows
// themselves are read chunk by chunk and page by page as the grid, the navigation or a search needs
// them, so that a list of every delivery shows its first screen at once.
class DeliveryListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int PageSize = 128;
    static constexpr int KeyChunk = 2048;

    explicit DeliveryListModel(QObject* parent = nullptr);

    // Reads the list anew from the database. Throws DbError; the model is then empty.
    void refresh(Database& db, const DeliveryFilter& filter, const QString& sortOrder);
    void clear();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Display role: the caption; Qt::UserRole: the data field of the column.
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                       int role = Qt::EditRole) override;

    qint64 lnummerAt(int row) const { return keyAt(row).lnummer; }
    qint64 nummerAt(int row) const { return keyAt(row).nummer; }
    // The first row (in list order) whose Nummer is at least `nummer`; -1 when there is none.
    int firstRowWithNumberAtLeast(qint64 nummer) const;
    // The row of a delivery, looked for at `hint` first; -1 when it is not in the list.
    int rowOf(qint64 lnummer, int hint = -1) const;
    // The row as read from the database; nullopt when it has gone meanwhile.
    std::optional<DeliveryRow> rowAt(int row) const;

private:
    struct Key {
        qint64 lnummer = 0;
        qint64 nummer = 0;
    };
    void loadPage(int page) const;
    Key keyAt(int row) const;
    int countRows(const DeliveryFilter& filter) const;
    void loadKeys(int chunk) const;
    void loadAllKeys() const;
    // Every key read (one pass for a search through the list); false when the file cannot be read.
    bool ensureAllKeys() const;
    QString shown(const DeliveryRow& row, int column) const;

    Database* m_db = nullptr;
    mutable int m_count = 0;
    // The list's query and its parameters; keys are read from it chunk by chunk.
    QString m_keySql, m_reverseKeySql;
    QStringList m_parameters;
    QString m_where;
    bool m_byNummer = true;
    mutable QVector<Key> m_keys;       // m_count entries, valid where their chunk is loaded
    mutable QVector<bool> m_keyChunks; // loaded chunks
    QStringList m_captions;
    QLocale m_locale;
    mutable QHash<int, QVector<std::optional<DeliveryRow>>> m_pages;
};

// Registers the index that lets the list count every delivery quickly; created when missing.
void registerDeliveryListStorage();

// Deletes the delivery with that LNummer. Returns its Nummer, or nullopt when it no longer
// exists. Throws DbError (SQLITE_CONSTRAINT when other data refer to it).
std::optional<qint64> deleteDelivery(Database& db, qint64 lnummer);

// The number of different suppliers who delivered today in the current half of the day (before
// 12:00 or from 12:00 on, by ZeitBeginn). Throws DbError.
int supplierCountHalfDay(Database& db, const QDateTime& now);

// True when Adressen holds an active supplier other than the placeholder "nicht zugeordnet".
bool hasActiveSupplier(Database& db);

} // namespace kvt
