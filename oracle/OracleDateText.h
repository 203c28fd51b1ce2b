#pragma once
// The text of a fetched date as FormatDateTime gives it for "ddddd" (no time
// part) or "ddddd tt", made from the locale's two formats compiled once
// rather than interpreted for every value. Formats with specifiers beyond
// the plain day, month, year, hour, minute, second and AM/PM ones are left to
// FormatDateTime.

#include "DateTime.h"

#include <QString>

QString FastDateText(TDateTime value);
