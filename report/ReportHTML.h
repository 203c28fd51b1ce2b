#pragma once
// The result document of a report run: an HTML file written while the rows
// arrive, in the report's layout (title and variables tables, one tabular
// table or a small form table per record or master value, group breaks with
// repeated values blanked, sum rows, page breaks) with a style sheet built
// from the report's rules, the style library's defaults and the built-in
// fallbacks. Every line ends in CR LF.
//
// The run calls WriteReportHeader once with the described query, then
// WriteReportRow with the query on each fetched record, then
// WriteDocumentEnd. A step never raises: a line that cannot be written is
// lost, and a value that cannot be read shows the error as its text.
//
// Everything that comes from the database, the report file or the command
// line is escaped or checked before it goes into the markup: the SQL block,
// the caption, the variables and the charset name; style lines that could
// end the style block are dropped; title texts keep only the allowed tags
// with their safe attributes. Numbers keep the exact digits the client gave
// as text, in their cells and in the sums.

#include "ByteBuffer.h"
#include "CSSLibrary.h"
#include "ReportDecimal.h"
#include "Variant.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TOracleQuery;
class TReport;
class TReportItemStyle;
class TSubstVars;

// What the writer needs of the window and the session for one document.
struct TReportDocumentInfo {
    QString Caption;        // the main window's caption
    QString ServerVersion;  // the server's version banner
    QString SQL;            // the query's text after substitution
    // The HTML character set (the language file's or the ENCODING
    // parameter's); only a plain name ([A-Za-z0-9._:-]) is written.
    QString Charset;
    QString ReportFileName; // where a relative background image is looked for
    QString OSUser;
    QString DBUser;
    QString Database;
    // The query's substitution variables, for the variables table; none for
    // a query without them.
    const TSubstVars* Variables = nullptr;
    // The preference of the same name: below 2 numbers show as fetched.
    int NumberLayoutStyle = 2;
};

// The values a title, variables or header text may name: &osuser,
// &dbuser, &database, &date, &time and &page.
struct TTitleValues {
    QString OSUser;
    QString DBUser;
    QString Database;
    TDateTime Time = 0; // gives date and time
    int Page = 1;
};
// The text with those values put in; a text that does not read as
// references stays as written (and no box is shown for it).
QString ExpandTitleValues(const QString& text, const TTitleValues& values);

class TReportHTMLWriter {
public:
    explicit TReportHTMLWriter(TReport& report);
    ~TReportHTMLWriter();
    TReportHTMLWriter(const TReportHTMLWriter&) = delete;
    TReportHTMLWriter& operator=(const TReportHTMLWriter&) = delete;

    // Creates the file (it must not exist yet); false when it cannot be
    // created, and the run then writes nothing.
    bool Open(const QString& fileName);
    bool IsOpen() const { return file_.isOpen(); }
    // Writes what is pending and closes the file.
    void Close();
    QString FileName() const { return file_.fileName(); }

    void WriteReportHeader(const TOracleQuery& query, const TReportDocumentInfo& info);
    void WriteReportRow(const TOracleQuery& query);
    // With an error note, a paragraph after the table says the result is
    // incomplete and why.
    void WriteDocumentEnd(const QString& errorNote = QString());

    // The built-in values (osuser, dbuser, database, date, time, page) put
    // into a title, variables or header text.
    QString ExpandTitleText(const QString& text) const;

    bool UTF8Output() const { return utf8_; }
    int RowCount() const { return rowCount_; }
    int PageNumber() const { return pageNumber_; }
    int LineCount() const { return lineCount_; }
    // The moment the style sheet was written (the date and time values).
    TDateTime StartTime() const { return startTime_; }
    // Called after every 100th record with the number of records written.
    std::function<void(int rows)> OnProgress;

    // One line into the file, counted for the page breaks.
    void WriteHTMLLine(const QString& line);

private:
    struct Column;

    void chooseRules();
    void writeHead(const TOracleQuery& query);
    void writeRuleBlock(const QString& selectors, const TCSSItem* rule);
    void writeBodyStart();
    void writeTitleTable();
    void writeVariablesTable();
    void buildColumns(const TOracleQuery& query);
    // The text of column i (and its value, when asked for).
    QString readText(const TOracleQuery& query, int i, bool& error, Variant* value) const;
    // Appends the text of column i to out (and reads its value, when asked
    // for).
    void readColumn(const TOracleQuery& query, int i, QString& out, bool& error, Variant* value) const;
    // Writes the record the columns hold.
    void writeRecord();

    QString headerCell(int i, bool inTabular, bool alignLeftRight) const;
    QString valueCell(int i, bool inTabular, const QString* value, bool alignLeft) const;
    // The value of the current record as shown, before escaping: the text
    // as read, or the number formatted into the scratch string.
    QStringView shownText(int i, QString& formatted) const;
    QString cellText(int i) const;
    QString escapedCellText(QStringView text) const;
    // The number's text as shown: the text itself, or formatted.
    QStringView formatNumber(QStringView text, int i, QString& formatted) const;
    QString safeTitle(const QString& text) const;
    bool isRepeatedBreakValue(int i) const;
    bool masterChanged(int i) const;
    int firstColumnOfLevel(int level) const;
    bool openTabularTable();
    void closeTabularTable();
    void writeHeaderRows(int backgroundRows);
    bool writeBreakFooters(int emptyRows, bool forced);
    bool writeSumRows(int level, int emptyRows);
    bool hasSum(int column, int level) const;
    QString backgroundCell() const;
    void flush();
    // The text in the output's encoding at the end of the bytes.
    void appendText(plat::ByteBuffer& out, const QString& text);
    void appendTextTo(QByteArray& out, const QString& text);
    void writeCellLine(const QByteArray& tag, const QString& text);
    bool appendCell(const QByteArray& tag, QStringView text);
    bool appendCellUTF8(const QByteArray& tag, const char* text, qsizetype length);
    // The cell escaped up to end (none: the quick rules did not cover it)
    // is closed and kept.
    bool closeCell(char* end);
    void writeMarkupLine(const char* line, int counted);

    TReport& report_;
    QFile file_;
    plat::ByteBuffer buffer_;
    bool utf8_ = false;
    // A character set is named: characters from 192 up stay characters.
    bool keepHigh_ = false;
    bool tabularOpen_ = false;
    int lineCount_ = 0;
    int pageNumber_ = 1;
    TDateTime startTime_ = 0;
    int rowCount_ = 0;
    bool anySum_ = false;
    bool compareValues_ = false;
    TReportDocumentInfo info_;

    const TCSSItem* titleRule_ = nullptr;
    const TCSSItem* variablesRule_ = nullptr;
    const TCSSItem* tabularRule_ = nullptr;
    const TCSSItem* formRule_ = nullptr;
    const TCSSItem* fieldRule_ = nullptr;
    const TCSSItem* headerRule_ = nullptr;
    const TCSSItem* pageBreakRule_ = nullptr;

    std::vector<Column> columns_;
    // The formatted number of the cell being written.
    QString formatted_;
};
