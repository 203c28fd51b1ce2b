#pragma once
// Recognition of a PL/SQL source's kind, name and executable part from its
// header. A source is a list of 8-bit lines (ANSI code page).
//
// Kinds, in this order (the order decides ties): "Function", "Procedure",
// "Package body", "Package", "Trigger", "Type body", "Type", "Java source".

#include <QByteArray>
#include <QList>

// Index of the first line that begins (upper-cased, leading blanks and
// control characters skipped) with "CREATE OR REPLACE", else of the first
// that begins with "ALTER TYPE" (AlterType is then set); else -1 with
// NotFoundGivesMinusOne, 0 without.
int FindSourceHeader(const QList<QByteArray>& lines, bool notFoundGivesMinusOne, bool& alterType);
// The kind and the index of the line where it is named; an empty kind and
// line 0 when there is none. With BlankComments the comments are blanked
// first (literals kept).
void GetSourceType(const QList<QByteArray>& lines, QByteArray& kind, int& line, bool blankComments);
// The object's name ("New" for an empty source, "?" without a kind); the
// schema part is dropped unless KeepSchema.
QByteArray GetSourceName(const QList<QByteArray>& lines, bool keepSchema, bool blankComments);
// Index of the line where the executable part starts: for a trigger the
// first BEGIN, DECLARE or CALL line, for Java source the first non-empty
// line after the line with AS or IS, for any other kind the kind's line.
// Found tells whether there is a kind (and, for the two kinds above, the
// line).
int GetSourceBodyLine(const QList<QByteArray>& lines, const QByteArray& kind, bool blankComments,
                      bool& found);
