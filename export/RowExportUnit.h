#pragma once
// The row exporters: every export of a query result goes through
// TRowExporter. The report window takes a fresh exporter (a clone of a
// registered template, or an Excel exporter from the factory hook), calls
// Prepare, runs the statement again and feeds it the columns (AddColumn,
// then WriteHeader), each row (AddValue per column, then WriteRow) and the
// end (Finish). A run that ends by an error or a break calls Abandon
// instead, so that a cut-off export never looks complete.
//
// Rows are streamed: each row reaches the file (through a buffer) as it
// arrives; nothing but the current row is held.
//
// All export work runs on the GUI thread, one exporter at a time; nothing
// here takes a lock. Only a batch of prepared rows (TPreparedRows) is
// filled on another thread, and handed over whole.

#include "ByteBuffer.h"
#include "DravikForm.h"
#include "StringList.h"
#include "Variant.h"

#include <QAnyStringView>
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QAction;
namespace plat {
class SafeFile;
}
class QMenu;
class TSaveDialog;
class TGridColumns;
class TRowExporters;

// Asks where an export goes: fills the dialog's FileName and FilterIndex;
// false when the user cancelled.
using TExportFileChooser = std::function<bool(TSaveDialog& dialog)>;

// The values of rows made ready for an exporter away from the thread that
// writes its file (see TRowExporter::NewPreparedRows): the thread that
// reads the rows fills a batch value by value, in column order, and the
// exporter takes the whole batch. A batch is filled, written and emptied
// again, keeping its room; nothing in it refers to the rows' own buffers.
class TPreparedRows {
public:
    virtual ~TPreparedRows() = default;
    // A value as AddValue takes it.
    virtual void AddValue(const Variant& value) = 0;
    // The same for the common kinds, without a Variant: a number of a
    // Variant kind (varInteger, varDouble, ...), a date, and a text given as
    // its UTF-8 bytes (as QString::fromUtf8 reads them).
    virtual void AddNumber(double value, uint16_t kind) = 0;
    virtual void AddDate(TDateTime value) = 0;
    virtual void AddUTF8Text(const char* bytes, qsizetype length) = 0;
    // Ends the current row.
    virtual void EndRow() = 0;
    // Forgets every row, keeping the room.
    virtual void Clear() = 0;
    // An empty batch of the same kind.
    virtual std::unique_ptr<TPreparedRows> Another() const = 0;
    int Rows = 0;
};

class TRowExporter {
public:
    // Descendants call this first, then set Name, Extension, Title and their
    // flags. A collection given here receives (and owns) the new item.
    explicit TRowExporter(TRowExporters* collection = nullptr);
    // Closes an open file, ignoring an error of the close.
    virtual ~TRowExporter();
    TRowExporter(const TRowExporter&) = delete;
    TRowExporter& operator=(const TRowExporter&) = delete;

    // Finds and opens the target file: the preset FileName, or the choice
    // of ChooseFile; the folder is remembered per exporter. True when a file
    // is open; otherwise FailureText says why (empty when the user
    // cancelled). Shows nothing itself.
    virtual bool OpenFile();
    // Once before the statement runs; false: nothing is to be exported.
    virtual bool Prepare();
    // Once after the last AddColumn.
    virtual bool WriteHeader();
    // Whether the menu entry is enabled for a kind of result.
    virtual bool CanExport(int kind);
    // Once after the last row of a run that reached its end; Completed()
    // tells whether the output is whole.
    virtual void Finish();
    // Escapes or quotes one column name (isValue false) or value.
    virtual void FormatText(const QString& text, bool isValue, QString& result);
    // Once per exported column, in column order. gridItem is the column's
    // item in the report window's column list (-1 when there is none), so
    // that per-column metadata stays aligned past object columns.
    virtual void AddColumn(const QString& name, int32_t typeCode, int gridItem = -1);
    // Once per exported column of the current row.
    virtual void AddValue(const Variant& value);
    // Ends the current row.
    virtual void WriteRow();
    // A whole row of texts, for exporters without TypedValues: the same
    // output as AddValue of each text followed by WriteRow. Exporters whose
    // rows are plain lines write them here without a value list; one built
    // on those that changes AddValue or FormatText overrides this too.
    virtual void WriteTextRow(const QStringView* texts, int count);
    // The same row where a text may also come in Latin-1 or UTF-8 (a report
    // run gives the ASCII texts of its fetch buffer in Latin-1, unwidened):
    // the output of WriteTextRow with the texts in UTF-16. Exporters that
    // can write such bytes as they are override it.
    virtual void WriteCellRow(const QAnyStringView* texts, int count);
    // Exporters that can take their rows prepared on another thread give a
    // new, empty batch here (nil: rows only through AddValue or
    // WriteTextRow). WritePreparedRows writes a filled one: the same output
    // as AddValue of each of its values, with WriteRow after each row; it
    // may finish the batch's preparation on the way.
    virtual std::unique_ptr<TPreparedRows> NewPreparedRows() const { return nullptr; }
    virtual void WritePreparedRows(TPreparedRows&) {}
    // A fresh instance of the object's own class; no field is copied.
    virtual std::unique_ptr<TRowExporter> Clone() const = 0;
    // The run ended by an error or a break: closes the output and removes
    // what was written of it (only a file this exporter created).
    virtual void Abandon();

    // One line followed by CR LF: ANSI text with Encoding 0, else UTF-8.
    // Raises EFileError on a write error.
    void WriteLine(const QString& text);
    // The entries of a list joined by a separator as one line, as WriteLine
    // would write their joined text, without building that text.
    void WriteJoinedLine(const TStringList& fields, QChar separator);
    // Bytes as they are (byte-order marks).
    void WriteBytes(const QByteArray& bytes);
    void SetEncoding(uint8_t value) { Encoding = value; }
    // "MN-EXPORT-" + the upper-cased Name, Name as the English default.
    QString GetMenuCaption() const;
    // The folder last used by this exporter (settings "ExportDirectories").
    QString ExportDirectory() const;

    // Whether the run that fed this exporter wrote a complete file; false
    // after Abandon or a failed write or close.
    bool Completed() const { return completed_; }
    // A completed file that holds less than the result: rows, columns or
    // text beyond what the format holds were left out; Warnings say what.
    bool Partial = false;
    // The text of the last failure (write, close), empty when none.
    QString FailureText() const { return failureText_; }
    // What the user should know of a completed export (columns left out,
    // texts cut); the window shows them.
    QStringList Warnings;
    // Asks for the target when FileName is empty: the window lends its save
    // dialog. Without a chooser only a preset FileName can be written.
    TExportFileChooser ChooseFile;

    bool NumbersPlain = false;
    // Column names after FormatText(name, false); the object of each entry
    // is the Oracle type code (intptr_t).
    TStringList Columns;
    // The column names as given to AddColumn, before FormatText.
    QStringList ColumnHeadings;
    // The grid item index of each entry of Columns.
    std::vector<int> ColumnItems;
    // The formatted values of the row being built.
    TStringList Values;
    bool FileOpen = false;
    bool AnsiChosen = false;
    // 0 ANSI text, 1 UTF-8 (UTF-8 columns), 2 UTF-8 (UTF-16 columns).
    uint8_t Encoding = 0;
    QString TableName;
    QString Name;
    QString FileName;
    QString Extension;
    QString Title;
    bool TypedValues = false;
    // What the window lends the exporters that read more than names and
    // texts (the Excel exporters): the column list of the run (not owned;
    // may be nil) and the field styles of the current report (may be empty).
    const TGridColumns* GridColumns = nullptr;
    TFindColumnStyle FindColumnStyle;
    int64_t RowCount = 0;

    // The Oracle type code of a column of Columns.
    int32_t ColumnType(int index) const;
    // "Error saving <target>" with the reason, as the window shows a file
    // that could not be written.
    static QString SaveErrorText(const QString& target, const QString& reason);

protected:
    // For exporters that write their output themselves: how the output
    // ended (a failed save of a workbook is not a completed export).
    void SetCompleted(bool completed, const QString& failureText = QString())
    {
        completed_ = completed;
        failureText_ = failureText;
    }
    // Closes OutFile; false when a buffered write or the close failed.
    bool CloseFile();
    // Flushes the buffer to the file; raises EFileError on failure.
    void FlushBuffer();
    // Pieces of a line as WriteLine encodes them, ended by EndLine; raise
    // EFileError when no file is open.
    void AppendText(QStringView text);
    void AppendASCII(char c);
    // The common value of a delimited line in one step: the separator before
    // it (when there is one) and the text between double quotes, for a text
    // and separator all ASCII with neither a double quote nor a CR in the
    // text. False, with nothing appended, for any other.
    bool AppendQuotedASCII(QStringView text, const QChar* separator);
    bool AppendQuotedASCII(QLatin1StringView text, const QChar* separator);
    void EndLine();

    // The output of the text exporters. It is written beside the target and
    // takes the target's place only when the export completes, so that a
    // cut-off export never replaces a file or looks complete.
    std::unique_ptr<plat::SafeFile> OutFile;

private:
    void appendText(QStringView text);
    void discardFile();
    plat::ByteBuffer buffer_; // the bytes on their way to the file
    // WriteCellRow's texts in UTF-16, kept for the next row.
    QString cellChars_;
    std::vector<qsizetype> cellEnds_;
    std::vector<QStringView> cellViews_;
    bool completed_ = false;
    QString failureText_;
    friend class TRowExporters;
};

// The registered exporters; the items are owned and keep their order.
class TRowExporters {
public:
    TRowExporters() = default;
    ~TRowExporters();
    TRowExporters(const TRowExporters&) = delete;
    TRowExporters& operator=(const TRowExporters&) = delete;

    int Count() const { return int(items_.size()); }
    TRowExporter* GetItem(int index) const;
    // Frees every item.
    void Clear();
    // Takes ownership; the item's index is its position.
    TRowExporter* Add(std::unique_ptr<TRowExporter> item);
    int IndexOf(const TRowExporter* item) const;
    // The first item whose Name equals the name, case ignored; nil when none.
    TRowExporter* FindByName(const QString& name) const;
    // Clears the menu and adds one entry per exporter in collection order,
    // leaving out every exporter titled skipTitle (when not empty). Entries:
    // caption GetMenuCaption, enabled by CanExport(kind), property "tag" the
    // exporter's index; a triggered entry calls the handler with its action.
    // Part of the window library qz_exportui.
    void FillExportMenu(QMenu* menu, int kind, const QString& skipTitle,
                        const std::function<void(QAction*)>& handler) const;

private:
    std::vector<std::unique_ptr<TRowExporter>> items_;
};

// The program's registered templates: CSV, TSV, HTML, XML and SQL, in this
// order; created on first use and kept for the life of the process. They
// are never exported to, only cloned.
TRowExporters& RowExporters();
// The end of the unit (run when the process ends): frees the templates
// between the trace lines "Finalization RowExportUnit" and "Finalization
// RowExportUnit done" of the debug log.
void FinalizeRowExportUnit();

// The Excel exporters live in units of their own; they register a factory
// here when they are linked ("Excel" for .xls, "Excel2007" for .xlsx). A
// name without a factory gives nil.
using TRowExporterFactory = std::unique_ptr<TRowExporter> (*)();
void RegisterExporterFactory(const QString& name, TRowExporterFactory factory);
std::unique_ptr<TRowExporter> CreateRegisteredExporter(const QString& name);

// IsLocalNumber: not empty, starts with a sign or digit, holds the locale's
// decimal separator and reads as a number once its first thousand separator
// is removed.
bool IsLocalNumber(const QString& text);
// A locale number text in plain form: thousand separators removed, the
// first decimal separator turned into ".".
QString PlainNumberText(const QString& text);
