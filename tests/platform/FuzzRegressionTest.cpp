// Inputs the fuzz targets found faults with, cut down to what shows each.

#include "StringList.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

// A zero character in delimited text (a font text of a damaged language
// file) used to add empty items without end; the text ends there instead.
TEST(FuzzRegression, DelimitedTextEndsAtAZeroCharacter)
{
    struct Case {
        QByteArray text;
        QList<QByteArray> items;
    };
    const Case cases[] = {
        {QByteArray("a,\0b", 4), {"a", ""}},
        {QByteArray("\0a", 2), {}},
        {QByteArray("\"x\0y\",z", 7), {"x"}},
        {QByteArray("a b\0", 4), {"a", "b"}},
    };
    for (const Case& c : cases) {
        TAnsiStringList l;
        l.SetDelimitedText(c.text, ',', '"');
        EXPECT_EQ(l.toList(), c.items) << c.text.toHex().constData();
    }
    TStringList w;
    w.SetDelimitedText(QString::fromLatin1("p,q", 3) + QChar(0) + QStringLiteral("r"), QLatin1Char(','), QLatin1Char('"'));
    EXPECT_EQ(w.Count(), 2);
}

} // namespace
