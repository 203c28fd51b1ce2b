#pragma once
// The data set library's own routines that its statement builders, value
// comparisons and field tests share.

#include <QString>

namespace plat {
class TField;
}

// Appends text to a comma-separated list: nothing for an empty text, the
// text alone for an empty list, else list + ", " + text (with blank) or
// list + "," + text.
void AddToCommaList(const QString& text, QString& list, bool blank);
// The text up to its first tab, line feed, carriage return or blank; the
// whole text when it has none.
QString FirstWord(const QString& text);
// Whether a field holds nothing: its value is null, or it is a string,
// memo or wide string field holding the empty text.
bool FieldIsEmpty(const plat::TField& field);
// Whether two doubles are equal to within a relative 1e-10 (absolute when a
// is 0).
bool SameFloatValue(double a, double b);
// The 1-based position of word as a whole word in text, ignoring case, 0
// when absent. Identifier characters are letters, digits, "_", "$", "#",
// ".", "@", the double quote and every character from 128 up; anything else
// separates words.
int WordPosition(const QString& word, const QString& text);
