#pragma once

#include "reports/engine/ListLayout.h"

#include <QHash>
#include <QLocale>
#include <QString>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace kvt::report {

// An Excel workbook built from the typed rows of a list run: numbers as numbers with their formats,
// dates as dates, sums as stored values, computed column widths and a frozen header row. Written
// under a temporary name beside the target and renamed into place at commit().
class XlsxExport : public RowSink {
public:
    explicit XlsxExport(const QString& path);
    ~XlsxExport() override;
    XlsxExport(const XlsxExport&) = delete;

    bool isOpen() const { return m_book != nullptr; }
    void header(int level, const QList<Column>& columns) override;
    void row(int level, const QList<Column>& columns, const QList<Value>& values) override;
    void footer(int level, const QList<Column>& columns, const QList<Value>& values) override;
    // Closes the workbook and renames it into place; false with a message when it could not be written.
    bool commit(QString* error);
    void discard();

private:
    void write(int level, const QList<Column>& columns, const QList<Value>& values, bool bold);
    lxw_format* format(const QString& spec, bool bold);

    QString m_path;
    QString m_partPath;
    lxw_workbook* m_book = nullptr;
    lxw_worksheet* m_sheet = nullptr;
    quint32 m_row = 0;
    bool m_headerWritten = false;
    bool m_failed = false;
    QHash<QString, lxw_format*> m_formats;
    QList<double> m_widths;
    QLocale m_locale;
};

} // namespace kvt::report
