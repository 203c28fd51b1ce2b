#pragma once
// The registered file exporters: delimited text (CSV, TSV), markup (an
// HTML table, XML) and an SQL script of INSERT statements.

#include "DateTimeByPattern.h"
#include "RowExportUnit.h"

#include <vector>

class TCSVExporter : public TRowExporter {
public:
    TCSVExporter();
    bool WriteHeader() override;
    void FormatText(const QString& text, bool isValue, QString& result) override;
    void WriteRow() override;
    void WriteTextRow(const QStringView* texts, int count) override;
    void WriteCellRow(const QAnyStringView* texts, int count) override;
    std::unique_ptr<TRowExporter> Clone() const override { return std::make_unique<TCSVExporter>(); }

private:
    // One value of a row with the separator before it (when there is one).
    void writeField(QStringView text, const QChar* separator, QString& formatted);
    // WriteTextRow has written the current row's line.
    bool lineWritten_ = false;
};

class TTSVExporter : public TRowExporter {
public:
    TTSVExporter();
    bool WriteHeader() override;
    void FormatText(const QString& text, bool isValue, QString& result) override;
    void WriteRow() override;
    void WriteTextRow(const QStringView* texts, int count) override;
    std::unique_ptr<TRowExporter> Clone() const override { return std::make_unique<TTSVExporter>(); }

private:
    // WriteTextRow has written the current row's line.
    bool lineWritten_ = false;
};

class THTMLExporter : public TRowExporter {
public:
    THTMLExporter();
    bool WriteHeader() override;
    void Finish() override;
    void FormatText(const QString& text, bool isValue, QString& result) override;
    void WriteRow() override;
    std::unique_ptr<TRowExporter> Clone() const override { return std::make_unique<THTMLExporter>(); }
};

class TXMLExporter : public TRowExporter {
public:
    TXMLExporter();
    bool WriteHeader() override;
    void Finish() override;
    void FormatText(const QString& text, bool isValue, QString& result) override;
    void WriteRow() override;
    void WriteTextRow(const QStringView* texts, int count) override;
    std::unique_ptr<TRowExporter> Clone() const override { return std::make_unique<TXMLExporter>(); }

    // The element name of one part of a heading: every character that may
    // not stand in an XML name becomes "_", and "_" goes first when the
    // first may not start one. Without Unicode (the 8-bit file) only
    // characters of the code page are kept.
    static QString ElementName(const QString& part, bool unicode);

private:
    // Writes one ROW element with the value of each column that value(i)
    // appends (escaped) to the line.
    template <typename AppendValue>
    void writeRowElement(AppendValue&& value);

    // The markup of a row around its values, made once from the headings:
    // what goes before the value of each column (the elements its path
    // closes and opens, and its own start tag), its end tag, and what
    // closes the row.
    QStringList beforeValue_;
    QStringList afterValue_;
    QString rowEnd_;
    QString escaped_;
};

class TSQLExporter : public TRowExporter {
public:
    TSQLExporter();
    bool Prepare() override;
    bool WriteHeader() override;
    bool CanExport(int kind) override;
    void Finish() override;
    void WriteRow() override;
    std::unique_ptr<TRowExporter> Clone() const override { return std::make_unique<TSQLExporter>(); }

    // The column names for the INSERT statement, quoted where needed.
    QString ColumnList;
    // One kind letter per entry of Columns: "i", "n", "d", "c", or empty for
    // a column the script leaves out.
    std::vector<QString> ColumnKinds;
    // The pattern dates are read by; empty: the short date format.
    QString DatePattern;

    // A name as an identifier of the script: as it is when it is a plain
    // upper-case name, else in double quotes with inner quotes doubled.
    static QString QuoteIdentifier(const QString& name);
    // Each dotted part of a table name through QuoteIdentifier.
    static QString QuoteTableName(const QString& name);

private:
    // The real name of column i: the query's column name when the window's
    // column list is at hand, else the heading.
    QString columnName(int index) const;
    QString tableName_;
    // This export's own reading of DatePattern, set up by WriteHeader.
    TDatePattern datePattern_;
};
