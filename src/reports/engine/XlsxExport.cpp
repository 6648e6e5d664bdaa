/*
 * Streams report rows into an Excel workbook through libxlsxwriter. The constructor opens a
 * ".part" file with one sheet; header(), row() and footer() all go through write(), which fills
 * one line at m_row, moves it on and gathers the column widths. commit() sets the widths, closes
 * the book and renames the file. A failed cell only sets m_failed and comes out at commit().
 * Without an open sheet, rows are ignored.
 */
#include "reports/engine/XlsxExport.h"

#include "texts/Catalogue.h"

#include <xlsxwriter.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

namespace kvt::report {

XlsxExport::XlsxExport(const QString& path) : m_path(path), m_locale(catalogue::locale()) {
    m_partPath = path + QStringLiteral(".part");
    QFile::remove(m_partPath);
    const QByteArray tmp = QFileInfo(path).absolutePath().toLocal8Bit();
    lxw_workbook_options options{};
    // In this mode a row is flushed once a later one begins, so rows can only be written from top
    // to bottom, as m_row does.
    options.constant_memory = LXW_TRUE; // rows go to disk as they come
    options.tmpdir = const_cast<char*>(tmp.constData());
    m_book = workbook_new_opt(m_partPath.toLocal8Bit().constData(), &options);
    if (m_book)
        m_sheet = workbook_add_worksheet(m_book, nullptr);
    if (!m_sheet)
        discard();
}

XlsxExport::~XlsxExport() {
    // After a successful commit() the book is null and the part file has its final name, so
    // nothing is left to remove.
    discard();
}

lxw_format* XlsxExport::format(const QString& spec, bool bold) {
    // Formats belong to the workbook; one is made per spec and boldness, so "N2" and "N2|b" are
    // two entries.
    const QString key = spec + (bold ? QStringLiteral("|b") : QString());
    if (lxw_format* f = m_formats.value(key))
        return f;
    lxw_format* f = workbook_add_format(m_book);
    if (bold)
        format_set_bold(f);
    if (spec.startsWith(u'N')) {
        // "N2" gives "#,##0.00"; a bare "N" has no digits to parse, counts as 0 and gives "#,##0".
        const int d = qBound(0, spec.mid(1).toInt(), 10);
        format_set_num_format(
            f, (QStringLiteral("#,##0") + (d ? u'.' + QString(d, u'0') : QString())).toUtf8().constData());
    } else if (spec == QLatin1String("D")) {
        format_set_num_format(f, "dd.mm.yyyy");
    }
    m_formats.insert(key, f);
    return f;
}

void XlsxExport::header(int level, const QList<Column>& columns) {
    if (!m_sheet || (level == 0 && m_headerWritten))
        return;
    QList<Value> titles;
    for (const Column& c : columns)
        titles << Value::ofText(c.title);
    QList<Column> plain = columns;
    // With the column formats left in, a title like "2024" over an "N" column would become a
    // numeric cell, and one over a "D" column would be tried as a date.
    for (Column& c : plain)
        c.format.clear();
    write(level, plain, titles, true);
    if (level == 0 && !m_headerWritten) {
        // write() has already moved m_row past the titles, so they are part of the frozen area.
        worksheet_freeze_panes(m_sheet, m_row, 0);
        m_headerWritten = true;
    }
}

void XlsxExport::row(int level, const QList<Column>& columns, const QList<Value>& values) {
    write(level, columns, values, false);
}

void XlsxExport::footer(int level, const QList<Column>& columns, const QList<Value>& values) {
    write(level, columns, values, true);
}

void XlsxExport::write(int level, const QList<Column>& columns, const QList<Value>& values, bool bold) {
    if (!m_sheet || m_row >= LXW_ROW_MAX)
        return;
    const QLocale& locale = m_locale;
    for (int i = 0; i < columns.size(); ++i) {
        // Deeper levels are indented: index 2 at level 1 lands in sheet column 3.
        const lxw_col_t col = lxw_col_t(level + i);
        const Value& v = values.value(i);
        const QString& spec = columns[i].format;
        lxw_format* f = format(spec, bold);
        double n = 0;
        QString shown;
        lxw_error rc = LXW_NO_ERROR;
        // Null values, and columns beyond the end of values, leave their cell empty; the row still
        // counts.
        if (v.isNull()) {
            continue;
        } else if (spec == QLatin1String("D")) {
            // Text dates are read from their first eight characters, so "20240315 1200" is 15
            // March 2024; text that is no date is written as text.
            const QDate d = v.type == Value::Type::Text
                                ? QDate::fromString(v.text.trimmed().left(8), QStringLiteral("yyyyMMdd"))
                                : dateOfDayNumber(v.number);
            if (d.isValid())
                rc = worksheet_write_number(m_sheet, m_row, col, dayNumber(d), f);
            else
                rc = worksheet_write_string(m_sheet, m_row, col, v.text.toUtf8().constData(), f);
            shown = QStringLiteral("00.00.0000");
        } else if ((v.type == Value::Type::Number || spec.startsWith(u'N')) && v.toNumber(&n, locale)) {
            rc = worksheet_write_number(m_sheet, m_row, col, n, f);
            shown = locale.toString(n, 'f', spec.startsWith(u'N') ? spec.mid(1).toInt() : 2);
        } else if (v.type == Value::Type::Boolean) {
            rc = worksheet_write_boolean(m_sheet, m_row, col, v.number != 0, f);
            shown = QStringLiteral("FALSE");
        } else {
            shown = v.toText(locale);
            rc = worksheet_write_string(m_sheet, m_row, col, shown.toUtf8().constData(), f);
        }
        if (rc != LXW_NO_ERROR)
            m_failed = true;
        while (m_widths.size() <= int(col))
            m_widths.append(8.0);
        // The ten characters of a date give 10 * 1.1 + 2 = 13; widths stay between 8 and 60.
        m_widths[col] = qMin(60.0, qMax(m_widths[col], shown.size() * 1.1 + 2));
    }
    ++m_row;
}

bool XlsxExport::commit(QString* error) {
    if (!m_book) {
        *error = QStringLiteral("%1: the workbook cannot be created").arg(QDir::toNativeSeparators(m_path));
        return false;
    }
    for (int i = 0; i < m_widths.size(); ++i)
        worksheet_set_column(m_sheet, lxw_col_t(i), lxw_col_t(i), m_widths[i], nullptr);
    const lxw_error rc = workbook_close(m_book);
    m_book = nullptr;
    m_sheet = nullptr;
    m_formats.clear();
    if (rc != LXW_NO_ERROR || m_failed) {
        QFile::remove(m_partPath);
        *error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(m_path),
                                              QString::fromUtf8(lxw_strerror(rc)));
        return false;
    }
    // Replaced in one step: an earlier workbook of the same name stays whole until this one is.
    if (::rename(QFile::encodeName(m_partPath).constData(), QFile::encodeName(m_path).constData()) != 0) {
        QFile::remove(m_partPath);
        *error = QStringLiteral("%1: cannot be replaced").arg(QDir::toNativeSeparators(m_path));
        return false;
    }
    return true;
}

void XlsxExport::discard() {
    if (m_book) {
        workbook_close(m_book);
        m_book = nullptr;
        m_sheet = nullptr;
    }
    QFile::remove(m_partPath);
}

} // namespace kvt::report
