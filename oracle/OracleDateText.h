#pragma once
// The text of a fetched date as FormatDateTime gives it for "ddddd" (no time
// part) or "ddddd tt", from the locale's formats compiled once rather than
// interpreted for every value.

#include "DateTime.h"

#include <QString>

QString FastDateText(TDateTime value);
// The same text appended to out.
void AppendFastDateText(TDateTime value, QString& out);
