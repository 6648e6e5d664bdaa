#pragma once

#include "log/LogPages.h"

#include <QAbstractTableModel>
#include <QDate>
#include <QDialog>
#include <memory>

class QDateEdit;
class QTableView;

namespace kvt {

// The lines of one range of the event log; pages are fetched as the grid scrolls.
class LogLineModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    // Starts over with a new range; reads the first page. Throws DbError.
    void reset(std::unique_ptr<LogPages> pages);
    void clear();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    // Headings may be renamed (the catalogue's texts); Qt::UserRole gives a column's field name.
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role) override;

signals:
    void fetchFailed(const QString& description);

private:
    void append(const QList<LogLine>& lines);
    std::unique_ptr<LogPages> m_pages;
    QList<LogLine> m_lines;
    QStringList m_headings{QStringLiteral("Benutzer"), QStringLiteral("Datum"), QStringLiteral("Zeit"),
                           QStringLiteral("Text")};
};

// The event-log viewer: the log's lines for a range of days, newest first.
class FrmProtokoll : public QDialog {
    Q_OBJECT
public:
    // `programFolder` holds kvt420.dat and kvt420.ini with the log password.
    explicit FrmProtokoll(const QString& programFolder, QWidget* parent = nullptr);

    // Lists the range of the two date inputs.
    void protokollanzeigen();
    // The date inputs as eight digits yyyymmdd.
    QString von() const;
    QString bis() const;
    void setRange(const QDate& from, const QDate& to);

private:
    void build();
    void heute();
    void monat();
    void jahr();
    void alle();

    QString m_path;
    QString m_password;
    QDate m_today;
    QDateEdit* m_from = nullptr;
    QDateEdit* m_to = nullptr;
    QTableView* m_grid = nullptr;
    LogLineModel* m_model = nullptr;
};

} // namespace kvt
