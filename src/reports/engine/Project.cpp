/*
 * Converts report projects between memory and their file form, and computes where labels lie on a
 * sheet. serialize() builds three header lines and an indented JSON body; read() checks the header
 * in order, takes the rest as JSON and fills either the list or the label half of a Project, as
 * the type line says. Each writing helper ending in Json has a reading partner ending in Of, and
 * the two must use the same keys. The readers are lenient: a missing, mistyped or out-of-range
 * value gets a default and no message. Whether a label sheet fits its paper is judged separately,
 * by fitProblem().
 */
#include "reports/engine/Project.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTextStream>

namespace kvt::report {

// Splits the running index into sheet and place on the sheet, then steps by the pitch from the
// first label's corner. With the default 3 x 8 sheet, index 25 is place 1 of sheet 1: column 1,
// row 0 when filling across (x = 7 + 66 = 73, y = 13), but column 0, row 1 when filling down (x =
// 7, y = 13 + 34 = 47).
LabelSheet::Slot LabelSheet::slot(int index) const {
    // The lower bounds of 1 here and below keep a sheet without columns or rows from dividing by
    // zero.
    const int per = qMax(1, perSheet());
    const int onSheet = index % per;
    const int col = order == FillOrder::Across ? onSheet % qMax(1, columns) : onSheet / qMax(1, rows);
    const int row = order == FillOrder::Across ? onSheet / qMax(1, columns) : onSheet % qMax(1, rows);
    return {index / per, firstX + col * pitchX, firstY + row * pitchY};
}

// The checks go from the simplest to the overall extent, and the first problem found is the one
// returned. Text is returned untranslated and without the file's name; the caller puts the path in
// front.
QString LabelSheet::fitProblem() const {
    if (columns < 1 || rows < 1 || labelWidth <= 0 || labelHeight <= 0)
        return QStringLiteral("the sheet has no labels");
    // The pitch runs from one label's left edge to the next one's, so it must be at least the
    // label's width. With a single column it is never stepped and may hold any value.
    if (pitchX < labelWidth && columns > 1)
        return QStringLiteral("labels overlap across");
    if (pitchY < labelHeight && rows > 1)
        return QStringLiteral("labels overlap down");
    // Far edges of the last column and row. The default sheet needs 7 + 2 * 66 + 63.5 = 202.5 mm
    // across and 13 + 7 * 34 + 33.9 = 284.9 mm down, which fits 210 x 297. The 0.01 mm of slack
    // below absorbs rounding, so labels ending exactly at the paper's edge pass.
    const double right = firstX + (columns - 1) * pitchX + labelWidth;
    const double bottom = firstY + (rows - 1) * pitchY + labelHeight;
    if (firstX < 0 || firstY < 0 || right > paperWidthMm + 0.01 || bottom > paperHeightMm + 0.01)
        return QStringLiteral("the labels do not fit the paper (%1 x %2 mm needed, paper %3 x %4 mm)")
            .arg(right, 0, 'f', 1)
            .arg(bottom, 0, 'f', 1)
            .arg(paperWidthMm, 0, 'f', 1)
            .arg(paperHeightMm, 0, 'f', 1);
    return {};
}

namespace projectfile {
namespace {

// read() compares this as a prefix and expects four space-separated words in the whole line, so a
// mark with more or fewer than three words needs that count changed too.
const char* const Mark = "KVT420 report project";

// The enum's number is the index into the names, without a bounds check: the list must have a name
// for each enumerator, in the order of its declaration.
template <typename E> QString enumName(E value, std::initializer_list<const char*> names) {
    return QLatin1String(std::data(names)[int(value)]);
}
// Reverse of enumName(): the position of the matching name becomes the enum value. Case does not
// matter, and a missing key or a value that is no string reads as empty text, matches no name and
// gives the fallback.
template <typename E> E enumValue(const QJsonValue& v, std::initializer_list<const char*> names, E fallback) {
    int i = 0;
    for (const char* n : names) {
        if (v.toString().compare(QLatin1String(n), Qt::CaseInsensitive) == 0)
            return E(i);
        ++i;
    }
    return fallback;
}
// The name lists are macros so that writer and reader expand the same braced list. Their order
// follows the enums in Project.h; a new enumerator needs its name at the same position, and
// renaming an entry makes existing files fall back to the default.
#define ALIGNS                                                                                               \
    { "left", "center", "right" }
#define AGGREGATES                                                                                           \
    { "none", "sum", "count", "average", "min", "max" }
#define SCOPES                                                                                               \
    { "table", "page", "report", "group" }
#define KINDS                                                                                                \
    { "text", "barcode", "line", "rect" }
#define SYMBOLOGIES                                                                                          \
    { "code128", "ean13", "code39", "qr", "datamatrix" }

// A value outside the range is replaced by the fallback, not moved to the nearest limit: a font
// size of 100 with the limits 3 to 72 becomes the default 9, not 72. Text in place of a number
// gives the fallback as well.
double number(const QJsonObject& o, const char* key, double fallback, double min = -1e6, double max = 1e6) {
    const double v = o.value(QLatin1String(key)).toDouble(fallback);
    return (v >= min && v <= max) ? v : fallback;
}

QJsonObject fontJson(const FontSpec& f) {
    return {{"family", f.family}, {"size", f.sizePt}, {"bold", f.bold}, {"italic", f.italic}};
}
// Starts from a default FontSpec, so a line or column without a "font" object still gets a usable
// font.
FontSpec fontOf(const QJsonValue& v) {
    FontSpec f;
    const QJsonObject o = v.toObject();
    f.family = o.value(QLatin1String("family")).toString(f.family);
    f.sizePt = number(o, "size", f.sizePt, 3, 72);
    f.bold = o.value(QLatin1String("bold")).toBool();
    f.italic = o.value(QLatin1String("italic")).toBool();
    return f;
}

QJsonArray linesJson(const QList<TextLine>& lines) {
    QJsonArray a;
    for (const TextLine& l : lines)
        a.append(QJsonObject{
            {"expr", l.expression}, {"align", enumName(l.align, ALIGNS)}, {"font", fontJson(l.font)}});
    return a;
}
// An absent or mistyped array gives no lines. An entry that is no object still gives a line, with
// an empty expression, so the count of lines is kept.
QList<TextLine> linesOf(const QJsonValue& v) {
    QList<TextLine> out;
    for (const QJsonValue& e : v.toArray()) {
        const QJsonObject o = e.toObject();
        out.append({o.value(QLatin1String("expr")).toString(),
                    enumValue(o.value(QLatin1String("align")), ALIGNS, Align::Left),
                    fontOf(o.value(QLatin1String("font")))});
    }
    return out;
}

// Calls itself for the sub-tables, so the nesting of the JSON is that of the sections. Unlike
// tableOf() it sets no limit on the depth.
QJsonObject tableJson(const TableSection& t) {
    QJsonArray cols;
    for (const Column& c : t.columns) {
        QJsonObject col{{"title", c.title},
                        {"expr", c.expression},
                        {"format", c.format},
                        {"width", c.widthMm},
                        {"align", enumName(c.align, ALIGNS)},
                        {"font", fontJson(c.font)},
                        {"aggregate", enumName(c.aggregate, AGGREGATES)},
                        {"scope", enumName(c.scope, SCOPES)}};
        // The optional texts, like the group below, are written only when set; tableOf() reads a
        // missing key as empty, so leaving them out loses nothing.
        if (!c.subtotalText.isEmpty())
            col.insert(QStringLiteral("subtotal"), c.subtotalText);
        if (!c.totalText.isEmpty())
            col.insert(QStringLiteral("total"), c.totalText);
        cols.append(col);
    }
    QJsonArray subs;
    for (const TableSection& s : t.subTables)
        subs.append(tableJson(s));
    QJsonObject o{{"table", t.table},     {"relation", t.relation}, {"sort", t.sortOrder},
                  {"indent", t.indentMm}, {"header", t.header},     {"columns", cols},
                  {"subtables", subs}};
    if (!t.groupBy.isEmpty())
        o.insert(QStringLiteral("group"), t.groupBy);
    return o;
}
// Root tables come in with depth 0, and each level of sub-tables adds one.
TableSection tableOf(const QJsonObject& o, int depth) {
    TableSection t;
    t.table = o.value(QLatin1String("table")).toString();
    t.relation = o.value(QLatin1String("relation")).toString();
    t.sortOrder = o.value(QLatin1String("sort")).toString();
    t.groupBy = o.value(QLatin1String("group")).toString();
    t.indentMm = number(o, "indent", 0, 0, 200);
    // A table without the key prints its header; only an explicit false turns it off.
    t.header = o.value(QLatin1String("header")).toBool(true);
    for (const QJsonValue& e : o.value(QLatin1String("columns")).toArray()) {
        const QJsonObject c = e.toObject();
        Column col;
        col.title = c.value(QLatin1String("title")).toString();
        col.expression = c.value(QLatin1String("expr")).toString();
        col.format = c.value(QLatin1String("format")).toString();
        col.widthMm = number(c, "width", col.widthMm, 1, 1000);
        col.align = enumValue(c.value(QLatin1String("align")), ALIGNS, Align::Left);
        col.font = fontOf(c.value(QLatin1String("font")));
        col.aggregate = enumValue(c.value(QLatin1String("aggregate")), AGGREGATES, Aggregate::None);
        col.scope = enumValue(c.value(QLatin1String("scope")), SCOPES, SumScope::Table);
        col.subtotalText = c.value(QLatin1String("subtotal")).toString();
        col.totalText = c.value(QLatin1String("total")).toString();
        t.columns.append(col);
    }
    // The limit also bounds the recursion on a hand-made file: sections at depth 4 are still read
    // with their columns, but their own sub-tables are dropped without a message.
    if (depth < 4) // deeper nesting than a station's data has is cut off
        for (const QJsonValue& e : o.value(QLatin1String("subtables")).toArray())
            t.subTables.append(tableOf(e.toObject(), depth + 1));
    return t;
}

QJsonObject listJson(const ListProject& l) {
    const PageSetup& p = l.page;
    QJsonArray tables;
    for (const TableSection& t : l.tables)
        tables.append(tableJson(t));
    return {{"page", QJsonObject{{"width", p.widthMm},
                                 {"height", p.heightMm},
                                 {"left", p.marginLeft},
                                 {"top", p.marginTop},
                                 {"right", p.marginRight},
                                 {"bottom", p.marginBottom}}},
            {"pageheader", linesJson(l.pageHeader)},
            {"title", linesJson(l.title)},
            {"summary", linesJson(l.summary)},
            {"pagefooter", linesJson(l.pageFooter)},
            {"tables", tables}};
}
// The fallbacks repeat the defaults of PageSetup and must change together with them. Margins are
// checked one by one, not against the paper's size.
ListProject listOf(const QJsonObject& o) {
    ListProject l;
    const QJsonObject p = o.value(QLatin1String("page")).toObject();
    l.page.widthMm = number(p, "width", 210, 20, 2000);
    l.page.heightMm = number(p, "height", 297, 20, 2000);
    l.page.marginLeft = number(p, "left", 15, 0, 100);
    l.page.marginTop = number(p, "top", 12, 0, 100);
    l.page.marginRight = number(p, "right", 15, 0, 100);
    l.page.marginBottom = number(p, "bottom", 12, 0, 100);
    l.pageHeader = linesOf(o.value(QLatin1String("pageheader")));
    l.title = linesOf(o.value(QLatin1String("title")));
    l.summary = linesOf(o.value(QLatin1String("summary")));
    l.pageFooter = linesOf(o.value(QLatin1String("pagefooter")));
    for (const QJsonValue& e : o.value(QLatin1String("tables")).toArray())
        l.tables.append(tableOf(e.toObject(), 0));
    return l;
}

QJsonObject labelJson(const LabelProject& l) {
    const LabelSheet& s = l.sheet;
    QJsonArray items;
    for (const LabelItem& i : l.items)
        items.append(QJsonObject{{"kind", enumName(i.kind, KINDS)},
                                 {"x", i.x},
                                 {"y", i.y},
                                 {"w", i.w},
                                 {"h", i.h},
                                 {"expr", i.expression},
                                 {"align", enumName(i.align, ALIGNS)},
                                 {"font", fontJson(i.font)},
                                 {"symbology", enumName(i.symbology, SYMBOLOGIES)},
                                 {"text", i.humanReadable}});
    return {{"sheet", QJsonObject{{"paperwidth", s.paperWidthMm},
                                  {"paperheight", s.paperHeightMm},
                                  {"columns", s.columns},
                                  {"rows", s.rows},
                                  {"firstx", s.firstX},
                                  {"firsty", s.firstY},
                                  {"pitchx", s.pitchX},
                                  {"pitchy", s.pitchY},
                                  {"labelwidth", s.labelWidth},
                                  {"labelheight", s.labelHeight},
                                  {"order", s.order == FillOrder::Across ? "across" : "down"}}},
            {"items", items}};
}
// Here the fallbacks come from a fresh LabelSheet, so its defaults need no second copy.
LabelProject labelOf(const QJsonObject& o) {
    LabelProject l;
    const QJsonObject s = o.value(QLatin1String("sheet")).toObject();
    LabelSheet& t = l.sheet;
    t.paperWidthMm = number(s, "paperwidth", t.paperWidthMm, 10, 2000);
    t.paperHeightMm = number(s, "paperheight", t.paperHeightMm, 10, 2000);
    // The range is checked before the fraction is cut off, so the result is at least 1: 2.7
    // becomes 2, while 0.5 is out of range and gives the default.
    t.columns = int(number(s, "columns", t.columns, 1, 100));
    t.rows = int(number(s, "rows", t.rows, 1, 200));
    // Negative offsets and, below, label sizes of 0 pass the reader; fitProblem() is what turns
    // such a sheet down.
    t.firstX = number(s, "firstx", t.firstX);
    t.firstY = number(s, "firsty", t.firstY);
    t.pitchX = number(s, "pitchx", t.pitchX, 0, 2000);
    t.pitchY = number(s, "pitchy", t.pitchY, 0, 2000);
    t.labelWidth = number(s, "labelwidth", t.labelWidth, 0, 2000);
    t.labelHeight = number(s, "labelheight", t.labelHeight, 0, 2000);
    // Unlike the other names this one is compared with its case, and whatever is not exactly
    // "down" means across.
    t.order = s.value(QLatin1String("order")).toString() == QLatin1String("down") ? FillOrder::Down
                                                                                  : FillOrder::Across;
    for (const QJsonValue& e : o.value(QLatin1String("items")).toArray()) {
        const QJsonObject i = e.toObject();
        LabelItem item;
        item.kind = enumValue(i.value(QLatin1String("kind")), KINDS, LabelItem::Kind::Text);
        item.x = number(i, "x", 0);
        item.y = number(i, "y", 0);
        item.w = number(i, "w", 10, 0, 2000);
        item.h = number(i, "h", 5, 0, 2000);
        item.expression = i.value(QLatin1String("expr")).toString();
        item.align = enumValue(i.value(QLatin1String("align")), ALIGNS, Align::Left);
        item.font = fontOf(i.value(QLatin1String("font")));
        item.symbology = enumValue(i.value(QLatin1String("symbology")), SYMBOLOGIES, Symbology::Code128);
        item.humanReadable = i.value(QLatin1String("text")).toBool(true);
        l.items.append(item);
    }
    return l;
}

// Returns an empty string only so that callers can write "return fail(...), std::nullopt" in one
// statement. `error` may be null; then the reason is dropped.
QString fail(QString* error, const QString& path, const QString& why) {
    if (error)
        *error = QStringLiteral("%1: %2").arg(QFileInfo(path).filePath(), why);
    return {};
}

} // namespace

// The header is put together by hand because read() and sortExpression() find it by counting
// lines. The sort line must therefore hold no line break of its own: the JSON is taken from right
// after the third one.
QByteArray serialize(const Project& p) {
    QByteArray out = QByteArray(Mark) + ' ' + QByteArray::number(Version) + '\n';
    out += p.type == ProjectType::Label ? "TYPE=LABEL\n" : "TYPE=LIST\n";
    // An empty sort line is written as the default one, so the header keeps three filled lines.
    out += (p.sortLine.isEmpty() ? QStringLiteral("SORT=default") : p.sortLine).toUtf8() + '\n';
    const QJsonObject body = p.type == ProjectType::Label ? labelJson(p.label) : listJson(p.list);
    out += QJsonDocument(body).toJson(QJsonDocument::Indented);
    return out;
}

// The file is opened in binary mode, so the positions counted here are bytes of the file. Nothing
// is returned until header and body have both passed.
std::optional<Project> read(const QString& path, QString* error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return fail(error, path, f.errorString()), std::nullopt;
    // Checked before reading, so that a huge file picked by mistake is not loaded into memory.
    if (f.size() > 16 * 1024 * 1024)
        return fail(error, path, QStringLiteral("file too large for a report project")), std::nullopt;
    const QByteArray all = f.readAll();
    QList<QByteArray> head;
    qsizetype pos = 0;
    for (int i = 0; i < 3; ++i) {
        const qsizetype nl = all.indexOf('\n', pos);
        if (nl < 0)
            return fail(error, path, QStringLiteral("not a report project (header incomplete)")),
                   std::nullopt;
        // Trimming also takes off the carriage return of files saved with Windows line ends.
        head.append(all.mid(pos, nl - pos).trimmed());
        pos = nl + 1;
    }
    // "KVT420 report project 1" splits into four words, the last being the version. The count
    // turns away a line with the mark alone or with further words after the version.
    const QList<QByteArray> mark = head[0].split(' ');
    if (!head[0].startsWith(Mark) || mark.size() != 4)
        return fail(error, path, QStringLiteral("not a report project of this program")), std::nullopt;
    bool ok = false;
    const int version = mark.last().toInt(&ok);
    // Versions newer than this program's are refused rather than read in part.
    if (!ok || version < 1 || version > Version)
        return fail(error, path,
                    QStringLiteral("project format %1 is not known").arg(QString::fromLatin1(mark.last()))),
               std::nullopt;
    Project p;
    if (head[1] == "TYPE=LABEL")
        p.type = ProjectType::Label;
    else if (head[1] != "TYPE=LIST")
        return fail(error, path, QStringLiteral("unknown project type")), std::nullopt;
    p.sortLine = QString::fromUtf8(head[2]);
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(all.mid(pos), &pe);
    // The parser counts from the start of the body; adding `pos` gives the place in the whole
    // file. A body that parses but is an array is refused too.
    if (pe.error != QJsonParseError::NoError || !doc.isObject())
        return fail(error, path,
                    QStringLiteral("damaged at byte %1 (%2)").arg(pos + pe.offset).arg(pe.errorString())),
               std::nullopt;
    if (p.type == ProjectType::Label)
        p.label = labelOf(doc.object());
    else
        p.list = listOf(doc.object());
    return p;
}

// The steps run in order and stop at the first failure. Without a successful commit() QSaveFile
// drops its temporary file, so an existing project stays as it was.
bool write(const QString& path, const Project& project, QString* error) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(serialize(project)) < 0 || !f.commit()) {
        fail(error, path, f.errorString());
        return false;
    }
    return true;
}

// Reads the third line directly, without checking the mark, the type or the body. A file that
// cannot be opened or has fewer than three lines gives the same empty answer as one without a
// sort.
QString sortExpression(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QTextStream in(&f);
    in.setEncoding(QStringConverter::Utf8);
    QString line;
    for (int i = 0; i < 3; ++i) {
        if (in.atEnd())
            return {};
        line = in.readLine();
    }
    if (line.isEmpty() || line.contains(QLatin1String("default")))
        return {};
    // Cuts off the five characters of "SORT=": "SORT=Name" gives "Name".
    return line.mid(5);
}

} // namespace projectfile
} // namespace kvt::report
