#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace kvt::report {

// All lengths in millimetres.
enum class Align { Left, Center, Right };
enum class Aggregate { None, Sum, Count, Average, Min, Max };
// Group: the rows since the group expression of the table last changed (subtotals, e.g. per supplier).
enum class SumScope { Table, Page, Report, Group };

struct FontSpec {
    QString family = QStringLiteral("DejaVu Sans");
    double sizePt = 9.0;
    bool bold = false;
    bool italic = false;
    // Height of one line of this font, with the leading.
    double lineHeightMm() const { return sizePt * 25.4 / 72.0 * 1.3; }
};

// One line of free text (page header, title, summary, page footer).
struct TextLine {
    QString expression;
    Align align = Align::Left;
    FontSpec font;
};

// Column formats: "" (as it comes), "N<d>" number with d decimals, "D" date (yyyymmdd text or day
// number), "T" time (hhmmss text).
struct Column {
    QString title;
    QString expression;
    QString format;
    double widthMm = 25.0;
    Align align = Align::Left;
    FontSpec font;
    Aggregate aggregate = Aggregate::None;
    SumScope scope = SumScope::Table;
    // Printed in this column on its table's subtotal lines and on its total line where the column
    // has no aggregate there: an expression over the last row of the group or table, in which
    // Count() is the number of its rows (the supplier's name and deliveries under its sum).
    QString subtotalText;
    QString totalText;
};

// A root table, or a sub-table reached through a relation from its parent section's row.
struct TableSection {
    QString table;     // table id, for a sub-table its child table
    QString relation;  // relation id of a sub-table; empty for a root table
    QString sortOrder; // "Column ASC" / "Column DESC" or empty
    // When set, a subtotal line of the Group-scoped columns follows each run of rows with the same
    // value of this expression (the rows must come sorted by it).
    QString groupBy;
    double indentMm = 0.0;
    bool header = true;
    QList<Column> columns;
    QList<TableSection> subTables;
};

struct PageSetup {
    double widthMm = 210.0;
    double heightMm = 297.0;
    double marginLeft = 15.0, marginTop = 12.0, marginRight = 15.0, marginBottom = 12.0;
};

struct ListProject {
    PageSetup page;
    QList<TextLine> pageHeader, title, summary, pageFooter;
    QList<TableSection> tables;
};

enum class FillOrder { Across, Down };

struct LabelSheet {
    double paperWidthMm = 210.0, paperHeightMm = 297.0;
    int columns = 3, rows = 8;
    double firstX = 7.0, firstY = 13.0;
    double pitchX = 66.0, pitchY = 34.0;
    double labelWidth = 63.5, labelHeight = 33.9;
    FillOrder order = FillOrder::Across;

    int perSheet() const { return columns * rows; }
    // Top-left corner of label `index` (0-based, counted over all sheets) on its sheet.
    struct Slot {
        int sheet;
        double x, y;
    };
    Slot slot(int index) const;
    // Empty when the labels fit the paper, otherwise why not.
    QString fitProblem() const;
};

enum class Symbology { Code128, Ean13, Code39, Qr, DataMatrix };

struct LabelItem {
    enum class Kind { Text, Barcode, Line, Rect };
    Kind kind = Kind::Text;
    double x = 0, y = 0, w = 10, h = 5; // inside the label
    QString expression;
    Align align = Align::Left;
    FontSpec font;
    Symbology symbology = Symbology::Code128;
    bool humanReadable = true;
};

struct LabelProject {
    LabelSheet sheet;
    QList<LabelItem> items;
};

enum class ProjectType { Label = 1, List = 2 };

struct Project {
    ProjectType type = ProjectType::List;
    QString sortLine; // the third line as written, "SORT=..." or "SORT=default"
    ListProject list;
    LabelProject label;
};

// A project file: three header lines (format mark with version, project type, sort line), then a
// JSON body. Reading never throws: a damaged or foreign file gives nullopt and a message naming it.
namespace projectfile {

inline constexpr int Version = 1;
std::optional<Project> read(const QString& path, QString* error);
QByteArray serialize(const Project& project);
// Writes next to the file and renames it into place; false with a message on failure.
bool write(const QString& path, const Project& project, QString* error);
// The sort expression of the third line as a station reads it: empty for none or "default".
QString sortExpression(const QString& path);

} // namespace projectfile
} // namespace kvt::report
