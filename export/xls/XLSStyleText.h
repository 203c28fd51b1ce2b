#pragma once
// Style texts: parts of a cell's text in other font attributes, written as
// groups "from-to(key:value;...);" with 1-based inclusive positions, e.g.
// "1-5(style:bi;color:$0000FF;size:12;font:Arial);9-9(script:super);".

#include "XLSFormats.h"

#include <QByteArray>
#include <QString>

// The font of one attribute list, derived from the base font and stored in
// the table; the base index when the list names no known key.
int ApplyFontStyleText(const QByteArray& attributes, int baseFont, TVirtualFontTable& fonts);
// The BIFF8 formatting runs of a style text (4 bytes each).
QByteArray BuildFormattingRuns(const QByteArray& styleText, int baseFont, TVirtualFontTable& fonts);
// The width in pixels a cell's text needs, styled and rotated.
int MeasureStyledText(const QString& text, int rotation, const QByteArray& styleText,
                      TVirtualFontTable& fonts, int baseFont);
// The most MeasureStyledText gives for an unrotated text without styles
// whose characters add up to at most width pixels, at most meanAdvance
// each on the average.
int MaxPlainTextWidth(int64_t width, double meanAdvance);
// The BIFF8 font index of a table index: BIFF8 has no font index 4.
inline uint16_t BIFFFontIndex(int tableIndex)
{
    return uint16_t(tableIndex > 3 ? tableIndex + 1 : tableIndex);
}
