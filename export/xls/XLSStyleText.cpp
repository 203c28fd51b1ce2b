/*
 * Turns style texts into fonts, formatting runs and pixel widths. groupsOf splits the text into
 * ranges with their attributes, and ApplyFontStyleText makes a font from each attribute list and
 * the base font. BuildFormattingRuns and MeasureStyledText both walk the groups this way, so
 * measuring a text can add fonts to the table too. Groups are taken in the order written, without
 * sorting.
 */
#include "XLSStyleText.h"

#include <cmath>

namespace {

// The value of a key in an attribute text: from after the key to the next ";".
bool valueOf(const QByteArray& attributes, const char* key, QByteArray& value)
{
    // The key is searched as plain bytes, colon included, and its first occurrence counts.
    const qsizetype at = attributes.indexOf(key);
    if (at < 0)
        return false;
    const qsizetype start = at + qsizetype(qstrlen(key));
    const qsizetype end = attributes.indexOf(';', start);
    value = attributes.mid(start, end < 0 ? -1 : end - start);
    return true;
}

struct Group {
    int from = 0;
    int to = 0;
    QByteArray attributes;
};

// The groups "from-to(attributes);" of a style text, in order.
std::vector<Group> groupsOf(const QByteArray& styleText)
{
    std::vector<Group> groups;
    // The added ";" closes a last group written without one.
    const QByteArray text = styleText.trimmed() + ';';
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = text.indexOf(");", start);
        if (end < 0)
            break;
        const QByteArray group = text.mid(start, end + 2 - start);
        start = end + 2;
        const qsizetype open = group.indexOf('(');
        if (open < 0)
            continue;
        // The dash nearest before the parenthesis splits the range: "1-5(" gives 1 and 5. A group
        // without a dash or with a bad number is dropped, and the scan goes on after it.
        const qsizetype dash = group.lastIndexOf('-', open);
        if (dash < 0)
            continue;
        bool okFrom = false, okTo = false;
        Group g;
        g.from = group.left(dash).trimmed().toInt(&okFrom);
        g.to = group.mid(dash + 1, open - dash - 1).trimmed().toInt(&okTo);
        if (!okFrom || !okTo)
            continue;
        g.attributes = group.mid(open);
        groups.push_back(std::move(g));
    }
    return groups;
}

void appendRun(QByteArray& runs, int position, int font)
{
    const uint16_t pos = uint16_t(position);
    const uint16_t index = BIFFFontIndex(font);
    runs.append(char(pos & 0xFF)).append(char(pos >> 8));
    runs.append(char(index & 0xFF)).append(char(index >> 8));
}

} // namespace

int ApplyFontStyleText(const QByteArray& attributes, int baseFont, TVirtualFontTable& fonts)
{
    // Starts from a copy of the base font, so attributes that are not named, or whose number
    // cannot be read, keep the base values.
    TFontRecord font = fonts.Record(baseFont);
    QByteArray text = attributes;
    text.replace('(', QByteArray()).replace(')', QByteArray());
    text = text.trimmed() + ';';
    bool any = false;
    QByteArray value;
    if (valueOf(text, "style:", value)) {
        any = true;
        // The three flags are set together: "style:i" on a bold base font gives italic without
        // bold.
        font.Bold = value.contains('b');
        font.Italic = value.contains('i');
        font.Underline = value.contains('u');
    }
    if (valueOf(text, "script:", value)) {
        any = true;
        if (value.contains("super"))
            font.Script = 1;
        else if (value.contains("sub"))
            font.Script = 2;
    }
    if (valueOf(text, "color:", value)) {
        any = true;
        QByteArray hex = value.trimmed();
        if (hex.startsWith('$'))
            hex.remove(0, 1);
        bool ok = false;
        // The digits are in the order BBGGRR: "$0000FF" is red, palette number 3.
        const TColor color = TColor(hex.toUInt(&ok, 16));
        if (ok)
            font.ColorIndex = uint8_t(NearestPaletteColor(color));
    }
    if (valueOf(text, "size:", value)) {
        any = true;
        bool ok = false;
        const int size = value.trimmed().toInt(&ok);
        if (ok && size > 0 && size < 0x10000)
            font.Size = uint16_t(size);
    }
    if (valueOf(text, "font:", value)) {
        any = true;
        font.setName(QString::fromLatin1(value.trimmed()));
    }
    return any ? fonts.Add(font) : baseFont;
}

QByteArray BuildFormattingRuns(const QByteArray& styleText, int baseFont, TVirtualFontTable& fonts)
{
    QByteArray runs;
    for (const Group& g : groupsOf(styleText)) {
        // Runs count characters from 0 and last until the next run: group 1-5 gives the styled
        // font at 0 and the base font again at 5.
        appendRun(runs, g.from - 1, ApplyFontStyleText(g.attributes, baseFont, fonts));
        appendRun(runs, g.to, baseFont);
    }
    return runs;
}

int MeasureStyledText(const QString& text, int rotation, const QByteArray& styleText,
                      TVirtualFontTable& fonts, int baseFont)
{
    if (text.isEmpty())
        return 0;
    int64_t w = 0;
    int h = 0;
    const auto measure = [&](int first, int last, int font) { // 1-based, inclusive
        if (last < first)
            return;
        const QSize size = fonts.TextExtent(text.mid(first - 1, last - first + 1), font);
        w += size.width();
        h = std::max(h, size.height());
    };
    // p is the last position measured. For 12 characters with groups 1-5 and 9-9 the pieces are
    // 1-5, 6-8, 9-9 and 10-12; the empty piece before 1 is skipped.
    int p = 0;
    if (!styleText.isEmpty()) {
        for (const Group& g : groupsOf(styleText)) {
            measure(p + 1, g.from - 1, baseFont);
            measure(g.from, g.to, ApplyFontStyleText(g.attributes, baseFont, fonts));
            p = g.to;
        }
    }
    measure(p + 1, int(text.size()), baseFont);
    const double tall = double(RoundHalfEven(h * 1.5));
    if (rotation == 90)
        return int(tall);
    // 10 characters of 100 pixels in all give 6 + 103.5466, rounded to 110. The division relies on
    // the early return for an empty text.
    const double f = double(RoundHalfEven(double(w) * 0.6 / double(text.size()) + double(w) * 1.035466));
    if (rotation == 0)
        return int(f);
    // The width of the turned text box: f = 110 and tall = 24 at 45 degrees give 94.75, rounded to
    // 95.
    const double a = rotation * M_PI / 180.0;
    return int(RoundHalfEven(std::cos(a) * f + std::sin(a) * tall));
}

// A width of 100 with a mean advance of 10 gives 110, just what MeasureStyledText gives for 10
// such characters.
int MaxPlainTextWidth(int64_t width, double meanAdvance)
{
    // MeasureStyledText rounds 0.6 of the mean advance and 1.035466 of the
    // width, which both grow; with room for the last bit of the arithmetic.
    return int(RoundHalfEven(0.6 * meanAdvance + double(width) * 1.035466 + 1e-9));
}
