#pragma once
// A date format of the class library ("ddddd tt", "dd/mm/yyyy hh:nn:ss",
// "c") read once into a list of parts, so that a column of dates is not
// formatted by interpreting the format anew for every value. FormatDateTime
// is this compiled and applied once; the result columns, the object
// attributes and the .xls width fitting keep one compiled format per locale.
//
// The rules are the class library's: repeats count the same character, case
// included; "m" right after an hour is minutes; the 12-hour clock applies to
// an hour followed (before the next hour) by am/pm, a/p or ampm; nested
// formats (c, ddddd, dddddd, t, tt) go one level deep, so that a format
// naming itself cannot recurse for ever.

#include "DateTime.h"

#include <QString>
#include <QStringList>

#include <vector>

struct TFormatSettings;

class TCompiledDateFormat {
public:
    // An empty format means "c".
    static TCompiledDateFormat compile(const QString& format, const TFormatSettings& fs);
    QString text(TDateTime value) const;
    // The same text appended to out.
    void appendText(TDateTime value, QString& out) const;

    // What the text of a value is made of, for a caller that adds up the
    // widths of its characters without writing it: its digits, its minus
    // signs and its other pieces (literals, AM/PM texts, names), these by
    // their number in Pieces().
    struct Shape {
        int digits = 0;
        int minus = 0;
        std::vector<int> pieces; // kept between calls, so that its room is kept
    };
    void shapeOf(TDateTime value, Shape& shape) const;
    // Every text a shape can name.
    const std::vector<QString>& Pieces() const { return pieces_; }
    // What the text of any value before the year 10000 is made of (it has
    // no minus sign then), part by part: a number of from minDigits to
    // maxDigits digits, or one of count pieces from first in Pieces().
    // Empty for a format that shows its time only when there is one.
    struct PartRange {
        int minDigits = 0;
        int maxDigits = 0;
        int first = 0;
        int count = 0;
    };
    std::vector<PartRange> partRanges() const;

private:
    enum class Kind {
        Literal, Day, Month, Year2, Year4, Hour, Minute, Second, Msec, AmPm,
        DayName, MonthName,
        // "c": the parts up to skip are shown only when the value has a time.
        IfTime,
    };
    struct Part {
        Part(Kind k, int d = 0, bool t = false, QString l = {}, QString p = {}, QStringList n = {})
            : kind(k), digits(d), twelve(t), literal(std::move(l)), pm(std::move(p)), names(std::move(n))
        {
        }
        Kind kind;
        int digits = 0;
        bool twelve = false;
        QString literal; // Literal; AmPm: the AM text
        QString pm;      // AmPm: the PM text
        QStringList names; // DayName, MonthName
        size_t skip = 0;   // IfTime: index of the first part after the time
        int piece = -1;    // the first of the part's texts in pieces_
    };
    void add(const QString& format, const TFormatSettings& fs, int level);
    void literal(const QString& text);
    void numberPieces();
    // Walks the text of a value: out.number(value, digits) for a number
    // padded with zeros, out.text(text, piece) for any other piece.
    template <class Out>
    void walk(TDateTime value, Out& out) const;
    std::vector<Part> parts_;
    std::vector<QString> pieces_;
    // Literals join the one before them only past this part: never one of
    // a time shown only when there is one.
    size_t joinFrom_ = 0;
};
