/*
 * Keeps finished pages in a temporary file and reads single ones back by index. Memory holds only
 * the offset of each page, and the two stream operators must agree on field order and types. After
 * a failed open or write the store takes no more pages.
 */
#include "reports/engine/Page.h"

#include "reports/engine/Expression.h"

#include <QDataStream>
#include <QDir>

namespace kvt::report {

namespace {
QDataStream& operator<<(QDataStream& s, const Primitive& p) {
    // The style byte adds 1 for bold, 2 for italic and 4 for whole, so a bold number has 5.
    s << quint8(p.kind) << p.x << p.y << p.w << p.h << p.text << p.font.family << float(p.font.sizePt)
      << quint8((p.font.bold ? 1 : 0) | (p.font.italic ? 2 : 0) | (p.whole ? 4 : 0)) << quint8(p.align);
    return s;
}
QDataStream& operator>>(QDataStream& s, Primitive& p) {
    quint8 kind = 0, style = 0, align = 0;
    float size = 0;
    s >> kind >> p.x >> p.y >> p.w >> p.h >> p.text >> p.font.family >> size >> style >> align;
    p.kind = Primitive::Kind(kind);
    p.font.sizePt = size;
    p.font.bold = style & 1;
    p.font.italic = style & 2;
    p.whole = style & 4;
    // Larger values are capped to stay within the range of Align.
    p.align = Align(qMin<quint8>(align, 2));
    return s;
}
} // namespace

PageStore::PageStore(const QString& folder) {
    const QString dir = folder.isEmpty() ? QDir::tempPath() : folder;
    m_file =
        std::make_unique<QTemporaryFile>(QDir(dir).filePath(QStringLiteral("kvt420-preview-XXXXXX.pages")));
    m_failed = !m_file->open();
}

PageStore::~PageStore() = default;

bool PageStore::append(const Page& page) {
    if (m_failed)
        return false;
    const qint64 at = m_file->size();
    // page() moves the same file position, so each append goes back to the end.
    m_file->seek(at);
    QDataStream out(m_file.get());
    out.setVersion(QDataStream::Qt_6_4);
    out << page.widthMm << page.heightMm << qint32(page.items.size());
    for (const Primitive& p : page.items)
        out << p;
    if (out.status() != QDataStream::Ok || !m_file->flush()) {
        m_failed = true;
        return false;
    }
    // Recorded only after a successful flush, so a half-written page never gets an index.
    m_offsets.append(at);
    return true;
}

Page PageStore::page(int index) const {
    Page p;
    // After remove() the offsets are empty, so this returns before the missing file is touched.
    if (index < 0 || index >= m_offsets.size() || !m_file->isOpen())
        return p;
    m_file->seek(m_offsets[index]);
    QDataStream in(m_file.get());
    in.setVersion(QDataStream::Qt_6_4);
    qint32 n = 0;
    in >> p.widthMm >> p.heightMm >> n;
    // The bound keeps a damaged count from reserving huge memory.
    p.items.reserve(qBound(0, int(n), 100000));
    for (qint32 i = 0; i < n && in.status() == QDataStream::Ok; ++i) {
        Primitive prim;
        in >> prim;
        p.items.append(prim);
    }
    return p;
}

QString PageStore::fileName() const {
    return m_file ? m_file->fileName() : QString();
}

void PageStore::remove() {
    if (m_file)
        m_file->remove();
    m_file.reset();
    m_offsets.clear();
    m_failed = true;
}

QString withPageCount(const QString& text, int pageCount) {
    if (!text.contains(PageCountMark))
        return text;
    QString t = text;
    return t.replace(PageCountMark, QString::number(pageCount));
}

} // namespace kvt::report
