#pragma once
// The .xlsx package writer: an Office Open XML workbook written without any
// spreadsheet program. Every part is streamed straight into the zip archive
// as it is produced, in this order: the package relationships, each sheet
// (row by row, while it is written), the content types, the document
// properties, the workbook relationships, the shared strings, the styles and
// the workbook. The archive replaces the target only when SavePackage
// succeeds; an abandoned or failed package leaves the target as it was.
//
// Cells from data are always literal: a text becomes a shared string or an
// inline string whatever it begins with ("=", "[QZ-FORMULA]=", ...).
// Texts that repeat go into the shared strings; a column whose first texts
// hardly repeat, and every new text once the table holds MaxSharedStrings,
// is written in its cell instead, so that memory does not grow with the
// rows of a large export. Formulas come only
// from WriteFormulaRow, the typed call the exporter's totals row uses.
//
// One package per object, fed from one thread. Every routine that can fail
// returns false and leaves the reason in ErrorText().

#include "Variant.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TBytePool;
namespace xlsx {
class ZipWriter;
} // namespace xlsx

// The letters of a column index (from 0): A..Z, AA..ZZ, AAA..XFD; empty
// outside the sheet's 16384 columns.
QString XLSXColumnLetter(int index);

// How a finished workbook is opened when SavePackage is asked to: the
// desktop's program for the file type. Tests put their own in its place; an
// empty function restores the desktop's.
using TXLSXOpener = std::function<bool(const QString& path)>;
void SetXLSXOpener(TXLSXOpener opener);

class TXLSXFile {
public:
    static constexpr int MaxRows = 1048576;
    static constexpr int MaxColumns = 16384;
    // The longest text a cell holds, in UTF-16 units.
    static constexpr int MaxCellText = 32767;

    TXLSXFile();
    // A package that was not saved is dropped; the target stays untouched.
    ~TXLSXFile();
    TXLSXFile(const TXLSXFile&) = delete;
    TXLSXFile& operator=(const TXLSXFile&) = delete;

    // Starts a package for the file. An empty name gives a new workbook
    // "tmpNNN.xlsx" in this user's private temporary folder, after the old
    // ones there were removed. Writes the package relationships.
    bool NewPackage(const QString& fileName);
    // Starts the next sheet under a name made unique among the package's
    // sheets ("Report", "Report (1)", ...; case ignored) and writes its
    // head: the frozen header pane when HeaderCellStyle is set, and the
    // column widths given before. RowNumber starts at 1.
    bool NewSheet(const QString& name);
    // Appends one row (layout in the .cpp) and counts RowNumber up. A row
    // past the sheet's last (MaxRows) is refused, and so is a row of more
    // than MaxColumns values.
    bool WriteSheetRow(const std::vector<Variant>& values, bool headerRow);
    // Appends one row of formulas: formulas[i] is the formula (without "=")
    // of column i, none where it is empty. The spreadsheet computes them when
    // it opens the file.
    bool WriteFormulaRow(const std::vector<QString>& formulas);
    // Ends the sheet; its column styles and widths are forgotten.
    bool EndSheet();
    // Registers a number format code ("/" is stored as "\/"), once per code
    // (case ignored; the first bold flag stays), and gives its cell style
    // index: 2 + its place among the registered codes. The empty code is
    // the general format.
    int AddNumberFormat(const QString& code, bool bold);
    // AddNumberFormat(code, false), used for the numbers of a column (from 0).
    int SetColumnNumberFormat(int column, const QString& code);
    // The style index set for a column, -1 when none.
    int GetColumnStyle(int column) const;
    // The index of a text in the shared strings, in order of first use.
    int AddSharedString(const QString& text);
    // The most texts the shared strings hold; later new texts are inline.
    int MaxSharedStrings = 1 << 18;
    // One width per column (from the first) for the next sheet; -1 means no
    // width for that column.
    void SetColumnWidths(const std::vector<double>& widths);
    // Writes the remaining parts, puts the workbook in place of the target
    // and, when open is set, opens it in the desktop's program for the type.
    // False when either fails; Saved() tells which.
    bool SavePackage(bool open);

    // True once SavePackage put the workbook in place (even when opening it
    // then failed).
    bool Saved() const { return saved_; }
    // The file the package becomes.
    QString TargetPath() const { return TargetFolder + TargetName; }
    // Why the last routine failed.
    QString ErrorText() const { return error_; }
    // True once a row was refused because the sheet was full.
    bool RowLimitReached() const { return rowLimitReached_; }
    // Texts cut to MaxCellText since the package was made.
    int CutTexts() const { return cutTexts_; }
    // Shared strings so far, and the bytes they hold.
    int SharedStringCount() const;
    size_t SharedStringMemory() const;

    QString TargetName;
    // With its trailing "/".
    QString TargetFolder;
    // Number of the next row of the current sheet, from 1.
    int RowNumber = 1;
    QStringList SheetNames;
    // Cell styles of the exporter's dates, times and header; -1 until set.
    int DateStyle = -1;
    int DateTimeStyle = -1;
    int TimeStyle = -1;
    int HeaderCellStyle = -1;
    // Whether every date value has a day, as a database DATE has: a value
    // below 1 is then a time on 30 December 1899, not a time of day alone.
    bool DatesHaveDays = false;
    // The grid font the styles name.
    QString FontName = QStringLiteral("Microsoft Sans Serif");
    int FontSize = 10;

private:
    struct NumberFormat {
        QString code;
        bool bold;
    };

    bool fail(const QString& text);
    bool writePart(const std::string& path, const std::string& text);
    std::string contentTypesPart() const;
    std::string appPart() const;
    std::string corePart() const;
    std::string workbookRelsPart() const;
    std::string stylesPart() const;
    std::string workbookPart() const;
    bool writeSharedStringsPart();
    void writeCells(const std::vector<Variant>& values, bool headerRow);
    void writeTextCell(int column, const QString& text, int style);
    // The shared string for the escaped text in scratch_, or -1 when the
    // cell should hold the text itself.
    int sharedIndexFor(int column);
    void writeNumberCell(int column, double value, int style, bool single = false);
    const std::string& columnLetters(int column);
    // Writes '<c r="A1"' and the style attribute when there is one; the
    // caller closes the quote and adds the value.
    char* openCell(char* p, int column, int style);
    bool rowAllowed(size_t columns);

    std::unique_ptr<xlsx::ZipWriter> zip_;
    std::unique_ptr<TBytePool> strings_;
    std::vector<NumberFormat> NumberFormats;
    std::vector<double> ColumnWidths;
    std::vector<int> ColumnStyles;
    // How often the texts of each column of the sheet met one already in
    // the table, over its first texts.
    struct TextColumn {
        uint32_t texts = 0;
        uint32_t repeats = 0;
        bool inlined = false;
    };
    std::vector<TextColumn> textColumns_;
    bool sheetOpen_ = false;
    bool saved_ = false;
    bool rowLimitReached_ = false;
    int cutTexts_ = 0;
    // A temporary target this package claimed; removed when it is dropped.
    QString claimedTemp_;
    QString error_;
    std::string rowText_;
    std::string scratch_;
    std::vector<std::string> letters_;
};
