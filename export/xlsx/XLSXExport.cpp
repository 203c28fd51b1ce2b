/*
 * Builds an Excel workbook as a zip package that is streamed to its target, so the rows themselves
 * are not kept in memory. NewPackage opens the target, NewSheet starts a worksheet entry,
 * WriteSheetRow and WriteFormulaRow append rows to it at RowNumber, and SavePackage closes the
 * sheet and writes the remaining parts. Those parts come last because they list what the rows and
 * sheets gathered on the way: sheet names, shared strings and number formats. Cells refer to
 * strings and styles by number, so the order in which these were registered must match the order
 * in which the closing parts write them. Failures travel as a false result, with the text kept in
 * error_.
 */
#include "XLSXExport.h"

#include "BytePool.h"
#include "AssociatedProgram.h"
#include "CommonRoutines.h"
#include "SafeFile.h"
#include "XLSXText.h"
#include "ZipWriter.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

using xlsx::appendEscaped;
using xlsx::escaped;

namespace {

const char* const declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
const char* const mainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char* const relNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const char* const packageRelNs = "http://schemas.openxmlformats.org/package/2006/relationships";
const char* const zipComment = "Created by Dravik\r\nQuorvex";

// One opener serves the whole process. Being a static inside a function, it is built on first use,
// so SetXLSXOpener can be called while static objects of other units are still being built.
TXLSXOpener& opener()
{
    static TXLSXOpener o;
    return o;
}

bool openWithDesktop(const QString& path)
{
    // Without an opener set, the desktop's own file association decides.
    if (opener())
        return opener()(path);
    return OpenWithAssociatedProgram(path);
}

// Appends the line and its CR LF.
void line(std::string& out, std::string_view text)
{
    out += text;
    out += "\r\n";
}

std::string number(int64_t value) { return std::to_string(value); }

std::string relationship(std::string_view id, std::string_view type, std::string_view target)
{
    std::string r = "<Relationship Id=\"";
    r += id;
    r += "\" Type=\"";
    r += type;
    r += "\" Target=\"";
    r += target;
    r += "\"/>";
    return r;
}

// The full type is the fixed prefix plus the name, so relType("styles") ends in
// "/relationships/styles". Core properties do not use this prefix, which is why NewPackage spells
// their type out.
std::string relType(std::string_view name)
{
    return std::string("http://schemas.openxmlformats.org/officeDocument/2006/relationships/") += name;
}

// Sheets count from 1. The entry name, the content type override and the workbook relationship all
// have to agree on this number.
std::string sheetPath(int n) { return "xl/worksheets/sheet" + number(n) + ".xml"; }

// The old temporary workbooks of this user, by number.
QList<int> temporaryWorkbooks(const QString& folder)
{
    // The wildcard below also lets through names such as tmpabc.xlsx; this expression keeps those
    // with exactly three digits.
    static const QRegularExpression name(QStringLiteral("^tmp([0-9]{3})\\.xlsx$"));
    QList<int> numbers;
    // QDir::System adds entries that QDir::Files alone leaves out, such as broken symbolic links
    // on Unix, since they occupy a name too.
    const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("tmp???.xlsx")}, QDir::Files | QDir::System);
    for (const QFileInfo& f : files) {
        const QRegularExpressionMatch m = name.match(f.fileName());
        if (m.hasMatch())
            numbers.append(m.captured(1).toInt());
    }
    return numbers;
}

} // namespace

// Takes an index from 0 and gives a null string outside the sheet. Index 27 starts with n = 28: 27
// % 26 = 1 gives B, then n = 27 / 26 = 1 gives A in front of it, so the result is AB. Index 25 is
// Z and 26 is AA.
QString XLSXColumnLetter(int index)
{
    if (index < 0 || index >= TXLSXFile::MaxColumns)
        return QString();
    // Bijective base 26: A is 1, Z is 26, and there is no zero digit.
    QString letters;
    for (int n = index + 1; n > 0; n = (n - 1) / 26)
        letters.prepend(QChar(u'A' + (n - 1) % 26));
    return letters;
}

// An empty opener brings back the desktop's file association.
void SetXLSXOpener(TXLSXOpener o) { opener() = std::move(o); }

// Texts of columns that hardly repeat are written in place, so that the
// table stays within a megabyte or two.
TXLSXFile::TXLSXFile() : strings_(std::make_unique<TBytePool>(TBytePool::Growth::SmallFirst)) {}

// Cleans up after a package that was not completed: the zip is abandoned first, then the temporary
// file that NewPackage claimed is removed. After a successful SavePackage zip_ is empty and saved_
// is set, so a finished workbook stays on disk.
TXLSXFile::~TXLSXFile()
{
    if (zip_)
        zip_->abandon();
    if (!saved_ && !claimedTemp_.isEmpty())
        QFile::remove(claimedTemp_);
}

// Returns false so that callers can store the text and leave in one statement, also in the form
// "!zip_->failed() || fail(...)", where fail runs only after an error.
bool TXLSXFile::fail(const QString& text)
{
    error_ = text;
    return false;
}

int TXLSXFile::SharedStringCount() const { return strings_->count(); }

size_t TXLSXFile::SharedStringMemory() const { return strings_->memoryUsed(); }

// Resets the sheet list, the row number and the count of cut texts. Number formats and shared
// strings are left as they are, so formats registered before this call keep their style numbers.
bool TXLSXFile::NewPackage(const QString& fileName)
{
    error_.clear();
    cutTexts_ = 0;
    QString target = fileName;
    if (target.isEmpty()) {
        // Only this user's private folder: what lies there matching the name
        // is an earlier workbook of ours, which stays (it may be open in the
        // spreadsheet program, and the user was told where it is). The new
        // one takes the number after the highest in use, the first free one
        // after 999.
        const QString folder = GetTempFolder();
        const QList<int> old = temporaryWorkbooks(folder);
        // With tmp007 and tmp012 present, next becomes 13. A file numbered 999 contributes 999 %
        // 999 + 1 = 1, so it does not push the number past three digits.
        int next = 1;
        for (int n : old)
            next = std::max(next, n % 999 + 1);
        // Each of the 999 numbers is tried at most once, wrapping from 999 to 1.
        for (int tries = 0; tries < 999 && claimedTemp_.isEmpty(); ++tries, next = next % 999 + 1) {
            const QString path = folder + QStringLiteral("tmp%1.xlsx").arg(next, 3, 10, QLatin1Char('0'));
            QFile claim(path);
            // NewOnly makes the open fail when the file exists, so checking and claiming are one
            // step and two programs cannot take the same number. The empty file left behind holds
            // the name until the workbook is written; the destructor removes it if that does not
            // happen.
            if (claim.open(QIODevice::WriteOnly | QIODevice::NewOnly))
                claimedTemp_ = path;
        }
        if (claimedTemp_.isEmpty())
            return fail(QStringLiteral("No free name for a temporary workbook in %1").arg(folder));
        target = claimedTemp_;
    }
    // A relative name is resolved here, so a later change of the current directory does not move
    // the target.
    const QFileInfo info(target);
    TargetName = info.fileName();
    TargetFolder = info.absolutePath() + QLatin1Char('/');
    RowNumber = 1;
    SheetNames.clear();
    saved_ = false;
    zip_ = std::make_unique<xlsx::ZipWriter>();
    if (!zip_->open(TargetPath()))
        return fail(zip_->errorString());

    // The package's root relationships, from which a reader finds the workbook and the two
    // property parts. The targets named here do not exist yet; SavePackage writes them under
    // exactly these paths.
    std::string rels = declaration;
    line(rels, std::string("<Relationships xmlns=\"") + packageRelNs + "\">");
    line(rels, relationship("rId3", relType("extended-properties"), "docProps/app.xml"));
    line(rels, relationship("rId2", "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties",
                            "docProps/core.xml"));
    line(rels, relationship("rId1", relType("officeDocument"), "xl/workbook.xml"));
    line(rels, "</Relationships>");
    return writePart("_rels/.rels", rels);
}

// Writes one complete part. The zip has one current entry to which every write goes, so no sheet
// may be open at this point; SavePackage ends it first. A failed write is not checked on its own
// but reported through endEntry.
bool TXLSXFile::writePart(const std::string& path, const std::string& text)
{
    if (!zip_)
        return fail(QStringLiteral("No package is open"));
    zip_->beginEntry(path);
    zip_->write(text);
    if (!zip_->endEntry())
        return fail(zip_->errorString());
    return true;
}

// --- sheets -------------------------------------------------------------------

bool TXLSXFile::NewSheet(const QString& name)
{
    // The frozen pane and the column widths stand before the rows in a worksheet, and the entry is
    // streamed, so HeaderCellStyle and ColumnWidths must be set before this call. Column styles
    // are looked up per cell and have to be there by the first row that uses them.
    if (!zip_ || zip_->failed())
        return fail(zip_ ? zip_->errorString() : QStringLiteral("No package is open"));
    // EndSheet clears the column styles and widths. A caller that sets them for a next sheet
    // therefore has to end the open one itself first, or they are lost here.
    if (sheetOpen_ && !EndSheet())
        return false;
    if (ColumnWidths.size() > size_t(MaxColumns))
        return fail(QStringLiteral("A sheet holds at most %1 columns").arg(MaxColumns));
    // A second "Report" becomes "Report (1)" and a third "Report (2)". Case is ignored because
    // spreadsheet programs treat "report" and "Report" as the same sheet name.
    QString unique = name;
    for (int n = 1; SheetNames.contains(unique, Qt::CaseInsensitive); ++n)
        unique = name + QStringLiteral(" (%1)").arg(n);
    SheetNames.append(unique);

    std::string head = declaration;
    line(head, std::string("<worksheet xmlns=\"") + mainNs + "\" xmlns:r=\"" + relNs + "\">");
    line(head, "<sheetViews>");
    line(head, "<sheetView workbookViewId=\"0\">");
    // A registered header style is the sign that row 1 is a header: ySplit freezes that one row,
    // and the scrolling part starts at A2.
    if (HeaderCellStyle >= 0)
        line(head, "<pane ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" state=\"frozen\"/>");
    line(head, "<selection activeCell=\"A1\" sqref=\"A1\"/>");
    line(head, "</sheetView>");
    line(head, "</sheetViews>");
    line(head, "<sheetFormatPr defaultRowHeight=\"15\"/>");
    // A cols element must hold at least one column.
    if (std::any_of(ColumnWidths.begin(), ColumnWidths.end(), [](double w) { return w != -1; })) {
        line(head, "<cols>");
        // A width of -1 means the default, so that column gets no entry. The min and max numbers
        // count from 1, so element 0 describes column 1.
        for (size_t i = 0; i < ColumnWidths.size(); ++i) {
            if (ColumnWidths[i] == -1)
                continue;
            char width[40];
            // The format allows widths up to 255. writeNumber returns the end of what it wrote,
            // and the string is built from that range rather than from a terminated text.
            char* end = xlsx::writeNumber(width, std::clamp(ColumnWidths[i], 0.0, 255.0));
            line(head, "<col min=\"" + number(int64_t(i) + 1) + "\" max=\"" + number(int64_t(i) + 1) + "\" width=\"" +
                           std::string(width, end) + "\" />");
        }
        line(head, "</cols>");
    }
    head += "<sheetData>\r\n";

    // The name was appended above, so the size of the list is the number of this sheet.
    zip_->beginEntry(sheetPath(int(SheetNames.size())));
    zip_->write(head);
    if (zip_->failed())
        return fail(zip_->errorString());
    // Set only once the opening has been written, since EndSheet and the row methods take this
    // flag to mean that rows can follow.
    sheetOpen_ = true;
    RowNumber = 1;
    return true;
}

// Clears what belongs to one sheet, including the sampling state of the text columns, so the next
// sheet judges its columns afresh. Shared strings and number formats belong to the workbook and
// stay. The flag is cleared before writing, so a failed end is not attempted a second time by
// SavePackage.
bool TXLSXFile::EndSheet()
{
    if (!sheetOpen_)
        return fail(QStringLiteral("No sheet is open"));
    sheetOpen_ = false;
    ColumnStyles.clear();
    ColumnWidths.clear();
    textColumns_.clear();
    zip_->write("</sheetData>\r\n</worksheet>\r\n");
    if (!zip_->endEntry())
        return fail(zip_->errorString());
    return true;
}

// Leaves the last attribute's closing quote out: for column 1, row 5 and style 3 it ends in r="B5"
// s="3, which is why the text each caller adds next begins with a quote. A negative style writes
// no s attribute. The caller must have reserved room for the whole cell start, and any text added
// here counts against its 96 bytes.
char* TXLSXFile::openCell(char* p, int column, int style)
{
    p = xlsx::writeText(p, "<c r=\"");
    p = xlsx::writeText(p, columnLetters(column));
    p = xlsx::writeInteger(p, RowNumber);
    if (style >= 0) {
        p = xlsx::writeText(p, "\" s=\"");
        p = xlsx::writeInteger(p, style);
    }
    return p;
}

// Grows a cache of column letters up to the asked column, so a long sheet computes them once per
// column. The column must not be negative: the cast to size_t would make it huge and the loop
// would not end in practice.
const std::string& TXLSXFile::columnLetters(int column)
{
    while (letters_.size() <= size_t(column))
        letters_.push_back(XLSXColumnLetter(int(letters_.size())).toStdString());
    return letters_[size_t(column)];
}

// Runs before anything of a row is written, so a refused row leaves the sheet well formed and it
// can still be ended and saved. RowNumber is the row about to be written, hence MaxRows itself is
// still accepted. rowLimitReached_ tells a full sheet apart from the other failures.
bool TXLSXFile::rowAllowed(size_t columns)
{
    if (!sheetOpen_)
        return fail(QStringLiteral("No sheet is open"));
    if (zip_->failed())
        return fail(zip_->errorString());
    if (RowNumber > MaxRows) {
        rowLimitReached_ = true;
        return fail(QStringLiteral("A sheet holds at most 1,048,576 rows"));
    }
    if (columns > size_t(MaxColumns))
        return fail(QStringLiteral("A sheet holds at most %1 columns; this row has %2").arg(MaxColumns).arg(columns));
    return true;
}

// A row: "<row r="N">", CR LF, its cells on one line, CR LF, "</row>".
//   integers          their decimal text, with the column's style
//   floating point    the shortest text that reads back the same double;
//                     NaN and the infinities become text cells
//   dates             the serial day number (dates, date-times and times get
//                     their styles); dates the spreadsheet cannot count
//                     (before 1900) become text
//   texts             shared or inline strings (see the header); the header
//                     style in a header row
//   anything else     no cell
bool TXLSXFile::WriteSheetRow(const std::vector<Variant>& values, bool headerRow)
{
    if (!rowAllowed(values.size()))
        return false;
    // reserve hands out space in the zip's buffer and commit(p) tells it how far that space was
    // filled. Nothing else may be written to the zip between the two calls.
    char* p = zip_->reserve(32);
    p = xlsx::writeText(p, "<row r=\"");
    p = xlsx::writeInteger(p, RowNumber);
    p = xlsx::writeText(p, "\">\r\n");
    zip_->commit(p);
    writeCells(values, headerRow);
    zip_->write("\r\n</row>\r\n");
    // Counts on even when the zip has failed; the next row is then turned away by rowAllowed.
    ++RowNumber;
    return !zip_->failed() || fail(zip_->errorString());
}

void TXLSXFile::writeCells(const std::vector<Variant>& values, bool headerRow)
{
    // In ordinary rows this is -1, which leaves text cells without a style.
    const int headerStyle = headerRow ? HeaderCellStyle : -1;
    for (size_t i = 0; i < values.size(); ++i) {
        const Variant& v = values[i];
        const int column = int(i);
        switch (v.type()) {
        case varSmallint: case varInteger: case varShortInt: case varByte: case varWord: case varLongWord:
        // Integers are written from their 64 bit value and not through writeNumberCell, because a
        // double holds whole numbers exactly only up to 2 to the power 53.
        case varInt64: case varUInt64: {
            const int style = GetColumnStyle(column);
            char* p = zip_->reserve(96);
            p = openCell(p, column, style);
            p = xlsx::writeText(p, "\"><v>");
            // For varUInt64 the cast undoes the sign: a result of -1 from toInt64 is written as
            // 18446744073709551615.
            p = v.type() == varUInt64 ? xlsx::writeUnsigned(p, uint64_t(v.toInt64())) : xlsx::writeInteger(p, v.toInt64());
            p = xlsx::writeText(p, "</v></c>");
            zip_->commit(p);
            break;
        }
        case varSingle: case varDouble: case varCurrency: {
            const double d = v.toDouble();
            writeNumberCell(column, d, GetColumnStyle(column), v.type() == varSingle);
            break;
        }
        case varDate: {
            // The formats show whole seconds, and a spreadsheet rounds to
            // what it shows: a fraction of a second is cut off, so that the
            // last instant of a day never shows as the next day.
            double d = v.toDouble();
            // The day number is first rounded to whole microseconds and only then cut to seconds.
            // A time of 12:00:01 may be stored as 43200.9999999999 seconds; cutting that directly
            // would show 12:00:00, while rounding first gives 43201. Negative values are left
            // alone, as they end up as text below.
            if (std::isfinite(d) && d >= 0)
                d = std::floor(std::round(d * 86400e6) / 1e6) / 86400;
            int year, month, day, hour, minute, second, msec;
            // A value from 0 up to 1 has no day part and is taken as a time, unless DatesHaveDays
            // says that the values are real dates; then it goes on to the text branch as
            // 30-12-1899. NaN fails each comparison here and ends in the last branch, where
            // writeNumberCell turns it into text.
            if (d >= 0 && d < 1 && !DatesHaveDays) {
                writeNumberCell(column, d, TimeStyle);
            } else if (d >= 2 && std::isfinite(d) && d < 2958466) {
                // The spreadsheet counts a 29 February 1900 that never was:
                // its serials agree with ours from 1 March 1900 on, and
                // January and February 1900 are one lower.
                const bool timeOfDay = d != std::floor(d);
                // 1 January 1900 is day 2 here and is written as 1, and 28 February 1900 is day 60
                // and written as 59. 1 March 1900 is 61 on both sides, so from there on the value
                // is written unchanged.
                writeNumberCell(column, d < 61 ? d - 1 : d, timeOfDay ? DateTimeStyle : DateStyle);
            } else if (d > -693594 && d < 2958466) {
                // Reached by dates before 1900. Day -693593 is 1 January of the year 1, and the
                // open lower bound of -693594 lets in the fractions that belong to that day.
                DecodeDateTime(d, year, month, day, hour, minute, second, msec);
                QString text = QString::asprintf("%02d-%02d-%04d", day, month, year);
                if (d != std::floor(d))
                    text += QString::asprintf(" %02d:%02d:%02d", hour, minute, second);
                writeTextCell(column, text, headerStyle);
            } else {
                // Outside the years 1 to 9999: no date at all.
                writeNumberCell(column, d, -1);
            }
            break;
        }
        case varOleStr: case varUString: case varString: case varStrArg:
            writeTextCell(column, v.toString(), headerStyle);
            break;
        default:
            // Empty, Null, Boolean and the rest: no value, so no cell.
            break;
        }
    }
}

void TXLSXFile::writeNumberCell(int column, double value, int style, bool single)
{
    // A v element of a numeric cell cannot hold NaN or an infinity, so the word goes through the
    // text path, without the column's number style.
    if (!std::isfinite(value)) {
        writeTextCell(column, std::isnan(value) ? QStringLiteral("Nan") : value > 0 ? QStringLiteral("Inf") : QStringLiteral("-Inf"), -1);
        return;
    }
    char* p = zip_->reserve(96);
    p = openCell(p, column, style);
    p = xlsx::writeText(p, "\"><v>");
    // A single is written as float to get its own shortest text: 0.1 stored in a single gives 0.1,
    // while the same value widened to double would give 0.10000000149011612.
    p = single ? xlsx::writeNumber(p, float(value)) : xlsx::writeNumber(p, value);
    p = xlsx::writeText(p, "</v></c>");
    zip_->commit(p);
}

void TXLSXFile::writeTextCell(int column, const QString& text, int style)
{
    // An empty text produces no cell at all, just like a missing value.
    if (text.isEmpty())
        return;
    // scratch_ carries the escaped text to sharedIndexFor, which looks up whatever is in it. The
    // length limit is checked on the unescaped text, so an ampersand counts as one character and
    // not as the five of its escape.
    scratch_.clear();
    if (text.size() > MaxCellText) {
        // A longer text makes the spreadsheet refuse the whole workbook; the
        // cut never splits a surrogate pair.
        qsizetype keep = MaxCellText;
        if (text.at(keep - 1).isHighSurrogate())
            --keep;
        appendEscaped(scratch_, text.left(keep));
        // The cut is silent in the sheet itself; this count is what remains to tell that texts
        // were shortened.
        ++cutTexts_;
    } else {
        appendEscaped(scratch_, text);
    }
    const int index = sharedIndexFor(column);
    // A negative index means that the text is not in the table and has to be written into the cell
    // itself.
    if (index >= 0) {
        char* p = zip_->reserve(96);
        p = openCell(p, column, style);
        p = xlsx::writeText(p, "\" t=\"s\"><v>");
        p = xlsx::writeInteger(p, index);
        p = xlsx::writeText(p, "</v></c>");
        zip_->commit(p);
        return;
    }
    char* p = zip_->reserve(96);
    p = openCell(p, column, style);
    // Leading or trailing blanks are kept only when the element says so.
    p = xlsx::writeText(p, xlsx::hasOuterBlanks(scratch_) ? std::string_view("\" t=\"inlineStr\"><is><t xml:space=\"preserve\">")
                                                         : std::string_view("\" t=\"inlineStr\"><is><t>"));
    // The fixed start of the cell is committed before the text follows through write, because a
    // text can be far longer than the 96 reserved bytes.
    zip_->commit(p);
    zip_->write(scratch_);
    zip_->write("</t></is></c>");
}

// Decides whether the text in scratch_ goes into the shared table and returns its index, or a
// negative number for an inline text. Each column is judged by its first 8192 texts; after that
// the decision holds until the sheet ends.
int TXLSXFile::sharedIndexFor(int column)
{
    // Over this many texts a column shows whether its values repeat; a
    // column of a few thousand names or codes has begun to repeat by then.
    constexpr uint32_t sample = 8192;
    // Without a column there is nothing to sample, so the text is simply shared.
    if (column < 0)
        return strings_->addOrFind(scratch_);
    if (textColumns_.size() <= size_t(column))
        textColumns_.resize(size_t(column) + 1);
    TextColumn& state = textColumns_[size_t(column)];
    // Once the table is full this applies to every column, so the table stops growing from here,
    // whatever the samples say.
    if (state.inlined || strings_->count() >= MaxSharedStrings) {
        // Texts the table holds already are still shared.
        return strings_->find(scratch_);
    }
    // Indexes are handed out in order. With 10 texts in the table a new one gets index 10, while
    // an index from 0 to 9 means the text was there before, possibly put there by another column.
    const int before = strings_->count();
    const int index = strings_->addOrFind(scratch_);
    // At the 8192nd text the column is judged once: 2047 repeats give 8188, below 8192, so new
    // texts go inline from then on; 2048 repeats keep the column shared.
    if (state.texts < sample) {
        ++state.texts;
        state.repeats += index < before ? 1 : 0;
        // Fewer than one text in four seen before: names, descriptions,
        // keys, which the table would only hold once each.
        if (state.texts == sample && state.repeats * 4 < sample)
            state.inlined = true;
    }
    return index;
}

bool TXLSXFile::WriteFormulaRow(const std::vector<QString>& formulas)
{
    // Place i in the list is column i, and an empty formula leaves that column without a cell. The
    // row is collected in a string because a formula has no fixed length to reserve for.
    if (!rowAllowed(formulas.size()))
        return false;
    std::string row = "<row r=\"" + number(RowNumber) + "\">\r\n";
    for (size_t i = 0; i < formulas.size(); ++i) {
        if (formulas[i].isEmpty())
            continue;
        row += "<c r=\"";
        row += columnLetters(int(i));
        row += number(RowNumber);
        // A total shows as its column's numbers do.
        if (const int style = GetColumnStyle(int(i)); style >= 0) {
            row += "\" s=\"";
            row += number(style);
        }
        row += "\"><f>";
        appendEscaped(row, formulas[i]);
        // No cached value: the spreadsheet computes it when it opens the file.
        row += "</f>\r\n<v></v></c>";
    }
    row += "\r\n</row>\r\n";
    zip_->write(row);
    ++RowNumber;
    return !zip_->failed() || fail(zip_->errorString());
}

// --- styles and strings -----------------------------------------------------------

int TXLSXFile::AddNumberFormat(const QString& code, bool bold)
{
    // Returns the number that cells put in their s attribute. Registering a code again gives the
    // style it already has, so calling this for each column does not pile up styles.
    QString stored = code;
    // A bare slash in a format code stands for the date separator of the user's locale. The
    // backslash makes it a literal slash, so dd/mm/yyyy is stored as dd\/mm\/yyyy and looks the
    // same everywhere.
    stored.replace(QLatin1Char('/'), QLatin1String("\\/"));
    // Places 0 and 1 in the style list are taken by the two fixed entries that stylesPart writes,
    // so format i is style i + 2. After the push below the size is already one higher: the first
    // format returns 1 + 1 = 2.
    for (size_t i = 0; i < NumberFormats.size(); ++i)
        if (NumberFormats[i].code.compare(stored, Qt::CaseInsensitive) == 0)
            return int(i) + 2;
    NumberFormats.push_back({stored, bold});
    return int(NumberFormats.size()) + 1;
}

int TXLSXFile::SetColumnNumberFormat(int column, const QString& code)
{
    const int style = AddNumberFormat(code, false);
    // A column outside the sheet still gets its format registered and the style number returned,
    // but no column uses it. Columns skipped while growing the list get -1, meaning no style.
    if (column >= 0 && column < MaxColumns) {
        if (ColumnStyles.size() <= size_t(column))
            ColumnStyles.resize(size_t(column) + 1, -1);
        ColumnStyles[size_t(column)] = style;
    }
    return style;
}

int TXLSXFile::GetColumnStyle(int column) const
{
    // Columns beyond the list are normal, since it reaches only as far as the last column given a
    // format.
    return column >= 0 && size_t(column) < ColumnStyles.size() ? ColumnStyles[size_t(column)] : -1;
}

int TXLSXFile::AddSharedString(const QString& text)
{
    // Must escape the text as writeTextCell does: the table is searched by escaped text, and
    // writeSharedStringsPart writes its entries out unchanged. It also overwrites scratch_.
    scratch_.clear();
    appendEscaped(scratch_, text);
    return strings_->addOrFind(scratch_);
}

// Takes effect with the next NewSheet; a sheet that is already open has its widths written.
void TXLSXFile::SetColumnWidths(const std::vector<double>& widths) { ColumnWidths = widths; }

// --- the closing parts ------------------------------------------------------------

bool TXLSXFile::SavePackage(bool open)
{
    if (!zip_)
        return fail(QStringLiteral("No package is open"));
    // The open sheet has to be closed before another part can begin.
    if (sheetOpen_ && !EndSheet())
        return false;
    // The chain stops at the first part that fails, and its error text is the one that stays.
    if (!writePart("[Content_Types].xml", contentTypesPart()) || !writePart("docProps/app.xml", appPart()) ||
        !writePart("docProps/core.xml", corePart()) ||
        !writePart("xl/_rels/workbook.xml.rels", workbookRelsPart()) || !writeSharedStringsPart() ||
        !writePart("xl/styles.xml", stylesPart()) || !writePart("xl/workbook.xml", workbookPart()))
        return false;
    if (!zip_->finish(zipComment))
        return fail(zip_->errorString());
    // Without a zip the destructor has nothing to abandon, and any further NewSheet or SavePackage
    // fails with "No package is open". saved_ is set before the workbook is opened, so a program
    // that does not start does not cost the user the file.
    zip_.reset();
    saved_ = true;
    // The result is false when no program opens the workbook, although it was saved. Callers have
    // to show the error text rather than treat the export as lost.
    if (open && !openWithDesktop(TargetPath())) {
        // The temporary folder is no place to look for it.
        const QString kept = claimedTemp_.isEmpty() ? QString() : KeepUnopenedFile(TargetPath());
        if (kept.isEmpty())
            return fail(QStringLiteral("The workbook %1 was saved, but no program could open it").arg(TargetPath()));
        // The target fields follow the file to its new place, so TargetPath keeps pointing at the
        // workbook the message names.
        const QFileInfo info(kept);
        TargetName = info.fileName();
        TargetFolder = info.absolutePath() + QLatin1Char('/');
        return fail(QStringLiteral("The workbook %1 was saved, but no program could open it").arg(kept));
    }
    return true;
}

std::string TXLSXFile::contentTypesPart() const
{
    // Tells a reader the type of each part. The two Default lines cover files by extension, and an
    // Override is needed for each xml part that has a more specific type, so a new kind of part
    // needs its own line here.
    const std::string type = "application/vnd.openxmlformats-officedocument.";
    auto override = [&](std::string_view part, std::string_view contentType) {
        return "<Override PartName=\"" + std::string(part) + "\" ContentType=\"" + std::string(contentType) + "\"/>";
    };
    std::string t = declaration;
    line(t, "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">");
    line(t, override("/xl/styles.xml", type + "spreadsheetml.styles+xml"));
    line(t, "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>");
    line(t, "<Default Extension=\"xml\" ContentType=\"application/xml\"/>");
    line(t, override("/xl/workbook.xml", type + "spreadsheetml.sheet.main+xml"));
    line(t, override("/docProps/app.xml", type + "extended-properties+xml"));
    // One override for each sheet there is, the last first.
    for (int n = int(SheetNames.size()); n >= 1; --n)
        line(t, override("/" + sheetPath(n), type + "spreadsheetml.worksheet+xml"));
    line(t, override("/xl/sharedStrings.xml", type + "spreadsheetml.sharedStrings+xml"));
    line(t, override("/docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml"));
    line(t, "</Types>");
    return t;
}

std::string TXLSXFile::appPart() const
{
    // The same number is used for the heading pair and for the size of the title list, which must
    // match the names written below it.
    const std::string count = number(SheetNames.size());
    std::string t = declaration;
    line(t, "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
            "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">");
    line(t, "<Application>Microsoft Excel</Application>");
    line(t, "<DocSecurity>0</DocSecurity>");
    line(t, "<ScaleCrop>false</ScaleCrop>");
    line(t, "<HeadingPairs><vt:vector size=\"2\" baseType=\"variant\">");
    line(t, "<vt:variant>");
    line(t, "<vt:lpstr>Worksheets</vt:lpstr>");
    line(t, "</vt:variant>");
    line(t, "<vt:variant><vt:i4>" + count + "</vt:i4>");
    line(t, "</vt:variant>");
    line(t, "</vt:vector>");
    line(t, "</HeadingPairs>");
    line(t, "<TitlesOfParts>");
    line(t, "<vt:vector size=\"" + count + "\" baseType=\"lpstr\">");
    for (const QString& name : SheetNames)
        line(t, "<vt:lpstr>" + escaped(name) + "</vt:lpstr>");
    line(t, "</vt:vector>");
    line(t, "</TitlesOfParts>");
    line(t, "<Company>Quorvex</Company>");
    line(t, "<LinksUpToDate>false</LinksUpToDate>");
    line(t, "<SharedDoc>false</SharedDoc>");
    line(t, "<HyperlinksChanged>false</HyperlinksChanged>");
    line(t, "<AppVersion>12.0000</AppVersion>");
    line(t, "</Properties>");
    return t;
}

std::string TXLSXFile::corePart() const
{
    // Taken in UTC because the text ends in Z, and taken once so that the created and modified
    // times are equal.
    const std::string now =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ")).toStdString();
    std::string t = declaration;
    line(t, "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
            "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
            "xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">");
    line(t, "<dc:creator>Dravik</dc:creator>");
    line(t, "<cp:lastModifiedBy>Dravik</cp:lastModifiedBy>");
    line(t, "<dcterms:created xsi:type=\"dcterms:W3CDTF\">" + now + "</dcterms:created>");
    line(t, "<dcterms:modified xsi:type=\"dcterms:W3CDTF\">" + now + "</dcterms:modified>");
    line(t, "</cp:coreProperties>");
    return t;
}

std::string TXLSXFile::workbookRelsPart() const
{
    // No theme: an empty one is not a valid theme, and the styles give
    // their colours as RGB.
    std::string t = declaration;
    // Sheet i gets the id rId followed by i, and workbookPart refers to it by that same id. The
    // two loops have to stay in step, or a sheet name would lead to the wrong worksheet.
    line(t, std::string("<Relationships xmlns=\"") + packageRelNs + "\">");
    for (int i = 1; i <= int(SheetNames.size()); ++i)
        line(t, relationship("rId" + number(i), relType("worksheet"), "worksheets/sheet" + number(i) + ".xml"));
    line(t, relationship("rId102", relType("sharedStrings"), "sharedStrings.xml"));
    line(t, relationship("rId103", relType("styles"), "styles.xml"));
    line(t, "</Relationships>");
    return t;
}

bool TXLSXFile::writeSharedStringsPart()
{
    // Written entry by entry instead of through writePart, so that the table does not have to be
    // copied into one large string first.
    zip_->beginEntry("xl/sharedStrings.xml");
    std::string head = declaration;
    line(head, std::string("<sst xmlns=\"") + mainNs + "\" uniqueCount=\"" + number(strings_->count()) + "\">");
    zip_->write(head);
    const int count = strings_->count();
    for (int i = 0; i < count; ++i) {
        // The position in this loop is the index that cells hold, so the entries must come out in
        // the order in which they were added. They were escaped on the way in, and escaping them
        // again would show the escapes in the sheet.
        const std::string_view s = strings_->view(i);
        // Leading or trailing blanks are kept only when the element says so.
        zip_->write(xlsx::hasOuterBlanks(s) ? std::string_view("<si><t xml:space=\"preserve\">") : std::string_view("<si><t>"));
        zip_->write(s);
        zip_->write("</t></si>\r\n");
    }
    zip_->write("</sst>\r\n");
    if (!zip_->endEntry())
        return fail(zip_->errorString());
    return true;
}

std::string TXLSXFile::stylesPart() const
{
    // Registered formats get the ids 200 + their place; the empty code is
    // the general format 0 and needs no entry.
    std::vector<int> ids;
    // For the codes dd-mm-yyyy, empty and 0.00 the ids are 200, 0 and 202, and listed is 2. The
    // ids keep their gaps; just the count has to match the entries written.
    int listed = 0;
    for (size_t i = 0; i < NumberFormats.size(); ++i) {
        const bool general = NumberFormats[i].code.isEmpty();
        ids.push_back(general ? 0 : 200 + int(i));
        listed += general ? 0 : 1;
    }
    // The flag is passed here and for the other texts that land inside an attribute; sheet titles
    // in appPart are element content and go without it.
    const std::string font = escaped(FontName, true);
    std::string t = declaration;
    line(t, std::string("<styleSheet xmlns=\"") + mainNs + "\">");
    line(t, "<numFmts count=\"" + number(listed) + "\">");
    for (size_t i = 0; i < NumberFormats.size(); ++i)
        if (ids[i] != 0)
            line(t, "<numFmt numFmtId=\"" + number(ids[i]) + "\" formatCode=\"" + escaped(NumberFormats[i].code, true) + "\"/>");
    line(t, "</numFmts>");
    line(t, "<fonts count=\"2\">");
    // Font 0 is the regular one and font 1 the bold one; the cell formats below choose between
    // them by these positions.
    for (int bold = 0; bold < 2; ++bold) {
        line(t, "<font>");
        if (bold)
            line(t, "<b/>");
        line(t, "<sz val=\"" + number(FontSize) + "\"/>");
        line(t, "<color rgb=\"FF000000\"/>");
        line(t, "<name val=\"" + font + "\"/>");
        line(t, "<family val=\"2\"/>");
        line(t, bold ? "</font></fonts>" : "</font>");
    }
    line(t, "<fills count=\"1\">");
    line(t, "<fill>");
    line(t, "<patternFill patternType=\"none\"/>");
    line(t, "</fill>");
    line(t, "</fills>");
    line(t, "<borders count=\"1\">");
    line(t, "<border><left/>");
    line(t, "<right/>");
    line(t, "<top/>");
    line(t, "<bottom/>");
    line(t, "<diagonal/>");
    line(t, "</border>");
    line(t, "</borders>");
    line(t, "<cellStyleXfs count=\"1\">");
    line(t, "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>");
    line(t, "</cellStyleXfs>");
    // A cell's style number is a position in this list. The two fixed entries, general and the
    // built-in date format 14, come first, and the registered formats follow in order, which is
    // where the + 2 in AddNumberFormat comes from. Adding or removing a fixed entry means changing
    // that offset and this count too.
    line(t, "<cellXfs count=\"" + number(int64_t(NumberFormats.size()) + 2) + "\">");
    line(t, "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>");
    line(t, "<xf numFmtId=\"14\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>");
    for (size_t i = 0; i < NumberFormats.size(); ++i)
        line(t, "<xf numFmtId=\"" + number(ids[i]) + "\" fontId=\"" + (NumberFormats[i].bold ? "1" : "0") +
                    "\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"" +
                    (NumberFormats[i].bold ? " applyFont=\"1\"" : "") + "/>");
    line(t, "</cellXfs>");
    line(t, "<cellStyles count=\"1\">");
    line(t, "<cellStyle name=\"Standaard\" xfId=\"0\" builtinId=\"0\"/>");
    line(t, "</cellStyles><dxfs count=\"0\"/>");
    line(t, "<tableStyles count=\"0\" defaultTableStyle=\"TableStyleMedium9\" defaultPivotStyle=\"PivotStyleLight16\"/>");
    line(t, "</styleSheet>");
    return t;
}

std::string TXLSXFile::workbookPart() const
{
    std::string t = declaration;
    line(t, std::string("<workbook xmlns=\"") + mainNs + "\" xmlns:r=\"" + relNs + "\">");
    line(t, "<fileVersion appName=\"xl\" lastEdited=\"0\" lowestEdited=\"0\"/>");
    line(t, "<workbookPr defaultThemeVersion=\"124226\"/>");
    line(t, "<bookViews>");
    line(t, "<workbookView />");
    line(t, "</bookViews>");
    line(t, "<sheets>");
    // The order of SheetNames is the order of the tabs. The list counts from 0 while the sheet ids
    // and relationship ids count from 1, hence the i - 1.
    for (int i = 1; i <= int(SheetNames.size()); ++i)
        line(t, "<sheet name=\"" + escaped(SheetNames[i - 1], true) + "\" sheetId=\"" + number(i) + "\" r:id=\"rId" +
                    number(i) + "\"/>");
    line(t, "</sheets>");
    // The totals carry no cached value: every formula is computed on opening.
    line(t, "<calcPr fullCalcOnLoad=\"1\"/>");
    line(t, "</workbook>");
    return t;
}
