#pragma once

#include "reports/engine/Project.h"

#include <QList>
#include <QString>
#include <QTemporaryFile>
#include <memory>

namespace kvt::report {

// One drawing instruction of a laid-out page, in millimetres from the paper's top-left corner.
struct Primitive {
    enum class Kind : quint8 { Text, Line, Box, Fill };
    Kind kind = Kind::Text;
    float x = 0, y = 0, w = 0, h = 0; // a line runs from (x, y) to (x + w, y + h)
    QString text;                     // may hold PageCountMark
    FontSpec font;
    Align align = Align::Left;
    // A number (a weight, a sum): never cut short. Too wide for its box, it is drawn smaller, and
    // past that beyond its box; other texts end in "…".
    bool whole = false;
};

struct Page {
    double widthMm = 210.0;
    double heightMm = 297.0;
    QList<Primitive> items;
};

// The laid-out pages of one job, kept in a temporary file (the preview file) so that only the page
// being laid out or shown is in memory, however long the report.
class PageStore {
public:
    // The file lies in `folder` (the system's temporary folder when empty).
    explicit PageStore(const QString& folder = {});
    ~PageStore();
    PageStore(const PageStore&) = delete;

    // False when the file cannot be written (disk full).
    bool append(const Page& page);
    int count() const { return int(m_offsets.size()); }
    // Page 0..count()-1; an empty page when it cannot be read.
    Page page(int index) const;
    QString fileName() const;
    // Removes the file; the store is empty afterwards.
    void remove();
    bool failed() const { return m_failed; }

private:
    std::unique_ptr<QTemporaryFile> m_file;
    QList<qint64> m_offsets;
    bool m_failed = false;
};

// Replaces the page-count mark of a text with the count.
QString withPageCount(const QString& text, int pageCount);

} // namespace kvt::report
