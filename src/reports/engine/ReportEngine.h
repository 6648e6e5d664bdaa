#pragma once

#include <QString>

namespace kvt::report {

// Result codes of the engine that the print runs rely on.
namespace code {
inline constexpr int Ok = 0;
inline constexpr int Cancelled = -99;
inline constexpr int PageFull = -998;
inline constexpr int NextTable = -996;
inline constexpr int JobRunning = -1;
inline constexpr int NoJob = -2;
inline constexpr int ProjectUnreadable = -3;
inline constexpr int WrongProjectType = -4;
inline constexpr int OutputFailed = -5;
inline constexpr int NoPreview = -6;
inline constexpr int NotAvailable = -7;
} // namespace code

// Print modes and the export target option.
namespace mode {
inline constexpr int Printer = 0x100;
inline constexpr int Preview = 0x200;
inline constexpr int Export = 0x800;
} // namespace mode
inline constexpr int OptionExportTarget = 2;

// The operations a print run drives, one to one with the calls of the station's report binding.
// One job at a time; every call answers with the codes above.
class ReportEngine {
public:
    virtual ~ReportEngine() = default;

    virtual void clearFields() = 0;
    virtual void defineField(const QString& name, const QString& contents, quint32 type) = 0;
    virtual void defineVariable(const QString& name, const QString& contents, quint32 type) = 0;
    virtual void addTable(const QString& id, const QString& displayName) = 0;
    virtual void addRelation(const QString& child, const QString& parent, const QString& relationId,
                             const QString& displayName) = 0;
    virtual void addSortOrder(const QString& table, const QString& sortId, const QString& displayName) = 0;

    // Opens the designer for a project.
    virtual int design(const QString& title, int projectType, const QString& projectPath) = 0;
    virtual int setProjectPrinter(int projectType, const QString& projectPath, int printerIndex,
                                  const QString& printerName) = 0;
    virtual int start(int projectType, const QString& projectPath, int printMode, int boxType,
                      const QString& boxTitle) = 0;
    virtual int setOption(int index, const QString& value) = 0;
    virtual QString option(int index) const = 0;
    virtual void setExportParameter(int kind, const QString& format, const QString& key,
                                    const QString& value) = 0;
    // Lets the user choose the target; Cancelled when they do not.
    virtual int optionsDialog(const QString& text) = 0;
    virtual int printerSetup(int projectType, const QString& projectPath) = 0;

    // List projects: opens the next page. Label projects: prints one label with the current values.
    virtual int print() = 0;
    virtual int printFields() = 0;
    virtual int printFieldsEnd() = 0;
    // Whether the project uses the field; a name ending in "*" matches every name it begins.
    virtual bool isFieldUsed(const QString& name) const = 0;
    virtual int rootTableCount() const = 0;
    virtual QString currentTable() const = 0;
    virtual QString currentTableSortOrder() const = 0;
    virtual QString currentTableRelation() const = 0;
    virtual void setBoxText(const QString& text, int percent) = 0;
    virtual int end(int flags) = 0;
    virtual int showPreview(const QString& projectPath) = 0;
    virtual int deletePreviewFiles(const QString& projectPath) = 0;
    // Why the last call failed, naming the file where one is involved.
    virtual QString lastError() const = 0;
};

} // namespace kvt::report
